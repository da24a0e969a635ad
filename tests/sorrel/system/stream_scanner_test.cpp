/*
 * Checks a scanner that reads its stream piece by piece, and the parser over such a stream, by
 * comparing what they answer with a known result. Short scripts of operations run against a table
 * of expected answers, parser steps run side by side over a stream and over the same text in
 * memory, and random walks run against a small model that sees the whole text. The memory stream
 * records each amount asked of it, so the tests pin down how far the scanner reads ahead as well
 * as what it returns. Reads move the stream forward for good, so a step back has to be served from
 * bytes held in the scanner's buffer or in a saved token.
 */
#include "sorrel/system/stream_scanner.h"

#include "sorrel/system/stream_parser.h"

#include "support/memory_stream.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Messaging::Callback;
using Sorrel::Test::MemoryStream;
using Sorrel::Test::Text;

namespace {

// Runs a script of scanner operations over a stream and answers their
// results, both separated by blanks:
//   l       Load(): the character, or "-"
//   lO,C    Load(O, C): the characters, or "-"
//   n nK    Next(), Next(K): 1 or 0
//   s sK    Skip(), Skip(K): 1 or 0
//   e       End(): 1
//   m M     Mark of the first / second token: 1 or 0
//   tO TO   Trap of the first / second token: "1:" and its text, or 0
//   a       the first token's text
//   x       Mark and Trap of a Substring: both results
//   S R     Store into / Load from the saved token: 1 or 0
//   L       Load from the first token: 1 or 0
//   p       Position()
//   y       Line() "." Column()
//   b       the buffer: its stream position ":" the bytes it keeps
//   r       the amounts asked of the reader since the last r, as [a,b]
//   w       Load of a state from elsewhere that stands at INT_MAX - 1
class Script {
public:
  explicit Script(const std::string& stream) : Stream(stream), Scanner(Stream) {}

  std::string Run(const std::string& script) {
    std::istringstream operations(script);
    std::string result;
    // The operations share one scanner, so each starts where the one before left off. In "l n l"
    // over "ab" the second look answers b because of the move between them.
    for (std::string operation; operations >> operation;)
      result += (result.empty() ? "" : " ") + Step(operation);
    return result;
  }

private:
  static std::string Bit(bool value) { return value ? "1" : "0"; }

  static std::string Trapped(bool trapped, const Token& token) {
    return trapped ? "1:" + Text(token) : "0";
  }

  std::string Step(const std::string& operation) {
    const char code = operation[0];
    const std::string argument = operation.substr(1);
    // std::stoi stops at the first character that is no digit, so "0,3" gives 0 here and the count
    // after the comma is parsed separately for a look. A missing argument gives 0, which is why
    // the cases below test for an empty argument to tell Next() from Next(0).
    const int number = argument.empty() ? 0 : std::stoi(argument);
    switch (code) {
    case 'l': {
      if (argument.empty()) {
        const char* at = Scanner.Load();
        return at ? std::string(1, *at) : "-";
      }
      const int count = std::stoi(argument.substr(argument.find(',') + 1));
      const char* at = Scanner.Load(number, count);
      // The text is built from pointer and count, since the buffer is not asked to end in a zero
      // byte after the characters looked at.
      return at ? std::string(at, static_cast<size_t>(count)) : "-";
    }
    case 'n':
      return Bit(argument.empty() ? Scanner.Next() : Scanner.Next(number));
    case 's':
      return Bit(argument.empty() ? Scanner.Skip() : Scanner.Skip(number));
    case 'e':
      return Bit(Scanner.End());
    case 'm':
      return Bit(Scanner.Mark(First));
    case 'M':
      return Bit(Scanner.Mark(Second));
    case 't':
      return Trapped(Scanner.Trap(First, number), First);
    case 'T':
      return Trapped(Scanner.Trap(Second, number), Second);
    case 'a':
      return Text(First);
    // The token here is a Substring, which refers to its text. The expected 000 means that Mark
    // refuses it, that its Data is null afterwards, and that Trap on it fails too.
    case 'x': {
      Substring substring("x");
      const bool marked = Scanner.Mark(substring);
      return Bit(marked) + Bit(substring.Data != nullptr) + Bit(Scanner.Trap(substring, -1));
    }
    case 'S':
      return Bit(Scanner.Store(Saved));
    case 'R':
      return Bit(Scanner.Load(Saved));
    case 'L':
      return Bit(Scanner.Load(First));
    case 'p':
      return std::to_string(Scanner.Position());
    case 'y':
      return std::to_string(Scanner.Line()) + "." + std::to_string(Scanner.Column());
    case 'b':
      return std::to_string(Scanner.Text.Position) + ":" + Text(Scanner.Text);
    case 'r': {
      std::string asked;
      for (int amount : Stream.ReadsAsked)
        asked += (asked.empty() ? "" : ",") + std::to_string(amount);
      // Clearing the record makes each r report just the reads since the previous one, so "l0,3 r
      // l0,5 r" shows [3] and then [2].
      Stream.ReadsAsked.clear();
      return "[" + asked + "]";
    }
    case 'w': {
      Token elsewhere;
      // Nothing but the position is set, so the counter stands two steps short of wrapping while
      // no text comes with the state.
      elsewhere.Position = INT_MAX - 1;
      return Bit(Scanner.Load(elsewhere));
    }
    }
    // A mistyped script fails the test without ending it, and the "?" in the result shows which
    // operation was not known.
    ADD_FAILURE() << "no operation " << operation;
    return "?";
  }

  // Stream has to be declared before Scanner, because members are constructed in this order and
  // the scanner is built on the stream.
  MemoryStream Stream;
  StreamScanner Scanner;
  Token First;
  Token Second;
  Token Saved;
};

std::string Scripted(const std::string& stream, const std::string& script) {
  return Script(stream).Run(script);
}

} // namespace

// Each case is a script for a fresh stream and scanner, with all its answers in one string, so a
// difference shows the whole course of the run.
TEST(StreamScanner, EdgeCasesHold) {
  struct Case {
    const char* Name;
    std::string Stream;
    const char* Operations;
    const char* Expected;
  };
  // Moves read one byte beyond their landing place. Over "ab", l asks for 1 byte, the first n for
  // 1 more, and the second n asks again, gets nothing and still succeeds, since it lands exactly
  // on the end of the data held; hence [1,1,1]. Over "abc" after one look, n3 wants 3 more bytes
  // and gets 2, so it answers 0 although it has moved to position 3. End goes one place beyond the
  // data held: with one byte read, Position() is 2. In the wrapping case 2147483646 plus 3 becomes
  // -2147483647.
  const Case cases[] = {
      {"a look asks for exactly the bytes it lacks", "GET / HTTP/1.0", "l0,3 r l0,5 r l r",
       "GET [3] GET / [2] G []"},
      {"Next over the last byte lands on the end", "ab", "l n n l n r", "a 1 1 - 0 [1,1,1]"},
      {"without a mark only the previous byte stays", "abcd", "l n b n b p y",
       "a 1 0:ab 1 1:bc 2 0.2"},
      {"a trapped token keeps its copy", "abcdef", "l m n n n t-1 n n b a",
       "a 1 1 1 1 1:abc 1 1 4:ef abc"},
      {"an inner trap keeps the outer mark's text", "abcdef", "l m n M n n T-1 b t-1",
       "a 1 1 1 1 1 1:bc 0:abcd 1:abc"},
      {"an outer trap keeps the inner mark's text", "abcdef", "l m n M n n t-1 b T-1",
       "a 1 1 1 1 1 1:abc 1:bcd 1:bc"},
      {"a substring cannot be taken", "ab", "l x", "a 000"},
      {"Skip over CR LF counts two lines", "a\r\nb", "s s s y l", "1 1 1 2.1 b"},
      {"Skip counts a line break at the start", "\nb", "s y l", "1 1.1 b"},
      {"a fresh scanner's trap takes nothing read", "abc", "m t0 t-1 l", "1 0 1: a"},
      {"a trap ends neither before its mark nor beyond the bytes", "abc",
       "l n m t-2 t1 t0 n n t0", "a 1 1 0 0 1:b 1 1 0"},
      {"a failed look-ahead moves nothing", "GE", "l0,3 r p n l n l", "- [3] 0 1 E 1 -"},
      {"a short read ends the stream for good", "ab", "l0,3 w l0,1 r", "- 1 - [3]"},
      {"Next judges a short read by the data held before", "abc", "l n3 p y l",
       "a 0 3 0.3 -"},
      {"a fresh Next reads one byte ahead", "abc", "n l p", "1 b 1"},
      {"a fresh Next past a short stream ends it", "ab", "n3 p y", "0 2 0.2"},
      {"at the end Next and Skip answer false, for a count of 0 too", "ab", "n n n0 s0 s-1 n-1 p",
       "1 1 0 0 0 0 2"},
      {"an empty stream is asked again", "", "l n m b r", "- 0 1 0: [1,2]"},
      {"Next goes back within the buffer only", "abc",
       "l n n-1 l n-2 l-1,1 l-2,1 n n n-2 l-1,1", "a 1 1 a 0 - - 1 1 0 b"},
      {"End passes the data and reads no more", "abc", "l e p l n s m t-1 r",
       "a 1 2 - 0 0 0 0 [1]"},
      {"after End a stored state reads on", "abc", "l S e R n l", "a 1 1 1 1 b"},
      {"Store and Load bring the cursor back", "ab\ncd", "s s S s s y R y l", "1 1 1 1 1 1.2 1 0.2 \n"},
      {"an open mark is not a saved state", "abc", "l m L p", "a 1 0 0"},
      {"positions wrap round at 2^32", "abcd", "w l m n n n t-1 p b n b",
       "1 a 1 1 1 1 1:abc -2147483647 2147483646:abcd 1 -2147483647:d"},
  };
  for (const Case& test : cases)
    EXPECT_EQ(Scripted(test.Stream, test.Operations), test.Expected) << test.Name;
}

TEST(StreamParser, IsReadsExactlyTheBytesOfTheText) {
  MemoryStream stream("GET /index.html HTTP/1.1\r\n");
  StreamParser parser(stream);
  EXPECT_TRUE(parser.Is("GET"));
  // Three bytes are asked for and no more, so a comparison on a live connection does not wait for
  // input beyond the text it compares.
  EXPECT_EQ(stream.ReadsAsked, std::vector<int>{3});
  EXPECT_TRUE(parser.Accept("GET", 3));
  EXPECT_TRUE(parser.SkipWhitespace());
  EXPECT_TRUE(parser.ParseUntil(" ", 1));
  EXPECT_EQ(Text(parser.Marked), "/index.html");
  // The scanner drops old bytes from its buffer as it moves on, so a marked text has to be a copy
  // with its own allocation to outlive the next steps.
  EXPECT_EQ(parser.Marked.Allocated > 0, true) << "a stream's token owns its text";
  parser.SkipWhitespace();
  EXPECT_TRUE(parser.ParseLine());
  EXPECT_EQ(Text(parser.Marked), "HTTP/1.1");
  EXPECT_TRUE(parser.Eof());
  // ParseLine counts CR LF as a single line break, whereas stepping over the two characters with
  // Skip counts two.
  EXPECT_EQ(parser.Line(), 1);
}

// A state saved with Store comes back whole after the reader has moved on:
// every byte read since reads again, in order.
TEST(StreamScanner, LoadGivesBackEveryByteReadSinceStore) {
  const std::string bytes = Sorrel::Test::PatternBytes(3000);
  auto readOn = [](StreamScanner& scanner, int count) {
    std::string read;
    // A count of -1 never comes down to 0, so the loop then runs until Load answers null at the
    // end of the stream.
    for (; count != 0 && scanner.Load() != nullptr; --count) {
      read += *scanner.Load();
      scanner.Next();
    }
    return read;
  };

  MemoryStream stream(bytes);
  StreamScanner scanner(stream);
  readOn(scanner, 100);
  Token saved;
  scanner.Store(saved);
  EXPECT_EQ(readOn(scanner, 700), bytes.substr(100, 700));
  // Each step reads one byte ahead, so 800 steps ask the reader about 800 times. This shows that
  // the 700 bytes after Store were really fetched one by one and did not lie in the buffer
  // beforehand.
  EXPECT_GT(stream.ReadsAsked.size(), 700u) << "the reads went on after Store";
  EXPECT_TRUE(scanner.Load(saved));
  EXPECT_EQ(scanner.Position(), 100);
  // The column comes back from the saved state as well. It equals the position because readOn
  // moves with Next, which counts no lines.
  EXPECT_EQ(scanner.Column(), 100);
  EXPECT_EQ(readOn(scanner, -1), bytes.substr(100));

  // Two states are open at once here, the outer one at 50 and the inner one at 250. Going back to
  // either must leave the other usable.
  MemoryStream nested(bytes);
  StreamScanner twice(nested);
  Token outer;
  Token inner;
  readOn(twice, 50);
  twice.Store(outer);
  EXPECT_EQ(readOn(twice, 200), bytes.substr(50, 200));
  twice.Store(inner);
  EXPECT_EQ(readOn(twice, 900), bytes.substr(250, 900));
  EXPECT_TRUE(twice.Load(inner));
  EXPECT_EQ(readOn(twice, 400), bytes.substr(250, 400));
  EXPECT_TRUE(twice.Load(outer));
  EXPECT_EQ(readOn(twice, -1), bytes.substr(50));
  // The inner state is loaded a second time, after the outer one was loaded and the stream read to
  // its end, so loading a state does not use it up.
  EXPECT_TRUE(twice.Load(inner));
  EXPECT_EQ(readOn(twice, -1), bytes.substr(250));
}

// A grammar that parses a stream in several runs hands the state of one
// parser to the next over the same reader.
TEST(StreamScanner, AStateFromElsewhereIsTakenAsItIs) {
  MemoryStream stream("key=value;rest");
  Token saved;
  {
    // The first parser is gone before the second one starts, so the saved token has to stand on
    // its own without that parser's buffer.
    StreamParser first(stream);
    first.ParseIdentifier();
    first.Store(saved);
  }
  // To find the end of "key" the first parser had to read the '=' after it. The reader will not
  // deliver that byte again, so the second parser can see it only through the saved state.
  StreamParser next(stream);
  EXPECT_TRUE(next.Load(saved));
  EXPECT_EQ(next.Position(), 3);
  EXPECT_EQ(next.Column(), 3);
  EXPECT_TRUE(next.Is('='));
  EXPECT_TRUE(next.Next());
  EXPECT_TRUE(next.ParseIdentifier());
  EXPECT_EQ(Text(next.Marked), "value");
  // The position goes on from the saved 3: one step over '=' and five over "value" give 9.
  EXPECT_EQ(next.Position(), 9);
}

namespace {

// The characters left at the parser's cursor.
std::string Unread(Parser& parser) {
  std::string rest;
  // Looking at growing offsets leaves the cursor where it is, so the remainder can be compared
  // without disturbing the parser. At answers null for the first offset past the end, which stops
  // the loop.
  for (int offset = 0; parser.At(offset, 1) != nullptr; ++offset)
    rest += *parser.At(offset, 1);
  return rest;
}

} // namespace

// A stream ends where a text in memory ends: every run and composite step,
// started at every place of short texts, answers, marks and moves as over
// the text, however its look-ahead runs past the last byte.
TEST(StreamParser, RunsAtTheEndOfTheStreamAnswerAsOverTheText) {
  using Step = std::function<bool(Parser&)>;
  const Callback<bool, Parser&> atDigit([](Parser& p) { return p.IsNumeric(); });
  // The steps take a Parser&, so the same function runs over the text in memory and over the
  // stream. The table is used within this test alone, which lets one step refer to atDigit by
  // reference.
  const std::pair<const char*, Step> steps[] = {
      {"SkipAlpha", [](Parser& p) { return p.SkipAlpha(); }},
      {"ParseAlpha", [](Parser& p) { return p.ParseAlpha(); }},
      {"ParseDigits", [](Parser& p) { return p.ParseDigits(); }},
      {"ParseHex", [](Parser& p) { return p.ParseHex(); }},
      {"ParseOctal", [](Parser& p) { return p.ParseOctal(); }},
      {"ParseIdentifier", [](Parser& p) { return p.ParseIdentifier(); }},
      {"ParsePunctuation", [](Parser& p) { return p.ParsePunctuation(); }},
      {"ParseSymbol", [](Parser& p) { return p.ParseSymbol(); }},
      {"ParseSeparator", [](Parser& p) { return p.ParseSeparator(); }},
      {"ParseAny", [](Parser& p) { return p.ParseAny("-;", 2); }},
      {"ParseWhitespace", [](Parser& p) { return p.ParseWhitespace(); }},
      {"Accept", [](Parser& p) { return p.Accept("--", 2); }},
      {"SkipNewline", [](Parser& p) { return p.SkipNewline(); }},
      {"ParseNewline", [](Parser& p) { return p.ParseNewline(); }},
      {"SkipLine", [](Parser& p) { return p.SkipLine(); }},
      {"ParseLine", [](Parser& p) { return p.ParseLine(); }},
      {"SkipWord", [](Parser& p) { return p.SkipWord(); }},
      {"ParseWord", [](Parser& p) { return p.ParseWord(); }},
      {"SkipUntil", [](Parser& p) { return p.SkipUntil("--", 2); }},
      {"ParseUntil", [](Parser& p) { return p.ParseUntil("--", 2); }},
      {"ParseUntilAny", [](Parser& p) { return p.ParseUntilAny("(-", 2); }},
      {"ParseUntil a predicate", [&](Parser& p) { return p.ParseUntil(atDigit); }},
      {"ParseQuotes", [](Parser& p) { return p.ParseQuotes(); }},
      {"ParseNested", [](Parser& p) { return p.ParseNested("(", "))", "--", 2); }},
      {"ParseNested flat", [](Parser& p) { return p.ParseNested('(', ')', ';', 0); }},
      {"ParseNestedInner", [](Parser& p) { return p.ParseNestedInner("(", "))", "--", 2); }},
      {"ParseTerm", [](Parser& p) { return p.ParseTerm(); }},
      {"SkipNumber", [](Parser& p) { return p.SkipNumber(); }},
      {"ParseNumber", [](Parser& p) { return p.ParseNumber(); }},
      {"SkipInteger", [](Parser& p) { return p.SkipInteger(); }},
      {"ParseInteger", [](Parser& p) { return p.ParseInteger(); }},
  };
  // Most of these texts break off in the middle of something: an open quote, a bracket without its
  // partner, an exponent without digits, half of a "--" or of a CR LF. There the look-ahead of a
  // step asks for bytes that the stream does not have.
  const char* const texts[] = {";",   "x(",  "a-",   "a-b",  "ab-", "'ab", "'a'",    "(a)",
                               "(a))", "((a", "(-",   "1e",   "1e+", "1.",  "0x",     "0x1",
                               "07",  "-",    "\r",  "a\r\n", "a\n", "\n\r", "--", "a--",
                               " \t", "x,"};
  for (const char* text : texts) {
    const int size = static_cast<int>(std::strlen(text));
    // The last start is the end itself, so for "a-" the steps run from 0, 1 and 2, the last with
    // nothing left to read.
    for (int start = 0; start <= size; ++start)
      for (const auto& [name, step] : steps) {
        SCOPED_TRACE(std::string(name) + " over \"" + text + "\" from " + std::to_string(start));
        StringParser memory(text);
        MemoryStream stream(text);
        StreamParser streamed(stream);
        // Both tokens begin with the same known text, so a step that fails and keeps the old mark
        // can be told from one that clears it.
        memory.Marked.Assign("before", 6);
        streamed.Marked.Construct("before", 6);
        memory.Next(start);
        streamed.Next(start);
        const bool answer = step(memory);
        // The answer alone would not show a step that fails but has already moved, so the mark,
        // the position and the unread rest are compared too.
        EXPECT_EQ(step(streamed), answer);
        EXPECT_EQ(Text(streamed.Marked), Text(memory.Marked));
        EXPECT_EQ(streamed.Position(), memory.Position());
        EXPECT_EQ(Unread(streamed), Unread(memory));
      }
  }
}

namespace {

// Where the bytes a test only touches go.
volatile char Swallowed;

} // namespace

// Every operation at every offset, on short streams, in the states a
// parser leaves a scanner in: nothing reads outside the buffer (checked by
// AddressSanitizer), and what Load answers lies inside it.
TEST(StreamScanner, NoOperationReachesOutsideTheBuffer) {
  const std::string streams[] = {"", "a", "ab\n", "a\r\nbc"};
  enum Setup { FRESH, MARKED, ENDED, READ, STORED };
  for (const std::string& bytes : streams)
    for (Setup setup : {FRESH, MARKED, ENDED, READ, STORED})
      for (int offset = -2; offset <= static_cast<int>(bytes.size()) + 2; ++offset)
        for (int operation = 0; operation < 9; ++operation) {
          // Everything is built anew for each combination, so a failure depends on its own setup,
          // operation and offset and not on the steps of an earlier one.
          MemoryStream stream(bytes);
          StreamScanner scanner(stream);
          Token mark;
          Token other;
          Token saved;
          if (setup == READ || setup == STORED) {
            scanner.Load();
            scanner.Next();
          }
          if (setup == STORED)
            scanner.Store(saved);
          if (setup == MARKED)
            scanner.Mark(mark);
          if (setup == ENDED)
            scanner.End();
          // Checks the bounds first and then reads each byte. A failed ASSERT leaves just this
          // lambda, and the test goes on with the next check.
          auto inside = [&](const char* at, int count) {
            if (at == nullptr)
              return;
            const Token& text = scanner.Text;
            ASSERT_GE(at, text.Data);
            ASSERT_LE(at + count, text.Data + text.Size);
            for (int i = 0; i < count; ++i)
              Swallowed = at[i];
          };
          switch (operation) {
          case 0:
            inside(scanner.Load(offset, 1), 1);
            break;
          case 1:
            inside(scanner.Load(offset, 2), 2);
            break;
          case 2:
            inside(scanner.Load(offset, 0), 0);
            break;
          case 3:
            scanner.Next(offset);
            break;
          case 4:
            scanner.Skip(offset);
            break;
          case 5:
            // The mark is open only in the MARKED setup. In the others this hands Trap a token
            // that was never marked, which must do no harm either.
            scanner.Trap(mark, offset);
            break;
          case 6:
            scanner.Mark(other);
            scanner.Next(offset);
            scanner.Trap(other, offset);
            break;
          case 7:
            scanner.Next(offset);
            // Only the STORED setup has filled this token. In the others Load is given an empty
            // one after the move.
            scanner.Load(saved);
            break;
          case 8:
            scanner.Store(other);
            scanner.Next(offset);
            scanner.Load(other);
            break;
          }
          const std::string at = bytes + ", setup " + std::to_string(setup) + ", operation " +
                                 std::to_string(operation) + ", offset " + std::to_string(offset);
          EXPECT_GE(scanner.Text.Offset, 0) << at;
          // One beyond Size is allowed because End leaves the cursor there; any further would be
          // outside the rule.
          EXPECT_LE(scanner.Text.Offset, scanner.Text.Size + 1) << at;
          inside(scanner.Load(), 1);
          inside(scanner.Load(-1, 1), 1);
          // The closing steps use the scanner after the operation, since a damaged offset or mark
          // may show only when the next call relies on it. Skipping on to the end then passes
          // through all the bytes left.
          scanner.Trap(mark, 0);
          scanner.Trap(other, -1);
          while (scanner.Skip())
            inside(scanner.Load(), 1);
        }
}

// The scanner must not reach back into a token to finish or drop its mark, because the token may
// be gone by then. The test deletes one with its mark open and goes on marking, trapping and
// reading with another.
TEST(StreamScanner, ATokenDestroyedWithItsMarkOpenIsNeverTouched) {
  MemoryStream stream("abcdefgh");
  StreamScanner scanner(stream);
  scanner.Load();
  Token* lost = new Token;
  ASSERT_TRUE(scanner.Mark(*lost));
  scanner.Next();
  delete lost;

  Token kept;
  ASSERT_TRUE(scanner.Mark(kept));
  scanner.Next(2);
  // The mark was set at position 1 and Next(2) leads to 3. An offset of -1 ends the token just
  // before the cursor, so it takes positions 1 and 2, "bc".
  ASSERT_TRUE(scanner.Trap(kept, -1));
  EXPECT_EQ(Text(kept), "bc");
  scanner.Next();
  ASSERT_TRUE(scanner.Mark(kept));
  while (scanner.Next())
    ;
  ASSERT_TRUE(scanner.Trap(kept, -1));
  EXPECT_EQ(Text(kept), "efgh");
  // The lost mark was set at position 0 and nothing has closed it, so the buffer still begins
  // there after the whole stream has passed.
  EXPECT_EQ(scanner.Text.Position, 0) << "the lost mark's text stays for the rest of the scan";
}

namespace {

// Bytes made up as they are asked for: a long stream held nowhere.
class PatternReader : public Reader {
public:
  explicit PatternReader(int64_t size) : Left(size) {}
  bool IsReadable() override { return Left > 0; }
  int Read(char* data, int size) override {
    int count = 0;
    // The value follows from the bytes left, so the test can compute the expected sum with the
    // same countdown and without storing the stream.
    for (; count < size && Left > 0; ++count, --Left)
      data[count] = static_cast<char>(Left % 251);
    return count;
  }
  using Reader::Read;

private:
  int64_t Left;
};

} // namespace

TEST(StreamParser, ALongStreamIsParsedInLittleSpace) {
  const int64_t size = 10 * 1024 * 1024;
  PatternReader reader(size);
  StreamParser parser(reader);
  int64_t count = 0;
  int64_t sum = 0;
  int largest = 0;
  while (!parser.Eof()) {
    sum += static_cast<unsigned char>(*parser.Current());
    ++count;
    parser.Next();
    // The allocation is sampled after every step, so a buffer that grew for a while and shrank
    // again would be noticed too.
    largest = std::max(largest, parser.Cursor.Text.Allocated);
  }
  int64_t expected = 0;
  // The cast to char and back repeats what a byte goes through on its way, so values above 127 add
  // the same amount on both sides whether char is signed or not.
  for (int64_t left = size; left > 0; --left)
    expected += static_cast<unsigned char>(static_cast<char>(left % 251));
  EXPECT_EQ(count, size);
  EXPECT_EQ(sum, expected);
  // Ten million bytes pass through while the buffer stays below 4096, so its size does not follow
  // the length of the stream.
  EXPECT_LT(largest, 4096);
  EXPECT_EQ(parser.Position(), static_cast<int>(size));
}

namespace {

// The stream scanner as it should look from outside, computed over the
// whole text at once: the cursor, the bytes delivered by the reader, the
// counters, and the open marks.
struct ScannerModel {
  explicit ScannerModel(const std::string& text) : Bytes(text), Size(static_cast<int>(text.size())) {}

  struct Mark {
    bool Open = false;
    int Position = 0;
  };
  struct State {
    int Cursor, Line, Column;
  };

  // A move keeps one byte ahead of the cursor, so standing at Delivered means that the reader had
  // no more. At the start both are 0 without anything having ended, hence the test for Cursor > 0.
  bool Ended() const { return Cursor > 0 && Cursor == Delivered; }

  int Read(int amount) {
    const int read = Drained ? 0 : std::min(amount, Size - Delivered);
    Delivered += read;
    // One short read marks the stream as finished and later reads get nothing. A stream that has
    // delivered no byte at all is left out, so an empty one is asked again each time.
    Drained = Delivered > 0 && read < amount;
    return read;
  }

  std::string Load(int offset, int count) {
    if (Ended())
      return "-";
    // Just the bytes not yet delivered are asked for. For "GE", Load(0, 3) lacks 3 and gets 2, so
    // it answers "-", but Delivered is 2 from then on and the cursor has not moved.
    const int missing = Cursor + offset + count - Delivered;
    if (missing > 0 && Read(missing) < missing)
      return "-";
    return Bytes.substr(static_cast<size_t>(Cursor + offset), static_cast<size_t>(count));
  }

  bool Next(int count) {
    if (Ended())
      return false;
    const int landing = Cursor + count;
    if (landing >= Delivered) {
      const int held = Delivered;
      const int want = landing + 1 - held;
      // A short read is no failure when the move lands exactly on the bytes held before. From a
      // fresh start nothing was held, so landing on the last delivered byte's end counts as well.
      // For "abc" a first Next(3) wants 4, gets 3 and succeeds; after a look has fetched one byte
      // it wants 3, gets 2 and fails. Both leave the cursor at 3.
      if (Read(want) < want && landing != held && (held > 0 || landing > Delivered)) {
        Column += Delivered - Cursor;
        Cursor = Delivered;
        return false;
      }
    }
    Cursor = landing;
    Column += count;
    return true;
  }

  bool Skip() {
    const std::string at = Load(0, 1);
    if (at == "\r" || at == "\n") {
      ++Line;
      // Next adds 1 afterwards, so the character after a line break stands in column 1, while the
      // first line of the text starts in column 0.
      Column = 0;
    }
    return Next(1);
  }

  bool Open(Mark& mark) {
    mark.Open = !Ended();
    mark.Position = Cursor;
    return mark.Open;
  }

  std::string Trap(Mark& mark, int offset) {
    // The end is exclusive: offset -1 stops before the cursor and 0 takes the character under it.
    // With the mark at 1, the cursor at 1 and two bytes delivered, offset 0 gives one character,
    // while offsets -2 and 1 are refused. A refusal returns before the mark is closed, so it can
    // be trapped again.
    const int end = Cursor + offset + 1;
    if (end < mark.Position || end > Delivered)
      return "0";
    mark.Open = false;
    return "1:" + Bytes.substr(static_cast<size_t>(mark.Position),
                               static_cast<size_t>(end - mark.Position));
  }

  const std::string Bytes;
  const int Size;
  int Cursor = 0;
  int Delivered = 0;
  bool Drained = false;
  int Line = 0;
  int Column = 0;
};

} // namespace

// Random walks of looks, moves, marks, traps, stores and loads over random
// texts, each step checked against the model.
TEST(StreamScanner, RandomParsesFollowTheWholeText) {
  // The seed is fixed and below uses a plain remainder, so a failing run and step can be repeated
  // exactly.
  std::mt19937 random(20150401);
  auto below = [&](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
  for (int run = 0; run < 300; ++run) {
    // About a quarter of the texts have 0 to 3 characters, which keeps the walk near the start and
    // the end; the rest have up to 399. Two of the seven letters are line breaks, so lines and
    // columns change often.
    std::string bytes(static_cast<size_t>(below(4) == 0 ? below(4) : below(400)), 'x');
    for (char& c : bytes)
      c = "ab\r\ncd0"[below(7)];
    MemoryStream stream(bytes);
    StreamScanner scanner(stream);
    ScannerModel model(bytes);
    Token marks[2];
    ScannerModel::Mark modelMarks[2];
    Token saved[3];
    ScannerModel::State modelSaved[3];
    bool stored[3] = {false, false, false};
    // At the end the walk stops with a chance of one in eight per step, which leaves time to trap,
    // store or load a state there before it ends.
    for (int step = 0; step < 600 && !(model.Ended() && below(8) == 0); ++step) {
      const int which = below(2);
      const int slot = below(3);
      std::string expected;
      std::string actual;
      switch (below(8)) {
      case 0: {
        const int offset = below(3);
        const int count = 1 + below(3);
        const char* at = scanner.Load(offset, count);
        actual = at ? std::string(at, static_cast<size_t>(count)) : "-";
        expected = model.Load(offset, count);
        break;
      }
      case 1:
      case 2: {
        const int count = below(5) == 0 ? below(4) : 1;
        actual = std::to_string(scanner.Next(count));
        expected = std::to_string(model.Next(count));
        break;
      }
      case 3:
        actual = std::to_string(scanner.Skip());
        expected = std::to_string(model.Skip());
        break;
      case 4:
        actual = std::to_string(scanner.Mark(marks[which]));
        expected = std::to_string(model.Open(modelMarks[which]));
        break;
      case 5: {
        // The model's Trap does not look at Open, so a closed mark must be passed over here for
        // the two sides to be comparable.
        if (!modelMarks[which].Open)
          continue;
        const int offset = below(2) - 1;
        const bool trapped = scanner.Trap(marks[which], offset);
        actual = trapped ? "1:" + Text(marks[which]) : "0";
        expected = model.Trap(modelMarks[which], offset);
        break;
      }
      case 6:
        scanner.Store(saved[slot]);
        modelSaved[slot] = {model.Cursor, model.Line, model.Column};
        stored[slot] = true;
        break;
      case 7:
        // A slot not yet stored has no values in modelSaved, so it must not be read. The continue
        // goes on with the next step of the walk.
        if (!stored[slot])
          continue;
        scanner.Load(saved[slot]);
        // Delivered and Drained stay as they are, because going back moves the cursor and the
        // counters but does not make the reader deliver its bytes again.
        model.Cursor = modelSaved[slot].Cursor;
        model.Line = modelSaved[slot].Line;
        model.Column = modelSaved[slot].Column;
        break;
      }
      // Store and load leave both strings empty, so for them the check rests on the position, line
      // and column below.
      ASSERT_EQ(actual, expected) << "run " << run << " step " << step << " text " << bytes;
      ASSERT_EQ(scanner.Position(), model.Cursor) << "run " << run << " step " << step;
      ASSERT_EQ(scanner.Line(), model.Line) << "run " << run << " step " << step;
      ASSERT_EQ(scanner.Column(), model.Column) << "run " << run << " step " << step;
    }
  }
}
