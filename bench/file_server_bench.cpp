// The file server beside nginx: HttpServer and an nginx of its own (one
// worker per core, access log off, keep-alive off so that it closes after
// every answer as HttpServer does) serve one folder on 127.0.0.1, and each is
// loaded in turn with `wrk -t2 -c10 -d10s`: the requests per second on a
// 4 KiB file and the transfer rate on a 10 MiB file.
//
// wrk must be installed; without nginx HttpServer is measured alone (see
// README). The library's log lines, which it writes on both output streams,
// go to /dev/null; the table goes to what was the standard output.

#include "local_nginx.h"

#include "sorrel/network/http/http_server.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t SMALL_SIZE = 4 * 1024;
constexpr size_t LARGE_SIZE = 10 * 1024 * 1024;

// The folder, its files and both servers, for the whole run.
struct Servers {
  std::string Folder;
  std::string Root;
  Sorrel::Network::HttpServer Sorrel;
  Bench::LocalNginx Nginx;
  bool WithNginx = false;

  std::string SorrelUrl(const char* name) const {
    return "http://127.0.0.1:" + std::to_string(Sorrel.Address.Port()) + "/" + name;
  }
};

Servers TheServers;

// Where the table and the run's messages go.
std::ostream* Table = &std::cout;

// What one wrk run reported.
struct Load {
  double Requests = 0;     // per second
  double Bytes = 0;        // per second
  double Failures = 0;     // non-2xx answers, socket errors and time-outs
  bool Reported = false;
};

// wrk's sizes: a number and a binary unit ("1.25GB").
double Size(const std::string& text) {
  std::istringstream in(text);
  double amount = 0;
  std::string unit;
  in >> amount >> unit;
  const char* units[] = {"B", "KB", "MB", "GB", "TB"};
  for (const char* each : units) {
    if (unit == each)
      return amount;
    amount *= 1024;
  }
  return 0;
}

Load Wrk(const std::string& url) {
  Load load;
  FILE* output = popen(("wrk -t2 -c10 -d10s '" + url + "' 2>&1").c_str(), "r");
  if (!output)
    return load;
  std::string text;
  char block[4096];
  for (size_t read; (read = fread(block, 1, sizeof block, output)) > 0;)
    text.append(block, read);
  const int status = pclose(output);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    const size_t start = line.find_first_not_of(' ');
    const std::string name = line.substr(start, colon - start);
    const std::string value = line.substr(colon + 1);
    if (name == "Requests/sec") {
      load.Requests = std::atof(value.c_str());
      load.Reported = true;
    } else if (name == "Transfer/sec") {
      load.Bytes = Size(value);
    } else if (name == "Non-2xx or 3xx responses") {
      load.Failures += std::atof(value.c_str());
    } else if (name == "Socket errors") {
      // "connect 0, read 0, write 0, timeout 0"
      std::istringstream counts(value);
      std::string word;
      for (double count; counts >> word >> count; counts.ignore(1))
        load.Failures += count;
    }
  }
  load.Reported = load.Reported && status == 0;
  return load;
}

void Measure(benchmark::State& state, const std::string& url) {
  Load load;
  for (auto _ : state)
    load = Wrk(url);
  if (!load.Reported) {
    state.SkipWithError("wrk failed (is it installed? see README)");
    return;
  }
  state.counters["requests/s"] = load.Requests;
  state.counters["MiB/s"] = load.Bytes / (1024.0 * 1024.0);
  state.counters["failures"] = load.Failures;
}

void Register(const char* name, const std::string& url) {
  benchmark::RegisterBenchmark(name, [url](benchmark::State& state) { Measure(state, url); })
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kSecond);
}

bool StartServers() {
  char folder[] = "/tmp/corvane-file-server-bench-XXXXXX";
  if (!mkdtemp(folder))
    return false;
  TheServers.Folder = folder;
  TheServers.Root = TheServers.Folder + "/www";
  mkdir(TheServers.Root.c_str(), 0755);
  Bench::WriteFile(TheServers.Root + "/small.bin", SMALL_SIZE);
  Bench::WriteFile(TheServers.Root + "/large.bin", LARGE_SIZE);
  // HttpServer publishes its working directory.
  if (chdir(TheServers.Root.c_str()) != 0 || !TheServers.Sorrel.Startup("127.0.0.1", 0))
    return false;
  TheServers.Sorrel.Spawn();
  if (Bench::LocalNginx::Program().empty()) {
    *Table << "nginx is not installed: HttpServer is measured alone (see README).\n";
    return true;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  TheServers.WithNginx = TheServers.Nginx.Start(TheServers.Folder, TheServers.Root,
                                                static_cast<int>(cores > 0 ? cores : 1),
                                                "  keepalive_timeout 0;\n");
  if (!TheServers.WithNginx)
    *Table << "nginx did not start (see " << TheServers.Folder
              << "/error.log): HttpServer is measured alone.\n";
  return true;
}

void StopServers() {
  if (TheServers.Sorrel.IsStarted())
    TheServers.Sorrel.Shutdown();
  TheServers.Nginx.Stop();
  if (!TheServers.Folder.empty() && chdir("/") == 0)
    Bench::Run({"rm", "-rf", TheServers.Folder});
}

// The console table, then HttpServer's figures beside nginx's.
class SideBySide : public benchmark::ConsoleReporter {
public:
  SideBySide() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports)
      if (!run.error_occurred)
        Figures[run.run_name.function_name] = run.counters;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << std::fixed << std::setprecision(2) << "\nwrk -t2 -c10 -d10s (target: at least 0.3 x nginx)\n";
    struct Figure {
      const char* Test;
      const char* Counter;
    } figures[] = {{"File4KiB", "requests/s"}, {"File10MiB", "MiB/s"}};
    for (const Figure& figure : figures) {
      const std::string sorrel = std::string(figure.Test) + "/HttpServer";
      const std::string nginx = std::string(figure.Test) + "/nginx";
      if (!Figures.count(sorrel))
        continue;
      const double mine = Figures[sorrel][figure.Counter];
      out << figure.Test << ": HttpServer " << mine << " " << figure.Counter;
      if (Figures.count(nginx)) {
        const double theirs = Figures[nginx][figure.Counter];
        out << ", nginx " << theirs << " " << figure.Counter << ", " << mine / theirs << " x nginx";
      }
      out << "\n";
    }
  }

private:
  std::map<std::string, benchmark::UserCounters> Figures;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  // The library's log lines; the table keeps the standard output's file,
  // appended to.
  const int table = dup(STDOUT_FILENO);
  std::ofstream output("/dev/fd/" + std::to_string(table), std::ios::app);
  if (table < 0 || !output || !std::freopen("/dev/null", "w", stdout) ||
      !std::freopen("/dev/null", "w", stderr))
    return 1;
  Table = &output;
  if (!StartServers()) {
    output << "HttpServer could not be started.\n";
    StopServers();
    return 1;
  }
  Register("File4KiB/HttpServer", TheServers.SorrelUrl("small.bin"));
  if (TheServers.WithNginx)
    Register("File4KiB/nginx", TheServers.Nginx.Url("small.bin"));
  Register("File10MiB/HttpServer", TheServers.SorrelUrl("large.bin"));
  if (TheServers.WithNginx)
    Register("File10MiB/nginx", TheServers.Nginx.Url("large.bin"));
  SideBySide reporter;
  reporter.SetOutputStream(&output);
  reporter.SetErrorStream(&output);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  StopServers();
  return 0;
}
