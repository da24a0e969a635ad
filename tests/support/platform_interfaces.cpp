/*
 * Answers getifaddrs from a fixed list while the calling thread has a PlatformInterfaces alive,
 * and passes the call to the next definition otherwise. The object just sets and clears a thread's
 * flag; the list itself is one static object shared by all callers. freeifaddrs goes by the list's
 * address, not by the flag.
 */
#include "support/platform_interfaces.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <cstring>

// These definitions take the place of the C library's in the test
// executables; outside a PlatformInterfaces they hand every call on.

namespace {

thread_local bool Listing = false;

// RTLD_NEXT starts the search after the object holding this code; a plain lookup could find the
// definitions below and make them call themselves.
template <typename Function> Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Entries hold pointers into the arrays beside them, so a copy's entries would still point into
// the original.
struct Fixed {
  sockaddr_ll Links[3]{};
  sockaddr_in Inets[3]{};
  sockaddr_in6 Inet6{};
  ifaddrs Entries[8]{};

  Fixed() {
    const unsigned char hardware[3][6] = {
        {0, 0, 0, 0, 0, 0}, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, {0x02, 0, 0, 0, 0, 0x01}};
    for (int i = 0; i < 3; ++i) {
      Links[i].sll_family = AF_PACKET;
      Links[i].sll_ifindex = i + 1;
      Links[i].sll_halen = 6;
      std::memcpy(Links[i].sll_addr, hardware[i], 6);
    }
    const char* dotted[3] = {"127.0.0.1", "10.1.2.3", "10.1.2.4"};
    for (int i = 0; i < 3; ++i) {
      Inets[i].sin_family = AF_INET;
      Inets[i].sin_addr.s_addr = inet_addr(dotted[i]);
    }
    Inet6.sin6_family = AF_INET6;
    Inet6.sin6_addr.s6_addr[15] = 1;
    const struct {
      const char* Name;
      sockaddr* Address;
    } rows[8] = {
        {"lo", reinterpret_cast<sockaddr*>(&Links[0])},
        {"d0", reinterpret_cast<sockaddr*>(&Links[1])},
        {"d1", reinterpret_cast<sockaddr*>(&Links[2])},
        {"lo", reinterpret_cast<sockaddr*>(&Inets[0])},
        {"d0", reinterpret_cast<sockaddr*>(&Inets[1])},
        {"d0", reinterpret_cast<sockaddr*>(&Inet6)},
        {"d0", reinterpret_cast<sockaddr*>(&Inets[2])},
        {"t0", nullptr},
    };
    for (int i = 0; i < 8; ++i) {
      Entries[i].ifa_next = i + 1 < 8 ? &Entries[i + 1] : nullptr;
      Entries[i].ifa_name = const_cast<char*>(rows[i].Name);
      Entries[i].ifa_addr = rows[i].Address;
      Entries[i].ifa_flags = IFF_UP | (std::strcmp(rows[i].Name, "lo") == 0 ? IFF_LOOPBACK : 0);
    }
  }
};

Fixed& List() {
  // Built on first use and kept until the program ends, so a list handed out outlives the
  // PlatformInterfaces it came from.
  static Fixed list;
  return list;
}

} // namespace

extern "C" int getifaddrs(ifaddrs** list) __THROW {
  using Get = int (*)(ifaddrs**);
  static const Get next = Next<Get>("getifaddrs");
  if (!Listing)
    return next(list);
  *list = List().Entries;
  return 0;
}

extern "C" void freeifaddrs(ifaddrs* list) __THROW {
  using Free = void (*)(ifaddrs*);
  static const Free next = Next<Free>("freeifaddrs");
  // The fixed list is not heap memory and must not reach the real function. Comparing addresses
  // also sorts out a list that is freed after the flag has changed.
  if (list != List().Entries)
    next(list);
}

namespace Sorrel::Test {

PlatformInterfaces::PlatformInterfaces() { Listing = true; }

PlatformInterfaces::~PlatformInterfaces() { Listing = false; }

} // namespace Sorrel::Test
