/*
 * Checks the order and growth of the agent's link queues on one thread, then its fetching with
 * workers against a local HTTP peer. The queue tests never call Spawn, so nothing but the test
 * takes links and each count is exact. The worker tests push their links before they spawn, then
 * poll with Eventually, because the workers finish in their own time. There the peer is declared
 * before the agent and so outlives it.
 */
#include "sorrel/network/http/http_agent.h"

#include "support/console_capture.h"
#include "support/python_peer.h"
#include "support/temporary_folder.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace Sorrel::Test {
namespace {

using Network::HttpAgent;
using Network::HttpLink;
using Network::Url;

// Shows the queues.
class OpenAgent : public HttpAgent {
public:
  // Counts queues, not links: there is one for each depth from 0, so a single link of depth 3
  // makes this 4.
  int QueueCount() { return Queues.Size; }
};

HttpLink Link(const char* url, int depth) { return HttpLink(Url(url), depth); }

TEST(HttpAgent, QueuesGrowToTheDeepestLinkAndShrinkFromTheEnd) {
  OpenAgent agent;
  EXPECT_TRUE(agent.Push(Link("http://h/deep", 3)));
  EXPECT_EQ(agent.QueueCount(), 4);
  EXPECT_TRUE(agent.Push(Link("http://h/one", 1)));
  EXPECT_TRUE(agent.Push(Link("http://h/two", 1)));
  EXPECT_EQ(agent.Queued(), 3);

  // Shallowest first, in queue order; an emptied middle queue stays.
  HttpLink link;
  for (const char* expected : {"http://h/one", "http://h/two"}) {
    ASSERT_TRUE(agent.Pop(link));
    EXPECT_EQ(Text(link), expected);
    EXPECT_EQ(link.Depth, 1);
  }
  EXPECT_EQ(agent.QueueCount(), 4);
  ASSERT_TRUE(agent.Pop(link));
  EXPECT_EQ(Text(link), "http://h/deep");
  // The depth 3 link was the only one in the last queue, so that queue goes and the count falls
  // from 4 to 3. The lower queues are empty too, yet this pop leaves them.
  EXPECT_EQ(agent.QueueCount(), 3);
  EXPECT_FALSE(agent.Pop(link));
  EXPECT_FALSE(agent.HasQueued());
}

TEST(HttpAgent, RefusesDepthsOutsideItsQueues) {
  OpenAgent agent;
  EXPECT_FALSE(agent.Push(Link("http://h/", -1)));
  EXPECT_FALSE(agent.Push(Link("http://h/", HttpAgent::DeepestDepth + 1)));
  // A refused push must leave the queues as they were, so neither attempt has created one.
  EXPECT_EQ(agent.QueueCount(), 0);
  EXPECT_TRUE(agent.Push(Link("http://h/", HttpAgent::DeepestDepth)));
  EXPECT_EQ(agent.QueueCount(), HttpAgent::DeepestDepth + 1);
}

TEST(HttpAgent, ContainsIgnoresTheFragmentAndCase) {
  HttpAgent agent;
  agent.Push(Link("http://h/page#top", 0));
  EXPECT_TRUE(agent.Contains(Url("http://h/page#bottom")));
  EXPECT_TRUE(agent.Contains(Url("http://h/page")));
  EXPECT_TRUE(agent.Contains(Url("HTTP://H/PAGE")));
  EXPECT_FALSE(agent.Contains(Url("http://h/other#top")));
  // Without workers nothing is busy, queued links or not.
  EXPECT_FALSE(agent.IsBusy());
}

TEST(HttpAgentConcurrency, OneWorkerFetchesTheShallowestLinkFirst) {
  PythonPeer peer;
  ASSERT_NE(peer.Port(), 0);
  ErrorCapture capture;
  {
    HttpAgent agent;
    ASSERT_TRUE(agent.Push(HttpLink(Url(peer.Url("/deep").c_str()), 2)));
    ASSERT_TRUE(agent.Push(HttpLink(Url(peer.Url("/ok").c_str()), 0)));
    // Both links must be queued before the worker starts. An earlier Spawn could let it take
    // "/deep" before "/ok" was there to be preferred.
    agent.Spawn();
    EXPECT_TRUE(Eventually([&] { return peer.Requests().size() == 2; }));
    // The peer can have read the second request while the worker still handles its answer, so the
    // test also waits for the agent to fall idle.
    EXPECT_TRUE(Eventually([&] { return !agent.IsBusy(); }));
  }
  const std::vector<std::string> requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].substr(0, 18), "GET /ok HTTP/1.1\r\n");
  EXPECT_EQ(requests[1].substr(0, 20), "GET /deep HTTP/1.1\r\n");
  EXPECT_EQ(requests[0].find("Connection"), std::string::npos);
  EXPECT_NE(requests[0].find("Referer: " + peer.Url("/") + "\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("Firefox/0.9.3\r\n"), std::string::npos);
}

TEST(HttpAgentConcurrency, FetchesFromAKeepAliveServerAndStopsPromptly) {
  TemporaryFolder folder;
  folder.Write("index.txt", "kept");
  PythonPeer server(folder.Path(), "HTTP/1.1");
  ASSERT_NE(server.Port(), 0);
  ErrorCapture capture;
  auto agent = std::make_unique<HttpAgent>();
  agent->Push(HttpLink(Url(server.Url("/index.txt").c_str()), 0));
  agent->Spawn();
  agent->Spawn();
  EXPECT_TRUE(Eventually([&] { return !agent->IsBusy(); }, std::chrono::seconds(10)));
  const auto start = std::chrono::steady_clock::now();
  // Only the destructor runs between the two clock readings. The log is read after it, when the
  // agent is gone.
  agent.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  const std::string log = capture.Text();
  EXPECT_EQ(log.find("Could not load"), std::string::npos) << log;
  EXPECT_NE(log.find("HttpAgent::Run - Thread ["), std::string::npos);
}

} // namespace
} // namespace Sorrel::Test
