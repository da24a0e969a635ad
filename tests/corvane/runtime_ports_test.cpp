/*
 * Feeds survey datagrams to RuntimePorts and checks which port it then gives for a version or an
 * alias, and which log lines it writes on the way. The helpers build a reply from a service list,
 * so a case spells out only what differs from the usual one. Each case hands its datagrams over in
 * one Receive call with standard error captured, then compares the log lines and looks up both
 * keys. The order of datagrams matters, since a later usable reply replaces the port of an earlier
 * one.
 */
#include "corvane/runtime_ports.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using Corvane::Desktop::RuntimePorts;
using Sorrel::Structure::List;
using Sorrel::System::String;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::Of;

namespace {

const std::string TOKEN = "SURVEYKTHXBAI\r\n";

// A runtime's reply with the service list given and the usual keys.
std::string Reply(const std::string& services) {
  return R"({"services":[)" + services + R"(],"aliases":["latest"],"version":"3.0.0.0"})";
}

std::string DesktopService(const std::string& port) {
  return R"({"name":"desktop","protocol":"ws","port":)" + port + "}";
}

const std::string EXAMPLE = Reply(DesktopService("9697"));

// The lines this class writes, from what was captured.
std::vector<std::string> SurveyLines(const std::string& captured) {
  // Keeps the messages that begin with the prefix, in the order they were logged; rfind with
  // position 0 matches only at the start.
  std::vector<std::string> own;
  for (const std::string& message : LogMessages(captured))
    if (message.rfind("Connection::LaunchAndConnect", 0) == 0)
      own.push_back(message);
  return own;
}

// The line logged when a key that already has a port is told again; it quotes the later datagram,
// not the first.
std::string Duplicate(const std::string& key, const std::string& datagram) {
  return "Connection::LaunchAndConnect - Duplicate version number: " + key +
         " in survey response: " + datagram + "\n";
}

} // namespace

TEST(RuntimePorts, MapsEachVersionAndAliasToItsDesktopPort) {
  const std::string retold = Reply(DesktopService("9700"));
  struct Case {
    std::string Name;
    std::vector<std::string> Datagrams;
    std::optional<int32_t> Port; // of both "3.0.0.0" and "latest"
    std::vector<std::string> Lines;
  };
  // In "told twice" the first reply puts 9697 under both keys and the second replaces it with
  // 9700, logging a duplicate for the alias before the one for the version. Replies without a
  // usable port (no service, 0, 70000, or "9700" as a string) change nothing and log nothing, so
  // 9697 from the first reply stays.
  const Case cases[] = {
      {"bare", {EXAMPLE}, 9697, {}},
      {"behind the token", {TOKEN + EXAMPLE}, 9697, {}},
      {"the first desktop service over ws counts",
       {Reply(R"({"name":"desktop","protocol":"wss","port":1},"x",)" + DesktopService("9697") + "," +
              DesktopService("9698"))},
       9697,
       {}},
      {"not JSON, then a reply",
       {TOKEN + "not json", EXAMPLE},
       9697,
       {"Connection::LaunchAndConnect - Invalid JSON for survey response: " + TOKEN +
        "not json\n"}},
      {"not an object", {"[1]"}, std::nullopt,
       {"Connection::LaunchAndConnect - Invalid JSON for survey response: [1]\n"}},
      {"told twice",
       {EXAMPLE, retold},
       9700,
       {Duplicate("latest", retold), Duplicate("3.0.0.0", retold)}},
      {"no service, port 0 or 70000 after a reply",
       {EXAMPLE, Reply(""), Reply(DesktopService("0")), Reply(DesktopService("70000")),
        Reply(R"({"name":"desktop","protocol":"ws","port":"9700"})")},
       9697,
       {}},
      {"no service alone", {Reply("")}, std::nullopt, {}},
      {"a port written with a fraction", {Reply(DesktopService("9697.0"))}, 9697, {}},
  };
  for (const Case& test : cases) {
    RuntimePorts ports;
    List<String> datagrams;
    for (const std::string& datagram : test.Datagrams)
      datagrams.Append(Of(datagram));
    ErrorCapture capture;
    ports.Receive(datagrams);
    EXPECT_EQ(SurveyLines(capture.Text()), test.Lines) << test.Name;
    for (const char* key : {"3.0.0.0", "latest"}) {
      // A miss must leave this -1 untouched, which is why a case without a port expects -1 below.
      int32_t port = -1;
      EXPECT_EQ(ports.PortFor(String(key), port), test.Port.has_value()) << test.Name << " " << key;
      EXPECT_EQ(port, test.Port.value_or(-1)) << test.Name << " " << key;
    }
  }
}

TEST(RuntimePorts, AliasesThatAreNoStringsAndUnknownVersionsFindNothing) {
  RuntimePorts ports;
  List<String> datagrams;
  // The reply has no version, and of its aliases only "a" is a string. The number 1 must not turn
  // into the key "1", and the entries before "a" must not keep it from being read.
  datagrams.Append(Of(R"({"services":[)" + DesktopService("9697") + R"(],"aliases":[1,null,"a"]})"));
  ports.Receive(datagrams);
  int32_t port = 5;
  EXPECT_TRUE(ports.PortFor(String("a"), port));
  EXPECT_EQ(port, 9697);
  port = 5;
  EXPECT_FALSE(ports.PortFor(String("1"), port));
  EXPECT_FALSE(ports.PortFor(String("3.0.0.0"), port));
  EXPECT_EQ(port, 5) << "a miss leaves the port alone";
}
