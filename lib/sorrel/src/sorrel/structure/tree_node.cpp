#include "sorrel/structure/tree_node.h"

#include "sorrel/system/console.h"

namespace Sorrel::Structure {

TreeLink* TreeLink::Sibling(const TreeLink* child) const {
  if (child == Left)
    return Right;
  if (child == Right)
    return Left;
  SORREL_TRACE();
  return nullptr;
}

bool TreeShape::Contains(const TreeLink* root, const TreeLink* node) {
  if (!node || !root)
    return false;
  while (node->Parent)
    node = node->Parent;
  return node == root;
}

// The replacement must not be null, since Attach writes its parent link.
void TreeShape::Replace(TreeLink*& root, TreeLink* node, TreeLink* replacement) {
  Attach(root, node->Parent, node->Side(), replacement);
}

TreeLink* TreeShape::Rotate(TreeLink*& root, TreeLink* node, int side) {
  TreeLink* rising = node->Child(-side);
  if (!rising)
    return nullptr;
  TreeLink* inner = rising->Child(side);
  SetChild(node, -side, inner);
  if (inner)
    inner->Parent = node;
  Replace(root, node, rising);
  SetChild(rising, side, node);
  // Set only after Replace, which would otherwise hang the rising node under itself.
  node->Parent = rising;
  return rising;
}

void TreeShape::InsertFixup(TreeLink*& root, TreeLink* node) {
  // A red leaf leaves the black count of every path unchanged, so only a red parent can break a
  // rule.
  node->Paint(COLOUR_RED);
  TreeLink* parent = node->Parent;
  while (node != root && IsRed(parent) && parent->Parent) {
    TreeLink* grand = parent->Parent;
    TreeLink* uncle = grand->Sibling(parent);
    if (IsRed(uncle)) {
      uncle->Paint(COLOUR_BLACK);
      parent->Paint(COLOUR_BLACK);
      grand->Paint(COLOUR_RED);
      node = grand;
    } else {
      // An inner node is first turned outward: with node right (1) of a left parent (-1), parent
      // rotates to -1 and the two swap roles, so one rotation of grand finishes.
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

// The cases run in the classic order: the red-sibling case falls through to
// the others in the same pass, so the missing side is never left pointing at
// nothing.
void TreeShape::RemoveFixup(TreeLink*& root, TreeLink* parent, int side) {
  if (!parent)
    return;
  TreeLink* node = parent->Child(side);
  TreeLink* sibling = parent->Child(-side);
  // The node may be null, which counts as black. A red one skips the loop and takes the missing
  // black in the last step.
  while (node != root && IsBlack(node)) {
    if (IsRed(sibling)) {
      sibling->Paint(COLOUR_BLACK);
      parent->Paint(COLOUR_RED);
      Rotate(root, parent, side);
      sibling = parent->Child(-side);
    }
    if (IsBlack(sibling->Left) && IsBlack(sibling->Right)) {
      // Both sides are now one black short, so the shortage moves up to parent.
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

void TreeShape::Unlink(TreeLink*& root, TreeLink* node, bool balance) {
  TreeLink* parent = node->Parent;
  TreeLink* replacement;
  TreeLink* fixParent = nullptr;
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
    // The in-order successor, at least two levels down. Removing 5 whose right child 8 has left
    // child 6 with right child 7 lifts 6, hangs 7 left of 8, and leaves the shortage at 8, side
    // -1.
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
      // The replacement takes over the node's colour, so the black that may be lost is the one at
      // the place it left.
      const int colour = replacement->Colour();
      replacement->Paint(node->Colour());
      if (colour == COLOUR_BLACK)
        RemoveFixup(root, fixParent, fixSide);
    }
  }
  // BinaryTree::Loose accepts a node for reuse or disposal only with these links null.
  node->Parent = node->Left = node->Right = nullptr;
}

void TreeShape::Substitute(TreeLink*& root, TreeLink* linked, TreeLink* fresh) {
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

void TreeShape::Graft(TreeLink* to, int side, TreeLink* copy, const TreeLink* source) {
  copy->Parent = to;
  // TreeNodes::Copy takes a null child in the copy as one still to be made.
  copy->Left = copy->Right = nullptr;
  copy->Paint(source->Colour());
  if (to)
    SetChild(to, side, copy);
}

} // namespace Sorrel::Structure
