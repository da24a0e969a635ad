#include "support/processor_use.h"
#include "support/time_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts every test under its time limit, and tells the processor measure
// which threads ran before it began.
class Limits : public testing::EmptyTestEventListener {
public:
  void OnTestStart(const testing::TestInfo& test) override {
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    Sorrel::Test::TimeLimit::StartTest(name.c_str());
    Sorrel::Test::ProcessorUse::StartTest();
  }
  void OnTestEnd(const testing::TestInfo&) override { Sorrel::Test::TimeLimit::EndTest(); }
  void OnTestProgramEnd(const testing::UnitTest&) override { Sorrel::Test::TimeLimit::Stop(); }
};

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The watching thread makes the process threaded: death tests start the
  // program afresh rather than fork it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::UnitTest::GetInstance()->listeners().Append(new Limits);
  return RUN_ALL_TESTS();
}
