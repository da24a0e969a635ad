#include "test/console/survey_loop.h"

#include <gtest/gtest.h>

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

// Whether the text is a reply of the one shape, with one digit:
//   {"version": "3.0.0.D", "aliases": ["3.0.1.0","latest","v29"]}
bool IsSurveyVersionReply(const std::string& text) {
  const std::string head = R"({"version": "3.0.0.)";
  const std::string tail = R"(", "aliases": ["3.0.1.0","latest","v29"]})";
  return text.size() == head.size() + 1 + tail.size() && text.compare(0, head.size(), head) == 0 &&
         text[head.size()] >= '0' && text[head.size()] <= '9' &&
         text.compare(head.size() + 1, tail.size(), tail) == 0;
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
  ASSERT_EQ(first.size(), 50u);
  ASSERT_EQ(second.size(), 50u);
  for (const std::vector<std::string>* replies : {&first, &second})
    for (const std::string& text : *replies)
      EXPECT_TRUE(IsSurveyVersionReply(text)) << text;
}
