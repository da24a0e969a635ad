#pragma once

// Names on POSIX: the host's own name, names to IPv4 addresses and back, and
// service names to ports and back. Nothing here knows Sorrel's types, and
// this header includes no system header.
//
// The lookups answer 0 or a resolver code, which is not an error number:
// NativeResolveErrorText gives its text. They ask the name service of the
// system (/etc/hosts, then DNS as /etc/nsswitch.conf says) on the calling
// thread and may take as long as it does.

#include "sorrel/platform/native/native_socket.h"

#include <cstdint>

namespace Sorrel::Platform::Native {

// The longest dotted address text, IPv6 included, with its terminator.
constexpr int NativeAddressTextLargest = 46;
// The longest host name a reverse lookup gives, with its terminator.
constexpr int NativeHostNameLargest = 1025;

// The platform's text for a resolver code; static, never null.
const char* NativeResolveErrorText(int code);

// The host's name, terminated, into the buffer: 0, or -1 when the platform
// cannot give it (the buffer then holds an empty text).
[[nodiscard]] int NativeHostName(char* buffer, int size);

// The first IPv4 address of the name, in network byte order: 0 or a
// resolver code. A null name is a name that does not resolve.
[[nodiscard]] int NativeResolveName(const char* name, uint32_t& address);
// The name of an IPv4 address in network byte order, terminated, into the
// buffer: 0 or a resolver code (also when the address has no name).
[[nodiscard]] int NativeResolveAddress(uint32_t address, char* name, int size);

// One address of a name.
struct NativeHostEntry {
  int Family = 0;
  int Type = 0;
  int Protocol = 0;
  // Null: the lookups here do not ask for canonical names.
  const char* CanonicalName = nullptr;
  // The address as text in its family's notation.
  char AddressText[NativeAddressTextLargest] = {};
  // The socket address, for an entry of family NativeFamilyInet.
  NativeSocketAddress Inet;
};

// The addresses of a name, one entry per address and family, in the
// resolver's order. Open, walk with Next, and Close once Open succeeded.
struct NativeHostWalk {
  void* List = nullptr;
  void* Next = nullptr;
};

// 0 or a resolver code; a null name does not resolve.
[[nodiscard]] int NativeHostOpen(const char* name, NativeHostWalk& walk);
// Fills the next entry; false after the last.
bool NativeHostNext(NativeHostWalk& walk, NativeHostEntry& entry);
void NativeHostClose(NativeHostWalk& walk);

// The port of a service (network byte order) for the protocol ("tcp",
// "udp"; null for any); false when there is no such service.
[[nodiscard]] bool NativeServicePort(const char* name, const char* protocol, uint16_t& port);
// The name of the service on a port (network byte order), terminated, into
// the buffer; false when there is none or it does not fit.
[[nodiscard]] bool NativeServiceName(uint16_t port, const char* protocol, char* buffer, int size);

} // namespace Sorrel::Platform::Native
