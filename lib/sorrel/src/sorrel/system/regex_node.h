#pragma once

// The nodes of a compiled regular expression (sorrel/system/regex_pattern.h):
// one class per kind, each with the fields the compiler fills in.
//
// A RegexPattern creates every node of its graph, keeps it in its store and
// deletes it when it is cleared or destroyed. Nodes refer to one another
// without owning: a node's destructor frees only its own text and lists. The
// graph is not a tree: the pattern's shared nodes (the empty node, `.`, `\w`
// and the other class escapes) appear wherever they are used, and a
// recursion points back at a group above it. Some nodes are reachable from no
// other (an atom dropped by a zero maximum, a dropped condition); the store
// still frees them.
//
// Direction. Nodes inside lookbehind content are built right-to-left: they
// consume the text backwards, looking at the byte before the position rather
// than the byte at it. The kinds that consume or order their items carry the
// flag RightToLeft; the others behave alike in both directions.
//
// Group numbers. Group 0 is the whole match. A node that refers to a group
// holds its number, or one of two markers: REGEX_UNNUMBERED (-1) while a
// named group still waits for its number, and for a condition that is a node,
// and REGEX_UNKNOWN_NAME (-3) for a name that no group carries. After
// compilation no group mark is unnumbered. Numbers that no group carries can
// remain (a back-reference to group 7 of a pattern with two groups): they
// refer to nothing.
//
// Bytes are compared as unsigned values 0 to 255 everywhere: class ranges,
// class members and literal text.
//
// Once compiled, the graph is only read: a search keeps its whole state
// outside the nodes, so one graph serves any number of searches in turn.
//
// Matching (sorrel/system/regex_state.h). Every node follows one protocol:
// - Match tries the node at the state's position. On success it has moved the
//   position over what it consumed, may have pushed integers on the backtrack
//   stack and records on the capture stack, and answers true; on failure the
//   position and both stacks are as before the call.
// - MatchNext is called only when the node's last Match or MatchNext
//   succeeded and everything matched after it has been undone. It takes back
//   the integers it pushed and either finds its next way of matching (true,
//   pushing anew) or restores the position and both stacks to what they were
//   before its Match (false).
// So a node that succeeded leaves its integers above those of the nodes
// matched before it, and retries run from the most recent node backwards.
// Nodes reach one another only through RegexState::Match and
// RegexState::MatchNext, which bound the depth of the calls.

#include "sorrel/system/regex_array.h"
#include "sorrel/system/regex_byte_set.h"

namespace Sorrel::System {

class RegexState;

enum RegexNodeKind {
  REGEX_EMPTY_NODE,
  REGEX_LITERAL_NODE,
  REGEX_CLASS_NODE,
  REGEX_POSIX_CLASS_NODE,
  REGEX_CONCAT_NODE,
  REGEX_ALTERNATION_NODE,
  REGEX_REPEAT_NODE,
  REGEX_GREEDY_REPEAT_NODE,
  REGEX_LAZY_REPEAT_NODE,
  REGEX_POSSESSIVE_REPEAT_NODE,
  REGEX_GROUP_MARK_NODE,
  REGEX_BACK_REFERENCE_NODE,
  REGEX_ANCHOR_NODE,
  REGEX_SEARCH_START_NODE,
  REGEX_LOOKAROUND_NODE,
  REGEX_ATOMIC_NODE,
  REGEX_RECURSION_NODE,
  REGEX_CONDITIONAL_NODE,
};

// Group number markers; see the header comment.
inline constexpr int REGEX_UNNUMBERED = -1;
inline constexpr int REGEX_UNKNOWN_NAME = -3;

// The maximum of a repeat written without one (`*`, `+`, `{n,}`).
inline constexpr int REGEX_UNBOUNDED = 2147483647;

// The position tests of AnchorNode. p is the position, L the text's length,
// prev the byte before p (NUL at 0), next the byte at p (NUL at L).
enum RegexAnchorKind {
  // p = 0: `\A`, and `^` without REGEX_MULTILINE.
  REGEX_START_OF_TEXT = 0,
  // p = L: `\z`, and `$` without REGEX_MULTILINE.
  REGEX_END_OF_TEXT = 1,
  // p = L, or before a final LF or CR LF: `\Z`.
  REGEX_END_BEFORE_FINAL_BREAK = 2,
  // p = 0, or prev is LF, or prev is CR and next is not LF: `^` under
  // REGEX_MULTILINE.
  REGEX_START_OF_LINE = 3,
  // p = L, or next is CR, or next is LF and prev is not CR: `$` under
  // REGEX_MULTILINE.
  REGEX_END_OF_LINE = 4,
  // Exactly one of prev and next is a word character (A-Z, a-z, 0-9, `_`):
  // `\b`, and negated `\B`.
  REGEX_WORD_BOUNDARY = 7,
};

// The class members Low..High, both included. A range with Low > High holds
// nothing.
struct RegexRange {
  unsigned char Low;
  unsigned char High;
};

// A POSIX class: true for the bytes of the class.
using RegexCharacterTest = bool (*)(unsigned char c);

class RegexNode {
public:
  virtual ~RegexNode() = default;
  RegexNode(const RegexNode&) = delete;
  RegexNode& operator=(const RegexNode&) = delete;

  // The matching protocol; see the header comment.
  virtual bool Match(RegexState& state) const = 0;
  virtual bool MatchNext(RegexState& state) const = 0;

  const RegexNodeKind NodeKind;

protected:
  explicit RegexNode(RegexNodeKind kind) : NodeKind(kind) {}
};

// Matches the empty string.
class EmptyNode final : public RegexNode {
public:
  EmptyNode() : RegexNode(REGEX_EMPTY_NODE) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;
};

// A run of bytes, matched as a whole.
class LiteralNode final : public RegexNode {
public:
  // Copies `size` bytes of text.
  LiteralNode(const char* text, int size, bool rightToLeft, bool caseless)
      : RegexNode(REGEX_LITERAL_NODE), RightToLeft(rightToLeft), Caseless(caseless) {
    Text.Append(text, size);
  }

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  // One or more bytes; NUL is a byte like any other.
  RegexArray<char> Text;
  const bool RightToLeft;
  // ASCII letters match either case.
  const bool Caseless;
};

// One byte out of a set: ranges, single bytes and sub-classes (class escapes
// and POSIX classes written inside the brackets), or out of its complement.
// Case folding is done by the compiler, which adds the other case of letters
// as members; nothing is folded when matching.
class ClassNode final : public RegexNode {
public:
  ClassNode(bool rightToLeft, bool positive)
      : RegexNode(REGEX_CLASS_NODE), RightToLeft(rightToLeft), Positive(positive) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  // Works out Accepted from the members, the sub-classes' Accepted and
  // Positive. The compiler calls it once the class is complete, before the
  // node is matched.
  void Complete();

  RegexArray<RegexRange> Ranges;
  RegexArray<unsigned char> Singles;
  // ClassNode and PosixClassNode members that each accept one byte.
  RegexArray<RegexNode*> Nodes;
  const bool RightToLeft;
  // False for a negated class: it accepts the bytes that are not members.
  const bool Positive;
  // The bytes the node accepts, negation applied: what matching reads.
  RegexByteSet Accepted;
};

// One byte of a POSIX class (`[:alpha:]`), or of its complement.
class PosixClassNode final : public RegexNode {
public:
  // Works out Accepted from the test.
  PosixClassNode(RegexCharacterTest test, bool rightToLeft, bool positive);

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  // Null for an unknown class name: then the node never matches, negated or
  // not.
  const RegexCharacterTest Test;
  const bool RightToLeft;
  const bool Positive;
  // The bytes the node accepts, negation applied: what matching reads.
  RegexByteSet Accepted;
};

// The bytes a ClassNode or PosixClassNode accepts, with its direction into
// `rightToLeft` when that is not null; null for a node of any other kind.
const RegexByteSet* AcceptedBytes(const RegexNode* node, bool* rightToLeft = nullptr);

// Its nodes one after another: from the first to the last, or from the last
// to the first when RightToLeft. An empty list matches the empty string.
//
// A capturing group is a ConcatNode of three nodes, the group node: its
// opening GroupMarkNode, its content and its closing GroupMarkNode. In
// right-to-left content the closing mark comes first in the list, so that the
// opening mark is met first when matching backwards.
class ConcatNode final : public RegexNode {
public:
  explicit ConcatNode(bool rightToLeft) : RegexNode(REGEX_CONCAT_NODE), RightToLeft(rightToLeft) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  RegexArray<RegexNode*> Nodes;
  const bool RightToLeft;
};

// The first of its alternatives that matches, in written order.
class AlternationNode final : public RegexNode {
public:
  AlternationNode() : RegexNode(REGEX_ALTERNATION_NODE) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  RegexArray<RegexNode*> Alternatives;
};

// Exactly Count matches of the item, one after another (`x{3}`); Count is
// at least 1, as a count of 0 drops the atom.
class RepeatNode final : public RegexNode {
public:
  RepeatNode(RegexNode* item, int count) : RegexNode(REGEX_REPEAT_NODE), Item(item), Count(count) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  RegexNode* const Item;
  const int Count;
};

// Minimum matches of the item, then up to Extra more. The three kinds differ
// only in how they choose the extra matches: GreedyRepeatNode takes as many as
// it can first (`x*`), LazyRepeatNode as few (`x*?`), PossessiveRepeatNode as
// many and never gives any back (`x*+`).
//
// Once the graph is complete, the compiler may let a repeat of an item that
// always matches exactly one byte (a class, a literal of one byte) step over
// those bytes itself, with the result and the order of trial of calling the
// item for each.
class RangeRepeatNode : public RegexNode {
public:
  // When the item always matches exactly one byte, sets OneByte, Bytes and
  // Backward from it.
  void StepOverOneByteItem();

  RegexNode* const Item;
  // At least 0.
  const int Minimum;
  // Maximum minus Minimum, at least 1; REGEX_UNBOUNDED - Minimum when the
  // maximum was left open.
  const int Extra;
  // Whether the repeat steps over its item's bytes itself: each is one of
  // Bytes, taken backwards when Backward.
  bool OneByte = false;
  bool Backward = false;
  RegexByteSet Bytes;
  // Cleared by the compiler for a greedy repeat stepping over one-byte items
  // when whatever may come after it must begin with a byte outside Bytes
  // (`[a-z]+@`, `(\w+) \1`): an iteration given back would leave that to
  // start where it fails, so the repeat gives none back and fails at once.
  bool GivesBack = true;

protected:
  RangeRepeatNode(RegexNodeKind kind, RegexNode* item, int minimum, int extra)
      : RegexNode(kind), Item(item), Minimum(minimum), Extra(extra) {}
};

class GreedyRepeatNode final : public RangeRepeatNode {
public:
  GreedyRepeatNode(RegexNode* item, int minimum, int extra)
      : RangeRepeatNode(REGEX_GREEDY_REPEAT_NODE, item, minimum, extra) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;
};

class LazyRepeatNode final : public RangeRepeatNode {
public:
  LazyRepeatNode(RegexNode* item, int minimum, int extra)
      : RangeRepeatNode(REGEX_LAZY_REPEAT_NODE, item, minimum, extra) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;
};

class PossessiveRepeatNode final : public RangeRepeatNode {
public:
  PossessiveRepeatNode(RegexNode* item, int minimum, int extra)
      : RangeRepeatNode(REGEX_POSSESSIVE_REPEAT_NODE, item, minimum, extra) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;
};

// Where a capturing group is entered (opening mark) or left (closing mark);
// matches the empty string and records the capture.
class GroupMarkNode final : public RegexNode {
public:
  // Copies `size` bytes of name.
  GroupMarkNode(int number, bool closing, const char* name, int size)
      : RegexNode(REGEX_GROUP_MARK_NODE), Number(number), Closing(closing) {
    Name.Append(name, size);
  }

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  // The group's number; REGEX_UNNUMBERED only during compilation.
  int Number;
  const bool Closing;
  // The name of a named group, on its opening mark only; empty otherwise (a
  // group named by a number keeps no name).
  RegexArray<char> Name;
};

// The text last captured by group Number, again (`\1`, `\k<name>`). A negative
// Number never matches.
class BackReferenceNode final : public RegexNode {
public:
  BackReferenceNode(bool rightToLeft, bool caseless)
      : RegexNode(REGEX_BACK_REFERENCE_NODE), RightToLeft(rightToLeft), Caseless(caseless) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  // REGEX_UNKNOWN_NAME when written with a name that no group carries.
  int Number = REGEX_UNNUMBERED;
  const bool RightToLeft;
  // ASCII letters match either case.
  const bool Caseless;
  // The name it was written with; empty when written with a number.
  RegexArray<char> Name;
};

// A test of the position; consumes nothing.
class AnchorNode final : public RegexNode {
public:
  AnchorNode(RegexAnchorKind anchor, bool positive)
      : RegexNode(REGEX_ANCHOR_NODE), Anchor(anchor), Positive(positive) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  const RegexAnchorKind Anchor;
  // False when the test is inverted (`\B`).
  const bool Positive;
};

// True at the position where the search started (`\G` under
// REGEX_SEARCH_ANCHOR); consumes nothing.
class SearchStartNode final : public RegexNode {
public:
  SearchStartNode() : RegexNode(REGEX_SEARCH_START_NODE) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;
};

// Whether the item matches at the position, consuming nothing: a lookahead
// when the item was built left-to-right, a lookbehind when right-to-left.
class LookaroundNode final : public RegexNode {
public:
  LookaroundNode(RegexNode* item, bool positive)
      : RegexNode(REGEX_LOOKAROUND_NODE), Item(item), Positive(positive) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  RegexNode* const Item;
  // False for a negative lookaround: true where the item does not match.
  const bool Positive;
};

// The item's first match, never retried (`(?>x)`).
class AtomicNode final : public RegexNode {
public:
  explicit AtomicNode(RegexNode* item) : RegexNode(REGEX_ATOMIC_NODE), Item(item) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  RegexNode* const Item;
};

// The whole pattern or one group's node again, from the position (`(?R)`,
// `(?1)`, `(?R<name>)`).
class RecursionNode final : public RegexNode {
public:
  RecursionNode() : RegexNode(REGEX_RECURSION_NODE) {}

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  // The pattern's top node (number 0) or a group node; null when the number
  // is negative or no group carries it: the node then matches the empty
  // string.
  RegexNode* Target = nullptr;
  // REGEX_UNKNOWN_NAME for a name that no group carries.
  int Number = 0;
  // The name it was written with; empty when written with a number.
  RegexArray<char> Name;
};

// Yes when the condition holds, No otherwise (`(?(1)yes|no)`). The condition
// is, with Number >= 0, whether group Number has captured; otherwise, with a
// Condition node, whether that node matches at the position (consuming
// nothing); with neither, true. An absent branch matches the empty string.
class ConditionalNode final : public RegexNode {
public:
  ConditionalNode(int number, const char* text, int size, RegexNode* condition, RegexNode* yes,
                  RegexNode* no)
      : RegexNode(REGEX_CONDITIONAL_NODE), Number(number), Condition(condition), Yes(yes), No(no) {
    Text.Append(text, size);
  }

  bool Match(RegexState& state) const override;
  bool MatchNext(RegexState& state) const override;

  // REGEX_UNNUMBERED when the condition is a node or absent.
  int Number;
  // The pattern bytes between the condition's parentheses; empty when the
  // condition is a group construct (`(?(?=x)...)`).
  RegexArray<char> Text;
  // Null when the condition tests a group, and when the pattern ended at the
  // condition's `(` (the nesting limit): then the condition is true.
  RegexNode* Condition;
  RegexNode* const Yes;
  // Null when there is no `|` branch.
  RegexNode* const No;
};

} // namespace Sorrel::System
