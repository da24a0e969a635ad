/*
 * Copies character sequences by their stated size, so zero bytes survive, and checks the
 * terminator behind a String's characters.
 */
#include "support/text.h"

#include <gtest/gtest.h>

namespace Sorrel::Test {

std::string Text(const System::Sequence& sequence) {
  return sequence.Data ? std::string(sequence.Data, static_cast<size_t>(sequence.Size))
                       : std::string();
}

void ExpectTerminated(const System::String& string) {
  ASSERT_GT(string.Allocated, string.Size);
  EXPECT_EQ(string.Data[string.Size], '\0');
}

} // namespace Sorrel::Test
