/*
 * Answers name, service and adapter queries by calling the platform layer and turning its results
 * into the program's strings and arrays. Adapters does the one walk over the network interfaces;
 * the hardware and network address queries run it and pick one text from each record. Text built
 * in a local buffer is copied to the Printer ring before it is returned, since the buffer ends
 * with the call. Addresses and ports stay in network byte order throughout.
 */
#include "sorrel/network/sockets.h"

#include "sorrel/network/address.h"
#include "sorrel/platform/native/native_interfaces.h"
#include "sorrel/platform/native/native_resolver.h"
#include "sorrel/platform/native/native_socket.h"
#include "sorrel/system/console.h"
#include "sorrel/system/printer.h"
#include "sorrel/system/startup_order.h"
#include "sorrel/system/transcoder.h"

namespace Sorrel::Network {

using namespace Platform::Native;
using System::Printer;
using System::String;
using Structure::Array;

// The header repeats these two numbers instead of including the platform's; a mismatch stops the
// build here.
static_assert(Sockets::AddressSize == NativeSocketAddressSize);
static_assert(Sockets::SocketInvalid == NativeSocketInvalid);

// Initialized as a constant, before any constructor runs, so this false cannot overwrite the true
// that Library's constructor stores.
std::atomic<bool> Sockets::Active{false};
SORREL_STARTUP(System::STARTUP_SOCKETS) Sockets Sockets::Library;

namespace {

// The dotted text of an address in the Printer ring.
const char* Dotted(uint32_t address) { return Address(address, 0).Text(); }

// Appends one text of each listed adapter, chosen by `pick`; answers the
// number appended. An adapter for which `pick` gives no text adds nothing.
template <typename Pick>
int AppendEach(Array<String>& strings, int count, int skip, Pick pick) {
  Array<Adapter> adapters;
  // count and skip apply to adapters, not to texts: with a count of 1 and an adapter that has no
  // text, nothing is appended and no later adapter is tried.
  Sockets::Adapters(adapters, count, skip);
  int appended = 0;
  for (int i = 0; i < adapters.Size; ++i) {
    if (const String* text = pick(adapters.Data[i])) {
      strings.Append(*text);
      ++appended;
    }
  }
  return appended;
}

const String* HardwareOf(const Adapter& adapter) { return &adapter.HardwareAddress; }

const String* FirstAddressOf(const Adapter& adapter) {
  return adapter.Addresses.Size > 0 ? &adapter.Addresses.Data[0] : nullptr;
}

// The text of the adapter at an index, in the Printer ring; null when there
// is no adapter there or it has no such text.
template <typename Pick> const char* AdapterText(int index, Pick pick) {
  // A negative skip would pass over nothing in Adapters and so answer for the first adapter; it is
  // refused here.
  if (index < 0)
    return nullptr;
  Array<String> strings;
  if (AppendEach(strings, 1, index, pick) == 0)
    return nullptr;
  // The array dies on return, so the caller gets a copy in the ring.
  return Printer::LoadSequence(strings.Data[0]);
}

} // namespace

void Sockets::Startup() { Active.store(true, std::memory_order_release); }

void Sockets::Cleanup() {}

uint32_t Sockets::Resolve(const char* name) {
  Startup();
  uint32_t address = 0;
  if (NativeResolveName(name, address) != 0) {
    SORREL_ERROR("Sockets::Resolve - gethostbyname() failed.\n");
    return 0;
  }
  return address;
}

String Sockets::Resolve(uint32_t address) {
  char name[NativeHostNameLargest];
  if (NativeResolveAddress(address, name, sizeof(name)) != 0) {
    SORREL_ERROR("Sockets::Resolve - Failed to resolve IP address.\n");
    return String();
  }
  return String(name);
}

String Sockets::HostName(const Address& address) { return Resolve(address.NetworkAddress); }

String Sockets::HostName(const char* address) { return Resolve(NativeAddressParse(address)); }

const char* Sockets::ResolveText(const char* name) { return Dotted(Resolve(name)); }

const char* Sockets::LocalHostName() {
  // One buffer per thread: the next call on the same thread writes over the text returned earlier.
  thread_local char name[HostNameRoom];
  // A failure leaves the empty text.
  static_cast<void>(NativeHostName(name, sizeof(name)));
  return name;
}

uint32_t Sockets::LocalAddress() { return Resolve(LocalHostName()); }

const char* Sockets::LocalAddressText() {
  // 0 is how Resolve reports failure; the first adapter's address then stands in for it.
  const uint32_t address = LocalAddress();
  return address != 0 ? Dotted(address) : NetworkAddress(0);
}

uint16_t Sockets::ServicePort(const char* service, const char* protocol) {
  uint16_t port = 0;
  if (NativeServicePort(service, protocol, port))
    return port;
  // Reached only when the service lookup finds nothing, so a known name wins over its reading as a
  // number. "8080" gives 0x1F90, which a little-endian machine returns as 0x901F.
  const int64_t number = System::Sequences::Integer(10, service, System::Sequences::Length(service));
  return NativeHostToNetwork16(static_cast<uint16_t>(number));
}

const char* Sockets::ServiceName(uint16_t port, const char* protocol) {
  char name[HostNameRoom];
  if (!NativeServiceName(port, protocol, name, sizeof(name)))
    return nullptr;
  return Printer::Load(name, System::Sequences::Length(name));
}

int Sockets::Adapters(Array<Adapter>& list, int count, int skip) {
  NativeInterfaceWalk walk;
  if (NativeInterfacesOpen(walk) != 0)
    return 0;
  int listed = 0;
  while (NativeInterfacesNext(walk)) {
    // Skipped adapters do not use up count: skip 1 and count 2 list the second and third adapters.
    if (skip > 0) {
      --skip;
      continue;
    }
    Adapter adapter;
    adapter.Name = walk.Name;
    System::Transcoder::HexEncode(reinterpret_cast<const char*>(walk.Hardware),
                                  walk.HardwareLength, adapter.HardwareAddress);
    uint32_t address = 0;
    while (NativeInterfacesNextAddress(walk, address))
      adapter.Addresses.Append(String(Dotted(address)));
    list.Append(adapter);
    ++listed;
    // Stops at 1 before counting down, so a count of 2 becomes 1 after the first record and ends
    // the walk after the second. A count of 0 or less meets neither test and runs to the last
    // adapter.
    if (count == 1)
      break;
    if (count > 1)
      --count;
  }
  // Both ways out of the loop come through here, so an opened walk is closed exactly once.
  NativeInterfacesClose(walk);
  return listed;
}

int Sockets::HardwareAddresses(Array<String>& strings, int count, int skip) {
  return AppendEach(strings, count, skip, HardwareOf);
}

int Sockets::NetworkAddresses(Array<String>& strings, int count, int skip) {
  return AppendEach(strings, count, skip, FirstAddressOf);
}

const char* Sockets::HardwareAddress(int index) { return AdapterText(index, HardwareOf); }

const char* Sockets::NetworkAddress(int index) { return AdapterText(index, FirstAddressOf); }

} // namespace Sorrel::Network
