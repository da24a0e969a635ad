/*
 * Resolves a host name and keeps the name together with the entries found for it. The constructors
 * all lead to one Construct, which opens a lookup, walks its entries and closes it. The object is
 * changed only once the lookup has opened.
 */
#include "sorrel/network/host.h"

#include "sorrel/network/sockets.h"
#include "sorrel/network/url.h"
#include "sorrel/platform/native/native_resolver.h"
#include "sorrel/system/console.h"

namespace Sorrel::Network {

using namespace Platform::Native;

Host::Host() {
  char name[Sockets::HostNameRoom];
  if (NativeHostName(name, sizeof(name)) == 0)
    Construct(name, Length(name));
}

Host::Host(const char* name) { Construct(name, Length(name)); }

Host::Host(const char* name, int length) { Construct(name, length); }

Host::Host(const System::Sequence& name) { Construct(name.Data, name.Size); }

Host::Host(const Url& url) {
  if (!Construct(url.Hostname->Data, url.Hostname->Size))
    SORREL_ERROR("Host::Construct - Could not use \"%.*s\".\n", url.Size,
                 url.Data ? url.Data : "");
}

bool Host::Construct(const char* data, int length) {
  // This copy is terminated for the resolver, and it stays intact if the data points into this
  // object's own text, which is replaced below.
  const System::String name(data, length);
  NativeHostWalk walk;
  const int code = NativeHostOpen(name.Print(), walk);
  if (code != 0) {
    SORREL_ERROR("Host::Construct -  Could not resolve hostname, error: %s.\n",
                 NativeResolveErrorText(code));
    return false;
  }
  // Old text and entries go only now, so a failed lookup keeps them.
  String::operator=(name);
  Names = Structure::Array<System::String>();
  Addresses = Structure::Array<Address>();
  NativeHostEntry entry;
  while (NativeHostNext(walk, entry)) {
    System::PrintError("Host::Construct - Family: %d, Type: %d, Protocol: %d \n", entry.Family,
                       entry.Type, entry.Protocol);
    System::PrintError("Host::Construct - Address: %s\n", entry.AddressText);
    Names.Append(System::String(entry.CanonicalName));
    // Names grows with every entry but Addresses only with IPv4 ones, so equal indices in the two
    // need not belong together.
    if (entry.Family == NativeFamilyInet)
      Addresses.Append(Address(entry.Inet));
  }
  NativeHostClose(walk);
  return true;
}

} // namespace Sorrel::Network
