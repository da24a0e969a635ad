/*
 * Checks how HttpRequest is built from a Url, edited, redirected, and parsed from memory or from a
 * socket. The request is one text made of pieces: members such as Method, Uri and Body stand for
 * parts of it, and the tests read the whole through Text(request) and single headers by name
 * through ValueOf. An edit to a piece must therefore show in the whole text, and Parse() without
 * arguments must find the pieces again in the request's own text.
 */
#include "sorrel/network/http/http_request.h"

#include "sorrel/network/http/http_message_parser.h"
#include "sorrel/network/url.h"

#include "http_fixtures.h"
#include "support/console_capture.h"
#include "support/loopback.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

namespace Sorrel::Network {
namespace {

using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Fixture;
using Sorrel::Test::Text;
using System::Substring;

// The value of a header found by name, or "(none)".
std::string ValueOf(const HttpMessage& message, const char* name) {
  const System::Path* value = message.Headers->Find(name);
  return value ? Text(*value) : "(none)";
}

// The text up to the first CR LF.
std::string FirstLine(const HttpMessage& message) {
  // Without a CR LF find returns npos, and substr then gives the whole text.
  const std::string text = Text(message);
  return text.substr(0, text.find("\r\n"));
}

TEST(HttpRequest, ConsoleRequestIsTheGoldenText) {
  const HttpRequest request(Url("http://localhost:5000/app.json"),
                            HTTP_METHOD_GET | HTTP_VERSION_1_0);
  EXPECT_EQ(Text(request), Fixture("request_app_json.txt"));
  EXPECT_EQ(Text(*request.Body), "");
}

TEST(HttpRequest, OptionsAndUrlShapeTheRequest) {
  struct Case {
    const char* Url;
    int Options;
    const char* RequestLine;
    const char* Host;
    const char* Connection;
  };
  // With no options the request is GET over HTTP/1.0. Conflicting options have a fixed winner: GET
  // over POST, keep-alive over close. A Url without a host, such as "a/b.json", gives no Host
  // line, and its path gains a leading slash.
  const Case cases[] = {
      {"http://h/a/b", 0, "GET /a/b HTTP/1.0", "h", "(none)"},
      {"http://h:8080/a b", HTTP_METHOD_GET | HTTP_VERSION_1_1, "GET /a%20b HTTP/1.1", "h:8080",
       "(none)"},
      {"http://h", HTTP_METHOD_POST | HTTP_CONNECTION_CLOSE, "POST / HTTP/1.0", "h", "close"},
      {"http://h/x", HTTP_METHOD_HEAD | HTTP_CONNECTION_CLOSE | HTTP_CONNECTION_KEEP_ALIVE,
       "HEAD /x HTTP/1.0", "h", "Keep-Alive"},
      {"http://h/x?q=1#f", HTTP_METHOD_GET | HTTP_METHOD_POST, "GET /x?q=1#f HTTP/1.0", "h",
       "(none)"},
      {"http://h:81/p?q=1", HTTP_ABSOLUTE_URI | HTTP_METHOD_POST | HTTP_VERSION_1_1,
       "POST http://h:81/p?q=1 HTTP/1.1", "h:81", "(none)"},
      {"a/b.json", 0, "GET /a/b.json HTTP/1.0", "(none)", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Url);
    const HttpRequest request(Url(c.Url), c.Options);
    EXPECT_EQ(FirstLine(request), c.RequestLine);
    EXPECT_EQ(ValueOf(request, "Host"), c.Host);
    EXPECT_EQ(ValueOf(request, "Connection"), c.Connection);
    EXPECT_EQ(ValueOf(request, "Accept"), "*/*");
  }
}

TEST(HttpRequest, ConstructBuildsAnew) {
  // The method, the Connection line and X-Trace of this first request must all be gone after the
  // second Construct.
  HttpRequest request(Url("http://a/one"), HTTP_METHOD_POST | HTTP_CONNECTION_CLOSE);
  request.Headers->Insert(Substring("X-Trace"), Substring("1"));
  request.Construct(Url("http://localhost:5000/app.json"), HTTP_METHOD_GET | HTTP_VERSION_1_0);
  EXPECT_EQ(Text(request), Fixture("request_app_json.txt"));
}

TEST(HttpRequest, KnownHeadersPrintInTheirOrderAndGenericOnesAfter) {
  // Content-Type is assigned before Host yet prints after it, and its second Assign replaces the
  // value instead of adding a line. The generic name comes out capitalised, x-trace as X-Trace.
  HttpRequest request;
  request.ContentType->Assign("text/plain");
  request.Headers->Insert(Substring("x-trace"), Substring("1"));
  request.Host->Assign("h");
  request.Referer->Assign("http://r/");
  request.ContentType->Assign("text/html");
  EXPECT_EQ(Text(request), "Host: h\r\nContent-Type: text/html\r\nReferer: http://r/\r\n"
                           "X-Trace: 1\r\n");

  HttpRequest bare;
  *bare.Method = "GET";
  // These two CR LF end the request line and the header block by hand; the header inserted
  // afterwards has to land between them.
  bare.Line->Append("\r\n");
  bare.Headers->Append("\r\n");
  bare.Headers->Insert(Substring("X-A"), Substring("1"));
  EXPECT_EQ(Text(bare), "GET\r\nX-A: 1\r\n\r\n");

  HttpRequest built(Url("http://h/"), 0);
  built.Referer->Assign("http://r/");
  // The header number 48 prints as Cookie, and its line goes ahead of the empty line that ends the
  // built request.
  built.Headers->Insert(48, Substring("a=1;"));
  EXPECT_TRUE(Text(built).ends_with("Accept: */*\r\nReferer: http://r/\r\nCookie: a=1;\r\n\r\n"))
      << Text(built);
}

TEST(HttpRequest, InsertIntoAParsedRequestAddsAWholeLine) {
  // The new line goes after the last header and before the empty line, or straight after the
  // request line when there are no headers. A body keeps its place behind the empty line.
  const std::pair<std::string, std::string> cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", "GET / HTTP/1.0\r\nX-A: 1\r\n\r\n"},
      {"POST / HTTP/1.0\r\nAccept: */*\r\n\r\nbody",
       "POST / HTTP/1.0\r\nAccept: */*\r\nX-A: 1\r\n\r\nbody"},
      {"GET / HTTP/1.0\r\nHost: h\r\nAccept: */*\r\nX-B: 2\r\n\r\n",
       "GET / HTTP/1.0\r\nHost: h\r\nAccept: */*\r\nX-B: 2\r\nX-A: 1\r\n\r\n"},
  };
  for (const auto& [text, edited] : cases) {
    SCOPED_TRACE(text);
    HttpRequest request;
    ASSERT_TRUE(request.Parse(text.data(), static_cast<int>(text.size())));
    request.Headers->Insert(Substring("x-a"), Substring("1"));
    EXPECT_EQ(Text(request), edited);
    EXPECT_EQ(ValueOf(request, "X-A"), "1");
    // Parses the edited text again, which shows that the insertion left it well formed.
    ASSERT_TRUE(request.Parse());
    EXPECT_EQ(ValueOf(request, "X-A"), "1");
  }
}

TEST(HttpRequest, FindMatchesWholeNamesOnly) {
  HttpRequest request(Url("http://h/"), 0);
  // This name has Content-Type in its middle, so a search by substring would wrongly answer
  // nosniff for it.
  request.Headers->Insert(Substring("X-Content-Type-Options"), Substring("nosniff"));
  EXPECT_EQ(request.Headers->Find("Content-Type"), nullptr);
  EXPECT_EQ(ValueOf(request, "x-content-type-options"), "nosniff");
  EXPECT_EQ(request.Headers->Find("Content"), nullptr);
  EXPECT_EQ(request.Headers->Find("nosniff"), nullptr);
  EXPECT_EQ(ValueOf(request, "user-agent").substr(0, 11), "Mozilla/5.0");
}

TEST(HttpRequest, LineBreaksNeverReachTheText) {
  HttpRequest request(Url("http://h/"), 0);
  const std::string before = Text(request);
  // Counting starts before the five edits, each of which has to be refused with an error and leave
  // the text unchanged.
  const ConsoleCounts counts;
  request.Headers->Insert(Substring("X-Note"), Substring("a\r\nX-Injected: 1"));
  request.Headers->Insert(Substring("X-Bad\nName"), Substring("1"));
  // Length 6 takes in the terminator after the five characters, so the name ends in a NUL byte.
  request.Headers->Insert(Substring("X-Nul", 6), Substring("1"));
  request.Referer->Assign("http://r/\nX-Injected: 1");
  request.Accept->SetName("Accept\r\nX-Injected: 1");
  EXPECT_EQ(Text(request), before);
  EXPECT_EQ(Text(request.Accept->Name), "Accept: ");
  EXPECT_EQ(counts.Errors(), 5);
}

TEST(HttpRequest, SetNameRenamesTheNamePiece) {
  HttpRequest request;
  request.From->Assign("me@h");
  request.From->SetName("x-from");
  EXPECT_EQ(Text(request), "X-From: me@h\r\n");
  // The Name piece includes the colon and the blank, and SetName capitalises the name whatever
  // case it is given.
  request.From->SetName("X-FROM");
  EXPECT_EQ(Text(request.From->Name), "X-From: ");

  // Without its separator the line is not the header's to rename.
  request.Headers->Remove(request.From->Next());
  const ConsoleCounts counts;
  request.From->SetName("From");
  EXPECT_EQ(counts.Assertions(), 1);
  EXPECT_EQ(Text(request.From->Name), "X-From: ");
}

TEST(HttpRequest, RedirectBuildsTheTargetAsConstructDoes) {
  struct Case {
    const char* Url;
    const char* RequestLine;
    const char* Host;
  };
  const Case cases[] = {
      {"http://other:8080/a b/c?d=e f", "GET /a%20b/c?d=e%20f HTTP/1.1", "other:8080"},
      {"http://other", "GET / HTTP/1.1", "other"},
      {"http://[::1]/x", "GET / HTTP/1.1", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Url);
    // Version 1.1 and the close header must outlast Redirect, while the target and the Host line
    // are replaced.
    HttpRequest request(Url("http://h/first"), HTTP_VERSION_1_1 | HTTP_CONNECTION_CLOSE);
    request.Redirect(Url(c.Url));
    EXPECT_EQ(FirstLine(request), c.RequestLine);
    EXPECT_EQ(ValueOf(request, "Host"), c.Host);
    EXPECT_EQ(ValueOf(request, "Connection"), "close");
  }
}

TEST(HttpRequest, ParseAnchorsOnTheTextAndAgain) {
  const std::string text = "POST /form?x=1 HTTP/1.1\r\nHost: h:81\r\nAccept: */*\r\n"
                           "Content-Type: text/plain\r\nDate: today\r\nX-Trace: 7\r\n\r\nbody";
  HttpRequest request;
  ASSERT_TRUE(request.Parse(text.data(), static_cast<int>(text.size())));
  // The first round checks the parse of the caller's text, the second the parse of the request's
  // own text.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Text(request), text);
    EXPECT_EQ(Text(*request.Method) + "|" + Text(*request.Uri) + "|" + Text(*request.Version),
              "POST|/form?x=1|HTTP/1.1");
    EXPECT_EQ(Text(*request.ContentType), "text/plain");
    EXPECT_EQ(Text(*request.Accept), "*/*");
    // A parsed Host is found by name through Headers but does not activate the Host member, so
    // code that reads a parsed request has to look it up.
    EXPECT_FALSE(request.Host->IsActivated());
    EXPECT_EQ(ValueOf(request, "host"), "h:81");
    EXPECT_EQ(ValueOf(request, "X-Trace"), "7");
    EXPECT_EQ(ValueOf(request, "Date"), "(none)");
    EXPECT_EQ(Text(*request.Body), "body");
    ASSERT_TRUE(request.Parse());
  }
}

TEST(HttpRequest, ParseAnswersAndLeavesTheTextAsItIs) {
  // A failed parse still leaves the text in the request. The second text needs its length of 14
  // spelled out, because a plain literal would end at the NUL after six bytes.
  const std::pair<std::string, bool> cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", true},
      {std::string("GET\r\xb4 \0\xff*H\r\n\r\n", 14), true},
      {"", false},
      {"HTTP/1.1 200 OK\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nHost: h\r\n", false},
  };
  for (const auto& [text, parses] : cases) {
    SCOPED_TRACE(text);
    HttpRequest request;
    EXPECT_EQ(request.Parse(text.data(), static_cast<int>(text.size())), parses);
    EXPECT_EQ(Text(request), text);
  }
}

TEST(HttpRequest, ParsesFromASocket) {
  const std::string text = "POST /submit HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\n"
                           "Content-Length: 4\r\nServer: x\r\n\r\nbody";
  Sorrel::Test::LoopbackPair pair;
  ASSERT_EQ(pair.Client.SendAll(text.data(), static_cast<int>(text.size()), 5000),
            static_cast<int>(text.size()));
  // Closed before the server side reads, so the end of the stream lies right behind the body.
  pair.Client.Disconnect();
  HttpRequest request;
  ASSERT_TRUE(request.Parse(pair.Server, HttpMessageParser::PARSE_ALL));
  EXPECT_EQ(Text(request), text);
  EXPECT_EQ(Text(*request.Method) + "|" + Text(*request.Uri), "POST|/submit");
  EXPECT_EQ(Text(*request.ContentType), "text/plain");
  EXPECT_EQ(Text(*request.ContentLength), "4");
  EXPECT_EQ(ValueOf(request, "Host"), "h");
  EXPECT_EQ(Text(*request.Body), "body");
  ASSERT_TRUE(request.Parse());
  EXPECT_EQ(Text(*request.Body), "body");
}

TEST(HttpRequest, ParseFromASocketStopsAtTheLimit) {
  std::string text = "POST / HTTP/1.0\r\n\r\n";
  // Makes the message longer than the limit by 19 bytes, the size of the request line and the
  // empty line. Reading has to stop at exactly the limit, with the method still parsed although
  // the result is false.
  text.append(HttpRequest::LargestRequest, 'a');
  Sorrel::Test::LoopbackPair pair;
  ASSERT_EQ(pair.Client.SendAll(text.data(), static_cast<int>(text.size()), 5000),
            static_cast<int>(text.size()));
  pair.Client.Disconnect();
  HttpRequest request;
  EXPECT_FALSE(request.Parse(pair.Server, HttpMessageParser::PARSE_ALL));
  EXPECT_EQ(request.Size, HttpRequest::LargestRequest);
  EXPECT_EQ(Text(*request.Method), "POST");
}

} // namespace
} // namespace Sorrel::Network
