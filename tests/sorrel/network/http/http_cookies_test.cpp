/*
 * Follows cookies from the "Set-Cookie" lines of a response into a collection, and from there into
 * the "Cookie" line of a request. Responses are parsed from text before their Cookies method fills
 * the collection; the request's method of the same name writes the collection into its header
 * block. The whole text is compared in most cases, so stray, doubled or misplaced lines are caught
 * as well.
 */
#include "sorrel/network/http/http_cookies.h"

#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/network/url.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Sorrel::Network {
namespace {

using Sorrel::Test::Text;

std::vector<std::string> Printed(HttpCookies& cookies) {
  std::vector<std::string> printed;
  for (auto cookie = cookies.Forward(); cookie; cookie.Next()) {
    System::String text;
    cookie.Reference()->Print(text);
    printed.push_back(Text(text));
  }
  return printed;
}

// The cookies a response with these "Set-Cookie" lines sets.
std::vector<std::string> CookiesOf(const std::vector<std::string>& lines) {
  std::string text = "HTTP/1.1 200 OK\r\n";
  for (const std::string& line : lines)
    text += line + "\r\n";
  text += "\r\n";
  HttpResponse response;
  // The result is not checked here, since some cases put control characters into their lines; what
  // counts is which cookies come out.
  response.Parse(text.data(), static_cast<int>(text.size()));
  HttpCookies cookies;
  response.Cookies(cookies);
  return Printed(cookies);
}

TEST(HttpCookies, ReadsEverySetCookieHeader) {
  struct Case {
    std::vector<std::string> Lines;
    std::vector<std::string> Cookies;
  };
  // Blanks before a value are dropped and those after it stay, so " 2 " becomes "2 ". Expires is
  // kept as Max-Age, and unknown attributes vanish. A control character in the value drops the
  // whole cookie, while one in the path does not.
  const Case cases[] = {
      {{"Set-Cookie: a=1; Path=/; Secure"}, {"a=\"1\";Path=\"/\";Secure"}},
      {{"Set-Cookie: novalue", "Set-Cookie: =1", "Set-Cookie: \t= a=1"}, {}},
      {{"Set-Cookie: id=x; Expires=Wed, 21 Oct 2015 07:28:00 GMT"},
       {"id=\"x\";Max-Age=\"Wed, 21 Oct 2015 07:28:00 GMT\""}},
      {{"set-cookie:  b = 2 ;max-age= 60;DOMAIN=h;Version=1;Comment=c;Foo=bar;HttpOnly;secure=x",
        "X-Set: c=3", "SET-COOKIE: c=3"},
       {"b=\"2 \";Comment=\"c\";Domain=\"h\";Max-Age=\"60\";Secure;Version=\"1\"", "c=\"3\""}},
      {{"Set-Cookie: a=1\nX-Injected: 1", "Set-Cookie: b=2\r3", "Set-Cookie: c=\x7f",
        "Set-Cookie: d=4; Path=/\x01"},
       {"d=\"4\";Path=\"/\x01\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines.front());
    EXPECT_EQ(CookiesOf(c.Lines), c.Cookies);
  }
}

TEST(HttpCookies, MakeOneCookieLineOfARequest) {
  HttpRequest request(Url("http://h/"), HTTP_METHOD_GET | HTTP_VERSION_1_0);
  // Taken before any header is added, as the base of the expected texts. It ends with the empty
  // line, whose two bytes are cut off below so that more headers can follow.
  const std::string bare = Text(request);
  request.Headers->Insert(48, System::Substring("old=1;"));
  request.Headers->Insert(System::Substring("X-After"), System::Substring("1"));
  HttpCookies cookies;
  for (const char* name : {"a", "b"}) {
    auto* cookie = new HttpCookie;
    *cookie->Name = name;
    *cookie->Value = name[0] == 'a' ? "1" : "2";
    cookies.Append(cookie);
  }
  request.Cookies(cookies);
  // The second call must replace the line the first one wrote. The expected text has a single
  // "Cookie" line, after "X-After", and nothing of "old=1;".
  request.Cookies(cookies);
  const std::string head = bare.substr(0, bare.size() - 2);
  EXPECT_EQ(Text(request), head + "X-After: 1\r\nCookie: a=1;b=2;\r\n\r\n");

  HttpCookies none;
  // An empty collection takes the line away altogether instead of leaving an empty one.
  request.Cookies(none);
  EXPECT_EQ(Text(request), head + "X-After: 1\r\n\r\n");
}

TEST(HttpCookies, ReplaceTheCookieLinesOfAParsedRequest) {
  const std::string text = "GET / HTTP/1.1\r\nCookie: old=1\r\nAccept: */*\r\n"
                           "Cookie2: $Version=1\r\nHost: h\r\n\r\n";
  HttpRequest request;
  ASSERT_TRUE(request.Parse(text.data(), static_cast<int>(text.size())));
  HttpCookies cookies;
  auto* cookie = new HttpCookie;
  *cookie->Name = "a";
  *cookie->Value = "1";
  cookies.Append(cookie);
  request.Cookies(cookies);
  // Both "Cookie" and "Cookie2" are gone, the other headers keep their order, and the new line
  // comes last.
  EXPECT_EQ(Text(request), "GET / HTTP/1.1\r\nAccept: */*\r\nHost: h\r\nCookie: a=1;\r\n\r\n");
  // Parses the request's own text again, so the two lookups show that the rewritten block is still
  // well formed.
  ASSERT_TRUE(request.Parse());
  EXPECT_EQ(Text(*request.Headers->Find("Cookie")), "a=1;");
  EXPECT_EQ(Text(*request.Headers->Find("Host")), "h");
}

TEST(HttpCookies, ALineBreakInASetCookieValueNeverReachesTheRequest) {
  const std::string text = "HTTP/1.1 302 Found\r\nSet-Cookie: a=1\nX-Injected: 1\r\n"
                           "Set-Cookie: b=2\r\nLocation: /next\r\n\r\n";
  HttpResponse response;
  // The lone line feed does not make the parse fail, so it is the reading of cookies that has to
  // refuse the first one.
  ASSERT_TRUE(response.Parse(text.data(), static_cast<int>(text.size())));
  HttpCookies cookies;
  response.Cookies(cookies);
  HttpRequest request(Url("http://h/next"), HTTP_METHOD_GET | HTTP_VERSION_1_1);
  request.Cookies(cookies);
  const std::string sent = Text(request);
  EXPECT_EQ(sent.find("X-Injected"), std::string::npos);
  // The second cookie still arrives: one bad line costs only its own cookie, and the "Cookie" line
  // closes the header block.
  EXPECT_NE(sent.find("\r\nCookie: b=2;\r\n\r\n"), std::string::npos) << sent;
}

} // namespace
} // namespace Sorrel::Network
