#include "test/console/survey_loop.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The replies of `calls` calls on the calling thread, each copied before the
// next call, as the survey client copies it.
std::vector<std::string> SurveyRepliesOfThisThread(int calls) {
  std::vector<std::string> replies;
  for (int call = 0; call < calls; ++call) {
    const char* data = nullptr;
    int length = -1;
    EXPECT_EQ(Corvane::Test::SurveyVersionReply(nullptr, &data, &length), 0);
    replies.emplace_back(data, static_cast<size_t>(length));
  }
  return replies;
}

} // namespace

// Two responders answer at once: neither may write over the other's reply.
TEST(SurveyVersionReplyConcurrency, TwoThreadsEachGetWholeReplies) {
  std::vector<std::string> first;
  std::vector<std::string> second;
  std::thread one([&] { first = SurveyRepliesOfThisThread(50); });
  std::thread two([&] { second = SurveyRepliesOfThisThread(50); });
  one.join();
  two.join();
  const std::regex reply(
      R"(^\{"version": "3\.0\.0\.[0-9]", "aliases": \["3\.0\.1\.0","latest","v29"\]\}$)");
  ASSERT_EQ(first.size(), 50u);
  ASSERT_EQ(second.size(), 50u);
  for (const std::vector<std::string>* replies : {&first, &second})
    for (const std::string& text : *replies)
      EXPECT_TRUE(std::regex_match(text, reply)) << text;
}
