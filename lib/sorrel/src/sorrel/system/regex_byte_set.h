#pragma once

// A set of bytes, one bit each: the members of a compiled class
// (sorrel/system/regex_node.h) and the bytes a match can begin with
// (sorrel/system/regex_start.h).
//
//   RegexByteSet digits;
//   digits.AddRange('0', '9');
//   digits.Holds('7');   // true

#include <cstdint>

namespace Sorrel::System {

class RegexByteSet {
public:
  bool Holds(unsigned char c) const { return (Bits[c >> 6] >> (c & 63) & 1) != 0; }

  void Add(unsigned char c) { Bits[c >> 6] |= uint64_t{1} << (c & 63); }
  // Low..High, both included; nothing when Low > High.
  void AddRange(unsigned char low, unsigned char high) {
    for (int c = low; c <= high; ++c)
      Add(static_cast<unsigned char>(c));
  }
  void AddAll(const RegexByteSet& other) {
    for (int word = 0; word < 4; ++word)
      Bits[word] |= other.Bits[word];
  }
  void Fill() {
    for (uint64_t& word : Bits)
      word = ~uint64_t{0};
  }
  void Invert() {
    for (uint64_t& word : Bits)
      word = ~word;
  }

  bool Intersects(const RegexByteSet& other) const {
    return ((Bits[0] & other.Bits[0]) | (Bits[1] & other.Bits[1]) | (Bits[2] & other.Bits[2]) |
            (Bits[3] & other.Bits[3])) != 0;
  }
  bool IsFull() const {
    return (Bits[0] & Bits[1] & Bits[2] & Bits[3]) == ~uint64_t{0};
  }

private:
  uint64_t Bits[4] = {};
};

} // namespace Sorrel::System
