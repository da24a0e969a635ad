#pragma once

// HttpCookie: one cookie as a "Set-Cookie" header gave it, its name, value
// and attributes each a sub-path of one text (sorrel/system/path.h).
//
//   HttpCookie cookie;
//   *cookie.Name = "id";
//   *cookie.Value = "42";
//   *cookie.CookiePath = "/";
//   String text;
//   cookie.Print(text);       // id="42";Path="/"
//
// The eight parts are made once with Keep, in the order Name, Value,
// Comment, Domain, MaxAge, CookiePath, Secure, Version, so they are the
// cookie's sub-paths 0 to 7; the cookie text is their texts run together.
// A part is set by assigning text to it, and an attribute that was not given
// stays inactive (Secure holds "Secure" when the attribute was given). The
// cookie owns its parts.
//
// A cookie stores itself as the record "HttpCookie" followed by its Path
// record (sorrel/system/storage/persistence.h) and loads itself back from
// one.

#include "sorrel/system/path.h"
#include "sorrel/system/storage/persistence.h"

namespace Sorrel::Network {

class HttpCookie : public System::Path, public System::Persistent {
public:
  System::Path* const Name = new System::Path(true);
  System::Path* const Value = new System::Path(true);
  System::Path* const Comment = new System::Path(true);
  System::Path* const Domain = new System::Path(true);
  // The Max-Age attribute; a response reader also puts Expires here.
  System::Path* const MaxAge = new System::Path(true);
  System::Path* const CookiePath = new System::Path(true);
  System::Path* const Secure = new System::Path(true);
  System::Path* const Version = new System::Path(true);

  // The eight parts, empty and inactive.
  HttpCookie();
  HttpCookie(const HttpCookie&) = delete;
  HttpCookie& operator=(const HttpCookie&) = delete;
  ~HttpCookie() override = default;

  // By the names' texts, with case; the other parts take no part. Another
  // object than a cookie compares as a Path does.
  int Compare(const System::Object& object, int mode) const override;

  // Appends the attribute form: name="value", then for each active part
  // ;Comment="...", ;Domain="...", ;Max-Age="...", ;Path="...", ;Secure and
  // ;Version="..." in this order, with no blanks. Quotes inside a text are
  // not escaped.
  using Path::Print;
  System::String& Print(System::String& text) const override;

  // Reads the record "HttpCookie" and then the Path record into this cookie,
  // which must be fresh (its text owning no buffer). False when the name
  // differs (nothing more is read), when the Path record is refused
  // (Persistence::ReadPath), or when it holds anything but the eight parts
  // side by side; the cookie is then fresh again.
  bool Load(System::Stream& stream) override;
  // Writes the record "HttpCookie" and the cookie's Path record; false when
  // the stream took less.
  bool Store(System::Stream& stream) override;

private:
  // Back to the eight empty, inactive parts, without a buffer.
  void Reset();
};

} // namespace Sorrel::Network
