#pragma once

// The links of a binary tree node and everything that runs on them alone:
// walking in three orders, rotating, red-black repair after insertion and
// removal, unlinking, membership and freeing a whole tree. None of it knows
// the element a node holds, nor compares anything; the tree containers
// (sorrel/structure/tree.h and sorrel/structure/search_tree.h) place nodes by
// their order and call these for the rest.
//
// A node type N derives TreeLinks<N>, so its links are typed N*. A null child
// counts as black. The colour lives in the lowest bit of the parent link,
// which the alignment of a node leaves free: a node costs three pointers.

#include "sorrel/system/console.h"

#include <cstdint>

namespace Sorrel::Structure {

enum Colour { COLOUR_RED = 0, COLOUR_BLACK = 1 };

// The orders a node iteration walks in.
enum Walk { WALK_INORDER = 0, WALK_PREORDER = 1, WALK_POSTORDER = 2 };

template <class N>
class TreeLinks {
public:
  // The parent link: read and assigned as an N*, and the keeper of the
  // node's colour, which assigning a parent leaves as it is.
  class ParentLink {
  public:
    operator N*() const { return reinterpret_cast<N*>(Bits & ~Painted); }
    N* operator->() const { return *this; }
    ParentLink& operator=(N* parent) {
      Bits = reinterpret_cast<uintptr_t>(parent) | (Bits & Painted);
      return *this;
    }

  private:
    static constexpr uintptr_t Painted = 1;
    // The parent's address with COLOUR_BLACK in the lowest bit.
    uintptr_t Bits = 0;
    friend class TreeLinks;
  };

  ParentLink Parent;
  N* Left = nullptr;
  N* Right = nullptr;

  // COLOUR_RED (a new node's) or COLOUR_BLACK.
  int Colour() const { return (Parent.Bits & ParentLink::Painted) != 0 ? COLOUR_BLACK : COLOUR_RED; }
  void Paint(int colour) {
    static_assert(alignof(N) > 1, "the colour takes the lowest bit of a node's address");
    Parent.Bits = (Parent.Bits & ~ParentLink::Painted) | (colour == COLOUR_BLACK ? ParentLink::Painted : 0);
  }

  // Whether the node has a parent and is its left (right) child.
  bool IsLeft() const { return Parent && Parent->Left == this; }
  bool IsRight() const { return Parent && Parent->Right == this; }
  // -1 for a left child, 1 for a right child, 0 for the root.
  int Side() const { return IsLeft() ? -1 : (IsRight() ? 1 : 0); }
  // Left for a negative side, Right for a positive one, null for 0.
  N* Child(int side) const { return side < 0 ? Left : (side > 0 ? Right : nullptr); }
  // The other child than `child`. A null `child` stands for the missing one:
  // Right when Left is null, else Left when Right is null. A node that is not
  // a child of this one gives a trace line and null.
  N* Sibling(const N* child) const {
    if (child == Left)
      return Right;
    if (child == Right)
      return Left;
    SORREL_TRACE();
    return nullptr;
  }
};

template <class N>
class TreeNodes {
public:
  static bool IsRed(const N* node) { return node && node->Colour() == COLOUR_RED; }
  static bool IsBlack(const N* node) { return !IsRed(node); }

  static N* Leftmost(N* node) {
    while (node && node->Left)
      node = node->Left;
    return node;
  }

  static N* Rightmost(N* node) {
    while (node && node->Right)
      node = node->Right;
    return node;
  }

  // The first node of a walk over the tree under `root` in the given order.
  static N* First(N* root, int walk) {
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

  // The last node of a walk over the tree under `root` in the given order.
  static N* Last(N* root, int walk) {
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

  static N* Successor(N* node, int walk) {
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

  static N* Predecessor(N* node, int walk) {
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

  // Whether `node` hangs under `root`: its parent links climb to it. A removed
  // or fresh node has no parent and is not the root, so it is in no tree.
  static bool Contains(const N* root, const N* node) {
    if (!node || !root)
      return false;
    while (node->Parent)
      node = node->Parent;
    return node == root;
  }

  // Makes `node` the child of `parent` on `side`, or the root when `parent`
  // is null.
  static void Attach(N*& root, N* parent, int side, N* node) {
    node->Parent = parent;
    if (!parent)
      root = node;
    else
      SetChild(parent, side, node);
  }

  // Puts `replacement` where `node` hangs: under node's parent, or as root.
  // Only the upward links change.
  static void Replace(N*& root, N* node, N* replacement) {
    Attach(root, node->Parent, node->Side(), replacement);
  }

  // Rotates `node` down to `side` (-1 left: its Right rises; 1 right: its
  // Left rises). Returns the node that rose, or null when that child is
  // missing (nothing changes then).
  static N* Rotate(N*& root, N* node, int side) {
    N* rising = node->Child(-side);
    if (!rising)
      return nullptr;
    N* inner = rising->Child(side);
    SetChild(node, -side, inner);
    if (inner)
      inner->Parent = node;
    Replace(root, node, rising);
    SetChild(rising, side, node);
    node->Parent = rising;
    return rising;
  }

  // Restores the red-black rules after `node` was attached as a leaf.
  static void InsertFixup(N*& root, N* node) {
    node->Paint(COLOUR_RED);
    N* parent = node->Parent;
    while (node != root && IsRed(parent) && parent->Parent) {
      N* grand = parent->Parent;
      N* uncle = grand->Sibling(parent);
      if (IsRed(uncle)) {
        uncle->Paint(COLOUR_BLACK);
        parent->Paint(COLOUR_BLACK);
        grand->Paint(COLOUR_RED);
        node = grand;
      } else {
        if (node->Side() != parent->Side()) {
          Rotate(root, parent, -node->Side());
          node = parent;
          parent = node->Parent;
        }
        grand->Paint(COLOUR_RED);
        Rotate(root, grand, -parent->Side());
        parent->Paint(COLOUR_BLACK);
      }
      parent = node->Parent;
    }
    root->Paint(COLOUR_BLACK);
  }

  // Restores the red-black rules after a black node went missing on `side`
  // of `parent`. The cases run in the classic order: the red-sibling case
  // falls through to the others in the same pass, so the missing side is
  // never left pointing at nothing.
  static void RemoveFixup(N*& root, N* parent, int side) {
    if (!parent)
      return;
    N* node = parent->Child(side);
    N* sibling = parent->Child(-side);
    while (node != root && IsBlack(node)) {
      if (IsRed(sibling)) {
        sibling->Paint(COLOUR_BLACK);
        parent->Paint(COLOUR_RED);
        Rotate(root, parent, side);
        sibling = parent->Child(-side);
      }
      if (IsBlack(sibling->Left) && IsBlack(sibling->Right)) {
        sibling->Paint(COLOUR_RED);
        node = parent;
      } else {
        if (IsBlack(sibling->Child(-side))) {
          sibling->Child(side)->Paint(COLOUR_BLACK);
          sibling->Paint(COLOUR_RED);
          Rotate(root, sibling, -side);
          sibling = parent->Child(-side);
        }
        sibling->Paint(parent->Colour());
        parent->Paint(COLOUR_BLACK);
        sibling->Child(-side)->Paint(COLOUR_BLACK);
        Rotate(root, parent, side);
        node = root;
      }
      parent = node->Parent;
      if (parent) {
        side = node->Side();
        sibling = parent->Child(-side);
      }
    }
    if (node)
      node->Paint(COLOUR_BLACK);
  }

  // Takes `node` out of the tree under `root`, putting its in-order neighbour
  // in its place, so the in-order sequence of the others (equal elements
  // included) stays as it was. With `balance`, the red-black rules are
  // restored. The node leaves with all links null and its colour unchanged.
  static void Unlink(N*& root, N* node, bool balance) {
    N* parent = node->Parent;
    N* replacement;
    N* fixParent = nullptr;
    int fixSide = 0;
    if (!node->Left) {
      replacement = node->Right;
    } else if (!node->Right) {
      replacement = node->Left;
    } else if (!node->Left->Right) {
      replacement = node->Left;
      fixParent = replacement;
      fixSide = -1;
    } else if (!node->Right->Left) {
      replacement = node->Right;
      fixParent = replacement;
      fixSide = 1;
    } else {
      replacement = Leftmost(node->Right->Left);
      fixParent = replacement->Parent;
      fixSide = -1;
      fixParent->Left = replacement->Right;
      if (replacement->Right)
        replacement->Right->Parent = fixParent;
      replacement->Right = nullptr;
    }

    if (!replacement) {
      // A leaf: cut it off; it stands in for its own replacement.
      if (parent) {
        fixParent = parent;
        fixSide = node->Side();
        SetChild(parent, fixSide, nullptr);
      } else {
        root = nullptr;
      }
      if (balance && node->Colour() == COLOUR_BLACK)
        RemoveFixup(root, fixParent, fixSide);
    } else {
      Replace(root, node, replacement);
      if (node->Left && node->Left != replacement) {
        replacement->Left = node->Left;
        replacement->Left->Parent = replacement;
      }
      if (node->Right && node->Right != replacement) {
        replacement->Right = node->Right;
        replacement->Right->Parent = replacement;
      }
      if (balance) {
        const int colour = replacement->Colour();
        replacement->Paint(node->Colour());
        if (colour == COLOUR_BLACK)
          RemoveFixup(root, fixParent, fixSide);
      }
    }
    node->Parent = node->Left = node->Right = nullptr;
  }

  // Puts `fresh` in the place of `linked`: its parent link (or the root), its
  // children and its colour. `linked` leaves with all links null.
  static void Substitute(N*& root, N* linked, N* fresh) {
    Replace(root, linked, fresh);
    fresh->Left = linked->Left;
    fresh->Right = linked->Right;
    if (fresh->Left)
      fresh->Left->Parent = fresh;
    if (fresh->Right)
      fresh->Right->Parent = fresh;
    fresh->Paint(linked->Colour());
    linked->Parent = linked->Left = linked->Right = nullptr;
  }

  // Hands every node under `root` to `free`, children before their parent,
  // without recursion: a degenerate tree as deep as it is long is freed
  // in constant stack.
  template <class Free>
  static void FreeAll(N* root, Free&& free) {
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
  template <class Clone, class Free>
  static N* Copy(N* root, Clone&& clone, Free&& free) {
    if (!root)
      return nullptr;
    N* copy = Made(clone(root), root);
    if (!copy)
      return nullptr;
    N* from = root;
    N* to = copy;
    while (from) {
      int side = 0;
      if (from->Left && !to->Left)
        side = -1;
      else if (from->Right && !to->Right)
        side = 1;
      if (side == 0) {
        from = from->Parent;
        to = to->Parent;
        continue;
      }
      N* child = Made(clone(from->Child(side)), from->Child(side));
      if (!child) {
        FreeAll(copy, free);
        return nullptr;
      }
      child->Parent = to;
      SetChild(to, side, child);
      from = from->Child(side);
      to = child;
    }
    return copy;
  }

private:
  static void SetChild(N* parent, int side, N* child) {
    if (side < 0)
      parent->Left = child;
    else
      parent->Right = child;
  }

  static N* Made(N* copy, const N* source) {
    if (copy) {
      copy->Parent = copy->Left = copy->Right = nullptr;
      copy->Paint(source->Colour());
    }
    return copy;
  }

  // From `node` down, preferring the child on `side`, to a node with no
  // children: the first node of post-order (-1) or the last of pre-order (1).
  static N* Deepest(N* node, int side) {
    while (node) {
      N* next = node->Child(side);
      if (!next)
        next = node->Child(-side);
      if (!next)
        break;
      node = next;
    }
    return node;
  }

  // The in-order neighbour on `side`.
  static N* Neighbour(N* node, int side) {
    if (N* child = node->Child(side))
      return side > 0 ? Leftmost(child) : Rightmost(child);
    while (node->Side() == side)
      node = node->Parent;
    return node->Parent;
  }

  // Pre-order successor (side -1) and post-order predecessor (side 1): down
  // to the child on `side`, else the other child; else up until a parent
  // has an unvisited child on the other side.
  static N* Outward(N* node, int side) {
    if (N* child = node->Child(side))
      return child;
    if (N* child = node->Child(-side))
      return child;
    for (;;) {
      while (node->Side() == -side)
        node = node->Parent;
      if (node->Side() != side)
        return nullptr;
      node = node->Parent;
      if (N* other = node->Child(-side))
        return other;
    }
  }

  // Post-order successor (side 1) and pre-order predecessor (side -1): the
  // parent, unless the node is on the side away from `side` and its parent
  // has a child on `side`; then the deepest node of that subtree.
  static N* Inward(N* node, int side) {
    N* parent = node->Parent;
    if (!parent)
      return nullptr;
    if (node->Side() == -side) {
      if (N* other = parent->Child(side))
        return Deepest(other, -side);
    }
    return parent;
  }
};

} // namespace Sorrel::Structure
