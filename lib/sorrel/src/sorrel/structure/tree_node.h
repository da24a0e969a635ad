#pragma once

// The links of a binary tree node and everything that runs on them alone:
// walking in three orders, rotating, red-black repair after insertion and
// removal, unlinking, membership and freeing a whole tree. None of it knows
// the element a node holds, nor compares anything; the tree containers
// (sorrel/structure/tree.h and sorrel/structure/search_tree.h) place nodes by
// their order and call these for the rest.
//
// The links are TreeLink, a base class that knows no node type, and the
// algorithms (TreeShape) run on it once, in tree_node.cpp, for every tree of
// every element type. A node type N derives TreeLinks<N>, which adds typed
// reads; TreeNodes<N> gives the algorithms N* in and out. A null child counts
// as black. The colour lives in the lowest bit of the parent link, which the
// alignment of a link leaves free: a node's links cost three pointers.

#include <cstdint>

namespace Sorrel::Structure {

enum Colour { COLOUR_RED = 0, COLOUR_BLACK = 1 };

// The orders a node iteration walks in.
enum Walk { WALK_INORDER = 0, WALK_PREORDER = 1, WALK_POSTORDER = 2 };

class TreeLink {
public:
  // The parent link: read and assigned as a TreeLink*, and the keeper of the
  // node's colour, which assigning a parent leaves as it is.
  class ParentLink {
  public:
    operator TreeLink*() const { return reinterpret_cast<TreeLink*>(Bits & ~Painted); }
    TreeLink* operator->() const { return *this; }
    ParentLink& operator=(TreeLink* parent) {
      Bits = reinterpret_cast<uintptr_t>(parent) | (Bits & Painted);
      return *this;
    }

  private:
    static constexpr uintptr_t Painted = 1;
    // The parent's address with COLOUR_BLACK in the lowest bit.
    uintptr_t Bits = 0;
    friend class TreeLink;
  };

  ParentLink Parent;
  TreeLink* Left = nullptr;
  TreeLink* Right = nullptr;

  // COLOUR_RED (a new node's) or COLOUR_BLACK.
  int Colour() const { return (Parent.Bits & ParentLink::Painted) != 0 ? COLOUR_BLACK : COLOUR_RED; }
  void Paint(int colour) {
    Parent.Bits = (Parent.Bits & ~ParentLink::Painted) | (colour == COLOUR_BLACK ? ParentLink::Painted : 0);
  }

  // Whether the node has a parent and is its left (right) child.
  bool IsLeft() const { return Parent && Parent->Left == this; }
  bool IsRight() const { return Parent && Parent->Right == this; }
  // -1 for a left child, 1 for a right child, 0 for the root.
  int Side() const { return IsLeft() ? -1 : (IsRight() ? 1 : 0); }
  // Left for a negative side, Right for a positive one, null for 0.
  TreeLink* Child(int side) const { return side < 0 ? Left : (side > 0 ? Right : nullptr); }
  // The other child than `child`. A null `child` stands for the missing one:
  // Right when Left is null, else Left when Right is null. A node that is not
  // a child of this one gives a trace line and null.
  TreeLink* Sibling(const TreeLink* child) const;
};

static_assert(alignof(TreeLink) > 1, "the colour takes the lowest bit of a link's address");

// The algorithms on links. `root` is the link of a tree's root, null for an
// empty tree; the ones that can change the root take it by reference.
class TreeShape {
public:
  static bool IsRed(const TreeLink* node) { return node && node->Colour() == COLOUR_RED; }
  static bool IsBlack(const TreeLink* node) { return !IsRed(node); }

  static TreeLink* Leftmost(TreeLink* node);
  static TreeLink* Rightmost(TreeLink* node);
  // The first (last) node of a walk over the tree under `root` in the given
  // order; null for an unknown order.
  static TreeLink* First(TreeLink* root, int walk);
  static TreeLink* Last(TreeLink* root, int walk);
  static TreeLink* Successor(TreeLink* node, int walk);
  static TreeLink* Predecessor(TreeLink* node, int walk);

  // Whether `node` hangs under `root`: its parent links climb to it. A removed
  // or fresh node has no parent and is not the root, so it is in no tree.
  static bool Contains(const TreeLink* root, const TreeLink* node);

  // Makes `node` the child of `parent` on `side`, or the root when `parent`
  // is null.
  static void Attach(TreeLink*& root, TreeLink* parent, int side, TreeLink* node);
  // Rotates `node` down to `side` (-1 left: its Right rises; 1 right: its
  // Left rises). Returns the node that rose, or null when that child is
  // missing (nothing changes then).
  static TreeLink* Rotate(TreeLink*& root, TreeLink* node, int side);
  // Restores the red-black rules after `node` was attached as a leaf.
  static void InsertFixup(TreeLink*& root, TreeLink* node);
  // Takes `node` out of the tree under `root`, putting its in-order neighbour
  // in its place, so the in-order sequence of the others (equal elements
  // included) stays as it was. With `balance`, the red-black rules are
  // restored. The node leaves with all links null and its colour unchanged.
  static void Unlink(TreeLink*& root, TreeLink* node, bool balance);
  // Puts `fresh` in the place of `linked`: its parent link (or the root), its
  // children and its colour. `linked` leaves with all links null.
  static void Substitute(TreeLink*& root, TreeLink* linked, TreeLink* fresh);
  // Links `copy`, an unlinked node made from `source`, as the child of `to`
  // on `side` (the root of a copy for a null `to`), with source's colour.
  static void Graft(TreeLink* to, int side, TreeLink* copy, const TreeLink* source);

private:
  static void SetChild(TreeLink* parent, int side, TreeLink* child);
  // Puts `replacement` where `node` hangs: under node's parent, or as root.
  // Only the upward links change.
  static void Replace(TreeLink*& root, TreeLink* node, TreeLink* replacement);
  // Restores the red-black rules after a black node went missing on `side`
  // of `parent`.
  static void RemoveFixup(TreeLink*& root, TreeLink* parent, int side);
  // From `node` down, preferring the child on `side`, to a node with no
  // children: the first node of post-order (-1) or the last of pre-order (1).
  static TreeLink* Deepest(TreeLink* node, int side);
  // The in-order neighbour on `side`.
  static TreeLink* Neighbour(TreeLink* node, int side);
  // Pre-order successor (side -1) and post-order predecessor (side 1).
  static TreeLink* Outward(TreeLink* node, int side);
  // Post-order successor (side 1) and pre-order predecessor (side -1).
  static TreeLink* Inward(TreeLink* node, int side);
};

// The walks and the attaching step run at every node of a lookup, an
// insertion or an iteration, so they stay inline; the rest is out of line.

inline TreeLink* TreeShape::Leftmost(TreeLink* node) {
  while (node && node->Left)
    node = node->Left;
  return node;
}

inline TreeLink* TreeShape::Rightmost(TreeLink* node) {
  while (node && node->Right)
    node = node->Right;
  return node;
}

inline TreeLink* TreeShape::First(TreeLink* root, int walk) {
  switch (walk) {
  case WALK_INORDER:
    return Leftmost(root);
  case WALK_PREORDER:
    return root;
  case WALK_POSTORDER:
    return Deepest(root, -1);
  default:
    return nullptr;
  }
}

inline TreeLink* TreeShape::Last(TreeLink* root, int walk) {
  switch (walk) {
  case WALK_INORDER:
    return Rightmost(root);
  case WALK_PREORDER:
    return Deepest(root, 1);
  case WALK_POSTORDER:
    return root;
  default:
    return nullptr;
  }
}

inline TreeLink* TreeShape::Successor(TreeLink* node, int walk) {
  switch (walk) {
  case WALK_INORDER:
    return Neighbour(node, 1);
  case WALK_PREORDER:
    return Outward(node, -1);
  case WALK_POSTORDER:
    return Inward(node, 1);
  default:
    return nullptr;
  }
}

inline TreeLink* TreeShape::Predecessor(TreeLink* node, int walk) {
  switch (walk) {
  case WALK_INORDER:
    return Neighbour(node, -1);
  case WALK_PREORDER:
    return Inward(node, -1);
  case WALK_POSTORDER:
    return Outward(node, 1);
  default:
    return nullptr;
  }
}

inline void TreeShape::Attach(TreeLink*& root, TreeLink* parent, int side, TreeLink* node) {
  node->Parent = parent;
  if (!parent)
    root = node;
  else
    SetChild(parent, side, node);
}

inline void TreeShape::SetChild(TreeLink* parent, int side, TreeLink* child) {
  if (side < 0)
    parent->Left = child;
  else
    parent->Right = child;
}

inline TreeLink* TreeShape::Deepest(TreeLink* node, int side) {
  while (node) {
    TreeLink* next = node->Child(side);
    if (!next)
      next = node->Child(-side);
    if (!next)
      break;
    node = next;
  }
  return node;
}

inline TreeLink* TreeShape::Neighbour(TreeLink* node, int side) {
  if (TreeLink* child = node->Child(side))
    return side > 0 ? Leftmost(child) : Rightmost(child);
  while (node->Side() == side)
    node = node->Parent;
  return node->Parent;
}

// Down to the child on `side`, else the other child; else up until a parent
// has an unvisited child on the other side.
inline TreeLink* TreeShape::Outward(TreeLink* node, int side) {
  if (TreeLink* child = node->Child(side))
    return child;
  if (TreeLink* child = node->Child(-side))
    return child;
  for (;;) {
    while (node->Side() == -side)
      node = node->Parent;
    if (node->Side() != side)
      return nullptr;
    node = node->Parent;
    if (TreeLink* other = node->Child(-side))
      return other;
  }
}

// The parent, unless the node is on the side away from `side` and its parent
// has a child on `side`; then the deepest node of that subtree.
inline TreeLink* TreeShape::Inward(TreeLink* node, int side) {
  TreeLink* parent = node->Parent;
  if (!parent)
    return nullptr;
  if (node->Side() == -side) {
    if (TreeLink* other = parent->Child(side))
      return Deepest(other, -side);
  }
  return parent;
}

// The links of a node type N, with N* reads.
template <class N> class TreeLinks : public TreeLink {
public:
  N* Child(int side) const { return Of(TreeLink::Child(side)); }
  N* Sibling(const TreeLink* child) const { return Of(TreeLink::Sibling(child)); }
  N* Up() const { return Of(Parent); }

  // The node whose links `link` are (null for null).
  static N* Of(TreeLink* link) { return static_cast<N*>(link); }
};

// TreeShape for nodes of type N.
template <class N> class TreeNodes {
public:
  static bool IsRed(const N* node) { return TreeShape::IsRed(node); }
  static bool IsBlack(const N* node) { return TreeShape::IsBlack(node); }
  static N* Leftmost(N* node) { return Of(TreeShape::Leftmost(node)); }
  static N* Rightmost(N* node) { return Of(TreeShape::Rightmost(node)); }
  static N* First(N* root, int walk) { return Of(TreeShape::First(root, walk)); }
  static N* Last(N* root, int walk) { return Of(TreeShape::Last(root, walk)); }
  static N* Successor(N* node, int walk) { return Of(TreeShape::Successor(node, walk)); }
  static N* Predecessor(N* node, int walk) { return Of(TreeShape::Predecessor(node, walk)); }
  static bool Contains(const N* root, const N* node) { return TreeShape::Contains(root, node); }

  static void Attach(N*& root, N* parent, int side, N* node) {
    OnRoot(root, [&](TreeLink*& link) { TreeShape::Attach(link, parent, side, node); });
  }
  static N* Rotate(N*& root, N* node, int side) {
    TreeLink* risen = nullptr;
    OnRoot(root, [&](TreeLink*& link) { risen = TreeShape::Rotate(link, node, side); });
    return Of(risen);
  }
  static void InsertFixup(N*& root, N* node) {
    OnRoot(root, [&](TreeLink*& link) { TreeShape::InsertFixup(link, node); });
  }
  static void Unlink(N*& root, N* node, bool balance) {
    OnRoot(root, [&](TreeLink*& link) { TreeShape::Unlink(link, node, balance); });
  }
  static void Substitute(N*& root, N* linked, N* fresh) {
    OnRoot(root, [&](TreeLink*& link) { TreeShape::Substitute(link, linked, fresh); });
  }

  // Hands every node under `root` to `free`, children before their parent,
  // without recursion: a degenerate tree as deep as it is long is freed
  // in constant stack.
  template <class Free> static void FreeAll(N* root, Free&& free) {
    N* node = First(root, WALK_POSTORDER);
    while (node) {
      N* next = Successor(node, WALK_POSTORDER);
      free(node);
      node = next;
    }
  }

  // A copy of the tree under `root` with the same shape and colours; `clone`
  // makes an unlinked node from a source node (or null when it cannot, in
  // which case `free` takes back what was made and the result is null).
  // Runs on the parent links, without recursion or a stack.
  template <class Clone, class Free> static N* Copy(N* root, Clone&& clone, Free&& free) {
    if (!root)
      return nullptr;
    N* copy = clone(root);
    if (!copy)
      return nullptr;
    TreeShape::Graft(nullptr, 0, copy, root);
    N* from = root;
    N* to = copy;
    while (from) {
      int side = 0;
      if (from->Left && !to->Left)
        side = -1;
      else if (from->Right && !to->Right)
        side = 1;
      if (side == 0) {
        from = from->Up();
        to = to->Up();
        continue;
      }
      from = from->Child(side);
      N* child = clone(from);
      if (!child) {
        FreeAll(copy, free);
        return nullptr;
      }
      TreeShape::Graft(to, side, child, from);
      to = child;
    }
    return copy;
  }

private:
  static N* Of(TreeLink* link) { return TreeLinks<N>::Of(link); }

  // Runs `change` on the root as a link and writes the result back.
  template <class Change> static void OnRoot(N*& root, Change&& change) {
    TreeLink* link = root;
    change(link);
    root = Of(link);
  }
};

} // namespace Sorrel::Structure
