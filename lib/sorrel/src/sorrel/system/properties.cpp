/*
 * Copying and assignment handle the name through String and the entries through the map, while
 * indexing goes through the map's Lookup.
 */
#include "sorrel/system/properties.h"

#include "sorrel/system/console.h"

namespace Sorrel::System {

Properties::Properties(const Properties& properties)
    : Disposable(), String(properties), Entries(properties.Entries) {}

Properties& Properties::operator=(const Properties& properties) {
  // Without this test, self-assignment would release the very entries it is about to copy.
  if (this == &properties)
    return *this;
  String::operator=(properties);
  // The map's own assignment would merge into the entries it holds.
  Entries.Release();
  Entries = properties.Entries;
  return *this;
}

String& Properties::operator[](const Sequence& name) {
  Structure::Iterand<EntryMap::Pair> entry = Entries.Lookup(String(name));
  SORREL_ASSERT_TEXT(entry.Has(), "iterand != 0");
  return entry.Reference().Value.Value();
}

} // namespace Sorrel::System
