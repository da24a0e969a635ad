/*
 * Walks one getifaddrs list, in which an interface appears once per address, as if it held one
 * record per interface. Open takes the list, Next stops at the first entry of each name and
 * gathers its hardware address, and NextAddress then steps through the IPv4 entries of that name.
 * The position lives in the caller's walk, whose pointers lead into the list, so they hold only
 * until Close frees it.
 */
#include "sorrel/platform/native/native_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <string.h>
#include <sys/socket.h>

namespace Sorrel::Platform::Native {

namespace {

// The address of an entry may be null; -1 matches no family asked for here.
int FamilyOf(const ifaddrs* entry) { return entry->ifa_addr ? entry->ifa_addr->sa_family : -1; }

bool SameName(const ifaddrs* entry, const char* name) {
  return entry->ifa_name && strcmp(entry->ifa_name, name) == 0;
}

// An entry that opens an interface: named, not loopback, and the first
// entry of that name in the list.
bool Opens(const ifaddrs* list, const ifaddrs* entry) {
  if (!entry->ifa_name || (entry->ifa_flags & IFF_LOOPBACK))
    return false;
  // With entries eth0, eth1, eth0, the third is turned down because the first already opened that
  // name.
  for (const ifaddrs* earlier = list; earlier != entry; earlier = earlier->ifa_next)
    if (SameName(earlier, entry->ifa_name))
      return false;
  return true;
}

// The next IPv4 entry of the name at or after the entry.
const ifaddrs* NextInet(const ifaddrs* entry, const char* name) {
  for (; entry; entry = entry->ifa_next)
    if (FamilyOf(entry) == AF_INET && SameName(entry, name))
      return entry;
  return nullptr;
}

} // namespace

int NativeInterfacesOpen(NativeInterfaceWalk& walk) {
  walk = NativeInterfaceWalk();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return -1;
  walk.List = list;
  return 0;
}

bool NativeInterfacesNext(NativeInterfaceWalk& walk) {
  const auto* list = static_cast<const ifaddrs*>(walk.List);
  const auto* entry = static_cast<const ifaddrs*>(walk.Entry);
  // A null Entry stands for the place before the list, so a call made after the end starts again
  // at the first interface.
  entry = entry ? entry->ifa_next : list;
  while (entry && !Opens(list, entry))
    entry = entry->ifa_next;
  walk.Entry = const_cast<ifaddrs*>(entry);
  walk.Name = entry ? entry->ifa_name : nullptr;
  walk.HardwareLength = 0;
  memset(walk.Hardware, 0, sizeof(walk.Hardware));
  walk.Address = nullptr;
  walk.AddressGiven = false;
  if (!entry)
    return false;
  // Starting at the entry itself is enough, as no earlier one has this name.
  for (const ifaddrs* other = entry; other; other = other->ifa_next) {
    if (FamilyOf(other) == AF_PACKET && SameName(other, walk.Name)) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(other->ifa_addr);
      const int room = int(sizeof(walk.Hardware));
      // Cut to the 8 bytes of Hardware: a reported length of 20 copies 8, and one of 6 copies 6.
      const int length = link->sll_halen < room ? int(link->sll_halen) : room;
      memcpy(walk.Hardware, link->sll_addr, static_cast<size_t>(length));
      walk.HardwareLength = length;
      break;
    }
  }
  walk.Address = const_cast<ifaddrs*>(NextInet(entry, walk.Name));
  return true;
}

bool NativeInterfacesNextAddress(NativeInterfaceWalk& walk, uint32_t& address) {
  address = 0;
  if (!walk.Entry)
    return false;
  if (const auto* entry = static_cast<const ifaddrs*>(walk.Address)) {
    address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
    // Finds the following address ahead of time, so a null Address means that none is left.
    walk.Address = const_cast<ifaddrs*>(NextInet(entry->ifa_next, walk.Name));
    walk.AddressGiven = true;
    return true;
  }
  // An interface without any IPv4 address gives 0.0.0.0 once.
  const bool first = !walk.AddressGiven;
  walk.AddressGiven = true;
  return first;
}

void NativeInterfacesClose(NativeInterfaceWalk& walk) {
  if (walk.List)
    freeifaddrs(static_cast<ifaddrs*>(walk.List));
  // Clears the freed pointers, so a second Close finds no list to free.
  walk = NativeInterfaceWalk();
}

} // namespace Sorrel::Platform::Native
