#pragma once

// The result of a search of a compiled regular expression
// (RegexPattern::Match): whether it matched, and where the match and each of
// its groups lie in the text.
//
//   RegexResult result = pattern.Match(text, size, 0);
//   if (result.IsMatched())
//     ... text + result.Start(), result.End() - result.Start() bytes ...
//
// The entries, as integers: 1 when a match was found (no entries at all when
// not), the pattern's highest group number N, then the start and end of the
// whole match (group 0) and of each group 1 to N; -1 and -1 for a group
// without capture. Start <= End also for groups captured in right-to-left
// content. The result depends on neither the pattern nor the state after it
// was made.

#include "sorrel/system/regex_array.h"

namespace Sorrel::System {

class RegexResult {
public:
  RegexResult() = default;

  // Each answers its default when the result has no such entry.

  // Whether a match was found; false.
  bool IsMatched() const { return Entry(0, 0) == 1; }
  // N; 0.
  int HighestGroup() const { return Entry(1, 0); }
  // The whole match; -1.
  int Start() const { return Entry(2, -1); }
  int End() const { return Entry(3, -1); }
  // Group n; -1 for a group without capture and outside 0..N.
  int GroupStart(int n) const { return n < 0 ? -1 : Entry(2 + 2 * static_cast<long>(n), -1); }
  int GroupEnd(int n) const { return n < 0 ? -1 : Entry(3 + 2 * static_cast<long>(n), -1); }

  // The entries; see the header comment.
  RegexArray<int> Entries;

private:
  int Entry(long index, int fallback) const {
    return index < Entries.Size() ? Entries[static_cast<int>(index)] : fallback;
  }
};

} // namespace Sorrel::System
