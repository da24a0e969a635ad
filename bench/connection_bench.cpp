// Request→acknowledgement round trips against the stand-in runtime, through
// the adapter's Connection and through a bare libwebsockets client: one
// request at a time (latency) and 1,000 in flight (throughput).
//
// The adapter's receive steps run in two ways: on the benchmark's own thread
// (Run, as a caller that polls) and on the connection's listen thread, which
// hands each acknowledgement on to the waiting thread. The bare client hands
// its texts from its service thread to the benchmark's thread, like the
// first.
//
// The adapter traces every text it sends and receives on the standard
// output; that goes to /dev/null here, and the table to the error stream.

#include "corvane/connection.h"
#include "corvane/message.h"

#include "support/runtime/raw_client.h"
#include "support/runtime/runtime.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Corvane::Desktop::Connection;
using Corvane::Desktop::Message;
using Corvane::Desktop::MessageFilter;
using Corvane::Desktop::Payload;
using Corvane::Desktop::Value;
using Corvane::Desktop::WebSockets;
using Corvane::Test::RawClient;
using Corvane::Test::Runtime;
using Sorrel::System::String;

constexpr int IN_FLIGHT = 1000;

Runtime& SharedRuntime() {
  static Runtime runtime;
  return runtime;
}

// Counts the acknowledgements that reach the filters, and wakes a thread
// once the number it waits for has come.
class Acknowledgements : public MessageFilter {
public:
  int32_t OnMessage(Message& message) override {
    if (!message[String("action")].Equals("ack", 3))
      return 1;
    std::lock_guard<std::mutex> hold(Guard);
    if (++Count == Target)
      Arrived.notify_all();
    return 0;
  }
  int64_t Seen() {
    std::lock_guard<std::mutex> hold(Guard);
    return Count;
  }
  bool WaitFor(int64_t count) {
    std::unique_lock<std::mutex> hold(Guard);
    Target = count;
    return Arrived.wait_for(hold, std::chrono::seconds(10), [&] { return Count >= count; });
  }

private:
  std::mutex Guard;
  std::condition_variable Arrived;
  int64_t Count = 0;
  int64_t Target = 0;
};

// The adapter: a connection whose transport is open and whose status is
// READY (authorisation is not what is measured).
class Adapter {
public:
  explicit Adapter(bool listening) : Listening(listening) {
    Link.Filters.Insert(&Acks);
    Request.Set(String("topic"), Value(String("bench")));
    Request.Set(String("message"), Value(String("hello")));
    Request.Construct();
  }
  ~Adapter() {
    Link.Stop();
    Link.Join();
  }

  bool Open() {
    if (!Link.Transport.Connect("127.0.0.1", SharedRuntime().Port(), 0))
      return false;
    Link.SetStatus(Connection::READY);
    if (Listening)
      Link.Start();
    return true;
  }

  // Sends the requests and returns once all are acknowledged.
  bool Exchange(int count) {
    const int64_t target = Acks.Seen() + count;
    for (int i = 0; i < count; ++i)
      Link.Send(Action, Request, 0);
    if (Listening)
      return Acks.WaitFor(target);
    while (Acks.Seen() < target) {
      if (WebSockets::IsEnded(Link.Transport.State()))
        return false;
      Link.Run(1000);
    }
    return true;
  }

private:
  bool Listening;
  Connection Link{String("bench"), String(), 0};
  Acknowledgements Acks;
  String Action{"publish-message"};
  Payload Request;
};

// The bare client sends the same envelopes, numbered the same way.
class Bare {
public:
  bool Open() { return Client.Connect(SharedRuntime().Port()); }

  bool Exchange(int count) {
    for (int i = 0; i < count; ++i)
      Client.Send(R"({"action":"publish-message","messageId":)" + std::to_string(++Number) +
                  R"(,"payload":{"message":"hello","topic":"bench"}})");
    const bool answered = Client.WaitFor(Runtime::HasCount(static_cast<size_t>(count)),
                                         std::chrono::seconds(10));
    Client.Forget();
    return answered;
  }

private:
  RawClient Client;
  int64_t Number = 0;
};

template <typename Peer, typename... Arguments>
void Exchanges(benchmark::State& state, int count, Arguments... arguments) {
  Peer peer(arguments...);
  if (!peer.Open()) {
    state.SkipWithError("no connection to the stand-in runtime");
    return;
  }
  for (auto _ : state) {
    // The stand-in records every text it receives; left to grow over the
    // whole run, its record would cost the later exchanges more than the
    // earlier ones, whichever peer they measure.
    SharedRuntime().Forget();
    if (!peer.Exchange(count)) {
      state.SkipWithError("acknowledgements missing");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void ConnectionRoundTrip(benchmark::State& state) { Exchanges<Adapter>(state, 1, false); }
void ConnectionListeningRoundTrip(benchmark::State& state) { Exchanges<Adapter>(state, 1, true); }
void BareRoundTrip(benchmark::State& state) { Exchanges<Bare>(state, 1); }
void ConnectionInFlight(benchmark::State& state) { Exchanges<Adapter>(state, IN_FLIGHT, false); }
void ConnectionListeningInFlight(benchmark::State& state) {
  Exchanges<Adapter>(state, IN_FLIGHT, true);
}
void BareInFlight(benchmark::State& state) { Exchanges<Bare>(state, IN_FLIGHT); }

BENCHMARK(ConnectionRoundTrip)->Name("RoundTrip/Connection")->UseRealTime();
BENCHMARK(ConnectionListeningRoundTrip)->Name("RoundTrip/ConnectionListening")->UseRealTime();
BENCHMARK(BareRoundTrip)->Name("RoundTrip/Bare")->UseRealTime();
BENCHMARK(ConnectionInFlight)->Name("InFlight1000/Connection")->UseRealTime();
BENCHMARK(ConnectionListeningInFlight)->Name("InFlight1000/ConnectionListening")->UseRealTime();
BENCHMARK(BareInFlight)->Name("InFlight1000/Bare")->UseRealTime();

// The console table, then each adapter median against the bare client's.
class SideBySide : public benchmark::ConsoleReporter {
public:
  SideBySide() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports)
      if (!run.error_occurred && run.aggregate_name == "median")
        Times[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << std::fixed << std::setprecision(2)
        << "\nAgainst the bare client (latency: at most 1.25; throughput: at least 0.8)\n";
    for (const char* test : {"RoundTrip", "InFlight1000"})
      for (const char* adapter : {"Connection", "ConnectionListening"}) {
        const std::string name = std::string(test) + "/" + adapter;
        const std::string bare = std::string(test) + "/Bare";
        if (!Times.count(name) || !Times.count(bare))
          continue;
        const double ratio = Times[name] / Times[bare];
        if (std::string(test) == "RoundTrip")
          out << name << " latency " << ratio << " x the bare client's\n";
        else
          out << name << " throughput " << 1 / ratio << " x the bare client's\n";
      }
  }

private:
  std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv) {
  // Loopback round trips vary with the machine's load: repetitions of the
  // peers run interleaved at random, and their medians are compared.
  std::vector<char*> arguments(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=7";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_display_aggregates_only=true";
  arguments.insert(arguments.begin() + 1, {repetitions, interleaving, aggregates});
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  if (!std::freopen("/dev/null", "w", stdout))
    return 1;
  SideBySide reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
