#pragma once

// Checks the shape of a binary tree built on Structure::TreeLinks: parent
// links, node count, in-order sequence and, for red-black trees, the colour
// rules. Tests call it after every step of a random run. And elements that
// order by a key alone, for trees of equal elements.

#include "sorrel/structure/policy.h"
#include "sorrel/structure/tree_node.h"

#include <string>
#include <utility>

namespace Sorrel::Test {

// Elements that order by their first member alone: equal elements are still
// told apart by the second (which one a set kept, the order they were made
// in).
using Keyed = std::pair<int, int>;

class ByFirst : public Structure::Policy::Comparer<Keyed> {
public:
  using Structure::Policy::Comparer<Keyed>::Comparer;
  using Structure::Policy::Comparer<Keyed>::Compare;
  int Compare(const Keyed& left, const Keyed& right, int) override {
    return (left.first > right.first) - (left.first < right.first);
  }
};

// The first fault found in the tree under `root`, or an empty text. `inOrder`
// tells whether two nodes met one after the other in in-order stand right.
template <class N, class InOrder>
std::string TreeFault(const N* root, int count, InOrder inOrder, bool redBlack) {
  using Structure::COLOUR_BLACK;
  using Structure::COLOUR_RED;
  if (root && root->Parent)
    return "the root has a parent";
  if (redBlack && root && root->Colour() != COLOUR_BLACK)
    return "the root is red";

  struct Walker {
    InOrder& Order;
    bool RedBlack;
    int Seen = 0;
    int Limit;
    const N* Previous = nullptr;
    std::string Fault;

    // The black height below `node` (missing children count 1), or -1.
    int Visit(const N* node) {
      if (!node)
        return 1;
      if (++Seen > Limit) {
        Fault = "more nodes than the count";
        return -1;
      }
      for (const N* child : {node->Child(-1), node->Child(1)})
        if (child && child->Parent != node) {
          Fault = "a child does not name its parent";
          return -1;
        }
      if (RedBlack && node->Colour() == COLOUR_RED)
        for (const N* child : {node->Child(-1), node->Child(1)})
          if (child && child->Colour() == COLOUR_RED) {
            Fault = "a red node has a red child";
            return -1;
          }
      const int left = Visit(node->Child(-1));
      if (left < 0)
        return -1;
      if (Previous && !Order(*Previous, *node)) {
        Fault = "the in-order sequence is out of order";
        return -1;
      }
      Previous = node;
      const int right = Visit(node->Child(1));
      if (right < 0)
        return -1;
      if (RedBlack && left != right) {
        Fault = "black heights differ";
        return -1;
      }
      return left + (node->Colour() == COLOUR_BLACK ? 1 : 0);
    }
  };

  Walker walker{inOrder, redBlack, 0, count, nullptr, {}};
  walker.Visit(root);
  if (!walker.Fault.empty())
    return walker.Fault;
  if (walker.Seen != count)
    return "fewer nodes than the count";
  return {};
}

} // namespace Sorrel::Test
