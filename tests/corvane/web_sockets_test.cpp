#include "corvane/web_sockets.h"

#include "support/console_capture.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/processor_use.h"
#include "support/runtime/runtime.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

using Corvane::Desktop::WebSockets;
using Corvane::Test::Runtime;
using Sorrel::Structure::List;
using Sorrel::System::String;
using Sorrel::System::Superstring;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Text;
using Sorrel::Test::Eventually;
using Sorrel::Test::ProcessorUse;
using Sorrel::Test::ThreadCount;
using namespace std::chrono_literals;

namespace {

// How often the text occurs in the other.
int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A transport connected to a stand-in runtime.
class Connected : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.IsRunning());
    ASSERT_TRUE(transport.Connect("127.0.0.1", runtime.Port(), 0));
    ASSERT_TRUE(runtime.WaitForClients(1));
  }

  // Reads one text, waiting at most five seconds.
  std::string ReadOne() {
    String text;
    return transport.Read(text, 5000) ? Text(text) : "(nothing)";
  }

  Runtime runtime;
  WebSockets transport;
};

using ConnectedWebSocketsConcurrency = Connected;

// A listen thread as the connection's own: it waits with its flag and takes
// the texts that came, until stopped.
class TransportListener {
public:
  explicit TransportListener(WebSockets& transport) : Transport(transport) {}
  ~TransportListener() {
    Proceed = false;
    Transport.Interrupt();
  }

  int Taken() const { return Count.load(); }
  // The share of one processor that the code under test (this thread and
  // the transport's) used over 300 ms in which the thread went on waiting;
  // -1 when it ended.
  double IdleShare() {
    bool ended = false;
    const ProcessorUse idle = ProcessorUse::While(
        [&] { ended = Thread.wait_for(300ms) != std::future_status::timeout; });
    return ended ? -1 : idle.Share();
  }
  // Tells the thread to stop: true when it left within half of
  // WATCH_LIMIT, so that a lost wake-up fails instead of hiding behind the
  // watch's own limit. The texts are the test's once it did.
  bool Stop() {
    Proceed = false;
    Transport.Interrupt();
    if (Thread.wait_for(std::chrono::milliseconds(WebSockets::WATCH_LIMIT / 2)) !=
        std::future_status::ready)
      return false;
    Thread.get();
    return true;
  }
  List<String>& Texts() { return Received; }

private:
  void Run() {
    List<String> round;
    while (Proceed.load()) {
      if (!Transport.Wait(-1, &Proceed))
        continue;
      Transport.Take(round);
      while (round.Count > 0)
        Received.Append(String()).Reference().Acquire(round.RemoveAt(0).Reference());
      Count = Received.Count;
    }
  }

  WebSockets& Transport;
  std::atomic<bool> Proceed{true};
  std::atomic<int> Count{0};
  List<String> Received;
  // Last: the thread starts once the rest is made.
  std::future<void> Thread = std::async(std::launch::async, [this] { Run(); });
};

} // namespace

TEST(WebSockets, ReadWithoutATextAnswersFalseAndEmptiesTheText) {
  WebSockets transport;
  String text("stale");
  EXPECT_FALSE(transport.Read(text, 0));
  EXPECT_EQ(text.Size, 0);
  EXPECT_FALSE(transport.Read(text, 20));
  EXPECT_EQ(transport.State(), 0);
  EXPECT_FALSE(transport.IsConnected());
  EXPECT_TRUE(transport.Disconnect());
}

TEST_F(ConnectedWebSocketsConcurrency, CarriesTextsBothWaysWholeAndInOrder) {
  for (int i = 0; i < 20; ++i)
    transport.Write(String(i), 0);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(20)));
  Runtime::Texts expected;
  for (int i = 0; i < 20; ++i)
    expected.push_back(std::to_string(i));
  EXPECT_EQ(runtime.Received(), expected);

  // A text that arrived before the read is taken at once, even without limit.
  const std::string large(64 * 1024, 'l');
  const std::string fragmented(10000, 'f');
  runtime.Push(large);
  runtime.Push(fragmented, 1000);
  ASSERT_TRUE(Eventually([&] { return transport.ReadCount() == 2; }));
  String text;
  ASSERT_TRUE(transport.Read(text, -1));
  EXPECT_EQ(Text(text), large);
  EXPECT_EQ(ReadOne(), fragmented);
  EXPECT_EQ(transport.ReadCount(), 0);
  EXPECT_EQ(transport.State(), WebSockets::STATE_CREATED);
}

TEST(WebSocketsConcurrency, AFullWriteQueueWithoutAConnectionRefusesTheNextTextAndKeepsItsOwn) {
  WebSockets transport;
  ErrorCapture errors;
  for (int i = 0; i < WebSockets::WriteLimit; ++i)
    ASSERT_TRUE(transport.Write(String(i), 0)) << i;
  // Nothing connected can make room: refused at once.
  EXPECT_FALSE(transport.Write(String("refused"), 0));
  EXPECT_EQ(transport.WriteCount(), WebSockets::WriteLimit);
  EXPECT_EQ(Occurrences(errors.Text(), "WebSockets::Write - Write queue full (1000 texts) and no "
                                       "connection to empty it: text refused\n"),
            1);

  // The queue waited for a connection, every text of it.
  Runtime runtime;
  ASSERT_TRUE(transport.Connect("127.0.0.1", runtime.Port(), 0));
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(WebSockets::WriteLimit)));
  const auto received = runtime.Received();
  ASSERT_EQ(received.size(), static_cast<size_t>(WebSockets::WriteLimit));
  for (int i = 0; i < WebSockets::WriteLimit; ++i)
    ASSERT_EQ(received[static_cast<size_t>(i)], std::to_string(i));
  EXPECT_EQ(transport.WriteCount(), 0);
}

TEST_F(ConnectedWebSocketsConcurrency, AFullReadQueueHoldsThePeerBackAndLosesNothing) {
  ErrorCapture errors;
  constexpr int count = 5 * WebSockets::ReadLimit;
  runtime.Stream(count, [](size_t n) { return std::to_string(n); });
  // Nobody takes: the queue fills to its bound, and the rest waits in the
  // network and in the runtime.
  ASSERT_TRUE(Eventually([&] { return transport.ReadCount() == WebSockets::ReadLimit; }));
  // A socket left unread costs nothing while it waits, once the runtime
  // (in this process) has written what the network takes.
  std::this_thread::sleep_for(300ms);
  const ProcessorUse waiting = ProcessorUse::While([] { std::this_thread::sleep_for(300ms); });
  EXPECT_LT(waiting.Share(), 0.05);
  EXPECT_EQ(transport.ReadCount(), WebSockets::ReadLimit);
  // Taken one at a time, each making room that the runtime fills again.
  for (int n = 0; n < count; ++n) {
    ASSERT_LE(transport.ReadCount(), WebSockets::ReadLimit) << n;
    ASSERT_EQ(ReadOne(), std::to_string(n));
  }
  EXPECT_EQ(transport.ReadCount(), 0);
  EXPECT_EQ(errors.Text(), "");
}

TEST(WebSocketsConcurrency, ConnectingToAClosedPortFailsInTimeAndLeavesNoThread) {
  const int port = Sorrel::Test::ClosedPort().Port();
  const int threads = ThreadCount();
  WebSockets transport;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ErrorCapture errors;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(transport.Connect("127.0.0.1", port, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5500ms);
    EXPECT_EQ(Occurrences(errors.Text(), "WebSockets::Connect - Failed to create libwebsocket connection\n"), 1);
    EXPECT_EQ(transport.State(), WebSockets::STATE_ERROR);
    EXPECT_FALSE(transport.IsConnected());
  }
  // A thread left by each attempt would show three times; a sanitizer may
  // add one helper thread of its own along with the process's first.
  EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threads + 1; }));
}

TEST_F(ConnectedWebSocketsConcurrency, TracesEachTextAsItWasWrittenAndReceived) {
  // A client masks each frame as it writes it: the trace must show the text.
  const std::string sent = R"({"action":"x","payload":{"text":"s\u00e9nt"}})";
  const std::string pushed = R"({"action":"y","payload":{}})";
  testing::internal::CaptureStdout();
  ASSERT_TRUE(transport.Write(String(sent.c_str()), 5000));
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  runtime.Push(pushed);
  const std::string read = ReadOne();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(read, pushed);
  EXPECT_NE(printed.find("wx " + std::to_string(sent.size()) + " '" + sent + "'\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("rx " + std::to_string(pushed.size()) + " '" + pushed + "'\n"),
            std::string::npos)
      << printed;
}

TEST_F(ConnectedWebSocketsConcurrency, WriteWithoutLimitReturnsOnceItsTextIsWritten) {
  for (int i = 0; i < 5; ++i) {
    transport.Write(String("text"), -1);
    EXPECT_EQ(transport.WriteCount(), 0);
  }
  EXPECT_TRUE(runtime.WaitFor(Runtime::HasCount(5)));
}

TEST_F(ConnectedWebSocketsConcurrency, ACloseByTheRuntimeKeepsTheTextsAndReleasesEveryWaiter) {
  // Waiters that sleep when the close comes.
  auto reader = std::async(std::launch::async, [this] {
    String text;
    const bool first = transport.Read(text, -1);
    return first && Text(text) == "before" && !transport.Read(text, -1);
  });
  runtime.Push("before");
  runtime.Close();
  ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(reader.get());
  EXPECT_TRUE(transport.Wait(0));
  EXPECT_EQ(transport.State(), WebSockets::STATE_CLOSED);

  // Ended, a write only queues.
  auto writer = std::async(std::launch::async, [this] { return transport.Write(String("late"), -1); });
  ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(transport.WriteCount(), 1);

  EXPECT_TRUE(transport.Disconnect());
  EXPECT_TRUE(transport.Disconnect());
  EXPECT_EQ(transport.State(), WebSockets::STATE_CLOSED);
  EXPECT_FALSE(transport.IsConnected());
}

TEST_F(ConnectedWebSocketsConcurrency, CloseWritesWhatIsQueuedThenClosesInOrder) {
  constexpr int count = 1000;
  for (int i = 0; i < count; ++i)
    transport.Write(String(std::to_string(i).c_str()), 0);
  transport.Close(5000);
  EXPECT_EQ(transport.State(), WebSockets::STATE_CLOSED);
  EXPECT_EQ(transport.WriteCount(), 0);
  // The runtime read every text before the close frame that answered its own.
  EXPECT_EQ(runtime.ReceivedCount(), static_cast<size_t>(count));
  EXPECT_EQ(runtime.Received().back(), std::to_string(count - 1));
  EXPECT_TRUE(runtime.WaitForClients(0));

  // Ended, it closes at once.
  const auto start = std::chrono::steady_clock::now();
  transport.Close(5000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(ConnectedWebSocketsConcurrency, AWaitEndsForTextsOrForItsFlagOnceInterrupted) {
  std::atomic<bool> proceed{true};
  auto waiter = std::async(std::launch::async, [&] { return transport.Wait(-1, &proceed); });
  // A finished write wakes its writer, not a reader.
  transport.Write(String("text"), -1);
  EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
  proceed = false;
  transport.Interrupt();
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(waiter.get());

  runtime.Push("arrived");
  ASSERT_TRUE(Eventually([&] { return transport.ReadCount() == 1; }));
  EXPECT_TRUE(transport.Wait(-1, &proceed)) << "a queued text answers before the flag";
}

TEST_F(ConnectedWebSocketsConcurrency, WaitsServiceWithoutSpinningAndTheConnectionRunsWithoutThem) {
  // One request at a time, the reader servicing between them: every reply
  // comes, and a wait that catches nothing sleeps its time out.
  List<String> texts;
  for (int id = 1; id <= 50; ++id) {
    transport.Write(Superstring::Format(R"({"action":"request","messageId":%d})", id), 0);
    while (texts.Count < id && transport.Wait(5000))
      transport.Take(texts);
    ASSERT_EQ(texts.Count, id);
  }
  const ProcessorUse waiting = ProcessorUse::While([&] { EXPECT_FALSE(transport.Wait(300)); });
  EXPECT_GE(waiting.Elapsed, 0.3);
  EXPECT_LT(waiting.Elapsed, 5.0);
  EXPECT_LT(waiting.Share(), 0.05);

  // Nobody waits: texts are read and written all the same.
  runtime.Push("unattended");
  ASSERT_TRUE(Eventually([&] { return transport.ReadCount() == 1; }));
  ASSERT_TRUE(transport.Write(String("alone"), 5000));
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(51)));

  // A reader services: a text written meanwhile goes out at once, and the
  // reader still sees what comes.
  transport.Take(texts);
  auto reader = std::async(std::launch::async, [this] { return transport.Wait(-1); });
  EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
  ASSERT_TRUE(transport.Write(String("beside"), 5000));
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(52)));
  EXPECT_EQ(runtime.Received().back(), "beside");
  runtime.Push("seen");
  ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(reader.get());
  EXPECT_EQ(ReadOne(), "seen");
}

TEST_F(ConnectedWebSocketsConcurrency, ATextQueuedWhileTheSlotIsFreeGoesOutWithoutAWriter) {
  // A wait that ends leaves the service slot free for a while, and nobody
  // is woken for a text queued then: it goes out all the same once the
  // service thread takes the slot back, though no writer waits for it.
  for (size_t round = 1; round <= 20; ++round) {
    EXPECT_FALSE(transport.Wait(20));
    WebSockets::Room room(transport);
    ASSERT_NE(room.Queue(Superstring::Format("queued %zu", round)), 0u);
    ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(round))) << round;
  }
}

TEST_F(ConnectedWebSocketsConcurrency, DisconnectingReleasesAReaderThatServices) {
  auto reader = std::async(std::launch::async, [this] { return transport.Wait(-1); });
  EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
  EXPECT_TRUE(transport.Disconnect());
  ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(reader.get());
  EXPECT_TRUE(WebSockets::IsEnded(transport.State()));
}

TEST_F(ConnectedWebSocketsConcurrency, AMessageOverTheLimitIsDiscardedAndEndsInError) {
  ErrorCapture errors;
  runtime.Push(std::string(WebSockets::MESSAGE_LIMIT + 1, 'x'));
  EXPECT_TRUE(transport.Wait(10000));
  EXPECT_EQ(transport.State(), WebSockets::STATE_ERROR);
  EXPECT_TRUE(runtime.WaitForClients(0));
  EXPECT_EQ(transport.ReadCount(), 0);
  EXPECT_EQ(Occurrences(errors.Text(), "WebSockets::Protocol - Message over 16777216 bytes discarded\n"), 1);
}

TEST_F(ConnectedWebSocketsConcurrency, ConnectingAgainReplacesTheConnection) {
  const int threads = ThreadCount();
  ASSERT_TRUE(transport.Connect("127.0.0.1", runtime.Port(), 0));
  EXPECT_TRUE(runtime.WaitForClients(1));
  EXPECT_EQ(transport.State(), WebSockets::STATE_CREATED);
  runtime.Push("again");
  EXPECT_EQ(ReadOne(), "again");
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads; }));

  const auto start = std::chrono::steady_clock::now();
  transport.Disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(runtime.WaitForClients(0));
}

TEST_F(ConnectedWebSocketsConcurrency, AMessageCutOffWithTheConnectionIsNotTheStartOfTheNext) {
  testing::internal::CaptureStdout();
  const std::string piece = R"({"action":"cut off)";
  runtime.PushUnfinished(piece);
  String text;
  EXPECT_FALSE(transport.Read(text, 1000));
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_NE(printed.find("rx " + std::to_string(piece.size()) + " '" + piece + "'\n"),
            std::string::npos)
      << printed;

  ASSERT_TRUE(transport.Connect("127.0.0.1", runtime.Port(), 0));
  ASSERT_TRUE(runtime.WaitForClients(1));
  runtime.Push("whole");
  EXPECT_EQ(ReadOne(), "whole");
}

TEST_F(ConnectedWebSocketsConcurrency, AWatchingListenerGetsEveryTextWhileOtherThreadsWrite) {
  // The listen thread's wait (given a flag) watches the socket while the
  // slot is free: writers write themselves, large texts that the socket
  // takes in pieces too, and every text that comes reaches the watcher,
  // which costs nothing while nothing comes and leaves when told.
  TransportListener listener(transport);
  // One request at a time, then bursts that do not wait for their texts.
  for (int id = 1; id <= 200; ++id) {
    transport.Write(Superstring::Format(R"({"action":"request","messageId":%d})", id), 0);
    ASSERT_TRUE(Eventually([&] { return listener.Taken() == id; })) << id;
  }
  for (int burst = 1; burst <= 10; ++burst) {
    for (int id = 1; id <= 30; ++id)
      transport.Write(Superstring::Format(R"({"action":"request","messageId":%d})", id), 0);
    ASSERT_TRUE(Eventually([&] { return listener.Taken() == 200 + 30 * burst; })) << burst;
  }
  const std::string large(4 * 1024 * 1024, 'w');
  for (size_t round = 1; round <= 3; ++round)
    ASSERT_TRUE(transport.Write(String(large.data(), static_cast<int>(large.size())), 10000));
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(503)));
  for (size_t index = 500; index < 503; ++index)
    EXPECT_EQ(runtime.Received()[index].size(), large.size()) << index;
  runtime.Push(std::string(4 * 1024 * 1024, 'p'));
  runtime.Push("after");
  ASSERT_TRUE(Eventually([&] { return listener.Taken() == 502; }));

  const double share = listener.IdleShare();
  EXPECT_GE(share, 0);
  EXPECT_LT(share, 0.05);
  ASSERT_TRUE(listener.Stop());
  ASSERT_EQ(listener.Texts().Count, 502);
  EXPECT_EQ(listener.Texts()[500].Size, 4 * 1024 * 1024);
  EXPECT_EQ(Text(listener.Texts()[501]), "after");

  // A watcher that stopped leaves the connection to the service thread.
  runtime.Push("unattended");
  EXPECT_TRUE(Eventually([&] { return transport.ReadCount() == 1; }));
}

TEST_F(ConnectedWebSocketsConcurrency, AListenerServicingAMessageUnderWayLetsOthersWriteAndLeaves) {
  // While the rest of a message is due the listen thread services instead
  // of watching: it costs nothing while the rest does not come, the texts
  // other threads write still go out, and Interrupt still releases it.
  testing::internal::CaptureStdout();
  TransportListener listener(transport);
  const std::string piece = R"({"action":"under way)";
  runtime.PushUnfinished(piece);

  const double share = listener.IdleShare();
  EXPECT_GE(share, 0);
  EXPECT_LT(share, 0.05);
  ASSERT_TRUE(transport.Write(String(R"({"action":"waited"})"), 5000));
  transport.Write(String(R"({"action":"left"})"), 0);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(2)));

  ASSERT_TRUE(listener.Stop());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("rx " + std::to_string(piece.size()) + " '" + piece + "'\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(listener.Texts().Count, 0);
}

TEST_F(ConnectedWebSocketsConcurrency, DisconnectingReleasesAWatchingListener) {
  std::atomic<bool> proceed{true};
  auto listener = std::async(std::launch::async, [&] { return transport.Wait(-1, &proceed); });
  EXPECT_EQ(listener.wait_for(50ms), std::future_status::timeout);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(transport.Disconnect());
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(WebSockets::WATCH_LIMIT / 2));
  ASSERT_EQ(listener.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(listener.get());
  EXPECT_TRUE(WebSockets::IsEnded(transport.State()));
}
