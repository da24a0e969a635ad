#pragma once

// HttpClient: one HTTP exchange at a time over a TCP socket. It sends a
// request (sorrel/network/http/http_request.h), reads the answer's header
// block and body into an HttpResponse, follows redirects, answers a Basic
// challenge when the caller's HttpCookies hold credentials, carries the
// "Set-Cookie" values of one answer into the next request, and decides
// whether the connection stays open.
//
//   HttpClient client;
//   HttpResponse response;
//   if (client.Process(Url("http://127.0.0.1:8080/app.json"), response))
//     use(*response.Body);
//
// Reading. The header block is read until the blank line that ends it (at
// most LargestHeader bytes). Only a 200 has its body read: up to its
// "Content-Length"; with "Transfer-Encoding: chunked" up to the last chunk
// and its trailer (the body keeps its framing); without either until the
// peer closes. Every receive waits at most the response's Timeout. The
// limit of a body is the response's Maximum when set, else LargestBody: a
// "Content-Length" above it fails before anything is reserved, and so does
// one that is not a plain decimal number; a body without a length fails once
// it passes the limit. Received bytes go straight into the response's own
// text, whose buffer grows geometrically and never more than LargestReserve
// ahead of the bytes that have arrived; the response is then parsed in
// place.
//
// Status. "301" and "302" are followed, at most MaximumRedirects times per
// exchange, to the "Location" (a relative one resolved against "http://"
// and the request's "Host"), which must name a valid http URL with a host
// and hold no control character; the request is pointed at it with
// HttpRequest::Redirect, and loses its "Authorization" header when it goes
// to another host (ignoring case) or port (80 when none is written). A
// "401" with a Basic challenge is answered once when the credentials are of
// Mode 1 and the challenge comes from the host and port the exchange began
// with (the request's "Authorization" set to "Basic " and the base64 of
// "user:password", on a new connection): credentials never reach another
// origin. Any other "401", and every other code but "200", fails the
// exchange.
//
// Failures answer false after a log line naming the operation; the response
// keeps what was received. The texts are those of the operations below:
// "... - Could not connect to address \"%s\".", "... - Could not send
// request.", "... - Maximum number of redirects was exceeded.", "... -
// Redirect location is missing or invalid.", "... - HTTP request failed.
// Status code [%s] Reason phrase [%s]", and those of ProcessHeader and
// ProcessBody. Redirects print the plain line "... - Redirecting, Error %s
// %s." with the code and the phrase.
//
// Connections. Process works on the client's own socket, which stays
// connected after an exchange when both messages ask for keep-alive, or
// when neither asks to close and both are HTTP/1.1; the next exchange
// reuses it only for the same address and port, and not once the peer has
// closed it. A failed exchange disconnects. ProcessText, ProcessHead and
// Exists each use a socket of their own for one call.
//
// A client is used by one thread at a time.

#include "sorrel/network/connection.h"

#include <cstdint>

namespace Sorrel::Network {

class HttpCookies;
class HttpRequest;
class HttpResponse;
class Url;

class HttpClient : public Connection {
public:
  static constexpr int MaximumRedirects = 5;
  // The bytes a header block may take, blank line included.
  static constexpr int LargestHeader = 64 * 1024;
  // The limit of a body when the response sets no Maximum.
  static constexpr int64_t LargestBody = int64_t{1} << 30;
  // The most the buffer is grown ahead of the bytes that have arrived.
  static constexpr int LargestReserve = 16 * 1024 * 1024;

  HttpClient() = default;
  // Disconnects the socket.
  ~HttpClient() override;

  // A GET over HTTP/1.0 for the URL, then the next form.
  bool Process(const Url& url, HttpResponse& response);
  // A URL that is not valid fails with "HttpClient::Process - Url is
  // invalid."; so does one whose address cannot be built (after the
  // address's own line). Then the exchange with the URL's address.
  bool Process(const Url& url, HttpRequest& request, HttpResponse& response);
  // The exchange with a fresh cookie list, whose credentials are of Mode 0.
  bool Process(const Network::Address& address, HttpRequest& request, HttpResponse& response);
  // The exchange with the caller's cookie list, which collects the answers'
  // cookies and carries the credentials a Basic challenge is answered with.
  bool Process(const Url& url, HttpRequest& request, HttpResponse& response,
               HttpCookies& cookies);

  // A GET over HTTP/1.0 for the URL, then the next form.
  bool ProcessText(const Url& url, HttpResponse& response);
  // Succeeds only for a 200 whose "Content-Type" holds "text/" (with case):
  // any other fails with "HttpClient::ProcessText - Closing request, content
  // type was not text or header was too large.". Prints the plain line
  // "HttpClient::ProcessText - Requesting text from [%s]" first; an invalid
  // URL gives "HttpClient::Process - Invalid url.". No cookies.
  bool ProcessText(const Url& url, HttpRequest& request, HttpResponse& response);

  // A HEAD over HTTP/1.0 for the URL, then the next form.
  bool ProcessHead(const Url& url, HttpResponse& response);
  // Reads the header block only: a 200 succeeds without a body. The
  // request's method must begin with "HEAD", else "HttpClient::ProcessHead
  // - The request method must be HEAD.". Prints "HttpClient::ProcessHead -
  // Requesting head from [%s]" first; an invalid URL gives
  // "HttpClient::ProcessHead - Invaid url.". A send that delivers nothing
  // starts again with a new connection, at most twice.
  bool ProcessHead(const Url& url, HttpRequest& request, HttpResponse& response);

  // Whether the server answers a GET for the URL with "200", read from the
  // first 64 bytes of its answer (sends and receives wait 30000 ms).
  // Failures to connect or send answer false silently; nothing received
  // gives "HttpClient::Exists - No data was received."; another code the
  // "HTTP request failed" warning.
  bool Exists(const Url& url);

  // Receives the header block into the response (its bytes replace the
  // response's text) and parses it; any body bytes that came with it are
  // part of the text and of Body. A failed parse is no failure here.
  // Failures: "HttpClient::ProcessHeader - No data was received.",
  // "HttpClient::ProcessHeader - Socket timed out during read.",
  // "HttpClient::ProcessHeader - Header block exceeds %d bytes.".
  bool ProcessHeader(Network::Socket& socket, HttpResponse& response);
  // Receives the rest of the body (see Reading above) and parses the whole
  // response again. Failures: "HttpClient::ProcessBody - Response size was
  // outside the allowed tolerance. Minimum [%d] Maximum [%d] Actual [%d]"
  // (against the announced length, or the whole response's size),
  // "HttpClient::ProcessBody - Invalid content length [%s].",
  // "HttpClient::ProcessBody - Response body exceeds %lld bytes.",
  // "HttpClient::ProcessBody - Socket timed out during read.",
  // "HttpClient::ProcessBody - Chunked body ended before its last chunk.",
  // "HttpClient::ProcessBody - Response size did not match the content
  // length, expected %d, actual %d.". Prints the plain line
  // "HttpClient::ProcessBody - Reserved %d required bytes, response size is
  // currently %d with allocated %d" when the length is known.
  bool ProcessBody(Network::Socket& socket, HttpResponse& response);

private:
  // The exchange loop on the client's socket, Address the endpoint.
  bool Exchange(HttpRequest& request, HttpResponse& response, HttpCookies& cookies);
  // Process (address, ...) with a cookie list.
  bool Process(const Network::Address& address, HttpRequest& request, HttpResponse& response,
               HttpCookies& cookies);
  // The loop of ProcessText and ProcessHead on a socket of their own;
  // `origin` names the operation in the log lines.
  bool Fetch(const char* origin, const Url& url, HttpRequest& request, HttpResponse& response,
             bool head);
};

} // namespace Sorrel::Network
