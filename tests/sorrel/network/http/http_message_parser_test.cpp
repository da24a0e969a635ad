/*
 * Drives HttpMessageParser over texts in memory and compares the calls it makes on its handler. A
 * StringScanner holds the text, the parser reads from it, and RecordingHandler turns each piece or
 * report into one line of Calls, so a single vector comparison checks content, order and
 * diagnostics together. Whole messages go through Parse, while the classification and chunk tests
 * step the parser by hand with Next and ParseChunk.
 */
#include "sorrel/network/http/http_message_parser.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Sorrel::Network {
namespace {

using Sorrel::Test::Text;
using System::StringScanner;
using System::Token;

// Records every call as one line; reports are recorded, not printed.
class RecordingHandler : public HttpMessageHandler {
public:
  std::vector<std::string> Calls;

  // Formats into 256 bytes, and vsnprintf cuts off a longer message instead of overrunning. A
  // level other than REPORT_WARNING is recorded as an error.
  void Report(int level, const char* format, va_list arguments) override {
    char message[256];
    std::vsnprintf(message, sizeof message, format, arguments);
    Calls.push_back((level == REPORT_WARNING ? "warning " : "error ") + std::string(message));
  }
  void HandleStatusLine(Token& version, Token& code, Token& phrase) override {
    Calls.push_back("status " + Text(version) + "|" + Text(code) + "|" + Text(phrase));
  }
  void HandleRequestLine(Token& method, Token& uri, Token& version) override {
    Calls.push_back("request " + Text(method) + "|" + Text(uri) + "|" + Text(version));
  }
  void HandleField(Token& name, Token& value) override {
    Calls.push_back("field " + Text(name) + "|" + Text(value));
  }
  void HandleBody(Token& body) override { Calls.push_back("body " + Text(body)); }
};

// The parser only requires a message; it never looks into it.
HttpMessage* SomeMessage() {
  // A static gives a non-null address that stays valid. Since it is an int and not a message, a
  // parser that began to read through the pointer would break these tests.
  static int message;
  return reinterpret_cast<HttpMessage*>(&message);
}

struct ParseCase {
  const char* Name;
  std::string Input;
  bool Result;
  std::vector<std::string> Calls;
};

TEST(HttpMessageParser, HandsEachPieceToTheHandler) {
  // Lines and columns in the reports count from 0. A field without a name or value costs a warning
  // and its own line, and parsing goes on; a value without CR LF is an error and ends the parse. A
  // false result does not take back calls already made: "no empty line" still delivers its field
  // A. Text that looks like neither a request nor a response fails without a report.
  const ParseCase cases[] = {
      {"empty body", "HTTP/1.1 200 OK\r\n\r\n", true, {"status HTTP/1.1|200|OK", "body "}},
      {"phrase with blanks",
       "HTTP/1.0 302 Moved Temporarily\r\nLocation: /x\r\n\r\nmoved",
       true,
       {"status HTTP/1.0|302|Moved Temporarily", "field Location|/x", "body moved"}},
      {"request",
       "GET /a?b=1 HTTP/1.1\r\nHost: localhost:5000\r\nAccept:*/*  \r\n\r\n",
       true,
       {"request GET|/a?b=1|HTTP/1.1", "field Host|localhost:5000", "field Accept|*/*  ", "body "}},
      {"lower-case method", "get / HTTP/1.0\r\n\r\n", false, {}},
      {"method prefix passes",
       "GETX / HTTP/1.0\r\n\r\n",
       true,
       {"request GETX|/|HTTP/1.0", "body "}},
      {"no digit after the version",
       "HTTP/1.1 OK\r\n\r\n",
       false,
       {"error HttpMessageParser::ParseResponse - Missing whitespace after "
        "version, line 0 column 8"}},
      {"no blank after the method",
       "POST",
       false,
       {"error HttpMessageParser::ParseRequest - Missing whitespace after "
        "method, line 0 column 4"}},
      {"no blank after the uri",
       "PUT /x",
       false,
       {"error HttpMessageParser::ParseRequest - Missing whitespace after uri, "
        "line 0 column 5"}},
      {"request line without CR LF",
       "HEAD / HTTP/1.0\n",
       false,
       {"error HttpMessageParser::ParseRequest - Missing separator, line 0 "
        "column 13"}},
      {"no blank after the code",
       "HTTP/1.1 200",
       false,
       {"error HttpMessageParser::ParseResponse - Missing whitespace after "
        "status code, line 0 "
        "column 11"}},
      {"status line without CR LF",
       "HTTP/1.1 200 OK",
       false,
       {"error HttpMessageParser::ParseResponse - Missing separator, line 0 "
        "column 13"}},
      {"blanks around the colon",
       "HTTP/1.1 200 OK\r\nA : 1\r\nB:2\r\n\r\n",
       true,
       {"status HTTP/1.1|200|OK", "field A|1", "field B|2", "body "}},
      {"byte above 127 in a name",
       "HTTP/1.1 200 OK\r\nX\xe9y: 1\r\nB: 2\r\n\r\n",
       true,
       {"status HTTP/1.1|200|OK",
        "warning HttpMessageParser::ParseField - Missing field name, line 1 "
        "column 1",
        "field B|2", "body "}},
      {"empty value",
       "HTTP/1.1 200 OK\r\nA:\r\nB: 2\r\n\r\n",
       true,
       {"status HTTP/1.1|200|OK",
        "warning HttpMessageParser::ParseField - Missing field value, line 1 "
        "column 2",
        "field B|2", "body "}},
      {"value ends the text",
       "HTTP/1.1 200 OK\r\nA: 1",
       false,
       {"status HTTP/1.1|200|OK", "error HttpMessageParser::ParseField - "
                                  "Missing separator, line 1 column 4"}},
      {"dropped line ends the text",
       "HTTP/1.1 200 OK\r\n: 1",
       false,
       {"status HTTP/1.1|200|OK", "warning HttpMessageParser::ParseField - "
                                  "Missing field name, line 1 column 0"}},
      {"no empty line",
       "HTTP/1.1 200 OK\r\nA: 1\r\n",
       false,
       {"status HTTP/1.1|200|OK", "field A|1"}},
      {"lone LF kept in a value and continuation not joined",
       "HTTP/1.1 200 OK\r\nA: x\ny\r\n z\r\n\r\n",
       true,
       {"status HTTP/1.1|200|OK", "field A|x\ny",
        "warning HttpMessageParser::ParseField - Missing field name, line 2 "
        "column 0",
        "body "}},
      {"chunked body kept framed",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
       "chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       true,
       {"status HTTP/1.1|200|OK", "field Transfer-Encoding|chunked", "body 3\r\nabc\r\n0\r\n\r\n"}},
      {"neither request nor response", "hello\r\n\r\n", false, {}},
      {"empty text", "", false, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    RecordingHandler handler;
    StringScanner scanner(c.Input.data(), static_cast<int>(c.Input.size()));
    HttpMessageParser parser(scanner, SomeMessage(), &handler);
    EXPECT_EQ(parser.Parse(HttpMessageParser::PARSE_ALL), c.Result);
    EXPECT_EQ(handler.Calls, c.Calls);
  }
}

TEST(HttpMessageParser, OptionsChooseTheParts) {
  const std::string text = "HTTP/1.1 204 No Content\r\nA: 1\r\n\r\nbody";
  // The text holds all three parts, so a part missing from Calls was left out because of the
  // options alone.
  const struct {
    std::uint8_t Options;
    std::vector<std::string> Calls;
  } cases[] = {
      {HttpMessageParser::PARSE_LINE, {"status HTTP/1.1|204|No Content"}},
      {HttpMessageParser::PARSE_LINE | HttpMessageParser::PARSE_FIELDS,
       {"status HTTP/1.1|204|No Content", "field A|1"}},
      {HttpMessageParser::PARSE_ALL, {"status HTTP/1.1|204|No Content", "field A|1", "body body"}},
  };
  for (const auto& c : cases) {
    RecordingHandler handler;
    StringScanner scanner(text.data(), static_cast<int>(text.size()));
    HttpMessageParser parser(scanner, SomeMessage(), &handler);
    EXPECT_TRUE(parser.Parse(c.Options));
    EXPECT_EQ(handler.Calls, c.Calls);
  }
  // A null message or a null handler makes Parse return false, and the handler that is there
  // records nothing.
  RecordingHandler handler;
  StringScanner scanner(text.data(), static_cast<int>(text.size()));
  EXPECT_FALSE(HttpMessageParser(scanner, nullptr, &handler).Parse(HttpMessageParser::PARSE_ALL));
  EXPECT_FALSE(
      HttpMessageParser(scanner, SomeMessage(), nullptr).Parse(HttpMessageParser::PARSE_ALL));
  EXPECT_TRUE(handler.Calls.empty());
}

// Bytes from 0x80 up are negative where char is signed, so a classification that used the raw char
// as an index or in a comparison could go astray on 0x80 and 0xff. Here they count as control
// characters, like 0x7f and 0x1f.
TEST(HttpMessageParser, ClassifiesBytesAboveAsciiAsControl) {
  const std::string text = "a\x80\xff\x7f\x1f:{ ";
  StringScanner scanner(text.data(), static_cast<int>(text.size()));
  RecordingHandler handler;
  HttpMessageParser parser(scanner, SomeMessage(), &handler);
  // One row per byte of the text, in order, with exactly one class set; adding a byte means adding
  // a row.
  const struct {
    bool Token, Separator, Control;
  } expected[] = {{true, false, false}, {false, false, true}, {false, false, true},
                  {false, false, true}, {false, false, true}, {false, true, false},
                  {false, true, false}, {false, true, false}};
  for (const auto& e : expected) {
    SCOPED_TRACE(parser.Position());
    EXPECT_EQ(parser.IsToken(), e.Token);
    EXPECT_EQ(parser.IsSeparator(), e.Separator);
    EXPECT_EQ(parser.IsControl(), e.Control);
    parser.Next();
  }
}

TEST(HttpMessageParser, DefaultReportWritesLogLines) {
  // A handler that keeps the default report: the warning and the error
  // each become one line on the error stream.
  struct QuietHandler : HttpMessageHandler {
    void HandleStatusLine(Token&, Token&, Token&) override {}
    void HandleRequestLine(Token&, Token&, Token&) override {}
    void HandleField(Token&, Token&) override {}
    void HandleBody(Token&) override {}
  } handler;
  // The nameless second line gives the warning and is dropped; the third lacks its CR LF and gives
  // the error at column 4, the end of "A: 1".
  const std::string text = "HTTP/1.1 200 OK\r\n:x\r\nA: 1";
  StringScanner scanner(text.data(), static_cast<int>(text.size()));
  HttpMessageParser parser(scanner, SomeMessage(), &handler);
  Sorrel::Test::ErrorCapture capture;
  EXPECT_FALSE(parser.Parse(HttpMessageParser::PARSE_ALL));
  EXPECT_EQ(Sorrel::Test::LogMessages(capture.Text()),
            (std::vector<std::string>{"HttpMessageParser::ParseField - Missing "
                                      "field name, line 1 column 0\n",
                                      "HttpMessageParser::ParseField - Missing "
                                      "separator, line 2 column 4\n"}));
}

// ParseChunk takes one whole chunk per call: the size line, the data and the CR LF behind it. With
// size 0 it also takes the trailer and the closing empty line.
TEST(HttpMessageParser, ChecksChunkFraming) {
  // Sizes are hexadecimal and an extension after the semicolon is skipped: "a;x=1" gives 10,
  // matching the ten digits of data. 7fffffffffffffff is the largest signed 64-bit value and
  // passes as a size, so the failure comes only at the data, where adding it to a position must
  // not overflow. 8000000000000000 is one more and is refused on the size line. In "2\r\nabc" two
  // bytes are taken and c stands where CR LF belongs, hence column 2.
  const struct {
    const char* Name;
    std::string Input;
    std::vector<std::int64_t> Sizes;
    bool Complete;
    std::string Report;
  } cases[] = {
      {"two chunks and a trailer",
       "a;x=1\r\n0123456789\r\n3\r\nabc\r\n0\r\nT: 1\r\n\r\n",
       {10, 3, 0},
       true,
       ""},
      {"largest size",
       "7fffffffffffffff\r\n",
       {},
       false,
       "error HttpMessageParser::ParseChunk - Missing separator after chunk "
       "data, line 1 column 0"},
      {"size past 63 bits",
       "8000000000000000\r\n",
       {},
       false,
       "error HttpMessageParser::ParseChunkSize - Invalid chunk size, line 0 "
       "column 16"},
      {"leading zero",
       "03\r\nabc\r\n",
       {},
       false,
       "error HttpMessageParser::ParseChunkSize - Invalid chunk size, line 0 "
       "column 2"},
      {"no digits",
       "\r\n",
       {},
       false,
       "error HttpMessageParser::ParseChunkSize - Invalid chunk size, line 0 "
       "column 0"},
      {"stray character",
       "3x\r\n",
       {},
       false,
       "error HttpMessageParser::ParseChunkSize - Invalid chunk size, line 0 "
       "column 1"},
      {"size line cut off",
       "3",
       {},
       false,
       "error HttpMessageParser::ParseChunkSize - Missing separator after "
       "chunk size, line 0 "
       "column 1"},
      {"data too long",
       "2\r\nabc\r\n",
       {},
       false,
       "error HttpMessageParser::ParseChunk - Missing separator after chunk "
       "data, line 1 column 2"},
      {"no empty line after the last chunk",
       "0\r\n",
       {},
       false,
       "error HttpMessageParser::ParseChunk - Missing separator after chunk "
       "data, line 1 column 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    RecordingHandler handler;
    StringScanner scanner(c.Input.data(), static_cast<int>(c.Input.size()));
    HttpMessageParser parser(scanner, SomeMessage(), &handler);
    std::vector<std::int64_t> sizes;
    std::int64_t size = -1;
    bool complete = false;
    while (parser.ParseChunk(size)) {
      sizes.push_back(size);
      // Size 0 marks the last chunk; without the break the loop would ask for another one past the
      // end of the message.
      if (size == 0) {
        complete = true;
        break;
      }
    }
    EXPECT_EQ(sizes, c.Sizes);
    EXPECT_EQ(complete, c.Complete);
    // Calls.back() needs at least one entry, so a failing case relies on ParseChunk having
    // reported something.
    EXPECT_EQ(complete ? std::string() : handler.Calls.back(), c.Report);
    // Being at the end shows that the trailer "T: 1" and the empty line were consumed as well.
    if (complete) {
      EXPECT_TRUE(parser.Eof());
    }
  }
}

TEST(HttpMessageParser, SurvivesMalformedText) {
  // Every prefix of a full message, NUL bytes, and a 100 KB field: the parse
  // stays within the text (AddressSanitizer watches) and ends.
  const char full[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX: "
                      "a\0b\r\n\r\n<html>\0</html>";
  std::vector<std::string> inputs;
  // The explicit length keeps the two embedded NUL bytes, and the minus one leaves out the
  // terminator.
  const std::string message(full, sizeof full - 1);
  for (size_t size = 0; size <= message.size(); ++size)
    inputs.push_back(message.substr(0, size));
  inputs.push_back(std::string("GET / HTTP/1.0\r\n") + std::string(100000, 'v') + ":" +
                   std::string(100000, 'w') + "\r\n\r\n");
  inputs.push_back(std::string(64, '\0'));
  for (const std::string& input : inputs) {
    RecordingHandler handler;
    StringScanner scanner(input.data(), static_cast<int>(input.size()));
    HttpMessageParser parser(scanner, SomeMessage(), &handler);
    // The result is ignored, since many of these texts are bound to fail; ending without a read
    // past the text is the whole check.
    parser.Parse(HttpMessageParser::PARSE_ALL);
  }
  RecordingHandler handler;
  // The big field is second from the end, because the 64 NUL bytes were added after it.
  const std::string& big = inputs[inputs.size() - 2];
  StringScanner scanner(big.data(), static_cast<int>(big.size()));
  EXPECT_TRUE(
      HttpMessageParser(scanner, SomeMessage(), &handler).Parse(HttpMessageParser::PARSE_ALL));
  // Request line, field and body. The field entry is "field " and "|", 7 characters, plus 100000
  // of name and 100000 of value, so 200007 in all if nothing was cut.
  ASSERT_EQ(handler.Calls.size(), 3u);
  EXPECT_EQ(handler.Calls[1].size(), std::string("field |").size() + 200000);
}

} // namespace
} // namespace Sorrel::Network
