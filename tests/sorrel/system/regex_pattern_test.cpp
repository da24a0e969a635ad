/*
 * Checks the graph that a pattern compiles to, rather than what it matches. A describer walks the
 * graph from its top node and writes it as one line, which the table rows compare with the
 * expected text. Very deep graphs are instead counted by node kind with an explicit stack. The
 * nodes belong to the pattern object, so a description has to be made before that object is
 * recompiled, cleared or destroyed.
 */
#include "sorrel/system/regex_pattern.h"

#include "support/regex_text.h"
#include "support/small_stack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace Sorrel::System;
using namespace std::string_view_literals;
using Sorrel::Test::Compile;

namespace {

// A byte as the graph descriptions show it: printable ASCII as it is, the
// others and the backslash as \xHH.
std::string Byte(unsigned char c) {
  // A space is escaped too, because spaces separate the parts of a description.
  if (c > 0x20 && c < 0x7F && c != '\\')
    return std::string(1, static_cast<char>(c));
  // Four characters for the escape and one for the terminator.
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", c);
  return text;
}

// Goes by the stored size, so a zero byte inside a literal shows as \x00 instead of ending the
// text.
std::string Bytes(const RegexArray<char>& text) {
  std::string bytes;
  for (int index = 0; index < text.Size(); ++index)
    bytes += Byte(static_cast<unsigned char>(text[index]));
  return bytes;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts)
    joined += (joined.empty() ? "" : " ") + part;
  return joined;
}

// A range of one byte looks the same as a single byte. A reversed range such as z-a is printed as
// it is stored.
std::string Range(unsigned char low, unsigned char high) {
  return low == high ? Byte(low) : Byte(low) + "-" + Byte(high);
}

// The members of a POSIX class, as ranges of consecutive bytes.
std::string Members(RegexCharacterTest test) {
  std::vector<std::string> ranges;
  // The counter is an int because an unsigned char could never reach 256 and the loop would not
  // end.
  for (int c = 0; c < 256; ++c) {
    if (!test(static_cast<unsigned char>(c)))
      continue;
    int last = c;
    // The test against 255 comes first; without it, 256 would be cut to 0 and the run could carry
    // on from the beginning.
    while (last < 255 && test(static_cast<unsigned char>(last + 1)))
      ++last;
    ranges.push_back(Range(static_cast<unsigned char>(c), static_cast<unsigned char>(last)));
    // The loop's increment then resumes behind the run just written.
    c = last;
  }
  return Join(ranges);
}

// The compiled graph in one line:
//   ~                 the empty node
//   'ab'i 'ab'r       a literal; i caseless, r right-to-left
//   [^a-c x [0-9]]r   a class: ^ negated, ranges, single bytes, sub-classes
//   {A-Z a-z} {none}  a POSIX class by its members; {^...} negated
//   cat(x y)r alt(x y)
//   x{3} x{0,1} x{1,} x{0,}? x{0,}+   repeat, greedy, lazy, possessive
//   (2<n>:x)r         a group node: number, name, content
//   <2 2>             a group mark outside a well-formed group node
//   \1i \-3<name>     a back-reference: number, name, flags
//   \A \z \Z ^ $ \b \B \G             anchors, search start
//   (?=x) (?!x) (?>x) lookaround, atomic
//   (?1<n>->#1)       a recursion and its target: #entry of the group
//                     table, top, or - for none
//   (?(1 "1" cond)yes|no)             a conditional: number, text, node
class Describer {
public:
  explicit Describer(const RegexPattern& pattern) : Pattern(pattern) {}

  // The node kind decides which concrete type the node is cast to, so the two must agree. A null
  // node or an unknown kind gives a marker text, which makes the comparison fail readably. The
  // walk follows content but not recursion targets; otherwise a group that calls itself would
  // never finish.
  std::string operator()(const RegexNode* node) const {
    if (node == nullptr)
      return "null";
    switch (node->NodeKind) {
    case REGEX_EMPTY_NODE:
      return "~";
    case REGEX_LITERAL_NODE: {
      const auto* literal = static_cast<const LiteralNode*>(node);
      return "'" + Bytes(literal->Text) + "'" + Flags(literal->Caseless, literal->RightToLeft);
    }
    case REGEX_CLASS_NODE: {
      const auto* set = static_cast<const ClassNode*>(node);
      std::vector<std::string> members;
      // Members are written by sort and not in pattern order: ranges, single bytes, then
      // sub-classes. "[x[:digit:]-]" therefore shows as "[x - {0-9}]".
      for (int index = 0; index < set->Ranges.Size(); ++index)
        members.push_back(Range(set->Ranges[index].Low, set->Ranges[index].High));
      for (int index = 0; index < set->Singles.Size(); ++index)
        members.push_back(Byte(set->Singles[index]));
      for (int index = 0; index < set->Nodes.Size(); ++index)
        members.push_back((*this)(set->Nodes[index]));
      return std::string("[") + (set->Positive ? "" : "^") + Join(members) + "]" +
             Flags(false, set->RightToLeft);
    }
    case REGEX_POSIX_CLASS_NODE: {
      // An unknown class name leaves no test function, which shows as "none".
      const auto* posix = static_cast<const PosixClassNode*>(node);
      return std::string("{") + (posix->Positive ? "" : "^") +
             (posix->Test ? Members(posix->Test) : "none") + "}" + Flags(false, posix->RightToLeft);
    }
    case REGEX_CONCAT_NODE:
      return Concat(static_cast<const ConcatNode*>(node));
    case REGEX_ALTERNATION_NODE: {
      const auto* alternation = static_cast<const AlternationNode*>(node);
      return "alt(" + List(alternation->Alternatives) + ")";
    }
    case REGEX_REPEAT_NODE: {
      // Exact counts have a kind of their own without greediness, so "x{2}?" and "x{2}+" both show
      // as 'x'{2}. "c{5,2}", with its maximum below its minimum, also ends up here, with a count
      // of 5.
      const auto* repeat = static_cast<const RepeatNode*>(node);
      return (*this)(repeat->Item) + "{" + std::to_string(repeat->Count) + "}";
    }
    case REGEX_GREEDY_REPEAT_NODE:
      return Ranged(node, "");
    case REGEX_LAZY_REPEAT_NODE:
      return Ranged(node, "?");
    case REGEX_POSSESSIVE_REPEAT_NODE:
      return Ranged(node, "+");
    case REGEX_GROUP_MARK_NODE: {
      // A mark gets here only when Concat has not folded it into a group text, so a lone mark in a
      // description points to a group with an unexpected shape.
      const auto* mark = static_cast<const GroupMarkNode*>(node);
      const std::string number = std::to_string(mark->Number);
      return mark->Closing ? number + ">" : "<" + number + Name(mark->Name);
    }
    case REGEX_BACK_REFERENCE_NODE: {
      const auto* reference = static_cast<const BackReferenceNode*>(node);
      return "\\" + std::to_string(reference->Number) + Name(reference->Name) +
             Flags(reference->Caseless, reference->RightToLeft);
    }
    case REGEX_ANCHOR_NODE: {
      const auto* anchor = static_cast<const AnchorNode*>(node);
      // Without the multiline option, ^ and $ compile to the whole-text anchors and show as \A and
      // \z. The two line anchors appear when that option is on. Positive matters only for the word
      // boundary.
      switch (anchor->Anchor) {
      case REGEX_START_OF_TEXT:
        return "\\A";
      case REGEX_END_OF_TEXT:
        return "\\z";
      case REGEX_END_BEFORE_FINAL_BREAK:
        return "\\Z";
      case REGEX_START_OF_LINE:
        return "^";
      case REGEX_END_OF_LINE:
        return "$";
      case REGEX_WORD_BOUNDARY:
        return anchor->Positive ? "\\b" : "\\B";
      }
      return "anchor?";
    }
    case REGEX_SEARCH_START_NODE:
      return "\\G";
    case REGEX_LOOKAROUND_NODE: {
      // Lookbehind has no notation of its own. It is recognised by the r flags inside, as in
      // (?!'b'r) for "(?<!b)".
      const auto* lookaround = static_cast<const LookaroundNode*>(node);
      return std::string(lookaround->Positive ? "(?=" : "(?!") + (*this)(lookaround->Item) + ")";
    }
    case REGEX_ATOMIC_NODE:
      return "(?>" + (*this)(static_cast<const AtomicNode*>(node)->Item) + ")";
    case REGEX_RECURSION_NODE: {
      const auto* recursion = static_cast<const RecursionNode*>(node);
      return "(?" + std::to_string(recursion->Number) + Name(recursion->Name) + "->" +
             Target(recursion->Target) + ")";
    }
    case REGEX_CONDITIONAL_NODE: {
      const auto* conditional = static_cast<const ConditionalNode*>(node);
      std::vector<std::string> condition;
      // A condition may have a number, a text and a node, and each part is shown only if present.
      // "(?(1)b|c)" gives 1 "1", while "(?(n)b)" without a group n has no number and tests a
      // lookahead for the text instead.
      if (conditional->Number >= 0)
        condition.push_back(std::to_string(conditional->Number));
      if (conditional->Text.Size() > 0)
        condition.push_back("\"" + Bytes(conditional->Text) + "\"");
      if (conditional->Condition)
        condition.push_back((*this)(conditional->Condition));
      // A missing no branch prints no bar, which keeps it apart from an empty branch, shown as |~.
      return "(?(" + Join(condition) + ")" + (*this)(conditional->Yes) +
             (conditional->No ? "|" + (*this)(conditional->No) : "") + ")";
    }
    }
    return "kind?";
  }

private:
  static std::string Flags(bool caseless, bool rightToLeft) {
    return std::string(caseless ? "i" : "") + (rightToLeft ? "r" : "");
  }

  static std::string Name(const RegexArray<char>& name) {
    return name.Size() > 0 ? "<" + Bytes(name) + ">" : "";
  }

  std::string List(const RegexArray<RegexNode*>& nodes) const {
    std::vector<std::string> parts;
    for (int index = 0; index < nodes.Size(); ++index)
      parts.push_back((*this)(nodes[index]));
    return Join(parts);
  }

  std::string Ranged(const RegexNode* node, const char* suffix) const {
    // The three ranged kinds share this node type, so the caller supplies the suffix that tells
    // them apart.
    const auto* repeat = static_cast<const RangeRepeatNode*>(node);
    // The node stores how many repeats may follow the minimum: for "b{2,5}" that is 2 and 3, which
    // add up to 5. The sum is taken in 64 bits so that large values cannot overflow. An open end
    // is recognised by the sum, not by Extra alone.
    const int64_t maximum = int64_t{repeat->Minimum} + repeat->Extra;
    return (*this)(repeat->Item) + "{" + std::to_string(repeat->Minimum) + "," +
           (maximum == REGEX_UNBOUNDED ? "" : std::to_string(maximum)) + "}" + suffix;
  }

  // A group node shows as (number<name>:content); any other concatenation,
  // marks included, item by item.
  std::string Concat(const ConcatNode* concat) const {
    // The opening mark is the one that matching meets first, so right to left it stands at index 2
    // and the closing one at index 0. Other items keep their pattern order: "(?<=(a)b)" still
    // lists 'a' before 'b'. The content is at index 1 in both directions.
    const std::string flags = Flags(false, concat->RightToLeft);
    if (concat->Nodes.Size() == 3) {
      const RegexNode* first = concat->Nodes[concat->RightToLeft ? 2 : 0];
      const RegexNode* last = concat->Nodes[concat->RightToLeft ? 0 : 2];
      if (first->NodeKind == REGEX_GROUP_MARK_NODE && last->NodeKind == REGEX_GROUP_MARK_NODE) {
        const auto* opening = static_cast<const GroupMarkNode*>(first);
        const auto* closing = static_cast<const GroupMarkNode*>(last);
        // Both numbers must agree and the closing mark must carry no name. Anything else is
        // written out item by item, so a wrongly built group stays visible.
        if (!opening->Closing && closing->Closing && opening->Number == closing->Number &&
            closing->Name.Size() == 0)
          return "(" + std::to_string(opening->Number) + Name(opening->Name) + ":" +
                 (*this)(concat->Nodes[1]) + ")" + flags;
      }
    }
    return "cat(" + List(concat->Nodes) + ")" + flags;
  }

  std::string Target(const RegexNode* target) const {
    if (target == nullptr)
      return "-";
    // Entry 0 is the top node and is left to the last line, which writes "top". Targets are
    // compared by address and never read, so a pointer to a node outside the table shows as "?".
    for (int entry = 1; entry < Pattern.GroupTableSize(); ++entry)
      if (Pattern.GroupTableEntry(entry) == target)
        return "#" + std::to_string(entry);
    return target == Pattern.Top() ? "top" : "?";
  }

  // Only a reference is kept, so the pattern has to outlive the describer.
  const RegexPattern& Pattern;
};

std::string Graph(const RegexPattern& pattern) { return Describer(pattern)(pattern.Top()); }

// The pattern is a view with its own length, so a row can hold a zero byte, which a plain C string
// would cut off. Highest is the expected highest group number and stays 0 for patterns without
// groups.
struct Row {
  std::string_view Pattern;
  const char* Graph;
  int Highest = 0;
  RegexOptions Options = {};
};

constexpr RegexOptions Extended = REGEX_EXTENDED;

// The nodes that hang below a node: items, alternatives, class members,
// conditions and branches; not the target of a recursion.
std::vector<const RegexNode*> Children(const RegexNode* node) {
  // The node must not be null. Children are gathered in stored order, and a node shared by two
  // parents is returned for each of them.
  std::vector<const RegexNode*> children;
  auto add = [&children](const RegexArray<RegexNode*>& nodes) {
    for (int index = 0; index < nodes.Size(); ++index)
      children.push_back(nodes[index]);
  };
  switch (node->NodeKind) {
  case REGEX_CLASS_NODE:
    add(static_cast<const ClassNode*>(node)->Nodes);
    break;
  case REGEX_CONCAT_NODE:
    add(static_cast<const ConcatNode*>(node)->Nodes);
    break;
  case REGEX_ALTERNATION_NODE:
    add(static_cast<const AlternationNode*>(node)->Alternatives);
    break;
  case REGEX_REPEAT_NODE:
    children.push_back(static_cast<const RepeatNode*>(node)->Item);
    break;
  case REGEX_GREEDY_REPEAT_NODE:
  case REGEX_LAZY_REPEAT_NODE:
  case REGEX_POSSESSIVE_REPEAT_NODE:
    children.push_back(static_cast<const RangeRepeatNode*>(node)->Item);
    break;
  case REGEX_LOOKAROUND_NODE:
    children.push_back(static_cast<const LookaroundNode*>(node)->Item);
    break;
  case REGEX_ATOMIC_NODE:
    children.push_back(static_cast<const AtomicNode*>(node)->Item);
    break;
  case REGEX_CONDITIONAL_NODE: {
    const auto* conditional = static_cast<const ConditionalNode*>(node);
    // The condition node and the no branch may be missing, so null children are dropped here and
    // the callers need not test for them.
    for (const RegexNode* child : {conditional->Condition, conditional->Yes, conditional->No})
      if (child != nullptr)
        children.push_back(child);
    break;
  }
  // Leaves end up here, and so does the recursion node: following its target would send CountKind
  // round in circles.
  default:
    break;
  }
  return children;
}

// How many nodes of the kind lie under the top node, counted along every way
// that reaches them; walks without recursion, as the graphs may be deep.
int CountKind(const RegexPattern& pattern, RegexNodeKind kind) {
  int count = 0;
  // The top node must exist, so the pattern has to hold a compiled graph.
  std::vector<const RegexNode*> pending{pattern.Top()};
  while (!pending.empty()) {
    const RegexNode* node = pending.back();
    pending.pop_back();
    count += node->NodeKind == kind ? 1 : 0;
    for (const RegexNode* child : Children(node))
      pending.push_back(child);
  }
  return count;
}

} // namespace

// Every row compiles on the same RegexPattern, so that under AddressSanitizer
// each recompilation and the destruction show that every node, shared,
// dropped or unreachable, is freed exactly once.
TEST(RegexPattern, CompilesPatternsToTheirGraphs) {
  // A quantifier binds only the last byte of a literal run, which splits "ab*" into 'a' and
  // 'b'{0,}. An inline option group leaves an empty node in its place, hence the ~ at the start of
  // many rows. Caseless ranges gain the other case of the letters they contain: "[X-c]" holds X to
  // Z and a to c, so x-z and A-C are added, while "[A-z]" already has both cases and gains
  // nothing. A name that no group carries gets the number -3.
  const Row rows[] = {
      // Quantifiers and literal runs.
      {""sv, "~"},
      {"a{1000}"sv, "'a'{100}"},
      {"a{,3}"sv, "~"},
      {"a{x}"sv, "~"},
      {"a{}b"sv, "cat(~ 'b')"},
      {"a{0}?b"sv, "cat(~ 'b')"},
      {"x{2}?"sv, "'x'{2}"},
      {"x{2}+"sv, "'x'{2}"},
      {"a**"sv, "cat('a'{0,} '*')"},
      {"ab*"sv, "cat('a' 'b'{0,})"},
      {"ab+?c?+"sv, "cat('a' 'b'{1,}? 'c'{0,1}+)"},
      {"a{2,}b{ 2 , 5 }c{5,2}d{2,x}"sv, "cat('a'{2,} 'b'{2,5} 'c'{5} 'd'{2,})"},
      {"a{2"sv, "'a'{2}"},
      {"*a+"sv, "cat('*' 'a'{1,})"},
      {"{2}"sv, "cat('{2' '}')"},
      {"?"sv, "'?'"},
      // Inline options: for the rest of the group, its later alternatives
      // included, or for a group of their own; never extended.
      {"(?i)ab|cd"sv, "alt(cat(~ 'ab'i) 'cd'i)"},
      {"a(?i)b|c"sv, "alt(cat('a' ~ 'b'i) 'c'i)"},
      {"(?i:a)b"sv, "cat('a'i 'b')"},
      {"(a(?i)b)c"sv, "cat((1:cat('a' ~ 'b'i)) 'c')", 1},
      {"(?im-i)^."sv, "cat(~ ^ [^\\x0a])"},
      {"(?s).(?-s)."sv, "cat(~ [^] ~ [^\\x0a])"},
      {"(?x) a"sv, "cat(~ '\\x20a')"},
      {"(?gm-x:\\G$)"sv, "cat(\\G $)"},
      {"(?i(a))"sv, "(1:'a'i)", 1},
      // The pattern ends at an unbalanced `)`.
      {"ab)cd"sv, "'ab'"},
      {"a|)b"sv, "alt('a' ~)"},
      // Escapes and quoting.
      {"\\u0141"sv, "'A'"},
      {"\\x41\\x4a\\x4"sv, "'AJ\\x04'"},
      {"\\x\\u\\xg"sv, "'xuxg'"},
      {"\\x{41}\\u{}\\u{1234567890}z"sv, "'A\\x00xz'"},
      {"\\a\\e\\f\\n\\r\\t\\v"sv, "'\\x07\\x1b\\x0c\\x0a\\x0d\\x09\\x0b'"},
      {"\\.\\(\\\\\\{\\y"sv, "'.(\\x5c{y'"},
      {"a\\"sv, "'a\\x5c'"},
      {"a\\x00b"sv, "'a\\x00b'"},
      {"a\0b"sv, "'a\\x00b'"},
      {"\\Qa.b"sv, "'a.b'"},
      {"\\Qa*\\E*"sv, "cat('a' '*'{0,})"},
      {"\\LAB\\E\\UcD"sv, "'abCD'"},
      {"a\\Eb"sv, "'ab'"},
      // Extended, given to Compile: blanks and comments vanish, in classes
      // too.
      {"a b # comment\n c\t"sv, "'abc'", 0, Extended},
      {"[a b]#c"sv, "[a b]", 0, Extended},
      {"a#b"sv, "'a#b'"},
      // Comments.
      {"(?#c)a(?#c"sv, "'a'"},
      {"[a(?#])]"sv, "[a]"},
      // Anchors.
      {"^$\\A\\z\\Z\\b\\B\\G"sv, "cat(\\A \\z \\A \\z \\Z \\b \\B ~)"},
      {"^$\\G"sv, "cat(^ $ \\G)", 0, REGEX_MULTILINE | REGEX_SEARCH_ANCHOR},
      // Class escapes and their right-to-left twins.
      {"\\w\\W\\d\\D"sv, "cat([A-Z a-z 0-9 _] [^A-Z a-z 0-9 _] [0-9] [^0-9])"},
      {"\\s\\S"sv, "cat([\\x20 \\x09 \\x0d \\x0a] [^\\x20 \\x09 \\x0d \\x0a])"},
      {"(?<=\\s\\S.)"sv,
       "(?=cat([\\x20 \\x09 \\x0d \\x0a \\x0c \\x0b]r [^\\x20 \\x09 \\x0d \\x0a \\x0c \\x0b]r "
       "[^\\x0a]r)r)"},
      {"."sv, "[^]", 0, REGEX_DOT_ALL},
      // Bracket classes.
      {"[a-]"sv, "[a -]"},
      {"[-a]"sv, "[- a]"},
      {"[\\d-z]"sv, "[- z [0-9]]"},
      {"[z-a]"sv, "[z-a]"},
      {"[]"sv, "[]"},
      {"[^]"sv, "[^]"},
      {"[^^a-c]"sv, "[^a-c ^]"},
      {"[--a]"sv, "[--a]"},
      {"[\\x01-\\xff]"sv, "[\\x01-\\xff]"},
      {"[\\b\\A\\k\\1\\Gx]"sv, "[\\x08 A k \\x5c 1 x]"},
      {"[a.$)|*]"sv, "[a . $ ) | *]"},
      {"[ab"sv, "[a b]"},
      {"[a[b]"sv, "[a [ b]"},
      // POSIX classes, inside brackets and out.
      {"[:alpha:]"sv, "{A-Z a-z}"},
      {"[[:^digit:]]"sv, "[{^0-9}]"},
      {"[:^digit:]"sv, "{^0-9}"},
      {"[:nope:][[:^nope:]]"sv, "cat({none} [{^none}])"},
      {"[:xdigit]"sv, "{none}"},
      {"[:alnum:][:ascii:][:cntrl:][:lower:][:upper:]"sv,
       "cat({0-9 A-Z a-z} {\\x00-\\x7f} {\\x00-\\x1f \\x7f} {a-z} {A-Z})"},
      {"[:graph:][:print:][:xdigit:]"sv, "cat({!-~} {\\x20-~} {0-9 A-F a-f})"},
      {"[:punct:][:space:][:blank:]"sv, "cat({!-/ :-@ [-` {-~} {\\x09-\\x0d \\x20} {\\x09 \\x20})"},
      {"[x[:digit:]-]"sv, "[x - {0-9}]"},
      // Caseless classes hold both cases of their letters; sub-classes are
      // not folded.
      {"(?i)[a-c]"sv, "cat(~ [a-c A-C])"},
      {"(?i)[X-c]"sv, "cat(~ [X-c x-z A-C])"},
      {"(?i)[A-z]"sv, "cat(~ [A-z])"},
      {"(?i)[a-cb]"sv, "cat(~ [a-c A-C b])"},
      {"(?i)[k\\xe9aA]"sv, "cat(~ [k \\xe9 a A K])"},
      {"(?i)[[:upper:]\\d]"sv, "cat(~ [{A-Z} [0-9]])"},
      {"(?i)[^z-a]"sv, "cat(~ [^z-a])"},
      {"[a-c]"sv, "[a-c A-C]", 0, REGEX_CASELESS},
      // Groups: numbering and names.
      {"(a)((b)c)"sv, "cat((1:'a') (2:cat((3:'b') 'c')))", 3},
      {"(?<n>x)(y)"sv, "cat((2<n>:'x') (1:'y'))", 2},
      {"(?<a>x)(?<A>y)"sv, "cat((1<a>:'x') (1<A>:'y'))", 1},
      {"(?'n'a)(?P<m>b)(?P'o'c)(?Pxp>d)"sv, "cat((1<n>:'a') (2<m>:'b') (3<o>:'c') (4<p>:'d'))", 4},
      {"(?<5>a)(b)"sv, "cat((5:'a') (1:'b'))", 5},
      {"(?< 2 >a)(b)(c)"sv, "cat((2:'a') (1:'b') (2:'c'))", 2},
      {"(?<1234>a)"sv, "(1<1234>:'a')", 1},
      {"(?<>a)(?<>b)"sv, "cat((1:'a') (1:'b'))", 1},
      {"(a"sv, "(1:'a')", 1},
      {"(?<n"sv, "(1<n>:~)", 1},
      {"()"sv, "(1:~)", 1},
      {"(?:a|b)c"sv, "cat(alt('a' 'b') 'c')"},
      {"(?<=(a)b)"sv, "(?=cat((1:'a'r)r 'b'r)r)", 1},
      // Lookaround and atomic groups; a lookbehind may have any length.
      {"(?=(a))"sv, "(?=(1:'a'))", 1},
      {"(?!a)(?<!b)"sv, "cat((?!'a') (?!'b'r))"},
      {"(?<=ab+)c"sv, "cat((?=cat('a'r 'b'r{1,})r) 'c')"},
      {"(?<=a(?=b))"sv, "(?=cat('a'r (?='b'))r)"},
      {"(?>a*)"sv, "(?>'a'{0,})"},
      // Back-references.
      {"(a)\\1"sv, "cat((1:'a') \\1)", 1},
      {"\\1234\\0\\012"sv, "cat(\\123 '4' \\0 \\12)"},
      {"\\k\\g12\\k1"sv, "cat(\\0 \\12 \\1)"},
      {"\\k<nope>"sv, "\\-3<nope>"},
      {"(?<n>a)\\k<N>\\g'n'\\k< 7 >\\k<>"sv, "cat((1<n>:'a') \\1<N> \\1<n> \\7 \\0)", 1},
      {"(?i)(a)\\1"sv, "cat(~ (1:'a'i) \\1i)", 1},
      {"(?<=(a)\\1)"sv, "(?=cat((1:'a'r)r \\1r)r)", 1},
      {"\\k<a"sv, "\\-3<a>"},
      // Recursion; numbers that no group carries have no target.
      {"(a(?1)?b)"sv, "(1:cat('a' (?1->#1){0,1} 'b'))", 1},
      {"(?R)(?0)(?R 1)"sv, "cat((?0->top) (?0->top) (?1->-))"},
      {"(?R1)(a)"sv, "cat((?1->#1) (1:'a'))", 1},
      {"(? 2x)(a)(b)"sv, "cat((?2->#2) (1:'a') (2:'b'))", 2},
      {"(?5)(a)"sv, "cat((?5->-) (1:'a'))", 1},
      {"(?<5>a)(?3)"sv, "cat((5:'a') (?3->-))", 5},
      {"(?R<n>)(?<n>a)(?R'N'x)"sv, "cat((?1<n>->#1) (1<n>:'a') (?1<N>->#1))", 1},
      {"(?R<x>)(?R<2>)(a)(b)"sv, "cat((?-3<x>->-) (?2->#2) (1:'a') (2:'b'))", 2},
      {"(?Rabc)"sv, "(?0->top)"},
      // Conditionals.
      {"(a)?(?(1)b|c)"sv, "cat((1:'a'){0,1} (?(1 \"1\")'b'|'c'))", 1},
      {"(?<n>a)(?(n)b)"sv, "cat((1<n>:'a') (?(1 \"n\")'b'))", 1},
      {"(?(n)b)"sv, "(?(\"n\" (?='n'))'b')"},
      {"(?(N)b)(?<n>a)"sv, "cat((?(1 \"N\")'b') (1<n>:'a'))", 1},
      {"(?(abc)x|y|z)"sv, "(?(\"abc\" (?='abc'))'x'|alt('y' 'z'))"},
      {"(?(<name>)x)"sv, "(?(\"<name>\" (?='<name>'))'x')"},
      {"(?(?=x)a|b)"sv, "(?((?='x'))'a'|'b')"},
      {"(?(?<!x)a)"sv, "(?((?!'x'r))'a')"},
      {"(?( 12 )a)"sv, "(?(12 \"\\x2012\\x20\")'a')"},
      {"(?(a|(b))c)"sv, "(?(\"a|(b)\" (?=alt('a' (1:'b'))))'c')", 1},
      {"(?(1)a(?i)b|c)"sv, "(?(1 \"1\")cat('a' ~ 'b'i)|'c'i)"},
      {"(?(1"sv, "(?(1 \"1\")~)"},
      // Inline letters and blanks before a number.
      {"(?-)a"sv, "cat(~ 'a')"},
  };
  RegexPattern pattern;
  for (const Row& row : rows) {
    Compile(pattern, row.Pattern, row.Options);
    const std::string shown(row.Pattern);
    // The pattern goes into the message because all rows fail at the same place.
    EXPECT_EQ(Graph(pattern), row.Graph) << shown;
    // Checked separately because it is not a count of groups: "(?<5>a)(b)" has two groups, and its
    // highest number is 5.
    EXPECT_EQ(pattern.HighestGroup(), row.Highest) << shown;
  }
}

TEST(RegexPattern, GroupTableHoldsUnnamedGroupsThenNamedOnes) {
  // The unnamed groups y, (w) and w take 1 to 3. The names n and N are equal apart from case and
  // share number 4, but each keeps its own table entry. With the top node at 0 that makes six
  // entries for four group numbers.
  RegexPattern pattern("(?<n>x)(y)(?<N>z)((w))");
  const Describer describe(pattern);
  ASSERT_EQ(pattern.GroupTableSize(), 6);
  EXPECT_EQ(pattern.GroupCount(), 4);
  EXPECT_EQ(pattern.GroupTableEntry(0), pattern.Top());
  std::vector<std::string> entries;
  for (int entry = 1; entry < pattern.GroupTableSize(); ++entry)
    entries.push_back(describe(pattern.GroupTableEntry(entry)));
  // Entry and number part ways at the repeated name: entry 5 holds a group with number 4.
  EXPECT_EQ(entries, (std::vector<std::string>{"(1:'y')", "(2:(3:'w'))", "(3:'w')", "(4<n>:'x')",
                                               "(4<N>:'z')"}));
  EXPECT_EQ(pattern.HighestGroup(), 4);
  // The first index past the end and a negative one both give null.
  EXPECT_EQ(pattern.GroupTableEntry(6), nullptr);
  EXPECT_EQ(pattern.GroupTableEntry(-1), nullptr);
}

TEST(RegexPattern, NullPatternAndClearLeaveNoGraph) {
  RegexPattern empty;
  // A pattern that was never compiled has no top node at all, unlike the empty pattern, whose
  // graph is one empty node.
  EXPECT_EQ(empty.Top(), nullptr);
  EXPECT_EQ(empty.GroupTableSize(), 0);

  RegexPattern pattern("(a)(?<n>b)", REGEX_CASELESS);
  EXPECT_EQ(pattern.Options(), REGEX_CASELESS);
  EXPECT_EQ(pattern.HighestGroup(), 2);
  pattern.Clear();
  EXPECT_EQ(pattern.Top(), nullptr);
  EXPECT_EQ(pattern.HighestGroup(), 0);
  EXPECT_EQ(pattern.GroupTableSize(), 0);

  pattern.Compile("(a)", 3, REGEX_MULTILINE);
  // A null pattern drops the graph of the compilation before it but still takes over the new
  // options. The length of 3 has no effect.
  pattern.Compile(nullptr, 3, REGEX_DOT_ALL);
  EXPECT_EQ(pattern.Top(), nullptr);
  EXPECT_EQ(pattern.HighestGroup(), 0);
  EXPECT_EQ(pattern.Options(), REGEX_DOT_ALL);

  // A negative length is the empty pattern.
  pattern.Compile("abc", -1, RegexOptions{});
  EXPECT_EQ(Graph(pattern), "~");
}

TEST(RegexPattern, ConstructorReadsUpToTheTerminatorAndCompileReadsTheLength) {
  const char text[] = "ab\0cd";
  // The temporary pattern lives until the end of the full expression, so the graph is still there
  // while its text is made.
  EXPECT_EQ(Graph(RegexPattern(text)), "'ab'");
  RegexPattern pattern;
  // The five bytes include the zero in the middle, which becomes part of the literal.
  pattern.Compile(text, 5, RegexOptions{});
  EXPECT_EQ(Graph(pattern), "'ab\\x00cd'");
  pattern.Compile(text, 1, RegexOptions{});
  EXPECT_EQ(Graph(pattern), "'a'");
}

// Compilation is recursive descent: the nesting limit keeps it inside a small
// stack whatever the pattern, in every build.
TEST(RegexPatternConcurrency, DeepNestingCompilesOnASmallStackAndEndsAtTheLimit) {
  // Unit is repeated to build the text, Kind is the node kind to count, and Nested is the number
  // expected. A capturing group counts twice for each level, once for its opening mark and once
  // for its closing mark. A conditional uses two levels, which halves its number.
  struct Case {
    const char* Unit;
    RegexNodeKind Kind;
    int Nested;
  };
  const int limit = RegexPattern::NestingLimit;
  // A non-capturing group leaves no node of its own: its literal counts the
  // levels. A condition's parenthesis is a level of its own.
  for (const Case& c :
       {Case{"(", REGEX_GROUP_MARK_NODE, 2 * limit}, Case{"(?:", REGEX_EMPTY_NODE, 1},
        Case{"(?:a", REGEX_LITERAL_NODE, limit}, Case{"(?=", REGEX_LOOKAROUND_NODE, limit},
        Case{"(?(", REGEX_CONDITIONAL_NODE, limit / 2},
        Case{"(?<n>", REGEX_GROUP_MARK_NODE, 2 * limit}}) {
    std::string text;
    // None of these groups is closed. The end of the pattern closes those within the limit, so
    // their nodes are all present to be counted.
    for (int level = 0; level < 100000; ++level)
      text += c.Unit;
    RegexPattern pattern;
    // Just the compilation runs on the 1 MB stack. The count comes afterwards and uses no
    // recursion, so the depth of the graph does not matter to it.
    ASSERT_TRUE(Sorrel::Test::RunOnStack(1 << 20, [&] { Compile(pattern, text); })) << c.Unit;
    EXPECT_EQ(CountKind(pattern, c.Kind), c.Nested) << c.Unit;
  }
}

TEST(RegexPattern, NestingLimitEndsThePatternAtTheGroupBeyondIt) {
  const int limit = RegexPattern::NestingLimit;
  const std::string open(limit, '(');
  RegexPattern pattern;
  // The innermost allowed group holds "a" and the one around it holds "b", so both literals
  // remain.
  Compile(pattern, open + "a)b");
  EXPECT_EQ(pattern.HighestGroup(), limit);
  EXPECT_EQ(CountKind(pattern, REGEX_LITERAL_NODE), 2);
  // One more parenthesis goes past the limit and ends the pattern there. Neither "a" nor "b" is
  // read, while the groups already open are still closed and numbered.
  Compile(pattern, open + "(a)b");
  EXPECT_EQ(pattern.HighestGroup(), limit);
  EXPECT_EQ(CountKind(pattern, REGEX_LITERAL_NODE), 0);
  // The condition's own parenthesis is a level too.
  Compile(pattern, open.substr(2) + "(?(a)b)c");
  // With 248 groups open, the conditional and its condition take levels 249 and 250 and still fit.
  // The number is written into the expected text, so this check and the next one hold for a limit
  // of 250 and need new texts if NestingLimit changes.
  EXPECT_EQ(Describer(pattern)(pattern.GroupTableEntry(limit - 2)),
            "(248:cat((?(\"a\" (?='a'))'b') 'c'))");
  // With one more group open, the conditional reaches level 250 and its condition would be level
  // 251. The pattern ends there, which leaves a conditional without a condition and with an empty
  // yes branch.
  Compile(pattern, open.substr(1) + "(?(a)b)c");
  EXPECT_EQ(Describer(pattern)(pattern.GroupTableEntry(limit - 1)), "(249:(?()~))");
}
