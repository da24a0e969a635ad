#include "sorrel/system/stream_enumerator.h"

#include "support/console_capture.h"
#include "support/memory_stream.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::MemoryStream;
using Sorrel::Test::Text;

namespace {

struct EnumeratorCase {
  const char* Name;
  std::string Stream;
  std::vector<const char*> Separators;
  // The most bytes one read gives; 0 for any amount.
  int Chunk;
  // Steps, separated by blanks: F First, m Move, mK Move(K), L Last,
  // s the separator that ended the token read last, r the amounts asked
  // of the reader so far.
  const char* Steps;
  // Each step's result: for First and Move, the current token in brackets
  // (or "-" for none) and the index; for Last its answer; then "!" and the
  // message of each log line the step wrote.
  std::string Expected;
  // Bytes from here on cannot be read, though the reader still answers
  // readable.
  size_t Broken = MemoryStream::Whole;
};

std::string Walk(const EnumeratorCase& test) {
  MemoryStream stream(test.Stream);
  stream.ReadChunk = test.Chunk;
  stream.Broken = test.Broken;
  StreamEnumerator tokens(stream);
  for (const char* separator : test.Separators)
    tokens.Separators.Append(new Path(separator));
  std::istringstream steps(test.Steps);
  std::string result;
  for (std::string step; steps >> step;) {
    ErrorCapture capture;
    std::string shown;
    if (step == "s") {
      shown = Text(tokens.Separator()) == "\r" ? "CR" : Text(tokens.Separator()) == "\n" ? "LF"
                                                                                        : "?";
    } else if (step == "r") {
      for (int amount : stream.ReadsAsked)
        shown += (shown.empty() ? "" : ",") + std::to_string(amount);
      shown = "[" + shown + "]";
    } else if (step == "L") {
      shown = tokens.Last() ? "1" : "0";
    } else {
      const bool has = step == "F"   ? tokens.First()
                       : step == "m" ? tokens.Move()
                                     : tokens.Move(std::stoi(step.substr(1)));
      EXPECT_EQ(has, tokens.Has()) << step;
      const String* token = tokens.Pointer();
      shown = (token ? "[" + Text(*token) + "]" : "-") + std::to_string(tokens.Index());
    }
    for (std::string message : LogMessages(capture.Text())) {
      if (!message.empty() && message.back() == '\n')
        message.pop_back();
      shown += "!" + message;
    }
    result += (result.empty() ? "" : " ") + shown;
  }
  return result;
}

} // namespace

TEST(StreamEnumerator, EdgeCasesHold) {
  const std::string line(300, 'x');
  const EnumeratorCase cases[] = {
      {"CR LF gives the line, then an empty token", "a\r\nb", {"\r", "\n"}, 0, "F s m s m s m",
       "[a]1 CR []2 LF [b]3 ? -4"},
      {"the earliest separator wins, whatever their order", "a\r\nb", {"\n", "\r"}, 0,
       "F s m m m", "[a]1 CR []2 [b]3 -4"},
      {"at one place the separator appended first wins", "a\r\nb\r\n", {"\r\n", "\r"}, 0,
       "F m m", "[a]1 [b]2 -3"},
      {"a separator split between reads is found", "ab\r\ncd\r\n", {"\r\n"}, 1, "F m m",
       "[ab]1 [cd]2 -3"},
      // A separator found near the end of the bytes read waits for those
      // that could begin at or before it.
      {"at one place the first appended wins when its rest comes in a later read", "a\r\nb",
       {"\r\n", "\r"}, 2, "F s m m", "[a]1 ? [b]2 -3"},
      {"the earliest wins when it comes in two reads", "xABCDEy", {"ABCDE", "B"}, 4, "F m m",
       "[x]1 [y]2 -3"},
      {"a line longer than a read", line + "\ny", {"\n"}, 7, "F m m",
       "[" + line + "]1 [y]2 -3"},
      {"an empty separator separates nothing", "a\nb", {"", "\n"}, 0, "F m m",
       "[a]1 [b]2 -3"},
      {"a stream without a separator is one token", "abc", {"\n"}, 0, "F m", "[abc]1 -2"},
      {"without separators there are no tokens", std::string(600, 'z'), {}, 0, "F r",
       "-1 [256]"},
      {"Move takes one step whatever the amount", "a\nb\nc", {"\n"}, 0, "F m5 m5 m5",
       "[a]1 [b]2 [c]3 -4"},
      {"one step back is held, a second is not", "a\nb\nc", {"\n"}, 0, "F m m-1 m-1 m m",
       "[a]1 [b]2 [a]1 -0!StreamEnumerator::Last - Method not supported. [a]1 [c]2"},
      {"Last is not supported", "a\nb", {"\n"}, 0, "F L",
       "[a]1 0!StreamEnumerator::Last - Method not implemented."},
      {"Move before First moves nothing", "a\nb", {"\n"}, 0, "m r", "-0 []"},
      {"a second First goes on with what is unread", "one\ntwo\nsix\n", {"\n"}, 4,
       "F m F m-1",
       "[one]1 [two]2 [six]1 -0!StreamEnumerator::Last - Method not supported."},
      {"a reader that is readable but gives nothing ends it", "abc", {"\n"}, 0, "F m", "-1 -2",
       0},
      {"the bytes before a read that gives nothing are the last token", "a\nbcdef", {"\n"}, 0,
       "F m m", "[a]1 [bc]2 -3", 4},
  };
  for (const EnumeratorCase& test : cases)
    EXPECT_EQ(Walk(test), test.Expected) << test.Name;
}
