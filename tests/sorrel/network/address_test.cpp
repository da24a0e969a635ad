/*
 * Checks how an IPv4 address and port are built from text, numbers or a URL, and what is left when
 * that fails. Each successful form is read back through Text and Port, and the raw fields are
 * compared where byte order matters. The failure tests start from a filled record, so that a
 * cleared one can be told from one that was not touched. Names are refused through
 * PlatformRefusal, which makes a failed lookup independent of the network, and the captured log
 * shows which step gave up.
 */
#include "sorrel/network/address.h"

#include "sorrel/network/sockets.h"
#include "sorrel/network/url.h"

#include "support/console_capture.h"
#include "support/platform_refusal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

using Sorrel::Network::Address;
using Sorrel::Network::Url;
using Sorrel::System::Substring;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::PlatformRefusal;

TEST(Address, ConstructTakesDottedTextAsItStandsAndLooksNamesUp) {
  struct Case {
    const char* Host;
    const char* Text;
    int Errors;
  };
  const Case cases[] = {
      {"255.255.255.255", "255.255.255.255", 0}, // broadcast, never looked up
      {"0.0.0.0", "0.0.0.0", 0},
      {"127.0.0.1", "127.0.0.1", 0},
      {"127.1", "127.0.0.1", 0},
      {"localhost", "127.0.0.1", 0}, // /etc/hosts
  };
  for (const Case& c : cases) {
    ConsoleCounts counts;
    Address address;
    EXPECT_TRUE(address.Construct(c.Host, 8080)) << c.Host;
    EXPECT_STREQ(address.Text(), c.Text) << c.Host;
    EXPECT_EQ(address.Port(), 8080) << c.Host;
    EXPECT_EQ(address.NetworkPort, htons(8080));
    EXPECT_EQ(address.Family, AF_INET);
    EXPECT_EQ(counts.Errors(), c.Errors) << c.Host;
  }
  // Only the first 9 characters belong to the host. The ":80" behind them must not be read, and
  // the port comes from the second argument.
  Address counted(Substring("127.0.0.1:80", 9), 80);
  EXPECT_STREQ(counted.Text(), "127.0.0.1");
}

TEST(Address, AHostThatCannotBeUsedLeavesTheClearedRecord) {
  Address address(0x04030201u, htons(99));
  {
    ErrorCapture capture;
    EXPECT_FALSE(address.Construct(static_cast<const char*>(nullptr), 80));
    EXPECT_NE(capture.Text().find("Address::Construct - Hostname was null.\n"), std::string::npos);
  }
  EXPECT_EQ(address.NetworkAddress, 0u);
  EXPECT_EQ(address.Port(), 0);

  // A name that does not resolve must not stand for 0.0.0.0, which would
  // reach this machine.
  PlatformRefusal refusal(PlatformRefusal::REFUSE_NAMES);
  // The failure above cleared the record, so it is filled again to show that this one clears it
  // too.
  address = Address(0x04030201u, htons(99));
  ErrorCapture capture;
  EXPECT_FALSE(address.Construct("unknown.example", 80));
  EXPECT_NE(capture.Text().find("Address::Address -  Could not resolve hostname.\n"),
            std::string::npos);
  EXPECT_EQ(address.NetworkAddress, 0u);
  EXPECT_EQ(address.Port(), 0);
}

TEST(Address, PortsKeepTheirByteOrderThroughEveryForm) {
  // The constructor from two numbers takes the port in network order, while Construct takes it in
  // host order. On a little-endian machine htons turns 4242 (0x1092) into 37392 (0x9210), so
  // mixing up the two forms gives a wrong port without any error.
  const Address stored(inet_addr("10.1.2.3"), htons(4242));
  EXPECT_EQ(stored.Port(), 4242) << "stored as given";
  const Address copy(stored);
  EXPECT_EQ(copy.Port(), 4242) << "a copy keeps the port";
  EXPECT_STREQ(copy.Text(), "10.1.2.3");
  Address constructed;
  EXPECT_TRUE(constructed.Construct(inet_addr("10.1.2.3"), 4242));
  EXPECT_EQ(constructed.NetworkPort, stored.NetworkPort) << "the port in host order";
  EXPECT_EQ(constructed.NetworkAddress, stored.NetworkAddress);
}

TEST(Address, TextsStayApartInOneLine) {
  const Address first("10.0.0.1", 1);
  const Address second("10.0.0.2", 2);
  EXPECT_EQ(std::string(first.Text()) + " " + second.Text(), "10.0.0.1 10.0.0.2");
  // Both pointers are taken before either is read. With one buffer for all addresses, the second
  // call would overwrite the first text.
  const char* a = first.Text();
  const char* b = second.Text();
  EXPECT_STREQ(a, "10.0.0.1");
  EXPECT_STREQ(b, "10.0.0.2");
}

TEST(Address, ClassComesFromTheFirstOctet) {
  const struct {
    const char* Host;
    int Class;
  } cases[] = {{"127.0.0.1", 3}, {"10.1.2.3", 0},  {"172.16.0.1", 1},
               {"192.168.0.1", 2}, {"126.255.255.255", 0}, {"128.0.0.0", 1},
               {"191.0.0.1", 1}, {"224.0.0.1", 2}};
  for (const auto& c : cases)
    EXPECT_EQ(Address(c.Host, 0).Class(), c.Class) << c.Host;
}

TEST(Address, HostNameLooksTheAddressUp) {
  EXPECT_EQ(std::string(Address("127.0.0.1", 0).HostName().Print()), "localhost");
  PlatformRefusal refusal(PlatformRefusal::REFUSE_NAMES);
  ErrorCapture capture;
  EXPECT_TRUE(Address("10.9.8.7", 0).HostName().IsEmpty());
  EXPECT_NE(capture.Text().find("Sockets::Resolve - Failed to resolve IP address.\n"),
            std::string::npos);
}

TEST(Address, FromAUrlTakesItsHostAndItsPortOrTheSchemes) {
  // A port in the URL wins over the scheme's, so https with ":80" gives 80. Without one the scheme
  // decides, and file gives 0. Leading zeros do not count towards the size: "0065535" is 65535,
  // the largest port.
  const struct {
    const char* Url;
    int Port;
  } cases[] = {
      {"http://127.0.0.1/", 80},           {"https://localhost/x", 443},
      {"ftp://127.0.0.1/", 21},            {"file://localhost/x", 0},
      {"http://127.0.0.1:8080/", 8080},    {"https://127.0.0.1:80/", 80},
      {"http://127.0.0.1:0065535/", 65535},
  };
  for (const auto& c : cases) {
    ConsoleCounts counts;
    const Url url(c.Url);
    Address address;
    EXPECT_TRUE(address.Construct(url)) << c.Url;
    EXPECT_STREQ(address.Text(), "127.0.0.1") << c.Url;
    EXPECT_EQ(address.Port(), c.Port) << c.Url;
    EXPECT_EQ(Address(url).Port(), c.Port) << c.Url;
    EXPECT_EQ(counts.Errors(), 0) << c.Url;
  }
}

TEST(Address, AUrlWhosePortOrHostCannotBeUsedLeavesTheClearedRecord) {
  PlatformRefusal refusal(PlatformRefusal::REFUSE_NAMES);
  // The long port is 2 to the power of 64 plus 80, so a parser that wrapped at 64 bits would take
  // it for port 80. "index.html" has no host at all and fails before a lookup is tried.
  const struct {
    const char* Url;
    std::vector<std::string> Lines;
  } cases[] = {
      // Never cut to 16 bits: 70000 would reach port 4464.
      {"http://127.0.0.1:70000/", {"Address::Construct - Could not use \"http://127.0.0.1:70000/\".\n"}},
      {"http://127.0.0.1:18446744073709551696/",
       {"Address::Construct - Could not use \"http://127.0.0.1:18446744073709551696/\".\n"}},
      {"http://unknown.example/",
       {"Sockets::Resolve - gethostbyname() failed.\n",
        "Address::Address -  Could not resolve hostname.\n",
        "Address::Construct - Could not use \"http://unknown.example/\".\n"}},
      {"index.html",
       {"Address::Construct - Hostname was null.\n",
        "Address::Construct - Could not use \"index.html\".\n"}},
  };
  for (const auto& c : cases) {
    const Url url(c.Url);
    Address address(0x04030201u, htons(99));
    ErrorCapture capture;
    EXPECT_FALSE(address.Construct(url)) << c.Url;
    // The whole list is compared, so an extra, missing or reordered line fails too.
    EXPECT_EQ(LogMessages(capture.Text()), c.Lines) << c.Url;
    EXPECT_EQ(address.NetworkAddress, 0u) << c.Url;
    EXPECT_EQ(address.Port(), 0) << c.Url;
  }
}
