/*
 * Checks StreamBuffer over a MemoryStream that notes the reads, writes and seeks it is asked for,
 * so the tests see when the wrapped stream is touched as well as which bytes arrive. The buffer
 * holds either bytes read ahead or output still pending. Changing from one to the other settles
 * the first: pending output is written out, and unread bytes are undone by seeking back. Position
 * follows what the caller has consumed or written, not how far the wrapped stream has got.
 */
#include "sorrel/system/stream_buffer.h"

#include "support/console_capture.h"
#include "support/memory_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::MemoryStream;
using Sorrel::Test::PatternBytes;

namespace {

// The string is cut to the count answered, so a short read shows as a shorter string.
std::string ReadOf(StreamBuffer& buffer, int size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  bytes.resize(static_cast<size_t>(buffer.Read(bytes.data(), size)));
  return bytes;
}

using Seeks = std::vector<std::pair<int, int>>;

} // namespace

TEST(StreamBuffer, SmallReadsComeFromBlocksOfItsSize) {
  const std::string bytes = PatternBytes(64);
  MemoryStream wrapped(bytes);
  StreamBuffer buffer(wrapped, 16);
  std::string read;
  for (int i = 0; i < 16; ++i)
    read += ReadOf(buffer, 4);
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(wrapped.ReadsAsked, (std::vector<int>{16, 16, 16, 16}));
  EXPECT_EQ(buffer.Position, 64);
}

TEST(StreamBuffer, LargeReadsPassTheBuffer) {
  const std::string bytes = PatternBytes(200);
  MemoryStream wrapped(bytes);
  StreamBuffer buffer(wrapped, 16);
  EXPECT_EQ(ReadOf(buffer, 100), bytes.substr(0, 100));
  EXPECT_EQ(wrapped.ReadsAsked, std::vector<int>{100});
  // This small read fetches a block of 16, bytes 100 to 115, and leaves 12 of them for the next
  // read.
  EXPECT_EQ(ReadOf(buffer, 4), bytes.substr(100, 4));
  EXPECT_EQ(ReadOf(buffer, 40), bytes.substr(104, 40)) << "12 buffered bytes, then 28 straight through";
  EXPECT_EQ(wrapped.ReadsAsked, (std::vector<int>{100, 16, 28}));
  EXPECT_EQ(buffer.Position, 144);

  MemoryStream plain(bytes);
  // A size of -1 turns buffering off: the read of 4 reaches the wrapped stream as 4.
  StreamBuffer unbuffered(plain, -1);
  EXPECT_EQ(ReadOf(unbuffered, 4), bytes.substr(0, 4));
  EXPECT_EQ(plain.ReadsAsked, std::vector<int>{4});
}

TEST(StreamBuffer, ReadsOneByteSourcesWithoutDeepCalls) {
  const std::string bytes = PatternBytes(100000);
  MemoryStream wrapped(bytes);
  wrapped.ReadChunk = 1;
  // The source gives one byte at a time and the buffer could hold them all, so a single call needs
  // 100000 reads. Recursing for each of them could exhaust the stack.
  StreamBuffer buffer(wrapped, 200000);
  EXPECT_EQ(ReadOf(buffer, 100000), bytes);
}

TEST(StreamBuffer, PendingOutputGoesOutBeforeARead) {
  const std::string bytes = PatternBytes(40);
  MemoryStream wrapped(bytes);
  StreamBuffer buffer(wrapped, 16);
  EXPECT_EQ(buffer.Write("0123456789", 10), 10);
  EXPECT_TRUE(buffer.IsWriting());
  EXPECT_TRUE(wrapped.WritesAsked.empty());
  EXPECT_EQ(buffer.Position, 10);
  // The wrapped stream has one cursor for both directions. Writing the ten bytes first moves it to
  // 10, where the read must go on.
  EXPECT_EQ(ReadOf(buffer, 4), bytes.substr(10, 4));
  EXPECT_EQ(wrapped.WritesAsked, std::vector<int>{10});
  EXPECT_EQ(wrapped.Bytes.substr(0, 10), "0123456789");
  EXPECT_EQ(buffer.Position, 14);
}

TEST(StreamBuffer, AWriteAfterAReadMovesTheWrappedStreamBack) {
  const std::string bytes = PatternBytes(64);
  MemoryStream wrapped(bytes);
  StreamBuffer buffer(wrapped, 16);
  EXPECT_EQ(ReadOf(buffer, 4), bytes.substr(0, 4));
  EXPECT_TRUE(buffer.IsReading());
  EXPECT_EQ(buffer.Write("XY", 2), 2);
  // Sixteen bytes were fetched and four consumed, so the stream goes back 12 from where it is, and
  // "XY" lands at 4.
  EXPECT_EQ(wrapped.Seeks, (Seeks{{-12, 0}}));
  buffer.Flush();
  EXPECT_EQ(wrapped.Bytes, bytes.substr(0, 4) + "XY" + bytes.substr(6));
  EXPECT_EQ(buffer.Position, 6);
}

TEST(StreamBuffer, OutputLargerThanTheBufferGoesStraightThrough) {
  MemoryStream wrapped;
  StreamBuffer buffer(wrapped, 16);
  const std::string bytes = PatternBytes(50);
  EXPECT_EQ(buffer.Write("ab", 2), 2);
  // The two pending bytes have to go out first, or the larger block would overtake them.
  EXPECT_EQ(buffer.Write(bytes.data(), 50), 50);
  EXPECT_EQ(wrapped.WritesAsked, (std::vector<int>{2, 50}));
  EXPECT_EQ(buffer.Write(bytes.data(), 16), 16);
  EXPECT_EQ(buffer.Write(bytes.data(), 6), 6) << "fills the buffer's room, writes it out, keeps the rest";
  EXPECT_EQ(wrapped.WritesAsked, (std::vector<int>{2, 50, 16}));
  // The last six bytes are still held back but count already: 2 + 50 + 16 + 6 = 74.
  EXPECT_EQ(buffer.Position, 74);
  buffer.Flush();
  EXPECT_EQ(wrapped.Bytes, "ab" + bytes + bytes.substr(0, 16) + bytes.substr(0, 6));
}

TEST(StreamBuffer, AFailureCuttingAReadShortAnswersTheBytesDelivered) {
  const std::string bytes = PatternBytes(40);
  MemoryStream wrapped(bytes);
  wrapped.Broken = 20;
  StreamBuffer buffer(wrapped, 16);
  EXPECT_EQ(ReadOf(buffer, 10), bytes.substr(0, 10));
  ErrorCapture capture;
  // Six bytes are left of the first block, and the next fetch gets only the four before the break
  // at 20, which makes ten of the twelve asked for.
  EXPECT_EQ(ReadOf(buffer, 12), bytes.substr(10, 10));
  EXPECT_NE(capture.Text().find("StreamBuffer::ReadIndirect - Failed to read stream buffer.\n"),
            std::string::npos);
  EXPECT_EQ(buffer.Position, 20);
}

TEST(StreamBuffer, AFailureCuttingAWriteShortAnswersTheBytesTaken) {
  MemoryStream wrapped;
  wrapped.Broken = 0;
  StreamBuffer buffer(wrapped, 16);
  // The stream takes nothing at all, but these ten bytes only go into the buffer, so the failure
  // cannot show before the next write.
  EXPECT_EQ(buffer.Write("0123456789", 10), 10);
  ErrorCapture capture;
  EXPECT_EQ(buffer.Write("abcdefghij", 10), 6) << "the room left in the buffer";
  EXPECT_NE(capture.Text().find("StreamBuffer::WriteIndirect - Failed to write stream buffer.\n"),
            std::string::npos);
}

TEST(StreamBuffer, TheDestructorWritesPendingOutput) {
  MemoryStream wrapped;
  {
    // A size of 0 still gives a buffer, unlike -1: the three bytes are held until the scope ends.
    StreamBuffer buffer(wrapped, 0);
    EXPECT_EQ(buffer.Write("abc", 3), 3);
    EXPECT_TRUE(wrapped.Bytes.empty());
  }
  EXPECT_EQ(wrapped.Bytes, "abc");
}

TEST(StreamBuffer, Seeks) {
  const std::string bytes = PatternBytes(64);
  struct Case {
    // Before is how much is read first. An Origin of -1 counts from the beginning, 0 from the
    // current place and 1 from the end. Rewinds tells whether the wrapped stream saw exactly one
    // seek, to its beginning.
    int Before, Position, Origin, Reached;
    bool Rewinds;
  };
  // After 10 bytes, 6 is still in the first block and needs no rewind; a read of 40 passes the
  // buffer, so going back to 6 does. Targets before the beginning or past the end, such as -1 or 3
  // beyond it, leave the position at 10.
  for (const Case& c : {Case{4, 40, -1, 40, false}, Case{10, 6, -1, 6, false}, Case{40, 6, -1, 6, true},
                        Case{10, -1, -1, 10, false}, Case{10, 0, 0, 10, false}, Case{10, 5, 0, 15, false},
                        Case{10, -4, 0, 6, false}, Case{40, -30, 0, 10, true}, Case{10, 0, 1, 64, false},
                        Case{10, -10, 1, 54, true}, Case{10, 3, 1, 10, false}}) {
    MemoryStream wrapped(bytes);
    StreamBuffer buffer(wrapped, 16);
    ReadOf(buffer, c.Before);
    const std::string where = std::to_string(c.Before) + " then " + std::to_string(c.Position) + "/" +
                              std::to_string(c.Origin);
    EXPECT_EQ(buffer.Seek(c.Position, c.Origin), c.Reached) << where;
    EXPECT_EQ(buffer.Position, c.Reached) << where;
    EXPECT_EQ(wrapped.Seeks == (Seeks{{0, -1}}), c.Rewinds) << where;
    // Reading on proves that the bytes match the position. At 64 both sides are empty.
    EXPECT_EQ(ReadOf(buffer, 4), bytes.substr(static_cast<size_t>(c.Reached), 4)) << where;
  }
}

TEST(StreamBuffer, ASequentialStreamCannotGoBackBeyondTheBuffer) {
  const std::string bytes = PatternBytes(64);
  MemoryStream wrapped(bytes);
  wrapped.Sequential = true;
  StreamBuffer buffer(wrapped, 16);
  // Forty bytes in steps of 4 leave the block from 32 to 47 in the buffer, so 36 can be reached
  // again but 6 cannot.
  for (int i = 0; i < 10; ++i)
    ReadOf(buffer, 4);
  EXPECT_EQ(buffer.Seek(6, -1), 40);
  EXPECT_EQ(buffer.Seek(-10, 1), 40);
  EXPECT_EQ(buffer.Seek(-4, 0), 36) << "inside the buffer";
  EXPECT_EQ(ReadOf(buffer, 4), bytes.substr(36, 4));
  EXPECT_TRUE(wrapped.Seeks.empty());
}

TEST(StreamBuffer, ASeekWritesPendingOutputFirst) {
  MemoryStream wrapped(PatternBytes(64));
  StreamBuffer buffer(wrapped, 16);
  EXPECT_EQ(buffer.Write("XY", 2), 2);
  EXPECT_EQ(buffer.Seek(0, -1), 0);
  EXPECT_EQ(wrapped.Bytes.substr(0, 2), "XY");
  // The first two bytes must come back from the wrapped stream as written, the third as it was
  // before.
  EXPECT_EQ(ReadOf(buffer, 3), "XY" + PatternBytes(3).substr(2));
}

TEST(StreamBuffer, SeeksInsideTheBufferOverAStreamThatKeepsNoPosition) {
  struct Uncounted : MemoryStream {
    using MemoryStream::MemoryStream;
    using MemoryStream::Read;
    // Resetting Position after each read makes it useless for working out where the buffered block
    // begins, so the buffer must rely on its own count.
    int Read(char* data, int size) override {
      const int count = MemoryStream::Read(data, size);
      Position = 0;
      return count;
    }
  };
  const std::string bytes = PatternBytes(64);
  Uncounted wrapped(bytes);
  StreamBuffer buffer(wrapped, 16);
  EXPECT_EQ(ReadOf(buffer, 4), bytes.substr(0, 4));
  EXPECT_EQ(ReadOf(buffer, 4), bytes.substr(4, 4));
  EXPECT_EQ(buffer.Seek(-4, 0), 4);
  EXPECT_EQ(ReadOf(buffer, 4), bytes.substr(4, 4)) << "the buffered bytes stay";
}
