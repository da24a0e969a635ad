#pragma once

// The generic element functions under every container: how two elements of
// any type compare, and how an element is given up (Release) or destroyed
// (Destroy). They are chosen by the kind of the element type:
//
//   element type                     Compare                  Release   Destroy
//   number (int, long long, ...)     by value; by address     nothing   nothing
//                                    in COMPARE_IDENTITY
//   class derived from Object        its virtual Compare      nothing   nothing
//   any other class (by value)       by address, mode ignored nothing   nothing
//   pointer to an Object class       the objects' Compare     null it   delete it, null it
//   any other pointer                by address, mode ignored null it   delete it, null it
//
// Only the sign of a comparison is defined. Address orders compare the full
// addresses and answer -1, 0 or +1, so they stay transitive however far apart
// the elements lie. A null pointer to an Object class orders before every
// object and equals only null; no call is made on it.
//
// Destroy deletes through the pointee's type, so its destructor runs (a
// polymorphic pointee needs a virtual destructor). Element types are told
// apart without requiring complete pointee types: a pointer to a class that is
// only declared here counts as "any other pointer", so a pointee must be
// complete in every translation unit that compares or destroys it, or in
// none. Such a pointer cannot be deleted: Destroy only clears it and logs an
// error line.

#include "sorrel/system/console.h"
#include "sorrel/system/object.h"

#include <functional>
#include <memory>
#include <new>
#include <type_traits>

namespace Sorrel::Generic {

namespace Elements {

// The order of two addresses: -1, 0 or +1.
inline int AddressOrder(const void* left, const void* right) {
  std::less<const void*> less;
  return less(left, right) ? -1 : less(right, left) ? 1 : 0;
}

template <typename X> concept Complete = requires { sizeof(X); };

// A class type derived from Object (false for a class only declared here).
template <typename X>
inline constexpr bool IsObject = std::is_class_v<X> &&
                                 std::is_convertible_v<const X*, const System::Object*>;

template <typename T>
inline constexpr bool IsNumber = std::is_arithmetic_v<T> || std::is_enum_v<T>;

} // namespace Elements

template <typename T> int Compare(const T& left, const T& right, int mode) {
  using namespace Elements;
  if constexpr (std::is_pointer_v<T>) {
    using X = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (IsObject<X>) {
      if (!left || !right)
        return (left != nullptr) - (right != nullptr);
      return static_cast<const System::Object&>(*left).Compare(*right, mode);
    } else {
      return AddressOrder(left, right);
    }
  } else if constexpr (IsNumber<T>) {
    if (mode == System::COMPARE_IDENTITY)
      return AddressOrder(std::addressof(left), std::addressof(right));
    return (right < left) - (left < right);
  } else if constexpr (IsObject<T>) {
    return static_cast<const System::Object&>(left).Compare(right, mode);
  } else {
    return AddressOrder(std::addressof(left), std::addressof(right));
  }
}

// Lets go of a pointer element (it becomes null; the object is left alone).
// Elements held by value are untouched.
template <typename T> void Release(T& element) {
  if constexpr (std::is_pointer_v<T>)
    element = nullptr;
}

// Deletes what a pointer element points to and clears the pointer; nothing
// for a null pointer or an element held by value.
template <typename T> void Destroy(T& element) {
  if constexpr (std::is_pointer_v<T>) {
    using X = std::remove_cv_t<std::remove_pointer_t<T>>;
    if (!element)
      return;
    if constexpr (std::is_void_v<X>) {
      // Untyped storage: all that can be done is to free it.
      ::operator delete(const_cast<void*>(static_cast<const volatile void*>(element)));
    } else if constexpr (Elements::Complete<X>) {
      static_assert(!std::is_polymorphic_v<X> || std::has_virtual_destructor_v<X>,
                    "a polymorphic element is destroyed through its virtual destructor");
      delete element;
    } else {
      SORREL_ERROR("Generic::Destroy - Cannot destroy an object of an incomplete type.\n");
    }
    element = nullptr;
  }
}

} // namespace Sorrel::Generic
