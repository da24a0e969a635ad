// The adapter's Connection beside a bare libwebsockets client, both talking
// to the stand-in runtime of the tests, which runs in a process of its own
// (runtime_host, started once for the whole run).
//
// The adapter's receive steps run in two ways: on the benchmark's own thread
// (Polling: Run, as a caller that polls) and on the connection's listen
// thread (Listening), which hands each text on to the waiting thread through
// a filter. The bare client (Bare) receives on its service thread and hands
// the texts to the benchmark's thread.
//
// Rows, each measured for the three peers:
//   InFlightN      requests with a small payload, N sent at once and all
//                  acknowledged before the next N; each iteration sends
//                  about 1,000
//   RequestSIZE    one request at a time, its payload SIZE bytes
//   PushSIZE       texts of SIZE bytes pushed by the runtime, as many at
//                  once as the row says, all received
//   Idle10s        connected and idle for 10 s: what the client spends on
//                  nothing (the polling adapter waits in Run throughout)
//
// Each iteration is timed by hand: the wall time, the processor time of the
// whole client process (every thread of it, CLOCK_PROCESS_CPUTIME_ID) and
// its context switches (getrusage). The columns give them per message
// (for Idle10s, per 10 s). Each row runs --repetitions times (7 unless
// given). A repetition measures the row's three peers one right after the
// other; the repetitions of all rows, and the peers within each, run in an
// order drawn from the fixed sequence of sequence.h, so that the load of
// the machine falls on all peers alike and every run measures in the same
// order. The tables at the end take the medians of the repetitions, and
// give the adapter's over the bare client's twice: the ratio of the
// medians, and the median of the ratios within each repetition. On a
// machine whose speed drifts (a virtual machine's processors often do, by
// half and for seconds at a time), the second compares the peers under
// the same conditions; where the two differ much, the machine moved.
//
// The adapter traces every text it sends and receives on the standard
// output; that goes to /dev/null here, and the tables to the error stream.
//
//   bench_connection                                every row
//   bench_connection --benchmark_filter=-10MB|Idle  all but the longest rows
//   bench_connection --runtime_cpus=6,7             the runtime pinned there
//
// How many processors the client is given decides part of the comparison.
// With two or more, the bare client's service thread reads and writes
// while the benchmark's thread prints the next requests, and the polling
// adapter, which does both on the caller's thread, cannot overlap them.
// Pinned to one (taskset -c 5 bench_connection --runtime_cpus=6,7), every
// peer's threads share that processor, and the rows compare what each
// message costs.

#include "corvane/connection.h"
#include "corvane/message.h"

#include "support/process.h"
#include "support/runtime/raw_client.h"
#include "support/runtime/runtime.h"

#include "sequence.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

constexpr size_t KB = 1024;
constexpr size_t MB = 1024 * 1024;
constexpr auto ANSWER_LIMIT = std::chrono::seconds(60);

struct Row {
  enum Kind { REQUESTS, PUSHES, IDLE };
  const char* Name;
  Kind Work;
  // REQUESTS: sent at once; PUSHES: pushed at once.
  int Batch;
  // Batches per iteration.
  int Rounds;
  // The payload's bytes (REQUESTS; 0: the small payload of the InFlight
  // rows) or the pushed text's (PUSHES).
  size_t Size;

  int64_t Messages() const { return Work == IDLE ? 1 : int64_t{Batch} * Rounds; }
};

const Row Rows[] = {
    {"InFlight1", Row::REQUESTS, 1, 1000, 0},
    {"InFlight8", Row::REQUESTS, 8, 125, 0},
    {"InFlight64", Row::REQUESTS, 64, 16, 0},
    {"InFlight1000", Row::REQUESTS, 1000, 1, 0},
    {"Request100B", Row::REQUESTS, 1, 200, 100},
    {"Request100KB", Row::REQUESTS, 1, 20, 100 * KB},
    {"Request10MB", Row::REQUESTS, 1, 1, 10 * MB},
    {"Push100B", Row::PUSHES, 1000, 1, 100},
    {"Push100KB", Row::PUSHES, 100, 1, 100 * KB},
    {"Push10MB", Row::PUSHES, 2, 1, 10 * MB},
    {"Idle10s", Row::IDLE, 0, 0, 0},
};

const char* const Peers[] = {"Polling", "Listening", "Bare"};

// The members of a request's payload, in name order as the adapter writes
// them: "message" is filled so that the payload's text has the row's size.
const std::string SMALL_MESSAGE = "hello";
const std::string TOPIC = "bench";

std::string Filler(const Row& row) {
  if (row.Size == 0)
    return SMALL_MESSAGE;
  const size_t frame = std::string(R"({"message":"","topic":""})").size() + TOPIC.size();
  return std::string(row.Size > frame ? row.Size - frame : 0, 'x');
}

// The runtime_host process: started on first use, ended when its input
// closes at exit.
class Host {
public:
  static Host& Shared() {
    static Host host;
    return host;
  }
  static std::string& Processors() {
    static std::string cpus;
    return cpus;
  }

  int Port() const { return ServedPort; }
  // One command line (see runtime_host.cpp).
  bool Command(const std::string& line) {
    const std::string text = line + '\n';
    return Input >= 0 && write(Input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  ~Host() {
    if (Input >= 0)
      close(Input);
    if (Child >= 0)
      Sorrel::Test::FinishProgram(Child, Output, 5000);
  }

private:
  Host() {
    std::vector<std::string> arguments{RUNTIME_HOST};
    if (!Processors().empty())
      arguments.push_back("--cpus=" + Processors());
    Child = Sorrel::Test::StartProgramWithInput(arguments, false, Input, Output);
    if (Child < 0)
      return;
    // The port, on the first line.
    std::string line;
    pollfd wait{Output, POLLIN, 0};
    char character = 0;
    while (poll(&wait, 1, 5000) > 0 && read(Output, &character, 1) == 1 && character != '\n')
      line += character;
    ServedPort = std::atoi(line.c_str());
  }

  int Child = -1;
  int Input = -1;
  int Output = -1;
  int ServedPort = 0;
};

// Counts the messages that reach the filters, and wakes a thread once the
// number it waits for has come.
class Counter : public MessageFilter {
public:
  int32_t OnMessage(Message&) override {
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
    return Arrived.wait_for(hold, ANSWER_LIMIT, [&] { return Count >= count; });
  }

private:
  std::mutex Guard;
  std::condition_variable Arrived;
  int64_t Count = 0;
  int64_t Target = 0;
};

class Peer {
public:
  virtual ~Peer() = default;
  virtual bool Open() = 0;
  // Sends `count` requests at once and returns once all are acknowledged.
  virtual bool Exchange(int count) = 0;
  // Has the runtime push `count` texts of `size` bytes and returns once all
  // have come.
  virtual bool Receive(int count, size_t size) = 0;
  // Stays connected, doing nothing, for the time.
  virtual void Idle(std::chrono::seconds time) { std::this_thread::sleep_for(time); }
};

// The adapter: a connection whose transport is open and whose status is
// READY (authorisation is not what is measured).
class Adapter : public Peer {
public:
  Adapter(bool listening, const Row& row) : Listening(listening) {
    Link.Filters.Insert(&Messages);
    const std::string message = Filler(row);
    Request.Set(String("message"),
                Value(String(message.data(), static_cast<int>(message.size()))));
    Request.Set(String("topic"), Value(String(TOPIC.c_str())));
    Request.Construct();
  }
  ~Adapter() override {
    Link.Stop();
    Link.Join();
  }

  bool Open() override {
    if (!Link.Transport.Connect("127.0.0.1", Host::Shared().Port(), 0))
      return false;
    Link.SetStatus(Connection::READY);
    if (Listening)
      Link.Start();
    return true;
  }

  bool Exchange(int count) override {
    const int64_t target = Messages.Seen() + count;
    for (int i = 0; i < count; ++i)
      Link.Send(Action, Request, 0);
    return Await(target);
  }

  bool Receive(int count, size_t size) override {
    const int64_t target = Messages.Seen() + count;
    return Host::Shared().Command("push " + std::to_string(count) + " " + std::to_string(size)) &&
           Await(target);
  }

  void Idle(std::chrono::seconds time) override {
    if (Listening)
      return Peer::Idle(time);
    const auto end = std::chrono::steady_clock::now() + time;
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now())
      Link.Run(static_cast<int32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1));
  }

private:
  bool Await(int64_t target) {
    if (Listening)
      return Messages.WaitFor(target);
    const auto limit = std::chrono::steady_clock::now() + ANSWER_LIMIT;
    while (Messages.Seen() < target) {
      if (WebSockets::IsEnded(Link.Transport.State()) || std::chrono::steady_clock::now() > limit)
        return false;
      Link.Run(1000);
    }
    return true;
  }

  bool Listening;
  Connection Link{String("bench"), String(), 0};
  Counter Messages;
  String Action{"publish-message"};
  Payload Request;
};

// The bare client sends the same envelopes, numbered the same way, each
// printed once from the payload's text.
class Bare : public Peer {
public:
  explicit Bare(const Row& row)
      : Request(R"(,"payload":{"message":")" + Filler(row) + R"(","topic":")" + TOPIC + "\"}}") {}

  bool Open() override { return Client.Connect(Host::Shared().Port()); }

  bool Exchange(int count) override {
    for (int i = 0; i < count; ++i) {
      std::string text = R"({"action":"publish-message","messageId":)" + std::to_string(++Number);
      text += Request;
      Client.Send(std::move(text));
    }
    return Collect(count);
  }

  bool Receive(int count, size_t size) override {
    return Host::Shared().Command("push " + std::to_string(count) + " " + std::to_string(size)) &&
           Collect(count);
  }

private:
  bool Collect(int count) {
    const bool answered =
        Client.WaitFor(Runtime::HasCount(static_cast<size_t>(count)),
                       std::chrono::duration_cast<std::chrono::milliseconds>(ANSWER_LIMIT));
    Client.Forget();
    return answered;
  }

  RawClient Client;
  const std::string Request;
  int64_t Number = 0;
};

// What the client process has used so far.
struct Usage {
  double Wall = 0;
  double Processor = 0;
  long Switches = 0;

  static Usage Now() {
    Usage usage;
    rusage counts{};
    getrusage(RUSAGE_SELF, &counts);
    usage.Switches = counts.ru_nvcsw + counts.ru_nivcsw;
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    usage.Processor = static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
    clock_gettime(CLOCK_MONOTONIC, &time);
    usage.Wall = static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
    return usage;
  }
};

bool Work(Peer& peer, const Row& row) {
  switch (row.Work) {
  case Row::REQUESTS:
    for (int round = 0; round < row.Rounds; ++round)
      if (!peer.Exchange(row.Batch))
        return false;
    return true;
  case Row::PUSHES:
    return peer.Receive(row.Batch, row.Size);
  case Row::IDLE:
    peer.Idle(std::chrono::seconds(10));
    return true;
  }
  return false;
}

void Measure(benchmark::State& state, const Row& row, int peerIndex) {
  std::unique_ptr<Peer> peer;
  if (peerIndex == 2)
    peer = std::make_unique<Bare>(row);
  else
    peer = std::make_unique<Adapter>(peerIndex == 1, row);
  if (Host::Shared().Port() == 0 || !peer->Open()) {
    state.SkipWithError("no connection to the stand-in runtime");
    return;
  }
  double wall = 0;
  double processor = 0;
  long switches = 0;
  for (auto _ : state) {
    // The runtime records every text it receives; left to grow over the
    // whole run, its record would cost the later exchanges more than the
    // earlier ones, whichever peer they measure.
    Host::Shared().Command("forget");
    const Usage before = Usage::Now();
    const bool done = Work(*peer, row);
    const Usage after = Usage::Now();
    if (!done) {
      state.SkipWithError("answers or pushes missing");
      break;
    }
    state.SetIterationTime(after.Wall - before.Wall);
    wall += after.Wall - before.Wall;
    processor += after.Processor - before.Processor;
    switches += after.Switches - before.Switches;
  }
  const double messages = static_cast<double>(state.iterations() * row.Messages());
  if (messages == 0)
    return;
  state.counters["wall_us"] = wall / messages * 1e6;
  state.counters["cpu_us"] = processor / messages * 1e6;
  state.counters["switches"] = static_cast<double>(switches) / messages;
}

// The console table, then the medians of each row and peer, and the
// adapter's over the bare client's.
class SideBySide : public benchmark::ConsoleReporter {
public:
  SideBySide() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      if (run.run_type != Run::RT_Iteration)
        continue;
      // A failed repetition keeps its place, empty, so that the figures of
      // one repetition stay at the same index for every peer.
      Figures& figures = Found[run.run_name.function_name];
      for (auto [name, list] : {std::pair{"wall_us", &figures.Wall},
                                {"cpu_us", &figures.Processor},
                                {"switches", &figures.Switches}}) {
        const auto counter = run.counters.find(name);
        list->push_back(!run.error_occurred && counter != run.counters.end()
                            ? counter->second.value
                            : std::numeric_limits<double>::quiet_NaN());
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << std::fixed << std::setprecision(2);
    out << "\nMedians per message (Idle10s: per 10 s): wall us, CPU us, context switches\n";
    out << std::left << std::setw(14) << "row" << std::right;
    for (const char* peer : Peers)
      out << std::setw(32) << peer;
    out << '\n';
    for (const Row& row : Rows) {
      if (!Has(row.Name, "Bare", &Figures::Wall))
        continue;
      out << std::left << std::setw(14) << row.Name << std::right;
      for (const char* peer : Peers)
        out << std::setw(13) << Median(row.Name, peer, &Figures::Wall) << std::setw(12)
            << Median(row.Name, peer, &Figures::Processor) << std::setw(7)
            << Median(row.Name, peer, &Figures::Switches);
      out << '\n';
    }

    out << "\nAdapter over the bare client" << std::setw(35) << "of medians" << std::setw(22)
        << "within repetitions" << '\n';
    out << std::setw(63) << "Polling  Listening" << std::setw(22) << "Polling  Listening"
        << "   target\n";
    Ratio(out, "round trip, one at a time (wall)", "InFlight1", &Figures::Wall, false,
          "<= 1.10 / 1.25");
    Ratio(out, "CPU per round trip, one at a time", "InFlight1", &Figures::Processor, false,
          "<= 1.10");
    Ratio(out, "CPU per message, 8 in flight", "InFlight8", &Figures::Processor, false, "");
    Ratio(out, "CPU per message, 64 in flight", "InFlight64", &Figures::Processor, false,
          "<= 1.20");
    Ratio(out, "CPU per message, 1000 in flight", "InFlight1000", &Figures::Processor, false,
          "<= 1.20");
    Ratio(out, "throughput, 1000 in flight", "InFlight1000", &Figures::Wall, true, ">= 1.00");
    Ratio(out, "CPU per request, 100 B", "Request100B", &Figures::Processor, false, "");
    Ratio(out, "CPU per request, 100 KB", "Request100KB", &Figures::Processor, false, "");
    Ratio(out, "CPU per request, 10 MB", "Request10MB", &Figures::Processor, false, "");
    Ratio(out, "CPU per push, 100 B", "Push100B", &Figures::Processor, false, "<= 1.10");
    Ratio(out, "CPU per push, 100 KB", "Push100KB", &Figures::Processor, false, "<= 1.10");
    Ratio(out, "CPU per push, 10 MB", "Push10MB", &Figures::Processor, false, "<= 1.10");
    Ratio(out, "CPU idle for 10 s", "Idle10s", &Figures::Processor, false, "");
    if (Has("Idle10s", "Bare", &Figures::Processor))
      out << "CPU idle for 10 s, ms: Polling " << Median("Idle10s", "Polling", &Figures::Processor) / 1e3
          << ", Listening " << Median("Idle10s", "Listening", &Figures::Processor) / 1e3
          << ", Bare " << Median("Idle10s", "Bare", &Figures::Processor) / 1e3
          << " (target: under 5 ms)\n";
  }

private:
  struct Figures {
    std::vector<double> Wall;
    std::vector<double> Processor;
    std::vector<double> Switches;
  };
  using Column = std::vector<double> Figures::*;

  // The figures of a row and peer, one per repetition (NaN: it failed).
  const std::vector<double>& Values(const std::string& row, const std::string& peer,
                                    Column column) const {
    static const std::vector<double> none;
    const auto found = Found.find(row + "/" + peer);
    return found == Found.end() ? none : found->second.*column;
  }

  bool Has(const std::string& row, const std::string& peer, Column column) const {
    const std::vector<double>& values = Values(row, peer, column);
    return std::any_of(values.begin(), values.end(), [](double value) { return !std::isnan(value); });
  }

  // 0 when there is none.
  static double Median(std::vector<double> values) {
    std::erase_if(values, [](double value) { return std::isnan(value); });
    if (values.empty())
      return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

  double Median(const std::string& row, const std::string& peer, Column column) const {
    return Median(Values(row, peer, column));
  }

  // The adapter's figure over the bare client's, in both modes, as the
  // ratio of the medians and as the median of the ratios within each
  // repetition; `inverse` gives the bare client's over the adapter's (a rate
  // from times).
  void Ratio(std::ostream& out, const char* title, const char* row, Column column, bool inverse,
             const char* target) const {
    if (!Has(row, "Bare", column))
      return;
    const auto of = [inverse](double adapter, double bare) {
      return adapter > 0 && bare > 0 ? (inverse ? bare / adapter : adapter / bare)
                                     : std::numeric_limits<double>::quiet_NaN();
    };
    // "-" where a figure is missing (NaN, or the median of none).
    const auto show = [&out](int width, double ratio) {
      out << std::setw(width);
      if (ratio > 0)
        out << ratio;
      else
        out << "-";
    };
    out << std::left << std::setw(38) << title << std::right;
    const std::vector<double>& bare = Values(row, "Bare", column);
    for (int peer = 0; peer < 2; ++peer)
      show(peer == 0 ? 14 : 11, of(Median(row, Peers[peer], column), Median(bare)));
    for (int peer = 0; peer < 2; ++peer) {
      const std::vector<double>& adapter = Values(row, Peers[peer], column);
      std::vector<double> ratios;
      for (size_t index = 0; index < std::min(adapter.size(), bare.size()); ++index)
        ratios.push_back(of(adapter[index], bare[index]));
      show(11, Median(ratios));
    }
    out << "   " << target << '\n';
  }

  std::map<std::string, Figures> Found;
};

} // namespace

int main(int argc, char** argv) {
  // This program's own options, taken out before the library reads the
  // rest: --runtime_cpus=A,B pins the runtime's process, --repetitions=N
  // runs each row N times.
  int repetitions = 7;
  std::vector<char*> arguments{argv[0]};
  char minimum[] = "--benchmark_min_time=0.2";
  arguments.push_back(minimum);
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument.rfind("--runtime_cpus=", 0) == 0)
      Host::Processors() = argument.substr(std::string("--runtime_cpus=").size());
    else if (argument.rfind("--repetitions=", 0) == 0)
      repetitions = std::max(1, std::atoi(argument.c_str() + std::string("--repetitions=").size()));
    else
      arguments.push_back(argv[index]);
  }
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);

  // Every repetition of every row, and the peers within each, in an order
  // drawn from the fixed sequence.
  struct Repetition {
    const Row* Measured;
    int Order[3];
  };
  std::vector<Repetition> runs;
  Bench::Sequence random;
  for (int repetition = 0; repetition < repetitions; ++repetition)
    for (const Row& row : Rows) {
      Repetition run{&row, {0, 1, 2}};
      random.Shuffle(std::span(run.Order));
      runs.push_back(run);
    }
  random.Shuffle(std::span(runs));
  for (const Repetition& run : runs)
    for (const int peer : run.Order) {
      const Row* row = run.Measured;
      auto* benchmark = benchmark::RegisterBenchmark(
          (std::string(row->Name) + "/" + Peers[peer]).c_str(),
          [row, peer](benchmark::State& state) { Measure(state, *row, peer); });
      benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
      if (row->Work == Row::IDLE)
        benchmark->Iterations(1);
    }

  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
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
