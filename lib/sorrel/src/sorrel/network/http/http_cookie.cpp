/*
 * Builds a cookie from eight fixed sub-paths, prints it in attribute form, and stores and loads it
 * as a named record. The append order in the constructor sets each part's position, which the
 * record relies on. A path record of the wrong shape is dropped through Reset.
 */
#include "sorrel/network/http/http_cookie.h"

namespace Sorrel::Network {

using System::Path;
using System::Persistence;
using System::String;

namespace {

constexpr const char* RECORD = "HttpCookie";
constexpr int PARTS = 8;

void PrintAttribute(String& text, const char* name, const Path* part) {
  if (part->IsActivated())
    text << ';' << name << "=\"" << *part << '"';
}

} // namespace

HttpCookie::HttpCookie() {
  for (Path* part : {Name, Value, Comment, Domain, MaxAge, CookiePath, Secure, Version})
    Append(part);
}

int HttpCookie::Compare(const System::Object& object, int mode) const {
  const auto* cookie = dynamic_cast<const HttpCookie*>(&object);
  if (!cookie)
    return Path::Compare(object, mode);
  // The mode is not used between two cookies: names compare exactly, whatever the caller asks for.
  return Name->Compare(*cookie->Name, System::COMPARE_EXACT);
}

String& HttpCookie::Print(String& text) const {
  text << *Name << "=\"" << *Value << '"';
  PrintAttribute(text, "Comment", Comment);
  PrintAttribute(text, "Domain", Domain);
  PrintAttribute(text, "Max-Age", MaxAge);
  PrintAttribute(text, "Path", CookiePath);
  if (Secure->IsActivated())
    text << ";Secure";
  PrintAttribute(text, "Version", Version);
  return text;
}

bool HttpCookie::Load(System::Stream& stream) {
  Persistence in(stream);
  if (!in.ReadName(RECORD))
    return false;
  bool loaded = in.ReadPath(*this) && Count() == PARTS;
  // Eight parts are not enough: one with sub-paths of its own refuses the record.
  for (Path* part = First(); loaded && part; part = part->Next())
    loaded = part->Count() == 0;
  if (!loaded)
    Reset();
  return loaded;
}

bool HttpCookie::Store(System::Stream& stream) {
  Persistence out(stream);
  return out.WriteName(RECORD) && out.WritePath(*this);
}

void HttpCookie::Reset() {
  // Surplus sub-paths go from the end, so the eight that the fields point to stay.
  while (Count() > PARTS)
    Remove(Last());
  for (Path* part = First(); part; part = part->Next()) {
    while (part->First())
      part->Remove(part->First());
  }
  Discard(true);
}

} // namespace Sorrel::Network
