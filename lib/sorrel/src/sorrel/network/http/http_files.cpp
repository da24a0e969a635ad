/*
 * Receives HTTP requests and answers them from files on disk. Receive collects a request's header
 * block and announced body within one time limit. Serve takes the status of a path once and lets
 * it choose between the file itself, a folder's index.html and a generated listing. The content
 * goes into a separate body string, while the response gets the status and content type. When
 * Serve answers false it has touched neither, so the caller can still choose another answer, such
 * as ErrorPage.
 */
#include "sorrel/network/http/http_files.h"

#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/structure/array.h"
#include "sorrel/system/console.h"
#include "sorrel/system/file.h"
#include "sorrel/system/file_status.h"
#include "sorrel/system/folder.h"
#include "sorrel/system/time.h"
#include "sorrel/system/timer.h"

#include <algorithm>
#include <cstring>

namespace Sorrel::Network::HttpFiles {

using System::File;
using System::FileStatus;
using System::Sequence;
using System::String;
using System::Substring;

namespace {

// The file type is a value in the top four bits, not a flag, so all four are compared: a socket
// (0xC000) shares the 0x8000 bit but is no regular file.
bool IsRegular(const FileStatus& status) { return (status.Mode & 0xF000) == 0x8000; }
bool IsFolder(const FileStatus& status) { return (status.Mode & 0xF000) == 0x4000; }

// A path that names nothing outside the served folder: no "." or ".."
// segment, no backslash, no NUL.
bool IsConfined(const Sequence& path) {
  int start = 0;
  // Runs one step past the end so that the last segment is checked too: in "a/.." the end is
  // reached at 4 with start 2, and the two dots are refused. A name of three dots passes.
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

// Reads the source once and writes elsewhere, so an ampersand it produces is not escaped again.
// Quotes are covered because the result also lands inside a quoted href.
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
  // "/docs/" gives "docs"; a path of slashes alone gives an empty text.
  int end = path.Size;
  while (end > 0 && path.Data[end - 1] == '/')
    --end;
  int start = end;
  while (start > 0 && path.Data[start - 1] != '/')
    --start;
  return Substring(path.Data + start, end - start);
}

// Byte order, the bytes taken as unsigned; a name that begins another comes
// first.
bool Before(const String& left, const String& right) {
  // Only the common length is compared, then the shorter name wins: "ab" comes before "abc". Equal
  // names answer false both ways, as std::sort requires.
  const int size = left.Size < right.Size ? left.Size : right.Size;
  const int order = size > 0 ? std::memcmp(left.Data, right.Data, size) : 0;
  return order < 0 || (order == 0 && left.Size < right.Size);
}

// The names of the entries in byte order, sorted once.
template <typename Entry>
void SortedNames(Structure::List<Entry>& entries, Structure::Array<String>& names) {
  names.Reallocate(entries.Count);
  for (Structure::Iterand<Entry> it = entries.Forward(); it; it.Next())
    names.Append(String(LastSegment(it.Reference())));
  std::sort(names.Data, names.Data + names.Size, Before);
}

void AppendRows(String& rows, const String& folder, const Sequence& prefix,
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
    // Joins with exactly one slash: the prefixes "/docs" and "/docs/" both link to "/docs/a.txt".
    if (prefix.Size == 0 || prefix.Data[prefix.Size - 1] != '/')
      rows.Append("/");
    AppendEscaped(rows, name.Data, name.Size);
    rows.Append("\">");
    AppendEscaped(rows, name.Data, name.Size);
    rows.Append("</a></td></tr>");
  }
}

// The whole file, opened for reading only; false when it cannot be opened.
bool ReadFile(File& file, String& body, int size) {
  if (!file.Open(System::MODE_READ | System::TYPE_BINARY))
    return false;
  file.Read(body, size);
  file.Close();
  return true;
}

// The template with the prefix and the folder's rows, sub-folders first,
// each group sorted by name. The folder is the path exactly as it stands.
void Listing(const String& folderPath, const Sequence& prefix, String& body) {
  ReadWhole(String("web/browse.html"), body);
  String escaped;
  AppendEscaped(escaped, prefix.Data, prefix.Size);
  // The prefix is escaped before it goes in, so a path cannot bring a listing marker of its own
  // into the template for the later replacement.
  body.Replace(Substring("<hv:path/>"), escaped);

  System::Folder folder;
  folder.ConstructExact(folderPath.Data, folderPath.Size);
  folder.Enumerate(false);
  Structure::Array<String> folders;
  Structure::Array<String> files;
  SortedNames(folder.Folders, folders);
  SortedNames(folder.Files, files);
  String rows;
  // With an empty prefix no rows are made, but the marker is still replaced, by nothing.
  if (prefix.Size > 0) {
    AppendRows(rows, folderPath, prefix, folders, true);
    AppendRows(rows, folderPath, prefix, files, false);
  }
  body.Replace(Substring("<hv:listing/>"), rows);
}

// Whether the announced body length is one that is read: decimal digits
// only, at most LargestBody.
bool BodyLength(const Sequence& text, int& length) {
  // Eight digits reach at most 99999999, so the sum below cannot overflow an int. Leading zeros
  // count as digits, and a sign or blank is refused.
  if (text.Size < 1 || text.Size > 8)
    return false;
  length = 0;
  for (int at = 0; at < text.Size; ++at) {
    if (text.Data[at] < '0' || text.Data[at] > '9')
      return false;
    length = length * 10 + (text.Data[at] - '0');
  }
  return length <= LargestBody;
}

} // namespace

// A listening socket becomes readable when a connection waits to be accepted. A timeout and a
// failed wait both answer false.
bool IsPending(const Socket& listener, int milliseconds) {
  Platform::Native::NativeSocketWaiting waiting;
  waiting.Handle = listener.Handle;
  waiting.Wanted = Platform::Native::NativeWaitRead;
  return Platform::Native::NativeSocketWait(&waiting, 1, milliseconds) > 0;
}

// The result only says whether any bytes arrived; whether they form a whole, parsed request is
// told by complete. One timer spans header and body, so a slow sender cannot renew the limit with
// each piece.
bool Receive(Connection& connection, HttpRequest& request, int milliseconds, bool& complete) {
  request.Reserve(LargestHeader + 1);
  const System::Timer timer;
  char chunk[LargestHeader];
  int end = -1;
  while (end < 0 && request.Size < LargestHeader) {
    const int wait = timer.Remaining(milliseconds);
    const int received = wait > 0 ? connection.Socket.Receive(chunk, LargestHeader - request.Size, wait) : 0;
    if (received <= 0)
      break;
    request.Append(chunk, received);
    // The whole text is searched again after each receive, since the blank line may be split
    // between two of them.
    end = request.IndexOf("\r\n\r\n");
  }
  complete = end >= 0 && request.Parse();
  if (complete && request.ContentLength->IsActivated()) {
    int length = 0;
    complete = BodyLength(*request.ContentLength, length);
    // Body bytes that came with the header are counted first: with end 100, size 150 and length
    // 80, 46 are already there and 34 are missing. The 4 is the blank line's own length. Without a
    // Content-Length no body is awaited.
    for (int missing = length - (request.Size - end - 4); complete && missing > 0;) {
      const int wait = timer.Remaining(milliseconds);
      const int size = missing < LargestHeader ? missing : LargestHeader;
      const int received = wait > 0 ? connection.Socket.Receive(chunk, size, wait) : 0;
      if (received <= 0)
        complete = false;
      else {
        request.Append(chunk, received);
        missing -= received;
      }
    }
    // The first parse saw only what had arrived with the header, so the grown text is parsed
    // again.
    complete = complete && request.Parse();
  }
  return request.Size > 0;
}

bool ReadWhole(const Sequence& path, String& body, int size) {
  File file(path);
  return ReadFile(file, body, size);
}

void Begin(HttpResponse& response, int status) {
  if (status == StatusOk)
    response.Construct();
  else
    response.Construct(status, 1);
}

// When the page cannot be opened, the body stays as the caller passed it and the status still
// stands.
void ErrorPage(HttpResponse& response, String& body, int status, const char* page) {
  Begin(response, status);
  ReadWhole(String(page), body);
  response.ContentType->Assign("text/html");
}

// Root "www" gives "www/a.html" for both "a.html" and "/a.html". Dot segments are not examined
// here; Serve does that on its relative argument.
String Under(const char* root, const Sequence& path) {
  String joined(root);
  if (path.Size == 0 || (path.Data[0] != '/' && path.Data[0] != '\\'))
    joined.Append("/");
  joined.Append(path.Data, path.Size);
  return joined;
}

// What is read or listed is the entry the status was taken of: the path
// exactly as it stands. Normalised, a last name such as "x." or ".. " would
// become another entry's ("x", or the folder around the served one).
bool Serve(const String& path, const Sequence& relative, HttpResponse& response, String& body,
           const char* origin) {
  // The check reads relative but the lookup uses path, so path must be built from that same
  // relative text. An unconfined one is not looked up on disk.
  const FileStatus status = IsConfined(relative) ? FileStatus(path) : FileStatus();
  if (status.Exists && IsRegular(status)) {
    File file;
    file.ConstructExact(path.Data, path.Size);
    // A file that exists but cannot be opened is answered as forbidden, not reported as absent.
    if (!ReadFile(file, body, status.Size)) {
      Begin(response, StatusForbidden);
      return true;
    }
    Begin(response, StatusOk);
    response.ContentTypeOf(file);
    if (body.Size < status.Size)
      SORREL_ERROR("%s - Requested file was not read correctly.\n", origin);
    return true;
  }
  // Missing entries and other kinds, such as devices, end here.
  if (!(status.Exists && IsFolder(status)))
    return false;
  String index(path);
  if (index.Data[index.Size - 1] != '/')
    index.Append("/");
  index.Append("index.html");
  const FileStatus indexStatus(index);
  File indexFile;
  indexFile.ConstructExact(index.Data, index.Size);
  // The read comes last, so the body is filled only from a regular index.html. If that is absent,
  // is itself a folder or cannot be opened, the listing takes its place.
  if (!(indexStatus.Exists && IsRegular(indexStatus) && ReadFile(indexFile, body, indexStatus.Size)))
    Listing(path, relative, body);
  Begin(response, StatusOk);
  response.ContentType->Assign("text/html");
  return true;
}

} // namespace Sorrel::Network::HttpFiles
