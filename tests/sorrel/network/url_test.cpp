/*
 * Checks how a Url splits its text into eight component paths and keeps text, components and
 * protocol in step through every change. Construct trims and parses the text and activates the
 * components it finds; Absolute, Relative and Normalise then rewrite the text in place. After such
 * steps the tests compare the text and verify that the tree still holds its eight components in
 * order. Most tests run over tables, and where messages matter a capture is opened before the call
 * that logs them.
 */
#include "sorrel/network/url.h"

#include "support/console_capture.h"
#include "support/path_check.h"
#include "support/text.h"
#include "url_absolute_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Sorrel::Network;
using Sorrel::Structure::Iterand;
using Sorrel::System::COMPARE_CASELESS;
using Sorrel::System::COMPARE_EXACT;
using Sorrel::System::COMPARE_IDENTITY;
using Sorrel::System::Object;
using Sorrel::System::Path;
using Sorrel::System::Properties;
using Sorrel::System::String;
using Sorrel::System::Substring;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::PathFault;
using Sorrel::Test::Text;

namespace {

using Messages = std::vector<std::string>;

// Scheme, user, password, host, port, path, query, fragment; "-" for an
// inactive component.
std::vector<std::string> Components(const Url& url) {
  // The order here is the column order of the tables below, so both have to change together.
  std::vector<std::string> texts;
  for (const Path* component : {url.Scheme, url.User, url.Password, url.Hostname, url.Port,
                                url.Pathname, url.Query, url.Fragment})
    texts.push_back(component->IsActivated() ? Text(*component) : "-");
  return texts;
}

// The tree is sound and still holds the eight components, first in order.
void ExpectSound(const Url& url, const std::string& label) {
  // Components that are absent are deactivated, not removed, so the count is eight even for a URL
  // that failed to construct.
  EXPECT_EQ(PathFault(url), "") << label;
  EXPECT_EQ(url.Count(), 8) << label;
  EXPECT_EQ(url.First(), url.Scheme) << label;
  EXPECT_EQ(url.Last(), url.Fragment) << label;
}

// Text is what the Url holds afterwards, also when it fails: the trimmed input, with "/" added if
// a host has no path. Lines lists the messages in order, and a row without it expects silence.
struct ConstructCase {
  const char* Input;
  bool Constructs;
  UrlProtocol Protocol;
  const char* Text;
  std::vector<std::string> Components;
  Messages Lines = {};
};

} // namespace

TEST(Url, ConstructFindsTheComponentsAndKeepsTheText) {
  const ConstructCase cases[] = {
      {"  http://user:pass@h:8080/a/b.html?x=1&y=2#top\n", true, PROTOCOL_HTTP,
       "http://user:pass@h:8080/a/b.html?x=1&y=2#top",
       {"http", "user", "pass", "h", "8080", "/a/b.html", "?x=1&y=2", "#top"}},
      {"http://h", true, PROTOCOL_HTTP, "http://h/", {"http", "-", "-", "h", "-", "/", "-", "-"}},
      {"HTTP://h/", true, PROTOCOL_HTTP, "HTTP://h/", {"HTTP", "-", "-", "h", "-", "/", "-", "-"}},
      {"gopher://h/", true, PROTOCOL_UNKNOWN, "gopher://h/",
       {"gopher", "-", "-", "h", "-", "/", "-", "-"}, {"Url::Construct - Unknown scheme, gopher\n"}},
      {"index.html", true, PROTOCOL_FILE, "index.html",
       {"-", "-", "-", "-", "-", "index.html", "-", "-"}},
      {"mailto:someone", false, PROTOCOL_NONE, "mailto:someone",
       {"-", "-", "-", "-", "-", "-", "-", "-"},
       {"Url::Construct - Uri was missing an authority, mailto:someone\n"}},
      // Blanks and "+" stay as they were written.
      {"http://h/a b", true, PROTOCOL_HTTP, "http://h/a b",
       {"http", "-", "-", "h", "-", "/a b", "-", "-"}},
      {"http://h/c++/a b?q=x+y", true, PROTOCOL_HTTP, "http://h/c++/a b?q=x+y",
       {"http", "-", "-", "h", "-", "/c++/a b", "?q=x+y", "-"}},
      // The port is checked where it is used (Address).
      {"http://h:70000/", true, PROTOCOL_HTTP, "http://h:70000/",
       {"http", "-", "-", "h", "70000", "/", "-", "-"}},
      // The missing path goes before the query, after an empty port's ":".
      {"https://h:?q", true, PROTOCOL_HTTPS, "https://h:/?q",
       {"https", "-", "-", "h", "-", "/", "?q", "-"}},
      {"ftp://u@h#f", true, PROTOCOL_FTP, "ftp://u@h/#f", {"ftp", "u", "-", "h", "-", "/", "-", "#f"}},
      {"http://:p@h/", true, PROTOCOL_HTTP, "http://:p@h/", {"http", "-", "p", "h", "-", "/", "-", "-"}},
      {"//h/x", true, PROTOCOL_FILE, "//h/x", {"-", "-", "-", "h", "-", "/x", "-", "-"}},
      // A registry name is a path under "file", a host under any other
      // scheme.
      {"FILE://my_share/d/x", true, PROTOCOL_FILE, "FILE://my_share/d/x",
       {"FILE", "-", "-", "-", "-", "my_share/d/x", "-", "-"}},
      {"news://my_share/x", true, PROTOCOL_UNKNOWN, "news://my_share/x",
       {"news", "-", "-", "my_share", "-", "/x", "-", "-"}, {"Url::Construct - Unknown scheme, news\n"}},
      // A drive letter leads the path.
      {"c://h/x?q", true, PROTOCOL_FILE, "c://h/x?q", {"-", "-", "-", "-", "-", "c://h/x", "?q", "-"}},
      {"http://h/a<b", false, PROTOCOL_NONE, "http://h/a<b", {"-", "-", "-", "-", "-", "-", "-", "-"},
       {"UriParser::Parse - Column 10, \"<\" [http://h/a<b]\n",
        "Url::Construct - Uri could not be constructed, http://h/a<b\n"}},
      {"file:///x", false, PROTOCOL_NONE, "file:///x", {"-", "-", "-", "-", "-", "-", "-", "-"},
       {"UriParser::Parse - Column 4, \":\" [file:///x]\n",
        "Url::Construct - Uri could not be constructed, file:///x\n"}},
      {" \t", false, PROTOCOL_NONE, "", {"-", "-", "-", "-", "-", "-", "-", "-"},
       {"Url::Construct - Uri could not be constructed, \n"}},
  };
  for (const ConstructCase& c : cases) {
    // A new Url for each row, so no component can be left active by the row before.
    Url url;
    ErrorCapture capture;
    EXPECT_EQ(url.Construct(c.Input), c.Constructs) << c.Input;
    // The whole list is compared, so an additional message fails the row just as a missing one
    // does.
    EXPECT_EQ(LogMessages(capture.Text()), c.Lines) << c.Input;
    EXPECT_EQ(url.Protocol, c.Protocol) << c.Input;
    EXPECT_EQ(url.IsValid(), c.Constructs) << c.Input;
    EXPECT_EQ(Text(url), c.Text) << c.Input;
    EXPECT_EQ(Components(url), c.Components) << c.Input;
    ExpectSound(url, c.Input);
  }
}

TEST(Url, AFailedConstructLeavesNoValidUrlBehind) {
  // All components but the password are active at first, so the failed Construct below has
  // something to deactivate.
  Url url("http://u@h:81/a?q#f");
  ASSERT_TRUE(url.IsValid());
  ErrorCapture capture;
  EXPECT_FALSE(url.Construct("http://h/a<b"));
  EXPECT_FALSE(url.IsValid());
  EXPECT_EQ(url.Protocol, PROTOCOL_NONE);
  // The rejected text is kept although the URL is not valid, so a text that is not empty does not
  // prove a valid URL.
  EXPECT_EQ(Text(url), "http://h/a<b");
  EXPECT_EQ(Components(url), (std::vector<std::string>{"-", "-", "-", "-", "-", "-", "-", "-"}));
  ExpectSound(url, "failed");
}

TEST(Url, CopiesCarryTextProtocolAndComponents) {
  const Url original("http://u:p@h:81/a?q#f");
  Url copy(original);
  EXPECT_EQ(Text(copy), Text(original));
  EXPECT_EQ(copy.Protocol, PROTOCOL_HTTP);
  EXPECT_EQ(Components(copy), Components(original));
  EXPECT_NE(copy.Data, original.Data) << "a text of its own";
  ExpectSound(copy, "copy");

  // Starts with fewer components than the original has. The first assignment must activate more of
  // them, and the one from "index.html" must deactivate all but the path.
  Url assigned("ftp://other/");
  assigned = original;
  EXPECT_EQ(Components(assigned), Components(original));
  ExpectSound(assigned, "assigned");
  // The temporary is gone after this statement, so the components read below must rest on the text
  // that assigned itself owns.
  assigned = Url("index.html");
  EXPECT_EQ(Components(assigned), (std::vector<std::string>{"-", "-", "-", "-", "-", "index.html", "-", "-"}));
  EXPECT_EQ(assigned.Protocol, PROTOCOL_FILE);

  // Release and Destroy keep the components, inactive.
  copy.Release();
  EXPECT_EQ(copy.Protocol, PROTOCOL_NONE);
  EXPECT_TRUE(copy.IsEmpty());
  ExpectSound(copy, "released");
  assigned.Destroy();
  EXPECT_FALSE(assigned.IsValid());
  ExpectSound(assigned, "destroyed");
  // A destroyed Url can be given a new text and is then as usable as a new one.
  EXPECT_TRUE(assigned.Construct("http://h/x"));
  EXPECT_EQ(Text(*assigned.Pathname), "/x");
}

TEST(Url, QueriesByProtocolSchemeTableAndPath) {
  const Url http("http://h/dir/page.html");
  EXPECT_TRUE(http.IsHttp());
  EXPECT_TRUE(http.HasScheme());
  EXPECT_FALSE(http.IsRelative());
  EXPECT_EQ(http.DefaultPort(), 80);
  EXPECT_STREQ(http.Service(), "http");
  // SchemeOf looks up the port written in the text. The default of 80 does not stand in for it.
  EXPECT_EQ(http.SchemeOf(), nullptr) << "no port";
  EXPECT_EQ(Text(http.FileName()), "page.html");

  const Url ftp("ftp://h:119/dir/");
  EXPECT_TRUE(ftp.IsFtp());
  // The default follows from the protocol, so the 119 in the text does not affect it, while
  // SchemeOf below goes by that 119.
  EXPECT_EQ(ftp.DefaultPort(), 21);
  EXPECT_STREQ(ftp.SchemeOf(), "news");
  EXPECT_TRUE(ftp.FileName().IsEmpty()) << "a path that ends with /";

  // Unknown schemes log a message when constructed. It is captured to keep it out of the test's
  // output.
  ErrorCapture capture;
  const Url gopher("gopher://h:25/x");
  EXPECT_EQ(gopher.DefaultPort(), 0);
  // The scheme is tried before the port: gopher is in the table, so port 25 is not consulted.
  // "other" is not in it, so the port decides.
  EXPECT_STREQ(gopher.Service(), "gopher");
  const Url other("other://h:25/x");
  EXPECT_STREQ(other.Service(), "smtp") << "by the port";
  // Without a port there is nothing to look up, not port 0 ("wais").
  EXPECT_EQ(Url("other://h/x").Service(), nullptr);
  // The protocol is recognised whatever the case, hence the 443 below, but the table lookup finds
  // no "HTTPS" and there is no port to fall back on.
  EXPECT_EQ(Url("HTTPS://h/").Service(), nullptr) << "the table's schemes match with case";
  EXPECT_EQ(Url("HTTPS://h/").DefaultPort(), 443);

  const Url file("index.html");
  EXPECT_TRUE(file.IsFile());
  EXPECT_TRUE(file.IsRelative());
  // The file name is what follows the last "/" of the path, so without one there is none, even
  // though the path itself looks like a name.
  EXPECT_TRUE(file.FileName().IsEmpty()) << "a path without /";

  EXPECT_TRUE(Url("http://WWW.h.example/").SameHost(Url("http://h.example/")));
  // One of the two has no host, which counts as different.
  EXPECT_FALSE(Url("http://h/").SameHost(Url("index.html")));
  EXPECT_FALSE(Url("http://a/").SameHost(Url("http://b/")));
}

TEST(Url, EqualsTheTextAndHashesWithoutQueryOrFragment) {
  const Url url("http://h/a?x#y");
  const Url upper("HTTP://H/A?X#Y");
  EXPECT_TRUE(url.Equals(upper, COMPARE_CASELESS));
  EXPECT_FALSE(url.Equals(upper, COMPARE_EXACT));
  EXPECT_TRUE(url.Equals(String("http://h/a?x#y"), COMPARE_EXACT)) << "any text";
  // Identity asks for the same object, so an equal text in another Url is not enough.
  EXPECT_FALSE(url.Equals(Url("http://h/a?x#y"), COMPARE_IDENTITY));
  EXPECT_TRUE(url.Equals(url, COMPARE_IDENTITY));
  {
    ErrorCapture capture;
    // An Object has no text to compare, so the answer is false and exactly one error is logged.
    const Object object;
    EXPECT_FALSE(url.Equals(object, COMPARE_CASELESS));
    EXPECT_EQ(capture.Text(), "Sequence::Equals - ERROR: Invalid object type for equality.\n");
  }
  EXPECT_LT(url.Compare(Url("http://h/b"), COMPARE_EXACT), 0);
  EXPECT_EQ(url.Compare(upper, COMPARE_CASELESS), 0);

  // URLs that differ only in query or fragment share a hash although Equals tells them apart. A
  // lookup by hash therefore still has to compare the texts.
  EXPECT_EQ(url.Hash(), Url("http://h/a?other#else").Hash());
  EXPECT_EQ(url.Hash(), Url("http://h/a").Hash());
  EXPECT_NE(url.Hash(), Url("http://h/b").Hash());
  // The port takes part in the hash.
  EXPECT_NE(Url("http://h:81/").Hash(), Url("http://h:82/").Hash());
}

TEST(Url, ParametersReadTheQueryIntoProperties) {
  struct Case {
    const char* Text;
    std::vector<std::string> Entries;
  };
  // In "b=%41+c" the escape gives "A" and "+" gives a blank, so the value is "A c", while "d" has
  // no "=" and is dropped. "%2B" gives a "+" that is not turned into a blank afterwards. "A=1&a=2"
  // is one entry, as names match without case: the first spelling stays and the last value wins.
  const Case cases[] = {
      {"http://h/?a=1&b=%41+c&d", {"a=1", "b=A c"}},
      // "&" does not end a name.
      {"http://h/?a&b=1", {"a&b=1"}},
      {"http://h/c++/a b?q=x+y", {"q=x y"}},
      {"http://h/?=skipped&k=&A=1&a=2&t=a%2Bb", {"A=2", "k=", "t=a+b"}},
      {"http://h/", {}},
  };
  for (const Case& c : cases) {
    Url url(c.Text);
    Properties properties;
    url.Parameters(properties);
    std::vector<std::string> entries;
    // Entries come in the map's order, not the query's: "k" stands before "A" in the text but is
    // listed after it.
    for (Iterand<Properties::EntryMap::Pair> entry = properties.Entries.Forward(); entry;
         entry.Next())
      entries.push_back(Text(entry.Reference().Key.Value()) + "=" +
                        Text(entry.Reference().Value.Value()));
    EXPECT_EQ(entries, c.Entries) << c.Text;
    EXPECT_EQ(Text(url), c.Text) << "the URL's text is not decoded";
    ExpectSound(url, c.Text);
  }

  // One sub-path per parameter, with a name and, when there is one, a
  // value; a second reading replaces those of the first.
  Url url("http://h/?a=1&b=&c=3");
  Properties properties;
  url.Parameters(properties);
  // The count must still be 3 after this, not 6.
  url.Parameters(properties);
  ASSERT_EQ(url.Query->Count(), 3);
  // The sub-path "a=1" has two of its own, "a" and "1". When the value is empty only the name is
  // there, so First and Last would be the same.
  const Path* first = url.Query->First();
  EXPECT_EQ(Text(*first), "a=1");
  EXPECT_EQ(Text(*first->First()), "a");
  EXPECT_EQ(Text(*first->Last()), "1");
  EXPECT_EQ(first->Next()->Count(), 1) << "no value sub-path for an empty value";
  ExpectSound(url, "parameters");
  // The sub-paths described the old query. They come back only when Parameters is called again.
  url.Construct("http://h/?z=1");
  EXPECT_EQ(url.Query->Count(), 0) << "a new text clears them";
}

TEST(Url, AbsoluteMatchesTheGeneratedTable) {
  for (const Sorrel::Test::UrlAbsoluteCase& c : Sorrel::Test::URL_ABSOLUTE_CASES) {
    const std::string label = std::string(c.Reference) + " against " + c.Parent;
    ErrorCapture capture;
    const Url parent(c.Parent);
    Url url;
    // Stops the test if the reference does not construct, since resolving it would then tell
    // nothing.
    ASSERT_TRUE(url.Construct(c.Reference)) << label;
    url.Absolute(parent);
    EXPECT_EQ(Text(url), c.Resolved) << label;
    ExpectSound(url, label);
    // Read again, the text gives the same components.
    const Url again(Text(url).c_str());
    EXPECT_EQ(Components(url), Components(again)) << label;
    EXPECT_EQ(url.Protocol, again.Protocol) << label;
  }
}

TEST(Url, AbsoluteKeepsAnotherHostsAuthorityAndReportsItsStops) {
  struct Case {
    const char* Reference;
    const char* Parent;
    const char* Resolved;
    Messages Lines;
  };
  // For "../y" against "/dir/sub/p" the parent's last segment goes first, leaving "/dir/sub/", and
  // ".." then removes "sub", which gives "/dir/y". A reference with another host, such as
  // "//other/x", takes only the scheme from its parent.
  const Case cases[] = {
      {"/x", "http://h/dir/p", "http://h/x", {}},
      {"../y", "http://h/dir/sub/p", "http://h/dir/y", {}},
      {"images/a.png", "http://h:81/dir/page.html", "http://h:81/dir/images/a.png", {}},
      {"https://h/x", "http://h/", "https://h/x", {}},
      // The parent's user never goes to another host.
      {"//other/x", "http://u:p@h/d/p", "http://other/x",
       {"Url::Absolute - Parent and current url's have different hosts, no changes will be made.\n"
        "Url::Absolute - (parent)[http://u:p@h/d/p] (current)[http://other/x]\n"}},
      // Nor does the parent's host replace one that merely holds it.
      {"//h.evil/x", "http://h/", "http://h.evil/x",
       {"Url::Absolute - Parent and current url's have different hosts, no changes will be made.\n"
        "Url::Absolute - (parent)[http://h/] (current)[http://h.evil/x]\n"}},
      // The same host, ignoring case: the parent's host text, user and
      // password.
      {"//H/x", "http://u:p@h/d", "http://u:p@h/x", {}},
      {"//u@h/x", "http://h/", "http://u@h/x",
       {"Url::Absolute - Unlikely scenario, current URL has username, parent does not. "
        "(current)[http://u@h/x]\n"}},
      {"//u:p@h/x", "http://u@h/", "http://u:p@h/x",
       {"Url::Absolute - Unlikely scenario, current URL has password, parent does not. "
        "(current)[http://u:p@h/x]\n"}},
      {"x/../y", "/dir/p", "/dir/y",
       {"Url::Absolute - The parent does not have a scheme. (parent)[/dir/p]\n"}},
      {"x", "//h/dir/p", "//h/dir/x",
       {"Url::Absolute - The parent does not have a scheme. (parent)[//h/dir/p]\n"}},
      // A parent that is not valid changes nothing.
      {"x", "mailto:someone", "x", {"Url::Construct - Uri was missing an authority, mailto:someone\n"}},
  };
  // The plain line joins the warning's message.
  for (const Case& c : cases) {
    const std::string label = std::string(c.Reference) + " against " + c.Parent;
    // Opened before the parent is built, because the row with "mailto:someone" expects the message
    // of the parent's own Construct.
    ErrorCapture capture;
    const Url parent(c.Parent);
    Url url(c.Reference);
    url.Absolute(parent);
    EXPECT_EQ(Text(url), c.Resolved) << label;
    EXPECT_EQ(LogMessages(capture.Text()), c.Lines) << label;
    ExpectSound(url, label);
  }

  Url url("x");
  // Parent and URL are one object here, so Absolute would read from the text it is changing. The
  // text has to stay as it is.
  url.Absolute(url);
  EXPECT_EQ(Text(url), "x") << "its own parent";
  const Url parent("https://h/a/b");
  url.Absolute(parent);
  // "x" alone was of the file protocol. Taking the parent's scheme must update the protocol too,
  // as the default port depends on it.
  EXPECT_EQ(url.Protocol, PROTOCOL_HTTPS);
  EXPECT_EQ(url.DefaultPort(), 443);
}

TEST(Url, NormaliseDropsTheDefaultPortAndDotSegments) {
  // In "/a/./b/../c" the "." disappears and ".." takes "b" with it, leaving "/a/c". A final ".."
  // or "." leaves a "/" at the end, and ".." at the root has nothing to remove. Port 80 is dropped
  // for http only: the defaults of https and ftp are 443 and 21. Dots in the query or fragment are
  // data and stay.
  const struct {
    const char* Text;
    const char* Normal;
  } cases[] = {
      {"http://h:80/a/./b/../c", "http://h/a/c"},
      {"http://h/a/b/..", "http://h/a/"},
      {"http://h/a/b/.", "http://h/a/b/"},
      {"http://h/../../x?p=/../#/..", "http://h/x?p=/../#/.."},
      {"https://h:80/", "https://h:80/"},
      {"ftp://h:80/./x", "ftp://h:80/x"},
      {"http://h:8080/a", "http://h:8080/a"},
      {"file://my_share/a/../b", "file://my_share/b"},
  };
  for (const auto& c : cases) {
    Url url(c.Text);
    url.Normalise();
    EXPECT_EQ(Text(url), c.Normal) << c.Text;
    ExpectSound(url, c.Text);
  }
}

TEST(Url, RelativeIsUndoneByAbsolute) {
  // The "./" in front guards the meaning: "//b" would be read as a host and "b:c" as a scheme. For
  // the base's own folder nothing would be left, and an empty text does not parse, so "./" stands
  // for it. "../y" climbs from "/dir/sub/" to "/dir/".
  const struct {
    const char* Text;
    const char* Base;
    const char* Relative;
  } cases[] = {
      {"http://h/dir/y", "http://h/dir/sub/p", "../y"},
      {"http://h/dir/sub/q?x#f", "http://h/dir/sub/p", "q?x#f"},
      {"http://h/a//b", "http://h/a/x", ".//b"},
      {"http://h/a/b:c", "http://h/a/x", "./b:c"},
      {"http://h/a/", "http://h/a/x", "./"},
      // Another scheme, host or port: unchanged.
      {"https://h/a", "http://h/b", "https://h/a"},
      {"http://g/a", "http://h/b", "http://g/a"},
      {"http://h:81/a", "http://h/b", "http://h:81/a"},
  };
  for (const auto& c : cases) {
    const Url base(c.Base);
    Url url(c.Text);
    url.Relative(base);
    EXPECT_EQ(Text(url), c.Relative) << c.Text;
    ExpectSound(url, c.Text);
    // Opened only for the way back, where rows with another host make Absolute log a message.
    ErrorCapture capture;
    url.Absolute(base);
    // This holds for the unchanged rows too, as Absolute leaves a URL of another scheme, host or
    // port as it is.
    EXPECT_EQ(Text(url), c.Text) << c.Text;
  }
}

TEST(Url, EncodeAndDecodeTurnBlanksAndPlusSigns) {
  // Encode leaves the "+" that was already there, and Decode turns both into blanks. The pair
  // therefore does not restore a text that contains "+".
  String text("a b+c");
  Url::Encode(text);
  EXPECT_EQ(Text(text), "a+b+c");
  Url::Decode(text);
  EXPECT_EQ(Text(text), "a b c");
}
