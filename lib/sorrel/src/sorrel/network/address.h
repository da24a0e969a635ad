#pragma once

// Address: an IPv4 socket address, a plain 16-byte value in the platform's
// layout (family 2, port and address in network byte order, eight zero
// bytes), copied by value. Every socket operation takes one.
//
//   Address server("127.0.0.1", 9696);
//   if (socket.Connect(server)) ...
//
// Ports given to the constructors and Construct forms from a host are in host
// byte order; the (address, port) constructor alone stores both as given.

#include "sorrel/platform/native/native_socket.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Sorrel::Network {

class Url;

class Address : public Platform::Native::NativeSocketAddress {
public:
  // The cleared address: 0.0.0.0, port 0.
  Address() { Clear(); }
  // A copy of a platform socket address.
  explicit Address(const Platform::Native::NativeSocketAddress& address)
      : NativeSocketAddress(address) {}
  // The host's address (dotted text, or a name to look up) and a port in host
  // byte order, as by Construct.
  Address(const char* host, uint16_t port);
  Address(const System::Sequence& host, uint16_t port);
  // Both stored unchanged: the address and the port in network byte order.
  Address(uint32_t address, uint16_t port);
  // The URL's host and port, as by Construct.
  explicit Address(const Url& url);

  // Clears the record, then fills it from the host and the port (host byte
  // order). Dotted text is taken as it stands ("255.255.255.255", the
  // broadcast address, too); any other text is looked up as a host name. A
  // null host ("Address::Construct - Hostname was null.\n") and a name that
  // does not resolve ("Address::Address -  Could not resolve hostname.\n")
  // answer false and leave the cleared record.
  bool Construct(const char* host, uint16_t port);
  // The same with counted text.
  bool Construct(const System::Sequence& host, uint16_t port);
  // The URL's host and its port, or the default port of its scheme when it
  // has none (Url::DefaultPort: 80, 443, 21, else 0). A port above 65535, or
  // a host that cannot be used, answers false with the cleared record after
  // "Address::Construct - Could not use \"%s\".\n" with the URL's text.
  bool Construct(const Url& url);
  // The address as stored (network byte order) and the port in host byte
  // order; true.
  bool Construct(uint32_t address, uint16_t port);

  // Family 2, port 0, address 0, zero bytes zero.
  void Clear();

  // The port in host byte order.
  uint16_t Port() const;
  // The dotted text of the address, in the calling thread's Printer ring.
  const char* Text() const;
  // The address's host name (Sockets::Resolve); empty when it has none.
  System::String HostName() const;
  // The class by the address's first octet: 0 below 127, 3 for 127, 1 for
  // 128 to 191, 2 from 192 on.
  int Class() const;
};

static_assert(sizeof(Address) == Platform::Native::NativeSocketAddressSize);

} // namespace Sorrel::Network
