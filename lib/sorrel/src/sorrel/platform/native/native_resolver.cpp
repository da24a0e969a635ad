/*
 * Answers name questions through the C library's resolver and copies the results into the caller's
 * buffers and plain structs. Forward lookups go through Lookup, whose list belongs to the caller
 * from then on: NativeResolveName frees it before returning, while NativeHostOpen parks it in the
 * walk until NativeHostClose. Ports and IPv4 addresses stay in network byte order throughout.
 */
#include "sorrel/platform/native/native_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Sorrel::Platform::Native {

// The header includes no system header, so its sizes are checked against the system's here.
static_assert(NativeAddressTextLargest == INET6_ADDRSTRLEN);
static_assert(NativeHostNameLargest == NI_MAXHOST);

namespace {

// Room for the records the re-entrant service lookups fill; /etc/services
// lines are short.
constexpr size_t ServiceRoom = 4096;

// The addresses of a name in the family (or any): 0 or a resolver code.
int Lookup(const char* name, int family, addrinfo*& list) {
  // Stays null on failure, so callers free nothing when the code is not 0.
  list = nullptr;
  if (!name)
    return EAI_NONAME;
  addrinfo hints{};
  hints.ai_family = family;
  // One entry per address: without a socket type the resolver repeats every
  // address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  return getaddrinfo(name, nullptr, &hints, &list);
}

} // namespace

const char* NativeResolveErrorText(int code) { return gai_strerror(code); }

int NativeHostName(char* buffer, int size) {
  if (size <= 0)
    return -1;
  // gethostname need not terminate a name that fills the buffer.
  if (gethostname(buffer, static_cast<size_t>(size)) != 0) {
    buffer[0] = '\0';
    return -1;
  }
  buffer[size - 1] = '\0';
  return 0;
}

int NativeResolveName(const char* name, uint32_t& address) {
  address = 0;
  addrinfo* list = nullptr;
  const int code = Lookup(name, AF_INET, list);
  if (code != 0)
    return code;
  for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr) {
      address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
      freeaddrinfo(list);
      return 0;
    }
  }
  freeaddrinfo(list);
  return EAI_NONAME;
}

int NativeResolveAddress(uint32_t address, char* name, int size) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr.s_addr = address;
  // NI_NAMEREQD turns an address without a name into an error; otherwise its digits would come
  // back as if they were a name.
  return getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof(socketAddress),
                     name, static_cast<socklen_t>(size), nullptr, 0, NI_NAMEREQD);
}

int NativeHostOpen(const char* name, NativeHostWalk& walk) {
  walk = NativeHostWalk();
  addrinfo* list = nullptr;
  const int code = Lookup(name, AF_UNSPEC, list);
  if (code != 0)
    return code;
  // List keeps the head, which freeaddrinfo needs; Next is the cursor that moves.
  walk.List = list;
  walk.Next = list;
  return 0;
}

bool NativeHostNext(NativeHostWalk& walk, NativeHostEntry& entry) {
  const auto* next = static_cast<const addrinfo*>(walk.Next);
  if (!next)
    return false;
  walk.Next = next->ai_next;
  entry = NativeHostEntry();
  entry.Family = next->ai_family;
  entry.Type = next->ai_socktype;
  entry.Protocol = next->ai_protocol;
  // Points into the list, so it must not be used after NativeHostClose.
  entry.CanonicalName = next->ai_canonname;
  if (next->ai_addr && next->ai_family == AF_INET) {
    // A bytewise copy works because native_socket.cpp asserts that both types have the same size
    // and field offsets.
    memcpy(static_cast<void*>(&entry.Inet), next->ai_addr, sizeof(sockaddr_in));
    if (!inet_ntop(AF_INET, &entry.Inet.NetworkAddress, entry.AddressText,
                   sizeof(entry.AddressText)))
      entry.AddressText[0] = '\0';
  } else if (next->ai_addr && next->ai_family == AF_INET6) {
    const auto* inet6 = reinterpret_cast<const sockaddr_in6*>(next->ai_addr);
    if (!inet_ntop(AF_INET6, &inet6->sin6_addr, entry.AddressText, sizeof(entry.AddressText)))
      entry.AddressText[0] = '\0';
  }
  return true;
}

void NativeHostClose(NativeHostWalk& walk) {
  if (walk.List)
    freeaddrinfo(static_cast<addrinfo*>(walk.List));
  // The reset makes a second close do nothing and a later NativeHostNext answer false.
  walk = NativeHostWalk();
}

bool NativeServicePort(const char* name, const char* protocol, uint16_t& port) {
  port = 0;
  if (!name)
    return false;
  servent record{};
  servent* found = nullptr;
  char room[ServiceRoom];
  if (getservbyname_r(name, protocol, &record, room, sizeof(room), &found) != 0 || !found)
    return false;
  // s_port is an int holding the 16-bit port already in network order, so it is narrowed without
  // swapping.
  port = static_cast<uint16_t>(found->s_port);
  return true;
}

bool NativeServiceName(uint16_t port, const char* protocol, char* buffer, int size) {
  servent record{};
  servent* found = nullptr;
  char room[ServiceRoom];
  if (getservbyport_r(port, protocol, &record, room, sizeof(room), &found) != 0 || !found ||
      !found->s_name)
    return false;
  const size_t length = strlen(found->s_name);
  // The terminator needs room too: "http" has length 4 and is refused for a size of 4, but fits 5.
  if (size <= 0 || length >= static_cast<size_t>(size))
    return false;
  memcpy(buffer, found->s_name, length + 1);
  return true;
}

} // namespace Sorrel::Platform::Native
