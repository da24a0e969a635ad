#pragma once

// HttpServer: a small HTTP/1.0 server that publishes the files under the
// process's working directory.
//
//   HttpServer server;
//   if (server.Startup("127.0.0.1", 0)) {   // port 0: Address holds the port
//     server.Spawn();                       // the first accepting thread
//     ...
//     server.Shutdown();                    // returns once no child is left
//   }
//
// Each child thread accepts a connection, starts a successor when no other
// child waits to accept, and then answers that connection's one request
// itself ("Connection: close"); then it waits its turn to accept again, so
// that a steady load is served without a thread started per connection (at
// most about Maximum + 1 children live). At most Maximum connections are in
// progress; the accepting child waits for a free slot before it accepts, so
// accepting never ends while the server is started. The started state is
// Lock's claim, so Shutdown may be called from any thread; accepting tests it
// between short waits on the listening socket, and every child ends once it
// finds the server stopped.
//
// A request names a file (served whole), a folder (its "index.html", else a
// listing built from "web/browse.html"), or nothing that is served: anything
// that is not a regular file or a folder, and any path that still holds a
// "." or ".." segment, a backslash or a NUL after normalisation, gets the
// page "web/404error.html"; a request that cannot be read or parsed, or an
// absolute-form target, gets "web/400error.html". Files are only ever
// opened for reading.

#include "sorrel/network/address.h"
#include "sorrel/network/connection.h"
#include "sorrel/network/http/http_files.h"
#include "sorrel/network/socket.h"
#include "sorrel/platform/owner_lock.h"
#include "sorrel/platform/threaded.h"
#include "sorrel/system/string.h"

#include <atomic>

namespace Sorrel::Network {

class HttpRequest;
class HttpResponse;

class HttpServer : public System::Threaded {
public:
  // Claimed while the server is started.
  System::OwnerLock Lock;
  // Connections in progress beyond which no further one is accepted.
  int Maximum = 15;
  // Connections accepted and not yet finished.
  std::atomic<int> Count{0};
  // The listening socket and its address.
  Network::Socket Socket;
  Network::Address Address;
  // Milliseconds a request may take to arrive, counted from its first wait;
  // may be changed while the server runs.
  std::atomic<int> TimeLimit{30000};

  // The header block's room: the request's reserved bytes less the
  // terminating zero.
  static constexpr int LargestHeader = HttpFiles::LargestHeader;
  // The largest body a request may announce.
  static constexpr int LargestBody = HttpFiles::LargestBody;

  HttpServer() = default;
  // Disconnects the listening socket when it is connected. The owner must
  // have shut the server down (see Threaded).
  ~HttpServer() override;

  // Prints "HttpServer::Startup", binds and listens at the host and port
  // (port 0: one the system chooses, which Address then holds) and marks the
  // server started; false at the first failure.
  bool Startup(const char* host, int port);
  bool Startup(const System::Sequence& host, int port);
  // Marks the server stopped, then waits in steps of 100 ms until it has no
  // child threads left; true.
  bool Shutdown();

  // A child's work: Accept, and count each connection it served as
  // finished, until Accept answers false.
  void Run(System::Thread* thread) override;
  // Waits for its turn, a free slot and a connection while the server is
  // started; starts a successor when no other child waits to accept, and
  // answers the connection. True when a connection was accepted (and Count
  // raised for it); false once the server is stopped.
  bool Accept();
  // Reads one request from the connection, answers it and disconnects.
  virtual void ProcessRequest(Connection& connection);
  // True while the server has child threads.
  virtual bool IsActive();

  bool IsStarted() const { return Lock.IsOwned(); }

private:
  // Children that wait to accept, or are about to, without the turn (the
  // Threaded lock, which the accepting child holds).
  std::atomic<int> Idle{0};
  // Children started by an accepting child that have not yet begun to run.
  std::atomic<int> Starting{0};
};

} // namespace Sorrel::Network
