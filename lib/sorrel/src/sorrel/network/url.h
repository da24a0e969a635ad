#pragma once

// Url: a URL held as one text, with its eight components as sub-paths of that
// text (sorrel/system/path.h). Reading a component costs nothing; editing one
// edits the text in place and moves the components after it.
//
//   Url url("http://user:secret@h:8080/a/b.html?x=1#top");
//   url.Hostname          // "h"
//   url.Query             // "?x=1", with its "?"; Fragment keeps its "#"
//   Url image("images/a.png");
//   image.Absolute(url);  // "http://user:secret@h:8080/a/images/a.png"
//
// The components, children of the URL in text order, are made once with Keep
// (they survive Clear and Discard, inactive) and belong to the URL's tree.
// An absent component is inactive. User and Password are the two halves of
// the user information, split at its first ":". Port leaves its ":" out.
//
// Construct reads the text with the URI grammar (sorrel/network/uri.h), with
// blanks read as "+" would be: the text is kept as it is, blanks and "+"
// alike. After a successful Construct the text is the trimmed input, with a
// "/" in the path's place when it had no path, Pathname is never empty, and
// each component covers its part of the text. A registry name (an authority
// that is no host, "my_share") is read as part of the path when the scheme
// is none, "file" or one letter; a one-letter scheme is a drive, and
// Pathname then begins at it. A failed Construct leaves the trimmed text,
// inactive components and PROTOCOL_NONE.
//
// Protocol follows the scheme, without regard to case: PROTOCOL_HTTP,
// PROTOCOL_HTTPS, PROTOCOL_FTP and PROTOCOL_FILE for "http", "https", "ftp"
// and "file", PROTOCOL_FILE for no scheme or a drive letter, and
// PROTOCOL_UNKNOWN for any other scheme (with the warning
// "Url::Construct - Unknown scheme, %s\n").
//
// Absolute and Normalise write the text anew from the components when they
// change it: "scheme:", "//" before a host (or where the text had it before a
// path read from a registry name), "user:password@", "host:port", then path,
// query and fragment. Empty parts lose their separators ("h:" becomes "h").
//
// Equality and order are the text's, whole; the hash leaves the query and
// the fragment out. A Url and its tree are used by one thread at a time.

#include "sorrel/system/path.h"
#include "sorrel/system/properties.h"

#include <array>
#include <cstdint>

namespace Sorrel::Network {

// The scheme codes of Url::Protocol; no other value is ever stored.
enum UrlProtocol : uint16_t {
  PROTOCOL_NONE = 0,
  PROTOCOL_HTTP = 1,
  PROTOCOL_HTTPS = 2,
  PROTOCOL_FTP = 3,
  PROTOCOL_FILE = 10,
  PROTOCOL_UNKNOWN = 11,
};

class Url : public System::Path {
public:
  static const System::Identity Family;

  UrlProtocol Protocol = PROTOCOL_NONE;
  // The components; their order in the text is Scheme, User, Password,
  // Hostname, Port, Pathname, Query, Fragment.
  System::Path* const Scheme = new System::Path(true);
  System::Path* const User = new System::Path(true);
  System::Path* const Password = new System::Path(true);
  System::Path* const Hostname = new System::Path(true);
  System::Path* const Pathname = new System::Path(true);
  System::Path* const Port = new System::Path(true);
  System::Path* const Query = new System::Path(true);
  System::Path* const Fragment = new System::Path(true);

  // No text, PROTOCOL_NONE.
  Url();
  // Construct on the text.
  explicit Url(const char* text);
  explicit Url(const System::Sequence& text);
  // The text, the Protocol and the components (Assign).
  Url(const Url& url);
  Url& operator=(const Url& url);
  ~Url() override = default;

  // Url's own identity; InstanceOf also answers true for those of Path.
  const System::Identity& Identify() const override;
  using Path::InstanceOf;
  bool InstanceOf(const System::Identity& identity) const override;

  // Copies the text, trims " \t\n\r" from both ends and parses it
  // (Construct()). Null text gives an empty URL, which fails.
  bool Construct(const char* text);
  bool Construct(const System::Sequence& text);
  bool Construct(const char* data, int size);
  // Parses the URL's own text. Failures: "Url::Construct - Uri could not be
  // constructed, %s\n" when the grammar refuses it, "Url::Construct - Uri
  // was missing an authority, %s\n" for an absolute URI without host or
  // registry name ("mailto:someone", "file:/x").
  bool Construct();
  // Copies the other's text and Protocol and places each of this URL's
  // components where the other's non-empty ones are. True.
  using Path::Assign;
  bool Assign(const Url& url);

  // Protocol 0, then the path's Clear(true) (Release) or Discard(true)
  // (Destroy): the components stay, inactive.
  void Release() override;
  void Destroy() override;

  // Queries.

  // A Protocol and a text.
  bool IsValid() const;
  bool HasScheme() const;
  bool IsRelative() const;
  bool IsHttp() const { return Protocol == PROTOCOL_HTTP; }
  bool IsFtp() const { return Protocol == PROTOCOL_FTP; }
  bool IsFile() const { return Protocol == PROTOCOL_FILE; }
  // 80 for PROTOCOL_HTTP, 443 for PROTOCOL_HTTPS, 21 for PROTOCOL_FTP, else 0.
  int DefaultPort() const;
  // The service name of the scheme's row in the scheme table (the scheme
  // matched with case), else of the row whose port the written port is; null
  // when neither matches, or without a scheme row and a port.
  const char* Service() const;
  // The scheme of the row whose port the written port is; null without a
  // port or a row.
  const char* SchemeOf() const;
  // The text of Pathname after its last "/"; empty when it has no "/" or
  // ends with one.
  System::Substring FileName() const;
  // Both hosts are non-empty and one holds the other, without regard to case.
  bool SameHost(const Url& url) const;

  // True for the same object. With any text (another Url, a String):
  // whether the texts are equal whole, in COMPARE_CASELESS or COMPARE_EXACT;
  // false in every other mode. With any other object, the text family's
  // answer (an error line, false).
  using Path::Equals;
  bool Equals(const System::Object& object, int mode) const override;
  // The written port as a decimal number plus the text hashes of Scheme,
  // Hostname, Password, User and Pathname.
  int Hash() const override;

  // Editing.

  // Resolves this reference against a parent. Nothing changes for the
  // parent itself, a URL with a scheme, or when either is not valid.
  // Otherwise the URL takes the parent's scheme and Protocol (a parent
  // without one: the warning "Url::Absolute - The parent does not have a
  // scheme. (parent)[%s]\n"), then:
  //  - a host of its own that is not the parent's (ignoring case): the URL
  //    keeps its authority and path, after the warning "Url::Absolute -
  //    Parent and current url's have different hosts, no changes will be
  //    made.\n" and the plain line "Url::Absolute - (parent)[%s]
  //    (current)[%s]\n"; the parent's user and password never go along;
  //  - otherwise the parent's user and password where the URL has none (a
  //    user or password of its own that the parent lacks stops here with
  //    "Url::Absolute - Unlikely scenario, current URL has username, parent
  //    does not. (current)[%s]\n", or the same with "password"); the
  //    parent's host text, and its host and port for a URL without a host;
  //    and the path: the parent's for an empty one, its own when it begins
  //    with "/", else the parent's up to its last "/" followed by its own,
  //    dot segments removed, with a "/" in front under a parent with a
  //    scheme.
  // Query and fragment stay the URL's own.
  void Absolute(const Url& parent);
  // Drops the port "80" of a URL whose default port is 80, with its ":",
  // and removes the dot segments of the path (RFC 3986: "/a/./b/../c"
  // gives "/a/c", "/a/b/.." gives "/a/").
  void Normalise();
  // Reads the query's parameters into the properties: after a leading "?",
  // a name up to the next "=" (an "&" does not end it) and a value up to the
  // next "&". A name without "=" ends the reading; an empty name is passed
  // over. Each parameter becomes a sub-path of Query with a name sub-path
  // and, for a non-empty value, a value sub-path (those of an earlier call
  // are removed first). Values are URL-decoded ("+" a blank, "%41" "A") on
  // their way into the properties, where a later name replaces an earlier
  // one; names go as they stand, and the URL's text does not change.
  void Parameters(System::Properties& properties);
  // Fetches the document the URL names into out: the body of a GET over
  // HTTP/1.0 for an http URL, the whole content of the file at Pathname for
  // a file URL or a reference without scheme (the host of a file URL is not
  // used). With text, an HTTP answer must be a 200 whose content type is
  // text (HttpClient::ProcessText), else any 200 (HttpClient::Process).
  // Prints the plain line "Url::Download - Downloading \"%s\"\n" first.
  // Answers whether out now holds the document; on failure out is left as
  // it was. Failures: an unknown scheme, silently (Construct warned); any
  // other scheme not fetched (https, ftp, a URL that did not construct):
  // "Url::Download - Scheme not supported [%s]\n"; the HTTP exchange:
  // "Url::Download - Could not download document.\n" (or ", or content
  // type was not text." with text) after the client's own lines; a missing
  // file: "Url::Download - File not found [%s]\n"; anything but a regular
  // file (a folder, a pipe, a device), refused before it is opened:
  // "Url::Download - Not a regular file [%s]\n"; a file over the limit of an
  // HTTP body (HttpClient::LargestBody), refused before it is read when its
  // size says so: "Url::Download - File exceeds %lld bytes [%s]\n"; a file
  // that cannot be opened or read: "Url::Download - Could not read file
  // [%s]\n".
  bool Download(System::String& out, bool text);

  // Makes this URL a reference relative to a base of the same scheme, host
  // and port: "../" for each of the base's folders it does not share, then
  // the rest of its path, its query and its fragment. A base of another
  // scheme, host or port, or a URL or base that is not valid, changes
  // nothing.
  void Relative(const Url& base);

  // Every blank becomes "+" / every "+" a blank, in place.
  static void Encode(System::String& text);
  static void Decode(System::String& text);

private:
  // The texts of the components, and whether "//" stands before the place
  // of the authority.
  struct Parts;

  // The components in text order.
  std::array<System::Path*, 8> Components() const;
  // Appends the components to the URL.
  void Initialise();
  // The text written anew from the parts, each component over its part.
  void Compose(const Parts& parts);
  // The two roads of Download.
  bool DownloadHttp(System::String& out, bool text) const;
  bool DownloadFile(System::String& out) const;
};

} // namespace Sorrel::Network
