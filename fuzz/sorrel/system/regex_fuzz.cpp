// Compiles arbitrary bytes as a pattern and matches it against a short text:
// the first byte chooses the options, the second the text's length (0 to 32)
// and the search start, then come the text and the pattern, NUL bytes
// included. Every search must end, and AddressSanitizer checks that no node
// reads outside the text or the stacks. The pattern is compiled once more
// without the shortcuts (REGEX_NO_SHORTCUTS), and both must find the same
// match with the same groups. Then the Regex class finds every match of the
// pattern and replaces them with group references.
//
// Slow inputs are expected: backtracking has no step limit, so nested repeats
// can take time exponential in the text.

#include "sorrel/system/regex.h"
#include "sorrel/system/regex_pattern.h"
#include "sorrel/system/regex_state.h"

#include <cstddef>
#include <cstdint>

using namespace Sorrel::System;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const auto options = static_cast<RegexOptions>(data[0] & 63);
  const int length = data[1] % 33;
  const int start = data[1] / 33 - 2;
  if (size - 2 < static_cast<size_t>(length))
    return 0;
  const char* text = reinterpret_cast<const char*>(data + 2);
  const char* pattern = text + length;
  const int patternSize = static_cast<int>(size - 2) - length;

  RegexPattern compiled;
  compiled.Compile(pattern, patternSize, options);
  RegexPattern plain;
  plain.Compile(pattern, patternSize, options | REGEX_NO_SHORTCUTS);
  RegexState state;
  for (int from = start; from <= start + 1; ++from) {
    const RegexResult result = compiled.Match(text, length, from, &state);
    if (result.IsMatched() &&
        (result.Start() < 0 || result.Start() > result.End() || result.End() > length))
      __builtin_trap();
    const RegexResult expected = plain.Match(text, length, from, &state);
    if (result.Entries.Size() != expected.Entries.Size())
      __builtin_trap();
    for (int index = 0; index < result.Entries.Size(); ++index)
      if (result.Entries[index] != expected.Entries[index])
        __builtin_trap();
  }

  Regex regex(pattern, patternSize);
  String replaced(text, length);
  replaced.Replace(0, regex, "<\\1|\\2>", 7);
  return 0;
}
