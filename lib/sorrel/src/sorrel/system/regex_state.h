#pragma once

// The state of one search of a compiled regular expression
// (sorrel/system/regex_pattern.h): the text, the position, and the two stacks
// through which the nodes (sorrel/system/regex_node.h) retry and undo
// themselves.
//
//   RegexState state;
//   RegexResult result = pattern.Match(text, size, 0, &state);
//
// A search re-initialises the state at every candidate position, so one
// state serves any number of searches in turn; two searches must not share
// one at the same time.
//
// Captures. A capture record is pushed when a group is entered; the group's
// capture is its latest record still on the capture stack. Records leave the
// stack only from the top, and a record that leaves stops counting at once:
// the group's capture falls back to the record it had before, or to none.
// The capture index has one entry per group number 0 to N (the pattern's
// highest); a number outside it has no capture.
//
// Depth. Nodes call one another only through Match and MatchNext below, which
// count the nesting of the calls. A Match that would go deeper than
// DepthLimit fails as a non-match, so that a pattern that recurses with the
// text (`(a(?1)?b)` over a long text) ends inside a small stack, with a
// shorter match or none. A MatchNext runs at the depth of its node's Match,
// so it never goes deeper than a Match did.
//
// Recursion. A RecursionNode fails when its target is already being matched
// at the position with nothing consumed since it was entered (`(?R)` at the
// start of a pattern, `(a|(?1))`): such a recursion could only enter itself
// again. The test looks at the group's open capture record and at the
// target's innermost active recursion.

#include "sorrel/system/regex_array.h"
#include "sorrel/system/regex_node.h"

namespace Sorrel::System {

// One capture of a group. Inside right-to-left content a group is entered at
// its right end and left at its left end.
struct RegexCapture {
  int Group;
  // The position where the group was entered.
  int Entered;
  // The position where it was left; -1 while the group is open.
  int Left;
  // 0 for an open or a closed capture; negative while the group has been
  // entered again through recursion before being left.
  int Depth;
  // The index of the group's record before this one, or -1: its capture once
  // this record leaves the stack.
  int Previous;
};

class RegexState {
public:
  // How deep node calls may nest. Each level of a recursion takes a few
  // calls (the recursion, the group, its content, a repeat around it), so
  // this bounds recursion to some hundreds of levels. It keeps a match inside
  // a 1 MB thread stack in every build, also under ThreadSanitizer, whose
  // thread state takes most of such a stack.
  static constexpr int DepthLimit = 1500;

  RegexState() = default;
  RegexState(const RegexState&) = delete;
  RegexState& operator=(const RegexState&) = delete;

  // Prepares an attempt at `position`: both stacks emptied, the capture index
  // holding -1 for the groups 0 to `highest`, and group 0 entered at the
  // position.
  void Begin(int position, int highest);

  // Runs a node's Match or MatchNext one level deeper.
  bool Match(const RegexNode* node) {
    if (Depth >= DepthLimit)
      return false;
    ++Depth;
    const bool matched = node->Match(*this);
    --Depth;
    return matched;
  }
  bool MatchNext(const RegexNode* node) {
    ++Depth;
    const bool matched = node->MatchNext(*this);
    --Depth;
    return matched;
  }
  // Whether a Match one level deeper would run: a node that stands in for
  // the calls of its item (a repeat of one-byte items) asks first.
  bool CanDescend() const { return Depth < DepthLimit; }

  // The backtrack stack.
  void Push(int value) { Backtrack.Append(value); }
  int Pop() { return Backtrack.Pop(); }

  // The index in the capture stack of the group's capture, or -1 when it has
  // none (also for a number outside the capture index).
  int CaptureOf(int group) const {
    return group >= 0 && group < CaptureIndex.Size() ? CaptureIndex[group] : -1;
  }
  // Pushes a new open capture of the group, entered at the position. The
  // group lies in the capture index.
  void OpenCapture(int group);
  // Removes the capture records from `height` on, latest first, so that each
  // group falls back to its earlier capture.
  void CutCaptures(int height);

  // Whether a recursion into `target`, the group node of `group` (or the top
  // node for group 0), would enter it again at the position where it is
  // already being matched.
  bool IsReentry(const RegexNode* target, int group) const;
  // Around a recursion's call of its target, entered at `entered`.
  void EnterRecursion(const RegexNode* target, int entered) {
    Recursions.Append(ActiveRecursion{target, entered});
  }
  void LeaveRecursion() { Recursions.Pop(); }

  // Integers pushed by the nodes so that they can retry or undo themselves.
  RegexArray<int> Backtrack;
  RegexArray<RegexCapture> Captures;
  // Per group number, the index of its capture in Captures, or -1.
  RegexArray<int> CaptureIndex;
  // Where the next node starts matching.
  int Position = 0;
  // The start of this search, as adjusted (`\G`).
  int SearchStart = 0;
  const char* Text = nullptr;
  int Length = 0;

private:
  struct ActiveRecursion {
    const RegexNode* Target;
    int Entered;
  };

  // The node calls in progress.
  int Depth = 0;
  // The recursions in progress, innermost last.
  RegexArray<ActiveRecursion> Recursions;
};

} // namespace Sorrel::System
