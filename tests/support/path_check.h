#pragma once

// Helpers for Path tests.
//
// PathFault checks the shape of a tree through the public interface alone:
// links, counts, that every active sub-path lies inside its parent and after
// the active siblings before it, that inactive paths have inactive sub-trees,
// that no sub-path owns text, and that an owned root text is terminated.
//
// PathTree builds a tree from a bracket text and PathText draws one back:
//   "a[b[cd]]"   the root "abcd", a sub-path "bcd" with a sub-path "cd";
//   "[ab]()"     a sub-path "ab", then an inactive one (parentheses nest
//                like brackets and have no place in the text).
// PathText draws active sub-paths in brackets, inactive ones not at all, and
// a zero character as '.'.

#include "sorrel/system/path.h"

#include <memory>
#include <string>
#include <vector>

namespace Sorrel::Test {

// The first fault found in the tree under `root`, or an empty text.
std::string PathFault(const System::Path& root);

struct PathTree {
  explicit PathTree(const std::string& brackets);

  std::unique_ptr<System::Path> Root;
  // Every path in the order its bracket opens, the root first.
  std::vector<System::Path*> Nodes;
};

std::string PathText(const System::Path& path);

// The paths of the tree in depth-first order, each written as its index in
// `nodes` (one digit; '?' for a path not there).
std::string PathOrder(const System::Path& root, const std::vector<System::Path*>& nodes);

} // namespace Sorrel::Test
