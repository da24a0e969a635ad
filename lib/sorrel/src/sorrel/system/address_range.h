#pragma once

// A range of bytes known by its addresses, for the tests of where characters
// lie: inside a buffer, apart from it, touching it. The addresses are compared
// as full-width numbers, so ranges of unrelated objects (a heap buffer and a
// literal, say) are compared soundly. A negative size counts as 0.

#include <cstdint>

namespace Sorrel::System {

class AddressRange {
public:
  AddressRange(const void* data, int64_t size)
      : Begin(reinterpret_cast<uintptr_t>(data)),
        End(Begin + static_cast<uintptr_t>(size > 0 ? size : 0)) {}

  // The byte at the pointer lies in the range.
  bool Holds(const void* pointer) const { return Holds(reinterpret_cast<uintptr_t>(pointer)); }
  // Each range starts before the other ends: they share a byte, or one is
  // empty and lies strictly inside the other.
  bool Overlaps(const AddressRange& other) const {
    return Begin < other.End && other.Begin < End;
  }
  // The two ranges share a byte or adjoin, with no byte between them.
  bool Touches(const AddressRange& other) const {
    return Begin <= other.End && other.Begin <= End;
  }
  // The range shares a byte with the other or starts inside it: an empty
  // range counts when it points into the other.
  bool Reaches(const AddressRange& other) const {
    return Overlaps(other) || other.Holds(Begin);
  }
  // Every byte of the range lies in the other.
  bool IsWithin(const AddressRange& other) const {
    return Begin >= other.Begin && End <= other.End;
  }

private:
  bool Holds(uintptr_t at) const { return at >= Begin && at < End; }

  uintptr_t Begin;
  uintptr_t End;
};

} // namespace Sorrel::System
