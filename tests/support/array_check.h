#pragma once

// Small arrays of numbers in tests: one made of a few values, and the values
// an array holds.

#include "sorrel/structure/array.h"

#include <initializer_list>
#include <vector>

namespace Sorrel::Test {

inline Structure::Array<int> ArrayOf(std::initializer_list<int> values) {
  Structure::Array<int> array;
  for (int value : values)
    array.Append(value);
  return array;
}

inline std::vector<int> Contents(const Structure::Array<int>& array) {
  return std::vector<int>(array.Data, array.Data + array.Size);
}

} // namespace Sorrel::Test
