#include "sorrel/network/uri.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Sorrel::Network;
using Sorrel::System::Substring;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;

namespace {

// A range as text, "-" for a range without data.
std::string Range(const Substring& range) {
  return range.Data ? std::string(range.Data, static_cast<size_t>(range.Size)) : "-";
}

struct UriCase {
  const char* Text;
  bool Parses;
  // The column of the error line; -1 for none.
  int Column;
  UriForm Form = FORM_NONE;
  UriHostKind HostKind = HOST_NONE;
  // Scheme, registry, user information, host, port, path, query, fragment;
  // checked when the text parses.
  std::vector<std::string> Ranges = {};
};

std::vector<std::string> Ranges(const Uri& uri) {
  return {Range(uri.Scheme), Range(uri.Registry), Range(uri.UserInfo), Range(uri.Hostname),
          Range(uri.Port),   Range(uri.Pathname), Range(uri.Query),    Range(uri.Fragment)};
}

} // namespace

TEST(UriParser, ReadsTheGrammarsFormsAndReportsOnlyTextLeftOver) {
  const UriCase cases[] = {
      {"http://h:8080/a?b#c", true, -1, FORM_NET_PATH, HOST_NAME,
       {"http", "-", "-", "h", "8080", "/a", "?b", "#c"}},
      {"http://10.0.0.1:8080/a?b#c", true, -1, FORM_NET_PATH, HOST_ADDRESS,
       {"http", "-", "-", "10.0.0.1", "8080", "/a", "?b", "#c"}},
      // Two or three numeric labels are an address too.
      {"http://1.2.3/", true, -1, FORM_NET_PATH, HOST_ADDRESS,
       {"http", "-", "-", "1.2.3", "-", "/", "-", "-"}},
      {"ftp://u:p@h.example.com./x;y", true, -1, FORM_NET_PATH, HOST_NAME,
       {"ftp", "-", "u:p", "h.example.com.", "-", "/x;y", "-", "-"}},
      {"http://h:/", true, -1, FORM_NET_PATH, HOST_NAME, {"http", "-", "-", "h", "", "/", "-", "-"}},
      {"http://h#top", true, -1, FORM_NET_PATH, HOST_NAME,
       {"http", "-", "-", "h", "-", "-", "-", "#top"}},
      // Five numeric labels fail the server at the host's end, and the
      // registry name cannot begin with the "/" there; the relative path
      // "http" then leaves ":" over.
      {"http://1.2.3.4.5/a", false, 4},
      // A dotted name whose top label begins with a digit.
      {"http://www.example.1b/a", false, 4},
      // "_" fails the server; the registry name takes the whole authority.
      {"http://my_host/x", true, -1, FORM_NET_PATH, HOST_REGISTRY,
       {"http", "my_host", "-", "-", "-", "/x", "-", "-"}},
      {"//u@my_host/x", true, -1, FORM_RELATIVE_NET_PATH, HOST_REGISTRY,
       {"-", "my_host", "u", "-", "-", "/x", "-", "-"}},
      // A port followed directly by "#" fails the server rule.
      {"http://h:80#x", false, 4},
      {"mailto:someone", true, -1, FORM_OPAQUE, HOST_NONE,
       {"mailto", "-", "-", "-", "-", "someone", "-", "-"}},
      {"a/b:c", true, -1, FORM_RELATIVE_PATH, HOST_NONE, {"-", "-", "-", "-", "-", "a/b:c", "-", "-"}},
      {"a:b", true, -1, FORM_OPAQUE, HOST_NONE, {"a", "-", "-", "-", "-", "b", "-", "-"}},
      {"/a%2Fb?x=%41", true, -1, FORM_RELATIVE_ABSOLUTE_PATH, HOST_NONE,
       {"-", "-", "-", "-", "-", "/a%2Fb", "?x=%41", "-"}},
      // Relative references are tried after the leading white space.
      {" \t a/b ", true, -1, FORM_RELATIVE_PATH, HOST_NONE, {"-", "-", "-", "-", "-", "a/b", "-", "-"}},
      {"http://h/a b", false, 10},
      {"/a%4", false, 2},
      // An authority is needed after "//": "file:///" has none.
      {"file:///x", false, 4},
      {"", false, -1},
      {"#f", false, -1},
      {"  ", true, -1, FORM_NONE, HOST_NONE, {"-", "-", "-", "-", "-", "-", "-", "-"}},
  };
  for (const UriCase& c : cases) {
    Uri uri;
    uri.Assign(c.Text, static_cast<int>(std::strlen(c.Text)));
    ErrorCapture capture;
    EXPECT_EQ(uri.Parse(), c.Parses) << c.Text;
    const std::vector<std::string> messages = LogMessages(capture.Text());
    if (c.Column < 0) {
      EXPECT_TRUE(messages.empty()) << c.Text;
    } else {
      const std::string expected = "UriParser::Parse - Column " + std::to_string(c.Column) +
                                   ", \"" + c.Text[c.Column] + "\" [" + c.Text + "]\n";
      EXPECT_EQ(messages, std::vector<std::string>{expected}) << c.Text;
    }
    if (!c.Parses)
      continue;
    EXPECT_EQ(uri.Form, c.Form) << c.Text;
    EXPECT_EQ(uri.HostKind, c.HostKind) << c.Text;
    EXPECT_EQ(uri.IsAbsolute(), c.Form == FORM_NET_PATH || c.Form == FORM_ABSOLUTE_PATH ||
                                    c.Form == FORM_OPAQUE)
        << c.Text;
    EXPECT_EQ(Ranges(uri), c.Ranges) << c.Text;
  }
}

TEST(UriParser, BlanksReadAsPlusWhenAsked) {
  const char text[] = "http://h/a b?q=x y#f g";
  Uri uri;
  uri.Assign(text, static_cast<int>(std::strlen(text)));
  UriParser parser(URI_BLANKS_AS_PLUS);
  ASSERT_TRUE(parser.Parse(uri));
  EXPECT_EQ(Ranges(uri),
            (std::vector<std::string>{"http", "-", "-", "h", "-", "/a b", "?q=x y", "#f g"}));
  // Where "+" is not allowed, neither is a blank: the host fails the server
  // and becomes a registry name, as "h+x" would.
  const char host[] = "http://h x/";
  uri.Assign(host, static_cast<int>(std::strlen(host)));
  uri.Clear();
  ASSERT_TRUE(parser.Parse(uri));
  EXPECT_EQ(uri.HostKind, HOST_REGISTRY);
  EXPECT_EQ(Range(uri.Registry), "h x");
}

TEST(Uri, ParseTrimsAndRefersToTheText) {
  const char text[] = " \r\nhttp://h/a\t\n";
  Uri uri;
  ASSERT_TRUE(uri.Parse(text, static_cast<int>(std::strlen(text))));
  EXPECT_EQ(uri.Data, text + 3) << "a view, not a copy";
  EXPECT_EQ(Sorrel::Test::Text(uri), "http://h/a");
  EXPECT_EQ(Range(uri.Pathname), "/a");
  // A second parse starts from cleared ranges.
  ASSERT_TRUE(uri.Parse("x", 1));
  EXPECT_EQ(Range(uri.Scheme), "-");
  EXPECT_EQ(Range(uri.Hostname), "-");
  EXPECT_EQ(uri.Form, FORM_RELATIVE_PATH);
}
