#pragma once

// One HTTP/1.0 exchange with a server on the loopback, and the checks every
// answer of the file servers must pass.

#include "sorrel/network/address.h"
#include "sorrel/network/socket.h"

#include "support/process.h"

#include <string>
#include <vector>

namespace Sorrel::Test {

class TemporaryFolder;

// The bytes of a small JPEG file.
extern const std::string Jpeg;
// The bytes of a file larger than an answer sent in one piece.
extern const std::string Large;

// The tree the file servers' tests serve, under root: error pages and the
// listing template in "site/web", the served files and folders (a.html,
// pic.jpg, data.xyz, large.xyz, a"<b>&.txt, sub/index.html, zdir, the named pipe
// "pipe") in the folder served, and files holding "SENTINEL" in root and
// the served folder's parent, where no request may reach.
void WriteServedTree(const TemporaryFolder& root, const std::string& served);
// Requests that climb out of the served folder (sent by curl as written)
// reach no sentinel, and no request (one for a missing file among them,
// with its page gone) creates or changes a file under root.
void ExpectConfined(const Network::Address& server, const TemporaryFolder& root);

// Sends the bytes and answers everything received until the server closes
// (each wait 5 s at most).
std::string Exchange(const Network::Address& server, const std::string& request);
// Everything received until the peer closes.
std::string ReceiveAll(Network::Socket& client);
// The body, after checking the headers every answer carries: one "Server:
// Sorrel 3.14159", one "Connection: close" and the body's length.
std::string BodyOf(const std::string& answer);

// A request and the answer it must get.
struct HttpCase {
  const char* Request;
  const char* Status; // the whole status line without its CR LF
  const char* Type;   // null: no Content-Type
  std::string Body;
};
// Exchanges each case's request and checks its answer.
void ExpectAnswers(const Network::Address& server, const std::vector<HttpCase>& cases);

// curl's request for the target on the server (never through a proxy, at
// most 10 s): its exit status and the answer as received (headers and body).
// curl fails when the body's length is not the announced one.
ProgramRun Curl(const Network::Address& server, const std::string& target,
                const std::vector<std::string>& options = {});
// A curl request and the answer it must get.
struct CurlCase {
  std::vector<std::string> Options;
  const char* Target;
  const char* Status; // the whole status line without its CR LF
  const char* Type;   // null: no Content-Type
  std::string Body;
};
// Runs each case's curl and checks its answer, each within 2 s.
void ExpectCurlAnswers(const Network::Address& server, const std::vector<CurlCase>& cases);
// The cases both file servers answer alike over the tree of
// WriteServedTree, with the case of the target that only differs.
std::vector<CurlCase> CurlCases(const CurlCase& absoluteForm);
// Twenty curl runs fetch the target at once; each must get it whole with
// status 200.
void ExpectConcurrentCurlAnswers(const Network::Address& server, const std::string& target,
                                 size_t size);
// Sends the request one byte every 200 ms until an answer arrives; the
// answer, empty when none came.
std::string SlowExchange(const Network::Address& server, const std::string& request);
// Twenty clients connect and send the request at once; each must get the body.
void ExpectConcurrentAnswers(const Network::Address& server, const std::string& request,
                             const std::string& body);

} // namespace Sorrel::Test
