// Sorrel's regular expressions beside std::regex (ECMAScript) and PCRE2
// without its JIT, in one process: each finds every match of a pattern in
// 1 MB of generated prose (sentences over a fixed vocabulary in lines of
// about 72 bytes, with e-mail addresses and doubled words now and then).
//
// Every engine compiles its pattern once, outside the timing, and counts its
// matches: Sorrel's compiled pattern (RegexPattern) runs the loop of
// Regex::Match, from the end of each match, one past an empty one, with one
// search state. Regex::Match itself, which compiles on every call and keeps
// every match with its groups as Substrings, is timed as well (the "Regex"
// column). Every engine must find as many matches as Sorrel, or its row
// reports an error.
//
// Each run is repeated (12 times unless --benchmark_repetitions says
// otherwise), the repetitions of all rows interleaved at random, and the
// table at the end takes the best processor time of each: a ratio is
// Sorrel's time over the peer's.
//
//   bench_regex                                   every row
//   bench_regex --benchmark_filter=Caseless       one row, all three engines

#define PCRE2_CODE_UNIT_WIDTH 8

#include "sorrel/system/regex.h"
#include "sorrel/system/regex_pattern.h"
#include "sorrel/system/regex_state.h"

#include "sequence.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pcre2.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

using Sorrel::System::Regex;
using Sorrel::System::RegexOptions;
using Sorrel::System::RegexPattern;
using Sorrel::System::RegexResult;
using Sorrel::System::RegexState;

namespace {

using Bench::Sequence;

// Most frequent first: a word is drawn with a weight of one over its rank.
const char* const Words[] = {
    "the",     "of",      "and",     "to",      "a",       "in",      "was",     "he",
    "that",    "it",      "his",     "her",     "with",    "had",     "for",     "as",
    "you",     "not",     "but",     "on",      "she",     "at",      "be",      "by",
    "which",   "from",    "have",    "all",     "were",    "this",    "they",    "would",
    "one",     "said",    "there",   "been",    "upon",    "no",      "what",    "could",
    "lantern", "river",   "morning", "window",  "letter",  "garden",  "captain", "silence",
    "harbour", "evening", "station", "journey", "quietly", "meadow",  "orchard", "kitchen",
    "shadow",  "village", "moment",  "stranger"};
constexpr int WORDS = sizeof Words / sizeof Words[0];

const char* Word(Sequence& random) {
  static const std::vector<uint32_t> bounds = [] {
    std::vector<uint32_t> sums;
    double sum = 0;
    for (int rank = 1; rank <= WORDS; ++rank) {
      sum += 1.0 / rank;
      sums.push_back(static_cast<uint32_t>(sum * 100000));
    }
    return sums;
  }();
  const uint32_t draw = random.Below(bounds.back());
  int index = 0;
  while (bounds[index] <= draw)
    ++index;
  return Words[index];
}

std::string Prose() {
  Sequence random;
  std::string text;
  size_t line = 0;
  // Words go out one at a time, each after the blank or line break that
  // separates it from the last.
  const auto put = [&](const std::string& word) {
    if (!text.empty()) {
      if (text.size() - line + 1 + word.size() > 72) {
        text += '\n';
        line = text.size();
      } else {
        text += ' ';
      }
    }
    text += word;
  };
  while (text.size() < (1u << 20)) {
    const uint32_t words = 4 + random.Below(12);
    for (uint32_t index = 0; index < words; ++index) {
      std::string word = Word(random);
      if (index == 0)
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
      if (random.Below(400) == 0) {
        word = Word(random);
        word += '.';
        word += Word(random);
        word += '@';
        word += Word(random);
        word += ".example.org";
      }
      if (random.Below(300) == 0)
        put(word);
      if (index + 1 == words)
        word += '.';
      else if (random.Below(12) == 0)
        word += ',';
      put(word);
    }
  }
  text.resize(1u << 20);
  return text;
}

const std::string& Text() {
  static const std::string text = Prose();
  return text;
}

struct Row {
  const char* Name;
  // Sorrel's and PCRE2's pattern; Sorrel sets options inline only.
  const char* Pattern;
  uint32_t Pcre2Options;
  // std::regex's, which has no inline options.
  const char* StdPattern;
  std::regex::flag_type StdOptions;
};

const Row Rows[] = {
    {"Literal", "lantern", 0, "lantern", std::regex::ECMAScript},
    {"Email", "[\\w.]+@[\\w.]+", 0, "[\\w.]+@[\\w.]+", std::regex::ECMAScript},
    {"Alternation", "lantern|harbour|orchard|stranger", 0, "lantern|harbour|orchard|stranger",
     std::regex::ECMAScript},
    {"Class", "[a-z]+", 0, "[a-z]+", std::regex::ECMAScript},
    {"BackReference", "\\b(\\w+) \\1\\b", 0, "\\b(\\w+) \\1\\b", std::regex::ECMAScript},
    {"CaselessLiteral", "(?i)lantern", 0, "lantern", std::regex::ECMAScript | std::regex::icase},
    {"LineStart", "(?m)^[A-Za-z]+", 0, "^[A-Za-z]+", std::regex::ECMAScript | std::regex::multiline},
};

int PatternSize(const Row& row) {
  return static_cast<int>(std::char_traits<char>::length(row.Pattern));
}

// Regex::Match's loop, counting.
int64_t SorrelMatches(const RegexPattern& pattern, RegexState& state) {
  const std::string& text = Text();
  const int size = static_cast<int>(text.size());
  int64_t count = 0;
  RegexResult result = pattern.Match(text.data(), size, 0, &state);
  while (result.IsMatched()) {
    ++count;
    const int next = result.End() == result.Start() ? result.End() + 1 : result.End();
    if (next >= size)
      break;
    result = pattern.Match(text.data(), size, next, &state);
  }
  return count;
}

// Sorrel's count of each row, which the peers must equal; counted before
// any row runs.
std::map<std::string, int64_t> Counts;

void Check(benchmark::State& state, const Row& row, int64_t count) {
  state.counters["matches"] = static_cast<double>(count);
  if (Counts[row.Name] != count)
    state.SkipWithError("the match count differs from Sorrel's");
}

void RunSorrel(benchmark::State& state, const Row& row) {
  RegexPattern pattern;
  pattern.Compile(row.Pattern, PatternSize(row), RegexOptions{});
  RegexState search;
  int64_t count = 0;
  for (auto _ : state)
    count = SorrelMatches(pattern, search);
  Check(state, row, count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

void RunRegex(benchmark::State& state, const Row& row) {
  const std::string& text = Text();
  Regex regex(row.Pattern, PatternSize(row));
  int64_t count = 0;
  for (auto _ : state) {
    count = regex.Match(0, text.data(), static_cast<int>(text.size()));
    benchmark::DoNotOptimize(regex.Matches.Data);
  }
  Check(state, row, count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void RunStd(benchmark::State& state, const Row& row) {
  const std::string& text = Text();
  const std::regex regex(row.StdPattern, row.StdOptions);
  int64_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (std::cregex_iterator match(text.data(), text.data() + text.size(), regex), end;
         match != end; ++match)
      ++count;
  }
  Check(state, row, count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void RunPcre2(benchmark::State& state, const Row& row) {
  const std::string& text = Text();
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(row.Pattern), PCRE2_ZERO_TERMINATED,
                                   row.Pcre2Options, &error, &offset, nullptr);
  if (code == nullptr) {
    state.SkipWithError("PCRE2 refused the pattern");
    return;
  }
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  int64_t count = 0;
  for (auto _ : state) {
    count = 0;
    PCRE2_SIZE start = 0;
    while (start <= text.size() &&
           pcre2_match(code, subject, text.size(), start, 0, data, nullptr) > 0) {
      const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
      ++count;
      start = vector[1] == vector[0] ? vector[1] + 1 : vector[1];
    }
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  Check(state, row, count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The console's report, and the best processor time of each run by name.
class Collector : public benchmark::ConsoleReporter {
public:
  Collector() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration)
        continue;
      const std::string name = run.run_name.function_name;
      const double time = run.GetAdjustedCPUTime();
      const auto best = Best.find(name);
      if (best == Best.end() || time < best->second)
        Best[name] = time;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nBest processor time, Sorrel over each peer\n");
    std::printf("%-16s %10s %10s %10s %10s %8s %8s %10s\n", "pattern", "Sorrel ms", "std ms",
                "PCRE2 ms", "Regex ms", "/ std", "/ PCRE2", "Regex/std");
    for (const Row& row : Rows) {
      const std::string name = row.Name;
      const auto sorrel = Best.find(name + "/Sorrel");
      const auto regex = Best.find(name + "/Regex");
      const auto std = Best.find(name + "/std");
      const auto pcre2 = Best.find(name + "/PCRE2");
      if (sorrel == Best.end() || regex == Best.end() || std == Best.end() || pcre2 == Best.end())
        continue;
      std::printf("%-16s %10.3f %10.3f %10.3f %10.3f %8.2f %8.2f %10.2f\n", row.Name,
                  sorrel->second, std->second, pcre2->second, regex->second,
                  sorrel->second / std->second, sorrel->second / pcre2->second,
                  regex->second / std->second);
    }
  }

private:
  std::map<std::string, double> Best;
};

} // namespace

int main(int argc, char** argv) {
  // The heap keeps what it got from the system for the whole run, so that
  // the match lists of Regex::Match, some megabytes for the dense rows, do
  // not pay the kernel's page clearing on every call.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  // Defaults first, so that flags given on the command line override them.
  std::vector<char*> arguments{argv[0]};
  char repetitions[] = "--benchmark_repetitions=12";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=false";
  char minimum[] = "--benchmark_min_time=0.05";
  arguments.insert(arguments.end(), {repetitions, interleave, aggregates, minimum});
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);

  for (const Row& row : Rows) {
    RegexPattern pattern;
    pattern.Compile(row.Pattern, PatternSize(row), RegexOptions{});
    RegexState search;
    Counts[row.Name] = SorrelMatches(pattern, search);
    benchmark::RegisterBenchmark((std::string(row.Name) + "/Sorrel").c_str(), RunSorrel, row)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(row.Name) + "/Regex").c_str(), RunRegex, row)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(row.Name) + "/std").c_str(), RunStd, row)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(row.Name) + "/PCRE2").c_str(), RunPcre2, row)
        ->Unit(benchmark::kMillisecond);
  }

  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
    return 1;
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
