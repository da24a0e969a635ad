#pragma once

// The ordered trees:
//
//   Abstract::SearchTree<T, P>    places, finds, replaces and removes elements
//                                 by the order of the element policy, in the
//                                 mode the tree was made with.
//   Abstract::RedBlackTree<T, P>  keeps that tree balanced by node colours and
//                                 rotations (0 red, 1 black; new nodes red).
//
// Order: the elements of a node's left subtree order before or equal to its
// own, those of its right subtree after or equal. Equal elements inserted
// without `unique` follow the equal ones already present, and in-order walks
// list them in the order they were inserted.
//
// Iterands given to Remove, Delete, Rotate and Select (as a start) are checked
// for membership by climbing their node's parent links to this tree's root:
// a node removed since, or one standing in another tree, is never relinked.
// Remove and Delete then work by the Iterand's element, Select starts at the
// root, Rotate does nothing.
//
// Removal hands the node back in the result (its element stays readable
// there); when the result's last copy goes, the tree frees the node (Delete:
// after giving the element to Generic::Destroy). Inserting the result into a
// tree of this family takes the node over instead, without copying the
// element.

#include "sorrel/structure/tree.h"

namespace Sorrel::Structure::Abstract {

template <typename T, typename P = Policy::Default<T>>
class SearchTree : public BinaryTree<T, P> {
public:
  using Tree = BinaryTree<T, P>;
  using typename Tree::Node;
  using typename Tree::NodeIteration;
  using Nodes = typename Tree::Nodes;

  explicit SearchTree(int mode = System::COMPARE_CASELESS) : Tree(mode) {}

  const System::Identity& Identify() const override { return TreeIdentities<T>::Search; }

  // Inserts the Iterand's element in order. With `unique`, an element equal
  // to one present is refused: the result refers to the one present, flagged
  // ITERAND_EXISTING (it tests false), and a fresh node the Iterand held is
  // freed; an Iterand that still owns a removed node keeps it. Otherwise the
  // node is taken over (fresh or removed, of this family) or a new node holds
  // a copy, and the result stands on it. No element: an empty result.
  Iterand<T> InsertNode(Iterand<T> iterand, bool unique) override {
    Node* placed = nullptr;
    return Place(iterand, unique, placed);
  }

  // The smallest (largest) element, or an empty Iterand.
  virtual Iterand<T> First() { return this->At(Nodes::Leftmost(this->Root)); }
  virtual Iterand<T> Last() { return this->At(Nodes::Rightmost(this->Root)); }

  // Puts the Iterand's element in the place of an equal one, which is
  // disposed of (released); Count stays. Without an equal one it is inserted
  // (without `unique`). A fresh or removed node is taken over; an element
  // anywhere else is copied into a new node, so a linked node never moves.
  virtual Iterand<T> Update(Iterand<T> iterand) {
    if (!Tree::HasElement(iterand))
      return Iterand<T>();
    Node* old = Tree::NodeOf(Select(iterand));
    Node* node = this->Adopt(iterand);
    if (!node)
      return Iterand<T>();
    if (!old)
      return this->InsertNode(this->Fresh(node), false);
    Nodes::Substitute(this->Root, old, node);
    this->DisposeNode(old);
    return this->At(node);
  }
  virtual Iterand<T> Update(const T& value) {
    Node* node = this->CreateNode(value);
    if (!node)
      return Iterand<T>();
    return Update(this->Fresh(node));
  }

  // Unlinks the Iterand's node when it is linked in this tree, else removes
  // an element equal to the Iterand's. The result stands on the removed node
  // and gives it back to the tree when its last copy goes; nothing removed:
  // an empty result.
  virtual Iterand<T> Remove(Iterand<T> iterand) { return Unlink(iterand, false); }
  virtual Iterand<T> Remove(const T& value) {
    Iterand<T> found = Select(value);
    return found ? Remove(found) : Iterand<T>();
  }

  // As Remove; when the result's last copy goes, the element is given to
  // Generic::Destroy (deleting what a pointer element points to) before its
  // node is freed.
  virtual Iterand<T> Delete(Iterand<T> iterand) { return Destroying(Remove(iterand)); }
  virtual Iterand<T> Delete(const T& value) { return Destroying(Remove(value)); }

  // Finds an element equal to the Iterand's, from the root.
  virtual Iterand<T> Select(Iterand<T> iterand) {
    if (!Tree::HasElement(iterand))
      return Iterand<T>();
    return Select(iterand.Reference());
  }
  // Finds an element equal to `value` in the subtree of start's node when
  // that node is linked in this tree, else from the root. With duplicates,
  // the first equal element met on the way down.
  virtual Iterand<T> Select(Iterand<T> start, const T& value) {
    Node* node = this->Member(start);
    return Find(node ? node : this->Root, value);
  }
  virtual Iterand<T> Select(const T& value) { return Find(this->Root, value); }

  // An Iterand that owns a new in-order iteration bounded by the elements
  // equal to from's and to's; it stands on no element: Forward walks from
  // the first bound to the second, Reverse back. When either is missing, the
  // bounds stay unset and a walk covers the whole tree. The bounds are not
  // put in order.
  Iterand<T> Between(Iterand<T>& from, Iterand<T>& to) override {
    auto* iteration = new NodeIteration(this, WALK_INORDER);
    Iterand<T> between(iteration);
    Node* first = Tree::NodeOf(Select(from));
    Node* last = Tree::NodeOf(Select(to));
    if (first && last) {
      iteration->From = first;
      iteration->To = last;
    }
    return between;
  }

protected:
  // The ordered insertion of InsertNode; `placed` is the node attached, or
  // null when none was.
  Iterand<T> Place(Iterand<T>& iterand, bool unique, Node*& placed) {
    placed = nullptr;
    if (!Tree::HasElement(iterand))
      return Iterand<T>();
    const Seat seat = Locate(iterand.Reference(), unique);
    if (seat.Equal) {
      if ((iterand.Flags & ITERAND_DETACH) != 0)
        if (Node* fresh = this->TakeOver(iterand))
          this->DisposeNode(fresh);
      return this->At(seat.Equal, ITERAND_EXISTING);
    }
    Node* node = this->Adopt(iterand);
    if (!node)
      return Iterand<T>();
    Link(node, seat);
    placed = node;
    return this->At(node);
  }

  // Where an element goes in order: the node it hangs under (null for the
  // root) and the side; with `unique`, the node of an equal element instead
  // when there is one.
  struct Seat {
    Node* Parent = nullptr;
    int Side = 0;
    Node* Equal = nullptr;
  };
  Seat Locate(const T& value, bool unique) {
    const Policy::Comparison<T, P> compare = this->Comparing();
    Seat seat;
    for (Node* at = this->Root; at;) {
      seat.Parent = at;
      const int order = compare(at->Element(), value);
      if (order == 0 && unique) {
        seat.Equal = at;
        return seat;
      }
      seat.Side = order > 0 ? -1 : 1;
      at = Node::Of(order > 0 ? at->Left : at->Right);
      // The other child is what the colour repair reads next to a new node
      // (its uncle) and rotations relink; at a million elements each would be
      // a cache miss of its own, so it is fetched while the walk goes down.
      __builtin_prefetch(order > 0 ? seat.Parent->Right : seat.Parent->Left);
    }
    return seat;
  }
  // Attaches the unlinked node at the seat Locate found and counts it.
  void Link(Node* node, const Seat& seat) {
    Nodes::Attach(this->Root, seat.Parent, seat.Side, node);
    ++this->Count;
  }

  // Removal of the Iterand's node (see Remove), with the red-black repair
  // when `balance`.
  Iterand<T> Unlink(Iterand<T>& iterand, bool balance) {
    if (!Tree::HasElement(iterand))
      return Iterand<T>();
    Node* node = this->Member(iterand);
    if (!node)
      return Remove(iterand.Reference());
    Nodes::Unlink(this->Root, node, balance);
    --this->Count;
    Iterand<T> removed = this->At(node);
    removed.Dispose(DISPOSE_CONTAINER);
    return removed;
  }

private:
  Iterand<T> Find(Node* node, const T& value) {
    if (!node)
      return Iterand<T>();
    const Policy::Comparison<T, P> compare = this->Comparing();
    while (node) {
      const int order = compare(node->Element(), value);
      if (order == 0)
        return this->At(node);
      node = Node::Of(order > 0 ? node->Left : node->Right);
    }
    return Iterand<T>();
  }

  static Iterand<T> Destroying(Iterand<T> removed) {
    if (removed)
      removed.Dispose(DISPOSE_DESTROY);
    return removed;
  }
};

template <typename T, typename P = Policy::Default<T>>
class RedBlackTree : public SearchTree<T, P> {
public:
  using Search = SearchTree<T, P>;
  using typename Search::Node;
  using Nodes = typename Search::Nodes;

  explicit RedBlackTree(int mode = System::COMPARE_CASELESS) : Search(mode) {}

  // The ordered insertion, then the colour repair: the new node is black
  // when it became the root.
  Iterand<T> InsertNode(Iterand<T> iterand, bool unique) override {
    Node* placed = nullptr;
    return PlaceBalanced(iterand, unique, placed);
  }

  using Search::Remove;
  Iterand<T> Remove(Iterand<T> iterand) override { return this->Unlink(iterand, true); }

  // Rotates the Iterand's node |n| times, each time the same node moving one
  // level down: n < 0 to the left (its right child rises), n > 0 to the
  // right. The result stands on the node that rose last, flagged
  // ITERAND_ACCESS. Empty when n is 0, when the node is not linked in this
  // tree, or when the child to rise is missing (rotations already made stay).
  // Rotations keep the order but not the colour rules: callers repair them.
  Iterand<T> Rotate(Iterand<T> iterand, int n) {
    Node* node = this->Member(iterand);
    if (n == 0 || !node)
      return Iterand<T>();
    Node* risen = nullptr;
    for (long long turns = n < 0 ? -static_cast<long long>(n) : n; turns > 0; --turns)
      if (!(risen = Nodes::Rotate(this->Root, node, n < 0 ? -1 : 1)))
        return Iterand<T>();
    return this->At(risen, ITERAND_ACCESS);
  }

protected:
  // InsertNode's work, naming the node attached (or null).
  Iterand<T> PlaceBalanced(Iterand<T>& iterand, bool unique, Node*& placed) {
    Iterand<T> inserted = this->Place(iterand, unique, placed);
    if (placed)
      Nodes::InsertFixup(this->Root, placed);
    return inserted;
  }
};

} // namespace Sorrel::Structure::Abstract
