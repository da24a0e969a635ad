/*
 * Turns host text, counted text, URLs or numbers into an IPv4 socket address record and reads the
 * parts back. The constructors from a host or a URL clear the record and then rely on Construct,
 * whose result they drop, so a failed lookup shows only as a cleared record. The counted text and
 * URL forms both end in the C string form, which parses or resolves the host.
 */
#include "sorrel/network/address.h"

#include "sorrel/network/sockets.h"
#include "sorrel/network/url.h"
#include "sorrel/system/console.h"
#include "sorrel/system/printer.h"

#include <cstring>

namespace Sorrel::Network {

using namespace Platform::Native;

Address::Address(const char* host, uint16_t port) : Address() { Construct(host, port); }

Address::Address(const System::Sequence& host, uint16_t port) : Address() {
  Construct(host, port);
}

Address::Address(uint32_t address, uint16_t port) : Address() {
  NetworkAddress = address;
  NetworkPort = port;
}

Address::Address(const Url& url) : Address() { Construct(url); }

bool Address::Construct(const char* host, uint16_t port) {
  // Clearing comes before the checks, so each failing return below leaves a cleared record instead
  // of the previous address.
  Clear();
  if (!host) {
    SORREL_ERROR("Address::Construct - Hostname was null.\n");
    return false;
  }
  uint32_t address = NativeAddressParse(host);
  // The broadcast address parses to the same value as text that is no address, so the text itself
  // decides whether a lookup is needed.
  if (address == NativeAddressNone && std::strcmp(host, "255.255.255.255") != 0) {
    address = Sockets::Resolve(host);
    // A name that does not resolve must not leave 0.0.0.0 behind as if it
    // did: a connect to it reaches this machine.
    if (address == NativeAddressNone || address == 0) {
      SORREL_ERROR("Address::Address -  Could not resolve hostname.\n");
      return false;
    }
  }
  NetworkAddress = address;
  NetworkPort = NativeHostToNetwork16(port);
  return true;
}

bool Address::Construct(const System::Sequence& host, uint16_t port) {
  if (host.IsNull())
    return Construct(static_cast<const char*>(nullptr), port);
  // Counted text need not end in a terminator, which the C string form relies on.
  const System::String terminated(host);
  const char* text = terminated.Print();
  return Construct(text ? text : "", port);
}

bool Address::Construct(const Url& url) {
  int port = url.DefaultPort();
  if (!url.Port->IsEmpty()) {
    // Read as far as its digits go, but never past what a port can hold.
    port = 0;
    // "8080x" gives 8080. "70000" passes 65535 at its fifth digit, which ends the loop long before
    // an int could overflow.
    for (int index = 0; index < url.Port->Size && port <= 65535; ++index) {
      const char digit = url.Port->Data[index];
      if (digit < '0' || digit > '9')
        break;
      port = port * 10 + (digit - '0');
    }
  }
  if (port <= 65535 && Construct(*url.Hostname, static_cast<uint16_t>(port)))
    return true;
  // A port that is too large skips the inner Construct, so nothing has cleared the record yet.
  Clear();
  SORREL_ERROR("Address::Construct - Could not use \"%.*s\".\n", url.Size,
               url.Data ? url.Data : "");
  return false;
}

bool Address::Construct(uint32_t address, uint16_t port) {
  NetworkAddress = address;
  NetworkPort = NativeHostToNetwork16(port);
  return true;
}

void Address::Clear() {
  Family = NativeFamilyInet;
  NetworkPort = 0;
  NetworkAddress = 0;
  std::memset(Zero, 0, sizeof(Zero));
}

uint16_t Address::Port() const { return NativeNetworkToHost16(NetworkPort); }

const char* Address::Text() const {
  // The longest dotted text has 15 characters, which leaves one byte for the terminator.
  char text[16];
  const int size = NativeAddressText(NetworkAddress, text, sizeof(text));
  return System::Printer::Load(text, size);
}

System::String Address::HostName() const { return Sockets::Resolve(NetworkAddress); }

int Address::Class() const {
  // The first octet is the first byte in memory: the address is stored in
  // network byte order.
  uint8_t octets[4];
  std::memcpy(octets, &NetworkAddress, sizeof(octets));
  if (octets[0] < 127)
    return 0;
  if (octets[0] == 127)
    return 3;
  return octets[0] < 192 ? 1 : 2;
}

} // namespace Sorrel::Network
