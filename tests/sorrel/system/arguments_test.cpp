/*
 * Checks how a command line is parsed into a tree of words and options, searched by name and
 * joined from an argument vector. Summary flattens the tree into one string, so that each case can
 * state its whole expected structure in a line. Error messages are captured and compared too, and
 * PathFault is expected to report nothing after a parse, even a failed one.
 */
#include "sorrel/system/arguments.h"

#include "support/console_capture.h"
#include "support/path_check.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::PathFault;
using Sorrel::Test::Text;

namespace {

// Words as they stand; options as {text:name=value}, without "=value" when
// the value is inactive.
std::string Summary(const Path& arguments) {
  std::string summary;
  for (const Path* node = arguments.First(); node; node = node->Next()) {
    if (!summary.empty())
      summary += ' ';
    // A word has no children. An option has its name as first child and its value as last, and an
    // option without a value still carries an inactive one.
    if (node->Count() == 0) {
      summary += Text(*node);
      continue;
    }
    summary += '{' + Text(*node) + ':' + Text(*node->First());
    if (node->Last()->IsActivated())
      summary += '=' + Text(*node->Last());
    summary += '}';
  }
  return summary;
}

} // namespace

TEST(Arguments, CommandLines) {
  struct Case {
    const char* Line;
    const char* Summary;
    // The column of the error line; -1 for a valid line.
    int Column;
  };
  // Columns count from zero: in "prog --port=8080" the "=" is at 11, and for "prog -" column 6 is
  // the end of the line. An error leaves an empty tree, even though "prog" was read before it, but
  // the text is kept. An option takes the next word as its value unless another option follows,
  // and the blanks between them stay in its text. Dashes inside a word, as in "a-b", start no
  // option.
  const Case cases[] = {
      {"prog --port 8080 --verbose -x file ",
       "prog {--port 8080:port=8080} {--verbose:verbose} {-x file:x=file}", -1},
      {"prog --port=8080", "", 11},
      {"prog --dry-run", "", 10},
      {"prog -", "", 6},
      {"prog --offset -5", "", 15},
      {"prog ---x", "", 7},
      {"prog --v2", "", 8},
      {"prog  --a   b  c ", "prog {--a   b:a=b} c", -1},
      {"  lead\tword\n", "lead word", -1},
      {"a-b c--d -e\t--f\nz", "a-b c--d {-e:e} {--f\nz:f=z}", -1},
      {"", "", -1},
      {"   ", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    Arguments arguments(0, nullptr);
    ErrorCapture capture;
    const bool valid = arguments.Construct(c.Line, static_cast<int>(std::string(c.Line).size()));
    const std::vector<std::string> messages = LogMessages(capture.Text());
    EXPECT_EQ(valid, c.Column < 0);
    EXPECT_EQ(Summary(arguments), c.Summary);
    EXPECT_EQ(Text(arguments), c.Line);
    EXPECT_EQ(PathFault(arguments), "");
    if (c.Column < 0)
      EXPECT_TRUE(messages.empty());
    else
      EXPECT_EQ(messages, std::vector<std::string>{"Arguments::Construct - Invalid token in arguments at column " +
                                                   std::to_string(c.Column) + "."});
  }
}

TEST(Arguments, FindsOptionsByNameAndWordsByText) {
  Arguments arguments(0, nullptr);
  ASSERT_TRUE(arguments.Construct("prog --port 8080 --verbose -x file --Mode fast"));
  ASSERT_NE(arguments.Find("port", false), nullptr);
  // For an option, Find gives the value rather than the option node. Values themselves are not
  // searched, so "file" and "8080" are not found below.
  EXPECT_EQ(Text(*arguments.Find("port", false)), "8080");
  Path* verbose = arguments.Find("verbose", false);
  ASSERT_NE(verbose, nullptr);
  EXPECT_FALSE(verbose->IsActivated());
  EXPECT_EQ(arguments.Find("prog", false), arguments.First());
  EXPECT_EQ(arguments.Find("file", false), nullptr);
  EXPECT_EQ(arguments.Find("8080", false), nullptr);
  EXPECT_EQ(arguments.Find("mode", false), nullptr);
  ASSERT_NE(arguments.Find("mode", true), nullptr);
  EXPECT_EQ(Text(*arguments.Find("mode", true)), "fast");
  EXPECT_EQ(arguments.Find("PROG", true), arguments.First());
  EXPECT_EQ(arguments.Find("missing", true), nullptr);

  // The first match in the line wins, an option or a word.
  Arguments twice(0, nullptr);
  ASSERT_TRUE(twice.Construct("x --x 1 --x 2"));
  EXPECT_EQ(twice.Find("x", false), twice.First());
}

TEST(Arguments, JoinTheVectorWithBlanks) {
  char program[] = "prog";
  char option[] = "--name";
  char value[] = "two words";
  char* one[] = {program};
  Arguments alone(1, one);
  EXPECT_EQ(Text(alone), "prog ");
  EXPECT_EQ(Summary(alone), "prog");

  char* three[] = {program, option, value, nullptr};
  // Each argument is followed by a blank and the null one counts as empty, hence two blanks at the
  // end. Joining loses the borders between arguments: "two words" is split, and only "two" becomes
  // the value.
  Arguments joined(4, three);
  EXPECT_EQ(Text(joined), "prog --name two words  ");
  EXPECT_EQ(Summary(joined), "prog {--name two:name=two} words");
}

TEST(Arguments, ASecondConstructStartsFromAnEmptyTree) {
  Arguments arguments(0, nullptr);
  ASSERT_TRUE(arguments.Construct("a --b c d"));
  ASSERT_EQ(arguments.Count(), 3);
  EXPECT_TRUE(arguments.Construct("x"));
  EXPECT_EQ(Summary(arguments), "x");
  EXPECT_EQ(arguments.Count(), 1);
  EXPECT_EQ(PathFault(arguments), "");

  // Its own text, once more: the same tree again.
  EXPECT_TRUE(arguments.Construct(arguments));
  EXPECT_EQ(Summary(arguments), "x");

  ErrorCapture capture;
  EXPECT_FALSE(arguments.Construct("--y=1"));
  EXPECT_EQ(arguments.Count(), 0);
  EXPECT_EQ(Text(arguments), "--y=1");
}
