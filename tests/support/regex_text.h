#pragma once

// A regular-expression search's result in one line, for comparisons: "" for
// no match, else "start-end" of the match and of each group, "-" for a group
// without capture ("0-3 1-2 -").

#include "sorrel/system/regex_result.h"

#include <string>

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

} // namespace Sorrel::Test
