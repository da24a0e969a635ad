/*
 * Checks, builds and draws trees of paths. Fault walks a tree and returns the first broken rule as
 * text; PathTree reads its brackets in two passes, first into offsets and then into paths that
 * point into the root's text. Draw and Walk recurse the same way to write a tree as text or as the
 * order of its nodes.
 */
#include "support/path_check.h"

#include <cstdint>

namespace Sorrel::Test {

namespace {

using System::Path;

// Compared as integers, since the order of pointers into unrelated blocks is unspecified in C++.
uintptr_t Address(const char* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

std::string Fault(const Path& path) {
  if (path.Size < 0)
    return "a negative size";
  const Path* previous = nullptr;
  uintptr_t end = 0;
  bool anyActive = false;
  int count = 0;
  for (const Path* child = path.First(); child; child = child->Next()) {
    // Tested inside the loop, so a chain that runs in a circle still ends the walk.
    if (++count > path.Count())
      return "more sub-paths than the count";
    if (child->Parent() != &path)
      return "a sub-path does not name its parent";
    if (child->Prev() != previous)
      return "Prev does not mirror Next";
    if (child->Allocated != 0)
      return "a sub-path owns text";
    previous = child;
    if (!child->IsActivated()) {
      if (child->Size != 0)
        return "an inactive sub-path has a size";
    } else {
      if (!path.IsActivated())
        return "an inactive path has an active sub-path";
      const uintptr_t start = Address(child->Data);
      const uintptr_t stop = start + static_cast<uintptr_t>(child->Size);
      // Both bounds are inclusive: an empty sub-path at the very end of its parent passes.
      if (start < Address(path.Data) || stop > Address(path.Data) + static_cast<uintptr_t>(path.Size))
        return "a sub-path lies outside its parent";
      // Touching siblings pass: after one that stops at 2, the next may start at 2 but not at 1.
      // Inactive siblings leave the end as it was.
      if (anyActive && start < end)
        return "active siblings overlap or are out of order";
      anyActive = true;
      end = stop;
    }
    std::string below = Fault(*child);
    if (!below.empty())
      return below;
  }
  if (count != path.Count())
    return "fewer sub-paths than the count";
  if (path.Last() != previous)
    return "Last is not the end of the chain";
  if ((path.First() == nullptr) != (path.Last() == nullptr))
    return "First and Last disagree";
  return {};
}

} // namespace

std::string PathFault(const Path& root) {
  if (root.Parent())
    return "the root has a parent";
  // The size is compared first, so the terminator is read only when it lies inside the allocation.
  if (root.Allocated > 0 && (root.Size >= root.Allocated || root.Data[root.Size] != '\0'))
    return "the root's text is not terminated";
  return Fault(root);
}

} // namespace Sorrel::Test

namespace Sorrel::Test {

namespace {

void Draw(const System::Path& path, std::string& text) {
  const char* at = path.Data;
  auto copy = [&text](const char* from, const char* to) {
    for (; from < to; ++from)
      text += *from ? *from : '.';
  };
  for (const System::Path* child = path.First(); child; child = child->Next()) {
    if (!child->IsActivated())
      continue;
    // The variable at marks the first character not yet drawn: the text before the child is
    // copied, then it jumps past the child, whose own text the recursive call has written.
    copy(at, child->Data);
    text += '[';
    Draw(*child, text);
    text += ']';
    at = child->Data + child->Size;
  }
  if (path.IsActivated())
    copy(at, path.Data + path.Size);
}

void Walk(const System::Path& path, const std::vector<System::Path*>& nodes, std::string& order) {
  for (const System::Path* child = path.First(); child; child = child->Next()) {
    char digit = '?';
    for (size_t i = 0; i < nodes.size() && i < 10; ++i)
      if (nodes[i] == child)
        digit = static_cast<char>('0' + i);
    order += digit;
    Walk(*child, nodes, order);
  }
}

} // namespace

PathTree::PathTree(const std::string& brackets) {
  struct Node {
    int Parent;
    bool Active;
    int Start = 0;
    int End = 0;
  };
  std::string text;
  // Node 0 is the root. Its parent -1 is not used as an index, because the second pass starts at
  // node 1.
  std::vector<Node> nodes{{-1, true}};
  std::vector<int> open{0};
  for (char character : brackets) {
    if (character == '[' || character == '(') {
      nodes.push_back({open.back(), character == '[', static_cast<int>(text.size())});
      open.push_back(static_cast<int>(nodes.size()) - 1);
    } else if (character == ']' || character == ')') {
      nodes[static_cast<size_t>(open.back())].End = static_cast<int>(text.size());
      open.pop_back();
    } else {
      text += character;
    }
  }
  // Made after the parse, because the sub-paths need the root's finished text to point into.
  Root = std::make_unique<System::Path>(text.c_str(), static_cast<int>(text.size()));
  Nodes.push_back(Root.get());
  for (size_t i = 1; i < nodes.size(); ++i) {
    auto* path = new System::Path;
    // In "a[b[cd]]" the first bracket opens at 1 and closes at 4, so its path takes 3 characters,
    // "bcd".
    if (nodes[i].Active)
      path->Assign(Root->Data + nodes[i].Start, nodes[i].End - nodes[i].Start);
    // A parent's bracket opens before those inside it, so Nodes already holds the parent.
    Nodes[static_cast<size_t>(nodes[i].Parent)]->Append(path);
    Nodes.push_back(path);
  }
}

std::string PathText(const System::Path& path) {
  std::string text;
  Draw(path, text);
  return text;
}

std::string PathOrder(const System::Path& root, const std::vector<System::Path*>& nodes) {
  std::string order;
  Walk(root, nodes, order);
  return order;
}

} // namespace Sorrel::Test
