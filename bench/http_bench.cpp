// HTTP downloads through Sorrel beside curl, both from one nginx on
// 127.0.0.1 (a configuration of its own in a temporary folder, on a free
// port): the transfer rate of Url::Download of a 256 MiB file against
// `curl -s -o /dev/null`, and the requests per second of 1,000 sequential
// HTTP/1.0 GETs of a 4 KiB file through HttpClient::Process against one
// `curl --http1.0` run given the same 1,000 URLs. Best of five runs each.
//
// nginx and curl must be installed (see README). The library's log lines go
// to /dev/null; the table goes to the standard output.

#include "local_nginx.h"

#include "sorrel/network/http/http_client.h"
#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/network/url.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using Sorrel::Network::HttpClient;
using Sorrel::Network::HttpRequest;
using Sorrel::Network::HttpResponse;
using Sorrel::Network::Url;
using Sorrel::System::String;

// Fits an int (268,435,456), but a product with the iteration count is taken in 64 bits below.
constexpr int LARGE_SIZE = 256 * 1024 * 1024;
constexpr int SMALL_SIZE = 4 * 1024;
constexpr int GETS = 1000;

// The folder, its files and nginx serving them, for the whole run.
struct Server {
  std::string Folder;
  Bench::LocalNginx Nginx;

  std::string Url(const char* name) const { return Nginx.Url(name); }
};

// Global because the benchmark functions receive nothing but their State. StartServer fills it
// before any of them runs.
Server TheServer;

using Bench::Run;

// mkdtemp writes the unique name over the X's, so the template has to be a writable array. Folder
// is stored before the later steps, so that StopServer can remove whatever was made even when
// nginx fails to start.
bool StartServer() {
  char folder[] = "/tmp/corvane-http-bench-XXXXXX";
  if (!mkdtemp(folder))
    return false;
  TheServer.Folder = folder;
  const std::string root = TheServer.Folder + "/www";
  mkdir(root.c_str(), 0755);
  Bench::WriteFile(root + "/large.bin", LARGE_SIZE);
  Bench::WriteFile(root + "/small.bin", SMALL_SIZE);
  // One worker. The request limit is far above GETS, so a client that keeps its connection is not
  // cut off partway through a run.
  return TheServer.Nginx.Start(TheServer.Folder, root, 1, "  keepalive_requests 100000;\n");
}

// Also called after a failed start, when Folder may still be empty and there is nothing to remove.
// nginx is stopped first because it serves from the folder being deleted.
void StopServer() {
  TheServer.Nginx.Stop();
  if (!TheServer.Folder.empty())
    Run({"rm", "-rf", TheServer.Folder});
}

void DownloadSorrel(benchmark::State& state) {
  Url url(TheServer.Url("large.bin").c_str());
  for (auto _ : state) {
    String out;
    // A download of the wrong length counts as a failure, so a short answer cannot pass for a fast
    // one.
    if (!url.Download(out, false) || out.Size != LARGE_SIZE) {
      state.SkipWithError("download failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t{LARGE_SIZE});
}

// The measured time includes starting the curl process. "--noproxy *" keeps proxy settings in the
// environment from diverting the request away from the local nginx.
void DownloadCurl(benchmark::State& state) {
  for (auto _ : state)
    if (!Run({"curl", "-s", "--noproxy", "*", "-o", "/dev/null", TheServer.Url("large.bin")})) {
      state.SkipWithError("curl failed");
      return;
    }
  state.SetBytesProcessed(state.iterations() * int64_t{LARGE_SIZE});
}

void GetsSorrel(benchmark::State& state) {
  const Url url(TheServer.Url("small.bin").c_str());
  for (auto _ : state) {
    // One client serves all 1,000 GETs of an iteration, while the request and the response are new
    // for each. The body is looked at only once Process has succeeded.
    HttpClient client;
    for (int get = 0; get < GETS; ++get) {
      HttpRequest request(url, Sorrel::Network::HTTP_METHOD_GET | Sorrel::Network::HTTP_VERSION_1_0);
      HttpResponse response;
      if (!client.Process(url, request, response) || response.Body->Size != SMALL_SIZE) {
        state.SkipWithError("GET failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * GETS);
}

void GetsCurl(benchmark::State& state) {
  // One run, the 1,000 URLs from a configuration file.
  const std::string list = TheServer.Folder + "/urls.txt";
  {
    // The enclosing block closes the stream, so the list is completely written before curl reads
    // it, and writing it stays outside the timed loop. Each URL gets its own output line, since
    // curl applies one output to one URL.
    std::ofstream file(list);
    for (int get = 0; get < GETS; ++get)
      file << "url = \"" << TheServer.Url("small.bin") << "\"\noutput = \"/dev/null\"\n";
  }
  for (auto _ : state)
    if (!Run({"curl", "-s", "--http1.0", "--noproxy", "*", "-K", list})) {
      state.SkipWithError("curl failed");
      return;
    }
  state.SetItemsProcessed(state.iterations() * GETS);
}

// The values are times, so the smallest is the fastest run. The empty case is handled apart
// because min_element would then return the end iterator.
double Best(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// One iteration is a whole download or a whole batch of GETs, and five repetitions give Best its
// five values. Wall time is needed because curl works in a child process, whose CPU time is not
// this thread's. ReportRuns relies on the millisecond unit.
#define SIDE(function, name)                                                                   \
  BENCHMARK(function)                                                                          \
      ->Name(name)                                                                             \
      ->Iterations(1)                                                                          \
      ->Repetitions(5)                                                                         \
      ->UseRealTime()                                                                          \
      ->Unit(benchmark::kMillisecond)                                                          \
      ->ComputeStatistics("best", Best)

// The part before the slash must match a Test in Finalize and the part after it "Sorrel" or
// "curl", or the pair is left out of the comparison.
SIDE(DownloadSorrel, "Download256MiB/Sorrel");
SIDE(DownloadCurl, "Download256MiB/curl");
SIDE(GetsSorrel, "Get1000x4KiB/Sorrel");
SIDE(GetsCurl, "Get1000x4KiB/curl");

// The console table, then Sorrel's best runs against curl's.
class SideBySide : public benchmark::ConsoleReporter {
public:
  SideBySide() : ConsoleReporter(OO_Tabular) {}

  // Inside this class Run is the reporter's result type, not Bench::Run. Only the "best" aggregate
  // is kept, under the plain benchmark name without the suffixes for iterations and repetitions;
  // 2,500 ms is stored as 2.5 s.
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports)
      if (!run.error_occurred && run.aggregate_name == "best")
        Seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1000.0;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << std::fixed << std::setprecision(2) << "\nBest of five (target: at least 0.5 x curl)\n";
    struct Figure {
      const char* Test;
      double Amount;
      const char* Unit;
    } figures[] = {{"Download256MiB", LARGE_SIZE / (1024.0 * 1024.0), "MiB/s"},
                   {"Get1000x4KiB", GETS, "requests/s"}};
    for (const Figure& figure : figures) {
      const std::string sorrel = std::string(figure.Test) + "/Sorrel";
      const std::string curl = std::string(figure.Test) + "/curl";
      // A side that failed or was filtered out on the command line has no entry, and a ratio needs
      // both.
      if (!Seconds.count(sorrel) || !Seconds.count(curl))
        continue;
      // For example, 256 MiB in 0.5 s is 512 MiB/s; against curl's 0.25 s, or 1024 MiB/s, that
      // prints 0.50 x curl.
      const double mine = figure.Amount / Seconds[sorrel];
      const double theirs = figure.Amount / Seconds[curl];
      out << figure.Test << ": Sorrel " << mine << " " << figure.Unit << ", curl " << theirs << " "
          << figure.Unit << ", " << mine / theirs << " x curl\n";
    }
  }

private:
  std::map<std::string, double> Seconds;
};

} // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  char aggregates[] = "--benchmark_display_aggregates_only=true";
  // Placed right after the program name, ahead of the user's flags, so that a later flag on the
  // command line can override it.
  arguments.insert(arguments.begin() + 1, aggregates);
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  if (!StartServer()) {
    // Has to come before stderr is sent to /dev/null, or nobody would see it.
    std::cerr << "nginx could not be started (is it installed? see README)\n";
    StopServer();
    return 1;
  }
  // The library's log lines.
  if (!std::freopen("/dev/null", "w", stderr)) {
    StopServer();
    return 1;
  }
  SideBySide reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Runs after the last benchmark, since they all need nginx and GetsCurl keeps its URL list in
  // the same folder.
  StopServer();
  return 0;
}
