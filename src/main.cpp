#include "test/console/survey_loop.h"

#include "sorrel/network/http/http_request.h"
#include "sorrel/network/url.h"
#include "sorrel/system/console.h"

#include <cstdio>

using Sorrel::Network::HTTP_METHOD_GET;
using Sorrel::Network::HTTP_VERSION_1_0;
using Sorrel::Network::HttpRequest;
using Sorrel::Network::Url;

// Prints the HTTP request for the scenario's configuration address (never
// sent), then surveys the machine for runtimes until the process is
// stopped. The standard output is line-buffered, so that every line shows at
// once, also through a pipe, and nothing printed is lost when the program is
// stopped.
int main(int, char**) {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  {
    const HttpRequest request(Url("http://localhost:5000/app.json"),
                              HTTP_METHOD_GET | HTTP_VERSION_1_0);
    Sorrel::System::PrintOutput("%.*s\n", request.Size, request.Data);
  }
  Corvane::Test::SurveyServerLoop();
}
