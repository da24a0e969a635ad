#include "sorrel/network/http/http_server.h"

#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/network/url.h"
#include "sorrel/structure/array.h"
#include "sorrel/system/console.h"
#include "sorrel/system/file.h"
#include "sorrel/system/file_status.h"
#include "sorrel/system/folder.h"
#include "sorrel/system/time.h"
#include "sorrel/system/timer.h"

#include <cstring>

namespace Sorrel::Network {

using System::File;
using System::FileStatus;
using System::Sequence;
using System::String;
using System::Substring;

namespace {

// Status table rows.
constexpr int StatusOk = 0;
constexpr int StatusBadRequest = 7;
constexpr int StatusForbidden = 9;
constexpr int StatusNotFound = 10;

// How long one wait of the accepting loop lasts before it tests the started
// state again, and how long it rests while every slot is taken.
constexpr int AcceptSlice = 100;

// Whether a connection waits on the listening socket, found within the time;
// a quiet wait, since most slices find nothing.
bool IsPending(const Socket& listener, int milliseconds) {
  Platform::Native::NativeSocketWaiting waiting;
  waiting.Handle = listener.Handle;
  waiting.Wanted = Platform::Native::NativeWaitRead;
  return Platform::Native::NativeSocketWait(&waiting, 1, milliseconds) > 0;
}

bool IsRegular(const FileStatus& status) { return (status.Mode & 0xF000) == 0x8000; }
bool IsFolder(const FileStatus& status) { return (status.Mode & 0xF000) == 0x4000; }

// The whole file, opened for reading only; false when it cannot be opened.
bool ReadWhole(const Sequence& path, String& body) {
  File file(path);
  if (!file.Open(System::MODE_READ | System::TYPE_BINARY))
    return false;
  file.Read(body, 0);
  file.Close();
  return true;
}

// A path that names nothing outside the served folder: no "." or ".."
// segment, no backslash, no NUL.
bool IsConfined(const Sequence& path) {
  int start = 0;
  for (int at = 0; at <= path.Size; ++at) {
    if (at < path.Size && (path.Data[at] == '\\' || path.Data[at] == '\0'))
      return false;
    if (at == path.Size || path.Data[at] == '/') {
      const int size = at - start;
      if ((size == 1 && path.Data[start] == '.') ||
          (size == 2 && path.Data[start] == '.' && path.Data[start + 1] == '.'))
        return false;
      start = at + 1;
    }
  }
  return true;
}

void AppendEscaped(String& text, const char* data, int size) {
  for (int at = 0; at < size; ++at) {
    switch (data[at]) {
    case '&': text.Append("&amp;"); break;
    case '<': text.Append("&lt;"); break;
    case '>': text.Append("&gt;"); break;
    case '"': text.Append("&quot;"); break;
    case '\'': text.Append("&#39;"); break;
    default: text.Append(data + at, 1);
    }
  }
}

// The text after the last "/" (a trailing "/" left out).
Substring LastSegment(const Sequence& path) {
  int end = path.Size;
  while (end > 0 && path.Data[end - 1] == '/')
    --end;
  int start = end;
  while (start > 0 && path.Data[start - 1] != '/')
    --start;
  return Substring(path.Data + start, end - start);
}

bool Before(const String& left, const String& right) {
  const int size = left.Size < right.Size ? left.Size : right.Size;
  const int order = size > 0 ? std::memcmp(left.Data, right.Data, size) : 0;
  return order < 0 || (order == 0 && left.Size < right.Size);
}

// Inserts the name where it keeps the names in byte order.
void InsertSorted(Structure::Array<String>& names, const Sequence& name) {
  String text(name);
  int at = 0;
  while (at < names.Size && !Before(text, names[at]))
    ++at;
  names.InsertAt(text, at);
}

void AppendRows(String& rows, const String& folder, const String& prefix,
                Structure::Array<String>& names, bool folders) {
  for (int index = 0; index < names.Size; ++index) {
    const String& name = names[index];
    String path(folder);
    path.Append("/").Append(name.Data, name.Size);
    const FileStatus status(path);
    rows.Append("<tr class=row><td class=date>");
    System::Time(status.Accessed).Print(rows);
    rows.Append("</td>");
    if (folders)
      rows.Append("<td class=info>Directory</td>");
    else
      rows.AppendFormat("<td class=info>%d</td>", status.Size);
    rows.Append("<td class=name><a href=\"");
    AppendEscaped(rows, prefix.Data, prefix.Size);
    if (prefix.Size == 0 || prefix.Data[prefix.Size - 1] != '/')
      rows.Append("/");
    AppendEscaped(rows, name.Data, name.Size);
    rows.Append("\">");
    AppendEscaped(rows, name.Data, name.Size);
    rows.Append("</a></td></tr>");
  }
}

// The template with the prefix and the folder's rows, sub-folders first,
// each group sorted by name.
void Listing(const String& folderPath, const String& prefix, String& body) {
  ReadWhole(String("web/browse.html"), body);
  String escaped;
  AppendEscaped(escaped, prefix.Data, prefix.Size);
  body.Replace(Substring("<hv:path/>"), escaped);

  System::Folder folder(folderPath);
  folder.Enumerate(false);
  Structure::Array<String> folders;
  Structure::Array<String> files;
  for (Structure::Iterand<System::Folder> it = folder.Folders.Forward(); it; it.Next())
    InsertSorted(folders, LastSegment(it.Reference()));
  for (Structure::Iterand<File> it = folder.Files.Forward(); it; it.Next())
    InsertSorted(files, LastSegment(it.Reference()));
  String rows;
  if (prefix.Size > 0) {
    AppendRows(rows, folderPath, prefix, folders, true);
    AppendRows(rows, folderPath, prefix, files, false);
  }
  body.Replace(Substring("<hv:listing/>"), rows);
}

void Begin(HttpResponse& response, int status) {
  if (status == StatusOk)
    response.Construct();
  else
    response.Construct(status, 1);
}

void ErrorPage(HttpResponse& response, String& body, int status, const char* page) {
  Begin(response, status);
  ReadWhole(String(page), body);
  response.ContentType->Assign("text/html");
}

// Whether the announced body length is one this server reads: decimal
// digits only, at most LargestBody.
bool BodyLength(const Sequence& text, int& length) {
  if (text.Size < 1 || text.Size > 8)
    return false;
  length = 0;
  for (int at = 0; at < text.Size; ++at) {
    if (text.Data[at] < '0' || text.Data[at] > '9')
      return false;
    length = length * 10 + (text.Data[at] - '0');
  }
  return length <= HttpServer::LargestBody;
}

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
  if (Accept())
    --Count;
}

bool HttpServer::Accept() {
  Connection connection;
  System::PrintError("HttpServer::Accept - Listening for socket connection.\n");
  while (IsStarted()) {
    if (Count.load() >= Maximum) {
      System::Thread::Sleep(AcceptSlice / 10);
      continue;
    }
    if (!IsPending(Socket, AcceptSlice))
      continue;
    if (!Socket.Accept(connection.Socket, connection.Address)) {
      System::Thread::Sleep(100);
      System::PrintError("HttpServer::Accept - Waiting.\n");
      continue;
    }
    ++Count;
    System::PrintError("HttpServer::Accept - Connection received from [%s].\n",
                       connection.Address.Text());
    if (!IsStarted())
      return true;
    System::PrintError("HttpServer::Accept - Starting new thread for next connection.\n");
    Spawn();
    System::PrintError("HttpServer::Accept - Processing request.\n");
    ProcessRequest(connection);
    return true;
  }
  return false;
}

void HttpServer::ProcessRequest(Connection& connection) {
  HttpRequest request;
  request.Reserve(LargestHeader + 1);
  System::PrintError("HttpServer::ProcessRequest - Receiving first chunk of data.\n");
  const System::Timer timer;
  char chunk[LargestHeader];
  int end = -1;
  while (end < 0 && request.Size < LargestHeader) {
    const int wait = timer.Remaining(TimeLimit.load());
    const int received = wait > 0 ? connection.Socket.Receive(chunk, LargestHeader - request.Size, wait) : 0;
    if (received <= 0)
      break;
    request.Append(chunk, received);
    end = request.IndexOf("\r\n\r\n");
  }
  System::PrintError("HttpServer::ProcessRequest - Request size = %d.\n", request.Size);
  if (request.Size == 0) {
    SORREL_ERROR("HttpServer::ProcessRequest - Remote connection was closed before any data was recieved.\n");
    connection.Socket.Disconnect();
    return;
  }

  String body;
  body.Reserve(4096);
  HttpResponse response;
  int length = 0;
  bool readable = end >= 0 && request.Parse();
  if (readable && request.ContentLength->IsActivated()) {
    readable = BodyLength(*request.ContentLength, length);
    for (int missing = length - (request.Size - end - 4); readable && missing > 0;) {
      const int wait = timer.Remaining(TimeLimit.load());
      const int size = missing < LargestHeader ? missing : LargestHeader;
      const int received = wait > 0 ? connection.Socket.Receive(chunk, size, wait) : 0;
      if (received <= 0)
        readable = false;
      else {
        request.Append(chunk, received);
        missing -= received;
      }
    }
    readable = readable && request.Parse();
  }

  Url target;
  if (!readable || !target.Construct(*request.Uri) || target.HasScheme()) {
    ErrorPage(response, body, StatusBadRequest, "web/400error.html");
  } else {
    target.Normalise();
    const String pathname(*target.Pathname);
    System::PrintError("HttpServer::ProcessRequest - Processing requested file [%.*s]\n",
                       target.Size, target.Data);
    String path(".");
    if (pathname.Size == 0 || (pathname.Data[0] != '/' && pathname.Data[0] != '\\'))
      path.Append("/");
    path.Append(pathname.Data, pathname.Size);
    const FileStatus status = IsConfined(pathname) ? FileStatus(path) : FileStatus();
    if (status.Exists && IsRegular(status)) {
      File file(path);
      if (!ReadWhole(path, body)) {
        Begin(response, StatusForbidden);
      } else {
        Begin(response, StatusOk);
        response.ContentTypeOf(file);
        if (body.Size < status.Size)
          SORREL_ERROR("HttpServer::ProcessRequest - Requested file was not read correctly.\n");
      }
    } else if (status.Exists && IsFolder(status)) {
      String index(path);
      if (index.Data[index.Size - 1] != '/')
        index.Append("/");
      index.Append("index.html");
      const FileStatus indexStatus(index);
      if (!(indexStatus.Exists && IsRegular(indexStatus) && ReadWhole(index, body)))
        Listing(path, pathname, body);
      Begin(response, StatusOk);
      response.ContentType->Assign("text/html");
    } else {
      ErrorPage(response, body, StatusNotFound, "web/404error.html");
    }
  }
  String size;
  size.AppendFormat("%d", body.Size);
  response.ContentLength->Assign(size);
  System::PrintError("HttpServer::ProcessRequest - Response: \n%.*s\n", response.Size, response.Data);
  *response.Body = body;
  System::PrintError("HttpServer::ProcessRequest - Transmitting response.\n");
  connection.Socket.SendAll(response.Data, response.Size, 30000);
  connection.Socket.Disconnect();
}

} // namespace Sorrel::Network
