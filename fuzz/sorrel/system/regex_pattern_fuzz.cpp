// Compiles arbitrary bytes as a pattern: the first byte chooses the options,
// the rest is the pattern, NUL bytes included. Every input must compile, and
// AddressSanitizer checks that the graph is built and freed soundly.

#include "sorrel/system/regex_pattern.h"

#include <cstddef>
#include <cstdint>

using namespace Sorrel::System;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const auto options = static_cast<RegexOptions>(data[0] & 63);
  RegexPattern pattern;
  pattern.Compile(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1), options);
  // Compiling again over the first graph frees it on the way.
  pattern.Compile(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1), options);
  return 0;
}
