#pragma once

// Finding and linking nodes of the adapter's maps by name, in place.
//
// The maps' own insertion takes a node through an insertion result, which
// costs more than the link itself for the few members of a JSON object or a
// message. LinkNode does what that insertion does for a node made by the
// map's CreateNode and not linked yet: the same order (the map's mode), the
// same colour repair, the first and last node kept, Count raised.

#include "sorrel/generic/generic.h"
#include "sorrel/system/sequence.h"
#include "sorrel/system/string.h"

namespace Corvane {

// The order of a map's key against `key` in the map's mode: negative when
// the map's key comes first.
template <typename M>
int KeyOrder(const M& map, const Sorrel::System::String& other, const Sorrel::System::String& key) {
  const int mode = map.Mode();
  // The exact order, which the adapter's maps have, without the kind test
  // of the general comparison.
  return mode == Sorrel::System::COMPARE_EXACT
             ? Sorrel::System::Sequences::Compare(other.Data, other.Size, key.Data, key.Size)
             : Sorrel::Generic::Compare<Sorrel::System::String>(other, key, mode);
}

// The node of the map that holds the key, or null; found the way LinkNode
// places it, without the Iterand a Select answers.
template <typename M> typename M::Node* FindNode(M& map, const Sorrel::System::String& key) {
  using Node = typename M::Node;
  for (Node* at = map.Root; at;) {
    const int order = KeyOrder(map, at->Element().Key.Value(), key);
    if (order == 0)
      return at;
    at = Node::Of(order > 0 ? at->Left : at->Right);
  }
  return nullptr;
}

// Links `node` unless the map holds a pair of its key: then answers false
// and the node stays the caller's, unlinked.
template <typename M> bool LinkNode(M& map, typename M::Node* node) {
  using Node = typename M::Node;
  const Sorrel::System::String& key = node->Element().Key.Value();
  Node* parent = nullptr;
  int side = 0;
  // Names that come in order, as this adapter prints them, each go after
  // the last node: one comparison instead of a walk from the root.
  if (map.LastNode && KeyOrder(map, map.LastNode->Element().Key.Value(), key) < 0) {
    parent = map.LastNode;
    side = 1;
  }
  for (Node* at = parent ? nullptr : map.Root; at;) {
    const int order = KeyOrder(map, at->Element().Key.Value(), key);
    if (order == 0)
      return false;
    parent = at;
    side = order > 0 ? -1 : 1;
    at = Node::Of(order > 0 ? at->Left : at->Right);
  }
  M::Nodes::Attach(map.Root, parent, side, node);
  ++map.Count;
  if (!map.FirstNode) {
    map.FirstNode = node;
    map.LastNode = node;
  } else if (parent == map.FirstNode && side < 0) {
    map.FirstNode = node;
  } else if (parent == map.LastNode && side > 0) {
    map.LastNode = node;
  }
  M::Nodes::InsertFixup(map.Root, node);
  return true;
}

} // namespace Corvane
