// Folder listings: the page the file servers answer a folder with
// (HttpFiles::Serve over a folder without "index.html"), for folders of
// 1,000, 5,000 and 20,000 files, beside the bare work under it done with the
// standard library in the same process: list the folder, read each entry's
// status, sort the names.
//
// Google Benchmark repeats each run (three times unless
// --benchmark_repetitions says otherwise) and the tables take the medians
// of wall time, since reading a folder and the status of its entries is
// mostly the kernel's work. The second table gives how the time per entry
// grows from 1,000 to 20,000 entries: a listing that sorts its names once
// grows well under 3x.
//
// The folders are made in a temporary folder before the runs (20,000 empty
// files take some seconds) and removed afterwards. The library's log lines,
// which it writes on both output streams, go to /dev/null; the tables go to
// what was the standard output.

#include "sorrel/network/http/http_files.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/system/string.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const int SIZES[] = {1000, 5000, 20000};

std::filesystem::path Root;

// Texts are appended to, not added: g++ 12 warns of a false overlap in
// const char* + std::string&& at -O3.
std::string FolderOf(int entries) {
  std::string folder = "n";
  return folder.append(std::to_string(entries));
}

// The folders, each of that many empty files with names in no order, and
// the template of the listing page, in a fresh temporary folder that
// becomes the working directory (the servers publish theirs).
bool MakeFolders() {
  char folder[] = "/tmp/corvane-folder-listing-bench-XXXXXX";
  if (!mkdtemp(folder))
    return false;
  Root = folder;
  std::filesystem::create_directory(Root / "web");
  std::ofstream(Root / "web/browse.html") << "<h1><hv:path/></h1><table><hv:listing/></table>";
  std::mt19937 random(5);
  for (int entries : SIZES) {
    const std::filesystem::path listed = Root / FolderOf(entries);
    std::filesystem::create_directory(listed);
    for (int made = 0; made < entries;) {
      char name[32];
      std::snprintf(name, sizeof(name), "%08x-%04x.txt", unsigned(random()), unsigned(random() % 0x10000));
      if (std::filesystem::exists(listed / name))
        continue;
      std::ofstream(listed / name).put('x');
      ++made;
    }
  }
  std::error_code failed;
  std::filesystem::current_path(Root, failed);
  return !failed;
}

void ListWithHttpFiles(benchmark::State& state, int entries) {
  const Sorrel::System::String path(std::string("./").append(FolderOf(entries)).c_str());
  const Sorrel::System::String relative(std::string("/").append(FolderOf(entries)).c_str());
  for (auto _ : state) {
    Sorrel::Network::HttpResponse response;
    Sorrel::System::String body;
    if (!Sorrel::Network::HttpFiles::Serve(path, relative, response, body, "bench")) {
      state.SkipWithError("the folder was not served");
      return;
    }
    benchmark::DoNotOptimize(body.Data);
  }
  state.SetItemsProcessed(state.iterations() * entries);
}

void ListWithStd(benchmark::State& state, int entries) {
  const std::filesystem::path path = FolderOf(entries);
  for (auto _ : state) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path)) {
      struct stat status {};
      stat(entry.path().c_str(), &status);
      benchmark::DoNotOptimize(status.st_atime);
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    benchmark::DoNotOptimize(names.data());
  }
  state.SetItemsProcessed(state.iterations() * entries);
}

std::string Name(int entries, const char* side) {
  std::string name = "Listing/";
  return name.append(std::to_string(entries)).append("/").append(side);
}

// The console report, then the time per entry of each side and its growth.
class PerEntry : public benchmark::ConsoleReporter {
public:
  PerEntry() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred)
        continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single)
        Seconds[run.run_name.function_name] = run.real_accumulated_time / double(run.iterations);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    char line[160];
    out << "\nMedian wall time per entry, HttpFiles::Serve beside the standard library\n";
    std::snprintf(line, sizeof(line), "%9s %14s %14s %9s\n", "entries", "HttpFiles us", "std us", "ratio");
    out << line;
    for (int entries : SIZES) {
      const double mine = PerEntryOf(entries, "HttpFiles");
      const double theirs = PerEntryOf(entries, "std");
      if (mine <= 0 || theirs <= 0)
        continue;
      std::snprintf(line, sizeof(line), "%9d %14.3f %14.3f %9.2f\n", entries, mine * 1e6, theirs * 1e6, mine / theirs);
      out << line;
    }
    out << "\nGrowth of the time per entry from 1,000 to 20,000 entries (sorting once: under 3x)\n";
    for (const char* side : {"HttpFiles", "std"}) {
      const double small = PerEntryOf(1000, side);
      const double large = PerEntryOf(20000, side);
      if (small <= 0 || large <= 0)
        continue;
      std::snprintf(line, sizeof(line), "%-10s %9.2f\n", side, large / small);
      out << line;
    }
  }

private:
  double PerEntryOf(int entries, const char* side) {
    const auto found = Seconds.find(Name(entries, side));
    return found == Seconds.end() ? 0 : found->second / entries;
  }

  std::map<std::string, double> Seconds;
};

} // namespace

int main(int argc, char** argv) {
  // Three repetitions and their aggregates unless the command line says
  // otherwise: later flags win.
  std::vector<char*> arguments{argv[0]};
  std::string repetitions = "--benchmark_repetitions=3";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  arguments.push_back(repetitions.data());
  arguments.push_back(aggregates.data());
  for (int i = 1; i < argc; ++i)
    arguments.push_back(argv[i]);
  int count = int(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
    return 1;
  const int table = dup(STDOUT_FILENO);
  std::ofstream output("/dev/fd/" + std::to_string(table), std::ios::app);
  if (table < 0 || !output || !std::freopen("/dev/null", "w", stdout) ||
      !std::freopen("/dev/null", "w", stderr))
    return 1;
  output << "Making the folders..." << std::endl;
  const bool made = MakeFolders();
  if (made) {
    for (int entries : SIZES) {
      benchmark::RegisterBenchmark(Name(entries, "HttpFiles").c_str(),
                                   [entries](benchmark::State& state) { ListWithHttpFiles(state, entries); })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(Name(entries, "std").c_str(),
                                   [entries](benchmark::State& state) { ListWithStd(state, entries); })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
    PerEntry reporter;
    reporter.SetOutputStream(&output);
    reporter.SetErrorStream(&output);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    output << "The folders could not be made in /tmp.\n";
  }
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  if (!Root.empty())
    std::filesystem::remove_all(Root, ignored);
  return made ? 0 : 1;
}
