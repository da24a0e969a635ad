// HTTP downloads through Sorrel beside curl, both from one nginx on
// 127.0.0.1 (a configuration of its own in a temporary folder, on a free
// port): the transfer rate of Url::Download of a 256 MiB file against
// `curl -s -o /dev/null`, and the requests per second of 1,000 sequential
// HTTP/1.0 GETs of a 4 KiB file through HttpClient::Process against one
// `curl --http1.0` run given the same 1,000 URLs. Best of five runs each.
//
// nginx and curl must be installed (see README). The library's log lines go
// to /dev/null; the table goes to the standard output.

#include "sorrel/network/address.h"
#include "sorrel/network/http/http_client.h"
#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/network/socket.h"
#include "sorrel/network/url.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Sorrel::Network::Address;
using Sorrel::Network::HttpClient;
using Sorrel::Network::HttpRequest;
using Sorrel::Network::HttpResponse;
using Sorrel::Network::Url;
using Sorrel::System::String;

constexpr int LARGE_SIZE = 256 * 1024 * 1024;
constexpr int SMALL_SIZE = 4 * 1024;
constexpr int GETS = 1000;

// The folder, its files and nginx serving them, for the whole run.
struct Server {
  std::string Folder;
  int Port = 0;
  pid_t Nginx = -1;

  std::string Url(const char* name) const {
    return "http://127.0.0.1:" + std::to_string(Port) + "/" + name;
  }
};

Server TheServer;

pid_t Spawn(const std::vector<std::string>& arguments, bool quiet) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

bool Run(const std::vector<std::string>& arguments) {
  const pid_t child = Spawn(arguments, true);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void WriteFile(const std::string& path, size_t size) {
  std::ofstream file(path, std::ios::binary);
  std::string block(1024 * 1024, '\0');
  for (size_t index = 0; index < block.size(); ++index)
    block[index] = static_cast<char>(index * 31);
  for (size_t written = 0; written < size; written += block.size())
    file.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
}

int FreePort() {
  Sorrel::Network::Socket socket;
  Sorrel::Platform::Native::NativeSocketAddress bound;
  if (!socket.Bind(Address("127.0.0.1", 0)) || !socket.LocalAddress(bound))
    return 0;
  return Address(bound).Port();
}

bool StartServer() {
  char folder[] = "/tmp/corvane-http-bench-XXXXXX";
  if (!mkdtemp(folder))
    return false;
  TheServer.Folder = folder;
  const std::string root = TheServer.Folder + "/www";
  mkdir(root.c_str(), 0755);
  WriteFile(root + "/large.bin", LARGE_SIZE);
  WriteFile(root + "/small.bin", SMALL_SIZE);
  TheServer.Port = FreePort();
  const passwd* user = getpwuid(getuid());
  const std::string& dir = TheServer.Folder;
  std::ofstream conf(dir + "/nginx.conf");
  conf << "daemon off;\nworker_processes 1;\npid " << dir << "/nginx.pid;\n"
       << "error_log " << dir << "/error.log;\n";
  if (getuid() == 0 && user)
    conf << "user " << user->pw_name << ";\n";
  conf << "events { worker_connections 1024; }\n"
       << "http {\n  access_log off;\n  sendfile on;\n  keepalive_requests 100000;\n"
       << "  client_body_temp_path " << dir << "/body;\n  proxy_temp_path " << dir << "/proxy;\n"
       << "  fastcgi_temp_path " << dir << "/fastcgi;\n  uwsgi_temp_path " << dir << "/uwsgi;\n"
       << "  scgi_temp_path " << dir << "/scgi;\n"
       << "  types { application/octet-stream bin; }\n"
       << "  server {\n    listen 127.0.0.1:" << TheServer.Port << ";\n    root " << root
       << ";\n  }\n}\n";
  conf.close();
  TheServer.Nginx = Spawn({"nginx", "-p", dir, "-c", dir + "/nginx.conf"}, true);
  if (TheServer.Nginx <= 0)
    return false;
  // Ready once it accepts.
  for (int attempt = 0; attempt < 100; ++attempt) {
    Sorrel::Network::Socket probe;
    if (probe.Connect(Address("127.0.0.1", static_cast<uint16_t>(TheServer.Port))))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void StopServer() {
  if (TheServer.Nginx > 0) {
    kill(TheServer.Nginx, SIGTERM);
    int status = 0;
    waitpid(TheServer.Nginx, &status, 0);
  }
  if (!TheServer.Folder.empty())
    Run({"rm", "-rf", TheServer.Folder});
}

void DownloadSorrel(benchmark::State& state) {
  Url url(TheServer.Url("large.bin").c_str());
  for (auto _ : state) {
    String out;
    if (!url.Download(out, false) || out.Size != LARGE_SIZE) {
      state.SkipWithError("download failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t{LARGE_SIZE});
}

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

double Best(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

#define SIDE(function, name)                                                                   \
  BENCHMARK(function)                                                                          \
      ->Name(name)                                                                             \
      ->Iterations(1)                                                                          \
      ->Repetitions(5)                                                                         \
      ->UseRealTime()                                                                          \
      ->Unit(benchmark::kMillisecond)                                                          \
      ->ComputeStatistics("best", Best)

SIDE(DownloadSorrel, "Download256MiB/Sorrel");
SIDE(DownloadCurl, "Download256MiB/curl");
SIDE(GetsSorrel, "Get1000x4KiB/Sorrel");
SIDE(GetsCurl, "Get1000x4KiB/curl");

// The console table, then Sorrel's best runs against curl's.
class SideBySide : public benchmark::ConsoleReporter {
public:
  SideBySide() : ConsoleReporter(OO_Tabular) {}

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
      if (!Seconds.count(sorrel) || !Seconds.count(curl))
        continue;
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
  arguments.insert(arguments.begin() + 1, aggregates);
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  if (!StartServer()) {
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
  StopServer();
  return 0;
}
