// Parses arbitrary bytes as an HTTP request and as an HTTP response, in
// place, twice each, reads the headers back, reads the cookies the response
// sets and puts them into the request. Besides the sanitizers' findings it
// stops when a parse changes the message's text, when a second parse
// answers differently, when a value found by name lies outside the text,
// when a cookie's name or value holds a control character, or when a
// request that parsed no longer parses once its cookies are replaced.

#include "sorrel/network/http/http_cookies.h"
#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using Sorrel::Network::HttpCookies;
using Sorrel::Network::HttpMessage;
using Sorrel::Network::HttpRequest;
using Sorrel::Network::HttpResponse;
using Sorrel::System::Path;

namespace {

constexpr const char* NAMES[] = {"Host",           "Content-Type", "Content-Length",
                                 "WWW-Authenticate", "Set-Cookie",   "Connection",
                                 "X-Trace",        ""};

void Check(bool condition) {
  if (!condition)
    std::abort();
}

void CheckText(const HttpMessage& message, const char* data, int size) {
  Check(message.Size == size && std::memcmp(message.Data, data, static_cast<size_t>(size)) == 0);
  for (const char* name : NAMES) {
    const Path* value = message.Headers->Find(name);
    Check(!value || (value->Data >= message.Data && value->Data + value->Size <= message.Data + size));
  }
}

void CheckCookieText(const Path& text) {
  for (int i = 0; i < text.Size; ++i) {
    const auto byte = static_cast<unsigned char>(text.Data[i]);
    Check(byte >= 32 && byte != 127);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0 || size > INT_MAX)
    return 0;
  const char* data = reinterpret_cast<const char*>(bytes);
  const int length = static_cast<int>(size);

  HttpRequest request;
  const bool parsedRequest = request.Parse(data, length);
  CheckText(request, data, length);
  Check(request.Parse() == parsedRequest);
  CheckText(request, data, length);

  HttpResponse response;
  const bool parsedResponse = response.Parse(data, length);
  CheckText(response, data, length);
  Check(response.Parse() == parsedResponse);
  CheckText(response, data, length);

  HttpCookies cookies;
  response.Cookies(cookies);
  for (auto cookie = cookies.Forward(); cookie; cookie.Next()) {
    CheckCookieText(*cookie.Reference()->Name);
    CheckCookieText(*cookie.Reference()->Value);
  }
  request.Cookies(cookies);
  Check(!parsedRequest || request.Parse());
  return 0;
}
