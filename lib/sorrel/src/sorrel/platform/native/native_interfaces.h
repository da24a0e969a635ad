#pragma once

// The machine's network interfaces on POSIX, listed the way the adapter
// listing of other platforms lists them: one record per interface, loopback
// left out, each with its hardware address and its IPv4 addresses, and an
// interface without an IPv4 address listed with the one address 0.0.0.0.
// Nothing here knows Sorrel's types, and this header includes no system
// header.

#include <cstdint>

namespace Sorrel::Platform::Native {

// A snapshot of the interfaces, taken by Open and walked in the order in
// which the platform first names each interface. Close it once Open
// succeeded.
struct NativeInterfaceWalk {
  // The current interface, valid until the next step or Close.
  const char* Name = nullptr;
  uint8_t Hardware[8] = {};
  // 0 when the interface has no hardware address.
  int HardwareLength = 0;

  void* List = nullptr;
  void* Entry = nullptr;
  void* Address = nullptr;
  bool AddressGiven = false;
};

// 0, or -1 when the platform cannot list its interfaces.
[[nodiscard]] int NativeInterfacesOpen(NativeInterfaceWalk& walk);
// Moves to the next interface; false after the last.
bool NativeInterfacesNext(NativeInterfaceWalk& walk);
// The current interface's next IPv4 address in network byte order; false
// after the last. An interface without one gives 0 once.
bool NativeInterfacesNextAddress(NativeInterfaceWalk& walk, uint32_t& address);
void NativeInterfacesClose(NativeInterfaceWalk& walk);

} // namespace Sorrel::Platform::Native
