#pragma once

// Sockets: the process-wide state of the socket library and its static name
// services. One static Sockets object starts the library as the program (or
// the shared library) is loaded. POSIX sockets need no start-up, so Startup
// and Cleanup only keep the book: Active is set by the first Startup and
// never cleared.
//
// The name services run on the calling thread and ask the system's resolver
// (/etc/hosts, then DNS as /etc/nsswitch.conf says). Texts they answer as
// `const char*` are copies in the calling thread's Printer ring (valid until
// it wraps), or, for LocalHostName, in a buffer of the calling thread.
//
// Adapter listing: one record per network interface in the platform's order,
// loopback left out; an interface without an IPv4 address lists the one
// address "0.0.0.0". A count of 0 or less lists every adapter after the
// first `skip`; a listing the platform cannot give lists nothing.

#include "sorrel/structure/array.h"
#include "sorrel/system/string.h"

#include <atomic>
#include <cstdint>

namespace Sorrel::Network {

class Address;

// One network adapter as the listing reports it.
struct Adapter {
  // Index, Type, Description and Gateway are not filled by the listing; they
  // keep these initial values.
  int Index = -1;
  int Type = 0;
  System::String Name;
  // Lower-case hexadecimal, two digits per byte, no separators; empty when
  // the adapter has no hardware address.
  System::String HardwareAddress;
  System::String Description;
  System::String Gateway;
  // The IPv4 addresses as dotted text.
  Structure::Array<System::String> Addresses;
};

class Sockets {
public:
  // The platform's invalid socket handle.
  static constexpr int SocketInvalid = -1;
  // The size of a socket address, for every platform call that takes one.
  static constexpr int AddressSize = 16;
  // The room LocalHostName gives the name, terminator included.
  static constexpr int HostNameRoom = 255;

  // Set by the first Startup; never cleared.
  static std::atomic<bool> Active;

  // Marks the library started; idempotent and safe from any thread.
  static void Startup();
  // POSIX sockets need no clean-up; Active stays set.
  static void Cleanup();

  // The first IPv4 address of a host name, network byte order; 0 after the
  // error line "Sockets::Resolve - gethostbyname() failed.\n". Starts the
  // library first.
  static uint32_t Resolve(const char* name);
  // The host name of an address (network byte order); empty after the error
  // line "Sockets::Resolve - Failed to resolve IP address.\n".
  static System::String Resolve(uint32_t address);
  static System::String HostName(const Address& address);
  // The name of dotted text (looked up by its address).
  static System::String HostName(const char* address);
  // The dotted text of Resolve (name).
  static const char* ResolveText(const char* name);

  // The local host's name; empty when the platform cannot give it.
  static const char* LocalHostName();
  // Resolve of the local host's name.
  static uint32_t LocalAddress();
  // The dotted text of LocalAddress; when that is 0, NetworkAddress (0),
  // which is null on a machine without adapters.
  static const char* LocalAddressText();

  // The port of a service (network byte order) for a protocol ("tcp",
  // "udp", null for any); for a name that is no service, the text read as a
  // decimal number, which gives 0 for text that is not one.
  static uint16_t ServicePort(const char* service, const char* protocol);
  // The service on a port (network byte order), or null.
  static const char* ServiceName(uint16_t port, const char* protocol);

  // Append count records (all for a count of 0 or less) after skipping the
  // first `skip` adapters; each answers the number appended.
  static int Adapters(Structure::Array<Adapter>& list, int count = 0, int skip = 0);
  // The hardware address of each listed adapter.
  static int HardwareAddresses(Structure::Array<System::String>& strings, int count = 0,
                               int skip = 0);
  // The first IPv4 address of each listed adapter.
  static int NetworkAddresses(Structure::Array<System::String>& strings, int count = 0,
                              int skip = 0);
  // The hardware address or first IPv4 address of the adapter at an index,
  // or null when there is none.
  static const char* HardwareAddress(int index);
  static const char* NetworkAddress(int index);

private:
  // The static start-up object: constructing it starts the library, and
  // destroying it at exit (or at the shared library's unload) cleans up. Its
  // place among the static objects is in sorrel/system/startup_order.h.
  Sockets() { Startup(); }
  ~Sockets() { Cleanup(); }
  static Sockets Library;
};

} // namespace Sorrel::Network
