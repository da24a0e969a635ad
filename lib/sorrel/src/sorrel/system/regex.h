#pragma once

// Regular expressions as Sorrel text: a Regex is a String whose text is the
// pattern; asked to match a text it compiles the pattern
// (sorrel/system/regex_pattern.h), finds every match from left to right, or
// up to a limit, and keeps each with its groups as views of that text.
//
//   Regex regex("(\\w+)=(\\d+)", 11);
//   regex.Match(0, text.Data, text.Size);
//   for (int index = 0; index < regex.Matches.Size; ++index)
//     ... regex.Matches[index][1] is the name, [2] the number ...
//
// Sequence::Match and the Regex form of String::Replace use it.
//
// The pattern is compiled anew on every call, with no options: inline options
// in the pattern (`(?i)`) are the only way to set them. A Regex whose Data is
// null matches nothing; an empty pattern with storage matches the empty
// string. Changing the text of a Regex changes the pattern of later calls.
//
// A Regex is used by one thread at a time: every match rewrites its list.

#include "sorrel/structure/array.h"
#include "sorrel/system/string.h"

namespace Sorrel::System {

// A String that finds matches of itself in other text. Never made on its own.
class Matcher : public String {
public:
  ~Matcher() override = default;

  // Empties Matches, destroying every inner array.
  void Reset();

  // Appends the matches found in (data, size) to the emptied Matches, at
  // most `limit` of them (all for a limit of 0 or less), and answers how
  // many.
  virtual int Match(int limit, const char* data, int size) = 0;

  // One inner array per match: element 0 is the whole match, element j (1 to
  // N, the pattern's highest group number) group j; a group without capture
  // is an empty Substring with no data. Each views the matched text: valid
  // while that text lives unchanged.
  Structure::Array<Structure::Array<Substring>> Matches;

protected:
  Matcher() = default;
  Matcher(const char* data, int size) : String(data, size) {}
  Matcher(const Matcher&) = default;
  Matcher& operator=(const Matcher&) = default;
};

class Regex : public Matcher {
public:
  // Copies the pattern; Matches starts empty.
  Regex(const char* data, int size);
  ~Regex() override = default;

  // Match-all: searches from the start of the text; after a match the next
  // search starts at its end, or one further after an empty match. No search
  // starts at the end of the text once a match has been found, so the empty
  // pattern matches "abc" three times, at 0, 1 and 2, and `c|$` once. The
  // first search always runs: the empty pattern matches the empty text once.
  int Match(int limit, const char* data, int size) override;
};

} // namespace Sorrel::System
