/*
 * Fetches queued links on worker threads. Push files a link under its depth, and each worker loops
 * in Run, taking a link under Guard and fetching it in Process with the lock released. Idle and
 * Queues are shared between the threads and change only under Guard. The destructor ends the loops
 * by releasing Lock and then waits for the workers to leave.
 */
#include "sorrel/network/http/http_agent.h"

#include "sorrel/network/http/http_client.h"
#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/system/console.h"

namespace Sorrel::Network {

using System::CriticalLock;
using System::Object;
using System::PrintError;
using System::Substring;
using System::Thread;

namespace {

constexpr int IdleSleep = 100;

const char* const AgentName =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.7) Gecko/20040803 Firefox/0.9.3";

} // namespace

// HttpLink

Substring HttpLink::Unfragmented() const {
  return Substring(Data, Fragment->IsActivated() ? static_cast<int>(Fragment->Data - Data) : Size);
}

int HttpLink::Compare(const Object& object, int mode) const {
  const auto* link = dynamic_cast<const HttpLink*>(&object);
  if (!link)
    return Url::Compare(object, mode);
  return Unfragmented().Compare(link->Unfragmented(), mode);
}

bool HttpLink::Equals(const Object& object, int mode) const {
  if (!dynamic_cast<const HttpLink*>(&object))
    return Url::Equals(object, mode);
  return &object == this || Compare(object, mode) == 0;
}

// HttpAgent

HttpAgent::HttpAgent() { Lock.Acquire(); }

HttpAgent::~HttpAgent() {
  Lock.Release();
  for (;;) {
    // Guard is held just for the count. Sleeping with it held would block the workers, which enter
    // it on each pass of Run before they can see that Lock is released.
    Guard.Enter();
    const int32_t workers = ChildCount();
    Guard.Leave();
    if (workers == 0)
      break;
    Thread::Sleep(IdleSleep);
  }
}

bool HttpAgent::IsBusy() {
  CriticalLock hold(&Guard);
  const int32_t workers = ChildCount();
  if (workers == 0)
    return false;
  // A worker that has not yet had its first look at the queues is not in Idle, so it counts as
  // busy.
  return Idle < workers || HasQueued();
}

bool HttpAgent::Push(const HttpLink& link) {
  if (link.Depth < 0 || link.Depth > DeepestDepth)
    return false;
  CriticalLock hold(&Guard);
  // The index of a queue is its depth: a first link of depth 2 adds queues 0, 1 and 2.
  while (Queues.Size < link.Depth + 1)
    Queues.Append(Structure::List<HttpLink>());
  return static_cast<bool>(Queues[link.Depth].Append(link));
}

bool HttpAgent::Pop(HttpLink& link) {
  CriticalLock hold(&Guard);
  for (int depth = 0; depth < Queues.Size; ++depth) {
    Structure::List<HttpLink>& queue = Queues[depth];
    if (queue.IsEmpty())
      continue;
    link = queue[0];
    queue.RemoveAt(0);
    // Only the last queue may be removed, because removing an earlier one would shift the deeper
    // queues to the wrong depth.
    if (queue.IsEmpty() && depth == Queues.Size - 1)
      Queues.RemoveAt(depth);
    return true;
  }
  return false;
}

bool HttpAgent::HasQueued() {
  // Run calls this, and Pop, with Guard already held, so Guard must allow the same thread to enter
  // again.
  CriticalLock hold(&Guard);
  for (int depth = 0; depth < Queues.Size; ++depth)
    if (!Queues[depth].IsEmpty())
      return true;
  return false;
}

int HttpAgent::Queued() {
  CriticalLock hold(&Guard);
  int count = 0;
  for (int depth = 0; depth < Queues.Size; ++depth)
    count += Queues[depth].Count;
  return count;
}

bool HttpAgent::Contains(const Url& url) {
  const HttpLink wanted(url);
  CriticalLock hold(&Guard);
  for (int depth = 0; depth < Queues.Size; ++depth)
    for (auto link = Queues[depth].Forward(); link; link.Next())
      if (link.Reference().Equals(wanted, System::COMPARE_CASELESS))
        return true;
  return false;
}

void HttpAgent::Process(const Url& url) {
  HttpResponse response;
  HttpRequest request(url, HTTP_METHOD_GET | HTTP_VERSION_1_1);
  const int slash = url.LastIndexOf("/");
  request.Referer->Assign(Substring(url.Data, slash + 1));
  request.UserAgent->Assign(AgentName);
  PrintError("HttpAgent::Process - Request: \n%.*s\n", request.Size,
             request.Data ? request.Data : "");
  HttpClient client;
  if (!client.Process(url, request, response)) {
    PrintError("HttpAgent::Process - Could not load url %.*s.\n", url.Size,
               url.Data ? url.Data : "");
    PrintError("HttpAgent::Process - Response: \n%.*s\n", response.Size,
               response.Data ? response.Data : "");
  }
}

void HttpAgent::Run(Thread* thread) {
  enum class Work { NONE, IDLE, WORKING };
  HttpLink link;
  Work state = Work::NONE;
  while (Lock.IsOwned()) {
    {
      // The look and the Pop share one hold of Guard, so no other worker can take the link in
      // between.
      CriticalLock hold(&Guard);
      if (HasQueued()) {
        // Idle changes only when the state does: a worker that stays idle over many passes is
        // counted once, and is taken off when it finds work.
        if (state == Work::IDLE)
          --Idle;
        Pop(link);
        state = Work::WORKING;
      } else if (state != Work::IDLE) {
        ++Idle;
        state = Work::IDLE;
      }
    }
    if (state == Work::IDLE)
      Thread::Sleep(IdleSleep);
    else
      Process(link);
  }
  if (thread)
    PrintError("HttpAgent::Run - Thread [%08lX] has stopped.\n",
               static_cast<unsigned long>(static_cast<uint32_t>(thread->Id)));
}

} // namespace Sorrel::Network
