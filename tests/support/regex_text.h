#pragma once

// A regular-expression search's result in one line, for comparisons: "" for
// no match, else "start-end" of the match and of each group, "-" for a group
// without capture ("0-3 1-2 -"). And compiling a pattern from a string_view.

#include "sorrel/system/regex_pattern.h"
#include "sorrel/system/regex_result.h"

#include <string>
#include <string_view>

namespace Sorrel::Test {

inline std::string Describe(const System::RegexResult& result) {
  if (!result.IsMatched())
    return "";
  std::string text;
  for (int group = 0; group <= result.HighestGroup(); ++group) {
    if (group > 0)
      text += ' ';
    if (result.GroupStart(group) < 0)
      text += '-';
    else
      text += std::to_string(result.GroupStart(group)) + "-" +
              std::to_string(result.GroupEnd(group));
  }
  return text;
}

inline void Compile(System::RegexPattern& pattern, std::string_view text, System::RegexOptions options = {}) {
  pattern.Compile(text.data(), static_cast<int>(text.size()), options);
}

} // namespace Sorrel::Test
