// Random edits of a Path tree, each repeated on a model made of a plain
// std::string and the offsets of every sub-path; after every step the tree
// must match the model and keep its invariants.

#include "sorrel/system/path.h"

#include "support/console_capture.h"
#include "support/path_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::PathFault;

namespace {

// The tree's depth below the root that the run keeps to.
constexpr int DEPTH = 3;

// One path of the model beside the real path it mirrors. Relatives are indices into Model::Nodes,
// not pointers, because that vector moves its elements when it grows.
struct Node {
  Path* Real = nullptr;
  int Parent = -1;
  std::vector<int> Children;
  // An inactive node has the range 0..0, which is not compared with the real path; an active one
  // may be empty too, but then its position counts.
  bool Active = false;
  int Start = 0;
  int End = 0;
  // Clear removes a childless sub-path unless this is set.
  bool Keep = false;
  // Removed nodes stay in the vector with Live off, so that the indices of the others remain
  // valid.
  bool Live = true;
};

// The expected tree: positions are offsets into Text. Every rule is written
// over the whole tree at once (a position map, a walk in depth-first order),
// not in the tree's own steps.
class Model {
public:
  // Node 0 is the root: it has no parent, covers the whole text and stays active throughout.
  Model(Path& root, const std::string& text) : Text(text) {
    Nodes.push_back({&root, -1, {}, true, 0, static_cast<int>(text.size())});
  }

  std::string Text;
  std::vector<Node> Nodes;

  Node& At(int node) { return Nodes[static_cast<size_t>(node)]; }
  // Not for the root, whose Parent of -1 is no index into Nodes.
  std::vector<int>& Siblings(int node) { return At(At(node).Parent).Children; }
  int IndexOf(int node) {
    std::vector<int>& siblings = Siblings(node);
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
  }
  int Depth(int node) {
    int depth = 0;
    for (; At(node).Parent >= 0; node = At(node).Parent)
      ++depth;
    return depth;
  }
  // True when `above` is `node` or one of its ancestors.
  bool Holds(int above, int node) {
    for (; node >= 0; node = At(node).Parent)
      if (node == above)
        return true;
    return false;
  }
  std::vector<int> Live() {
    std::vector<int> live;
    for (size_t i = 0; i < Nodes.size(); ++i)
      if (Nodes[i].Live)
        live.push_back(static_cast<int>(i));
    return live;
  }
  // Lists a node before its children and these in sibling order; Open relies on this to tell which
  // paths lie behind another.
  void Order(int node, std::vector<int>& order) {
    order.push_back(node);
    for (int child : At(node).Children)
      Order(child, order);
  }

  // Takes the whole sub-tree along, since no path may be active below an inactive one.
  void Vacate(int node) {
    At(node).Active = false;
    At(node).Start = At(node).End = 0;
    for (int child : At(node).Children)
      Vacate(child);
  }
  void Deactivate(int node) {
    if (node != 0)
      Vacate(node);
  }
  // An inactive path opens empty where the active sibling before it ends,
  // else at its parent's start.
  void Activate(int node) {
    if (node == 0 || At(node).Active)
      return;
    const int parent = At(node).Parent;
    // The parent comes first, because its Start is the fallback position and is only meaningful
    // once it is active. The recursion ends at the first active ancestor, at the latest at the
    // root.
    Activate(parent);
    int at = At(parent).Start;
    const std::vector<int>& siblings = Siblings(node);
    // Inactive siblings are passed over. In a parent at 4..10 whose children are 4..6, an inactive
    // one and this node, the node opens at 6..6.
    for (int i = IndexOf(node) - 1; i >= 0; --i)
      if (At(siblings[static_cast<size_t>(i)]).Active) {
        at = At(siblings[static_cast<size_t>(i)]).End;
        break;
      }
    At(node).Active = true;
    At(node).Start = At(node).End = at;
  }

  // `count` characters open at `at` inside `origin`: origin and its
  // ancestors grow; its descendants under the children from index `from` on
  // (-1: none) and every path after origin in depth-first order move.
  void Open(int origin, int at, int count, int from) {
    // The new characters are zeros, and the text comparison after each step expects the same from
    // the real path.
    Text.insert(static_cast<size_t>(at), static_cast<size_t>(count), '\0');
    std::vector<int> order;
    Order(0, order);
    const auto position = [&order](int node) { return std::find(order.begin(), order.end(), node) - order.begin(); };
    for (int node : order) {
      Node& n = At(node);
      // The root is grown once after the loop, and inactive nodes keep their 0..0.
      if (node == 0 || !n.Active)
        continue;
      bool moves = false;
      if (Holds(node, origin)) {
        n.End += count;
      } else if (Holds(origin, node)) {
        // Climbs to the direct child of origin that holds the node, as `from` counts origin's
        // children.
        int child = node;
        while (At(child).Parent != origin)
          child = At(child).Parent;
        moves = from >= 0 && IndexOf(child) >= from;
      } else {
        // Offsets alone cannot decide this: an empty path at `at` may lie before or after origin,
        // and only the one after it moves. Opening 3 characters at the end of 2..4 gives 2..7, and
        // a following 4..5 becomes 7..8.
        moves = position(node) > position(origin);
      }
      if (moves) {
        n.Start += count;
        n.End += count;
      }
    }
    At(0).End += count;
  }
  // `count` characters at `at` go: positions inside the range move to its
  // start, later ones back by count.
  void Close(int at, int count) {
    Text.erase(static_cast<size_t>(at), static_cast<size_t>(count));
    // With at 3 and count 3, position 2 stays, 4 falls inside the range and becomes 3, and 8
    // becomes 5.
    const auto map = [at, count](int q) { return q <= at ? q : std::max(at, q - count); };
    for (Node& n : Nodes)
      if (n.Live && n.Active) {
        n.Start = map(n.Start);
        n.End = map(n.End);
      }
  }
  // Grows or shrinks a path at its front or back. A zero amount leaves an inactive path inactive,
  // while any other activates it, even if there is then nothing to take away.
  void Edit(int node, bool front, int amount) {
    if (amount == 0)
      return;
    Activate(node);
    const Node& n = At(node);
    if (amount > 0) {
      // Room at the front goes before all children, so they move from index 0 on; room at the back
      // leaves them where they are.
      Open(node, front ? n.Start : n.End, amount, front ? 0 : -1);
      return;
    }
    // A path gives up no more than it has: -5 on the range 2..5 removes 3 characters.
    const int count = std::min(-amount, n.End - n.Start);
    if (count > 0)
      Close(front ? n.Start : n.End - count, count);
  }

  // String::Insert at an index of the path: room at its end, then its own
  // characters shift; sub-paths keep their places.
  void Insert(int node, const std::string& text, int index) {
    if (text.empty())
      return;
    Activate(node);
    const int old = At(node).End - At(node).Start;
    // Inserting "xy" at index 1 of "abcd" first makes room behind the d, then writes "axybcd" over
    // the whole range. A sub-path that covered the b now covers the x.
    Edit(node, false, static_cast<int>(text.size()));
    const size_t start = static_cast<size_t>(At(node).Start);
    std::string own = Text.substr(start, static_cast<size_t>(old));
    own.insert(static_cast<size_t>(index), text);
    Text.replace(start, own.size(), own);
  }

  // Positions of the sub-tree move into low..high.
  void Clamp(int node, int low, int high) {
    Node& n = At(node);
    if (!n.Active)
      return;
    n.Start = std::clamp(n.Start, low, high);
    n.End = std::clamp(n.End, low, high);
    for (int child : n.Children)
      Clamp(child, low, high);
  }
  // Only non-empty active siblings decide where an assigned path belongs in the order.
  static bool Full(const Node& n) { return n.Active && n.End > n.Start; }
  // The node is taken out before the index of `place` is looked up, since its removal may shift
  // that index. Moving 3 before 1 in the list 1, 2, 3 gives 3, 1, 2.
  void Move(int node, int place, bool before) {
    std::vector<int>& siblings = Siblings(node);
    siblings.erase(siblings.begin() + IndexOf(node));
    const int index = IndexOf(place) + (before ? 0 : 1);
    siblings.insert(siblings.begin() + index, node);
  }
  // Gives a path a new range in four steps: drop the ranges below it, move it among its siblings
  // to keep them ordered by start, clamp the siblings out of the range, and widen ancestors that
  // do not cover it.
  void Assign(int node, int start, int end) {
    // An empty range does not activate an inactive path.
    if (start == end && !At(node).Active)
      return;
    for (int child : At(node).Children)
      Vacate(child);
    const std::vector<int> siblings = Siblings(node);
    const int index = IndexOf(node);
    int before = -1;
    // Goes back over siblings that start behind the new range and remembers the farthest. With
    // siblings 0..2, 4..6 and 8..9 before the node and a new range 3..4, the node moves before
    // 4..6.
    for (int i = index - 1; i >= 0; --i) {
      const Node& s = At(siblings[static_cast<size_t>(i)]);
      if (!Full(s))
        continue;
      if (s.Start <= start)
        break;
      before = siblings[static_cast<size_t>(i)];
    }
    int after = -1;
    // The mirrored search runs only if the node need not move forward; it stops at the first full
    // sibling that starts at or behind the new start.
    for (int i = index + 1; before < 0 && i < static_cast<int>(siblings.size()); ++i) {
      const Node& s = At(siblings[static_cast<size_t>(i)]);
      if (!Full(s))
        continue;
      if (s.Start >= start)
        break;
      after = siblings[static_cast<size_t>(i)];
    }
    if (before >= 0)
      Move(node, before, true);
    else if (after >= 0)
      Move(node, after, false);
    At(node).Active = true;
    At(node).Start = start;
    At(node).End = end;
    // At each level earlier siblings are cut to end by start and later ones to begin at end or
    // after. For the range 4..8 an earlier 2..6 becomes 2..4 and a later 6..10 becomes 8..10.
    // Ancestors widen in place and are not reordered.
    for (int path = node;; path = At(path).Parent) {
      const std::vector<int>& level = Siblings(path);
      const int at = IndexOf(path);
      for (int i = 0; i < static_cast<int>(level.size()); ++i) {
        if (i < at)
          Clamp(level[static_cast<size_t>(i)], 0, start);
        else if (i > at)
          Clamp(level[static_cast<size_t>(i)], end, static_cast<int>(Text.size()));
      }
      Node& parent = At(At(path).Parent);
      if (At(path).Parent == 0)
        break;
      // A parent that covers the range ends the climb, as nothing above it changes. Otherwise the
      // union goes up: a parent at 2..5 with the range 4..8 becomes 2..8, and its own siblings are
      // clamped against that.
      if (parent.Active) {
        if (parent.Start <= start && parent.End >= end)
          break;
        start = std::min(start, parent.Start);
        end = std::max(end, parent.End);
      }
      parent.Active = true;
      parent.Start = start;
      parent.End = end;
    }
  }

  // Where a new path over (start, end) goes: its parent and the sibling it
  // goes before (-1: appended); false for an overlap.
  bool Locate(int start, int end, int& host, int& place) {
    host = 0;
    place = -1;
    // Stays at one level until a child covers the range, then starts over with that child's
    // children.
    for (size_t i = 0; i < At(host).Children.size();) {
      const int child = At(host).Children[i];
      const Node& c = At(child);
      if (!c.Active || c.End <= start) {
        ++i;
        continue;
      }
      // Must come before the test for a later child: the empty range 4..4 also satisfies that one
      // for a child at 4..6, but belongs inside it. The range 6..6 has already passed this child
      // above.
      if (c.Start <= start && end <= c.End) {
        host = child;
        i = 0;
        continue;
      }
      if (c.Start >= end) {
        place = child;
        return true;
      }
      // The child sticks out of the range on one side or lies within it, such as 4..6 under 0..8;
      // neither can be nested.
      return false;
    }
    return true;
  }
  // The node starts inactive and the caller sets its range. Adding may move the vector, so
  // references obtained from At before the call are no longer valid.
  int Add(Path* real, int parent, int place, bool keep) {
    Nodes.push_back({real, parent, {}, false, 0, 0, keep});
    const int node = static_cast<int>(Nodes.size()) - 1;
    std::vector<int>& children = At(parent).Children;
    children.insert(place < 0 ? children.end() : children.begin() + IndexOf(place), node);
    return node;
  }

  void Kill(int node) {
    At(node).Live = false;
    for (int child : At(node).Children)
      Kill(child);
  }
  void Remove(int node) {
    std::vector<int>& siblings = Siblings(node);
    siblings.erase(siblings.begin() + IndexOf(node));
    Kill(node);
  }
  void Clear(int node) {
    // A copy, because Remove takes children out of the list being walked.
    const std::vector<int> children = At(node).Children;
    for (int child : children) {
      Clear(child);
      // Runs after the child's own sub-tree is cleared, so a child stays if it is kept itself or
      // still holds a kept path, but it is inactive then.
      if (At(child).Children.empty() && !At(child).Keep)
        Remove(child);
    }
    Deactivate(node);
  }
};

// The difference between the tree and the model, or an empty text.
std::string Mismatch(Model& model, int node) {
  const Node& n = model.At(node);
  const Path& root = *model.At(0).Real;
  const Path& real = *n.Real;
  if (real.IsActivated() != n.Active)
    return "activation of node " + std::to_string(node);
  if (n.Active && (real.Data - root.Data != n.Start || real.Size != n.End - n.Start))
    return "range of node " + std::to_string(node) + ": " + std::to_string(real.Data - root.Data) +
           "+" + std::to_string(real.Size) + " instead of " + std::to_string(n.Start) + "+" +
           std::to_string(n.End - n.Start);
  const Path* child = real.First();
  // Walks both child lists side by side, so a different order fails as well. A real list that is
  // too short yields null, which differs from the expected path before it is followed.
  for (int expected : n.Children) {
    if (child != model.At(expected).Real)
      return "the sub-paths of node " + std::to_string(node);
    std::string below = Mismatch(model, expected);
    if (!below.empty())
      return below;
    child = child->Next();
  }
  return child ? "an extra sub-path under node " + std::to_string(node) : "";
}

} // namespace

// Draws a live node and an operation at each step, applies both to the real tree and to the model,
// and compares them before the next step. The fixed seed makes the generator yield the same
// numbers in every run.
TEST(Path, RandomEditsFollowAStringModel) {
  const std::string start = "the quick brown fox jumps";
  Path root(start.c_str());
  Model model(root, start);
  std::mt19937 random(20151015);
  auto number = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto letters = [&](int size) {
    std::string text;
    for (int i = 0; i < size; ++i)
      text += static_cast<char>('a' + number(0, 25));
    return text;
  };

  ErrorCapture capture;
  ConsoleCounts counts;
  int refusals = 0;
  int inserted = 0;
  int reallocations = 0;
  for (int step = 0; step < 20000; ++step) {
    const std::vector<int> live = model.Live();
    const int node = live[static_cast<size_t>(number(0, static_cast<int>(live.size()) - 1))];
    Path* path = model.At(node).Real;
    const int size = static_cast<int>(model.Text.size());
    // Growth and shrinking balance around a text of some hundred characters.
    const int amount = size > 120 ? number(-5, 1) : number(-3, 4);
    // Compared after the step to count how often the text really moved to another buffer.
    const char* before = root.Data;
    // Stays empty if a case leaves early without touching either side; the comparison then simply
    // runs again.
    std::string step_name;
    switch (number(0, 13)) {
    case 0:
      step_name = "Right";
      path->Right(amount);
      model.Edit(node, false, amount);
      break;
    case 1:
      step_name = "Left";
      path->Left(amount);
      model.Edit(node, true, amount);
      break;
    case 2:
      step_name = "Erase";
      path->Erase();
      if (model.At(node).Active)
        model.Edit(node, false, model.At(node).Start - model.At(node).End);
      break;
    case 3:
    case 4: {
      // The model's Assign looks among siblings, which the root does not have.
      if (node == 0)
        break;
      step_name = "Assign";
      const int from = number(0, size);
      // Both ends may equal the text size, so empty ranges and ranges at the very end come up too.
      const int to = std::min(size, from + number(0, 6));
      path->Assign(root.Data + from, to - from);
      model.Assign(node, from, to);
      break;
    }
    case 5:
      if (node == 0)
        break;
      step_name = "Assign null";
      path->Assign(nullptr, 0);
      model.Deactivate(node);
      break;
    case 6: {
      step_name = "Append";
      // Half the time the text comes from the tree's own buffer.
      const int from = number(0, size);
      const int length = std::min(size - from, number(0, 3));
      const bool own = length > 0 && number(0, 1) == 1;
      // Copied before the real call, whose source may lie in the very buffer that the append moves
      // or shifts.
      const std::string text =
          own ? model.Text.substr(static_cast<size_t>(from), static_cast<size_t>(length)) : letters(length);
      if (own)
        path->Append(root.Data + from, length);
      else
        path->Append(text.c_str());
      model.Insert(node, text, model.At(node).Active ? model.At(node).End - model.At(node).Start : 0);
      break;
    }
    case 7: {
      step_name = "Insert";
      const std::string text = letters(number(1, 3));
      const int index = model.At(node).Active ? number(0, model.At(node).End - model.At(node).Start) : 0;
      path->Insert(text.c_str(), index);
      model.Insert(node, text, index);
      break;
    }
    case 8:
    case 9: {
      // Limits the number of nodes, since the model searches the whole tree for each edit.
      if (live.size() > 30)
        break;
      step_name = "Insert path";
      const int from = number(0, size);
      const int to = std::min(size, from + number(0, 8));
      int host = 0;
      int place = -1;
      // The model decides first, while the real tree is still unchanged, so its answer can be
      // checked against the returned taker.
      const bool fits = model.Locate(from, to, host, place);
      if (fits && model.Depth(host) >= DEPTH)
        break;
      const bool keep = number(0, 3) == 0;
      auto* added = new Path(keep);
      added->Assign(root.Data + from, to - from);
      Path* taker = root.Insert(added);
      if (!fits) {
        ++refusals;
        EXPECT_EQ(taker, nullptr);
        // A refused path has no parent and still belongs to the caller.
        delete added;
        break;
      }
      EXPECT_EQ(taker, model.At(host).Real);
      const int index = model.Add(added, host, place, keep);
      // Set directly instead of through Assign: Locate has found a gap, so no sibling needs to
      // move or shrink.
      model.At(index).Active = true;
      model.At(index).Start = from;
      model.At(index).End = to;
      ++inserted;
      break;
    }
    case 10: {
      // This adds two levels, owned and inner, below the chosen node.
      if (live.size() > 30 || model.Depth(node) + 2 > DEPTH)
        break;
      step_name = "Append owned";
      const std::string text = letters(number(2, 4));
      auto* owned = new Path(text.c_str());
      auto* inner = new Path;
      owned->Append(inner);
      inner->Assign(owned->Data + 1, 1);
      path->Append(owned);
      const int added = model.Add(owned, node, -1, false);
      // An active node takes the new path at its own end. Activate would put it right after the
      // last active sibling, which may end earlier.
      if (model.At(node).Active) {
        model.At(added).Active = true;
        model.At(added).Start = model.At(added).End = model.At(node).End;
      }
      model.Insert(added, text, 0);
      const int child = model.Add(inner, added, -1, false);
      model.At(child).Active = true;
      // The inner path covers the second character: for "wxyz" it holds the x.
      model.At(child).Start = model.At(added).Start + 1;
      model.At(child).End = model.At(added).Start + 2;
      break;
    }
    case 11:
      if (node == 0 || live.size() < 6)
        break;
      step_name = "Delete";
      // Only the nodes go; the characters they covered stay in the text. Both ways of deleting the
      // real path must have this same result.
      model.Remove(node);
      if (step % 2)
        path->Delete();
      else
        delete path;
      break;
    case 12:
      step_name = number(0, 7) ? "Deactivate" : "Clear";
      if (step_name == "Clear") {
        path->Clear(false);
        model.Clear(node);
      } else {
        path->Deactivate();
        model.Deactivate(node);
      }
      break;
    case 13:
      step_name = "Reallocate";
      // Neither call changes text or ranges, so the model does nothing; it is the real paths that
      // must follow the buffer to its new address.
      if (number(0, 1))
        root.Allocate(root.Size + number(0, 8));
      else
        path->Reserve(number(1, 64));
      break;
    }
    reallocations += root.Data != before ? 1 : 0;
    // The text is compared first, then the ranges and links, then the tree's own invariants. A
    // failure ends the run, because later steps would only repeat the difference.
    ASSERT_EQ(std::string(root.Data, static_cast<size_t>(root.Size)), model.Text)
        << "step " << step << ": " << step_name << " on node " << node;
    ASSERT_EQ(Mismatch(model, 0), "") << "step " << step << ": " << step_name << " on node " << node;
    ASSERT_EQ(PathFault(root), "") << "step " << step << ": " << step_name << " on node " << node;
  }
  EXPECT_EQ(counts.Assertions(), 0);
  // Each refused insertion reports one error, and no other operation may report any.
  EXPECT_EQ(counts.Errors(), refusals);
  // These lower bounds make sure that the random run really reached refusals, nested insertions
  // and moved buffers.
  EXPECT_GT(refusals, 100);
  EXPECT_GT(inserted, 1000);
  EXPECT_GT(reallocations, 1000);
  capture.Text();
}
