/*
 * Checks how HttpResponse builds its status line and default headers, reads captured responses,
 * finds headers by name and works out a content type. Construct takes a status index and a version
 * selector, not the status code: (4, 2) gives HTTP/1.1 301. It fills in what is missing and keeps
 * the headers and body that are there, so it can be called again. Parse leaves the text as it came
 * and sets the pieces that the tests read through Text and HeaderOf.
 */
#include "sorrel/network/http/http_response.h"

#include "sorrel/network/http/http_cookies.h"
#include "sorrel/system/file.h"

#include "http_fixtures.h"
#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

namespace Sorrel::Network {
namespace {

using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Fixture;
using Sorrel::Test::Text;
using System::Substring;

std::string HeaderOf(const HttpResponse& response, const char* name) {
  const System::Path* value = response.Header(name);
  return value ? Text(*value) : "(none)";
}

bool Parse(HttpResponse& response, const std::string& text) {
  return response.Parse(text.data(), static_cast<int>(text.size()));
}

TEST(HttpResponse, ConstructGivesTheGoldenText) {
  const HttpResponse response(10, 1);
  EXPECT_EQ(Text(response), Fixture("response_404.txt"));

  HttpResponse fresh;
  ErrorCapture capture;
  fresh.Construct();
  EXPECT_EQ(capture.Text(), "HttpResponse::Construct - Adding generic headers.\n");
  EXPECT_EQ(Text(fresh), "HTTP/1.0 200 OK\r\nServer: Sorrel 3.14159\r\nConnection: close\r\n\r\n");

  // Again, with a body: the status changes, nothing is added twice.
  *fresh.Body = "<p>";
  fresh.Construct(11, 2);
  EXPECT_EQ(Text(fresh), "HTTP/1.1 500 Internal Server Error\r\nServer: Sorrel 3.14159\r\n"
                         "Connection: close\r\n\r\n<p>");
}

TEST(HttpResponse, ConstructKeepsAConnectionThatIsThere) {
  HttpResponse known;
  known.Connection->Assign("Keep-Alive");
  known.ContentType->Assign("text/html");
  known.Construct(0, 2);
  EXPECT_EQ(Text(known), "HTTP/1.1 200 OK\r\nServer: Sorrel 3.14159\r\nConnection: Keep-Alive\r\n"
                         "Content-Type: text/html\r\n\r\n");

  HttpResponse generic;
  // Number 9 prints as Connection, but this is a generic header and does not go through the
  // Connection member. Construct must notice it all the same and not add its own close.
  generic.Headers->Insert(9, Substring("upgrade"));
  generic.Construct(3, 1);
  EXPECT_EQ(Text(generic),
            "HTTP/1.0 204 No Content\r\nServer: Sorrel 3.14159\r\nConnection: upgrade\r\n\r\n");
}

TEST(HttpResponse, ConstructOnAParsedResponseChangesTheStatusOnly) {
  const std::string text = Fixture("python_http_1_0.txt");
  HttpResponse response;
  Parse(response, text);
  // On a parsed response neither Server nor Connection is added; everything from the first CR LF
  // on must stay as it was.
  response.Construct(4, 2);
  EXPECT_EQ(Text(response), "HTTP/1.1 301 Moved Permanently" + text.substr(text.find("\r\n")));
  EXPECT_EQ(response.State, 2);
}

TEST(HttpResponse, ParsesCapturedResponsesTwice) {
  for (const char* name : {"python_http_1_0.txt", "python_http_1_1.txt"}) {
    SCOPED_TRACE(name);
    const std::string text = Fixture(name);
    ASSERT_FALSE(text.empty());
    HttpResponse response;
    ASSERT_TRUE(Parse(response, text));
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      EXPECT_EQ(Text(response), text);
      EXPECT_EQ(response.State, 2);
      EXPECT_EQ(Text(*response.Version), text.substr(0, 8));
      EXPECT_EQ(Text(*response.Code) + "|" + Text(*response.Phrase), "200|Script output follows");
      EXPECT_EQ(Text(*response.ContentType), "text/plain");
      EXPECT_EQ(Text(*response.ContentLength), "18");
      EXPECT_EQ(HeaderOf(response, "content-length"), "18");
      EXPECT_EQ(HeaderOf(response, "Server"), "SimpleHTTP/0.6 Python/3.11.7");
      EXPECT_EQ(HeaderOf(response, "X-Served-By"), "capture");
      EXPECT_EQ(HeaderOf(response, "Set-Cookie"), "id=42; Path=/; HttpOnly");
      EXPECT_EQ(Text(*response.Body), "hello from sorrel\n");
      // Parses the response's own text, so the second round shows that nothing was lost or moved.
      EXPECT_TRUE(response.Parse());
    }
    HttpCookies cookies;
    response.Cookies(cookies);
    ASSERT_EQ(cookies.Count, 1);
    System::String printed;
    // The printed cookie has its values in quotes, and HttpOnly does not appear in it.
    cookies.Forward().Reference()->Print(printed);
    EXPECT_EQ(Text(printed), "id=\"42\";Path=\"/\"");
  }
}

TEST(HttpResponse, HeaderFindsKnownAndGenericFieldsByWholeName) {
  // X-Note has the value Content-Length and stands before the real header, so a plain text search
  // would stop at the wrong place.
  const std::string text = "HTTP/1.1 401 Unauthorized\r\nX-Note: Content-Length\r\n"
                           "WWW-Authenticate: Basic realm=\"x\"\r\nSet-Cookie: a=1\r\n"
                           "Content-Length: 5\r\nX-Empty-Next: y\r\n\r\nhello";
  HttpResponse response;
  ASSERT_TRUE(Parse(response, text));
  // Content and Authenticate are only the beginning and the end of header names here and must not
  // match.
  const std::pair<const char*, const char*> lookups[] = {
      {"Content-Length", "5"},
      {"WWW-Authenticate", "Basic realm=\"x\""},
      {"www-authenticate", "Basic realm=\"x\""},
      {"X-Note", "Content-Length"},
      {"set-cookie", "a=1"},
      {"X-Empty-Next", "y"},
      {"Content", "(none)"},
      {"Authenticate", "(none)"},
      {"Date", "(none)"},
  };
  for (const auto& [name, value] : lookups)
    EXPECT_EQ(HeaderOf(response, name), value) << name;
  EXPECT_EQ(Text(*response.Authenticate), "Basic realm=\"x\"");
  EXPECT_EQ(Text(*response.Body), "hello");
}

TEST(HttpResponse, ARequestOrAnEmptyTextIsNoResponse) {
  HttpResponse request;
  EXPECT_FALSE(request.Parse("GET / HTTP/1.0\r\n\r\n", 18));
  EXPECT_FALSE(request.Code->IsActivated());
  // State is also 2 after a successful parse, so it does not tell success from failure; the object
  // below, which was given no text, stays at 0.
  EXPECT_EQ(request.State, 2);

  HttpResponse empty;
  EXPECT_FALSE(empty.Parse());
  EXPECT_EQ(empty.State, 0);
}

TEST(HttpResponse, StatusOutsideTheTableChangesNothing) {
  HttpResponse response(0, 1);
  const std::string before = Text(response);
  const ConsoleCounts counts;
  // Both indexes lie outside the status table, and each is met with one assertion.
  response.Construct(15, 1);
  response.Construct(-1, 1);
  EXPECT_EQ(counts.Assertions(), 2);
  EXPECT_EQ(Text(response), before);
}

TEST(HttpResponse, ContentTypeOfAFileName) {
  // The extension decides, whatever its letter case: "html/readme" has html only as its folder and
  // gets no type.
  const std::pair<const char*, const char*> cases[] = {
      {"index.shtml", "text/html"},  {"photo.JPG", "image/jpeg"}, {"a.jpeg", "image/jpeg"},
      {"feed.xml", "application/xml"}, {"x.gif", "image/gif"},    {"README", "(none)"},
      {"app.json", "(none)"},        {"html/readme", "(none)"},
  };
  for (const auto& [name, type] : cases) {
    HttpResponse response;
    response.ContentTypeOf(System::FileName(name));
    EXPECT_EQ(HeaderOf(response, "Content-Type"), type) << name;
  }
}

TEST(HttpResponse, ContentTypeFromTheFirstBytes) {
  // Blanks before a tag are skipped and its letter case does not matter. The UTF-16 texts need
  // their length of 10 spelled out because of their NUL bytes: a 2-byte mark and four 2-byte
  // characters. With 6 bytes only "<?" is there, and no type is given. The first JPEG literal ends
  // at its NUL, so the four bytes before it already decide.
  const std::pair<std::string, const char*> cases[] = {
      {" \t\r\n<HTML><body>", "text/html"},
      {"<!DOCTYPE html>", "text/html"},
      {"<Head>", "text/html"},
      {"<?XML version=\"1.0\"?>", "application/xml"},
      {"<?xml?>", "(none)"},
      {"GIF89a", "image/gif"},
      {"#define x_width 8", "image/x-bitmap"},
      {"! XPM2", "image/x-pixmap"},
      {"\xff\xd8\xff\xe0\x00\x10JFIF", "image/jpeg"},
      {"\xff\xd8\xff\xee", "image/jpg"},
      {std::string("\xfe\xff\0<\0?\0x\0m", 10), "application/xml"},
      {std::string("\xff\xfe<\0?\0x\0m\0", 10), "application/xml"},
      {std::string("\xff\xfe<\0?\0", 6), "(none)"},
      {"{\"json\": 1}", "(none)"},
      {"", "(none)"},
  };
  for (const auto& [content, type] : cases) {
    HttpResponse response;
    // Passing the size keeps the NUL bytes inside the UTF-16 texts.
    response.ContentTypeFrom(System::Substring(content.data(), static_cast<int>(content.size())));
    EXPECT_EQ(HeaderOf(response, "Content-Type"), type) << content;
  }
}

} // namespace
} // namespace Sorrel::Network
