/*
 * Uses a String as a byte queue: writes append, and a read removes what it returns, from the end
 * that Order selects. Whole readers can be pumped in, and the content drained into another String.
 */
#include "sorrel/system/string_stream.h"

#include "support/console_capture.h"
#include "support/memory_stream.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::MemoryStream;
using Sorrel::Test::Text;

TEST(StringStream, ReadsFromTheFrontOrTheBack) {
  struct Case {
    int Order, Asked;
    std::string Read, Left;
  };
  // Order 1 takes the last bytes but keeps their sequence, cdef and not fedc. Order 2 reads
  // nothing, and asking for 10 gives the 6 there are.
  for (const Case& c : {Case{0, 4, "abcd", "ef"}, Case{1, 4, "cdef", "ab"}, Case{0, 10, "abcdef", ""},
                        Case{1, 10, "abcdef", ""}, Case{2, 4, "", "abcdef"}, Case{0, 0, "", "abcdef"}}) {
    StringStream stream;
    stream.Order = c.Order;
    EXPECT_EQ(stream.Write("abc", 3), 3);
    EXPECT_EQ(stream.Write("def", 3), 3);
    char buffer[10] = {};
    const int count = stream.Read(buffer, c.Asked);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), c.Read) << c.Order << " " << c.Asked;
    EXPECT_EQ(Text(stream), c.Left) << c.Order << " " << c.Asked;
  }
}

TEST(StringStream, RefusesAMissingDestination) {
  StringStream stream;
  stream.Write("abc", 3);
  char buffer[4];
  const ConsoleCounts counts;
  // Null is accepted while nothing is asked for; with a size of 2 it asserts, as a negative size
  // does, and the content stays.
  EXPECT_EQ(stream.Read(nullptr, 0), 0);
  EXPECT_EQ(counts.Assertions(), 0);
  EXPECT_EQ(stream.Read(nullptr, 2), 0);
  EXPECT_EQ(stream.Read(buffer, -1), 0);
  EXPECT_EQ(counts.Assertions(), 2);
  EXPECT_EQ(Text(stream), "abc");

  StringStream empty;
  EXPECT_FALSE(empty.IsReadable());
  EXPECT_TRUE(empty.IsWriteable());
  EXPECT_EQ(empty.Read(buffer, 4), 0);
}

TEST(StringStream, AQueueBetweenPumps) {
  std::string bytes(20000, 'x');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>('0' + i % 10);
  MemoryStream source(bytes);
  StringStream queue;
  // The cast picks the overload that takes a Reader. The 0 sets no bound: all 20000 bytes pass.
  EXPECT_EQ(queue.Write(static_cast<Reader&>(source), 0), 20000);
  EXPECT_TRUE(queue.IsReadable());
  String drained;
  EXPECT_EQ(queue.Read(drained, 0), 20000);
  EXPECT_EQ(Text(drained), bytes);
  EXPECT_EQ(queue.Size, 0);
}
