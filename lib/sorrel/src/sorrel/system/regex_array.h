#pragma once

// The regular-expression engine's own growable array: node lists, class
// members, names and, in matching, its stacks. The engine uses no other
// Sorrel type, so that it can be built and fuzzed on its own.
//
//   RegexArray<RegexNode*> nodes;
//   nodes.Append(node);
//   nodes.GrowTo(5, nullptr);   // entries 1 to 5 now exist, null
//
// Elements are trivially copyable and are moved as bytes. Storage is taken
// from the C heap: the capacity starts at 8 elements and doubles when full; an
// Append of several elements that still does not fit after doubling grows to
// the size needed plus 4 to 11, rounded to a multiple of 8. Running out of
// memory ends the process (the engine has no error path for it).
//
// Indices are not checked: callers keep them within 0..Size()-1, and pop or
// cut back only what the array holds. References into the array are valid
// until it grows. A moved-from array is empty.

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace Sorrel::System {

template <typename T> class RegexArray {
  static_assert(std::is_trivially_copyable_v<T>, "RegexArray moves its elements as bytes");

public:
  RegexArray() = default;
  ~RegexArray() { std::free(Elements); }
  RegexArray(const RegexArray&) = delete;
  RegexArray& operator=(const RegexArray&) = delete;
  RegexArray(RegexArray&& other) noexcept
      : Elements(other.Elements), Count(other.Count), Capacity(other.Capacity) {
    other.Elements = nullptr;
    other.Count = 0;
    other.Capacity = 0;
  }
  RegexArray& operator=(RegexArray&& other) noexcept {
    if (this != &other) {
      std::free(Elements);
      Elements = other.Elements;
      Count = other.Count;
      Capacity = other.Capacity;
      other.Elements = nullptr;
      other.Count = 0;
      other.Capacity = 0;
    }
    return *this;
  }

  int Size() const { return Count; }
  bool IsEmpty() const { return Count == 0; }
  // The elements; null while nothing was ever appended.
  const T* Data() const { return Elements; }

  T& operator[](int index) { return Elements[index]; }
  const T& operator[](int index) const { return Elements[index]; }

  // Adds one element at the end; it may be one of this array's own.
  void Append(const T& element) {
    const T copy = element;
    Reserve(Count + 1);
    Elements[Count++] = copy;
  }

  // Adds `count` elements at the end; they must not lie in this array.
  // Nothing is read when there is nothing to add, so `elements` may then be
  // null. Testing it as well as the count keeps a literal null from reaching
  // memcpy where -O1 does not fold the count of 0.
  void Append(const T* elements, int count) {
    if (count <= 0 || !elements)
      return;
    Reserve(Count + count);
    std::memcpy(static_cast<void*>(Elements + Count), elements,
                sizeof(T) * static_cast<size_t>(count));
    Count += count;
  }

  // Makes `index` a valid index, filling every new slot with `fill`; an index
  // already valid changes nothing.
  void GrowTo(int index, const T& fill) {
    if (index < Count)
      return;
    const T copy = fill;
    Reserve(index + 1);
    while (Count <= index)
      Elements[Count++] = copy;
  }

  // Removes the last element and answers it.
  T Pop() { return Elements[--Count]; }

  // Forgets the elements from `size` on and keeps the storage; `size` lies in
  // 0..Size().
  void Truncate(int size) { Count = size; }

  // Forgets every element and keeps the storage.
  void Clear() { Count = 0; }

private:
  // Out of line: growing is rare, and callers keep small frames.
  [[gnu::noinline]] void Reserve(int needed) {
    if (needed <= Capacity)
      return;
    int64_t capacity = Capacity == 0 ? 8 : int64_t{Capacity} * 2;
    if (capacity < needed)
      capacity = (int64_t{needed} + 11) & ~int64_t{7};
    if (capacity > INT_MAX || static_cast<uint64_t>(capacity) > SIZE_MAX / sizeof(T))
      std::abort();
    void* grown =
        std::realloc(static_cast<void*>(Elements), sizeof(T) * static_cast<size_t>(capacity));
    if (grown == nullptr)
      std::abort();
    Elements = static_cast<T*>(grown);
    Capacity = static_cast<int>(capacity);
  }

  T* Elements = nullptr;
  int Count = 0;
  int Capacity = 0;
};

} // namespace Sorrel::System
