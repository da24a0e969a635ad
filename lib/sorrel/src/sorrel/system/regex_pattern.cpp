#include "sorrel/system/regex_pattern.h"

#include "sorrel/system/regex_state.h"

#include <cstdint>
#include <cstring>

namespace Sorrel::System {

namespace {

// ASCII only: bytes 0x80 to 0xFF belong to no class and have no case.
bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsAlpha(unsigned char c) { return IsUpper(c) || IsLower(c); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(unsigned char c) { return IsAlpha(c) || IsDigit(c); }
bool IsAscii(unsigned char c) { return c <= 0x7F; }
bool IsControl(unsigned char c) { return c <= 0x1F || c == 0x7F; }
bool IsGraph(unsigned char c) { return c >= 0x21 && c <= 0x7E; }
bool IsPrint(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
bool IsPunct(unsigned char c) { return IsGraph(c) && !IsAlnum(c); }
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(unsigned char c) {
  if (IsDigit(c))
    return c - '0';
  return (c | 0x20) - 'a' + 10;
}

unsigned char ToLower(unsigned char c) {
  return IsUpper(c) ? static_cast<unsigned char>(c | 0x20) : c;
}
unsigned char ToUpper(unsigned char c) {
  return IsLower(c) ? static_cast<unsigned char>(c & ~0x20) : c;
}

// The POSIX classes, each compared by its name's first six bytes (seven for
// "xdigit:"), so that the name must be followed by its colon.
struct PosixClass {
  const char* Name;
  RegexCharacterTest Test;
};

constexpr PosixClass PosixClasses[] = {
    {"alnum:", IsAlnum}, {"alpha:", IsAlpha}, {"ascii:", IsAscii}, {"cntrl:", IsControl},
    {"digit:", IsDigit}, {"graph:", IsGraph}, {"lower:", IsLower}, {"print:", IsPrint},
    {"punct:", IsPunct}, {"space:", IsSpace}, {"upper:", IsUpper}, {"xdigit:", IsHexDigit},
    {"blank:", IsBlank},
};

RegexCharacterTest PosixTest(const char* name, int size) {
  for (const PosixClass& posix : PosixClasses) {
    const int compared = static_cast<int>(std::strlen(posix.Name));
    if (size >= compared && std::memcmp(name, posix.Name, static_cast<size_t>(compared)) == 0)
      return posix.Test;
  }
  return nullptr;
}

// Reads optional blanks, one to three digits (a fourth is not read) and
// optional blanks from the start of the text. Answers the bytes read and sets
// the number and the digits read; with no digit only the leading blanks count
// and the number is 0.
int ReadNumber(const char* text, int size, int& number, int& digits) {
  int at = 0;
  while (at < size && IsBlank(static_cast<unsigned char>(text[at])))
    ++at;
  number = 0;
  digits = 0;
  while (digits < 3 && at < size && IsDigit(static_cast<unsigned char>(text[at]))) {
    number = number * 10 + (text[at++] - '0');
    ++digits;
  }
  if (digits == 0)
    return at;
  while (at < size && IsBlank(static_cast<unsigned char>(text[at])))
    ++at;
  return at;
}

// Whether the whole text reads as a number with at least `fewest` digits.
bool ReadsAsNumber(const RegexArray<char>& text, int fewest, int& number) {
  int digits = 0;
  return ReadNumber(text.Data(), text.Size(), number, digits) == text.Size() && digits >= fewest;
}

bool EqualNames(const RegexArray<char>& left, const RegexArray<char>& right) {
  if (left.Size() != right.Size())
    return false;
  for (int index = 0; index < left.Size(); ++index)
    if (ToUpper(static_cast<unsigned char>(left[index])) !=
        ToUpper(static_cast<unsigned char>(right[index])))
      return false;
  return true;
}

bool IsMeta(const RegexToken& token, unsigned char c) { return token.Meta && token.Char == c; }
bool IsEnd(const RegexToken& token) { return IsMeta(token, 0); }
bool IsLiteral(const RegexToken& token) { return !token.Meta; }

bool IsQuantifier(const RegexToken& token) {
  return token.Meta &&
         (token.Char == '{' || token.Char == '?' || token.Char == '*' || token.Char == '+');
}

// The marks of a group node: the opening one first and the closing one last,
// the other way round in right-to-left content.
GroupMarkNode* OpeningMark(const RegexNode* group) {
  const auto* concat = static_cast<const ConcatNode*>(group);
  return static_cast<GroupMarkNode*>(concat->Nodes[concat->RightToLeft ? 2 : 0]);
}
GroupMarkNode* ClosingMark(const RegexNode* group) {
  const auto* concat = static_cast<const ConcatNode*>(group);
  return static_cast<GroupMarkNode*>(concat->Nodes[concat->RightToLeft ? 0 : 2]);
}

// Adds the other case of the part of `range` that lies in from..to, unless
// the range already holds all of it.
void FoldRange(ClassNode* node, RegexRange range, unsigned char from, unsigned char to, int shift) {
  const int low = range.Low > from ? range.Low : from;
  const int high = range.High < to ? range.High : to;
  if (low > high)
    return;
  const RegexRange folded{static_cast<unsigned char>(low + shift),
                          static_cast<unsigned char>(high + shift)};
  if (range.Low <= folded.Low && folded.High <= range.High)
    return;
  node->Ranges.Append(folded);
}

bool HoldsMember(const ClassNode* node, unsigned char c) {
  for (int index = 0; index < node->Ranges.Size(); ++index)
    if (node->Ranges[index].Low <= c && c <= node->Ranges[index].High)
      return true;
  for (int index = 0; index < node->Singles.Size(); ++index)
    if (node->Singles[index] == c)
      return true;
  return false;
}

// Caseless classes hold both cases of their letters: ranges first, then
// single bytes. Sub-classes are not folded.
void FoldCase(ClassNode* node) {
  const int ranges = node->Ranges.Size();
  for (int index = 0; index < ranges; ++index) {
    const RegexRange range = node->Ranges[index];
    FoldRange(node, range, 'A', 'Z', 'a' - 'A');
    FoldRange(node, range, 'a', 'z', 'A' - 'a');
  }
  const int singles = node->Singles.Size();
  for (int index = 0; index < singles; ++index) {
    const unsigned char c = node->Singles[index];
    const unsigned char partner = IsUpper(c) ? ToLower(c) : ToUpper(c);
    if (partner != c && !HoldsMember(node, partner))
      node->Singles.Append(partner);
  }
}

} // namespace

RegexPattern::RegexPattern(const char* pattern, RegexOptions options) {
  Compile(pattern, pattern == nullptr ? 0 : static_cast<int>(std::strlen(pattern)), options);
}

RegexPattern::~RegexPattern() { Clear(); }

template <typename Node, typename... Arguments> Node* RegexPattern::Make(Arguments... arguments) {
  Node* node = new Node(arguments...);
  Nodes.Append(node);
  return node;
}

void RegexPattern::Clear() {
  for (int index = 0; index < Nodes.Size(); ++index)
    delete Nodes[index];
  Nodes.Clear();
  for (RegexNode*& shared : Shared)
    shared = nullptr;
  GroupTable.Clear();
  Recursions.Clear();
  NamedGroups.Clear();
  NamedReferences.Clear();
  NamedConditions.Clear();
  TopNode = nullptr;
  Highest = 0;
  UnnamedEntries = 0;
  Start.Clear();
}

void RegexPattern::Compile(const char* pattern, int length, RegexOptions options) {
  Clear();
  CompileOptions = options;
  if (pattern == nullptr)
    return;
  Pattern = pattern;
  Length = length > 0 ? length : 0;
  Position = 0;
  ClassDepth = 0;
  Quoting = false;
  QuoteCase = nullptr;
  Depth = 0;
  for (RegexToken& token : Window)
    token = RegexToken{0, true, 0, 0};
  for (int filled = 0; filled < 3; ++filled)
    Advance();
  TopNode = ParseAlternation(options);
  NumberGroups();
  if ((options & REGEX_NO_SHORTCUTS) == 0)
    TakeShortcuts();
  Pattern = nullptr;
  Length = 0;
}

// Lexer ------------------------------------------------------------------

void RegexPattern::Advance() {
  Window[0] = Window[1];
  Window[1] = Window[2];
  while (!Scan()) {
  }
}

bool RegexPattern::Store(unsigned char c, bool meta, int length) {
  Window[2] = RegexToken{c, meta, Position, length};
  Position += length;
  return true;
}

// Scans one token into the after-next slot and answers true, or skips pattern
// bytes (blanks and comments, quoting switches) and answers false. The token
// just before the one scanned is in the next slot, the one before it in the
// current slot.
bool RegexPattern::Scan() {
  if (Position >= Length) {
    Window[2] = RegexToken{0, true, Position, 0};
    return true;
  }
  const unsigned char c = static_cast<unsigned char>(Pattern[Position]);
  const bool extended = (CompileOptions & REGEX_EXTENDED) != 0;
  if (Quoting) {
    if (c == '\\' && Position + 1 < Length && Pattern[Position + 1] == 'E') {
      Quoting = false;
      QuoteCase = nullptr;
      Position += 2;
      return false;
    }
    return Store(QuoteCase != nullptr ? QuoteCase(c) : c, false, 1);
  }
  switch (c) {
  case '\t':
  case '\n':
  case '\v':
  case '\f':
  case '\r':
  case ' ':
    if (!extended)
      return Store(c, false, 1);
    ++Position;
    return false;
  case '#':
    if (!extended)
      return Store(c, false, 1);
    while (Position < Length && Pattern[Position] != '\r' && Pattern[Position] != '\n')
      ++Position;
    return false;
  case '$':
  case ')':
  case '*':
  case '+':
  case '.':
  case '?':
  case '{':
  case '|':
  case '}':
    return Store(c, ClassDepth == 0, 1);
  case '(':
    if (Position + 2 < Length && Pattern[Position + 1] == '?' && Pattern[Position + 2] == '#') {
      const int from = Position + 3;
      const void* close = std::memchr(Pattern + from, ')', static_cast<size_t>(Length - from));
      Position = close == nullptr ? Length : Offset(close) + 1;
      return false;
    }
    return Store(c, ClassDepth == 0, 1);
  case '-':
    return Store(c, ClassDepth > 0, 1);
  case ':':
    return Store(c, IsMeta(Next(), '['), 1);
  case '[':
    if (ClassDepth > 0 && !(Position + 1 < Length && Pattern[Position + 1] == ':'))
      return Store(c, false, 1);
    ++ClassDepth;
    return Store(c, true, 1);
  case ']':
    if (ClassDepth == 0)
      return Store(c, false, 1);
    --ClassDepth;
    return Store(c, true, 1);
  case '^':
    return Store(c,
                 ClassDepth == 0 || IsMeta(Next(), '[') ||
                     (IsMeta(Current(), '[') && IsMeta(Next(), ':')),
                 1);
  case '\\':
    return Escape();
  default:
    return Store(c, false, 1);
  }
}

// The escape at the lexer position, which holds a backslash.
bool RegexPattern::Escape() {
  if (Position + 1 >= Length)
    return Store('\\', false, 1);
  const unsigned char x = static_cast<unsigned char>(Pattern[Position + 1]);
  if (IsDigit(x))
    return Store('\\', true, 1);
  switch (x) {
  case 'A':
  case 'B':
  case 'D':
  case 'S':
  case 'W':
  case 'Z':
  case 'd':
  case 'g':
  case 'k':
  case 's':
  case 'w':
  case 'z':
    return Store(x, true, 2);
  case 'G':
    if (ClassDepth == 0)
      return Store(x, true, 2);
    Position += 2;
    return false;
  case 'b':
    return ClassDepth == 0 ? Store(x, true, 2) : Store('\b', false, 2);
  case 'a':
    return Store('\a', false, 2);
  case 'e':
    return Store(27, false, 2);
  case 'f':
    return Store('\f', false, 2);
  case 'n':
    return Store('\n', false, 2);
  case 'r':
    return Store('\r', false, 2);
  case 't':
    return Store('\t', false, 2);
  case 'v':
    return Store('\v', false, 2);
  case 'x':
  case 'u': {
    int at = Position + 2;
    if (at < Length && Pattern[at] == '{') {
      // Every byte up to and including the next `}` belongs to the token.
      const int digits = HexDigits(at + 1, 8);
      const void* close = std::memchr(Pattern + at, '}', static_cast<size_t>(Length - at));
      const int end = close == nullptr ? Length : Offset(close) + 1;
      return Store(HexByte(at + 1, digits), false, end - Position);
    }
    const int digits = HexDigits(at, x == 'x' ? 2 : 4);
    if (digits == 0)
      return Store(x, false, 2);
    return Store(HexByte(at, digits), false, 2 + digits);
  }
  case 'Q':
  case 'L':
  case 'U':
    Quoting = true;
    QuoteCase = x == 'L' ? ToLower : x == 'U' ? ToUpper : nullptr;
    Position += 2;
    return false;
  case 'E':
    Position += 2;
    return false;
  default:
    return Store(x, false, 2);
  }
}

// How many hex digits, `most` at most, follow in the pattern from `at`.
int RegexPattern::HexDigits(int at, int most) const {
  int digits = 0;
  while (digits < most && at + digits < Length &&
         IsHexDigit(static_cast<unsigned char>(Pattern[at + digits])))
    ++digits;
  return digits;
}

// The low 8 bits of the value of the hex digits at `at`.
unsigned char RegexPattern::HexByte(int at, int digits) const {
  uint32_t value = 0;
  for (int index = at; index < at + digits; ++index)
    value =
        value << 4 | static_cast<uint32_t>(HexValue(static_cast<unsigned char>(Pattern[index])));
  return static_cast<unsigned char>(value & 0xFF);
}

int RegexPattern::Offset(const void* byte) const {
  return static_cast<int>(static_cast<const char*>(byte) - Pattern);
}

// Makes the pattern end at `position`: every token from there on is the end.
void RegexPattern::EndPatternAt(int position) {
  Length = position;
  Position = position;
  Quoting = false;
  for (RegexToken& token : Window)
    token = RegexToken{0, true, position, 0};
}

// Grammar ----------------------------------------------------------------

RegexNode* RegexPattern::ParseAlternation(RegexOptions options) {
  if (IsEnd(Current()))
    return SharedNode(0);
  // Inline options change this copy, so they hold in the later alternatives.
  RegexOptions inForce = options;
  RegexNode* first = ParseConcatenation(&inForce);
  if (!IsMeta(Current(), '|'))
    return first;
  AlternationNode* alternation = Make<AlternationNode>();
  alternation->Alternatives.Append(first);
  while (IsMeta(Current(), '|')) {
    Advance();
    alternation->Alternatives.Append(ParseConcatenation(&inForce));
  }
  return alternation;
}

namespace {

bool EndsConcatenation(const RegexToken& token) {
  return token.Meta && (token.Char == 0 || token.Char == '|' || token.Char == ')');
}

} // namespace

RegexNode* RegexPattern::ParseConcatenation(RegexOptions* options) {
  if (EndsConcatenation(Current()))
    return SharedNode(0);
  RegexNode* first = ParseQuantified(options);
  if (EndsConcatenation(Current()))
    return first;
  ConcatNode* concat = Make<ConcatNode>((*options & REGEX_RIGHT_TO_LEFT) != 0);
  concat->Nodes.Append(first);
  while (!EndsConcatenation(Current()))
    concat->Nodes.Append(ParseQuantified(options));
  return concat;
}

RegexNode* RegexPattern::ParseQuantified(RegexOptions* options) {
  RegexNode* atom = ParseAtom(options);
  const RegexToken quantifier = Current();
  if (!IsQuantifier(quantifier))
    return atom;
  Advance();
  int minimum = 0;
  int maximum = REGEX_UNBOUNDED;
  if (quantifier.Char == '+')
    minimum = 1;
  else if (quantifier.Char == '?')
    maximum = 1;
  else if (quantifier.Char == '{')
    ReadCount(minimum, maximum);
  if (minimum == maximum) {
    // `x{2}?` and `x{2}+` are exactly two, like `x{2}`.
    if (IsMeta(Current(), '?') || IsMeta(Current(), '+'))
      Advance();
    // The dropped atom stays in the store.
    return maximum == 0 ? SharedNode(0) : Make<RepeatNode>(atom, minimum);
  }
  if (IsMeta(Current(), '?')) {
    Advance();
    return Make<LazyRepeatNode>(atom, minimum, maximum - minimum);
  }
  if (IsMeta(Current(), '+')) {
    Advance();
    return Make<PossessiveRepeatNode>(atom, minimum, maximum - minimum);
  }
  return Make<GreedyRepeatNode>(atom, minimum, maximum - minimum);
}

// The count in braces, after its `{`, through its `}`. Braces that do not
// begin with a number give 0 and 0.
void RegexPattern::ReadCount(int& minimum, int& maximum) {
  RegexArray<char> text;
  ReadUntil('}', true, text);
  int digits = 0;
  int read = ReadNumber(text.Data(), text.Size(), minimum, digits);
  if (digits == 0) {
    maximum = 0;
  } else if (read >= text.Size() || text[read] != ',') {
    maximum = minimum;
  } else {
    ++read;
    ReadNumber(text.Data() + read, text.Size() - read, maximum, digits);
    if (digits == 0)
      maximum = REGEX_UNBOUNDED;
    else if (maximum < minimum)
      maximum = minimum;
  }
}

RegexNode* RegexPattern::ParseAtom(RegexOptions* options) {
  if (Current().Meta) {
    switch (Current().Char) {
    case '(':
      return ParseGroup(options);
    case '[':
    case '.':
    case 'w':
    case 'W':
    case 's':
    case 'S':
    case 'd':
    case 'D':
      return ParseClass(*options);
    case '^':
    case '$':
    case 'A':
    case 'Z':
    case 'z':
    case 'b':
    case 'B':
    case 'G':
      return ParseAnchor(*options);
    case '\\':
    case 'k':
    case 'g':
      return ParseBackReference(*options);
    default:
      break;
    }
  }
  return ParseLiteral(*options);
}

// A run of literal tokens. A meta token that starts no atom (a quantifier,
// `{` or `}` with nothing before it) is taken as the run's first character.
RegexNode* RegexPattern::ParseLiteral(RegexOptions options) {
  RegexArray<char> run;
  if (Current().Meta) {
    run.Append(static_cast<char>(Current().Char));
    Advance();
  }
  while (IsLiteral(Current())) {
    // A quantifier applies to the last character only.
    if (IsQuantifier(Next())) {
      if (run.IsEmpty()) {
        run.Append(static_cast<char>(Current().Char));
        Advance();
      }
      break;
    }
    run.Append(static_cast<char>(Current().Char));
    Advance();
  }
  return Make<LiteralNode>(run.Data(), run.Size(), (options & REGEX_RIGHT_TO_LEFT) != 0,
                           (options & REGEX_CASELESS) != 0);
}

RegexNode* RegexPattern::ParseAnchor(RegexOptions options) {
  const unsigned char c = Current().Char;
  Advance();
  const bool multiline = (options & REGEX_MULTILINE) != 0;
  switch (c) {
  case '^':
    return Make<AnchorNode>(multiline ? REGEX_START_OF_LINE : REGEX_START_OF_TEXT, true);
  case '$':
    return Make<AnchorNode>(multiline ? REGEX_END_OF_LINE : REGEX_END_OF_TEXT, true);
  case 'A':
    return Make<AnchorNode>(REGEX_START_OF_TEXT, true);
  case 'z':
    return Make<AnchorNode>(REGEX_END_OF_TEXT, true);
  case 'Z':
    return Make<AnchorNode>(REGEX_END_BEFORE_FINAL_BREAK, true);
  case 'b':
    return Make<AnchorNode>(REGEX_WORD_BOUNDARY, true);
  case 'B':
    return Make<AnchorNode>(REGEX_WORD_BOUNDARY, false);
  default:
    // `\G`.
    if ((options & REGEX_SEARCH_ANCHOR) != 0)
      return Make<SearchStartNode>();
    return SharedNode(0);
  }
}

// Slot 0 is the empty node; slots 1 to 8 the classes of `.` (DOT_ALL and
// not), `\w \W \s \S \d \D`, and slots 9 to 16 their right-to-left twins. The
// right-to-left `\s` also holds FF and VT.
RegexNode* RegexPattern::SharedNode(int index) {
  if (index < 0 || index > 16)
    index = 0;
  if (Shared[index] != nullptr)
    return Shared[index];
  if (index == 0)
    return Shared[0] = Make<EmptyNode>();
  const bool rightToLeft = index > 8;
  const int kind = rightToLeft ? index - 8 : index;
  const bool positive = kind == 3 || kind == 5 || kind == 7;
  ClassNode* node = Make<ClassNode>(rightToLeft, positive);
  switch (kind) {
  case 2:
    node->Singles.Append('\n');
    break;
  case 3:
  case 4:
    node->Ranges.Append(RegexRange{'A', 'Z'});
    node->Ranges.Append(RegexRange{'a', 'z'});
    node->Ranges.Append(RegexRange{'0', '9'});
    node->Singles.Append('_');
    break;
  case 5:
  case 6: {
    static const unsigned char spaces[] = {' ', '\t', '\r', '\n', '\f', '\v'};
    node->Singles.Append(spaces, rightToLeft ? 6 : 4);
    break;
  }
  case 7:
  case 8:
    node->Ranges.Append(RegexRange{'0', '9'});
    break;
  default:
    // 1: no members, negated: every byte.
    break;
  }
  node->Complete();
  return Shared[index] = node;
}

// Classes ----------------------------------------------------------------

RegexNode* RegexPattern::ParseClass(RegexOptions options) {
  const unsigned char c = Current().Char;
  Advance();
  const bool rightToLeft = (options & REGEX_RIGHT_TO_LEFT) != 0;
  const int twin = rightToLeft ? 8 : 0;
  switch (c) {
  case '.':
    return SharedNode(((options & REGEX_DOT_ALL) != 0 ? 1 : 2) + twin);
  case 'w':
    return SharedNode(3 + twin);
  case 'W':
    return SharedNode(4 + twin);
  case 's':
    return SharedNode(5 + twin);
  case 'S':
    return SharedNode(6 + twin);
  case 'd':
    return SharedNode(7 + twin);
  case 'D':
    return SharedNode(8 + twin);
  default:
    break;
  }
  // `[`.
  if (IsMeta(Current(), ':'))
    return ParsePosixClass(options);
  const bool negated = IsMeta(Current(), '^');
  if (negated)
    Advance();
  ClassNode* node = Make<ClassNode>(rightToLeft, !negated);
  while (!IsEnd(Current()) && !IsMeta(Current(), ']')) {
    const RegexToken token = Current();
    const bool escape = token.Meta && std::memchr(".wWsSdD", token.Char, 7) != nullptr;
    if (escape || (IsMeta(token, '[') && IsMeta(Next(), ':'))) {
      node->Nodes.Append(ParseClass(options));
    } else if (IsMeta(Next(), '-') && IsLiteral(AfterNext())) {
      node->Ranges.Append(RegexRange{token.Char, AfterNext().Char});
      Advance();
      Advance();
      Advance();
    } else {
      // Also a `-` that is first, last or next to a class escape, and the
      // letter of `\A \B \Z \z \k \g`.
      node->Singles.Append(token.Char);
      Advance();
    }
  }
  if (IsMeta(Current(), ']'))
    Advance();
  if ((options & REGEX_CASELESS) != 0)
    FoldCase(node);
  node->Complete();
  return node;
}

// `[:name:]` or `[:^name:]`, after its `[`.
RegexNode* RegexPattern::ParsePosixClass(RegexOptions options) {
  Advance();
  RegexArray<char> name;
  while (!IsEnd(Current()) && !IsMeta(Current(), ']')) {
    name.Append(static_cast<char>(Current().Char));
    Advance();
  }
  if (IsMeta(Current(), ']'))
    Advance();
  const bool negated = name.Size() > 0 && name[0] == '^';
  const int skip = negated ? 1 : 0;
  return Make<PosixClassNode>(PosixTest(name.Data() + skip, name.Size() - skip),
                              (options & REGEX_RIGHT_TO_LEFT) != 0, !negated);
}

// Back-references --------------------------------------------------------

RegexNode* RegexPattern::ParseBackReference(RegexOptions options) {
  Advance();
  BackReferenceNode* node = Make<BackReferenceNode>((options & REGEX_RIGHT_TO_LEFT) != 0,
                                                    (options & REGEX_CASELESS) != 0);
  const unsigned char opener = Current().Char;
  if (IsLiteral(Current()) && (opener == '<' || opener == '\'')) {
    Advance();
    ReadUntil(opener == '<' ? '>' : '\'', false, node->Name);
    int number = 0;
    if (ReadsAsNumber(node->Name, 0, number)) {
      node->Number = number;
      node->Name.Clear();
    } else {
      NamedReferences.Append(node);
    }
    return node;
  }
  int number = 0;
  for (int digits = 0; digits < 3 && IsLiteral(Current()) && IsDigit(Current().Char); ++digits) {
    number = number * 10 + (Current().Char - '0');
    Advance();
  }
  node->Number = number;
  return node;
}

// Appends the characters of the tokens up to the terminator, a meta token or
// a literal one as `meta` says, or up to the end; consumes the terminator.
void RegexPattern::ReadUntil(unsigned char terminator, bool meta, RegexArray<char>& text) {
  while (!IsEnd(Current()) && !(Current().Char == terminator && Current().Meta == meta)) {
    text.Append(static_cast<char>(Current().Char));
    Advance();
  }
  if (!IsEnd(Current()))
    Advance();
}

// Groups -----------------------------------------------------------------

// Opens one more level of groups, or, at the limit, ends the pattern before
// the current token and answers false.
bool RegexPattern::EnterGroup() {
  if (Depth >= NestingLimit) {
    EndPatternAt(Current().Position);
    return false;
  }
  ++Depth;
  return true;
}

// A group from its `(` through its closing `)`.
RegexNode* RegexPattern::ParseGroup(RegexOptions* options) {
  if (!EnterGroup())
    return SharedNode(0);
  Advance();
  if (!IsMeta(Current(), '?')) {
    const int number = ++Highest;
    ConcatNode* group =
        ParseCapturingGroup(Make<GroupMarkNode>(number, false, nullptr, 0), *options);
    // Nested groups finish first and take later entries.
    GroupTable.GrowTo(number, nullptr);
    GroupTable[number] = group;
    return CloseGroup(group);
  }
  Advance();
  const RegexToken token = Current();
  unsigned char terminator = 0;
  switch (token.Char) {
  case '=':
  case '!':
    Advance();
    return CloseGroup(
        Make<LookaroundNode>(ParseAlternation(*options & ~REGEX_RIGHT_TO_LEFT), token.Char == '='));
  case '<':
    if (Next().Char == '=' || Next().Char == '!') {
      const bool positive = Next().Char == '=';
      Advance();
      Advance();
      return CloseGroup(
          Make<LookaroundNode>(ParseAlternation(*options | REGEX_RIGHT_TO_LEFT), positive));
    }
    Advance();
    terminator = '>';
    break;
  case '\'':
    Advance();
    terminator = '\'';
    break;
  case 'P':
    Advance();
    // Anything but a quote opens a name that ends at `>`.
    terminator = Current().Char == '\'' ? '\'' : '>';
    Advance();
    break;
  case '>':
    Advance();
    return CloseGroup(Make<AtomicNode>(ParseAlternation(*options)));
  case 'R':
    Advance();
    return CloseGroup(ParseRecursion(true));
  default:
    if (IsMeta(token, '('))
      return CloseGroup(ParseConditional(options));
    while (IsLiteral(Current()) && IsBlank(Current().Char))
      Advance();
    if (IsLiteral(Current()) && IsDigit(Current().Char))
      return CloseGroup(ParseRecursion(false));
    return CloseGroup(ParseInlineOptions(options));
  }
  GroupMarkNode* opening = OpenNamedGroup(terminator);
  // Numbered by their names only after parsing, unless the name was a number.
  const bool named = opening->Number == REGEX_UNNUMBERED;
  ConcatNode* group = ParseCapturingGroup(opening, *options);
  NamedGroups.Append(NamedGroup{group, named});
  return CloseGroup(group);
}

// Consumes the group's closing `)`; an unclosed group closes at the end of the
// pattern.
RegexNode* RegexPattern::CloseGroup(RegexNode* group) {
  if (IsMeta(Current(), ')'))
    Advance();
  LeaveGroup();
  return group;
}

// The group node: the opening mark, the content and a closing mark.
ConcatNode* RegexPattern::ParseCapturingGroup(GroupMarkNode* opening, RegexOptions options) {
  const bool rightToLeft = (options & REGEX_RIGHT_TO_LEFT) != 0;
  RegexNode* content = ParseAlternation(options);
  GroupMarkNode* closing = Make<GroupMarkNode>(opening->Number, true, nullptr, 0);
  ConcatNode* group = Make<ConcatNode>(rightToLeft);
  group->Nodes.Append(rightToLeft ? closing : opening);
  group->Nodes.Append(content);
  group->Nodes.Append(rightToLeft ? opening : closing);
  return group;
}

// The opening mark of a named group, after the name's opening character,
// through its terminator. A name that is a number names nothing: the mark
// takes that number instead.
GroupMarkNode* RegexPattern::OpenNamedGroup(unsigned char terminator) {
  RegexArray<char> name;
  ReadUntil(terminator, false, name);
  int number = 0;
  if (ReadsAsNumber(name, 1, number))
    return Make<GroupMarkNode>(number, false, nullptr, 0);
  return Make<GroupMarkNode>(REGEX_UNNUMBERED, false, name.Data(), name.Size());
}

// `(?R...)` after its `R` (`written`), or `(?n)` at its first digit.
RegexNode* RegexPattern::ParseRecursion(bool written) {
  RecursionNode* node = Make<RecursionNode>();
  Recursions.Append(node);
  while (written && IsLiteral(Current()) && IsBlank(Current().Char))
    Advance();
  const unsigned char opener = Current().Char;
  const bool named = written && IsLiteral(Current()) && (opener == '<' || opener == '\'');
  if (named) {
    Advance();
    ReadUntil(opener == '<' ? '>' : '\'', false, node->Name);
  }
  // The rest up to `)` is the number, or is skipped after a name.
  RegexArray<char> rest;
  while (!IsEnd(Current()) && !IsMeta(Current(), ')')) {
    rest.Append(static_cast<char>(Current().Char));
    Advance();
  }
  int digits = 0;
  if (!named) {
    ReadNumber(rest.Data(), rest.Size(), node->Number, digits);
  } else if (ReadsAsNumber(node->Name, 0, node->Number)) {
    node->Name.Clear();
  } else {
    node->Number = REGEX_UNKNOWN_NAME;
  }
  return node;
}

// `(?(` with its current token on the inner `(`.
RegexNode* RegexPattern::ParseConditional(RegexOptions* options) {
  int number = REGEX_UNNUMBERED;
  RegexNode* condition = nullptr;
  RegexArray<char> text;
  if (IsMeta(Next(), '?')) {
    condition = ParseGroup(options);
  } else if (EnterGroup()) {
    Advance();
    const int start = Current().Position;
    RegexNode* content = ParseAlternation(*options);
    const int end = Current().Position;
    text.Append(Pattern + start, end - start);
    condition = Make<LookaroundNode>(content, true);
    if (IsMeta(Current(), ')'))
      Advance();
    LeaveGroup();
    if (ReadsAsNumber(text, 0, number))
      condition = nullptr;
    else
      number = REGEX_UNNUMBERED;
  }
  RegexOptions branches = *options;
  RegexNode* yes = ParseConcatenation(&branches);
  RegexNode* no = nullptr;
  if (IsMeta(Current(), '|')) {
    Advance();
    no = ParseAlternation(branches);
  }
  ConditionalNode* node =
      Make<ConditionalNode>(number, text.Data(), text.Size(), condition, yes, no);
  if (number == REGEX_UNNUMBERED && !text.IsEmpty())
    NamedConditions.Append(node);
  return node;
}

// `(?imsg-imsg)`, `(?imsg-imsg:...)` and `(?:...)`, after blanks.
RegexNode* RegexPattern::ParseInlineOptions(RegexOptions* options) {
  RegexOptions changed = *options;
  bool removing = false;
  while (!IsEnd(Current()) && Current().Char != ':' && !IsMeta(Current(), ')') &&
         !IsMeta(Current(), '(')) {
    RegexOptions bit = RegexOptions{};
    switch (Current().Char | 0x20) {
    case 'i':
      bit = REGEX_CASELESS;
      break;
    case 'm':
      bit = REGEX_MULTILINE;
      break;
    case 's':
      bit = REGEX_DOT_ALL;
      break;
    case 'g':
      bit = REGEX_SEARCH_ANCHOR;
      break;
    default:
      removing = removing || Current().Char == '-';
      break;
    }
    changed = removing ? changed & ~bit : changed | bit;
    Advance();
  }
  if (Current().Char == ':') {
    Advance();
    return ParseAlternation(changed);
  }
  if (IsMeta(Current(), '('))
    return ParseAlternation(changed);
  *options = changed;
  return SharedNode(0);
}

// Numbering and resolution -----------------------------------------------

void RegexPattern::NumberGroups() {
  GroupTable.GrowTo(0, nullptr);
  GroupTable[0] = TopNode;
  UnnamedEntries = GroupTable.Size();
  for (int index = 0; index < NamedGroups.Size(); ++index) {
    ConcatNode* group = NamedGroups[index].Group;
    GroupTable.Append(group);
    GroupMarkNode* opening = OpeningMark(group);
    if (opening->Number != REGEX_UNNUMBERED)
      continue;
    // The first group of this name is this one, or an earlier one numbered
    // already.
    int number = GroupNumberOfName(opening->Name);
    if (number == REGEX_UNNUMBERED)
      number = ++Highest;
    opening->Number = number;
    ClosingMark(group)->Number = number;
  }
  for (int index = 1; index < GroupTable.Size(); ++index)
    if (OpeningMark(GroupTable[index])->Number > Highest)
      Highest = OpeningMark(GroupTable[index])->Number;

  for (int index = 0; index < Recursions.Size(); ++index) {
    RecursionNode* recursion = Recursions[index];
    if (!recursion->Name.IsEmpty())
      recursion->Number = GroupNumberOfName(recursion->Name);
    const int number = recursion->Number;
    if (number < 0 || number > Highest)
      continue;
    if (number == 0) {
      recursion->Target = TopNode;
      continue;
    }
    for (int entry = 1; entry < GroupTable.Size() && recursion->Target == nullptr; ++entry)
      if (OpeningMark(GroupTable[entry])->Number == number)
        recursion->Target = GroupTable[entry];
  }
  for (int index = 0; index < NamedReferences.Size(); ++index)
    NamedReferences[index]->Number = GroupNumberOfName(NamedReferences[index]->Name);
  for (int index = 0; index < NamedConditions.Size(); ++index) {
    ConditionalNode* conditional = NamedConditions[index];
    const int number = GroupNumberOfName(conditional->Text);
    if (number >= 0) {
      conditional->Number = number;
      conditional->Condition = nullptr;
    }
  }
}

namespace {

// What may come after a node: when every way on consumes a byte (Known),
// the bytes it can begin with.
struct Following {
  RegexByteSet Bytes;
  bool Known = false;
};

// How deep SettleRepeats follows nested nodes; deeper repeats keep giving
// back. The compiler's nesting limit keeps graphs well inside it.
constexpr int SETTLE_LIMIT = 2000;

// Greedy repeats of one-byte items under the node give nothing back where
// nothing that may come after them can begin with a byte they took. A group
// that a recursion enters can be followed by anything.
void SettleRepeats(RegexNode* node, const Following& after,
                   const RegexArray<RecursionNode*>& recursions, int depth) {
  if (depth >= SETTLE_LIMIT)
    return;
  for (int index = 0; index < recursions.Size(); ++index)
    if (recursions[index]->Target == node && after.Known)
      return SettleRepeats(node, Following(), recursions, depth);
  const Following anything;
  switch (node->NodeKind) {
  case REGEX_CONCAT_NODE: {
    const auto* concat = static_cast<ConcatNode*>(node);
    // Built right-to-left, inside lookbehind: its repeats step backwards.
    Following next = concat->RightToLeft ? anything : after;
    for (int item = concat->Nodes.Size() - 1; item >= 0; --item) {
      SettleRepeats(concat->Nodes[item], next, recursions, depth + 1);
      if (concat->RightToLeft)
        continue;
      RegexByteSet first;
      if (RegexStart::AddFirstBytes(concat->Nodes[item], first)) {
        next.Bytes.AddAll(first);
      } else {
        next.Bytes = first;
        next.Known = true;
      }
    }
    return;
  }
  case REGEX_ALTERNATION_NODE: {
    const auto* alternation = static_cast<AlternationNode*>(node);
    for (int index = 0; index < alternation->Alternatives.Size(); ++index)
      SettleRepeats(alternation->Alternatives[index], after, recursions, depth + 1);
    return;
  }
  case REGEX_REPEAT_NODE:
  case REGEX_GREEDY_REPEAT_NODE:
  case REGEX_LAZY_REPEAT_NODE:
  case REGEX_POSSESSIVE_REPEAT_NODE: {
    RegexNode* item = node->NodeKind == REGEX_REPEAT_NODE
                          ? static_cast<RepeatNode*>(node)->Item
                          : static_cast<RangeRepeatNode*>(node)->Item;
    // After an iteration comes another, or what comes after the repeat.
    Following each = after;
    RegexStart::AddFirstBytes(item, each.Bytes);
    SettleRepeats(item, each, recursions, depth + 1);
    if (node->NodeKind != REGEX_GREEDY_REPEAT_NODE)
      return;
    auto* repeat = static_cast<RangeRepeatNode*>(node);
    if (repeat->OneByte && !repeat->Backward && after.Known && !repeat->Bytes.Intersects(after.Bytes))
      repeat->GivesBack = false;
    return;
  }
  case REGEX_ATOMIC_NODE:
    SettleRepeats(static_cast<AtomicNode*>(node)->Item, after, recursions, depth + 1);
    return;
  case REGEX_LOOKAROUND_NODE:
    // Nothing needs to come after the content.
    SettleRepeats(static_cast<LookaroundNode*>(node)->Item, anything, recursions, depth + 1);
    return;
  case REGEX_CONDITIONAL_NODE: {
    const auto* conditional = static_cast<ConditionalNode*>(node);
    if (conditional->Condition != nullptr)
      SettleRepeats(conditional->Condition, anything, recursions, depth + 1);
    SettleRepeats(conditional->Yes, after, recursions, depth + 1);
    if (conditional->No != nullptr)
      SettleRepeats(conditional->No, after, recursions, depth + 1);
    return;
  }
  default:
    return;
  }
}

} // namespace

// Repeats of one-byte items step over the bytes themselves, greedy ones
// give nothing back where nothing that may follow them could start on a
// byte given back, and a forward search scans for where a match can start.
void RegexPattern::TakeShortcuts() {
  for (int index = 0; index < Nodes.Size(); ++index) {
    const RegexNodeKind kind = Nodes[index]->NodeKind;
    if (kind == REGEX_GREEDY_REPEAT_NODE || kind == REGEX_LAZY_REPEAT_NODE ||
        kind == REGEX_POSSESSIVE_REPEAT_NODE)
      static_cast<RangeRepeatNode*>(Nodes[index])->StepOverOneByteItem();
  }
  SettleRepeats(TopNode, Following(), Recursions, 0);
  if ((CompileOptions & REGEX_RIGHT_TO_LEFT) == 0)
    Start.Derive(TopNode);
}

// The number of the first named group of that name, ASCII case ignored;
// REGEX_UNKNOWN_NAME when no group has it.
int RegexPattern::GroupNumberOfName(const RegexArray<char>& name) const {
  for (int index = 0; index < NamedGroups.Size(); ++index) {
    const GroupMarkNode* opening = OpeningMark(NamedGroups[index].Group);
    if (NamedGroups[index].Named && EqualNames(opening->Name, name))
      return opening->Number;
  }
  return REGEX_UNKNOWN_NAME;
}

// Matching ---------------------------------------------------------------

RegexResult RegexPattern::Match(const char* text, int length, int start, RegexState* state) const {
  RegexResult result;
  if (TopNode == nullptr)
    return result;
  RegexState own;
  RegexState& search = state != nullptr ? *state : own;
  if (text == nullptr || length < 0)
    length = 0;
  search.Text = text;
  search.Length = length;
  const bool backward = (CompileOptions & REGEX_RIGHT_TO_LEFT) != 0;
  if (start < 0)
    start = backward ? length : 0;
  if (start > length) {
    if (!backward)
      return result;
    start = length;
  }
  search.SearchStart = start;
  const int step = backward ? -1 : 1;
  for (int position = start; position >= 0 && position <= length; position += step) {
    position = Start.Next(text, length, position);
    if (position < 0)
      break;
    search.Begin(position, Highest);
    if (!search.Match(TopNode))
      continue;
    search.Captures[0].Left = search.Position;
    result.Entries.Append(1);
    result.Entries.Append(Highest);
    for (int group = 0; group <= Highest; ++group) {
      const int index = search.CaptureOf(group);
      // A record still open when the match ends is no capture.
      if (index < 0 || search.Captures[index].Left == -1) {
        result.Entries.Append(-1);
        result.Entries.Append(-1);
        continue;
      }
      const RegexCapture& capture = search.Captures[index];
      const bool ordered = capture.Entered <= capture.Left;
      result.Entries.Append(ordered ? capture.Entered : capture.Left);
      result.Entries.Append(ordered ? capture.Left : capture.Entered);
    }
    return result;
  }
  return result;
}

} // namespace Sorrel::System
