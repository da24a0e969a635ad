/*
 * Checks looking up hosts and services and listing the network adapters. Some checks ask the
 * machine itself. Where the result must be fixed, a PlatformRefusal makes name lookups fail and a
 * PlatformInterfaces supplies a known list of adapters. Addresses and ports are compared in
 * network byte order, hence inet_addr and htons in the expected values.
 */
#include "sorrel/network/sockets.h"

#include "support/console_capture.h"
#include "support/platform_interfaces.h"
#include "support/platform_refusal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Sorrel::Network::Adapter;
using Sorrel::Network::Sockets;
using Sorrel::Structure::Array;
using Sorrel::System::String;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::PlatformInterfaces;
using Sorrel::Test::PlatformRefusal;

namespace {

// Copies by the stored size into standard strings, so that whole lists can be compared and printed
// when they differ.
std::vector<std::string> Texts(const Array<String>& strings) {
  std::vector<std::string> texts;
  for (int i = 0; i < strings.Size; ++i)
    texts.emplace_back(strings.Data[i].Data, strings.Data[i].Size);
  return texts;
}

// Whether /etc/hosts names the host, so that looking it up asks no name
// server.
bool KnownLocally(const std::string& name) {
  std::ifstream hosts("/etc/hosts");
  std::string line;
  while (std::getline(hosts, line)) {
    // Cuts off a comment. In a line without '#', find gives npos and substr keeps the whole line.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string word;
    words >> word; // the address
    while (words >> word)
      if (word == name)
        return true;
  }
  // Also the answer when the file cannot be opened, as no line is read then.
  return false;
}

} // namespace

TEST(Sockets, StartedOnceBeforeAnyCall) {
  EXPECT_TRUE(Sockets::Active) << "by the static start-up object";
  ConsoleCounts counts;
  // A further start and clean-up must be harmless: no error is logged and the flag stays set.
  Sockets::Startup();
  Sockets::Cleanup();
  EXPECT_TRUE(Sockets::Active) << "never cleared";
  EXPECT_EQ(counts.Errors(), 0);
}

TEST(Sockets, ResolveNamesAndAddresses) {
  EXPECT_EQ(Sockets::Resolve("localhost"), inet_addr("127.0.0.1"));
  EXPECT_STREQ(Sockets::ResolveText("localhost"), "127.0.0.1");
  EXPECT_EQ(std::string(Sockets::HostName("127.0.0.1").Print()), "localhost");

  PlatformRefusal refusal(PlatformRefusal::REFUSE_NAMES);
  ErrorCapture capture;
  EXPECT_EQ(Sockets::Resolve("unknown.example"), 0u);
  EXPECT_STREQ(Sockets::ResolveText("unknown.example"), "0.0.0.0");
  EXPECT_NE(capture.Text().find("Sockets::Resolve - gethostbyname() failed.\n"),
            std::string::npos);
}

TEST(Sockets, TheLocalHost) {
  const std::string name = Sockets::LocalHostName();
  EXPECT_FALSE(name.empty());
  // A name missing from the hosts file might need a name server, so the address is checked only
  // when the file has it.
  if (KnownLocally(name)) {
    EXPECT_NE(Sockets::LocalAddress(), 0u);
  }

  // Without its address, the first adapter's stands in.
  PlatformRefusal refusal(PlatformRefusal::REFUSE_NAMES);
  PlatformInterfaces interfaces;
  ErrorCapture capture;
  // With lookups refused the number stays 0, and only the text form falls back on the first
  // adapter in the list.
  EXPECT_EQ(Sockets::LocalAddress(), 0u);
  EXPECT_STREQ(Sockets::LocalAddressText(), "10.1.2.3");
}

TEST(Sockets, ServicesByNameAndPort) {
  EXPECT_EQ(Sockets::ServicePort("http", "tcp"), htons(80));
  // Text that is itself a number serves as the port, while an unknown name or a null one gives 0.
  EXPECT_EQ(Sockets::ServicePort("8080", "tcp"), htons(8080)) << "a number";
  EXPECT_EQ(Sockets::ServicePort("no-such-service", "tcp"), 0);
  EXPECT_EQ(Sockets::ServicePort(nullptr, nullptr), 0);
  EXPECT_STREQ(Sockets::ServiceName(htons(80), "tcp"), "http");
  // An unknown service comes back as null, not as an empty text.
  EXPECT_EQ(Sockets::ServiceName(htons(1), "no-such-protocol"), nullptr);
}

TEST(Sockets, AdaptersCountAndSkip) {
  PlatformInterfaces interfaces;
  Array<Adapter> all;
  ASSERT_EQ(Sockets::Adapters(all), 3);
  EXPECT_STREQ(all.Data[0].Name.Print(), "d0");
  EXPECT_STREQ(all.Data[0].HardwareAddress.Print(), "001a2b3c4d5e");
  EXPECT_EQ(Texts(all.Data[0].Addresses), (std::vector<std::string>{"10.1.2.3", "10.1.2.4"}));
  EXPECT_EQ(Texts(all.Data[1].Addresses), std::vector<std::string>{"0.0.0.0"});
  EXPECT_EQ(all.Data[2].HardwareAddress.Size, 0) << "t0 has none";
  EXPECT_EQ(all.Data[0].Index, -1) << "not filled";

  // Count limits the list after Skip adapters were passed over, and 0 or less means no limit: -3
  // after 1 gives d1 and t0. A Count beyond the end gives what is left, as 5 after 2 gives t0, and
  // skipping all three gives none.
  const struct {
    int Count, Skip;
    std::vector<std::string> Names;
  } cases[] = {{0, 0, {"d0", "d1", "t0"}}, {-3, 1, {"d1", "t0"}}, {1, 1, {"d1"}},
               {2, 0, {"d0", "d1"}},       {1, 3, {}},           {5, 2, {"t0"}}};
  for (const auto& c : cases) {
    Array<Adapter> listed;
    Array<String> names;
    EXPECT_EQ(Sockets::Adapters(listed, c.Count, c.Skip), int(c.Names.size()));
    for (int i = 0; i < listed.Size; ++i)
      names.Append(listed.Data[i].Name);
    EXPECT_EQ(Texts(names), c.Names) << c.Count << " after " << c.Skip;
  }

  Array<String> hardware;
  EXPECT_EQ(Sockets::HardwareAddresses(hardware, 2), 2);
  EXPECT_EQ(Texts(hardware), (std::vector<std::string>{"001a2b3c4d5e", "020000000001"}));
  Array<String> first;
  // No limit and a skip of one leave d1 and t0, each with one placeholder address.
  EXPECT_EQ(Sockets::NetworkAddresses(first, 0, 1), 2);
  EXPECT_EQ(Texts(first), (std::vector<std::string>{"0.0.0.0", "0.0.0.0"}));
  EXPECT_STREQ(Sockets::HardwareAddress(1), "020000000001");
  EXPECT_STREQ(Sockets::NetworkAddress(0), "10.1.2.3");
  // The list has indexes 0 to 2; one past either end gives null.
  EXPECT_EQ(Sockets::NetworkAddress(3), nullptr);
  EXPECT_EQ(Sockets::HardwareAddress(-1), nullptr);
}

TEST(Sockets, TheMachinesAdaptersLeaveLoopbackOut) {
  Array<Adapter> adapters;
  // This asks the real machine, so names and number are unknown and only rules that hold for each
  // adapter are checked. With no adapter the loop checks nothing.
  const int count = Sockets::Adapters(adapters);
  EXPECT_EQ(count, adapters.Size);
  for (int i = 0; i < adapters.Size; ++i) {
    const Adapter& adapter = adapters.Data[i];
    EXPECT_STRNE(adapter.Name.Print(), "lo");
    EXPECT_GE(adapter.Addresses.Size, 1) << adapter.Name.Print();
    // A byte is written as two hexadecimal digits, so the length is even, and 0 where there is no
    // hardware address.
    EXPECT_EQ(adapter.HardwareAddress.Size % 2, 0);
  }
}
