/*
 * Checks the reading and writing helpers that move whole strings, sequences and streams, along
 * with an adapter that passes calls on to another stream and counts the bytes. A memory stream
 * stands at the far end and records the amounts asked of it, so the tests see the block sizes as
 * well as the data. An amount of 0 means everything, or the full size of a sequence, while refused
 * calls answer 0 and report through the console.
 */
#include "sorrel/system/stream.h"

#include "sorrel/system/string.h"
#include "support/console_capture.h"
#include "support/memory_stream.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::MemoryStream;
using Sorrel::Test::PatternBytes;
using Sorrel::Test::Text;

TEST(Reader, ReadingEverythingTakesBlocksOfAtLeast8192Bytes) {
  const std::string bytes = PatternBytes(20000);
  struct Case {
    const char* Name;
    void (*Prepare)(String&);
    int FirstBlock;
  };
  // The first block is as large as the room the string already has, but at least 8192 bytes. A
  // string with 30000 allocated is therefore filled by asking once for 30000, while one that
  // merely refers to "abc" has to get memory of its own.
  for (const Case& c :
       {Case{"empty", [](String&) {}, 8192},
        Case{"tiny buffer", [](String& s) { s = "x"; s.Release(); }, 8192},
        Case{"referring", [](String& s) { s.Assign("abc", 3); }, 8192},
        Case{"large buffer", [](String& s) { s.Allocate(30000); }, 30000}}) {
    MemoryStream source(bytes);
    String string;
    c.Prepare(string);
    EXPECT_EQ(source.Read(string, 0), 20000) << c.Name;
    EXPECT_EQ(Text(string), bytes) << c.Name;
    // There must be room for one byte beyond the text, because the next check reads the closing
    // zero at Data[Size].
    ASSERT_GT(string.Allocated, string.Size) << c.Name;
    EXPECT_EQ(string.Data[string.Size], '\0') << c.Name;
    ASSERT_FALSE(source.ReadsAsked.empty()) << c.Name;
    EXPECT_EQ(source.ReadsAsked.front(), c.FirstBlock) << c.Name;
  }
}

TEST(Reader, ReadingEverythingGrowsThroughShortReads) {
  const std::string bytes = PatternBytes(20000);
  MemoryStream source(bytes);
  // With at most 999 bytes to a read, 20000 bytes take at least 21 reads. A read that brings less
  // than was asked must not be taken for the end of the stream.
  source.ReadChunk = 999;
  String string;
  EXPECT_EQ(source.Read(string, 0), 20000);
  EXPECT_EQ(Text(string), bytes);
  EXPECT_EQ(source.Cursor, bytes.size());
}

TEST(Reader, ReadingAnAmountTakesOneBlock) {
  MemoryStream source(PatternBytes(100));
  String string("an old text that the read replaces");
  EXPECT_EQ(source.Read(string, 10), 10);
  EXPECT_EQ(Text(string), PatternBytes(10));
  // The old text was longer than ten characters, so without a new closing zero its remainder would
  // follow the bytes read.
  EXPECT_EQ(string.Data[10], '\0');
  EXPECT_EQ(source.ReadsAsked, std::vector<int>{10});

  MemoryStream shorter("abcd");
  String empty;
  // Ten bytes are asked for and four come, so the string's size follows what was read and not what
  // was asked.
  EXPECT_EQ(shorter.Read(empty, 10), 4);
  EXPECT_EQ(Text(empty), "abcd");
}

TEST(Reader, ReadingIntoASequenceKeepsItsSize) {
  MemoryStream source(PatternBytes(20));
  char buffer[8] = {};
  Substring view(buffer, 8);
  // A sequence cannot grow, so 0 asks for as much as it holds, here 8 of the 20 bytes.
  EXPECT_EQ(source.Read(view, 0), 8);
  EXPECT_EQ(view.Size, 8);
  EXPECT_EQ(std::string(buffer, 8), PatternBytes(8));
  EXPECT_EQ(source.Read(view, 3), 3);
  EXPECT_EQ(view.Size, 8);

  ErrorCapture capture;
  Substring null;
  EXPECT_EQ(source.Read(null, 0), 0);
  EXPECT_EQ(source.Read(view, 9), 0);
  const std::string& text = capture.Text();
  EXPECT_NE(text.find("Reader::Read - Sequence was null.\n"), std::string::npos);
  EXPECT_NE(text.find("Reader::Read - Amount is greater than the sequence size.\n"), std::string::npos);
  // Just the two successful calls reached the source. The null sequence and the amount of 9 for a
  // size of 8 were turned down before anything was read, so no byte of the stream is lost.
  EXPECT_EQ(source.ReadsAsked.size(), 2u);
}

TEST(Writer, WritingAStringOrSequenceTakesOneBlock) {
  const String string("0123456789");
  struct Case {
    int Amount, Written;
  };
  // For a String an amount of 0 or one beyond its length writes the whole text, so 50 becomes 10.
  // A sequence is stricter, as the calls further down show: 3 out of "ab" writes nothing and
  // reports an error.
  for (const Case& c : {Case{0, 10}, Case{50, 10}, Case{4, 4}, Case{10, 10}}) {
    MemoryStream sink;
    EXPECT_EQ(sink.Write(string, c.Amount), c.Written) << c.Amount;
    EXPECT_EQ(sink.Bytes, std::string("0123456789", static_cast<size_t>(c.Written))) << c.Amount;
    EXPECT_EQ(sink.WritesAsked.size(), 1u) << c.Amount;
  }

  MemoryStream sink;
  EXPECT_EQ(sink.Write(Substring("abcdef"), 0), 6);
  EXPECT_EQ(sink.Write(Substring("ghij"), 2), 2);
  EXPECT_EQ(sink.Bytes, "abcdefgh");
  ErrorCapture capture;
  EXPECT_EQ(sink.Write(Substring(), 0), 0);
  EXPECT_EQ(sink.Write(Substring("ab"), 3), 0);
  const std::string& text = capture.Text();
  EXPECT_NE(text.find("Writer::Write - Sequence was null.\n"), std::string::npos);
  EXPECT_NE(text.find("Writer::Write - Amount is greater than the sequence size.\n"), std::string::npos);
}

TEST(Reader, NegativeAmountsAssertAndMoveNothing) {
  MemoryStream stream(PatternBytes(10));
  MemoryStream other(PatternBytes(10));
  String string("abc");
  Substring view("abc");
  const ConsoleCounts counts;
  EXPECT_EQ(stream.Read(string, -1), 0);
  EXPECT_EQ(stream.Read(view, -1), 0);
  // The memory stream is a Reader and a Writer at once, so the cast decides which overload is
  // meant: copying into a writer here, copying from a reader in the last call.
  EXPECT_EQ(stream.Read(static_cast<Writer&>(other), -1), 0);
  EXPECT_EQ(stream.Write(string, -1), 0);
  EXPECT_EQ(stream.Write(static_cast<const Sequence&>(view), -1), 0);
  EXPECT_EQ(stream.Write(static_cast<Reader&>(other), -1), 0);
  // One assertion for each of the six calls, and the empty records below show that none of them
  // went on to the stream.
  EXPECT_EQ(counts.Assertions(), 6);
  EXPECT_TRUE(stream.ReadsAsked.empty());
  EXPECT_TRUE(stream.WritesAsked.empty());
  EXPECT_EQ(Text(string), "abc");
}

TEST(Reader, PumpsCopyEverythingOrAnAmount) {
  const std::string bytes = PatternBytes(20000);
  {
    MemoryStream source(bytes);
    MemoryStream sink;
    EXPECT_EQ(source.Read(static_cast<Writer&>(sink), 0), 20000);
    EXPECT_EQ(sink.Bytes, bytes);
  }
  {
    MemoryStream source(bytes);
    MemoryStream sink;
    EXPECT_EQ(sink.Write(static_cast<Reader&>(source), 0), 20000);
    EXPECT_EQ(sink.Bytes, bytes);
  }
  {
    MemoryStream source(bytes);
    MemoryStream sink;
    EXPECT_EQ(source.Read(static_cast<Writer&>(sink), 10), 10);
    // The second copy goes on where the first one stopped, since both draw on the same source: 10
    // and 5 bytes make the first 15 of the pattern.
    EXPECT_EQ(sink.Write(static_cast<Reader&>(source), 5), 5);
    EXPECT_EQ(sink.Bytes, bytes.substr(0, 15));
  }
}

TEST(Reader, PumpsReportAWriterThatTakesLess) {
  struct Case {
    bool FromReader;
    const char* Line;
  };
  for (const Case& c : {Case{true, "Reader::Read - Amount read and amount written differ.\n"},
                        Case{false, "Write::Write - Amount read and amount written differ.\n"}}) {
    MemoryStream source(PatternBytes(300));
    MemoryStream sink;
    // The sink takes fewer bytes than the source delivers, so the amounts read and written differ.
    // The copy then answers 0 and not the number of bytes that got through, in both directions.
    sink.WriteChunk = 100;
    ErrorCapture capture;
    const int copied = c.FromReader ? source.Read(static_cast<Writer&>(sink), 0)
                                    : sink.Write(static_cast<Reader&>(source), 0);
    EXPECT_EQ(copied, 0) << c.Line;
    EXPECT_NE(capture.Text().find(c.Line), std::string::npos) << c.Line;
  }
}

TEST(Reader, OneCharacterAtATime) {
  MemoryStream stream("q");
  char character = 0;
  EXPECT_EQ(stream.Read(character), 1);
  EXPECT_EQ(character, 'q');
  // At the end of the stream the read answers 0, which is how a caller tells it from a character
  // that has the value zero.
  EXPECT_EQ(stream.Read(character), 0);
  EXPECT_EQ(stream.Write('z'), 1);
  EXPECT_EQ(stream.Bytes, "qz");
}

TEST(StreamAdapter, CountsWhatPassesThrough) {
  MemoryStream wrapped("abcdef");
  StreamAdapter adapter(wrapped);
  char buffer[4];
  EXPECT_TRUE(adapter.IsReadable());
  EXPECT_EQ(adapter.Read(buffer, 4), 4);
  EXPECT_EQ(adapter.Position, 4);
  EXPECT_EQ(adapter.Write("XYZ", 3), 3);
  // Reads and writes add to the same counter, 4 and then 3. The write began at the cursor behind
  // "abcd", so it replaced "ef" and made the text one byte longer.
  EXPECT_EQ(adapter.Position, 7);
  EXPECT_EQ(wrapped.Bytes, "abcdXYZ");
  EXPECT_FALSE(adapter.IsReadable());
  wrapped.Writeable = false;
  EXPECT_FALSE(adapter.IsWriteable());
  EXPECT_EQ(adapter.Write("Q", 1), 0);
  // A write that the wrapped stream refuses adds nothing, so the count still matches the bytes
  // that really passed.
  EXPECT_EQ(adapter.Position, 7);
}

TEST(StreamAdapter, SeeksOnlyWhatCanSeek) {
  MemoryStream random("abcdef");
  StreamAdapter adapter(random);
  EXPECT_TRUE(adapter.IsRandom());
  EXPECT_EQ(adapter.Seek(2, -1), 2);
  char character = 0;
  EXPECT_EQ(adapter.Read(character), 1);
  EXPECT_EQ(character, 'c');

  MemoryStream sequential("abcdef");
  sequential.Sequential = true;
  StreamAdapter forward(sequential);
  EXPECT_FALSE(forward.IsRandom());
  EXPECT_TRUE(forward.IsSequential());
  EXPECT_EQ(forward.Read(character), 1);
  // A stream that cannot seek answers with the position already reached, 1 after one read, and the
  // request is not handed on to it.
  EXPECT_EQ(forward.Seek(0, -1), 1);
  EXPECT_TRUE(sequential.Seeks.empty());

  // Without a stream behind it the adapter answers false or 0 to each of these calls, so it can be
  // asked before anything is attached.
  StreamAdapter unattached;
  EXPECT_FALSE(unattached.IsReadable());
  EXPECT_FALSE(unattached.IsWriteable());
  EXPECT_FALSE(unattached.IsRandom());
  EXPECT_EQ(unattached.Read(character), 0);
  EXPECT_EQ(unattached.Write('x'), 0);
  EXPECT_EQ(unattached.Seek(5, -1), 0);
}
