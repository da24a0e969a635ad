#pragma once

#include "sorrel/system/string.h"

#include <gtest/gtest.h>

#include <string>

namespace Sorrel::Test {

// The characters of a text as a std::string; empty without Data.
inline std::string Text(const System::Sequence& sequence) {
  return sequence.Data ? std::string(sequence.Data, static_cast<size_t>(sequence.Size))
                       : std::string();
}

// Expects an owned String terminated behind its characters.
inline void ExpectTerminated(const System::String& string) {
  ASSERT_GT(string.Allocated, string.Size);
  EXPECT_EQ(string.Data[string.Size], '\0');
}

} // namespace Sorrel::Test
