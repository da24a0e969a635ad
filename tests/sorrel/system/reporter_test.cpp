/*
 * Captures what a `Reporter` writes for its levels and checks the prefix, source and message of
 * the line, with the time cut out because it changes from run to run. The calls end in the virtual
 * `Report`, which receives the level and a `va_list`. A class that overrides it therefore gets
 * what is reported through a parser's `Messages`, as the last test shows.
 */
#include "sorrel/system/reporter.h"

#include "sorrel/system/parser.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace Sorrel::System {
namespace {

using Test::ErrorCapture;

// The line without its time stamp, which must have the time stamp's shape
// ("Thu Dec 10 2026 03:05:00 PM", 27 characters); "<no stamp>" otherwise.
std::string WithoutStamp(const std::string& line) {
  const std::size_t open = line.find("[TIME:");
  const std::size_t close = line.find("] [SOURCE:");
  // 6 is the length of "[TIME:", so the difference is the length of the stamp alone. Missing
  // markers are ruled out first, as npos would spoil the arithmetic.
  if (open == std::string::npos || close == std::string::npos || close - open - 6 != 27)
    return "<no stamp>";
  return line.substr(0, open + 6) + line.substr(close);
}

TEST(Reporter, EachLevelWritesItsPrefixAndTheParserSourceLine) {
  struct Case {
    int Level;
    std::string Expected;
  };
  const Case cases[] = {
      {Reporter::REPORT_ERROR, "[ERROR] [TIME:] [SOURCE:lib/sorrel/src/sorrel/system/parser,95] "
                               "Missing field name, line 3 column 7\n"},
      {Reporter::REPORT_FAILURE,
       "[FAILURE] [TIME:] [SOURCE:lib/sorrel/src/sorrel/system/parser,102] "
       "Missing field name, line 3 column 7\n"},
      {Reporter::REPORT_WARNING,
       "[WARNING] [TIME:] [SOURCE:lib/sorrel/src/sorrel/system/parser,88] "
       "Missing field name, line 3 column 7\n"},
      {3, ""},
      {-1, ""},
  };
  Reporter reporter;
  for (const Case& test : cases) {
    // A new capture for each level keeps the lines of earlier levels out of the text.
    ErrorCapture capture;
    reporter.Raise(test.Level, "Missing field name, line %d column %d", 3, 7);
    const std::string text = capture.Text();
    // A level outside the three writes nothing. That is compared as it is, since `WithoutStamp`
    // would turn an empty text into "<no stamp>".
    EXPECT_EQ(test.Expected.empty() ? text : WithoutStamp(text), test.Expected) << test.Level;
  }
}

TEST(Reporter, ErrorFailureAndWarningChooseTheirLevels) {
  ErrorCapture capture;
  Reporter reporter;
  reporter.Error("%s", "a");
  reporter.Failure("%d", 2);
  // The format is processed even without arguments, so the doubled percent sign comes out as one.
  reporter.Warning("c%%");
  const std::string text = capture.Text();
  const std::string source = "[SOURCE:lib/sorrel/src/sorrel/system/parser,";
  EXPECT_EQ(text.find("[ERROR] "), 0u);
  // Finding the end of one line together with the next prefix proves the order and that nothing
  // stands between them.
  EXPECT_NE(text.find(source + "95] a\n[FAILURE] "), std::string::npos);
  EXPECT_NE(text.find(source + "102] 2\n[WARNING] "), std::string::npos);
  EXPECT_NE(text.find(source + "88] c%\n"), std::string::npos);
}

// A grammar's event interface overrides Report and gets every form's
// arguments, formatted text taken from them once.
class Recording : public Reporter {
public:
  void Report(int level, const char* format, va_list arguments) override {
    char text[64];
    // This uses up `arguments`; reading them again would need a va_copy taken beforehand. Text
    // beyond 63 characters is cut.
    std::vsnprintf(text, sizeof(text), format, arguments);
    Lines += std::to_string(level) + ":" + text + "\n";
  }
  std::string Lines;
};

TEST(Reporter, ParsersReportThroughTheirMessages) {
  Recording recording;
  StringParser parser("key = \n value");
  // `recording` is declared before the parser and so outlives the pointer to it.
  parser.Messages = &recording;
  parser.SkipLine();
  // Lines count from 0: past the first line break the line is 1, and this step makes the column 1.
  parser.Next();
  // Received text goes in as an argument, so its '%' stays as it is.
  const char* received = "100%d";
  parser.Messages->Error("Missing value %s, line %d column %d", received, parser.Line(),
                         parser.Column());
  parser.Messages->Raise(7, "%s", "other");
  EXPECT_EQ(recording.Lines, "0:Missing value 100%d, line 1 column 1\n7:other\n");
}

} // namespace
} // namespace Sorrel::System
