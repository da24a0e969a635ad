#include "support/process.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using Sorrel::Test::ProgramRun;
using Sorrel::Test::RunProgram;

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
