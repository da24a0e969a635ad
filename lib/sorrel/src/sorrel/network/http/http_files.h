#pragma once

// HttpFiles: the reading of a request and the serving of files, error pages
// and folder listings that HttpServer and HttpPublisher share.
//
//   HttpRequest request;
//   bool complete = false;
//   if (HttpFiles::Receive(connection, request, limit, complete) && complete) {
//     ...
//     String path = HttpFiles::Under(".", pathname);
//     if (!HttpFiles::Serve(path, pathname, response, body, "HttpServer::ProcessRequest"))
//       HttpFiles::ErrorPage(response, body, HttpFiles::StatusNotFound, "web/404error.html");
//   }
//
// Every file is opened for reading only: a request never creates or changes
// anything on disk.

#include "sorrel/network/connection.h"
#include "sorrel/network/socket.h"
#include "sorrel/system/string.h"

namespace Sorrel::Network {

class HttpRequest;
class HttpResponse;

namespace HttpFiles {

// Rows of the status table.
constexpr int StatusOk = 0;
constexpr int StatusBadRequest = 7;
constexpr int StatusForbidden = 9;
constexpr int StatusNotFound = 10;

// The header block's room: a request's 4096 reserved bytes less the
// terminating zero.
constexpr int LargestHeader = 4095;
// The largest body a request may announce.
constexpr int LargestBody = 1024 * 1024;

// How long one wait of an accepting loop lasts before it tests the started
// state again, and a tenth of it how long it rests while every slot is taken.
constexpr int AcceptSlice = 100;

// Whether a connection waits on the listening socket, found within the
// milliseconds; a quiet wait, since most waits of an accepting loop find
// nothing.
bool IsPending(const Socket& listener, int milliseconds);

// Reads one request: the header block up to its blank line within
// LargestHeader bytes, then exactly the body its "Content-Length" announces,
// all within the milliseconds counted from the first wait. False when nothing
// arrived. Complete is true when the whole request arrived and parsed, and
// false for a cut header block, a late body, or a length that is not decimal
// or exceeds LargestBody (of which nothing is read).
bool Receive(Connection& connection, HttpRequest& request, int milliseconds, bool& complete);

// The whole file, opened for reading only; false when it cannot be opened.
// A size above 0 is the file's size from its status: then at most that
// much is read, in one read into a buffer allocated once.
bool ReadWhole(const System::Sequence& path, System::String& body, int size = 0);

// The status line and generic headers: "200 OK" for StatusOk, else the row
// with "HTTP/1.0".
void Begin(HttpResponse& response, int status);

// The status with the whole page as a "text/html" body.
void ErrorPage(HttpResponse& response, System::String& body, int status, const char* page);

// The root, one "/", and the path.
System::String Under(const char* root, const System::Sequence& path);

// Serves what the path names, relative names the same within the served
// folder (it prefixes the listing's links): a regular file whole (status
// 403 with no body when it cannot be opened), a folder's "index.html", else
// the folder's listing from "web/browse.html". False, leaving the response
// alone, when relative holds a "." or ".." segment, a backslash or a NUL, or
// the path names nothing of those kinds. A file read short is reported as an
// error of the origin. The path is taken exactly as it stands, never
// normalised as a File's or Folder's name is (sorrel/system/file.h): what is
// read or listed is the entry it names, so "x." is never answered with "x",
// nor a folder ".. " with the folder around the served one.
bool Serve(const System::String& path, const System::Sequence& relative, HttpResponse& response,
           System::String& body, const char* origin);

} // namespace HttpFiles
} // namespace Sorrel::Network
