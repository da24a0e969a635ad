#pragma once

// Interlocked operations on plain integers of the caller, sequentially
// consistent. Nothing here knows Sorrel's types. Arithmetic wraps around.

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace Sorrel::Platform::Native {

template <typename Integer>
concept NativeAtomicInteger = std::is_same_v<Integer, int32_t> || std::is_same_v<Integer, intptr_t>;

template <NativeAtomicInteger Integer>
Integer NativeAtomicLoad(Integer* destination) {
  return std::atomic_ref<Integer>(*destination).load();
}

// Stores the exchange when the value equals the comparand; answers the value
// found either way.
template <NativeAtomicInteger Integer>
Integer NativeAtomicCompareExchange(Integer* destination, Integer comparand, Integer exchange) {
  std::atomic_ref<Integer>(*destination).compare_exchange_strong(comparand, exchange);
  return comparand;
}

// Stores the value; answers the old one.
template <NativeAtomicInteger Integer>
Integer NativeAtomicExchange(Integer* destination, Integer value) {
  return std::atomic_ref<Integer>(*destination).exchange(value);
}

// Adds the amount; answers the old value.
template <NativeAtomicInteger Integer>
Integer NativeAtomicFetchAdd(Integer* destination, Integer amount) {
  return std::atomic_ref<Integer>(*destination).fetch_add(amount);
}

// Subtracts the amount; answers the old value.
template <NativeAtomicInteger Integer>
Integer NativeAtomicFetchSubtract(Integer* destination, Integer amount) {
  return std::atomic_ref<Integer>(*destination).fetch_sub(amount);
}

} // namespace Sorrel::Platform::Native
