#include "corvane/corvane_bus.h"
#include "corvane/corvane_conn.h"
#include "corvane/corvane_task.h"
#include "corvane/corvane_win.h"

#include "support/console_capture.h"
#include "support/process.h"
#include "support/ready_runtime.h"
#include "support/receive_mode.h"
#include "support/runtime/runtime.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using Corvane::Desktop::WebSockets;
using Corvane::Test::ReceiveMode;
using Corvane::Test::Runtime;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using namespace std::chrono_literals;

// Floods through one connection handle, more than either queue of the
// transport holds: nothing the adapter accepted may be lost, reordered or
// cut, neither queue may grow past its bound, and nothing may deadlock,
// whether the caller polls or the listen thread runs the receive steps.

namespace {

// The sanitizer trees run a tenth of each flood.
constexpr int FloodScale = Sorrel::Test::UNDER_SANITIZER ? 10 : 1;

// Sends the standard output to /dev/null while it lives: the adapter traces
// every text there, and a flood's trace would only cost time.
class FloodOutputDiscarded {
public:
  FloodOutputDiscarded() {
    std::fflush(stdout);
    Saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::close(null);
    }
  }
  ~FloodOutputDiscarded() {
    std::fflush(stdout);
    if (Saved >= 0) {
      ::dup2(Saved, STDOUT_FILENO);
      ::close(Saved);
    }
  }
  FloodOutputDiscarded(const FloodOutputDiscarded&) = delete;
  FloodOutputDiscarded& operator=(const FloodOutputDiscarded&) = delete;

private:
  int Saved = -1;
};

// The n-th message published by publisher `who`, as handed over (it needs
// no escaping) and as the runtime must read it under the message id.
std::string FloodPublished(int who, int n) { return "w" + std::to_string(who) + " " + std::to_string(n); }

std::string FloodRequest(const std::string& message, int id) {
  return R"({"action":"publish-message","messageId":)" + std::to_string(id) +
         R"(,"payload":{"message":")" + message + R"(","topic":"t"}})";
}

// The n-th text the runtime pushes, and the message the bus function must be
// told of it.
std::string FloodPush(size_t n) {
  return R"({"action":"process-message","payload":{"message":"m )" + std::to_string(n) +
         R"(","sourceUuid":"s","topic":"t"}})";
}

std::string FloodTold(size_t n) { return "s t \"m " + std::to_string(n) + "\""; }

std::string FloodAcknowledgement(int64_t id) {
  return R"({"action":"ack","correlationId":)" + std::to_string(id) +
         R"(,"payload":{"success":true}})";
}

// A task's completion, as its function was told it.
struct FloodCompletion {
  std::atomic<int> Flags{0};
  std::atomic<int64_t> Sequence{0};
  std::atomic<int> Calls{0};
};

int FloodTaskDone(corvane_task* task, int flags, int64_t, int64_t sequence, const char*, int) {
  auto* done = static_cast<FloodCompletion*>(corvane_task_context(task));
  done->Flags = flags;
  done->Sequence = sequence;
  ++done->Calls;
  return 0;
}

// A connection handle READY on a stand-in runtime with a bus handle and a
// window handle; the receive steps run as the mode says. A thread of its
// own samples the transport's queues throughout.
class FloodOnRuntime : public ::testing::TestWithParam<std::tuple<std::string, ReceiveMode>> {
protected:
  void SetUp() override {
    ASSERT_NE(conn, nullptr);
    corvane_conn_listen(conn, &Traffic);
    // The handle listens to its connection as corvane_conn_connect makes it.
    conn->Connection->Listeners.Insert(conn);
    ASSERT_TRUE(Corvane::Test::MakeReady(*conn->Connection, runtime));
    bus = corvane_bus_create(conn, this);
    win = corvane_win_create(conn, "u", "n");
    HeapAtStart = Sorrel::Test::HeapBytes();
    Sampler = std::thread([this] {
      while (!Sampled.load()) {
        Look();
        std::this_thread::sleep_for(2ms);
      }
    });
    if (!Polling())
      corvane_conn_start(conn);
  }
  void TearDown() override {
    Sampled = true;
    if (Sampler.joinable())
      Sampler.join();
    corvane_conn_stop(conn);
    corvane_conn_join(conn);
    corvane_win_destroy(win);
    corvane_bus_destroy(bus);
    corvane_conn_destroy(conn);
    EXPECT_LE(HighestRead.load(), WebSockets::ReadLimit);
    EXPECT_LE(HighestWrite.load(), WebSockets::WriteLimit);
    EXPECT_EQ(Faults(), "");
  }

  bool Polling() const { return std::get<1>(GetParam()) == ReceiveMode::POLLING; }

  // Raises the highest value seen to the one seen now.
  template <typename T> static void Raise(std::atomic<T>& highest, T now) {
    for (T seen = highest.load(); now > seen && !highest.compare_exchange_weak(seen, now);)
      ;
  }

  // Records the queues' sizes and the heap's as they are now.
  void Look() {
    WebSockets& transport = conn->Connection->Transport;
    Raise(HighestRead, transport.ReadCount());
    Raise(HighestWrite, transport.WriteCount());
    Raise(HighestHeap, Sorrel::Test::HeapBytes());
  }

  // How much the heap grew over its size at the start, at the most; for
  // floods in which the runtime keeps nothing of what it sends or reads.
  long HeapGrowth() const { return HighestHeap.load() - HeapAtStart; }

  // Runs receive steps when the test polls, until the condition holds or
  // the limit passes.
  bool Drive(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    return Sorrel::Test::Eventually(
        [&] {
          if (Polling())
            corvane_conn_poll(conn);
          return condition();
        },
        limit);
  }

  // Records the first thing a callback found wrong.
  void Fault(const std::string& what) {
    std::lock_guard<std::mutex> hold(Guard);
    if (Wrong.empty())
      Wrong = what;
  }
  std::string Faults() {
    std::lock_guard<std::mutex> hold(Guard);
    return Wrong;
  }

  // The acknowledgements must come in the order of their ids, from 1: ids
  // reach the transport in their order, and the runtime answers in the
  // order it reads.
  static int Traffic(corvane_conn* conn, int direction, const char* bytes, int length) {
    auto* self = static_cast<FloodOnRuntime*>(corvane_conn_context(conn));
    if (direction != CORVANE_CONN_RECEIVED)
      return 1;
    const std::string text(bytes, static_cast<size_t>(length));
    if (Runtime::Action(text) == "ack") {
      const int64_t id = self->AcksHeard.load() + 1;
      if (text != FloodAcknowledgement(id))
        self->Fault("acknowledgement " + std::to_string(id) + ": " + text);
      self->AcksHeard = id;
    }
    return 1;
  }

  // The pushed messages must come whole and in order; every thousandth
  // keeps the receive step for a millisecond, and the Reaction runs on
  // each before it counts as heard.
  static int Heard(void* context, const char* uuid, const char* topic, const char* message,
                   int length) {
    auto* self = static_cast<FloodOnRuntime*>(context);
    const size_t n = self->MessagesHeard.load();
    const std::string told =
        std::string(uuid) + " " + topic + " " + std::string(message, static_cast<size_t>(length));
    if (told != FloodTold(n))
      self->Fault("message " + std::to_string(n) + ": " + told);
    if (self->conn->Connection->Transport.ReadCount() > WebSockets::ReadLimit)
      self->Fault("read queue over its bound at message " + std::to_string(n));
    if (n % 1000 == 999)
      std::this_thread::sleep_for(1ms);
    if (self->Reaction)
      self->Reaction(n);
    self->MessagesHeard = n + 1;
    return 0;
  }

  // Publishes messages `first` to `first + count - 1` of publisher `who`;
  // the ids it got, in order (0 for a refused one).
  std::vector<int> Publish(int who, int count, int first = 0) {
    std::vector<int> ids;
    ids.reserve(static_cast<size_t>(count));
    for (int n = first; n < first + count; ++n) {
      const std::string message = FloodPublished(who, n);
      ids.push_back(corvane_bus_publish(bus, "t", message.data(), static_cast<int>(message.size())));
    }
    return ids;
  }

  // Checks that the runtime read each of the publications once, with its
  // id, and the requests in the order of their ids.
  void ExpectRead(const std::vector<std::pair<std::string, int>>& publications, size_t requests) {
    const Runtime::Texts read = runtime.Received();
    ASSERT_EQ(read.size(), requests);
    int64_t last = 0;
    for (const std::string& text : read) {
      int64_t id = 0;
      ASSERT_TRUE(Runtime::MessageId(text, id)) << text;
      ASSERT_EQ(id, last + 1) << text;
      last = id;
    }
    for (const auto& [message, id] : publications) {
      ASSERT_GT(id, 0) << message;
      ASSERT_EQ(read[static_cast<size_t>(id - 1)], FloodRequest(message, id));
    }
  }

public:
  // The cases of the table.
  void TightPublishes();
  void PublishersWithWindowActions();
  void AnActionThenPublishes();
  void Pushes();
  void CallbacksThatPublishAndSync();
  void AStalledRuntime();

protected:
  Runtime runtime;
  corvane_conn* conn = corvane_conn_create("app", "", runtime.Port(), this);
  corvane_bus* bus = nullptr;
  corvane_win* win = nullptr;
  std::atomic<int64_t> AcksHeard{0};
  std::atomic<size_t> MessagesHeard{0};
  std::function<void(size_t)> Reaction;

private:
  std::thread Sampler;
  std::atomic<bool> Sampled{false};
  std::atomic<int> HighestRead{0};
  std::atomic<int> HighestWrite{0};
  long HeapAtStart = 0;
  std::atomic<long> HighestHeap{0};
  std::mutex Guard;
  std::string Wrong;
};

void FloodOnRuntime::TightPublishes() {
  const int count = 100000 / FloodScale;
  std::vector<int> ids;
  {
    const FloodOutputDiscarded quiet;
    ids = Publish(0, count);
    ASSERT_TRUE(Drive([&] { return AcksHeard.load() == count; }, 20s))
        << AcksHeard.load() << " of " << count << " acknowledgements heard";
  }
  std::vector<std::pair<std::string, int>> publications;
  for (int n = 0; n < count; ++n) {
    ASSERT_EQ(ids[static_cast<size_t>(n)], n + 1);
    publications.emplace_back(FloodPublished(0, n), n + 1);
  }
  ExpectRead(publications, static_cast<size_t>(count));
}

void FloodOnRuntime::PublishersWithWindowActions() {
  constexpr int publishers = 6;
  const int each = 3000 / FloodScale;
  constexpr int actionsEach = 5;
  std::vector<std::vector<int>> ids(publishers);
  std::vector<FloodCompletion> completions(publishers * actionsEach);
  {
    const FloodOutputDiscarded quiet;
    std::vector<std::thread> threads;
    for (int who = 0; who < publishers; ++who)
      threads.emplace_back([&, who] {
        for (int action = 0; action < actionsEach; ++action) {
          // An action waited for, among the publications: the waiting
          // thread gets its acknowledgement also while the read queue is
          // full of the others'.
          corvane_task* told =
              corvane_task_create_ack(&FloodTaskDone, &completions[who * actionsEach + action]);
          corvane_task* task = corvane_win_maximize(win, told);
          corvane_task_sync(task);
          corvane_task_destroy(task);
          corvane_task_destroy(told);
          const std::vector<int> some =
              Publish(who, each / actionsEach, static_cast<int>(ids[who].size()));
          ids[who].insert(ids[who].end(), some.begin(), some.end());
        }
      });
    for (std::thread& thread : threads)
      thread.join();
    const int64_t requests = publishers * (each / actionsEach * actionsEach + actionsEach);
    ASSERT_TRUE(Drive([&] { return AcksHeard.load() == requests; }, 20s))
        << AcksHeard.load() << " of " << requests << " acknowledgements heard";
  }
  std::set<int64_t> sequences;
  for (const FloodCompletion& done : completions) {
    EXPECT_EQ(done.Calls.load(), 1);
    EXPECT_EQ(done.Flags.load(), CORVANE_ACK_ACTION | CORVANE_ACK_SUCCESS);
    EXPECT_TRUE(sequences.insert(done.Sequence.load()).second) << done.Sequence.load();
  }
  std::vector<std::pair<std::string, int>> publications;
  for (int who = 0; who < publishers; ++who)
    for (size_t n = 0; n < ids[static_cast<size_t>(who)].size(); ++n)
      publications.emplace_back(FloodPublished(who, static_cast<int>(n)), ids[static_cast<size_t>(who)][n]);
  ExpectRead(publications, publications.size() + completions.size());
}

void FloodOnRuntime::AnActionThenPublishes() {
  constexpr int rounds = 10;
  const int each = 3000 / FloodScale;
  std::vector<FloodCompletion> completions(rounds);
  std::vector<std::pair<std::string, int>> publications;
  {
    const FloodOutputDiscarded quiet;
    for (int round = 0; round < rounds; ++round) {
      corvane_task* told = corvane_task_create_ack(&FloodTaskDone, &completions[round]);
      corvane_task* task = corvane_win_maximize(win, told);
      corvane_task_async(task);
      const std::vector<int> ids = Publish(round, each);
      for (int n = 0; n < each; ++n)
        publications.emplace_back(FloodPublished(round, n), ids[static_cast<size_t>(n)]);
      // The listen thread completes it while this thread waits; a caller
      // that polls completes it itself.
      if (!Polling()) {
        EXPECT_EQ(corvane_task_wait(task, 20000), 0) << round;
      }
      ASSERT_TRUE(Drive([&] { return completions[round].Calls.load() == 1; }))
          << "the action of round " << round << " is still pending";
      corvane_task_destroy(task);
      corvane_task_destroy(told);
    }
    ASSERT_TRUE(Drive([&] { return AcksHeard.load() == rounds * (each + 1); }));
  }
  for (const FloodCompletion& done : completions)
    EXPECT_EQ(done.Flags.load(), CORVANE_ACK_ACTION | CORVANE_ACK_SUCCESS);
  ExpectRead(publications, publications.size() + rounds);
}

void FloodOnRuntime::Pushes() {
  const size_t count = (Polling() ? 200000u : 1000000u) / FloodScale;
  EXPECT_EQ(corvane_bus_subscribe(bus, "*", "t", &Heard), 0);
  const FloodOutputDiscarded quiet;
  runtime.Stream(count, &FloodPush);
  ASSERT_TRUE(Drive([&] { return MessagesHeard.load() == count; }, 20s))
      << MessagesHeard.load() << " of " << count << " messages told";
  ASSERT_TRUE(Drive([&] { return AcksHeard.load() == 1; }));
  // The runtime makes each text as it writes it: what the heap holds of
  // the flood is the client's, at most both bounds' worth. Kept whole, even
  // the texts of the sanitizers' shorter flood would take more than this.
  EXPECT_LT(HeapGrowth(), 8L << 20);
}

void FloodOnRuntime::CallbacksThatPublishAndSync() {
  // Each message told publishes one; every thousandth also runs an action
  // with corvane_task_sync, which does not wait inside a callback.
  const size_t count = 20000u / FloodScale;
  const size_t actions = count / 1000;
  std::vector<FloodCompletion> completions(actions);
  std::vector<corvane_task*> kept;
  std::vector<int> ids;
  ConsoleCounts counts;
  Reaction = [&](size_t n) {
    const std::string message = FloodPublished(0, static_cast<int>(n));
    ids.push_back(corvane_bus_publish(bus, "t", message.data(), static_cast<int>(message.size())));
    if (n % 1000 == 0) {
      corvane_task* told = corvane_task_create_ack(&FloodTaskDone, &completions[n / 1000]);
      corvane_task* task = corvane_win_maximize(win, told);
      corvane_task_sync(task);
      corvane_task_destroy(task);
      // The acknowledgement still reaches the function while the handle
      // lives: it goes once the flood is over.
      kept.push_back(told);
    }
  };
  EXPECT_EQ(corvane_bus_subscribe(bus, "*", "t", &Heard), 0);
  {
    const FloodOutputDiscarded quiet;
    runtime.Stream(count, &FloodPush);
    ASSERT_TRUE(Drive([&] { return MessagesHeard.load() == count; }, 20s))
        << MessagesHeard.load() << " of " << count << " messages told";
    ASSERT_TRUE(Drive([&] { return AcksHeard.load() == static_cast<int64_t>(1 + count + actions); }))
        << AcksHeard.load() << " acknowledgements heard";
  }
  for (corvane_task* told : kept)
    corvane_task_destroy(told);
  for (const FloodCompletion& done : completions)
    EXPECT_EQ(done.Flags.load(), CORVANE_ACK_ACTION | CORVANE_ACK_SUCCESS);
  EXPECT_EQ(counts.Warnings(), static_cast<int64_t>(actions));
  EXPECT_EQ(counts.Errors(), 0);
  // Requests: the subscription, then the publications and actions in the
  // order the callbacks sent them.
  std::vector<std::pair<std::string, int>> publications;
  for (size_t n = 0; n < ids.size(); ++n)
    publications.emplace_back(FloodPublished(0, static_cast<int>(n)), ids[n]);
  ASSERT_EQ(ids.size(), count);
  ExpectRead(publications, 1 + count + actions);
}

void FloodOnRuntime::AStalledRuntime() {
  // Texts long enough to fill the socket's buffers soon: then the write
  // queue fills, and the next publication waits for room in vain.
  const std::string filler(10000, 'f');
  runtime.Stall(true);
  ErrorCapture errors;
  std::vector<std::pair<std::string, int>> publications;
  std::chrono::steady_clock::duration waited{};
  {
    const FloodOutputDiscarded quiet;
    for (int n = 0;; ++n) {
      ASSERT_LT(n, 100000) << "nothing was refused";
      const std::string message = filler + std::to_string(n);
      const auto start = std::chrono::steady_clock::now();
      const int id = corvane_bus_publish(bus, "t", message.data(), static_cast<int>(message.size()));
      if (id == 0) {
        waited = std::chrono::steady_clock::now() - start;
        break;
      }
      ASSERT_EQ(id, n + 1);
      publications.emplace_back(message, id);
    }
  }
  EXPECT_GE(waited, std::chrono::milliseconds(WebSockets::ROOM_LIMIT - 100));
  // A window action refused so completes as one that was not sent.
  FloodCompletion refused;
  corvane_task* told = corvane_task_create_ack(&FloodTaskDone, &refused);
  corvane_task* task = corvane_win_maximize(win, told);
  corvane_task_async(task);
  EXPECT_EQ(refused.Calls.load(), 1);
  EXPECT_EQ(refused.Flags.load(), CORVANE_ACK_IGNORED);
  EXPECT_EQ(refused.Sequence.load(), 0);
  corvane_task_destroy(task);
  corvane_task_destroy(told);
  const std::string refusal =
      "WebSockets::Write - Write queue full (1000 texts) for 5000 ms: text refused\n";
  const std::string& text = errors.Text();
  size_t lines = 0;
  for (size_t at = text.find(refusal); at != std::string::npos; at = text.find(refusal, at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << text;

  // Read again, the runtime gets what was accepted, and the refused
  // requests took no id.
  runtime.Stall(false);
  const std::string after = "after";
  const int id = corvane_bus_publish(bus, "t", after.data(), static_cast<int>(after.size()));
  EXPECT_EQ(id, static_cast<int>(publications.size()) + 1);
  publications.emplace_back(after, id);
  const FloodOutputDiscarded quiet;
  ASSERT_TRUE(Drive([&] { return AcksHeard.load() == static_cast<int64_t>(publications.size()); }));
  ExpectRead(publications, publications.size());
}

using FloodCase = void (FloodOnRuntime::*)();

const std::vector<std::pair<std::string, FloodCase>>& FloodCases() {
  static const std::vector<std::pair<std::string, FloodCase>> cases{
      {"TightPublishes", &FloodOnRuntime::TightPublishes},
      {"PublishersWithWindowActions", &FloodOnRuntime::PublishersWithWindowActions},
      {"AnActionThenPublishes", &FloodOnRuntime::AnActionThenPublishes},
      {"Pushes", &FloodOnRuntime::Pushes},
      {"CallbacksThatPublishAndSync", &FloodOnRuntime::CallbacksThatPublishAndSync},
      {"AStalledRuntime", &FloodOnRuntime::AStalledRuntime},
  };
  return cases;
}

std::vector<std::string> FloodCaseNames() {
  std::vector<std::string> names;
  for (const auto& [name, run] : FloodCases())
    names.push_back(name);
  return names;
}

std::string FloodName(const ::testing::TestParamInfo<std::tuple<std::string, ReceiveMode>>& info) {
  return std::get<0>(info.param) + Corvane::Test::ReceiveModeText(std::get<1>(info.param));
}

} // namespace

using CFloodConcurrency = FloodOnRuntime;

TEST_P(CFloodConcurrency, LosesNothingAndStaysWithinTheQueuesBounds) {
  for (const auto& [name, run] : FloodCases())
    if (name == std::get<0>(GetParam()))
      (this->*run)();
}

INSTANTIATE_TEST_SUITE_P(Streams, CFloodConcurrency,
                         ::testing::Combine(::testing::ValuesIn(FloodCaseNames()),
                                            ::testing::Values(ReceiveMode::POLLING,
                                                              ReceiveMode::LISTENING)),
                         FloodName);
