/*
 * Sends HTTP requests and reads the answers, following redirects on the way. Process works on the
 * client's own socket and may keep it open for the next call to the same address, while
 * ProcessText, ProcessHead and Exists each use a socket of their own. An exchange connects, sends,
 * reads the header block with ProcessHeader, acts on the status code and only then reads the body
 * with ProcessBody. Both readers append to the text of the response, which is parsed once after
 * the header and again when the body is in.
 */
#include "sorrel/network/http/http_client.h"

#include "sorrel/network/http/http_cookies.h"
#include "sorrel/network/http/http_message_parser.h"
#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/network/url.h"
#include "sorrel/system/console.h"
#include "sorrel/system/scanner.h"
#include "sorrel/system/transcoder.h"

#include <algorithm>

namespace Sorrel::Network {

using System::Path;
using System::PrintError;
using System::Sequence;
using System::Substring;
using System::String;
using System::Token;

namespace {

// HeaderRoom and BodyRoom are the usual least amounts asked of one receive; free room in the
// buffer raises them, while a limit or the rest of an announced length can lower them.
constexpr int HeaderRoom = 1024;
constexpr int BodyRoom = 8192;
constexpr int ExistsSize = 64;
constexpr int ExistsTimeout = 30000;
// ProcessHead's attempts at a send: the first and two more.
constexpr int HeadSends = 3;

// Indices into HttpStatus.
constexpr int STATUS_OK = 0;
constexpr int STATUS_MOVED_PERMANENTLY = 4;
constexpr int STATUS_MOVED_TEMPORARILY = 5;
constexpr int STATUS_UNAUTHORIZED = 8;

// Characters for a "%.*s" argument, which must not be null.
const char* TextOf(const Sequence& text) { return text.Data ? text.Data : ""; }

bool Is(const HttpResponse& response, int status) {
  return response.Code->Is(HttpStatus[status].Code);
}

bool IsRedirect(const HttpResponse& response) {
  return Is(response, STATUS_MOVED_TEMPORARILY) || Is(response, STATUS_MOVED_PERMANENTLY);
}

void Failed(const char* origin, const HttpResponse& response) {
  SORREL_WARNING("%s - HTTP request failed. Status code [%.*s] Reason phrase [%.*s]\n", origin,
                 response.Code->Size, TextOf(*response.Code), response.Phrase->Size,
                 TextOf(*response.Phrase));
}

// Makes room for `amount` (at most LargestReserve) more bytes after the
// text. The buffer doubles, but a step never reserves more than
// LargestReserve beyond the bytes that have arrived, or than have arrived
// when that is more: what a peer announces alone never reserves more than
// LargestReserve, and the copies of growth stay linear in what it sent.
void Room(HttpResponse& response, int amount) {
  if (response.Remaining() >= amount)
    return;
  const int64_t size = response.Size;
  const int64_t ahead = std::max<int64_t>(HttpClient::LargestReserve, size);
  // With 3000 bytes held, 4096 allocated and 8192 wanted, doubling gives at most 8192, so the
  // 11192 that are needed win. The sums are 64-bit because doubling a large buffer would overflow
  // an int.
  const int64_t grown = std::min(int64_t{response.Allocated} * 2, size + ahead);
  response.Allocate(static_cast<int>(std::min<int64_t>(std::max(size + amount, grown), INT32_MAX - 1)));
}

// One receive of up to `amount` bytes after the text; the count, or 0 when
// nothing came.
int ReceiveMore(Network::Socket& socket, HttpResponse& response, int amount) {
  // Room must run before response.Data is read, as growing can move the buffer.
  Room(response, amount);
  const int count = socket.Receive(response.Data + response.Size, amount, response.Timeout);
  if (count <= 0)
    return 0;
  response.Size += count;
  response.Terminate();
  return count;
}

// The trailer fields and reports of a framing check go nowhere.
class QuietHandler : public HttpMessageHandler {
public:
  void Report(int, const char*, va_list) override {}
  void HandleStatusLine(Token&, Token&, Token&) override {}
  void HandleRequestLine(Token&, Token&, Token&) override {}
  void HandleField(Token&, Token&) override {}
  void HandleBody(Token&) override {}
};

// Passes the complete chunks of a chunked body from `checked` on, moving
// `checked` past each; true once the last chunk and its trailer are in.
bool ChunksComplete(const char* data, int size, int& checked) {
  QuietHandler handler;
  for (;;) {
    // An incomplete chunk leaves `checked` at its start, so the next call, with more bytes, parses
    // that chunk again but none of the finished ones. It is an offset and not a pointer because
    // the buffer may move between calls.
    System::StringScanner scanner(data + checked, size - checked);
    HttpMessageParser parser(scanner, nullptr, &handler);
    int64_t chunk = 0;
    if (!parser.ParseChunk(chunk))
      return false;
    if (chunk == 0)
      return true;
    checked += parser.Position();
  }
}

// A "Content-Length" value: digits, with blanks or tabs around them; -1
// when it is anything else or does not fit in 63 bits.
int64_t LengthOf(const Sequence& value) {
  int index = 0;
  while (index < value.Size && (value.Data[index] == ' ' || value.Data[index] == '\t'))
    ++index;
  int64_t length = 0;
  int digits = 0;
  for (; index < value.Size && value.Data[index] >= '0' && value.Data[index] <= '9'; ++index) {
    // Tested before the multiplication, so that length * 10 + 9 still fits.
    if (length > (INT64_MAX - 9) / 10)
      return -1;
    length = length * 10 + (value.Data[index] - '0');
    ++digits;
  }
  while (index < value.Size && (value.Data[index] == ' ' || value.Data[index] == '\t'))
    ++index;
  // " 42 " gives 42; an empty value and "4 2" give -1, the latter because the second digit is left
  // over.
  return digits > 0 && index == value.Size ? length : -1;
}

int64_t LimitOf(const HttpResponse& response) {
  return response.Maximum > 0 ? response.Maximum : HttpClient::LargestBody;
}

bool Tolerance(const HttpResponse& response, int64_t size) {
  // A bound of zero or less is switched off: with Minimum 100 and Maximum 0, a size of 50 is
  // refused and 5000 passes.
  if ((response.Maximum > 0 && size > response.Maximum) ||
      (response.Minimum > 0 && size < response.Minimum)) {
    SORREL_ERROR("HttpClient::ProcessBody - Response size was outside the allowed tolerance. "
                 "Minimum [%d] Maximum [%d] Actual [%lld]\n",
                 response.Minimum, response.Maximum, static_cast<long long>(size));
    return false;
  }
  return true;
}

// The body bytes received so far: the text after the blank line.
int BodyReceived(const HttpResponse& response) {
  const int end = response.IndexOf(0, "\r\n\r\n", 4);
  // With the blank line at offset 200 of 500 bytes the body starts at 204, so 296 bytes are
  // counted. Without a blank line the whole text is taken as header.
  return end < 0 ? 0 : response.Size - (end + 4);
}

void DropAuthorization(HttpRequest& request) {
  for (Path* name = request.Headers->NextGeneric(nullptr); name;) {
    // The next name is fetched before this one may be deleted, since a deleted piece can no longer
    // lead to it.
    Path* next = request.Headers->NextGeneric(name);
    if (name->StartsWith("Authorization", true)) {
      // The name, the value and the separator, text and all.
      Path* value = name->Next();
      Path* separator = value ? value->Next() : nullptr;
      // All three pointers are gathered before the first deletion. The separator or the value may
      // be missing, for instance after the last field.
      for (Path* piece : {separator, value, name})
        if (piece) {
          piece->Erase();
          piece->Delete();
        }
    }
    name = next;
  }
}

// Where a request goes, read from its "Host" value: the host, compared
// without regard to case, and the port, 80 when none is written. The scheme
// is http's on every side: the client speaks no other, and a redirect to
// another is refused.
struct Origin {
  Substring Host;
  int64_t Port = 80;

  explicit Origin(const Sequence& host) {
    // "example.org:8080" gives port 8080, while "example.org" and "example.org:" both keep 80.
    const int colon = host.IndexOf(0, ':');
    Host = Substring(host.Data, colon < 0 ? host.Size : colon);
    if (colon >= 0 && colon + 1 < host.Size)
      Port = System::Sequences::Decimal(host.Data + colon + 1, host.Size - colon - 1);
  }

  bool Is(const Origin& other) const {
    return Port == other.Port && Host.Is(other.Host, true);
  }
};

// Follows a redirect answer: counts it, resolves the target, points the
// request and the address at it. False, after the log line, when there are
// too many or the target is unusable.
bool Redirect(const char* origin, int& redirects, HttpRequest& request,
              const HttpResponse& response, Address& address) {
  // Counting before comparing lets exactly MaximumRedirects redirects through and refuses the next
  // one.
  if (++redirects > HttpClient::MaximumRedirects) {
    SORREL_ERROR("%s - Maximum number of redirects was exceeded.\n", origin);
    return false;
  }
  PrintError("%s - Redirecting, Error %.*s %.*s.\n", origin, response.Code->Size,
             TextOf(*response.Code), response.Phrase->Size, TextOf(*response.Phrase));
  const Path& location = *response.Location;
  bool valid = !location.IsEmpty();
  // Control characters, line ends among them, must not get from the answer into the text of the
  // next request, where they could start a new line.
  for (int index = 0; valid && index < location.Size; ++index) {
    const auto character = static_cast<unsigned char>(location.Data[index]);
    valid = character >= 32 && character != 127;
  }
  Url target;
  // A relative target such as "/b" has no host of its own, so it is completed from the Host value
  // of the request just answered.
  if (valid && target.Construct(location) && target.IsRelative()) {
    String base("http://");
    base.Append(*request.Host);
    target.Absolute(Url(base));
  }
  // The address is looked up last, so a target refused by the earlier tests leaves it alone. A
  // failed lookup leaves it cleared.
  valid = valid && target.IsHttp() && !target.Hostname->IsEmpty() && address.Construct(target);
  if (!valid) {
    SORREL_ERROR("%s - Redirect location is missing or invalid.\n", origin);
    return false;
  }
  // Copied because request.Redirect replaces the Host value that the comparison below needs.
  // Another host or port makes another origin, and credentials meant for the old one must not
  // travel there.
  const String previous(*request.Host);
  request.Redirect(target);
  if (!Origin(*request.Host).Is(Origin(previous)))
    DropAuthorization(request);
  return true;
}

// Whether the exchange leaves the connection open.
bool KeepsAlive(const HttpRequest& request, const HttpResponse& response) {
  // Agreement on keep-alive is tested first, then a close from either side. With neither, only two
  // HTTP/1.1 sides stay open, so a plain HTTP/1.0 exchange ends its connection.
  if (request.Connection->Is("keep-alive", true) && response.Connection->Is("keep-alive", true))
    return true;
  if (request.Connection->Is("close", true) || response.Connection->Is("close", true))
    return false;
  return request.Version->Is("HTTP/1.1") && response.Version->Is("HTTP/1.1");
}

} // namespace

HttpClient::~HttpClient() { Socket.Disconnect(); }

bool HttpClient::Process(const Url& url, HttpResponse& response) {
  HttpRequest request(url, HTTP_METHOD_GET | HTTP_VERSION_1_0);
  return Process(url, request, response);
}

bool HttpClient::Process(const Url& url, HttpRequest& request, HttpResponse& response) {
  // This jar lives for one call: cookies set along a chain of redirects reach the later requests
  // and are then dropped.
  HttpCookies cookies;
  return Process(url, request, response, cookies);
}

bool HttpClient::Process(const Network::Address& address, HttpRequest& request,
                         HttpResponse& response) {
  HttpCookies cookies;
  return Process(address, request, response, cookies);
}

bool HttpClient::Process(const Url& url, HttpRequest& request, HttpResponse& response,
                         HttpCookies& cookies) {
  Network::Address address;
  if (!url.IsValid() || !address.Construct(url)) {
    SORREL_ERROR("HttpClient::Process - Url is invalid.\n");
    return false;
  }
  return Process(address, request, response, cookies);
}

bool HttpClient::Process(const Network::Address& address, HttpRequest& request,
                         HttpResponse& response, HttpCookies& cookies) {
  const bool same = address.NetworkAddress == Address.NetworkAddress &&
                    address.NetworkPort == Address.NetworkPort;
  // A connection is reused only for the same address and port, and only while the peer has not
  // closed its side.
  if (!same || Socket.State.Is(SOCKET_READ_CLOSED)) {
    Socket.Destroy();
    Address = address;
  }
  const bool done = Exchange(request, response, cookies);
  // After a failure, unread bytes of the answer may still be on the connection, and the next
  // exchange would take them for its own header.
  if (!done || !KeepsAlive(request, response))
    Socket.Disconnect();
  return done;
}

bool HttpClient::Exchange(HttpRequest& request, HttpResponse& response, HttpCookies& cookies) {
  // The credentials belong to where the exchange began.
  const String home(*request.Host);
  int redirects = 0;
  bool answered = false;
  for (;;) {
    // The first pass may find a kept connection. Later passes come after a Release and connect to
    // Address, which a redirect has by then changed.
    if (!Socket.IsConnected() && !Socket.Connect(Address)) {
      SORREL_WARNING("HttpClient::Process - Could not connect to address \"%s\".\n",
                     Address.Text());
      return false;
    }
    if (Socket.SendAll(request.Data, request.Size, request.Timeout) <= 0) {
      SORREL_WARNING("HttpClient::Process - Could not send request.\n");
      return false;
    }
    if (!ProcessHeader(Socket, response))
      return false;
    // Cookies are collected before the status is judged, so those set by a redirect or a challenge
    // count too.
    response.Cookies(cookies);
    // This only logs. An empty code matches none of the known ones and fails at the STATUS_OK test
    // below.
    if (response.Code->IsEmpty())
      SORREL_ERROR("HttpClient::Process - Missing status code. \nRequest:\n%.*s\n\nResponse:\n%.*s"
                   "\n\n",
                   request.Size, TextOf(request), response.Size, TextOf(response));
    if (IsRedirect(response)) {
      if (!Redirect("HttpClient::Process", redirects, request, response, Address))
        return false;
      // Follows Redirect, so that the cookies go into the request as it now stands for the new
      // target.
      request.Cookies(cookies);
      Socket.Release();
      response.Clear(true);
      continue;
    }
    // Credentials are offered once per exchange. A second refusal skips this block and ends as a
    // failed request, which keeps wrong credentials from looping forever.
    if (Is(response, STATUS_UNAUTHORIZED) && !answered) {
      const Path* challenge = response.Header("WWW-Authenticate");
      const HttpCredentials& credentials = cookies;
      // The origin test keeps the credentials from a host that was reached only through a
      // redirect.
      if (challenge && challenge->Contains("Basic") && credentials.Mode == 1 &&
          Origin(*request.Host).Is(Origin(home))) {
        String value(credentials.User);
        value.Append(":");
        value.Append(credentials.Password);
        // User "a" with password "b" becomes "a:b" and then "YTpi".
        System::Transcoder(&value).Base64Encode();
        value.Prepend("Basic ");
        // An existing field is overwritten, so the request does not carry two Authorization
        // values.
        if (Path* authorization = request.Headers->Find("Authorization"))
          *authorization = value;
        else
          request.Headers->Insert(Substring("Authorization"), value);
        answered = true;
        // What is left of the challenge's body must not reach the next answer.
        Socket.Release();
        response.Clear(true);
        continue;
      }
    }
    if (!Is(response, STATUS_OK)) {
      Failed("HttpClient::Process", response);
      return false;
    }
    return ProcessBody(Socket, response);
  }
}

bool HttpClient::ProcessText(const Url& url, HttpResponse& response) {
  HttpRequest request(url, HTTP_METHOD_GET | HTTP_VERSION_1_0);
  return ProcessText(url, request, response);
}

bool HttpClient::ProcessText(const Url& url, HttpRequest& request, HttpResponse& response) {
  PrintError("HttpClient::ProcessText - Requesting text from [%.*s]\n", url.Size, TextOf(url));
  if (url.IsEmpty() || !url.IsValid()) {
    SORREL_ERROR("HttpClient::Process - Invalid url.\n");
    return false;
  }
  return Fetch("HttpClient::ProcessText", url, request, response, false);
}

bool HttpClient::ProcessHead(const Url& url, HttpResponse& response) {
  HttpRequest request(url, HTTP_METHOD_HEAD | HTTP_VERSION_1_0);
  return ProcessHead(url, request, response);
}

bool HttpClient::ProcessHead(const Url& url, HttpRequest& request, HttpResponse& response) {
  PrintError("HttpClient::ProcessHead - Requesting head from [%.*s]\n", url.Size, TextOf(url));
  if (url.IsEmpty() || !url.IsValid()) {
    SORREL_ERROR("HttpClient::ProcessHead - Invaid url.\n");
    return false;
  }
  // Fetch returns after the header block in this mode, so a method that asks for a body would
  // leave that body unread.
  if (!request.Method->StartsWith("HEAD")) {
    SORREL_ERROR("HttpClient::ProcessHead - The request method must be HEAD.\n");
    return false;
  }
  return Fetch("HttpClient::ProcessHead", url, request, response, true);
}

bool HttpClient::Fetch(const char* origin, const Url& url, HttpRequest& request,
                       HttpResponse& response, bool head) {
  Network::Address address;
  if (!address.Construct(url))
    return false;
  // A socket of its own leaves the connection that Process may have kept open undisturbed.
  Network::Socket socket;
  int redirects = 0;
  int sends = 0;
  bool done = false;
  for (;;) {
    if (!socket.Connect(address)) {
      SORREL_WARNING("%s - Could not connect to address \"%s\".\n", origin, address.Text());
      break;
    }
    if (socket.SendAll(request.Data, request.Size, request.Timeout) <= 0) {
      // `sends` is not reset by a redirect, so the attempts are shared by the whole chain: the
      // third failed send ends it. Each retry goes through Connect again.
      if (head && ++sends < HeadSends)
        continue;
      SORREL_WARNING("%s - Could not send request.\n", origin);
      break;
    }
    if (!ProcessHeader(socket, response))
      break;
    if (IsRedirect(response)) {
      if (!Redirect(origin, redirects, request, response, address))
        break;
      socket.Release();
      response.Clear(true);
      continue;
    }
    if (!Is(response, STATUS_OK)) {
      Failed(origin, response);
      break;
    }
    if (head) {
      done = true;
    } else if (response.ContentType->Contains("text/")) {
      done = ProcessBody(socket, response);
    } else {
      SORREL_WARNING("%s - Closing request, content type was not text or header was too "
                     "large.\n",
                     origin);
    }
    break;
  }
  socket.Disconnect();
  return done;
}

bool HttpClient::Exists(const Url& url) {
  Network::Address address;
  if (url.IsEmpty() || !address.Construct(url))
    return false;
  HttpRequest request(url, HTTP_METHOD_GET | HTTP_VERSION_1_0);
  Network::Socket socket;
  if (!socket.Connect(address) || socket.SendAll(request.Data, request.Size, ExistsTimeout) <= 0)
    return false;
  HttpResponse response;
  Room(response, ExistsSize);
  // The start of the answer is enough, since only the status code is used. The bytes go straight
  // into the buffer, which is why Size and the terminator are set by hand before Parse.
  const int count = socket.ReceiveAll(response.Data, ExistsSize, ExistsTimeout);
  socket.Disconnect();
  if (count <= 0) {
    SORREL_ERROR("HttpClient::Exists - No data was received.\n");
    return false;
  }
  response.Size = count;
  response.Terminate();
  response.Parse();
  // Redirects are not followed here, so a moved page answers false.
  if (!Is(response, STATUS_OK)) {
    Failed("HttpClient::Exists", response);
    return false;
  }
  return true;
}

bool HttpClient::ProcessHeader(Network::Socket& socket, HttpResponse& response) {
  response.Clear(true);
  bool ended = false;
  while (!ended && response.Size < LargestHeader) {
    const int before = response.Size;
    // The amount is cut at the end, so the text cannot grow past LargestHeader. It may well take
    // in the first bytes of the body, which ProcessBody then counts as received.
    const int amount = std::min(std::max(HeaderRoom, response.Remaining()),
                                LargestHeader - response.Size);
    if (ReceiveMore(socket, response, amount) == 0)
      break;
    // Only the new bytes, and the three before them, can complete the blank
    // line.
    const int from = std::max(0, before - 3);
    ended = Substring(response.Data + from, response.Size - from).IndexOf(0, "\r\n\r\n", 4) >= 0;
  }
  if (response.Size <= 0) {
    SORREL_ERROR("HttpClient::ProcessHeader - No data was received.\n");
    return false;
  }
  if (socket.State.Is(SOCKET_TIMED_OUT)) {
    SORREL_ERROR("HttpClient::ProcessHeader - Socket timed out during read.\n");
    return false;
  }
  if (!ended && response.Size >= LargestHeader) {
    SORREL_ERROR("HttpClient::ProcessHeader - Header block exceeds %d bytes.\n", LargestHeader);
    return false;
  }
  // Reached without a blank line too, when the peer stopped early without a timeout: what did
  // arrive is still parsed.
  response.Parse();
  return true;
}

bool HttpClient::ProcessBody(Network::Socket& socket, HttpResponse& response) {
  const int64_t limit = LimitOf(response);
  // The length of the header block with its blank line, fixed now because response.Size grows with
  // each receive below.
  const int head = response.Size - BodyReceived(response);
  int64_t length = -1;
  bool complete = false;
  // Chunked framing is looked at first, so a Content-Length sent along with it is ignored.
  bool chunked = response.TransferEncoding->Contains("chunked", true);
  if (chunked) {
    int checked = head;
    complete = ChunksComplete(response.Data, response.Size, checked);
    // The limit is held against the raw bytes, chunk sizes and line ends included.
    while (!complete && response.Size - head <= limit &&
           ReceiveMore(socket, response, std::max(BodyRoom, response.Remaining())) > 0)
      complete = ChunksComplete(response.Data, response.Size, checked);
  } else if (!response.ContentLength->IsEmpty()) {
    length = LengthOf(*response.ContentLength);
    if (length < 0) {
      SORREL_ERROR("HttpClient::ProcessBody - Invalid content length [%.*s].\n",
                   response.ContentLength->Size, TextOf(*response.ContentLength));
      return false;
    }
    // Judged on the announced length, so an unwanted size is refused before more of the body is
    // read.
    if (!Tolerance(response, length))
      return false;
    if (length > limit) {
      SORREL_ERROR("HttpClient::ProcessBody - Response body exceeds %lld bytes.\n",
                   static_cast<long long>(limit));
      return false;
    }
    // With 1000 bytes announced and 300 already received along with the header, 700 are left. If
    // more than the announced length came, nothing is left to read.
    const int64_t expected = std::max<int64_t>(0, length - (response.Size - head));
    Room(response, static_cast<int>(std::min<int64_t>(expected, LargestReserve)));
    PrintError("HttpClient::ProcessBody - Reserved %lld required bytes, response size is "
               "currently %d with allocated %d\n",
               static_cast<long long>(expected), response.Size, response.Allocated);
    // Never past the announced length, which may be followed by the next
    // answer on a kept connection.
    for (int64_t left = expected; left > 0;) {
      const int amount = static_cast<int>(std::min<int64_t>(
          left, std::min<int64_t>(std::max(BodyRoom, response.Remaining()), LargestReserve)));
      const int count = ReceiveMore(socket, response, amount);
      if (count == 0)
        break;
      left -= count;
    }
  } else {
    // Without framing the body runs until the peer stops sending. The loop may go past the limit
    // by part of one receive, which is how an oversized body is noticed.
    while (response.Size - head <= limit &&
           ReceiveMore(socket, response, std::max(BodyRoom, response.Remaining())) > 0) {
    }
    // With a Maximum set, the excess is left to the Tolerance call below, which then logs the
    // bounds.
    if (response.Size - head > limit && response.Maximum <= 0) {
      SORREL_ERROR("HttpClient::ProcessBody - Response body exceeds %lld bytes.\n",
                   static_cast<long long>(limit));
      return false;
    }
  }
  if (!Tolerance(response, response.Size))
    return false;
  if (socket.State.Is(SOCKET_TIMED_OUT)) {
    SORREL_ERROR("HttpClient::ProcessBody - Socket timed out during read.\n");
    return false;
  }
  if (chunked && !complete) {
    SORREL_ERROR("HttpClient::ProcessBody - Chunked body ended before its last chunk.\n");
    return false;
  }
  // The parse in ProcessHeader saw only what had arrived by then, so the body must be parsed out
  // again before its size is compared.
  response.Parse();
  // Catches a connection that ended early, since the reading loop just stops at an empty receive.
  // A length of 0, or -1 for none announced, is not compared.
  if (length > 0 && length != response.Body->Size) {
    SORREL_ERROR("HttpClient::ProcessBody - Response size did not match the content length, "
                 "expected %lld, actual %d.\n",
                 static_cast<long long>(length), response.Body->Size);
    return false;
  }
  return true;
}

} // namespace Sorrel::Network
