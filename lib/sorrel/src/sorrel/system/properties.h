#pragma once

// Properties: named texts under a name of their own. The String itself is
// the name (a configuration section's, or none); Entries maps each entry's
// name to its value. A URL's query parameters are read into one
// (sorrel/network/url.h), and each section of a configuration is one.
//
//   Properties section;
//   section = "server";
//   section["port"] = "9696";        // adds the entry, then sets its value
//   section["Port"] = "9697";        // the same entry: names are caseless
//
// Names are compared without regard to ASCII case, as in every map of the
// library: "Port" and "port" are one entry, which keeps the name it was first
// stored under. Entries.Insert of a name that is present keeps the present
// entry and its value (and answers a result that tests false); assigning
// through operator[] replaces the value, so there the later one wins.
//
// Copies are deep: the name, every entry's name and value. Assignment
// replaces the entries; it never merges them.

#include "sorrel/structure/map.h"
#include "sorrel/system/string.h"

namespace Sorrel::System {

class Properties : public String {
public:
  using EntryMap = Structure::Map<String, String>;

  // Name to value, in name order (caseless).
  EntryMap Entries;

  // No name, no entries.
  Properties() = default;
  Properties(const Properties& properties);
  Properties& operator=(const Properties& properties);
  ~Properties() override = default;

  // The name is set with the String operations.
  using String::operator=;

  // The value stored under the name. A name that is not present gets an
  // entry with an empty value first. Asserts "iterand != 0" when the map
  // gives no entry.
  String& operator[](const Sequence& name);
};

} // namespace Sorrel::System
