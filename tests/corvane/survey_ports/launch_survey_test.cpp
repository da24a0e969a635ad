/*
 * Runs Connection's launch against a recording launcher and checks what it writes, how long it
 * waits and which port it ends up connecting to. The fixture gives the connection a port that
 * refuses, so a connection that succeeds must have taken its port from a survey reply. Replies
 * come either from a raw peer sending bare JSON or from a SurveyClient, whose reply carries the
 * token in front.
 */
#include "corvane/connection.h"
#include "corvane/survey.h"

#include "sorrel/network/address.h"
#include "sorrel/network/socket.h"

#include "support/machine_lock.h"
#include "support/processor_use.h"
#include "support/recording_program.h"
#include "support/runtime/runtime.h"
#include "support/survey_peer.h"
#include "support/temporary_folder.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::SURVEY_REPLY_PORT;
using Corvane::SURVEY_REQUEST_PORT;
using Corvane::SurveyClient;
using Corvane::Test::Runtime;
using Sorrel::Network::Address;
using Sorrel::Network::Socket;
using Sorrel::System::String;
using Sorrel::Test::Eventually;
using Sorrel::Test::MachineLock;
using Sorrel::Test::Of;
using Sorrel::Test::ProcessorUse;
using Sorrel::Test::RecordingProgram;
using Sorrel::Test::SurveyPeer;
using Sorrel::Test::TemporaryFolder;
using Sorrel::Test::Text;
using namespace std::chrono_literals;

namespace {

// Every socket on the machine bound to the survey's ports hears every
// datagram sent to them: these tests keep the ports to themselves. Each has
// a recording launcher and a port that is bound but takes no connection.
class LaunchSurveyConcurrency : public ::testing::Test {
protected:
  // Binding to port 0 lets the system pick a free port, which LocalAddress then reads back. The
  // socket is bound but does not listen, so connecting to it is refused.
  void SetUp() override {
    ASSERT_TRUE(Ports.Held()) << "the survey ports stayed taken";
    Address address("127.0.0.1", 0);
    ASSERT_TRUE(Refusing.Bind(address));
    ASSERT_TRUE(Refusing.LocalAddress(address));
    RefusingPort = address.Port();
  }

  // Members are built in this order and destroyed in reverse: the lock outlasts everything else
  // here, and Folder must exist before Launcher takes a path inside it.
  MachineLock Ports{"corvane-survey-ports"};
  TemporaryFolder Folder;
  RecordingProgram Launcher{Folder / "launcher"};
  // Stays open for the whole test, so that no other program can take the port and accept the
  // connection.
  Socket Refusing;
  uint16_t RefusingPort = 0;
};

// A runtime's survey reply, naming the port.
std::string Reply(int port) {
  return R"({"services":[{"name":"desktop","protocol":"ws","port":)" + std::to_string(port) +
         R"(}],"aliases":["latest"],"version":"3.0.0.0"})";
}

// Provides a SurveyClient's reply text.
struct Answer {
  void Provide(String& text) { text = Of(Reply); }
  std::string Reply;
};

} // namespace

TEST_F(LaunchSurveyConcurrency, TheShortFormWritesTheDefaultConfiguration) {
  String path = Of(Launcher.Path());
  Connection connection(String("app"), String(), RefusingPort);
  EXPECT_FALSE(connection.LaunchAndConnect(path, nullptr, 0));
  EXPECT_EQ(Folder.Read("launch.json"),
            "{  \"devtools_port\" : 9090,  \"runtime\": {    \"arguments\": \"\",\t \"version\": "
            "\"3.0.0.0\"\t }}");
  // The launcher is a process of its own, so its start is waited for rather than read at once.
  const auto starts = Launcher.WaitForStarts(1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].Arguments,
            (std::vector<std::string>{Launcher.Path(), "--config=" + (Folder / "launch.json")}));
  EXPECT_EQ(connection.Port, RefusingPort) << "nobody answered the survey";
}

TEST_F(LaunchSurveyConcurrency, WithoutAnAnswerTheTimeOutEndsTheWaitWithoutSpinning) {
  String path = Of(Launcher.Path());
  String arguments;
  String configuration(R"({"runtime":{"version":"latest"}})");
  Connection connection(String("app"), String(), RefusingPort);
  // The limits are in seconds around a time-out of 1.5: had the survey's time been added on top,
  // the wait would pass the upper one. Processor time under 0.3 shows that the wait sleeps instead
  // of looping.
  const ProcessorUse launch = ProcessorUse::While([&] {
    EXPECT_FALSE(connection.LaunchAndConnect(path, arguments, configuration, nullptr, 1500));
  });
  // The time-out counts the survey too.
  EXPECT_GE(launch.Elapsed, 1.4);
  EXPECT_LE(launch.Elapsed, 2.5);
  EXPECT_LT(launch.Processor, 0.3);
  EXPECT_EQ(connection.Status(), Connection::NONE);
}

TEST_F(LaunchSurveyConcurrency, TheSurveyedPortOfTheVersionIsConnectedTo) {
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  for (const bool client : {false, true}) {
    SCOPED_TRACE(client ? "a SurveyClient, behind the token" : "bare JSON");
    // The responder holds a pointer to this answer, so it is declared first and outlives it.
    Answer answer{Reply(runtime.Port())};
    SurveyClient responder;
    // Bound before the survey asks; it answers as a runtime does.
    SurveyPeer requests(SURVEY_REQUEST_PORT);
    ASSERT_TRUE(requests.IsBound());
    std::string heard;
    std::thread peer;
    if (client) {
      responder.ReplyProvider = SurveyClient::ReplyCall(&answer, &Answer::Provide);
      ASSERT_TRUE(responder.Init());
      responder.Start();
    } else {
      peer = std::thread([&] {
        // Without a request in five seconds heard stays empty, and the comparison after the join
        // fails instead of value() throwing on this thread.
        heard = requests.Next(5000ms).value_or("");
        requests.Broadcast(SURVEY_REPLY_PORT, answer.Reply);
      });
    }
    String path = Of(Launcher.Path());
    String arguments;
    String configuration(R"({"runtime":{"version":"latest"}})");
    Connection connection(String("app"), String(), RefusingPort);
    EXPECT_TRUE(connection.LaunchAndConnect(path, arguments, configuration, nullptr, 5000));
    EXPECT_EQ(connection.Port, runtime.Port());
    // LaunchAndConnect may return true before the connection is ready, so the status is waited
    // for.
    EXPECT_TRUE(Eventually([&] { return connection.Status() == Connection::READY; }, 5000ms));
    if (client) {
      // The thread must have ended before Term, as it works with what Init set up.
      responder.Stop();
      responder.Join();
      responder.Term();
    } else {
      // Joined before heard is read, since the peer's thread writes it.
      peer.join();
      EXPECT_EQ(heard, "CANIHAZSURVEY\r\n");
    }
  }
}
