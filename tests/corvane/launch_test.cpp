/*
 * Exercises Connection::LaunchAndConnect against a real child process and checks what it does to
 * the strings passed in, to the disk and to the error output. Most tests put a RecordingProgram in
 * a temporary folder, call LaunchAndConnect with its path, and then read back the arguments and
 * descriptors the started process recorded. The path, arguments and configuration are named
 * variables because the call rewrites them in place, and the tests compare them afterwards.
 * Refusals are recognised by the exact line captured from the error output, and successful starts
 * by waiting for the recording, since the launcher runs on its own schedule.
 */
#include "corvane/connection.h"

#include "sorrel/network/address.h"
#include "sorrel/network/socket.h"
#include "sorrel/system/file.h"

#include "support/console_capture.h"
#include "support/loopback.h"
#include "support/python_peer.h"
#include "support/recording_program.h"
#include "support/runtime/runtime.h"
#include "support/temporary_folder.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::Runtime;
using Sorrel::System::String;
using Sorrel::Test::Contains;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using Sorrel::Test::LogMessages;
using Sorrel::Test::Of;
using Sorrel::Test::PythonPeer;
using Sorrel::Test::RecordingProgram;
using Sorrel::Test::TemporaryFolder;
using Sorrel::Test::Text;
using namespace std::chrono_literals;

namespace {

// Without a runtime version no survey runs.
const std::string UNSURVEYED = R"({"devtools_port":9090})";

// The lines LaunchAndConnect writes, from what was captured (without the
// plain lines that follow them).
std::vector<std::string> OwnLines(const std::string& captured) {
  std::vector<std::string> own;
  // The prefix test drops messages logged by other functions. The cut keeps the first line with
  // its line break, which is why the expected strings in the tests end in "\n". A message without
  // a line break would yield an empty string, because npos + 1 wraps to 0.
  for (const std::string& message : LogMessages(captured))
    if (message.rfind("Connection::LaunchAndConnect", 0) == 0)
      own.push_back(message.substr(0, message.find('\n') + 1));
  return own;
}

// Where a descriptor of this process leads, as /proc tells it.
std::string Target(int descriptor) {
  // For a socket the link is not a path but a label such as "socket:[123]", so the result is only
  // good for comparing as text. The descriptor must still be open when this is called, or
  // read_symlink throws.
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor)).string();
}

// Sets an environment variable for one test.
class Variable {
public:
  Variable(std::string name, const std::string& value) : Name(std::move(name)) {
    // The final 1 overwrites a value that is already set.
    setenv(Name.c_str(), value.c_str(), 1);
  }
  // The variable is removed, not put back to an earlier value, so the name must be one the rest of
  // the process does not depend on.
  ~Variable() { unsetenv(Name.c_str()); }

private:
  std::string Name;
};

} // namespace

TEST(Launch, ALauncherThatCannotBeFoundAnswersFalseAndWritesNothing) {
  TemporaryFolder folder;
  Connection connection(String("app"), String(), 0);
  // One path names a variable that is not set, the other is empty. Both must come back unchanged
  // and appear as written in the message, so for the empty one the line ends right after "not
  // found: ".
  for (const std::string written : {"%CANIHAZVARS%", ""}) {
    String path = Of(written);
    String arguments;
    String configuration = Of(UNSURVEYED);
    // A new capture for each call keeps the lines of the previous call out of the comparison.
    ErrorCapture capture;
    EXPECT_FALSE(connection.LaunchAndConnect(path, arguments, configuration, nullptr, 1000));
    EXPECT_EQ(OwnLines(capture.Text()),
              (std::vector<std::string>{"Connection::LaunchAndConnect - Executable not found: " +
                                        written + "\n"}));
    EXPECT_EQ(Text(path), written);
  }

  // A missing ".exe" would be downloaded, over https, which never happens.
  String path = Of(folder / "x.exe");
  String arguments;
  String configuration = Of(UNSURVEYED);
  ErrorCapture capture;
  EXPECT_FALSE(connection.LaunchAndConnect(path, arguments, configuration, nullptr, 1000));
  EXPECT_EQ(OwnLines(capture.Text()),
            (std::vector<std::string>{"Connection::LaunchAndConnect - Tolvar does not exist: " +
                                      (folder / "x.exe") + "\n"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "neither a launcher nor launch.json";
  // The same connection has been through three refused launches by now, and none of them may move
  // it out of NONE.
  EXPECT_EQ(connection.Status(), Connection::NONE);
}

TEST(Launch, AConfigurationThatCannotBeWrittenWholeStartsNothing) {
  // A folder in its place refuses the open; a link to /dev/full takes the
  // bytes and refuses them as the file closes.
  for (const bool full : {false, true}) {
    // The second round needs the device, so it is skipped on systems that lack it, while the
    // folder round still runs.
    if (full && !std::filesystem::exists("/dev/full"))
      continue;
    TemporaryFolder folder;
    const RecordingProgram launcher(folder / "launcher");
    const std::string json = folder / "launch.json";
    if (full)
      std::filesystem::create_symlink("/dev/full", json);
    else
      std::filesystem::create_directory(json);
    String path = Of(launcher.Path());
    String arguments;
    String configuration = Of(UNSURVEYED);
    Connection connection(String("app"), String(), 0);
    ErrorCapture capture;
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection.LaunchAndConnect(path, arguments, configuration, nullptr, 10000));
    // The bound is half of the 10000 passed as the time-out, so a call that went on to wait for a
    // runtime after the failed write would exceed it, while a slow machine still has room.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 5000ms) << "no wait for a runtime";
    EXPECT_EQ(OwnLines(capture.Text()),
              (std::vector<std::string>{"Connection::LaunchAndConnect - Could not write: " + json + "\n"}));
    EXPECT_TRUE(launcher.Starts().empty()) << (full ? "full" : "folder");
  }
}

TEST(LaunchConcurrency, ConfigurationsThatAreNoJsonObjectStartNothing) {
  TemporaryFolder folder;
  const RecordingProgram launcher(folder / "launcher");
  Connection connection(String("app"), String(), 0);
  // The first text is valid JSON but an array, the second is not JSON at all. Both are refused
  // with the same message, before launch.json is written.
  for (const std::string text : {"[1]", "x"}) {
    String path = Of(launcher.Path());
    String arguments;
    String configuration = Of(text);
    ErrorCapture capture;
    EXPECT_FALSE(connection.LaunchAndConnect(path, arguments, configuration, nullptr, 1000));
    EXPECT_EQ(OwnLines(capture.Text()),
              (std::vector<std::string>{
                  "Connection::LaunchAndConnect - Invalid JSON for config: " + text + "\n"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "launch.json"));
  }
  // The starts are recorded in order: one that should not have been would
  // stand before this one.
  String path = Of(launcher.Path());
  String arguments("-marker");
  String configuration = Of(UNSURVEYED);
  // False is expected here even though the launcher does start: with a time-out of 0 there is no
  // time for a connection.
  EXPECT_FALSE(connection.LaunchAndConnect(path, arguments, configuration, nullptr, 0));
  const auto starts = launcher.WaitForStarts(1);
  ASSERT_EQ(starts.size(), 1u);
  // Index 0 holds the launcher's own path, so the first real argument is at 1.
  EXPECT_EQ(starts[0].Arguments[1], "-marker");
}

TEST(LaunchConcurrency, TheArgumentsNameLaunchJsonWrittenBesideTheLauncher) {
  TemporaryFolder folder;
  struct Case {
    std::string Folder;
    std::string Arguments;
    // "<json>" stands for the path of launch.json, "<written>" for that path
    // with each quotation mark behind a backslash.
    std::string Given;
    std::vector<std::string> Received;
  };
  // The cases cover three rules. Without a --config the option is appended, after one space if
  // there are arguments already: "-v" becomes "-v --config=<json>". An existing one has only its
  // value replaced, in any letter case and with blanks around the equals sign, while --configure
  // is left alone. Quotation marks already there stay, and are added when the path has a blank.
  const Case cases[] = {
      {"empty", "", "--config=<json>", {"--config=<json>"}},
      {"other", "-v", "-v --config=<json>", {"-v", "--config=<json>"}},
      {"quoted",
       R"(--config="a b.json" --title="a b.json")",
       R"(--config="<json>" --title="a b.json")",
       {"--config=<json>", "--title=a b.json"}},
      {"spaced", "--CONFIG = a.json -v", "--CONFIG = <json> -v", {"--CONFIG", "=", "<json>", "-v"}},
      {"prefix",
       "--configure=x --config=a.json",
       "--configure=x --config=<json>",
       {"--configure=x", "--config=<json>"}},
      {"with blank", "", R"(--config="<json>")", {"--config=<json>"}},
      {"with blank2", "--config=a.json -v", R"(--config="<json>" -v)", {"--config=<json>", "-v"}},
      {"with \"quote", R"(-v --config="x")", R"(-v --config="<written>")", {"-v", "--config=<json>"}},
  };
  const std::string trimmed = R"({"runtime":{"arguments":"-x"}})";
  for (const Case& test : cases) {
    // Each case has a folder of its own, because its name becomes part of the launch.json path and
    // so decides whether quoting is needed.
    const std::string base = folder / test.Folder;
    std::filesystem::create_directory(base);
    const RecordingProgram launcher(base + "/launcher");
    const std::string json = base + "/launch.json";
    // A longer file there before is replaced whole.
    folder.Write(test.Folder + "/launch.json", std::string(200, 'x'));
    // Builds the path as it must stand inside quotation marks: a folder named with "quote gives
    // \"quote in the arguments. The launcher must still receive the plain path, so Received uses
    // <json> even in that case.
    std::string written;
    for (const char character : json)
      written += character == '"' ? std::string("\\\"") : std::string(1, character);
    // Takes the text by copy and replaces every mark in it. The search restarts from the beginning
    // after each replacement, so it ends only because the inserted paths do not contain the marks.
    const auto place = [&](std::string text) {
      for (const auto& [mark, value] : {std::pair{"<json>", json}, std::pair{"<written>", written}})
        for (size_t at; (at = text.find(mark)) != std::string::npos;)
          text.replace(at, std::string(mark).size(), value);
      return text;
    };
    String path = Of(launcher.Path());
    String arguments = Of(test.Arguments);
    // The white space around the JSON must be gone both from the caller's string and from the
    // file.
    String configuration = Of(" \r\n" + trimmed + "\t\n ");
    Connection connection(String("app"), String(), 0);
    // A time-out of 0 ends the call once the launcher has started.
    EXPECT_FALSE(connection.LaunchAndConnect(path, arguments, configuration, nullptr, 0));
    EXPECT_EQ(Text(arguments), place(test.Given)) << test.Folder;
    EXPECT_EQ(Text(configuration), trimmed);
    // The old file had 200 bytes and the new text has 30, so a write that did not truncate would
    // leave 170 of the old ones behind.
    EXPECT_EQ(folder.Read(test.Folder + "/launch.json"), trimmed) << test.Folder;
    const auto starts = launcher.WaitForStarts(1);
    ASSERT_EQ(starts.size(), 1u) << test.Folder;
    std::vector<std::string> received{launcher.Path()};
    for (const std::string& argument : test.Received)
      received.push_back(place(argument));
    EXPECT_EQ(starts[0].Arguments, received) << test.Folder;
  }
}

TEST(LaunchConcurrency, TheLauncherKeepsOnlyTheStandardDescriptorsAndIsReaped) {
  TemporaryFolder folder;
  const RecordingProgram launcher(folder / "launcher");
  const Variable variable("CORVANE_LAUNCH_FOLDER", folder.Path());

  // The listener and the file stay open during the launch, so there is something for the launcher
  // to inherit wrongly.
  Sorrel::Test::LoopbackListener listener;
  Sorrel::System::File file(Of(folder / "open"));
  ASSERT_TRUE(file.Open(Sorrel::System::MODE_WRITE | Sorrel::System::TYPE_BINARY |
                        Sorrel::System::OPTIONS_WRITE));
  // Opened without close-on-exec, as a library may open its own.
  const int inherited = ::open((folder / "inherited").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(inherited, 0);

  String path("%CORVANE_LAUNCH_FOLDER%/launcher");
  String arguments;
  String configuration = Of(UNSURVEYED);
  Connection connection(String("app"), String(), 0);
  EXPECT_FALSE(connection.LaunchAndConnect(path, arguments, configuration, nullptr, 0));
  EXPECT_EQ(Text(path), launcher.Path());
  // Waiting before the close below keeps the inherited descriptor open until the launcher has
  // listed its own, so its absence from the list cannot come from this process closing it early.
  const auto starts = launcher.WaitForStarts(1);
  ::close(inherited);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].Arguments[0], launcher.Path()) << "the path expanded";
  const std::vector<std::string>& targets = starts[0].Descriptors;
  EXPECT_FALSE(Contains(targets, Target(listener.Socket.Handle)));
  // The links under /proc show resolved paths, so the expected ones are resolved too. Otherwise a
  // temporary folder reached through a symbolic link would never match, and the check would pass
  // for the wrong reason.
  EXPECT_FALSE(Contains(targets, std::filesystem::canonical(folder / "open").string()));
  EXPECT_FALSE(Contains(targets, std::filesystem::canonical(folder / "inherited").string()));

  // A process that has exited keeps its entry in /proc until its parent collects it, so the entry
  // disappearing shows both the exit and the reaping.
  const std::string process = "/proc/" + std::to_string(starts[0].Id);
  EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists(process); }, 2000ms))
      << "the launcher stays behind as a zombie";
}

TEST(LaunchConcurrency, AConfigurationNamedByTheArgumentsIsReadAndTheArgumentsStay) {
  TemporaryFolder folder;
  const RecordingProgram launcher(folder / "launcher");
  const std::string text = R"({"devtools_port":9090,"startup_app":{"name":"app"}})";
  folder.Write("app.json", "\n  " + text + " \r\n");
  PythonPeer server(folder.Path(), "HTTP/1.0");
  ASSERT_NE(server.Port(), 0);
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());

  // Both rounds share one launcher whose recordings add up, so the second round waits for two
  // starts and looks at the last.
  size_t launched = 0;
  // The same file is named first by an http address and then by a plain path.
  for (const std::string& address : {server.Url("/app.json"), folder / "app.json"}) {
    String path = Of(launcher.Path());
    String arguments = Of("--config=" + address);
    // The configuration starts out empty and is filled from the file the arguments name, with the
    // surrounding white space removed.
    String configuration;
    Connection connection(String("app"), String(), runtime.Port());
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection.LaunchAndConnect(path, arguments, configuration, nullptr, 5000))
        << address;
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 1000ms) << "no survey runs";
    EXPECT_EQ(Text(configuration), text) << address;
    EXPECT_EQ(Text(arguments), "--config=" + address);
    // The arguments already name a configuration, so none is written beside the launcher.
    EXPECT_FALSE(std::filesystem::exists(folder / "launch.json"));
    const auto starts = launcher.WaitForStarts(++launched);
    ASSERT_EQ(starts.size(), launched);
    EXPECT_EQ(starts.back().Arguments,
              (std::vector<std::string>{launcher.Path(), "--config=" + address}));
    // A true result does not promise that the connection is ready at once, so the status is
    // polled.
    EXPECT_TRUE(Eventually([&] { return connection.Status() == Connection::READY; }, 5000ms));
  }
}
