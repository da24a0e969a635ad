#pragma once

// What an Iterand visits, for comparisons in container tests.

#include "sorrel/structure/iterator.h"

#include <vector>

namespace Sorrel::Test {

// The elements an Iterand visits stepping with Next() in its direction, from
// the one it stands on.
template <typename T> std::vector<T> Visited(Structure::Iterand<T> it) {
  std::vector<T> seen;
  for (; it; it.Next())
    seen.push_back(it.Reference());
  return seen;
}

} // namespace Sorrel::Test
