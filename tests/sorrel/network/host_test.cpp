/*
 * Checks that a host looks up its name, from text or from a URL, and keeps the addresses found.
 * The tests search the address list for the loopback address instead of fixing its place, since
 * the order and number of entries depend on the machine. Refused names show what a failed lookup
 * leaves behind: an existing host keeps its content, and a new one is empty.
 */
#include "sorrel/network/host.h"

#include "sorrel/network/url.h"

#include "support/console_capture.h"
#include "support/platform_refusal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

using Sorrel::Network::Host;
using Sorrel::Network::Url;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::PlatformRefusal;

TEST(Host, HoldsEveryAddressOfTheNameOnce) {
  ErrorCapture capture;
  Host host("localhost");
  EXPECT_STREQ(host.Print(), "localhost");
  int loopback = 0;
  for (int i = 0; i < host.Addresses.Size; ++i)
    if (host.Addresses.Data[i].NetworkAddress == inet_addr("127.0.0.1"))
      ++loopback;
  // A lookup may report one address several times, once for each socket type. Exactly 1 shows that
  // repeats are dropped, where a test for presence would not.
  EXPECT_EQ(loopback, 1);
  EXPECT_GE(host.Names.Size, host.Addresses.Size) << "one name per entry, of any family";
  EXPECT_EQ(host.Names.Data[0].Size, 0) << "no canonical names asked";
  EXPECT_NE(capture.Text().find("Host::Construct - Address: 127.0.0.1\n"), std::string::npos);
  EXPECT_NE(capture.Text().find("Host::Construct - Family: 2, Type: 1, Protocol: 6 \n"),
            std::string::npos);

  const Host copy(host);
  EXPECT_STREQ(copy.Print(), "localhost");
  EXPECT_EQ(copy.Addresses.Size, host.Addresses.Size);
  EXPECT_EQ(copy.Names.Size, host.Names.Size);
}

TEST(Host, ANameThatDoesNotResolveChangesNothing) {
  Host host("localhost", 9);
  // Taken before the refusal, to compare with after the failed call. The numbers passed with the
  // names are their lengths, 9 and 15 characters.
  const int addresses = host.Addresses.Size;
  PlatformRefusal refusal(PlatformRefusal::REFUSE_NAMES);
  ErrorCapture capture;
  EXPECT_FALSE(host.Construct("unknown.example", 15));
  EXPECT_NE(capture.Text().find("Host::Construct -  Could not resolve hostname, error: "),
            std::string::npos);
  EXPECT_STREQ(host.Print(), "localhost");
  EXPECT_EQ(host.Addresses.Size, addresses);

  // Without arguments the host looks up the local machine's name, so the refusal reaches it as
  // well.
  const Host local;
  EXPECT_TRUE(local.IsEmpty()) << "the local host's name is refused too";
}

TEST(Host, FromAUrlLooksItsHostUp) {
  {
    ErrorCapture capture;
    const Host host(Url("http://localhost:8080/x"));
    // Only the host part of the URL is kept as the name, without port or path.
    EXPECT_STREQ(host.Print(), "localhost");
    bool loopback = false;
    for (int i = 0; i < host.Addresses.Size; ++i)
      loopback = loopback || host.Addresses.Data[i].NetworkAddress == inet_addr("127.0.0.1");
    EXPECT_TRUE(loopback);
  }

  PlatformRefusal refusal(PlatformRefusal::REFUSE_NAMES);
  ErrorCapture refused;
  const Host unknown(Url("http://unknown.example/"));
  EXPECT_TRUE(unknown.IsEmpty());
  EXPECT_NE(refused.Text().find("Host::Construct - Could not use \"http://unknown.example/\".\n"),
            std::string::npos);
}
