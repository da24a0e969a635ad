#include "sorrel/system/regex_node.h"

#include "sorrel/system/regex_state.h"

namespace Sorrel::System {

namespace {

unsigned char Upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

bool IsWordCharacter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `size` bytes at `text` equal those at `other`; caseless, two bytes
// that differ still match when their ASCII upper-case forms are equal.
bool SameBytes(const char* text, const char* other, int size, bool caseless) {
  for (int index = 0; index < size; ++index) {
    const auto a = static_cast<unsigned char>(text[index]);
    const auto b = static_cast<unsigned char>(other[index]);
    if (a != b && !(caseless && Upper(a) == Upper(b)))
      return false;
  }
  return true;
}

// Whether `size` bytes lie in the node's direction from the position: the
// text they begin at, or null.
const char* Ahead(const RegexState& state, int size, bool rightToLeft) {
  if (rightToLeft)
    return state.Position >= size ? state.Text + (state.Position - size) : nullptr;
  return state.Length - state.Position >= size ? state.Text + state.Position : nullptr;
}

// Moves the position over `size` bytes in the direction, or back.
void Consume(RegexState& state, int size, bool rightToLeft) {
  state.Position += rightToLeft ? -size : size;
}

// One byte of a class in the node's direction.
bool MatchByte(RegexState& state, const RegexByteSet& accepted, bool rightToLeft) {
  const char* byte = Ahead(state, 1, rightToLeft);
  if (byte == nullptr || !accepted.Holds(static_cast<unsigned char>(*byte)))
    return false;
  Consume(state, 1, rightToLeft);
  return true;
}

// The items of a sequence, 0 to count - 1 in matching order, from item
// `next` on: after a success the next item's Match runs; when an item fails,
// the items before it are retried with MatchNext, most recent first, until
// one succeeds (matching resumes after it) or none is left.
template <typename Items> bool Resume(RegexState& state, int next, int count, Items items) {
  while (next < count) {
    if (state.Match(items(next))) {
      ++next;
      continue;
    }
    do {
      if (next == 0)
        return false;
      --next;
    } while (!state.MatchNext(items(next)));
    ++next;
  }
  return true;
}

// A sequence whose items have all matched, retried from its last item.
template <typename Items> bool Retry(RegexState& state, int count, Items items) {
  for (int next = count - 1; next >= 0; --next)
    if (state.MatchNext(items(next)))
      return Resume(state, next + 1, count, items);
  return false;
}

// The item `count` times in a row.
bool MatchTimes(RegexState& state, const RegexNode* item, int count) {
  return Resume(state, 0, count, [item](int) { return item; });
}
bool RetryTimes(RegexState& state, const RegexNode* item, int count) {
  return Retry(state, count, [item](int) { return item; });
}

// The next way of matching of an iteration of a repeat, begun at `start`,
// that consumes at least one byte: the item's MatchNext while it succeeds
// without consuming. False, with the item undone, when there is none.
bool RetryConsuming(RegexState& state, const RegexNode* item, int start) {
  bool matched = state.MatchNext(item);
  while (matched && state.Position == start)
    matched = state.MatchNext(item);
  return matched;
}

// The first such way: the item's Match, then its next ways while it consumes
// nothing.
bool MatchConsuming(RegexState& state, const RegexNode* item) {
  const int start = state.Position;
  return state.Match(item) && (state.Position != start || RetryConsuming(state, item, start));
}

// Extra iterations of a greedy repeat, from `taken` while fewer than the
// extra are taken and each consumes, each followed by its start position;
// answers how many are taken.
int TakeExtra(RegexState& state, const RangeRepeatNode& node, int taken) {
  while (taken < node.Extra) {
    const int start = state.Position;
    if (!MatchConsuming(state, node.Item))
      break;
    state.Push(start);
    ++taken;
  }
  return taken;
}

// Repeats of a one-byte item. They push only the number of extra
// iterations: each iteration starts one byte after the one before it, and
// retrying one can only give it back.

// How many bytes of the repeat's set follow the position in its direction,
// `most` at most; none where the item could not run (the depth limit).
int CountBytes(const RegexState& state, const RangeRepeatNode& node, int most) {
  if (!state.CanDescend())
    return 0;
  const int position = state.Position;
  int limit = node.Backward ? position : state.Length - position;
  if (limit > most)
    limit = most;
  const auto* text = reinterpret_cast<const unsigned char*>(state.Text);
  int count = 0;
  if (node.Backward) {
    while (count < limit && node.Bytes.Holds(text[position - 1 - count]))
      ++count;
  } else {
    while (count < limit && node.Bytes.Holds(text[position + count]))
      ++count;
  }
  return count;
}

// Moves the position over `count` iterations, or back over -count.
void StepBytes(RegexState& state, const RangeRepeatNode& node, int count) {
  state.Position += node.Backward ? -count : count;
}

// The minimum iterations of a one-byte item.
bool MatchMinimumBytes(RegexState& state, const RangeRepeatNode& node) {
  if (CountBytes(state, node, node.Minimum) < node.Minimum)
    return false;
  StepBytes(state, node, node.Minimum);
  return true;
}

// Whether every match of the item is exactly one byte: then also the bytes
// it accepts and its direction.
bool ReadOneByte(const RegexNode* item, RegexByteSet& bytes, bool& backward) {
  if (const RegexByteSet* accepted = AcceptedBytes(item, &backward)) {
    bytes = *accepted;
    return true;
  }
  if (item->NodeKind != REGEX_LITERAL_NODE)
    return false;
  const auto& literal = static_cast<const LiteralNode&>(*item);
  if (literal.Text.Size() != 1)
    return false;
  const char c = literal.Text[0];
  for (int b = 0; b < 256; ++b) {
    const char other = static_cast<char>(b);
    if (SameBytes(&other, &c, 1, literal.Caseless))
      bytes.Add(static_cast<unsigned char>(b));
  }
  backward = literal.RightToLeft;
  return true;
}

// A greedy repeat's Match, its integers left on the stack.
bool MatchGreedy(RegexState& state, const RangeRepeatNode& node) {
  if (node.OneByte) {
    if (!MatchMinimumBytes(state, node))
      return false;
    const int taken = CountBytes(state, node, node.Extra);
    StepBytes(state, node, taken);
    state.Push(taken);
    return true;
  }
  if (!MatchTimes(state, node.Item, node.Minimum))
    return false;
  state.Push(TakeExtra(state, node, 0));
  return true;
}

// A match that is never retried (atomic groups, possessive repeats): the
// integers its body pushed are dropped, and the start position and the
// capture-stack height go on top instead.
template <typename Body> bool MatchOnce(RegexState& state, Body body) {
  const int start = state.Position;
  const int backtrack = state.Backtrack.Size();
  const int captures = state.Captures.Size();
  if (!body(state))
    return false;
  state.Backtrack.Truncate(backtrack);
  state.Push(start);
  state.Push(captures);
  return true;
}

// Takes a MatchOnce back: the captures made since, and the position.
bool UndoOnce(RegexState& state) {
  state.CutCaptures(state.Pop());
  state.Position = state.Pop();
  return false;
}

bool TestAnchor(const RegexState& state, RegexAnchorKind anchor) {
  const int p = state.Position;
  const int length = state.Length;
  const auto at = [&state](int index) {
    return index >= 0 && index < state.Length ? static_cast<unsigned char>(state.Text[index])
                                              : static_cast<unsigned char>(0);
  };
  const unsigned char previous = at(p - 1);
  const unsigned char next = at(p);
  switch (anchor) {
  case REGEX_START_OF_TEXT:
    return p == 0;
  case REGEX_END_OF_TEXT:
    return p == length;
  case REGEX_END_BEFORE_FINAL_BREAK:
    return p == length || (at(length - 1) == '\n' && p == length - 1) ||
           (at(length - 2) == '\r' && at(length - 1) == '\n' && p == length - 2);
  case REGEX_START_OF_LINE:
    return p == 0 || previous == '\n' || (previous == '\r' && next != '\n');
  case REGEX_END_OF_LINE:
    return p == length || next == '\r' || (next == '\n' && previous != '\r');
  case REGEX_WORD_BOUNDARY:
    return IsWordCharacter(previous) != IsWordCharacter(next);
  }
  return false;
}

} // namespace

bool EmptyNode::Match(RegexState&) const { return true; }
bool EmptyNode::MatchNext(RegexState&) const { return false; }

bool LiteralNode::Match(RegexState& state) const {
  const char* bytes = Ahead(state, Text.Size(), RightToLeft);
  if (bytes == nullptr || !SameBytes(bytes, Text.Data(), Text.Size(), Caseless))
    return false;
  Consume(state, Text.Size(), RightToLeft);
  return true;
}

bool LiteralNode::MatchNext(RegexState& state) const {
  Consume(state, -Text.Size(), RightToLeft);
  return false;
}

bool ClassNode::Match(RegexState& state) const {
  return MatchByte(state, Accepted, RightToLeft);
}

bool ClassNode::MatchNext(RegexState& state) const {
  Consume(state, -1, RightToLeft);
  return false;
}

void ClassNode::Complete() {
  for (int index = 0; index < Ranges.Size(); ++index)
    Accepted.AddRange(Ranges[index].Low, Ranges[index].High);
  for (int index = 0; index < Singles.Size(); ++index)
    Accepted.Add(Singles[index]);
  for (int index = 0; index < Nodes.Size(); ++index)
    Accepted.AddAll(*AcceptedBytes(Nodes[index]));
  if (!Positive)
    Accepted.Invert();
}

const RegexByteSet* AcceptedBytes(const RegexNode* node, bool* rightToLeft) {
  bool backward = false;
  const RegexByteSet* accepted = nullptr;
  if (node->NodeKind == REGEX_CLASS_NODE) {
    const auto& klass = static_cast<const ClassNode&>(*node);
    backward = klass.RightToLeft;
    accepted = &klass.Accepted;
  } else if (node->NodeKind == REGEX_POSIX_CLASS_NODE) {
    const auto& posix = static_cast<const PosixClassNode&>(*node);
    backward = posix.RightToLeft;
    accepted = &posix.Accepted;
  }
  if (accepted != nullptr && rightToLeft != nullptr)
    *rightToLeft = backward;
  return accepted;
}

PosixClassNode::PosixClassNode(RegexCharacterTest test, bool rightToLeft, bool positive)
    : RegexNode(REGEX_POSIX_CLASS_NODE), Test(test), RightToLeft(rightToLeft), Positive(positive) {
  for (int c = 0; test != nullptr && c < 256; ++c)
    if (test(static_cast<unsigned char>(c)) == positive)
      Accepted.Add(static_cast<unsigned char>(c));
}

bool PosixClassNode::Match(RegexState& state) const {
  return MatchByte(state, Accepted, RightToLeft);
}

bool PosixClassNode::MatchNext(RegexState& state) const {
  Consume(state, -1, RightToLeft);
  return false;
}

bool ConcatNode::Match(RegexState& state) const {
  const int last = Nodes.Size() - 1;
  return Resume(state, 0, Nodes.Size(),
                [this, last](int index) { return Nodes[RightToLeft ? last - index : index]; });
}

bool ConcatNode::MatchNext(RegexState& state) const {
  const int last = Nodes.Size() - 1;
  return Retry(state, Nodes.Size(),
               [this, last](int index) { return Nodes[RightToLeft ? last - index : index]; });
}

bool AlternationNode::Match(RegexState& state) const {
  if (Alternatives.IsEmpty())
    return true;
  for (int index = 0; index < Alternatives.Size(); ++index) {
    if (state.Match(Alternatives[index])) {
      state.Push(index);
      return true;
    }
  }
  return false;
}

bool AlternationNode::MatchNext(RegexState& state) const {
  if (Alternatives.IsEmpty())
    return false;
  const int taken = state.Pop();
  if (state.MatchNext(Alternatives[taken])) {
    state.Push(taken);
    return true;
  }
  for (int index = taken + 1; index < Alternatives.Size(); ++index) {
    if (state.Match(Alternatives[index])) {
      state.Push(index);
      return true;
    }
  }
  return false;
}

bool RepeatNode::Match(RegexState& state) const { return MatchTimes(state, Item, Count); }

bool RepeatNode::MatchNext(RegexState& state) const { return RetryTimes(state, Item, Count); }

void RangeRepeatNode::StepOverOneByteItem() {
  Bytes = RegexByteSet();
  OneByte = ReadOneByte(Item, Bytes, Backward);
}

// Greedy: each extra iteration's integers, then its start position; the
// number of extra iterations on top (alone for a one-byte item).
bool GreedyRepeatNode::Match(RegexState& state) const { return MatchGreedy(state, *this); }

bool GreedyRepeatNode::MatchNext(RegexState& state) const {
  const int taken = state.Pop();
  if (OneByte) {
    // The last iteration is given back; with none left, or where none may be
    // given back, the repeat fails.
    if (taken == 0 || !GivesBack) {
      StepBytes(state, *this, -(taken + Minimum));
      return false;
    }
    StepBytes(state, *this, -1);
    state.Push(taken - 1);
    return true;
  }
  if (taken > 0) {
    // The last extra iteration finds its next way, from whose end more
    // iterations may follow (`(?:a|ab)*c` on "ababc"), or is given back. As
    // in Match, an iteration that only matches empty counts as none.
    const int start = state.Pop();
    if (!RetryConsuming(state, Item, start)) {
      state.Push(taken - 1);
      return true;
    }
    state.Push(start);
    state.Push(TakeExtra(state, *this, taken));
    return true;
  }
  if (!RetryTimes(state, Item, Minimum))
    return false;
  state.Push(TakeExtra(state, *this, 0));
  return true;
}

// Lazy: each extra iteration's integers, then its start position; the number
// of extra iterations on top (alone for a one-byte item).
bool LazyRepeatNode::Match(RegexState& state) const {
  if (!(OneByte ? MatchMinimumBytes(state, *this) : MatchTimes(state, Item, Minimum)))
    return false;
  state.Push(0);
  return true;
}

bool LazyRepeatNode::MatchNext(RegexState& state) const {
  int taken = state.Pop();
  if (OneByte) {
    // One more iteration; where none follows, every iteration is given back.
    if (taken < Extra && CountBytes(state, *this, 1) == 1) {
      StepBytes(state, *this, 1);
      state.Push(taken + 1);
      return true;
    }
    StepBytes(state, *this, -(taken + Minimum));
    return false;
  }
  if (taken < Extra) {
    const int start = state.Position;
    if (MatchConsuming(state, Item)) {
      state.Push(start);
      state.Push(taken + 1);
      return true;
    }
  }
  for (; taken > 0; --taken) {
    const int start = state.Pop();
    if (RetryConsuming(state, Item, start)) {
      state.Push(start);
      state.Push(taken);
      return true;
    }
  }
  if (!RetryTimes(state, Item, Minimum))
    return false;
  state.Push(0);
  return true;
}

// Possessive: matches as a greedy repeat, atomically.
bool PossessiveRepeatNode::Match(RegexState& state) const {
  return MatchOnce(state, [this](RegexState& inner) { return MatchGreedy(inner, *this); });
}

bool PossessiveRepeatNode::MatchNext(RegexState& state) const { return UndoOnce(state); }

// A recursive entry into an open group does not start a capture: it deepens
// the open record, and leaving undoes that.
bool GroupMarkNode::Match(RegexState& state) const {
  const int index = state.CaptureOf(Number);
  if (!Closing) {
    if (index >= 0 && state.Captures[index].Left == -1)
      --state.Captures[index].Depth;
    else if (Number >= 0 && Number < state.CaptureIndex.Size())
      state.OpenCapture(Number);
    return true;
  }
  if (index < 0)
    return true;
  RegexCapture& capture = state.Captures[index];
  if (capture.Depth == 0)
    capture.Left = state.Position;
  else
    ++capture.Depth;
  return true;
}

bool GroupMarkNode::MatchNext(RegexState& state) const {
  const int index = state.CaptureOf(Number);
  if (index < 0)
    return false;
  RegexCapture& capture = state.Captures[index];
  if (!Closing) {
    if (capture.Depth == 0)
      state.CutCaptures(index);
    else
      ++capture.Depth;
  } else if (capture.Left != -1) {
    capture.Left = -1;
  } else {
    --capture.Depth;
  }
  return false;
}

// The old position on top.
bool BackReferenceNode::Match(RegexState& state) const {
  const int index = state.CaptureOf(Number);
  if (index < 0)
    return false;
  const RegexCapture& capture = state.Captures[index];
  // An open group ends at the position: `\0` is what the attempt has matched
  // so far.
  const int left = capture.Left == -1 ? state.Position : capture.Left;
  const int from = capture.Entered < left ? capture.Entered : left;
  const int size = capture.Entered < left ? left - capture.Entered : capture.Entered - left;
  const char* bytes = Ahead(state, size, RightToLeft);
  if (bytes == nullptr || !SameBytes(bytes, state.Text + from, size, Caseless))
    return false;
  state.Push(state.Position);
  Consume(state, size, RightToLeft);
  return true;
}

bool BackReferenceNode::MatchNext(RegexState& state) const {
  state.Position = state.Pop();
  return false;
}

bool AnchorNode::Match(RegexState& state) const {
  return TestAnchor(state, Anchor) == Positive;
}

bool AnchorNode::MatchNext(RegexState&) const { return false; }

bool SearchStartNode::Match(RegexState& state) const {
  return state.Position == state.SearchStart;
}

bool SearchStartNode::MatchNext(RegexState&) const { return false; }

// The capture-stack height on top. The item is never retried; a positive
// lookaround keeps the captures made inside it.
bool LookaroundNode::Match(RegexState& state) const {
  const int start = state.Position;
  const int backtrack = state.Backtrack.Size();
  const int captures = state.Captures.Size();
  const bool matched = state.Match(Item) == Positive;
  state.Backtrack.Truncate(backtrack);
  state.Position = start;
  if (!matched) {
    state.CutCaptures(captures);
    return false;
  }
  state.Push(captures);
  return true;
}

bool LookaroundNode::MatchNext(RegexState& state) const {
  state.CutCaptures(state.Pop());
  return false;
}

bool AtomicNode::Match(RegexState& state) const {
  return MatchOnce(state, [this](RegexState& inner) { return inner.Match(Item); });
}

bool AtomicNode::MatchNext(RegexState& state) const { return UndoOnce(state); }

// The position where the target was entered, on top.
bool RecursionNode::Match(RegexState& state) const {
  if (Target == nullptr)
    return true;
  if (state.IsReentry(Target, Number))
    return false;
  const int entered = state.Position;
  state.EnterRecursion(Target, entered);
  const bool matched = state.Match(Target);
  state.LeaveRecursion();
  if (matched)
    state.Push(entered);
  return matched;
}

bool RecursionNode::MatchNext(RegexState& state) const {
  if (Target == nullptr)
    return false;
  const int entered = state.Pop();
  state.EnterRecursion(Target, entered);
  const bool matched = state.MatchNext(Target);
  state.LeaveRecursion();
  if (matched)
    state.Push(entered);
  return matched;
}

// The capture-stack height, then the branch taken (1 yes, 0 no), on top.
bool ConditionalNode::Match(RegexState& state) const {
  const int captures = state.Captures.Size();
  bool holds = true;
  if (Number >= 0) {
    holds = state.CaptureOf(Number) >= 0;
  } else if (Condition != nullptr) {
    const int start = state.Position;
    const int backtrack = state.Backtrack.Size();
    holds = state.Match(Condition);
    state.Backtrack.Truncate(backtrack);
    state.Position = start;
  }
  const RegexNode* branch = holds ? Yes : No;
  if (branch != nullptr && !state.Match(branch)) {
    state.CutCaptures(captures);
    return false;
  }
  state.Push(captures);
  state.Push(holds ? 1 : 0);
  return true;
}

bool ConditionalNode::MatchNext(RegexState& state) const {
  const bool holds = state.Pop() != 0;
  const int captures = state.Pop();
  const RegexNode* branch = holds ? Yes : No;
  if (branch != nullptr && state.MatchNext(branch)) {
    state.Push(captures);
    state.Push(holds ? 1 : 0);
    return true;
  }
  state.CutCaptures(captures);
  return false;
}

} // namespace Sorrel::System
