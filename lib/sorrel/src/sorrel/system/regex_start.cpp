#include "sorrel/system/regex_start.h"

#include <cstring>

namespace Sorrel::System {

namespace {

// How deep the derivation follows nested nodes; deeper ones count as
// beginning with anything. The compiler's nesting limit keeps graphs well
// inside it.
constexpr int DEPTH_LIMIT = 2000;

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

unsigned char Upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// The other case of an ASCII letter; any other byte is its own.
unsigned char Partner(unsigned char c) {
  return IsLetter(c) ? static_cast<unsigned char>(c ^ 0x20) : c;
}

// The kinds of node that match without moving the position: the empty
// node, group marks, anchors and lookarounds.
bool IsZeroWidthKind(RegexNodeKind kind) {
  return kind == REGEX_EMPTY_NODE || kind == REGEX_GROUP_MARK_NODE || kind == REGEX_ANCHOR_NODE ||
         kind == REGEX_SEARCH_START_NODE || kind == REGEX_LOOKAROUND_NODE;
}

// Nodes that never move the position: those kinds, and concatenations of
// them.
bool IsZeroWidth(const RegexNode* node, int depth) {
  if (IsZeroWidthKind(node->NodeKind))
    return true;
  if (node->NodeKind != REGEX_CONCAT_NODE || depth >= DEPTH_LIMIT)
    return false;
  const auto& concat = static_cast<const ConcatNode&>(*node);
  for (int index = 0; index < concat.Nodes.Size(); ++index)
    if (!IsZeroWidth(concat.Nodes[index], depth + 1))
      return false;
  return true;
}

// The anchor that every match of the node holds at its start:
// REGEX_START_TEXT_START, REGEX_START_LINE_START, or
// REGEX_START_EVERY_POSITION for none.
RegexStartKind Anchor(const RegexNode* node, int depth) {
  if (depth >= DEPTH_LIMIT)
    return REGEX_START_EVERY_POSITION;
  switch (node->NodeKind) {
  case REGEX_ANCHOR_NODE: {
    const auto& anchor = static_cast<const AnchorNode&>(*node);
    if (!anchor.Positive)
      return REGEX_START_EVERY_POSITION;
    if (anchor.Anchor == REGEX_START_OF_TEXT)
      return REGEX_START_TEXT_START;
    if (anchor.Anchor == REGEX_START_OF_LINE)
      return REGEX_START_LINE_START;
    return REGEX_START_EVERY_POSITION;
  }
  case REGEX_CONCAT_NODE: {
    // Items that do not move the position stand before the anchor.
    const auto& concat = static_cast<const ConcatNode&>(*node);
    if (concat.RightToLeft)
      return REGEX_START_EVERY_POSITION;
    for (int index = 0; index < concat.Nodes.Size(); ++index) {
      const RegexStartKind kind = Anchor(concat.Nodes[index], depth + 1);
      if (kind != REGEX_START_EVERY_POSITION)
        return kind;
      if (!IsZeroWidth(concat.Nodes[index], depth + 1))
        return REGEX_START_EVERY_POSITION;
    }
    return REGEX_START_EVERY_POSITION;
  }
  case REGEX_ALTERNATION_NODE: {
    // The weakest of the alternatives': the start of the text is a line
    // start too.
    const auto& alternation = static_cast<const AlternationNode&>(*node);
    if (alternation.Alternatives.IsEmpty())
      return REGEX_START_EVERY_POSITION;
    RegexStartKind weakest = REGEX_START_TEXT_START;
    for (int index = 0; index < alternation.Alternatives.Size(); ++index) {
      const RegexStartKind kind = Anchor(alternation.Alternatives[index], depth + 1);
      if (kind == REGEX_START_EVERY_POSITION)
        return kind;
      if (kind == REGEX_START_LINE_START)
        weakest = kind;
    }
    return weakest;
  }
  case REGEX_REPEAT_NODE:
    return Anchor(static_cast<const RepeatNode&>(*node).Item, depth + 1);
  case REGEX_GREEDY_REPEAT_NODE:
  case REGEX_LAZY_REPEAT_NODE:
  case REGEX_POSSESSIVE_REPEAT_NODE: {
    const auto& repeat = static_cast<const RangeRepeatNode&>(*node);
    return repeat.Minimum > 0 ? Anchor(repeat.Item, depth + 1) : REGEX_START_EVERY_POSITION;
  }
  case REGEX_ATOMIC_NODE:
    return Anchor(static_cast<const AtomicNode&>(*node).Item, depth + 1);
  default:
    return REGEX_START_EVERY_POSITION;
  }
}

// Appends the bytes that every match of the node begins with, all compared
// exact or all caseless (`caseless` is -1 until the first literal decides
// it), and answers whether the node matches exactly those bytes, so that
// what follows it continues the prefix.
bool AddPrefix(const RegexNode* node, RegexArray<char>& prefix, int& caseless, int depth) {
  if (IsZeroWidthKind(node->NodeKind))
    return true;
  if (depth >= DEPTH_LIMIT)
    return false;
  switch (node->NodeKind) {
  case REGEX_LITERAL_NODE: {
    const auto& literal = static_cast<const LiteralNode&>(*node);
    if (literal.RightToLeft || literal.Text.IsEmpty())
      return false;
    const int mode = literal.Caseless ? 1 : 0;
    if (caseless != -1 && caseless != mode)
      return false;
    caseless = mode;
    prefix.Append(literal.Text.Data(), literal.Text.Size());
    return true;
  }
  case REGEX_CONCAT_NODE: {
    const auto& concat = static_cast<const ConcatNode&>(*node);
    if (concat.RightToLeft)
      return false;
    for (int index = 0; index < concat.Nodes.Size(); ++index)
      if (!AddPrefix(concat.Nodes[index], prefix, caseless, depth + 1))
        return false;
    return true;
  }
  case REGEX_REPEAT_NODE:
    AddPrefix(static_cast<const RepeatNode&>(*node).Item, prefix, caseless, depth + 1);
    return false;
  case REGEX_GREEDY_REPEAT_NODE:
  case REGEX_LAZY_REPEAT_NODE:
  case REGEX_POSSESSIVE_REPEAT_NODE: {
    const auto& repeat = static_cast<const RangeRepeatNode&>(*node);
    if (repeat.Minimum > 0)
      AddPrefix(repeat.Item, prefix, caseless, depth + 1);
    return false;
  }
  case REGEX_ATOMIC_NODE:
    return AddPrefix(static_cast<const AtomicNode&>(*node).Item, prefix, caseless, depth + 1);
  default:
    return false;
  }
}

// Adds the bytes that a match of the node can consume first, and answers
// whether it can match without consuming anything.
bool AddFirst(const RegexNode* node, RegexByteSet& first, int depth) {
  if (IsZeroWidthKind(node->NodeKind))
    return true;
  if (depth >= DEPTH_LIMIT) {
    first.Fill();
    return true;
  }
  switch (node->NodeKind) {
  case REGEX_LITERAL_NODE: {
    const auto& literal = static_cast<const LiteralNode&>(*node);
    if (literal.RightToLeft || literal.Text.IsEmpty())
      break;
    const auto c = static_cast<unsigned char>(literal.Text[0]);
    first.Add(c);
    if (literal.Caseless)
      first.Add(Partner(c));
    return false;
  }
  case REGEX_CLASS_NODE:
  case REGEX_POSIX_CLASS_NODE: {
    bool rightToLeft = false;
    const RegexByteSet& accepted = *AcceptedBytes(node, &rightToLeft);
    if (rightToLeft)
      break;
    first.AddAll(accepted);
    return false;
  }
  case REGEX_CONCAT_NODE: {
    const auto& concat = static_cast<const ConcatNode&>(*node);
    if (concat.RightToLeft)
      break;
    for (int index = 0; index < concat.Nodes.Size(); ++index)
      if (!AddFirst(concat.Nodes[index], first, depth + 1))
        return false;
    return true;
  }
  case REGEX_ALTERNATION_NODE: {
    const auto& alternation = static_cast<const AlternationNode&>(*node);
    bool empty = alternation.Alternatives.IsEmpty();
    for (int index = 0; index < alternation.Alternatives.Size(); ++index)
      empty = AddFirst(alternation.Alternatives[index], first, depth + 1) || empty;
    return empty;
  }
  case REGEX_REPEAT_NODE:
    return AddFirst(static_cast<const RepeatNode&>(*node).Item, first, depth + 1);
  case REGEX_GREEDY_REPEAT_NODE:
  case REGEX_LAZY_REPEAT_NODE:
  case REGEX_POSSESSIVE_REPEAT_NODE: {
    const auto& repeat = static_cast<const RangeRepeatNode&>(*node);
    return AddFirst(repeat.Item, first, depth + 1) || repeat.Minimum == 0;
  }
  case REGEX_ATOMIC_NODE:
    return AddFirst(static_cast<const AtomicNode&>(*node).Item, first, depth + 1);
  case REGEX_CONDITIONAL_NODE: {
    // The condition consumes nothing; either branch may follow it.
    const auto& conditional = static_cast<const ConditionalNode&>(*node);
    const bool yes = AddFirst(conditional.Yes, first, depth + 1);
    const bool no = conditional.No == nullptr || AddFirst(conditional.No, first, depth + 1);
    return yes || no;
  }
  case REGEX_RECURSION_NODE:
    if (static_cast<const RecursionNode&>(*node).Target == nullptr)
      return true;
    break;
  default:
    break;
  }
  // Anything else may begin with any byte, or with none: a back-reference's
  // text, a recursion (whose target may be built right-to-left), and nodes
  // built right-to-left, which forward content holds only inside lookbehind.
  first.Fill();
  return true;
}

// Bytes of ordinary text, the most frequent first: the later a byte stands
// here, the less often a search for it stops. Bytes not listed count as
// rarer than all of these.
constexpr char FREQUENT[] = " etaoinsrhldcumfpgwybvkxjqz\n.,\"'-ETAOINSRHLDCUMFPGWYBVKXJQZ0123456789";

int Commonness(unsigned char c) {
  const void* found = c == 0 ? nullptr : std::memchr(FREQUENT, c, sizeof FREQUENT - 1);
  return found == nullptr
             ? 0
             : static_cast<int>(sizeof FREQUENT - 1) -
                   static_cast<int>(static_cast<const char*>(found) - FREQUENT);
}

// Whether `size` bytes at `text` equal the prefix's; caseless, two bytes that
// differ still match when their ASCII upper-case forms are equal.
bool SameBytes(const char* text, const char* prefix, int size, bool caseless) {
  if (!caseless)
    return std::memcmp(text, prefix, static_cast<size_t>(size)) == 0;
  for (int index = 0; index < size; ++index) {
    const auto a = static_cast<unsigned char>(text[index]);
    const auto b = static_cast<unsigned char>(prefix[index]);
    if (a != b && Upper(a) != Upper(b))
      return false;
  }
  return true;
}

} // namespace

bool RegexStart::AddFirstBytes(const RegexNode* node, RegexByteSet& first) {
  return AddFirst(node, first, 0);
}

void RegexStart::Clear() {
  StartKind = REGEX_START_EVERY_POSITION;
  PrefixText.Clear();
  Caseless = false;
  Rare = 0;
  RareByte = 0;
  RarePartner = 0;
  First = RegexByteSet();
}

void RegexStart::Derive(const RegexNode* top) {
  Clear();
  if (top == nullptr)
    return;
  const RegexStartKind anchor = Anchor(top, 0);
  if (anchor == REGEX_START_TEXT_START) {
    StartKind = anchor;
    return;
  }
  int caseless = -1;
  AddPrefix(top, PrefixText, caseless, 0);
  if (!PrefixText.IsEmpty()) {
    StartKind = REGEX_START_PREFIX;
    Caseless = caseless == 1;
    ChooseRareByte();
    return;
  }
  if (anchor == REGEX_START_LINE_START) {
    StartKind = anchor;
    return;
  }
  if (AddFirst(top, First, 0) || First.IsFull())
    return;
  // One byte, or both cases of a letter, is a prefix of one byte: memchr
  // finds it faster than a walk over the set.
  int count = 0;
  unsigned char member = 0;
  for (int c = 0; c < 256; ++c)
    if (First.Holds(static_cast<unsigned char>(c))) {
      ++count;
      member = static_cast<unsigned char>(c);
    }
  if (count == 1 || (count == 2 && IsLetter(member) && First.Holds(Partner(member)))) {
    const char byte = static_cast<char>(member);
    PrefixText.Append(&byte, 1);
    Caseless = count == 2;
    StartKind = REGEX_START_PREFIX;
    ChooseRareByte();
    return;
  }
  StartKind = REGEX_START_FIRST_BYTES;
}

void RegexStart::ChooseRareByte() {
  int best = -1;
  for (int index = 0; index < PrefixText.Size(); ++index) {
    const auto c = static_cast<unsigned char>(PrefixText[index]);
    const int commonness = Caseless && IsLetter(c)
                               ? (Commonness(c | 0x20) > Commonness(Upper(c))
                                      ? Commonness(c | 0x20)
                                      : Commonness(Upper(c)))
                               : Commonness(c);
    if (best == -1 || commonness < best) {
      best = commonness;
      Rare = index;
    }
  }
  RareByte = static_cast<unsigned char>(PrefixText[Rare]);
  RarePartner = Caseless ? Partner(RareByte) : RareByte;
}

int RegexStart::Next(const char* text, int length, int from) const {
  switch (StartKind) {
  case REGEX_START_TEXT_START:
    return from == 0 ? 0 : -1;
  case REGEX_START_PREFIX:
    return NextPrefix(text, length, from);
  case REGEX_START_LINE_START:
    return NextLineStart(text, length, from);
  case REGEX_START_FIRST_BYTES: {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (int position = from; position < length; ++position)
      if (First.Holds(bytes[position]))
        return position;
    return -1;
  }
  default:
    return from;
  }
}

int RegexStart::NextPrefix(const char* text, int length, int from) const {
  const int size = PrefixText.Size();
  if (length - from < size)
    return -1;
  // The rare byte of a candidate lies between these.
  const char* at = text + from + Rare;
  const char* end = text + length - (size - 1 - Rare);
  while (at < end) {
    const auto* hit = static_cast<const char*>(std::memchr(at, RareByte, static_cast<size_t>(end - at)));
    if (RarePartner != RareByte) {
      // The other case only up to the first find: each byte is read at
      // most twice however rare either case is.
      const char* limit = hit != nullptr ? hit : end;
      const auto* other =
          static_cast<const char*>(std::memchr(at, RarePartner, static_cast<size_t>(limit - at)));
      if (other != nullptr)
        hit = other;
    }
    if (hit == nullptr)
      return -1;
    const char* candidate = hit - Rare;
    if (SameBytes(candidate, PrefixText.Data(), size, Caseless))
      return static_cast<int>(candidate - text);
    at = hit + 1;
  }
  return -1;
}

int RegexStart::NextLineStart(const char* text, int length, int from) const {
  // A line starts at 0, after a LF, and after a CR that no LF follows.
  const auto startsLine = [text, length](int position) {
    if (position == 0 || text[position - 1] == '\n')
      return true;
    return text[position - 1] == '\r' && (position == length || text[position] != '\n');
  };
  if (startsLine(from))
    return from;
  int at = from;
  while (at < length) {
    const auto* lf = static_cast<const char*>(std::memchr(text + at, '\n', static_cast<size_t>(length - at)));
    const int limit = lf != nullptr ? static_cast<int>(lf - text) : length;
    const auto* cr = static_cast<const char*>(std::memchr(text + at, '\r', static_cast<size_t>(limit - at)));
    if (cr != nullptr) {
      const int after = static_cast<int>(cr - text) + 1;
      if (startsLine(after))
        return after;
      at = after;
      continue;
    }
    return lf != nullptr ? static_cast<int>(lf - text) + 1 : -1;
  }
  return -1;
}

} // namespace Sorrel::System
