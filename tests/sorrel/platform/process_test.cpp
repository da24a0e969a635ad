/*
 * Checks how Process splits a command line, expands %NAME% variables and starts a program. The
 * first two are tables of input and expected text, converted by Of and Text. The start test
 * combines splitting with a real child: RecordingProgram notes the id and arguments it was run
 * with, and these are compared with what was asked for.
 */
#include "sorrel/platform/process.h"

#include "support/recording_program.h"
#include "support/temporary_folder.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using Sorrel::Structure::Array;
using Sorrel::System::Process;
using Sorrel::System::String;
using Sorrel::Test::Eventually;
using Sorrel::Test::Of;
using Sorrel::Test::RecordingProgram;
using Sorrel::Test::TemporaryFolder;
using Sorrel::Test::Text;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> Words(const Array<String>& arguments) {
  std::vector<std::string> words;
  for (int index = 0; index < arguments.Size; ++index)
    words.push_back(Text(arguments.Data[index]));
  return words;
}

// Sets environment variables for one test and removes them afterwards.
class Environment {
public:
  void Set(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
    Names.push_back(name);
  }
  // Removes the variables even when a check ends the test early. A value that a name had before
  // Set is not put back.
  ~Environment() {
    for (const std::string& name : Names)
      unsetenv(name.c_str());
  }

private:
  std::vector<std::string> Names;
};

} // namespace

// Blanks separate arguments outside quotes, and quotes group without ending an argument, so a"b
// c"d is the single argument ab cd. An empty pair of quotes still makes an empty argument, while a
// line of blanks makes none.
TEST(Process, SplitsACommandLineAsTheOriginalPlatformDoes) {
  struct Case {
    std::string Line;
    std::vector<std::string> Arguments;
  };
  const Case cases[] = {
      {"", {}},
      {" \t  ", {}},
      {"a b\t\tc ", {"a", "b", "c"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(a"b c"d "e)", {"ab cd", "e"}},
      {R"("" x "")", {"", "x", ""}},
      {R"(--config="a b.json" -v)", {"--config=a b.json", "-v"}},
      // 2n backslashes before a quote: n of them, and the quote groups.
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\\\\"b")", {R"(a\\b)"}},
      // 2n+1: n of them and a literal quote.
      {R"(a\"b)", {R"(a"b)"}},
      {R"(a\\\"b c)", {R"(a\"b)", "c"}},
      {R"("x \" y")", {R"(x " y)"}},
      // Anywhere else a backslash is literal.
      {R"(C:\dir\\file a\)", {R"(C:\dir\\file)", R"(a\)"}},
  };
  for (const Case& test : cases)
    EXPECT_EQ(Words(Process::Split(Of(test.Line))), test.Arguments) << test.Line;
}

TEST(Process, ExpandsSetVariablesAndLeavesTheRestAsWritten) {
  Environment environment;
  environment.Set("SORREL_PROCESS_SET", "value");
  environment.Set("SORREL_PROCESS_PERCENT", "%SORREL_PROCESS_SET%");
  // A long value shows that the result grows with what is put in and is not cut to a fixed buffer.
  const std::string large(5000, 'x');
  environment.Set("SORREL_PROCESS_LARGE", large);
  // The name might be set where the tests run, which would make the "left as written" cases fail.
  unsetenv("SORREL_PROCESS_UNSET");
  struct Case {
    std::string Text;
    std::string Expanded;
  };
  // A name counts only between two percent signs and in its exact case. In %%SORREL_PROCESS_SET%%
  // the first pair encloses an empty name and is kept; the scan goes on behind it, so the name
  // that follows has no opening sign and the whole text stays as it was.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"%SORREL_PROCESS_SET%", "value"},
      {"a/%SORREL_PROCESS_SET%/%SORREL_PROCESS_SET%%SORREL_PROCESS_SET%.b", "a/value/valuevalue.b"},
      {"%SORREL_PROCESS_UNSET%", "%SORREL_PROCESS_UNSET%"},
      // The scan goes on after an undefined name, so its closing "%" opens
      // nothing.
      {"%SORREL_PROCESS_UNSET%SORREL_PROCESS_SET%", "%SORREL_PROCESS_UNSET%SORREL_PROCESS_SET%"},
      {"%sorrel_process_set%", "%sorrel_process_set%"},
      {"50% off", "50% off"},
      {"%SORREL_PROCESS_SET%%", "value%"},
      {"%%", "%%"},
      {"%%SORREL_PROCESS_SET%%", "%%SORREL_PROCESS_SET%%"},
      {"a%=%b", "a%=%b"},
      // A value is put in as it is, never expanded again.
      {"%SORREL_PROCESS_PERCENT%", "%SORREL_PROCESS_SET%"},
      {"<%SORREL_PROCESS_LARGE%>", "<" + large + ">"},
  };
  for (const Case& test : cases) {
    String text = Of(test.Text);
    EXPECT_EQ(Text(Process::Expand(text)), test.Expanded) << test.Text;
  }
}

TEST(ProcessConcurrency, StartsTheProgramWithItsArgumentsAndReapsIt) {
  TemporaryFolder folder;
  const RecordingProgram program(folder / "program");
  int32_t id = 0;
  // The raw string holds four arguments: -v, a b, c"d and an empty one. The program's path is not
  // among them, but the child sees it first.
  ASSERT_EQ(Process::Start(Of(program.Path()), Of(R"(-v "a b" c\"d "")"), id), 0);
  EXPECT_GT(id, 0);
  const auto starts = program.WaitForStarts(1);
  ASSERT_EQ(starts.size(), 1u);
  // The id the child recorded equals the one returned, so the id belongs to the program itself and
  // not to a process in between.
  EXPECT_EQ(starts[0].Id, id);
  EXPECT_EQ(starts[0].Arguments,
            (std::vector<std::string>{program.Path(), "-v", "a b", "c\"d", ""}));
  // A child nobody waited for would stay behind as a zombie.
  EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(id)); },
                         2000ms));

  // The id still holds the first child's number here, so the 0 below shows that a failed start
  // clears it.
  EXPECT_EQ(Process::Start(Of(folder / "missing"), String(), id), ENOENT);
  EXPECT_EQ(id, 0);
}
