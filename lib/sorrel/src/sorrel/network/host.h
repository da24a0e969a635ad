#pragma once

// Host: a host name (the String itself) with every address the resolver
// gives for it. Each entry of the lookup adds its canonical name (empty: the
// lookup asks for none) to Names, and an IPv4 entry its address to Addresses;
// each address comes once per family.
//
// Construction looks the name up at once, on the calling thread, and writes
// a plain line per entry to the error stream.

#include "sorrel/network/address.h"
#include "sorrel/structure/array.h"
#include "sorrel/system/string.h"

namespace Sorrel::Network {

class Url;

class Host : public System::String {
public:
  Structure::Array<System::String> Names;
  Structure::Array<Address> Addresses;

  // The local host, by its name; nothing when the platform gives no name.
  Host();
  // Construct on the name.
  explicit Host(const char* name);
  Host(const char* name, int length);
  explicit Host(const System::Sequence& name);
  // Construct on the URL's host; a failure is followed by the error line
  // "Host::Construct - Could not use \"%s\".\n" with the URL's text.
  explicit Host(const Url& url);
  Host(const Host& host) = default;
  Host& operator=(const Host& host) = default;
  ~Host() override = default;

  // Looks the name up. On success the text becomes the name and the arrays
  // hold this lookup's entries alone; true. A name that does not resolve
  // answers false after the error line "Host::Construct -  Could not resolve
  // hostname, error: %s.\n" with the resolver's text, and changes nothing.
  bool Construct(const char* data, int length);
};

} // namespace Sorrel::Network
