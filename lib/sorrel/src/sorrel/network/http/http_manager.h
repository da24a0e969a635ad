#pragma once

// HttpManager: an HTTP/1.0 server that hands every request to a list of
// handlers; HttpPublisher: the handler that publishes the files under "web/"
// in the working directory.
//
//   HttpManager manager;
//   HttpPublisher publisher;
//   manager.Handlers.Append(HttpManager::Handler(&publisher, &HttpPublisher::Process));
//   if (manager.Startup("127.0.0.1", 0)) {   // port 0: Address holds the port
//     manager.Spawn();                       // the first accepting thread
//     ...
//     manager.Shutdown();                    // returns once no child is left
//   }
//
// Threads, accepting and request reading are those of HttpServer: each child
// accepts one connection, starts its successor while it holds the Threaded
// lock, and answers that connection's one request itself; accepting never
// ends while the manager is started. The started state is an atomic flag, so
// Startup and Shutdown may be called from different threads.
//
// Handlers are asked in order until one answers something other than -1
// (not handled): 0 when it filled the response, else the status row of the
// error page to send (10 not found, 7 bad request). A request no handler
// takes gets the 404 page, one that cannot be read or whose target is no
// Url the 400 page.

#include "sorrel/messaging/callback.h"
#include "sorrel/network/address.h"
#include "sorrel/network/connection.h"
#include "sorrel/network/http/http_cookies.h"
#include "sorrel/network/socket.h"
#include "sorrel/platform/threaded.h"
#include "sorrel/structure/list.h"
#include "sorrel/system/string.h"

#include <atomic>

namespace Sorrel::Network {

class HttpRequest;
class HttpResponse;

class HttpManager : public System::Threaded {
public:
  using Handler = Messaging::Callback<int, Connection&, HttpRequest&, HttpResponse&, HttpCookies&>;

  // Set while the manager is started.
  std::atomic<bool> Started{false};
  // Connections in progress beyond which no further one is accepted.
  int Maximum = 15;
  // Connections accepted and not yet finished.
  std::atomic<int> Count{0};
  // The listening socket and its address.
  Network::Socket Socket;
  Network::Address Address;
  // Asked in order for every request; empty at construction. Each request
  // walks a copy taken under the Threaded lock, so while the manager runs the
  // list may be changed only under that lock.
  Structure::List<Handler> Handlers;
  // Milliseconds a request may take to arrive, counted from its first wait;
  // may be changed while the manager runs.
  std::atomic<int> TimeLimit{30000};

  HttpManager() = default;
  // Disconnects the listening socket when it is connected. The owner must
  // have shut the manager down (see Threaded).
  ~HttpManager() override;

  // Prints "HttpManager::Startup", binds and listens at the host and port
  // (port 0: one the system chooses, which Address then holds) and marks the
  // manager started; false at the first failure.
  virtual bool Startup(const char* host, int port);
  // Marks the manager stopped, then waits in steps of 100 ms until it has no
  // child threads left; true.
  virtual bool Shutdown();

  // A child's work: Accept, then count the connection it served as finished.
  void Run(System::Thread* thread) override;
  // Waits for a free slot and a connection while the manager is started;
  // starts the successor and answers the connection. True when a connection
  // was accepted (and Count raised for it).
  virtual bool Accept();
  // Reads one request from the connection, passes it to the handlers, sends
  // the response and disconnects.
  virtual void Process(Connection& connection);
  // Kind 10 gives the 404 page, kind 7 the 400 page; any other kind leaves
  // the status and gives an empty body. "text/html" either way.
  virtual void ErrorPage(HttpResponse& response, int kind);

  bool IsStarted() const { return Started.load(); }
};

class HttpPublisher {
public:
  // Serves the file or folder the request's path names under "web/", as
  // HttpServer does under the working directory: 0 when the response is
  // filled, 10 when nothing is served there, -1 for an absolute-form target.
  int Process(Connection& connection, HttpRequest& request, HttpResponse& response,
              HttpCookies& cookies);
};

} // namespace Sorrel::Network
