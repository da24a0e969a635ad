/*
 * Keeps a URL as one text with eight component Paths laid over it as ranges. Construct trims the
 * text, runs UriParser over it and assigns the ranges found; Protocol, set there, decides
 * validity, the default port and how Download reads. Absolute and Normalise edit the pieces in a
 * Parts and let Compose write a new text and lay the ranges again, while Relative builds a text
 * and passes it to Construct. A component range is good only for the text it was assigned from, so
 * whatever replaces the text must reassign the ranges.
 */
#include "sorrel/network/url.h"

#include "sorrel/network/http/http_client.h"
#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/network/uri.h"
#include "sorrel/system/console.h"
#include "sorrel/system/file.h"
#include "sorrel/system/file_status.h"
#include "sorrel/system/transcoder.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace Sorrel::Network {

using System::Path;
using System::Sequence;
using System::String;
using System::Substring;

namespace {

// Ties a scheme to its service name and port. Service and SchemeOf search the rows in order and
// answer the first match: "mailto" gives "smtp".
struct SchemeRow {
  const char* Scheme;
  const char* Service;
  int Port;
};

// Constant data: nothing runs to make it.
constexpr SchemeRow SCHEMES[] = {
    {"http", "http", 80},     {"https", "https", 443},  {"ftp", "ftp", 21},
    {"gopher", "gopher", 70}, {"mailto", "smtp", 25},   {"news", "nntp", 119},
    {"telnet", "telnet", 23}, {"wais", "wais", 0},
};

// Characters for a "%.*s" argument, which must not be null.
const char* TextOf(const Sequence& text) { return text.Data ? text.Data : ""; }

void Span(Path* component, const Sequence& range) {
  if (!range.IsEmpty())
    component->Assign(range.Data, range.Size);
}

// Schemes compare without regard to case; one that is not listed here still makes a usable Url,
// but Download refuses it.
UrlProtocol ProtocolOf(const Sequence& scheme) {
  if (scheme.Is("http", true))
    return PROTOCOL_HTTP;
  if (scheme.Is("https", true))
    return PROTOCOL_HTTPS;
  if (scheme.Is("ftp", true))
    return PROTOCOL_FTP;
  if (scheme.Is("file", true))
    return PROTOCOL_FILE;
  return PROTOCOL_UNKNOWN;
}

// Hands the body of a received response to `out` without a copy of its
// bytes: they move to the front of the response's own buffer, which `out`
// then takes over, so that a download is held once however big it is. The
// response is left empty.
void TakeBody(HttpResponse& response, String& out) {
  const Path& body = *response.Body;
  // Place and length are taken before Clear, while the body still marks its part of the buffer.
  // Without a body the offset is the end of the response, so nothing is left to hand over.
  const int from = body.IsActivated() ? static_cast<int>(body.Data - response.Data) : response.Size;
  const int size = body.Size;
  response.Clear(false);
  // The tail goes first because its length is worked out from the uncut buffer. With 500 bytes and
  // a body of 300 at 120, this drops 80 and the next call drops 120.
  response.Right(-(response.Size - from - size));
  response.Left(-from);
  out.Acquire(response);
}

// The path up to and including its last "/"; empty without one.
Substring Folder(const Sequence& path) { return path.Slice(0, path.LastIndexOf('/') + 1); }

// The last segment of the output and the "/" before it go.
void DropSegment(String& output) {
  // "/a/b" becomes "/a"; an output without a "/" becomes empty.
  const int slash = output.LastIndexOf('/');
  output.Right(-(output.Size - (slash < 0 ? 0 : slash)));
}

// RFC 3986, section 5.2.4.
String RemoveDots(const Sequence& path) {
  // Segments move from the front of `input` to the end of `output`. For "/a/b/../c" the output
  // grows to "/a/b", "/../" takes "/b" off again and leaves "/c" as input, and the result is
  // "/a/c".
  String output;
  Substring input(path);
  while (!input.IsEmpty()) {
    if (input.StartsWith("../")) {
      input.TrimLeft(3);
    } else if (input.StartsWith("./") || input.StartsWith("/./")) {
      // The second "/" of "/./" stays, as the start of the next segment.
      input.TrimLeft(2);
    } else if (input.Is("/.")) {
      output.Append('/');
      break;
    } else if (input.StartsWith("/../")) {
      input.TrimLeft(3);
      DropSegment(output);
    } else if (input.Is("/..")) {
      DropSegment(output);
      output.Append('/');
      break;
    } else if (input.Is(".") || input.Is("..")) {
      break;
    } else {
      // The search starts at 1 so that a leading "/" belongs to its segment; each pass then takes
      // at least one character and the loop ends.
      const int slash = input.IndexOf(1, '/');
      const int segment = slash < 0 ? input.Size : slash;
      output.Append(input.Data, segment);
      input.TrimLeft(segment);
    }
  }
  return output;
}

} // namespace

// The pieces of a URL held apart from its text, so that they can be changed one by one before
// Compose joins them.
struct Url::Parts {
  explicit Parts(const Url& url)
      : Scheme(*url.Scheme), User(*url.User), Password(*url.Password), Hostname(*url.Hostname),
        Port(*url.Port), Pathname(*url.Pathname), Query(*url.Query), Fragment(*url.Fragment) {
    // After "scheme:", or at the start.
    const int at = url.Scheme->IsActivated()
                       ? static_cast<int>(url.Scheme->Data - url.Data) + url.Scheme->Size + 1
                       : 0;
    const Substring authority = url.Slice(at);
    // The slashes count as the mark of an authority only when the path does not begin within them.
    // Compose needs this to write "//" back when there is no host.
    Slashes = authority.StartsWith("//") &&
              (!url.Pathname->IsActivated() || url.Pathname->Data >= authority.Data + 2);
  }

  String Scheme;
  String User;
  String Password;
  String Hostname;
  String Port;
  String Pathname;
  String Query;
  String Fragment;
  bool Slashes;
};

// Construction

constinit const System::Identity Url::Family;

Url::Url() { Initialise(); }

Url::Url(const char* text) {
  Initialise();
  Construct(text);
}

Url::Url(const Sequence& text) {
  Initialise();
  Construct(text);
}

// The Path base starts empty instead of being copied: the components must be attached before
// Assign can lay them over the text.
Url::Url(const Url& url) : Disposable(), Path() {
  Initialise();
  Assign(url);
}

Url& Url::operator=(const Url& url) {
  Assign(url);
  return *this;
}

void Url::Initialise() {
  for (Path* component : Components())
    Append(component);
}

// Compose and Assign pair components by index, so this order must match the arrays in Compose.
std::array<Path*, 8> Url::Components() const {
  return {Scheme, User, Password, Hostname, Port, Pathname, Query, Fragment};
}

const System::Identity& Url::Identify() const { return Family; }

bool Url::InstanceOf(const System::Identity& identity) const {
  return &identity == &Family || Path::InstanceOf(identity);
}

bool Url::Construct(const char* text) { return Construct(text, Length(text)); }

bool Url::Construct(const Sequence& text) { return Construct(text.Data, text.Size); }

bool Url::Construct(const char* data, int size) {
  Path::operator=(Substring(data, size));
  // The parser below reads a blank as "+", so blanks left at the ends would count as characters of
  // the URL.
  Trim(" \t\n\r");
  return Construct();
}

bool Url::Construct() {
  Clear(false);
  // Stays so on both failing returns below, which makes IsValid answer false.
  Protocol = PROTOCOL_NONE;
  Uri uri;
  // The Uri refers to this URL's own characters, so its ranges can go to the components as they
  // are. The text must not change until the last of them has been used.
  uri.String::Assign(Data, Size);
  UriParser parser(URI_BLANKS_AS_PLUS);
  if (!parser.Parse(uri)) {
    SORREL_ERROR("Url::Construct - Uri could not be constructed, %.*s\n", Size, TextOf(*this));
    return false;
  }
  const bool server = uri.HostKind == HOST_NAME || uri.HostKind == HOST_ADDRESS;
  // An absolute form needs a host or a registry name: "http:/path" is refused, while a relative
  // path goes on.
  if (uri.IsAbsolute() && !server && uri.HostKind != HOST_REGISTRY) {
    SORREL_ERROR("Url::Construct - Uri was missing an authority, %.*s\n", Size, TextOf(*this));
    return false;
  }
  const bool drive = uri.Scheme.Size == 1;
  if (server) {
    Span(Hostname, uri.Hostname);
  } else if (uri.HostKind == HOST_REGISTRY) {
    if (uri.Scheme.IsEmpty() || uri.Scheme.Is("file", true) || drive) {
      const Sequence& last = uri.Pathname.IsNull() ? uri.Registry : uri.Pathname;
      Pathname->Assign(uri.Registry.Data,
                       static_cast<int>(last.Data + last.Size - uri.Registry.Data));
    } else {
      Span(Hostname, uri.Registry);
    }
  }
  Span(Port, uri.Port);
  if (!uri.UserInfo.IsEmpty()) {
    // The first ":" divides, so "bob:a:b" gives the user "bob" and the password "a:b".
    const int colon = uri.UserInfo.IndexOf(':');
    Span(User, colon < 0 ? uri.UserInfo : uri.UserInfo.Before(colon));
    if (colon >= 0)
      Span(Password, uri.UserInfo.Slice(colon + 1));
  }
  Span(Query, uri.Query);
  Span(Fragment, uri.Fragment);
  if (Pathname->IsEmpty())
    Span(Pathname, uri.Pathname);

  // Text without a scheme is read as a file path until Absolute gives it a parent's scheme.
  if (uri.Scheme.IsNull()) {
    Protocol = PROTOCOL_FILE;
  } else if (drive) {
    // The drive leads the path; the parts of an authority after it are
    // read as the path's too.
    Protocol = PROTOCOL_FILE;
    // Starts just after the ":" and moves to the furthest end of the ranges below, whichever of
    // them are present.
    const char* end = uri.Scheme.Data + uri.Scheme.Size + 1;
    for (const Substring* range : {&uri.Registry, &uri.Hostname, &uri.Port, &uri.Pathname})
      if (range->Data && range->Data + range->Size > end)
        end = range->Data + range->Size;
    // They may have been set above from the same characters, which now belong to the path.
    for (Path* component : {User, Password, Hostname, Port})
      component->Deactivate();
    Pathname->Assign(uri.Scheme.Data, static_cast<int>(end - uri.Scheme.Data));
  } else {
    Span(Scheme, uri.Scheme);
    Protocol = ProtocolOf(uri.Scheme);
    if (Protocol == PROTOCOL_UNKNOWN)
      SORREL_WARNING("Url::Construct - Unknown scheme, %.*s\n", uri.Scheme.Size, uri.Scheme.Data);
  }

  if (Pathname->IsEmpty()) {
    // The path's place: before the query or the fragment, else at the end.
    Path* next = Query->IsActivated() ? Query : Fragment->IsActivated() ? Fragment : nullptr;
    if (next) {
      next->InsertSiblingRange("/", 1, PLACE_BEFORE);
      Pathname->Assign(next->Data - 1, 1);
    } else {
      String::Append('/');
      // Data is read after the Append, which may have moved the text.
      Pathname->Assign(Data + Size - 1, 1);
    }
  }
  return true;
}

bool Url::Assign(const Url& url) {
  if (&url == this)
    return true;
  Path::operator=(url);
  Protocol = url.Protocol;
  const std::array<Path*, 8> mine = Components();
  const std::array<Path*, 8> theirs = url.Components();
  // Ranges carry over as offsets, since they must lie in this URL's text: a port 12 bytes into the
  // other's text starts 12 bytes into this one.
  for (size_t index = 0; index < mine.size(); ++index)
    if (!theirs[index]->IsEmpty())
      mine[index]->Assign(Data + (theirs[index]->Data - url.Data), theirs[index]->Size);
  return true;
}

void Url::Release() {
  Protocol = PROTOCOL_NONE;
  Path::Release();
}

// As in Release, Protocol goes with the text, so IsValid answers false afterwards.
void Url::Destroy() {
  Protocol = PROTOCOL_NONE;
  Path::Destroy();
}

// Queries

bool Url::IsValid() const { return Protocol != PROTOCOL_NONE && !IsEmpty(); }

bool Url::HasScheme() const { return !Scheme->IsEmpty(); }

bool Url::IsRelative() const { return Scheme->IsEmpty(); }

// 0 means that no default is known, which includes files and unknown schemes.
int Url::DefaultPort() const {
  switch (Protocol) {
  case PROTOCOL_HTTP:
    return 80;
  case PROTOCOL_HTTPS:
    return 443;
  case PROTOCOL_FTP:
    return 21;
  default:
    return 0;
  }
}

// The scheme decides when a row has it; otherwise the port does, so "//host:25/" gives "smtp".
// Null when neither matches.
const char* Url::Service() const {
  for (const SchemeRow& row : SCHEMES)
    if (Scheme->Is(row.Scheme))
      return row.Service;
  // An absent port is no port 0 (the row of "wais").
  if (Port->IsEmpty())
    return nullptr;
  const int64_t port = Port->Integer(10);
  for (const SchemeRow& row : SCHEMES)
    if (row.Port == port)
      return row.Service;
  return nullptr;
}

// Goes by the port alone and ignores any scheme the URL has: port 25 gives "mailto".
const char* Url::SchemeOf() const {
  if (Port->IsEmpty())
    return nullptr;
  const int64_t port = Port->Integer(10);
  for (const SchemeRow& row : SCHEMES)
    if (row.Port == port)
      return row.Scheme;
  return nullptr;
}

Substring Url::FileName() const {
  // "/a/b.txt" gives "b.txt"; a path that ends in "/" or has none gives an empty range.
  const int slash = Pathname->LastIndexOf('/');
  if (slash < 0 || slash == Pathname->Size - 1)
    return Substring();
  return Pathname->Slice(slash + 1);
}

bool Url::SameHost(const Url& url) const {
  return !Hostname->IsEmpty() && !url.Hostname->IsEmpty() &&
         (Hostname->Contains(*url.Hostname, true) || url.Hostname->Contains(*Hostname, true));
}

bool Url::Equals(const System::Object& object, int mode) const {
  if (this == &object)
    return true;
  // Any Sequence can be compared by its characters, so a plain String equals a Url of the same
  // text.
  if (!object.InstanceOf(Sequence::Family))
    return Path::Equals(object, mode);
  const auto& text = dynamic_cast<const Sequence&>(object);
  if (mode == System::COMPARE_CASELESS)
    return Sequences::EqualsCaseless(Data, Size, text.Data, text.Size);
  if (mode == System::COMPARE_EXACT)
    return Sequences::Equals(Data, Size, text.Data, text.Size);
  return false;
}

int Url::Hash() const {
  // Sums wrap.
  uint32_t hash = static_cast<uint32_t>(Port->Integer(10));
  // Query and Fragment are left out, so URLs that differ only there share a hash.
  for (const Path* component : {Scheme, Hostname, Password, User, Pathname})
    hash += static_cast<uint32_t>(component->Hash());
  return static_cast<int>(hash);
}

// Editing

void Url::Compose(const Parts& parts) {
  String text;
  int offsets[8] = {};
  const String* texts[8] = {&parts.Scheme,   &parts.User,     &parts.Password, &parts.Hostname,
                            &parts.Port,     &parts.Pathname, &parts.Query,    &parts.Fragment};
  auto put = [&](int index) {
    offsets[index] = text.Size;
    text.Append(*texts[index]);
  };
  if (!parts.Scheme.IsEmpty()) {
    put(0);
    text.Append(':');
  }
  if (!parts.Hostname.IsEmpty() || parts.Slashes)
    text.Append("//", 2);
  // A password without a user is still written, as ":password@".
  if (!parts.User.IsEmpty() || !parts.Password.IsEmpty()) {
    put(1);
    if (!parts.Password.IsEmpty()) {
      text.Append(':');
      put(2);
    }
    text.Append('@');
  }
  put(3);
  if (!parts.Port.IsEmpty()) {
    text.Append(':');
    put(4);
  }
  put(5);
  put(6);
  put(7);
  // The ranges are laid again after this, from the recorded offsets and the sizes in `parts`, not
  // from the old components.
  Path::operator=(text);
  const std::array<Path*, 8> components = Components();
  for (size_t index = 0; index < components.size(); ++index)
    if (!texts[index]->IsEmpty())
      components[index]->Assign(Data + offsets[index], texts[index]->Size);
}

void Url::Absolute(const Url& parent) {
  // A URL that has a scheme is already absolute and stays untouched.
  if (&parent == this || HasScheme() || !IsValid() || !parent.IsValid())
    return;
  Parts parts(*this);
  const Parts from(parent);
  if (parent.HasScheme()) {
    parts.Scheme = from.Scheme;
    // Compose does not set Protocol, so it has to follow the scheme here.
    Protocol = parent.Protocol;
  } else {
    SORREL_WARNING("Url::Absolute - The parent does not have a scheme. (parent)[%.*s]\n",
                   parent.Size, TextOf(parent));
  }
  // Another host keeps the whole authority: the parent's user and password
  // must not go to it, nor its host replace one that merely contains it.
  if (!Hostname->IsEmpty() && !Hostname->Equals(parent.Hostname->Data, parent.Hostname->Size, true)) {
    // The scheme inherited above is written even when the hosts differ; the other parts stay this
    // URL's own.
    Compose(parts);
    SORREL_WARNING(
        "Url::Absolute - Parent and current url's have different hosts, no changes will be made.\n");
    System::PrintError("Url::Absolute - (parent)[%.*s] (current)[%.*s]\n", parent.Size,
                       TextOf(parent), Size, TextOf(*this));
    return;
  }
  // Mine and Theirs are the components to test, Part and From the strings to copy between, so one
  // loop serves user and password.
  const struct {
    const Path* Mine;
    const Path* Theirs;
    String* Part;
    const String* From;
    const char* Name;
  } credentials[] = {{User, parent.User, &parts.User, &from.User, "username"},
                     {Password, parent.Password, &parts.Password, &from.Password, "password"}};
  for (const auto& credential : credentials) {
    if (credential.Mine->IsEmpty()) {
      *credential.Part = *credential.From;
    } else if (credential.Theirs->IsEmpty()) {
      // Writes what was inherited so far, such as the scheme, and stops before host, port and path
      // are touched.
      Compose(parts);
      SORREL_ERROR("Url::Absolute - Unlikely scenario, current URL has %s, parent does not. "
                   "(current)[%.*s]\n",
                   credential.Name, Size, TextOf(*this));
      return;
    }
  }
  if (!Hostname->IsEmpty() || !parent.Hostname->IsEmpty())
    parts.Hostname = from.Hostname;
  // The port comes along only with an inherited host; a URL that names its own host keeps its own
  // port, or none.
  if (Hostname->IsEmpty() && !parent.Hostname->IsEmpty())
    parts.Port = from.Port;

  if (Pathname->IsEmpty()) {
    if (parent.Pathname->StartsWith('/'))
      parts.Pathname = from.Pathname;
    else if (!parent.Pathname->IsEmpty())
      parts.Pathname = "/" + Folder(*parent.Pathname);
  } else if (!Pathname->StartsWith('/')) {
    // A relative path is resolved against the parent's folder: "../b.html" under
    // "/docs/a/index.html" merges to "/docs/a/../b.html" and becomes "/docs/b.html". A path that
    // begins with "/" reaches neither branch and stays as it is.
    String merged(Folder(*parent.Pathname));
    merged.Append(*Pathname);
    parts.Pathname = RemoveDots(merged);
    if (parent.HasScheme() && !parts.Pathname.StartsWith('/'))
      parts.Pathname.Prepend('/');
  }
  Compose(parts);
}

void Url::Normalise() {
  Parts parts(*this);
  bool changed = false;
  if (DefaultPort() == 80 && Port->Is("80")) {
    parts.Port.Release();
    changed = true;
  }
  String path = RemoveDots(*Pathname);
  if (!path.Equals(Pathname->Data, Pathname->Size)) {
    parts.Pathname = std::move(path);
    changed = true;
  }
  if (changed)
    Compose(parts);
}

void Url::Parameters(System::Properties& properties) {
  // Parameters added by an earlier call go first, or they would be listed twice.
  Query->Discard(false);
  Substring rest(*Query);
  if (rest.StartsWith('?'))
    rest.TrimLeft(1);
  while (!rest.IsEmpty()) {
    const int equals = rest.IndexOf('=');
    if (equals < 0)
      break;
    // For "a=1&b=2", `equals` is 1 and `end` is 3: the parameter "a=1" gets the children "a" and
    // "1", and "b=2" is left for the next pass.
    const int ampersand = rest.IndexOf(equals + 1, '&');
    const int end = ampersand < 0 ? rest.Size : ampersand;
    // A parameter without a name, such as "=x", is passed over.
    if (equals > 0) {
      Path* parameter = new Path;
      Query->Append(parameter);
      parameter->Assign(rest.Data, end);
      Path* name = new Path;
      parameter->Append(name);
      name->Assign(rest.Data, equals);
      // "a=" gets no value child; the loop below then stores an empty value for it.
      if (end > equals + 1) {
        Path* value = new Path;
        parameter->Append(value);
        value->Assign(rest.Data + equals + 1, end - equals - 1);
      }
    }
    if (ampersand < 0)
      break;
    rest.TrimLeft(end + 1);
  }
  for (const Path* parameter = Query->First(); parameter; parameter = parameter->Next()) {
    // The name is appended first, so it is the first child, and the value, if there is one, comes
    // next.
    const Path* name = parameter->First();
    // A copy: the URL's own text stays encoded.
    String value;
    if (name->Next())
      value = *name->Next();
    System::Transcoder(&value).UrlDecode();
    properties[*name] = value;
  }
}

void Url::Relative(const Url& base) {
  if (&base == this || !IsValid() || !base.IsValid())
    return;
  // Another scheme, host or port cannot be expressed by a relative path, so the URL stays as it
  // is.
  if (!Scheme->Equals(base.Scheme->Data, base.Scheme->Size, true) ||
      !Hostname->Equals(base.Hostname->Data, base.Hostname->Size, true) ||
      !Port->Equals(base.Port->Data, base.Port->Size))
    return;
  // The folders both paths begin with, to the last "/" they share.
  const Substring folder = Folder(*base.Pathname);
  // Counts whole folders only. For "/a/d/e.html" against "/a/b/c.html" it is 3, the length of
  // "/a/"; the folder "b/" left in the base adds one "../", and the result is "../d/e.html".
  int shared = 0;
  for (int index = 0; index < folder.Size && index < Pathname->Size &&
                      folder.Data[index] == Pathname->Data[index];
       ++index)
    if (folder.Data[index] == '/')
      shared = index + 1;
  String text;
  for (int index = shared; index < folder.Size; ++index)
    if (folder.Data[index] == '/')
      text.Append("../", 3);
  const Substring rest = Pathname->Slice(shared);
  // A first segment that would read as a scheme, or as a host after "/".
  const int colon = rest.IndexOf(':');
  const int slash = rest.IndexOf('/');
  // "a:b" would parse as the scheme "a", and an empty rest would name no path; "./" in front
  // prevents both.
  if (text.IsEmpty() && (rest.IsEmpty() || rest.StartsWith('/') ||
                         (colon >= 0 && (slash < 0 || colon < slash))))
    text.Append("./", 2);
  text.Append(rest);
  text.Append(*Query);
  text.Append(*Fragment);
  // The text has no scheme now, so Construct sets Protocol to PROTOCOL_FILE.
  Construct(text);
}

bool Url::Download(String& out, bool text) {
  System::PrintError("Url::Download - Downloading \"%.*s\"\n", Size, TextOf(*this));
  switch (Protocol) {
  // No line here: Construct has already warned about the scheme.
  case PROTOCOL_UNKNOWN:
    return false;
  case PROTOCOL_HTTP:
    return DownloadHttp(out, text);
  case PROTOCOL_FILE:
    return DownloadFile(out);
  default:
    SORREL_ERROR("Url::Download - Scheme not supported [%.*s]\n", Size, TextOf(*this));
    return false;
  }
}

bool Url::DownloadHttp(String& out, bool text) const {
  HttpResponse response;
  HttpClient client;
  HttpRequest request(*this, HTTP_METHOD_GET | HTTP_VERSION_1_0);
  // ProcessText also fails for a content type that is not text, hence the two messages below.
  if (text ? !client.ProcessText(*this, request, response)
           : !client.Process(*this, request, response)) {
    if (text)
      SORREL_ERROR("Url::Download - Could not download document, or content type was not text.\n");
    else
      SORREL_ERROR("Url::Download - Could not download document.\n");
    return false;
  }
  // Reached only on success, so a failed download leaves `out` as it was.
  TakeBody(response, out);
  return true;
}

bool Url::DownloadFile(String& out) const {
  System::File file(*Pathname);
  if (!file.Exists()) {
    SORREL_ERROR("Url::Download - File not found [%.*s]\n", Size, TextOf(*this));
    return false;
  }
  // Opening a pipe waits for a writer, and a device may never end: only a
  // regular file is read.
  const System::FileStatus status(*Pathname);
  if ((status.Mode & 0xF000) != 0x8000) {
    SORREL_ERROR("Url::Download - Not a regular file [%.*s]\n", Size, TextOf(*this));
    return false;
  }
  // The limit of an HTTP download, whose response sets no Maximum.
  const int64_t limit = HttpClient::LargestBody;
  const auto tooLarge = [&] {
    SORREL_ERROR("Url::Download - File exceeds %lld bytes [%.*s]\n", static_cast<long long>(limit),
                 Size, TextOf(*this));
    return false;
  };
  // Refuses by the reported size before anything is allocated or read.
  if (status.Size > limit)
    return tooLarge();
  // Read into a String of its own, so that a failure leaves out as it was;
  // up to a byte past the limit, since the file may have grown since its
  // status was read (and some files report no size at all).
  String content;
  content.Allocate(status.Size + 1);
  bool read = file.Open(System::MODE_READ | System::TYPE_TEXT | System::OPTIONS_READ);
  if (read) {
    for (;;) {
      // Doubles the space, to at least 8192: an Allocated of 1 grows to 8192, then 16384. The cap
      // leaves room for limit + 1 bytes and a terminator.
      if (content.Remaining() == 0)
        content.Allocate(static_cast<int>(
            std::min<int64_t>(std::max<int64_t>(int64_t{content.Allocated} * 2, 8192), limit + 2)));
      // Once limit + 1 bytes are in, the room is 0 and the loop ends without another read.
      const int room = static_cast<int>(std::min<int64_t>(content.Remaining(), limit + 1 - content.Size));
      const int count = room > 0 ? file.Read(content.Data + content.Size, room) : 0;
      if (count <= 0)
        break;
      content.Size += count;
    }
    content.Terminate();
    // End of file and a failed read both leave the loop; this tells them apart.
    read = file.HasError() == 0;
    file.Close();
  }
  if (!read) {
    SORREL_ERROR("Url::Download - Could not read file [%.*s]\n", Size, TextOf(*this));
    return false;
  }
  // The extra byte was filled, so the file is larger than its status said and than the limit
  // allows.
  if (content.Size > limit)
    return tooLarge();
  out = std::move(content);
  return true;
}

// Changes blanks alone, "a b" to "a+b"; it makes no percent escapes.
void Url::Encode(String& text) { text.Replace(0, ' ', '+'); }

void Url::Decode(String& text) { text.Replace(0, '+', ' '); }

} // namespace Sorrel::Network
