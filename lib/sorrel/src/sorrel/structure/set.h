#pragma once

// Ordered sets: Abstract::OrderedSet<T, P>, a red-black tree of unique
// elements that keeps its first and last node at hand, and Set<T, P>, the
// concrete set. Every set of the library is made with COMPARE_CASELESS, so
// text elements that differ only in letter case are one element.
//
// Copying: a copy constructed from a set has its elements, shape and mode.
// Assigning a set to an empty one copies it the same way; assigning it to a
// set that holds elements merges: each element of the source is inserted
// unless an equal one is present, so the target keeps its own elements (and
// its mode). Moving hands the nodes over.

#include "sorrel/structure/search_tree.h"

namespace Sorrel::Structure {

namespace Abstract {

template <typename T, typename P = Policy::Default<T>>
class OrderedSet : public RedBlackTree<T, P> {
public:
  using Balanced = RedBlackTree<T, P>;
  using typename Balanced::Node;
  using Nodes = typename Balanced::Nodes;

  explicit OrderedSet(int mode = System::COMPARE_CASELESS) : Balanced(mode) {}
  OrderedSet(const OrderedSet& other) : Balanced(other) { Bound(); }
  OrderedSet(OrderedSet&& other) : Balanced(std::move(other)) {
    Bound();
    other.Bound();
  }

  OrderedSet& operator=(const OrderedSet& other) {
    if (this == &other)
      return *this;
    if (this->Root) {
      for (Node* node = other.FirstNode; node; node = Nodes::Successor(node, WALK_INORDER))
        Insert(node->Value());
    } else {
      this->Copy(other);
    }
    Bound();
    return *this;
  }
  // Releases this set's elements and takes other's nodes and mode over.
  OrderedSet& operator=(OrderedSet&& other) {
    Balanced::operator=(std::move(other));
    Bound();
    other.Bound();
    return *this;
  }

  // Every insertion ends here or in Insert of a value, and both keep the
  // bounds. A new smallest element hangs as the left child of the old one
  // and stays its child through the colour repair; the largest likewise on
  // the right.
  Iterand<T> InsertNode(Iterand<T> iterand, bool unique) override {
    Node* placed = nullptr;
    Iterand<T> inserted = this->PlaceBalanced(iterand, unique, placed);
    if (placed)
      Bound(placed);
    return inserted;
  }

  using Balanced::Insert;
  // Inserts a copy of `value` unless an equal element is present; then the
  // result refers to that element and tests false. The place is found
  // before a node is made, so a refused element is never copied.
  virtual Iterand<T> Insert(const T& value) {
    const typename Balanced::Seat seat = this->Locate(value, true);
    if (seat.Equal)
      return this->At(seat.Equal, ITERAND_EXISTING);
    Node* node = this->CreateNode(value);
    if (!node)
      return Iterand<T>();
    this->Link(node, seat);
    Nodes::InsertFixup(this->Root, node);
    Bound(node);
    return this->At(node);
  }
  // Inserts the Iterand's element (its node taken over when it is a fresh or
  // removed node) unless an equal element is present; then the result is
  // empty.
  virtual Iterand<T> Insert(Iterand<T> iterand) {
    Iterand<T> inserted = InsertNode(iterand, true);
    return inserted ? inserted : Iterand<T>();
  }

  // The smallest (largest) element, without walking the tree.
  Iterand<T> First() override { return this->At(FirstNode); }
  Iterand<T> Last() override { return this->At(LastNode); }

  using Balanced::Remove;
  // A bound that goes moves to its in-order neighbour first. An Iterand on
  // no node of this set removes by value, which comes back here with the
  // node found.
  Iterand<T> Remove(Iterand<T> iterand) override {
    if (Node* node = this->Member(iterand)) {
      if (node == FirstNode)
        FirstNode = Nodes::Successor(node, WALK_INORDER);
      if (node == LastNode)
        LastNode = Nodes::Predecessor(node, WALK_INORDER);
    }
    return Balanced::Remove(iterand);
  }

  using Balanced::Update;
  Iterand<T> Update(Iterand<T> iterand) override {
    Iterand<T> updated = Balanced::Update(iterand);
    Bound();
    return updated;
  }

  using Balanced::Release;
  using Balanced::Destroy;
  void Release() override {
    Balanced::Release();
    Bound();
  }
  void Destroy() override {
    Balanced::Destroy();
    Bound();
  }

  // The nodes of the smallest and largest element, null when empty.
  Node* FirstNode = nullptr;
  Node* LastNode = nullptr;

protected:
  // The bounds after `placed` was attached and the colours repaired.
  void Bound(Node* placed) {
    if (!FirstNode) {
      FirstNode = placed;
      LastNode = placed;
    } else if (placed->Parent == FirstNode && placed->IsLeft()) {
      FirstNode = placed;
    } else if (placed->Parent == LastNode && placed->IsRight()) {
      LastNode = placed;
    }
  }
  void Bound() {
    FirstNode = Nodes::Leftmost(this->Root);
    LastNode = Nodes::Rightmost(this->Root);
  }
};

} // namespace Abstract

template <typename T, typename P = Policy::Default<T>>
class Set : public Abstract::OrderedSet<T, P> {
public:
  explicit Set(int mode = System::COMPARE_CASELESS) : Abstract::OrderedSet<T, P>(mode) {}
};

} // namespace Sorrel::Structure
