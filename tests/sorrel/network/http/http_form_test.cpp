/*
 * Passes raw request texts through HttpRequest::Parse into HttpForm::Construct and compares the
 * parameters and flags that result, joining the parameters as "key=value," in iteration order so
 * that one string covers names, values and order.
 */
#include "sorrel/network/http/http_form.h"

#include "sorrel/network/http/http_request.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

namespace Sorrel::Network {
namespace {

using Sorrel::Test::Text;

TEST(HttpForm, ReadsTheQueryAndAFormEncodedBody) {
  struct Case {
    const char* Request;
    std::string Parameters;
    int Flags;
  };
  // In the second case the charset after the content type is enough to leave the body unread, so
  // only x=1 and the Query flag remain.
  const Case cases[] = {
      {"POST /form?x=1 HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"
       " y=2&z=a+b\r\n",
       "x=1,y=2,z=a b,", HttpForm::Query | HttpForm::UrlEncoded},
      {"POST /form?x=1 HTTP/1.0\r\n"
       "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n\r\ny=2",
       "x=1,", HttpForm::Query},
      {"POST /form?x=%41 HTTP/1.0\r\nContent-Type: multipart/form-data\r\n\r\ny=2",
       "x=A,", HttpForm::Query | HttpForm::Multipart},
      {"POST /form HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n",
       "", HttpForm::UrlEncoded},
      {"GET / HTTP/1.0\r\n\r\n", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Request);
    HttpRequest request;
    ASSERT_TRUE(request.Parse(c.Request, static_cast<int>(std::string(c.Request).size())));
    HttpForm form;
    // Planted leftovers that Construct must clear: the last case expects no parameters and flags
    // of 0.
    form.Parameters[System::Substring("stale")] = "1";
    form.Flags = HttpForm::Multipart;
    form.Construct(request);
    std::string parameters;
    for (auto entry = form.Parameters.Entries.Forward(); entry; entry.Next())
      parameters += Text(entry.Reference().Key.Value()) + "=" +
                    Text(entry.Reference().Value.Value()) + ",";
    EXPECT_EQ(parameters, c.Parameters);
    EXPECT_EQ(form.Flags, c.Flags);
  }
}

} // namespace
} // namespace Sorrel::Network
