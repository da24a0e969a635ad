#include "support/machine_lock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using Sorrel::Test::MachineLock;

// The C program binds the survey's fixed ports, which every process on the
// machine shares; `timeout` bounds a survey that never ends.
TEST(CorvaneServiceConcurrency, ACProgramRunsASurveyServerAgainstAClient) {
  MachineLock ports("corvane-survey-ports");
  ASSERT_TRUE(ports.Held()) << "the survey ports stayed taken";
  const std::string command = std::string("timeout 30 ").append(CORVANE_SURVEY_PROGRAM).append(" > /dev/null");
  EXPECT_EQ(std::system(command.c_str()), 0);
}
