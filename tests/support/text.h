#pragma once

// Sorrel text to and from std::string, so that tests compare with EXPECT_EQ
// and build texts that hold any bytes.

#include "sorrel/system/string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Sorrel::Test {

// The characters of the text; empty for none.
inline std::string Text(const System::Sequence& text) {
  return text.Data ? std::string(text.Data, static_cast<size_t>(text.Size)) : std::string();
}

// A String holding a copy of the characters, zero bytes included.
inline System::String Of(const std::string& text) {
  return System::String(text.data(), static_cast<int>(text.size()));
}

// Whether the text holds the part.
inline bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Whether the list holds the entry.
inline bool Contains(const std::vector<std::string>& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// Expects an owned String terminated behind its characters.
inline void ExpectTerminated(const System::String& string) {
  ASSERT_GT(string.Allocated, string.Size);
  EXPECT_EQ(string.Data[string.Size], '\0');
}

} // namespace Sorrel::Test
