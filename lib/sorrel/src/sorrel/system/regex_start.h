#pragma once

// Where a match of a compiled regular expression (sorrel/system/regex_pattern.h)
// can start, worked out from its graph when it is compiled, so that a search
// goes straight to the positions where a match can start instead of trying
// every one from scratch.
//
//   RegexStart start;
//   start.Derive(pattern.Top());
//   for (int p = start.Next(text, length, 0); p >= 0; p = start.Next(text, length, p + 1))
//     ... try the pattern at p ...
//
// A scan passes over positions where no match can start, and only those: the
// matcher still tries each candidate, so a search finds what it finds when it
// tries every position, with the same groups.
//
// What any match must start with, in the order it is looked for:
// - TEXT_START: the start of the text (`^` without multi-line, `\A`): 0 is
//   the only candidate.
// - PREFIX: a literal text (`lantern`, `(?i)lantern`, `x+y`, `(?<=a)bc`),
//   exact or caseless. A search looks for its rarest byte with memchr (both
//   cases of a caseless letter) and compares the whole text at each find.
// - LINE_START: the start of a line (multi-line `^`): position 0, after a LF,
//   and after a CR that no LF follows.
// - FIRST_BYTES: a byte out of a set that leaves some byte out, when every
//   match consumes at least one byte (`[a-z]+`, `cat|dog`, `a?b`).
// - EVERY_POSITION: none of these (`a*`, the empty pattern, `(?R)`), and for
//   patterns not derived (Clear): every position is a candidate.
//
// The derivation reads the graph only as far as the first byte a match must
// consume, and stays conservative where it cannot tell (back-references and
// recursion may begin with anything or nothing; lookarounds and conditions
// are passed over, as they consume nothing).

#include "sorrel/system/regex_array.h"
#include "sorrel/system/regex_byte_set.h"
#include "sorrel/system/regex_node.h"

namespace Sorrel::System {

enum RegexStartKind {
  REGEX_START_EVERY_POSITION,
  REGEX_START_TEXT_START,
  REGEX_START_PREFIX,
  REGEX_START_LINE_START,
  REGEX_START_FIRST_BYTES,
};

class RegexStart {
public:
  RegexStart() = default;
  RegexStart(const RegexStart&) = delete;
  RegexStart& operator=(const RegexStart&) = delete;

  // Works out the scan of a graph that is matched forward, from its top
  // node. A null top leaves every position a candidate.
  void Derive(const RegexNode* top);
  // Every position is a candidate again.
  void Clear();

  // The first candidate from `from` on (0..length), or -1 when none is left.
  // Reads no byte outside the text; a null text has length 0.
  int Next(const char* text, int length, int from) const;

  // Adds the bytes that a match of a node built forward can consume first,
  // and answers whether it can match without consuming anything. Where it
  // cannot tell, every byte (a back-reference, a recursion).
  static bool AddFirstBytes(const RegexNode* node, RegexByteSet& first);

  RegexStartKind Kind() const { return StartKind; }
  // PREFIX: the text, and whether it is compared caseless.
  const RegexArray<char>& Prefix() const { return PrefixText; }
  bool IsCaseless() const { return Caseless; }
  // FIRST_BYTES: the bytes a match can begin with.
  const RegexByteSet& FirstBytes() const { return First; }

private:
  int NextPrefix(const char* text, int length, int from) const;
  int NextLineStart(const char* text, int length, int from) const;
  void ChooseRareByte();

  RegexStartKind StartKind = REGEX_START_EVERY_POSITION;
  RegexArray<char> PrefixText;
  bool Caseless = false;
  // The byte of the prefix searched for, its index, and its other case (the
  // byte itself when it has none or the prefix is exact).
  int Rare = 0;
  unsigned char RareByte = 0;
  unsigned char RarePartner = 0;
  RegexByteSet First;
};

} // namespace Sorrel::System
