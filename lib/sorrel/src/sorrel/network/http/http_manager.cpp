/*
 * Answers each HTTP connection on a thread of its own, and publishes files from "web" through one
 * of the handlers. A child waits in Accept, raises Count, spawns its successor and answers through
 * Process, after which Run lowers Count. Process asks the handlers in turn and makes an error page
 * of a nonzero result. Startup has to succeed before the first child is spawned, because Accept
 * returns at once while Started is false.
 */
#include "sorrel/network/http/http_manager.h"

#include "sorrel/network/http/http_files.h"
#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/network/url.h"
#include "sorrel/system/console.h"

namespace Sorrel::Network {

using System::String;

namespace {

// Sets header and body together so that the announced length matches the bytes sent; an empty body
// announces "0".
void SetLength(HttpResponse& response, const String& body) {
  String size;
  size.AppendFormat("%d", body.Size);
  response.ContentLength->Assign(size);
  *response.Body = body;
}

} // namespace

HttpManager::~HttpManager() {
  if (Socket.IsCreated())
    Socket.Disconnect();
}

bool HttpManager::Startup(const char* host, int port) {
  System::PrintError("HttpManager::Startup\n");
  // The range is tested before the cast, which would otherwise turn 65536 into 0 and let the
  // system choose a port.
  if (port < 0 || port > 65535 || !Address.Construct(String(host), static_cast<uint16_t>(port)))
    return false;
  if (!Socket.Bind(Address) || !Socket.Listen() || !Socket.LocalAddress(Address))
    return false;
  Started = true;
  return true;
}

bool HttpManager::Shutdown() {
  System::PrintError("HttpManager::Shutdown.\n");
  // Clearing the flag comes before the wait: waiting children then leave their loop and serving
  // ones start no successor, so the child count can fall to zero.
  Started = false;
  while (ChildCount() > 0)
    System::Thread::Sleep(100);
  return true;
}

void HttpManager::Run(System::Thread*) {
  System::PrintError("HttpManager::Run - Waiting for incoming connection on thread [%08lX]\n",
                     static_cast<unsigned long>(System::Thread::CurrentId()));
  // A child that leaves because the manager stopped never raised Count, so it must not lower it.
  if (Accept())
    --Count;
}

bool HttpManager::Accept() {
  Connection connection;
  System::PrintError("HttpManager::Accept - Listening for socket connection.\n");
  while (IsStarted()) {
    // With a single first child, one thread at a time is in this loop, so the test here and the
    // later increment cannot together exceed Maximum.
    if (Count.load() >= Maximum) {
      System::Thread::Sleep(HttpFiles::AcceptSlice / 10);
      continue;
    }
    if (!HttpFiles::IsPending(Socket, HttpFiles::AcceptSlice))
      continue;
    if (!Socket.Accept(connection.Socket, connection.Address)) {
      System::Thread::Sleep(100);
      continue;
    }
    // Raised before the successor starts, so that its test against Maximum already includes this
    // connection.
    ++Count;
    System::PrintError("HttpManager::Accept - Connection received from [%s].\n",
                       connection.Address.Text());
    if (IsStarted()) {
      System::PrintError("HttpManager::Accept - Starting new thread for next connection.\n");
      Lock();
      Spawn();
      Unlock();
    }
    System::PrintError("HttpManager::Accept - Processing request.\n");
    Process(connection);
    return true;
  }
  return false;
}

void HttpManager::Process(Connection& connection) {
  HttpRequest request;
  System::PrintError("HttpManager::Process - Receiving first chunk of data.\n");
  bool readable = false;
  const bool received = HttpFiles::Receive(connection, request, TimeLimit.load(), readable);
  System::PrintError("HttpManager::Process - Request size = %d.\n", request.Size);
  if (!received) {
    SORREL_ERROR("HttpServer::Process - Remote connection was closed before any data was received.\n");
    connection.Socket.Disconnect();
    return;
  }

  HttpResponse response;
  response.Construct();
  Url target;
  // An incomplete request is turned down before its target is parsed.
  if (!readable || !target.Construct(*request.Uri)) {
    ErrorPage(response, HttpFiles::StatusBadRequest);
  } else {
    System::PrintError("HttpManager::Process - Processing requested uri [%.*s]\n", target.Size,
                       target.Data);
    // Every child walks its own copy, taken under the Threaded lock: a list
    // and its walks belong to one thread at a time.
    Lock();
    Structure::List<Handler> handlers(Handlers);
    Unlock();
    HttpCookies cookies;
    int result = -1;
    // Stops at the first answer other than -1: results -1 then 10 skip any later handler and give
    // the 404 page.
    for (Structure::Iterand<Handler> it = handlers.Forward(); it && result == -1; it.Next())
      result = it.Reference().Call(connection, request, response, cookies);
    if (result == -1)
      result = HttpFiles::StatusNotFound;
    if (result != 0)
      ErrorPage(response, result);
  }
  System::PrintError("HttpServer::Process - Response: \n%.*s\n", response.Size, response.Data);
  System::PrintError("HttpServer::Process - Transmitting response.\n");
  connection.Socket.SendAll(response.Data, response.Size, 30000);
  connection.Socket.Disconnect();
}

void HttpManager::ErrorPage(HttpResponse& response, int kind) {
  String body;
  body.Reserve(4096);
  if (kind == HttpFiles::StatusNotFound)
    HttpFiles::ErrorPage(response, body, kind, "web/404error.html");
  else if (kind == HttpFiles::StatusBadRequest)
    HttpFiles::ErrorPage(response, body, kind, "web/400error.html");
  else
    response.ContentType->Assign("text/html");
  SetLength(response, body);
}

int HttpPublisher::Process(Connection&, HttpRequest& request, HttpResponse& response, HttpCookies&) {
  Url target;
  if (!target.Construct(*request.Uri))
    return HttpFiles::StatusBadRequest;
  System::PrintError("HttpPublisher::Process - Processing requested file [%.*s]\n", target.Size,
                     target.Data);
  // Declining with -1 lets the handlers after this one try the target.
  if (target.HasScheme())
    return -1;
  target.Normalise();
  const String path = HttpFiles::Under("web", *target.Pathname);
  // Drops the three characters of "web" but keeps the slash: "web/a/b.html" gives "/a/b.html".
  const System::Substring relative(path.Data + 3, path.Size - 3);
  String body;
  body.Reserve(4096);
  if (!HttpFiles::Serve(path, relative, response, body, "HttpPublisher::Process"))
    return HttpFiles::StatusNotFound;
  // Also reached for a file that cannot be opened, where the 403 response gets length 0.
  SetLength(response, body);
  return 0;
}

} // namespace Sorrel::Network
