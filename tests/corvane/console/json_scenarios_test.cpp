#include "test/desktop/json_scenarios.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

TEST(JsonScenarios, RunWithoutAFailedCheck) {
  const Sorrel::Test::ConsoleCounts counts;
  testing::internal::CaptureStdout();
  Corvane::Test::JsonTest();
  Corvane::Test::PayloadTest();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(counts.Assertions(), 0);
  EXPECT_EQ(counts.Errors(), 0);
}

// Emptied every hundred steps, the payload ends with the last hundred
// numbers (fewer when one came twice), each the member of its own name.
TEST(JsonScenarios, PayloadTestPrintsTheLastHundredNumbersByName) {
  testing::internal::CaptureStdout();
  Corvane::Test::PayloadTest();
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::regex shape(R"(^Payload:\n\n\{(.*)\}\n\n$)");
  std::smatch body;
  ASSERT_TRUE(std::regex_match(printed, body, shape)) << printed;
  const std::string members = body[1].str();
  const std::regex member(R"re("(-?[0-9]+)":(-?[0-9]+)(,|$))re");
  int count = 0;
  size_t covered = 0;
  for (auto it = std::sregex_iterator(members.begin(), members.end(), member);
       it != std::sregex_iterator(); ++it) {
    EXPECT_EQ(static_cast<size_t>(it->position()), covered) << members;
    EXPECT_EQ((*it)[1].str(), (*it)[2].str());
    covered += static_cast<size_t>(it->length());
    ++count;
  }
  EXPECT_EQ(covered, members.size());
  EXPECT_GE(count, 90);
  EXPECT_LE(count, 100);
}
