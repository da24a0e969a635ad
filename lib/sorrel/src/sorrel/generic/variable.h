#pragma once

// Variant<T> is the interface of an object that holds one element of type T
// (a tree node, a list entry); Variable<T> is the holder that keeps it inline.
//
// The accessors reach the element the way a container's caller sees it:
//
//   T                 Pointer()            Reference()            Value()
//   a value type      &Content (T*)        Content (T&)           Content (T&)
//   a pointer X*      Content (X*)         *Content (X&)          Content (X*&)
//
// Value() always reaches the stored T itself: for a pointer element, the
// pointer, which can be reassigned. Reference() of a pointer element needs a
// non-null pointer. (A Variable<void*> cannot exist: it would have no
// reference.)
//
// Both Compare forms use Generic::Compare (sorrel/generic/generic.h) with the
// mode unchanged: COMPARE_DEFAULT means nothing special here.

#include "sorrel/generic/generic.h"

#include <type_traits>
#include <utility>

namespace Sorrel::Generic {

// The accessor types of an element type.
template <typename T> struct Access {
  using Pointer = T*;
  using Reference = T&;
  static Pointer PointerTo(T& element) { return std::addressof(element); }
  static Reference ReferenceTo(T& element) { return element; }
};

template <typename X> struct Access<X*> {
  using Pointer = X*;
  using Reference = X&;
  static Pointer PointerTo(X* element) { return element; }
  static Reference ReferenceTo(X* element) { return *element; }
};

template <typename T> class Variant {
public:
  virtual ~Variant() = default;

  // Negative, zero or positive as this element orders before, equal to or
  // after the other holder's (reached through its own Value()).
  virtual int Compare(Variant<T>& other, int mode) { return Generic::Compare<T>(Value(), other.Value(), mode); }
  virtual int Compare(const T& value, int mode) { return Generic::Compare<T>(Value(), value, mode); }

  virtual typename Access<T>::Pointer Pointer() = 0;
  virtual typename Access<T>::Reference Reference() = 0;
  virtual T& Value() = 0;
};

template <typename T> class Variable : public Variant<T> {
public:
  // Holds the default value of T: 0, null or a default-constructed object.
  Variable() : Content() {}
  Variable(const T& value) : Content(value) {}
  Variable(T&& value) : Content(std::move(value)) {}
  Variable(const Variable& other) : Variant<T>(), Content(other.Content) {}
  Variable(Variable&& other) : Variant<T>(), Content(std::move(other.Content)) {}
  // Dropping a pointer element never deletes what it points to.
  ~Variable() override = default;

  Variable& operator=(const Variable& other) {
    Content = other.Content;
    return *this;
  }
  Variable& operator=(Variable&& other) {
    Content = std::move(other.Content);
    return *this;
  }

  typename Access<T>::Pointer Pointer() override { return Access<T>::PointerTo(Content); }
  typename Access<T>::Reference Reference() override { return Access<T>::ReferenceTo(Content); }
  T& Value() override { return Content; }

protected:
  T Content;
};

} // namespace Sorrel::Generic
