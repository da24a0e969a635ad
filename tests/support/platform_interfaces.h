#pragma once

namespace Sorrel::Test {

// While one lives, getifaddrs answers the calling thread a fixed list in
// place of the machine's interfaces, entry by entry:
//   "lo"  loopback, hardware 00:00:00:00:00:00
//   "d0"  hardware 00:1a:2b:3c:4d:5e
//   "d1"  hardware 02:00:00:00:00:01 (it never gets an IPv4 address)
//   "lo"  IPv4 127.0.0.1
//   "d0"  IPv4 10.1.2.3
//   "d0"  an IPv6 address
//   "d0"  IPv4 10.1.2.4
//   "t0"  no address at all (as a tunnel without one is listed)
// freeifaddrs takes the list back as usual. Other threads see the machine's
// interfaces. Lists cannot nest.
class PlatformInterfaces {
public:
  PlatformInterfaces();
  ~PlatformInterfaces();
  PlatformInterfaces(const PlatformInterfaces&) = delete;
  PlatformInterfaces& operator=(const PlatformInterfaces&) = delete;
};

} // namespace Sorrel::Test
