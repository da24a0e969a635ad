// Parses arbitrary bytes as an HTTP message, then checks them as chunk
// framing from the start. Besides the sanitizers' findings it stops when a
// token handed to the handler is not a stretch of the input, or when the
// chunk checks accept a size they cannot have read.

#include "sorrel/network/http/http_message_parser.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using Sorrel::Network::HttpMessage;
using Sorrel::Network::HttpMessageHandler;
using Sorrel::Network::HttpMessageParser;
using Sorrel::System::StringScanner;
using Sorrel::System::Token;

namespace {

class CheckingHandler : public HttpMessageHandler {
public:
  CheckingHandler(const char* data, int size) : Data(data), Size(size) {}

  // Parse messages are expected by the thousand; they are not the finding.
  void Report(int, const char*, va_list) override {}
  void HandleStatusLine(Token& version, Token& code, Token& phrase) override {
    Check(version);
    Check(code);
    Check(phrase);
  }
  void HandleRequestLine(Token& method, Token& uri, Token& version) override {
    Check(method);
    Check(uri);
    Check(version);
  }
  void HandleField(Token& name, Token& value) override {
    if (name.Size == 0)
      std::abort();
    Check(name);
    Check(value);
  }
  void HandleBody(Token& body) override { Check(body); }

private:
  void Check(const Token& token) const {
    if (token.Size == 0)
      return;
    if (token.Size < 0 || token.Data < Data || token.Data + token.Size > Data + Size)
      std::abort();
  }

  const char* Data;
  int Size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > INT_MAX)
    return 0;
  const char* data = reinterpret_cast<const char*>(bytes);
  const int length = static_cast<int>(size);
  int message = 0;
  CheckingHandler handler(data, length);
  StringScanner scanner(data, length);
  HttpMessageParser parser(scanner, reinterpret_cast<HttpMessage*>(&message), &handler);
  parser.Parse(HttpMessageParser::PARSE_ALL);

  StringScanner chunks(data, length);
  HttpMessageParser framing(chunks, reinterpret_cast<HttpMessage*>(&message), &handler);
  std::int64_t chunkSize = 0;
  while (framing.ParseChunk(chunkSize)) {
    if (chunkSize < 0 || chunkSize > length)
      std::abort();
    if (chunkSize == 0)
      break;
  }
  return 0;
}
