/*
 * Runs the JSON scenarios with standard output captured, then judges one test by assertion and
 * error counts and the other by taking the printed payload apart member by member.
 */
#include "test/desktop/json_scenarios.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <string>

TEST(JsonScenarios, RunWithoutAFailedCheck) {
  const Sorrel::Test::ConsoleCounts counts;
  testing::internal::CaptureStdout();
  Corvane::Test::JsonTest();
  Corvane::Test::PayloadTest();
  // The text is dropped, but the capture must still end here: googletest allows only one stdout
  // capture at a time, and the next test starts its own.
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
  const std::string head = "Payload:\n\n{";
  const std::string tail = "}\n\n";
  // Strictly greater, so head and tail cannot overlap and the length subtraction below cannot wrap
  // around.
  ASSERT_GT(printed.size(), head.size() + tail.size()) << printed;
  ASSERT_EQ(printed.compare(0, head.size(), head), 0) << printed;
  ASSERT_EQ(printed.compare(printed.size() - tail.size(), tail.size(), tail), 0) << printed;
  const std::string members =
      printed.substr(head.size(), printed.size() - head.size() - tail.size());
  int count = 0;
  size_t from = 0;
  // With "7":7 the size is 5, so end is 5, from becomes 6 and the loop stops. A trailing comma
  // leaves from equal to the size, giving an empty member that fails the colon check.
  while (from <= members.size()) {
    size_t end = members.find(',', from);
    if (end == std::string::npos)
      end = members.size();
    const std::string member = members.substr(from, end - from);
    // "NAME":VALUE, a decimal integer both, the one the other.
    const size_t colon = member.find(':');
    ASSERT_NE(colon, std::string::npos) << member;
    const std::string value = member.substr(colon + 1);
    EXPECT_EQ(member.substr(0, colon), "\"" + value + "\"") << member;
    // An empty value or a lone minus sign would pass the next check, so at least one digit is
    // required.
    EXPECT_NE(value.find_first_of("0123456789"), std::string::npos) << member;
    EXPECT_EQ(value.find_first_not_of("-0123456789"), std::string::npos) << member;
    ++count;
    from = end + 1;
  }
  EXPECT_GE(count, 90);
  EXPECT_LE(count, 100);
}
