#pragma once

// PathIndex: a ternary search tree keyed by the segment texts of paths (the
// folder names of a URL path, say), each node holding a list of entries; and
// PathIndexEnumerator, which walks the nodes that hold entries.
//
//   PathIndex<int> index;
//   Path key("a/b");
//   key.Split("/", false, false);                      // segments a, b
//   index.Insert({key.First(), false, 7});             // the node of "a b"
//   PathIndex<int>* node = index.Find(key.First(), false);
//
// A key is a chain of segments: a sub-path and its siblings after it along
// Next. Each level of the tree holds the nodes of one segment position,
// ordered as a binary tree by key (Less, Greater, Up); a node's Middle level
// holds the next segments of the keys through it, and each node of that level
// names it as its Level. A node's key is a copy of its segment's text, so the
// paths given to Insert may change or go afterwards (the stored entry's Key
// then points at nothing and is not read again).
//
// Order (the enumerator's): within a level by key; a node comes before the
// nodes of its Middle level, which come before its Greater side. Every node
// holds entries or has a Middle level.
//
// A node owns its Less, Greater and Middle nodes: deleting the top node
// deletes the index. Nodes are used by one thread at a time.

#include "sorrel/structure/iterator.h"
#include "sorrel/structure/list.h"
#include "sorrel/system/enumerator.h"
#include "sorrel/system/object.h"
#include "sorrel/system/path.h"
#include "sorrel/system/string.h"

#include <cstdint>
#include <utility>

namespace Sorrel::System {

template <typename T> class PathIndex : public Object {
public:
  // What Insert stores: the key's first segment, whether keys compare
  // without regard to ASCII case, and the value.
  struct Entry {
    const Path* Key = nullptr;
    bool Caseless = false;
    T Value{};
  };

  static constexpr Identity Family{};

  PathIndex() = default;
  PathIndex(const PathIndex&) = delete;
  PathIndex& operator=(const PathIndex&) = delete;
  // Deletes the nodes below, without recursion.
  ~PathIndex() override;

  const Identity& Identify() const override { return Family; }

  const String& Key() const { return Text; }
  // Made on first use: a node that only leads to later segments has none.
  Structure::List<Entry>& Entries();
  PathIndex* Less() const { return Before; }
  PathIndex* Greater() const { return After; }
  PathIndex* Up() const { return Above; }
  PathIndex* Level() const { return Outer; }
  PathIndex* Middle() const { return Inner; }
  // The inserts that passed through this node to a next segment.
  int Passing() const { return Passed; }

  // Walks the entry's key from this node, making the nodes it lacks, and
  // appends the entry to the node of its last segment, which it answers.
  // Null, with nothing stored, when a segment is missing or empty.
  PathIndex* Insert(const Entry& entry);
  // The node the segment and the siblings after it lead to, or null.
  PathIndex* Find(const Path* segment, bool caseless);

  using Object::Print;
  // Prepends to `text` the keys of this node and of the Level nodes above
  // it: the segments from the first level down to this node, without
  // separators.
  String& Print(String& text) const override;

private:
  PathIndex(PathIndex* up, PathIndex* level) : Above(up), Outer(level) {}

  // The leftmost node below this one in its level, and the last node of its
  // sub-tree in the index's order.
  PathIndex* Leftmost();
  PathIndex* Final();
  // The node after (before) this one in the index's order, or null.
  PathIndex* Following();
  PathIndex* Preceding();

  // The neighbours within the level, or null.
  PathIndex* Successor();
  PathIndex* Predecessor();
  // Frees the nodes below this one and empties it (an empty top node).
  void Empty();

  static int Order(const Path* segment, const String& key, bool caseless) {
    return caseless ? Sequences::CompareCaseless(segment->Data, segment->Size, key.Data, key.Size)
                    : Sequences::Compare(segment->Data, segment->Size, key.Data, key.Size);
  }

  bool Holds() const { return Items && !Items->IsEmpty(); }

  String Text;
  Structure::List<Entry>* Items = nullptr;
  PathIndex* Before = nullptr;
  PathIndex* After = nullptr;
  PathIndex* Above = nullptr;
  PathIndex* Outer = nullptr;
  PathIndex* Inner = nullptr;
  int Passed = 0;

  template <typename> friend class PathIndexEnumerator;
};

// Walks the nodes of an index that hold entries, in the index's order.
template <typename T> class PathIndexEnumerator : public Enumerator<PathIndex<T>> {
public:
  PathIndexEnumerator() = default;
  explicit PathIndexEnumerator(PathIndex<T>* root) : Top(root) {}

  // Stands on the first (last) node that holds entries; its index is its
  // position among them.
  bool First() override;
  bool Last() override;
  bool Has() override { return At != nullptr; }
  bool Move() override { return Move(1); }
  // One step towards amount x the direction, whatever the amount's size; an
  // amount of 0 stays.
  bool Move(int amount) override;
  int Index() override { return Position; }
  PathIndex<T>* Pointer() override { return At; }
  PathIndex<T>& Reference() override;
  PathIndex<T>& Current() override { return Reference(); }

  // The nodes the next step forward (backward) takes instead of walking the
  // order, null unless a caller sets them (one removing the current node, say,
  // names the node that follows it). A step takes its node as it is, whether
  // it holds entries or not, and clears it; the index moves by one as for any
  // step. Nothing here sets them.
  PathIndex<T>* PendingForward = nullptr;
  PathIndex<T>* PendingBackward = nullptr;

private:
  static bool Holds(PathIndex<T>* node) { return node->Holds(); }

  PathIndex<T>* Top = nullptr;
  PathIndex<T>* At = nullptr;
  int Position = 0;
  int Direction = 1;
};

// PathIndex

template <typename T> PathIndex<T>::~PathIndex() { Empty(); }

template <typename T> void PathIndex<T>::Empty() {
  // The nodes waiting to be freed are chained through Above, which nothing
  // reads any more.
  PathIndex* pending = nullptr;
  auto hand = [&pending](PathIndex*& node) {
    if (node) {
      node->Above = pending;
      pending = node;
      node = nullptr;
    }
  };
  hand(Before);
  hand(After);
  hand(Inner);
  while (pending) {
    PathIndex* node = pending;
    pending = node->Above;
    hand(node->Before);
    hand(node->After);
    hand(node->Inner);
    delete node;
  }
  Text.Destroy();
  delete Items;
  Items = nullptr;
  Above = nullptr;
  Outer = nullptr;
  Passed = 0;
}

template <typename T> Structure::List<typename PathIndex<T>::Entry>& PathIndex<T>::Entries() {
  if (!Items)
    Items = new Structure::List<Entry>;
  return *Items;
}

template <typename T> PathIndex<T>* PathIndex<T>::Insert(const Entry& entry) {
  PathIndex* node = this;
  for (const Path* segment = entry.Key; segment && !segment->IsEmpty();) {
    if (node->Text.IsNull())
      node->Text.Construct(segment->Data, segment->Size);
    const int order = Order(segment, node->Text, entry.Caseless);
    if (order < 0) {
      if (!node->Before)
        node->Before = new PathIndex(node, node->Outer);
      node = node->Before;
    } else if (order > 0) {
      if (!node->After)
        node->After = new PathIndex(node, node->Outer);
      node = node->After;
    } else if (!segment->Next()) {
      node->Entries().Append(entry);
      return node;
    } else {
      if (!node->Inner)
        node->Inner = new PathIndex(nullptr, node);
      ++node->Passed;
      node = node->Inner;
      segment = segment->Next();
    }
  }
  return nullptr;
}

template <typename T> PathIndex<T>* PathIndex<T>::Find(const Path* segment, bool caseless) {
  PathIndex* node = this;
  while (node && segment && !node->Text.IsNull()) {
    const int order = Order(segment, node->Text, caseless);
    if (order < 0) {
      node = node->Before;
    } else if (order > 0) {
      node = node->After;
    } else {
      if (!segment->Next())
        return node;
      node = node->Inner;
      segment = segment->Next();
    }
  }
  return nullptr;
}

template <typename T> String& PathIndex<T>::Print(String& text) const {
  for (const PathIndex* node = this; node; node = node->Outer)
    text.Prepend(node->Text);
  return text;
}

template <typename T> PathIndex<T>* PathIndex<T>::Leftmost() {
  PathIndex* node = this;
  while (node->Before)
    node = node->Before;
  return node;
}

template <typename T> PathIndex<T>* PathIndex<T>::Final() {
  PathIndex* node = this;
  for (;;) {
    while (node->After)
      node = node->After;
    if (!node->Inner)
      return node;
    node = node->Inner;
  }
}

template <typename T> PathIndex<T>* PathIndex<T>::Successor() {
  if (After)
    return After->Leftmost();
  PathIndex* node = this;
  while (node->Above && node->Above->After == node)
    node = node->Above;
  return node->Above;
}

template <typename T> PathIndex<T>* PathIndex<T>::Predecessor() {
  if (Before) {
    PathIndex* node = Before;
    while (node->After)
      node = node->After;
    return node;
  }
  PathIndex* node = this;
  while (node->Above && node->Above->Before == node)
    node = node->Above;
  return node->Above;
}

template <typename T> PathIndex<T>* PathIndex<T>::Following() {
  if (Inner)
    return Inner->Leftmost();
  for (PathIndex* node = this; node; node = node->Outer)
    if (PathIndex* next = node->Successor())
      return next;
  return nullptr;
}

template <typename T> PathIndex<T>* PathIndex<T>::Preceding() {
  if (PathIndex* previous = Predecessor())
    return previous->Inner ? previous->Inner->Final() : previous;
  return Outer;
}

// PathIndexEnumerator

template <typename T> bool PathIndexEnumerator<T>::First() {
  Direction = 1;
  Position = 0;
  At = Top ? Top->Leftmost() : nullptr;
  while (At && !Holds(At))
    At = At->Following();
  return At != nullptr;
}

template <typename T> bool PathIndexEnumerator<T>::Last() {
  Direction = -1;
  Position = -1;
  for (At = Top ? Top->Leftmost() : nullptr; At; At = At->Following())
    Position += Holds(At) ? 1 : 0;
  At = Top ? Top->Final() : nullptr;
  while (At && !Holds(At))
    At = At->Preceding();
  return At != nullptr;
}

template <typename T> bool PathIndexEnumerator<T>::Move(int amount) {
  const int64_t toward = int64_t(amount) * Direction;
  if (toward == 0)
    return At != nullptr;
  PathIndex<T>*& pending = toward > 0 ? PendingForward : PendingBackward;
  if (pending) {
    At = std::exchange(pending, nullptr);
  } else {
    if (!At)
      return false;
    do
      At = toward > 0 ? At->Following() : At->Preceding();
    while (At && !Holds(At));
  }
  Position += toward > 0 ? 1 : -1;
  return At != nullptr;
}

template <typename T> PathIndex<T>& PathIndexEnumerator<T>::Reference() {
  SORREL_ASSERT_TEXT(At, "Has()");
  if (At)
    return *At;
  thread_local PathIndex<T> none;
  none.Empty();
  return none;
}

} // namespace Sorrel::System
