#pragma once

// A compiled regular expression of Sorrel's own backtracking engine for 8-bit
// text: the lexer, the recursive-descent compiler and the graph of nodes
// (sorrel/system/regex_node.h) it builds.
//
//   RegexPattern pattern("(?<year>\\d{4})-(\\d\\d)");
//   pattern.Top();            // the root of the graph
//   pattern.HighestGroup();   // 2: the unnamed group is 1, `year` is 2
//   pattern.Match("in 2024-05", 10, 0).GroupStart(2);   // 3
//
// Every pattern compiles and nothing is reported: a malformed construct
// compiles into something definite. An unbalanced `)` ends the pattern before
// it; an unclosed group or class runs to the end; a quantifier with nothing
// before it, `\x` or `\u` without digits and a final backslash are literals;
// braces that do not begin with a number (`{,5}`, `{}`, `{x}`) drop their
// atom; a count reads at most three digits (`a{1000}` is 100 times `a`); an
// unknown POSIX class name never matches; a back-reference to an unknown name
// never matches; a recursion to an unknown name or number matches the empty
// string.
//
// Syntax, in brief. Escapes `\a \e \f \n \r \t \v`, `\xHH`, `\uHHHH` and
// `\x{...}`/`\u{...}` (the value's low 8 bits), `\Q...\E` quoting (`\L` and
// `\U` quote lower- or upper-casing ASCII letters). Classes `.`, `\w \W \s \S
// \d \D`, brackets with ranges, `^` negation and `[:name:]` POSIX classes, also
// outside brackets. Anchors `^ $ \A \z \Z \b \B \G`. Quantifiers `* + ? {n}
// {n,} {n,m}`, each followed by `?` (lazy) or `+` (possessive); only one
// quantifier applies (`a**` is `a*` and a literal `*`). Groups: `(...)`,
// named `(?<name>...)`, `(?'name'...)`, `(?P<name>...)`, non-capturing
// `(?:...)`, lookaround `(?=...)`, `(?!...)`, `(?<=...)`, `(?<!...)` (a
// lookbehind may have any length), atomic `(?>...)`, recursion `(?R)`,
// `(?n)`, `(?R<name>)`, conditionals `(?(n)yes|no)`, `(?(name)...)`,
// `(?(?=...)...)` and `(?(text)...)` (a lookahead for the text), comments
// `(?#...)`, inline options `(?imsg-imsg)` for the rest of the enclosing group
// and `(?imsg-imsg:...)` for a group of their own. Back-references `\n` (up to
// three digits), `\kn`, `\gn`, `\k<name>`, `\k'name'`, `\g<name>`,
// `\g'name'`.
//
// Groups. Unnamed groups are numbered 1, 2, ... in the order of their `(`;
// named groups are numbered after every unnamed one, in order of appearance,
// and groups whose names are equal (ASCII case ignored) share one number. A
// group named by a number (`(?<5>x)`) takes that number.
//
// Nesting. Groups of every kind, conditions included, nest at most
// NestingLimit deep, so that compilation never needs more than a small stack.
// The `(` that would open one level more ends the pattern there, as an
// unbalanced `)` does: nothing after it is compiled and the open groups close
// at the end.
//
// A RegexPattern owns every node it builds and frees them all, exactly once,
// when it compiles again, is cleared or is destroyed; pointers into the graph
// are valid until then. The pattern text is needed only during Compile. A
// RegexPattern and its nodes are used by one thread at a time.

#include "sorrel/system/regex_array.h"
#include "sorrel/system/regex_node.h"
#include "sorrel/system/regex_result.h"
#include "sorrel/system/regex_start.h"

#include <cstdint>

namespace Sorrel::System {

// The option word: given to RegexPattern::Compile and changed inside the
// pattern by inline options. Each node takes the options in force where it is
// built.
enum RegexOptions : int32_t {
  // `.` matches every byte; without it every byte but LF. Inline `s`.
  REGEX_DOT_ALL = 1,
  // `^` and `$` match at line starts and line ends. Inline `m`.
  REGEX_MULTILINE = 2,
  // `\G` tests the search start; without it `\G` matches everywhere. Inline
  // `g`.
  REGEX_SEARCH_ANCHOR = 4,
  // Literals, bracket classes and back-references ignore ASCII case. Inline
  // `i`.
  REGEX_CASELESS = 8,
  // Nodes consume the text backwards and the search runs from the end. No
  // inline letter: set for lookbehind content, cleared for lookahead content.
  REGEX_RIGHT_TO_LEFT = 16,
  // The lexer skips blanks (HT, LF, VT, FF, CR, space) and `#` comments up to
  // the line's end. Only Compile can set it.
  REGEX_EXTENDED = 32,
  // Compile takes none of the shortcuts it otherwise derives from the graph:
  // the search tries every position in turn instead of scanning for where a
  // match can start (sorrel/system/regex_start.h), and repeats call their
  // item for every iteration and may give back any. Results, groups and
  // positions are the same either way. Only Compile can set it.
  REGEX_NO_SHORTCUTS = 64,
};

constexpr RegexOptions operator|(RegexOptions left, RegexOptions right) {
  return static_cast<RegexOptions>(static_cast<int32_t>(left) | static_cast<int32_t>(right));
}
constexpr RegexOptions operator&(RegexOptions left, RegexOptions right) {
  return static_cast<RegexOptions>(static_cast<int32_t>(left) & static_cast<int32_t>(right));
}
constexpr RegexOptions operator~(RegexOptions options) {
  return static_cast<RegexOptions>(~static_cast<int32_t>(options));
}

// One lexer token.
struct RegexToken {
  unsigned char Char;
  // True when the token is syntax, false when it stands for the byte Char.
  // The end of the pattern is the token with Char 0 and Meta true.
  bool Meta;
  // Index of its first byte in the pattern, and the number of bytes it covers.
  int Position;
  int Length;
};

class RegexPattern {
public:
  // How deep groups of every kind may nest.
  static constexpr int NestingLimit = 250;

  // Compiles the pattern, read up to its NUL terminator; a null pattern
  // leaves the RegexPattern without a graph.
  explicit RegexPattern(const char* pattern = nullptr, RegexOptions options = RegexOptions{});
  ~RegexPattern();
  RegexPattern(const RegexPattern&) = delete;
  RegexPattern& operator=(const RegexPattern&) = delete;

  // Clears, then compiles `length` bytes of pattern (NUL bytes included);
  // with a null pattern nothing more happens. A negative length counts as 0.
  void Compile(const char* pattern, int length, RegexOptions options);
  // Frees every node and forgets the graph, the group table and the shared
  // nodes; the highest group number becomes 0.
  void Clear();

  // Searches `length` bytes of text for the first match, leftmost first: each
  // candidate position in turn, forward from `start` up to and including the
  // length, or, compiled with REGEX_RIGHT_TO_LEFT, backward from `start` down
  // to and including 0. At a position the first way of matching that the
  // nodes find in their order of trial wins (alternatives in written order,
  // greedy repeats longest first, lazy ones shortest first). A forward search
  // passes over the positions where the scan that Compile derived shows that
  // no match can start (StartScan).
  //
  // A negative start is 0 (right-to-left: the length); a start beyond the
  // length finds nothing (right-to-left: is the length). Without a graph
  // nothing matches. The search uses `state`, or one of its own when it is
  // null. There is no limit on backtracking: nested repeats can take time
  // exponential in the length.
  RegexResult Match(const char* text, int length, int start, RegexState* state = nullptr) const;

  // The root of the graph; null before a compilation and after Clear.
  const RegexNode* Top() const { return TopNode; }
  // The options given to Compile.
  RegexOptions Options() const { return CompileOptions; }
  // Where a match can start: every position before a compilation, after
  // Clear, and for patterns compiled with REGEX_RIGHT_TO_LEFT or
  // REGEX_NO_SHORTCUTS.
  const RegexStart& StartScan() const { return Start; }
  // The largest group number of the pattern; 0 when it has no group.
  int HighestGroup() const { return Highest; }
  // The group table: entry 0 is the top node, entry n (1 to GroupCount() - 1)
  // the group node of unnamed group n, and then the group node of each named
  // group in order of appearance. Entry is null outside the table.
  int GroupTableSize() const { return GroupTable.Size(); }
  const RegexNode* GroupTableEntry(int index) const {
    return index >= 0 && index < GroupTable.Size() ? GroupTable[index] : nullptr;
  }
  // The entries of the table before the named groups: the unnamed groups and
  // entry 0.
  int GroupCount() const { return UnnamedEntries; }

private:
  // Lexer.
  void Advance();
  bool Scan();
  bool Escape();
  bool Store(unsigned char c, bool meta, int length);
  int HexDigits(int at, int most) const;
  unsigned char HexByte(int at, int digits) const;
  // The index in the pattern of a byte found in it.
  int Offset(const void* byte) const;
  void EndPatternAt(int position);
  const RegexToken& Current() const { return Window[0]; }
  const RegexToken& Next() const { return Window[1]; }
  const RegexToken& AfterNext() const { return Window[2]; }

  // Grammar. Nested groups recurse through ParseAlternation,
  // ParseConcatenation, ParseQuantified, ParseAtom and ParseGroup (and
  // ParseCapturingGroup, ParseConditional or ParseInlineOptions); the steps
  // marked noinline keep their locals off the stack of that recursion.
  RegexNode* ParseAlternation(RegexOptions options);
  RegexNode* ParseConcatenation(RegexOptions* options);
  RegexNode* ParseQuantified(RegexOptions* options);
  RegexNode* ParseAtom(RegexOptions* options);
  [[gnu::noinline]] RegexNode* ParseLiteral(RegexOptions options);
  [[gnu::noinline]] void ReadCount(int& minimum, int& maximum);
  RegexNode* ParseAnchor(RegexOptions options);
  RegexNode* SharedNode(int index);

  // Classes, back-references and groups.
  RegexNode* ParseClass(RegexOptions options);
  RegexNode* ParsePosixClass(RegexOptions options);
  RegexNode* ParseBackReference(RegexOptions options);
  RegexNode* ParseGroup(RegexOptions* options);
  RegexNode* CloseGroup(RegexNode* group);
  ConcatNode* ParseCapturingGroup(GroupMarkNode* opening, RegexOptions options);
  [[gnu::noinline]] GroupMarkNode* OpenNamedGroup(unsigned char terminator);
  RegexNode* ParseRecursion(bool written);
  RegexNode* ParseConditional(RegexOptions* options);
  RegexNode* ParseInlineOptions(RegexOptions* options);
  void ReadUntil(unsigned char terminator, bool meta, RegexArray<char>& text);
  bool EnterGroup();
  void LeaveGroup() { --Depth; }

  // Numbering and resolution, after parsing.
  void NumberGroups();
  // The shortcuts, once the graph is complete.
  void TakeShortcuts();
  int GroupNumberOfName(const RegexArray<char>& name) const;

  template <typename Node, typename... Arguments> Node* Make(Arguments... arguments);

  RegexNode* TopNode = nullptr;
  RegexOptions CompileOptions = RegexOptions{};
  int Highest = 0;
  int UnnamedEntries = 0;
  // Every node created, in creation order; each is deleted once, by Clear.
  RegexArray<RegexNode*> Nodes;
  RegexArray<RegexNode*> GroupTable;
  RegexArray<RecursionNode*> Recursions;
  // The named groups, in order of appearance. A group named by a number has
  // dropped its name and is not Named: no name finds it.
  struct NamedGroup {
    ConcatNode* Group;
    bool Named;
  };
  RegexArray<NamedGroup> NamedGroups;
  RegexArray<BackReferenceNode*> NamedReferences;
  // Conditionals whose condition text is not a number.
  RegexArray<ConditionalNode*> NamedConditions;
  // Created on first use, at most once each.
  RegexNode* Shared[17] = {};
  RegexStart Start;

  // Compilation state, valid during Compile only.
  const char* Pattern = nullptr;
  int Length = 0;
  // Current, next and after-next token.
  RegexToken Window[3] = {};
  // Index of the next unread pattern byte.
  int Position = 0;
  // How many `[` are open: decides whether a byte is syntax.
  int ClassDepth = 0;
  // Between `\Q`, `\L` or `\U` and `\E`; QuoteCase folds quoted letters.
  bool Quoting = false;
  unsigned char (*QuoteCase)(unsigned char c) = nullptr;
  // Groups open around the one being parsed.
  int Depth = 0;
};

} // namespace Sorrel::System
