#include "corvane/survey.h"

#include "support/machine_lock.h"
#include "support/process.h"
#include "support/survey_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using Sorrel::Test::MachineLock;

namespace {

// The seconds the program is given: 3, and more under a sanitizer, whose
// runtime makes it start several times slower on a busy machine.
constexpr int ConsoleProgramSeconds = Sorrel::Test::UNDER_SANITIZER ? 10 : 3;

// The lines of the text, each without its line feed.
std::vector<std::string> ConsoleProgramLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

} // namespace

// The program runs until it is stopped (here by `timeout`): its
// first lines are the request, and its survey's request reaches a peer on
// the request port.
TEST(ConsoleProgram, PrintsTheRequestThenSurveys) {
  MachineLock ports("corvane-survey-ports");
  ASSERT_TRUE(ports.Held()) << "the survey ports stayed taken";
  Sorrel::Test::SurveyPeer peer(Corvane::SURVEY_REQUEST_PORT);
  ASSERT_TRUE(peer.IsBound());
  int output = -1;
  int errors = -1;
  const int child = Sorrel::Test::StartProgram(
      {"timeout", std::to_string(ConsoleProgramSeconds), CORVANE_CONSOLE_PROGRAM}, output, errors);
  ASSERT_GT(child, 0);
  const auto request = peer.Next(std::chrono::seconds(ConsoleProgramSeconds));
  const Sorrel::Test::ProgramRun run =
      Sorrel::Test::FinishProgram(child, output, errors, (ConsoleProgramSeconds + 10) * 1000);
  ASSERT_TRUE(request.has_value()) << "no survey request in time; the program printed\n"
                                   << run.Output << run.Errors;
  EXPECT_EQ(request->rfind("CANIHAZSURVEY\r\n", 0), 0u) << *request;
  EXPECT_EQ(run.Status, 124) << "ended other than by the time limit";
  const std::vector<std::string> lines = ConsoleProgramLines(run.Output);
  ASSERT_GE(lines.size(), 2u) << run.Output;
  EXPECT_EQ(lines[0], "GET /app.json HTTP/1.0\r");
  EXPECT_EQ(lines[1], "Host: localhost:5000\r");
  EXPECT_EQ(run.Errors.find("[ERROR]"), std::string::npos) << run.Errors;
}

// A closed output ends it at its next line, as it does any program.
TEST(ConsoleProgram, EndsWhenItsOutputPipeCloses) {
  MachineLock ports("corvane-survey-ports");
  ASSERT_TRUE(ports.Held()) << "the survey ports stayed taken";
  const std::string pipeline = std::string("'") + CORVANE_CONSOLE_PROGRAM + "' | head -n 1";
  const Sorrel::Test::ProgramRun run =
      Sorrel::Test::RunProgram({"sh", "-c", pipeline}, ConsoleProgramSeconds * 1000);
  EXPECT_EQ(run.Status, 0) << "the pipeline did not end in time";
  EXPECT_EQ(run.Output, "GET /app.json HTTP/1.0\r\n");
}
