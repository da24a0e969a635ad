#include "sorrel/network/http/http_server.h"

#include "sorrel/network/http/http_files.h"
#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/network/url.h"
#include "sorrel/system/console.h"

namespace Sorrel::Network {

using System::Sequence;
using System::String;

using HttpFiles::AcceptSlice;

namespace {

// The largest body sent within the response's own text.
constexpr int SmallBody = 64 * 1024;

} // namespace

HttpServer::~HttpServer() {
  if (Socket.IsCreated())
    Socket.Disconnect();
}

bool HttpServer::Startup(const char* host, int port) {
  return Startup(String(host), port);
}

bool HttpServer::Startup(const Sequence& host, int port) {
  System::PrintError("HttpServer::Startup\n");
  if (port < 0 || port > 65535 || !Address.Construct(host, static_cast<uint16_t>(port)))
    return false;
  if (!Socket.Bind(Address) || !Socket.Listen() || !Socket.LocalAddress(Address))
    return false;
  return Lock.Acquire();
}

bool HttpServer::Shutdown() {
  System::PrintError("HttpServer::Shutdown - Shutting down HTTP server.\n");
  Lock.Release();
  while (IsActive())
    System::Thread::Sleep(100);
  return true;
}

bool HttpServer::IsActive() { return ChildCount() > 0; }

void HttpServer::Run(System::Thread*) {
  System::PrintError("HttpServer::Run - Waiting for incoming connection on thread [%08lX]\n",
                     static_cast<unsigned long>(System::Thread::CurrentId()));
  ++Idle;
  // No longer starting; the first child, which the owner spawns, never was.
  int starting = Starting.load();
  while (starting > 0 && !Starting.compare_exchange_weak(starting, starting - 1)) {
  }
  while (Accept())
    --Count;
}

bool HttpServer::Accept() {
  Connection connection;
  System::PrintError("HttpServer::Accept - Listening for socket connection.\n");
  // One thread at a time waits on the listening socket: a second one woken
  // by the same connection would block in its accept.
  Guard.Enter();
  --Idle;
  while (IsStarted()) {
    if (Count.load() >= Maximum) {
      System::Thread::Sleep(AcceptSlice / 10);
      continue;
    }
    if (!HttpFiles::IsPending(Socket, AcceptSlice))
      continue;
    if (!Socket.Accept(connection.Socket, connection.Address)) {
      System::Thread::Sleep(100);
      System::PrintError("HttpServer::Accept - Waiting.\n");
      continue;
    }
    ++Count;
    Guard.Leave();
    System::PrintError("HttpServer::Accept - Connection received from [%s].\n",
                       connection.Address.Text());
    if (IsStarted() && Idle.load() + Starting.load() == 0) {
      System::PrintError("HttpServer::Accept - Starting new thread for next connection.\n");
      ++Starting;
      if (Spawn().Handle.Value() == 0)
        --Starting;
    }
    if (IsStarted()) {
      System::PrintError("HttpServer::Accept - Processing request.\n");
      ProcessRequest(connection);
    }
    // Idle again before the slot is given back, so that the next acceptor
    // never takes this thread for gone and starts another.
    ++Idle;
    return true;
  }
  Guard.Leave();
  return false;
}

void HttpServer::ProcessRequest(Connection& connection) {
  HttpRequest request;
  System::PrintError("HttpServer::ProcessRequest - Receiving first chunk of data.\n");
  bool readable = false;
  const bool received = HttpFiles::Receive(connection, request, TimeLimit.load(), readable);
  System::PrintError("HttpServer::ProcessRequest - Request size = %d.\n", request.Size);
  if (!received) {
    SORREL_ERROR("HttpServer::ProcessRequest - Remote connection was closed before any data was recieved.\n");
    connection.Socket.Disconnect();
    return;
  }

  String body;
  body.Reserve(4096);
  HttpResponse response;
  Url target;
  if (!readable || !target.Construct(*request.Uri) || target.HasScheme()) {
    HttpFiles::ErrorPage(response, body, HttpFiles::StatusBadRequest, "web/400error.html");
  } else {
    target.Normalise();
    const String pathname(*target.Pathname);
    System::PrintError("HttpServer::ProcessRequest - Processing requested file [%.*s]\n",
                       target.Size, target.Data);
    if (!HttpFiles::Serve(HttpFiles::Under(".", pathname), pathname, response, body,
                          "HttpServer::ProcessRequest"))
      HttpFiles::ErrorPage(response, body, HttpFiles::StatusNotFound, "web/404error.html");
  }
  String size;
  size.AppendFormat("%d", body.Size);
  response.ContentLength->Assign(size);
  System::PrintError("HttpServer::ProcessRequest - Response: \n%.*s\n", response.Size, response.Data);
  System::PrintError("HttpServer::ProcessRequest - Transmitting response.\n");
  // A small body joins the head, so that the answer leaves in one send; a
  // large one follows the head from its own buffer rather than be copied.
  if (body.Size <= SmallBody) {
    *response.Body = body;
    connection.Socket.SendAll(response.Data, response.Size, 30000);
  } else if (connection.Socket.SendAll(response.Data, response.Size, 30000) == response.Size) {
    connection.Socket.SendAll(body.Data, body.Size, 30000);
  }
  connection.Socket.Disconnect();
}

} // namespace Sorrel::Network
