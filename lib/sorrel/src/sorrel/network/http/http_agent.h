#pragma once

// HttpLink and HttpAgent: URLs fetched in the background by a pool of
// worker threads, shallowest depth first.
//
//   HttpAgent agent;
//   agent.Push(HttpLink(Url("http://127.0.0.1:8080/"), 0));
//   agent.Spawn();                      // one worker; call again for more
//   while (agent.IsBusy()) Thread::Sleep(100);
//   // the destructor stops the workers
//
// Each worker takes the next link from the shallowest queue that holds one,
// fetches it with a GET over HTTP/1.1 through a fresh HttpClient, logs the
// outcome and drops the answer; nothing is retried. With nothing queued a
// worker counts itself idle and looks again every 100 ms. The agent neither
// reads links out of pages nor queues anything itself.
//
// Every queue operation holds the Threaded lock for its whole run; fetches
// run outside it, so workers fetch in parallel. Workers run while Lock is
// claimed: the constructor claims it, the destructor releases it and then
// waits, in steps of 100 ms, until every worker has left.

#include "sorrel/network/url.h"
#include "sorrel/platform/owner_lock.h"
#include "sorrel/platform/threaded.h"
#include "sorrel/structure/array.h"
#include "sorrel/structure/list.h"

namespace Sorrel::Network {

// A URL to fetch, with the depth of the queue it goes in.
class HttpLink : public Url {
public:
  // Copied with the link; not otherwise used.
  Url Related;
  // 0 is the first queue.
  int Depth = 0;

  HttpLink() = default;
  explicit HttpLink(const Url& url, int depth = 0) : Url(url), Depth(depth) {}
  HttpLink(const HttpLink& link) = default;
  HttpLink& operator=(const HttpLink& link) = default;
  ~HttpLink() override = default;

  // Another link: the URL texts up to their fragments (the whole text
  // without one), without regard to case in COMPARE_CASELESS, exactly in
  // COMPARE_EXACT, so links that differ only in their fragment are equal.
  // Anything else: the URL's own comparison.
  int Compare(const System::Object& object, int mode) const override;
  bool Equals(const System::Object& object, int mode) const override;
  using Url::Equals;

  // The text before the fragment.
  System::Substring Unfragmented() const;
};

class HttpAgent : public System::Threaded {
public:
  // The deepest queue a link may go in.
  static constexpr int DeepestDepth = 1023;

  // Empty queues, no worker; Lock claimed by the constructing thread.
  HttpAgent();
  // Releases Lock, so every worker ends at its next look at the queues, and
  // waits for them in steps of 100 ms.
  ~HttpAgent() override;

  // Whether workers are at work or work is waiting for them: false without
  // workers, else true unless every worker is idle and nothing is queued.
  virtual bool IsBusy();
  // Queues the link at the end of the queue of its depth, adding the queues
  // up to it. A depth below 0 or above DeepestDepth adds nothing: false.
  virtual bool Push(const HttpLink& link);
  // Takes the first link of the shallowest queue that holds one into
  // `link`; an emptied queue goes when it is the deepest. False when
  // nothing is queued.
  virtual bool Pop(HttpLink& link);
  virtual bool HasQueued();
  // Whether some queued link equals the URL in COMPARE_CASELESS (see
  // HttpLink).
  virtual bool Contains(const Url& url);
  // Fetches the URL: a GET over HTTP/1.1 without "Connection", whose
  // "Referer" is the URL's text up to its last "/". Prints the plain lines
  // "HttpAgent::Process - Request: \n%s\n" and, on failure,
  // "HttpAgent::Process - Could not load url %s." and
  // "HttpAgent::Process - Response: \n%s\n".
  virtual void Process(const Url& url);

  // The worker; with a start record it prints "HttpAgent::Run - Thread
  // [%08lX] has stopped." as it ends.
  void Run(System::Thread* thread) override;

  // The number of queued links.
  int Queued();

protected:
  // Workers waiting for work.
  int Idle = 0;
  // Claimed while the agent runs.
  System::OwnerLock Lock;
  // One queue per depth, up to the deepest that holds a link.
  Structure::Array<Structure::List<HttpLink>> Queues;
};

} // namespace Sorrel::Network
