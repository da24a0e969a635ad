#pragma once

// HttpCookies: the cookies one HTTP exchange collects from "Set-Cookie"
// headers (HttpResponse::Cookies) and sends back in one "Cookie" header
// (HttpRequest::Cookies), with the credentials of the exchange.
//
//   HttpCookies cookies;
//   response.Cookies(cookies);      // appends a cookie per "Set-Cookie"
//   request.Cookies(cookies);       // "Cookie: a=1;b=2;"
//
// The list owns its cookies: destroying it deletes them.

#include "sorrel/network/http/http_cookie.h"
#include "sorrel/structure/list.h"
#include "sorrel/system/string.h"

namespace Sorrel::Network {

// Credentials for an exchange: Mode 1 is Basic, 0 none.
class HttpCredentials {
public:
  int Mode = 0;
  System::String User;
  System::String Password;
};

class HttpCookies : public Structure::List<HttpCookie*>, public HttpCredentials {
public:
  HttpCookies() = default;
  HttpCookies(const HttpCookies&) = delete;
  HttpCookies& operator=(const HttpCookies&) = delete;
  ~HttpCookies() override { Destroy(); }
};

} // namespace Sorrel::Network
