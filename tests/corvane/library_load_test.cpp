#include "support/process.h"
#include "support/runtime/runtime.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using Corvane::Test::Acknowledgement;
using Corvane::Test::Runtime;
using Sorrel::Test::FinishProgram;
using Sorrel::Test::ProgramRun;
using Sorrel::Test::RunProgram;
using Sorrel::Test::StartProgram;

// A program that loads the library at run time (tests/corvane/load_program.c)
// sees its static objects constructed in their order and destroyed in the
// reverse order when it closes the library, finds the library gone then, and
// sees a new load start everything again.
TEST(CorvaneLibrary, UnloadsWhenClosedAndStartsAgainOnTheNextLoad) {
  const ProgramRun run = RunProgram({CORVANE_LOAD_PROGRAM, CORVANE_LIBRARY}, 20000);
  EXPECT_EQ(run.Status, 0) << run.Output;
}

// A symbol of "unique" binding would keep the library loaded for good.
TEST(CorvaneLibrary, HoldsNoUniqueSymbol) {
  const ProgramRun run = RunProgram({"readelf", "--dyn-syms", "--wide", CORVANE_LIBRARY}, 20000);
  ASSERT_EQ(run.Status, 0);
  std::istringstream lines(run.Output);
  std::string unique;
  for (std::string line; std::getline(lines, line);)
    if (line.find(" UNIQUE ") != std::string::npos)
      unique += line + "\n";
  EXPECT_EQ(unique, "");
}

// A host program whose own classes and functions are named as the library's
// internal ones (tests/corvane/namesake_program.cpp) drives a connection, a
// bus, a window event and a window action to the end, and its namesakes run
// only for its own calls: the library's calls, virtual ones too, reach the
// library's definitions.
TEST(CorvaneLibraryConcurrency, ReachesItsOwnDefinitionsWhateverTheHostNamesAlike) {
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  // The first request with a message id is the program's "subscribe": the
  // runtime answers it with a message on the subscribed topic.
  runtime.SetAcknowledgement(
      1, Acknowledgement::Raw(
             R"({"action":"process-message","payload":{"message":"hi","sourceUuid":"grid","topic":"onSelect"}})"));
  int output = -1;
  int errors = -1;
  const int child =
      StartProgram({CORVANE_NAMESAKE_PROGRAM, std::to_string(runtime.Port())}, output, errors);
  ASSERT_GT(child, 0);
  const ProgramRun run = FinishProgram(child, output, errors, 20000);
  EXPECT_EQ(run.Status, 0) << run.Errors;
  EXPECT_EQ(run.Errors, "");
}
