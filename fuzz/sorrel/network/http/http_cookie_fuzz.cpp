// Reads fuzzed "Set-Cookie" values: each line of the input (CR and LF
// dropped) becomes one such header of a response, whose cookies are read,
// printed, stored and loaded back, and sent in a request's "Cookie" header.
//
// Besides the sanitizers' findings it stops when a cookie's name is empty,
// holds '=' or white space at either end, or its name or value holds a
// control character; when its value holds ';'; when a cookie stored and
// loaded back prints otherwise; or when the request with the cookies does
// not parse again with a "Cookie" header of exactly "name=value;" for each.

#include "sorrel/network/http/http_cookies.h"
#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using Sorrel::Network::HttpCookie;
using Sorrel::Network::HttpCookies;
using Sorrel::Network::HttpRequest;
using Sorrel::Network::HttpResponse;
using Sorrel::System::Path;
using Sorrel::System::Stream;
using Sorrel::System::String;

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

// A Stream over bytes in memory: writes append, reads take from the front.
class Memory : public Stream {
public:
  bool IsReadable() override { return At < Bytes.size(); }
  bool IsWriteable() override { return true; }
  int Read(char* data, int size) override {
    const size_t count = std::min(Bytes.size() - At, static_cast<size_t>(size < 0 ? 0 : size));
    std::memcpy(data, Bytes.data() + At, count);
    At += count;
    return static_cast<int>(count);
  }
  int Write(const char* data, int size) override {
    Bytes.append(data, static_cast<size_t>(size < 0 ? 0 : size));
    return size;
  }
  using Stream::Read;
  using Stream::Write;

private:
  std::string Bytes;
  size_t At = 0;
};

std::string Text(const Path& path) { return std::string(path.Data, static_cast<size_t>(path.Size)); }

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void CheckCookie(HttpCookie& cookie) {
  const std::string name = Text(*cookie.Name);
  const std::string value = Text(*cookie.Value);
  Check(!name.empty() && name.find('=') == std::string::npos);
  Check(!IsBlank(name.front()) && !IsBlank(name.back()));
  for (char c : name + value)
    Check(!IsControl(c));
  Check(value.find(';') == std::string::npos);

  Memory memory;
  Check(cookie.Store(memory));
  HttpCookie loaded;
  Check(loaded.Load(memory));
  String printed;
  String reprinted;
  cookie.Print(printed);
  loaded.Print(reprinted);
  Check(printed.Size == reprinted.Size &&
        std::memcmp(printed.Data, reprinted.Data, static_cast<size_t>(printed.Size)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = "HTTP/1.1 200 OK\r\n";
  const char* const names[] = {"Set-Cookie: ", "set-cookie: ", "Set-Cookie2: "};
  size_t line = 0;
  text += names[0];
  for (size_t at = 0; at < size; ++at) {
    const char c = static_cast<char>(data[at]);
    if (c == '\n') {
      text += "\r\n";
      text += names[++line % 3];
    } else if (c != '\r') {
      text += c;
    }
  }
  text += "\r\n\r\n";

  HttpResponse response;
  response.Parse(text.data(), static_cast<int>(text.size()));
  HttpCookies cookies;
  response.Cookies(cookies);
  std::string expected;
  for (auto cookie = cookies.Forward(); cookie; cookie.Next()) {
    CheckCookie(*cookie.Reference());
    expected += Text(*cookie.Reference()->Name) + "=" + Text(*cookie.Reference()->Value) + ";";
  }

  const std::string message = "GET / HTTP/1.1\r\nHost: localhost\r\nCookie: old=1\r\n\r\n";
  HttpRequest request;
  Check(request.Parse(message.data(), static_cast<int>(message.size())));
  request.Cookies(cookies);
  Check(request.Parse());
  const Path* header = request.Headers->Find("Cookie");
  if (expected.empty())
    Check(header == nullptr || header->Size == 0);
  else
    Check(header != nullptr && Text(*header) == expected);
  return 0;
}
