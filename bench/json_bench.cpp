// The adapter's JSON beside nlohmann-json and RapidJSON's DOM, in one run:
// parsing and printing a generated document of about 1 MB (objects, arrays,
// strings with escapes, numbers) and 10,000 small envelopes like those of a
// bus publish, and parsing documents of many small arrays ("[[1],[1],...]"
// of 64k and 512k elements) for the cost per element and its growth.
//
// Every measurement runs Repetitions times, all of them in an order shuffled
// by the fixed sequence of bench/sequence.h, so that a drift of the machine
// does not fall on one library alone while every run orders them alike.
// After the table it prints, for each measurement, the median of the
// adapter's processor time over each peer's, the time per element of the
// small arrays, and the heap bytes a parsed tree of the 1 MB document holds
// over the size of its text.

#include "corvane/json.h"
#include "corvane/json_parser.h"

#include "sequence.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using Corvane::Json;
using Sorrel::System::String;

namespace {

using Bench::Sequence;

const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                             "hotel", "india", "juliet", "kilo", "lima"};

// The texts are built by appending only: g++ 12 warns falsely about
// concatenations that insert in front of a std::string.
void Word(Sequence& random, std::string& text) { text += Words[random.Below(12)]; }

// A string value, escapes included now and then.
void Quoted(Sequence& random, std::string& text) {
  text += '"';
  Word(random, text);
  switch (random.Below(6)) {
  case 0:
    text += " \\\"quoted\\\" ";
    break;
  case 1:
    text += "\\nline\\tbreak";
    break;
  case 2:
    text += " C:\\\\data\\\\";
    Word(random, text);
    break;
  case 3:
    text += " caf\\u00e9 \\/ slash";
    break;
  default:
    text += ' ';
    Word(random, text);
    text += ' ';
    Word(random, text);
  }
  text += '"';
}

void Number(Sequence& random, std::string& text) {
  switch (random.Below(4)) {
  case 0:
    text += std::to_string(random.Below(1000000));
    break;
  case 1:
    text += '-';
    text += std::to_string(random.Below(100000));
    text += '.';
    text += std::to_string(random.Below(1000));
    break;
  case 2:
    text += std::to_string(random.Below(10));
    text += '.';
    text += std::to_string(random.Below(100000));
    text += "e-";
    text += std::to_string(random.Below(20));
    break;
  default:
    text += std::to_string(random.Below(100));
  }
}

// One record; its members stand in ascending name order and nothing is
// spaced, so the adapter prints it back exactly.
void Record(Sequence& random, int id, std::string& text) {
  text += "{\"active\":";
  text += random.Below(2) ? "true" : "false";
  text += ",\"id\":";
  text += std::to_string(id);
  text += ",\"location\":{\"lat\":";
  Number(random, text);
  text += ",\"lon\":";
  Number(random, text);
  text += "},\"name\":";
  Quoted(random, text);
  text += ",\"note\":";
  if (random.Below(3))
    Quoted(random, text);
  else
    text += "null";
  text += ",\"scores\":[";
  for (uint32_t i = 0, count = 3 + random.Below(6); i < count; ++i) {
    if (i)
      text += ',';
    Number(random, text);
  }
  text += "],\"tags\":[";
  for (uint32_t i = 0, count = 1 + random.Below(4); i < count; ++i) {
    text += i ? ",\"" : "\"";
    Word(random, text);
    text += '"';
  }
  text += "]}";
}

std::string Document() {
  Sequence random;
  std::string text = "{\"records\":[";
  for (int id = 0; text.size() < 1000000; ++id) {
    if (id)
      text += ',';
    Record(random, id, text);
  }
  text += "],\"version\":\"1.0\"}";
  return text;
}

std::vector<std::string> Envelopes() {
  Sequence random;
  std::vector<std::string> texts;
  for (int id = 0; id < 10000; ++id) {
    std::string text = "{\"action\":\"publish-message\",\"messageId\":";
    text += std::to_string(id);
    text += ",\"payload\":{\"message\":";
    Quoted(random, text);
    text += ",\"topic\":\"";
    Word(random, text);
    text += '/';
    Word(random, text);
    text += "\"}}";
    texts.push_back(text);
  }
  return texts;
}

const std::string& TheDocument() {
  static const std::string text = Document();
  return text;
}

const std::vector<std::string>& TheEnvelopes() {
  static const std::vector<std::string> texts = Envelopes();
  return texts;
}

// The parts one after the other, appended only (see Word).
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts)
    text.append(part);
  return text;
}

// "[[1],[1],...]" of `count` elements.
std::string SmallArrays(int64_t count) {
  std::string text;
  text.reserve(static_cast<size_t>(4 * count + 1));
  text.push_back('[');
  for (int64_t i = 0; i < count; ++i) {
    if (i)
      text.push_back(',');
    for (const char c : {'[', '1', ']'})
      text.push_back(c);
  }
  text.push_back(']');
  return text;
}

// The small-array documents, by their number of elements.
const std::string& TheSmallArrays(int64_t count) {
  static std::map<int64_t, std::string> texts;
  std::string& text = texts[count];
  if (text.empty())
    text = SmallArrays(count);
  return text;
}

int64_t Bytes(const std::vector<std::string>& texts) {
  int64_t bytes = 0;
  for (const std::string& text : texts)
    bytes += static_cast<int64_t>(text.size());
  return bytes;
}

String Of(const std::string& text) { return String(text.data(), static_cast<int>(text.size())); }

// Parsing: the tree is built and destroyed each time. The document is read
// by the parser in place, as the peers read theirs; the envelopes go through
// Json, which copies each text first, as the adapter's readers do.

void ParseDocumentCorvane(benchmark::State& state) {
  const String text = Of(TheDocument());
  Corvane::JsonParser parser;
  for (auto _ : state) {
    Corvane::JsonValue* root = parser.Parser(text);
    benchmark::DoNotOptimize(root);
    delete root;
  }
  state.SetBytesProcessed(state.iterations() * text.Size);
}

void ParseDocumentNlohmann(benchmark::State& state) {
  const std::string& text = TheDocument();
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void ParseDocumentRapidjson(benchmark::State& state) {
  const std::string& text = TheDocument();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void ParseEnvelopesCorvane(benchmark::State& state) {
  std::vector<String> texts;
  for (const std::string& text : TheEnvelopes())
    texts.push_back(Of(text));
  for (auto _ : state)
    for (const String& text : texts) {
      Json document(text);
      benchmark::DoNotOptimize(document.Root);
    }
  state.SetBytesProcessed(state.iterations() * Bytes(TheEnvelopes()));
}

void ParseEnvelopesNlohmann(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& text : TheEnvelopes()) {
      nlohmann::json document = nlohmann::json::parse(text);
      benchmark::DoNotOptimize(document);
    }
  state.SetBytesProcessed(state.iterations() * Bytes(TheEnvelopes()));
}

void ParseEnvelopesRapidjson(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& text : TheEnvelopes()) {
      rapidjson::Document document;
      document.Parse(text.data(), text.size());
      benchmark::DoNotOptimize(document);
    }
  state.SetBytesProcessed(state.iterations() * Bytes(TheEnvelopes()));
}

// Many small arrays, each parse given the number of elements as its range.

void ParseSmallArraysCorvane(benchmark::State& state) {
  const String text = Of(TheSmallArrays(state.range(0)));
  Corvane::JsonParser parser;
  for (auto _ : state) {
    Corvane::JsonValue* root = parser.Parser(text);
    benchmark::DoNotOptimize(root);
    delete root;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ParseSmallArraysNlohmann(benchmark::State& state) {
  const std::string& text = TheSmallArrays(state.range(0));
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ParseSmallArraysRapidjson(benchmark::State& state) {
  const std::string& text = TheSmallArrays(state.range(0));
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(document);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Printing: trees parsed once, printed compactly each time.

void PrintDocumentCorvane(benchmark::State& state) {
  Json document(Of(TheDocument()));
  for (auto _ : state)
    benchmark::DoNotOptimize(document.Root->Print().Data);
  if (document.Root->Size != document.Size || !document.Root->Equals(document.Data, document.Size))
    state.SkipWithError("the printed document differs from its text");
  state.SetBytesProcessed(state.iterations() * document.Size);
}

void PrintDocumentNlohmann(benchmark::State& state) {
  const nlohmann::json document = nlohmann::json::parse(TheDocument());
  for (auto _ : state) {
    std::string text = document.dump();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TheDocument().size()));
}

void PrintDocumentRapidjson(benchmark::State& state) {
  rapidjson::Document document;
  document.Parse(TheDocument().data(), TheDocument().size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TheDocument().size()));
}

void PrintEnvelopesCorvane(benchmark::State& state) {
  std::vector<std::unique_ptr<Json>> documents;
  for (const std::string& text : TheEnvelopes())
    documents.push_back(std::make_unique<Json>(Of(text)));
  for (auto _ : state)
    for (const auto& document : documents)
      benchmark::DoNotOptimize(document->Root->Print().Data);
  state.SetBytesProcessed(state.iterations() * Bytes(TheEnvelopes()));
}

void PrintEnvelopesNlohmann(benchmark::State& state) {
  std::vector<nlohmann::json> documents;
  for (const std::string& text : TheEnvelopes())
    documents.push_back(nlohmann::json::parse(text));
  for (auto _ : state)
    for (const nlohmann::json& document : documents) {
      std::string text = document.dump();
      benchmark::DoNotOptimize(text.data());
    }
  state.SetBytesProcessed(state.iterations() * Bytes(TheEnvelopes()));
}

void PrintEnvelopesRapidjson(benchmark::State& state) {
  std::vector<std::unique_ptr<rapidjson::Document>> documents;
  for (const std::string& text : TheEnvelopes()) {
    documents.push_back(std::make_unique<rapidjson::Document>());
    documents.back()->Parse(text.data(), text.size());
  }
  for (auto _ : state)
    for (const auto& document : documents) {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      document->Accept(writer);
      benchmark::DoNotOptimize(buffer.GetString());
    }
  state.SetBytesProcessed(state.iterations() * Bytes(TheEnvelopes()));
}

// Every measurement, each run Repetitions times in a shuffled order.
constexpr int Repetitions = 5;

const int64_t SmallArrayCounts[] = {int64_t{1} << 16, int64_t{1} << 19};

struct Measurement {
  const char* Name;
  void (*Function)(benchmark::State&);
  int64_t Range; // 0: none
};

std::vector<Measurement> Measurements() {
  std::vector<Measurement> all = {
      {"ParseDocumentCorvane", ParseDocumentCorvane, 0},
      {"ParseDocumentNlohmann", ParseDocumentNlohmann, 0},
      {"ParseDocumentRapidjson", ParseDocumentRapidjson, 0},
      {"ParseEnvelopesCorvane", ParseEnvelopesCorvane, 0},
      {"ParseEnvelopesNlohmann", ParseEnvelopesNlohmann, 0},
      {"ParseEnvelopesRapidjson", ParseEnvelopesRapidjson, 0},
      {"PrintDocumentCorvane", PrintDocumentCorvane, 0},
      {"PrintDocumentNlohmann", PrintDocumentNlohmann, 0},
      {"PrintDocumentRapidjson", PrintDocumentRapidjson, 0},
      {"PrintEnvelopesCorvane", PrintEnvelopesCorvane, 0},
      {"PrintEnvelopesNlohmann", PrintEnvelopesNlohmann, 0},
      {"PrintEnvelopesRapidjson", PrintEnvelopesRapidjson, 0},
  };
  for (const int64_t count : SmallArrayCounts) {
    all.push_back({"ParseSmallArraysCorvane", ParseSmallArraysCorvane, count});
    all.push_back({"ParseSmallArraysNlohmann", ParseSmallArraysNlohmann, count});
    all.push_back({"ParseSmallArraysRapidjson", ParseSmallArraysRapidjson, count});
  }
  return all;
}

// Registers Repetitions runs of every measurement, in the order the fixed
// sequence shuffles them into.
void RegisterShuffled() {
  const std::vector<Measurement> all = Measurements();
  std::vector<size_t> order;
  for (int repetition = 0; repetition < Repetitions; ++repetition)
    for (size_t index = 0; index < all.size(); ++index)
      order.push_back(index);
  Sequence random;
  random.Shuffle(std::span(order));
  for (const size_t index : order) {
    const Measurement& measurement = all[index];
    benchmark::internal::Benchmark* registered =
        benchmark::RegisterBenchmark(measurement.Name, measurement.Function)->Unit(benchmark::kMillisecond);
    if (measurement.Range)
      registered->Arg(measurement.Range);
  }
}

// The heap bytes in use, as the C library counts them (its own overhead per
// block included), which every library's allocations reach.
int64_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// The heap bytes a parsed 1 MB document holds, over its text's size: the
// adapter's Json (its copy of the text and the tree over it), nlohmann's
// value, RapidJSON's Document. Each is measured once, on a thread of its
// own, so that no storage an earlier parse left for reuse is counted as
// the tree's or hides it.
struct TreeSizes {
  double Corvane = 0;
  double Nlohmann = 0;
  double Rapidjson = 0;
};

double HeldOverText(const std::function<int64_t()>& held) {
  int64_t bytes = 0;
  std::thread([&] { bytes = held(); }).join();
  return static_cast<double>(bytes) / static_cast<double>(TheDocument().size());
}

TreeSizes MeasureTrees() {
  const String text = Of(TheDocument());
  TreeSizes sizes;
  sizes.Corvane = HeldOverText([&] {
    const int64_t before = HeapInUse();
    const Json document(text);
    benchmark::DoNotOptimize(document.Root);
    return HeapInUse() - before;
  });
  sizes.Nlohmann = HeldOverText([&] {
    const int64_t before = HeapInUse();
    const nlohmann::json document = nlohmann::json::parse(TheDocument());
    benchmark::DoNotOptimize(document);
    return HeapInUse() - before;
  });
  sizes.Rapidjson = HeldOverText([&] {
    const int64_t before = HeapInUse();
    rapidjson::Document document;
    document.Parse(TheDocument().data(), TheDocument().size());
    benchmark::DoNotOptimize(document);
    return HeapInUse() - before;
  });
  return sizes;
}

// The console table as usual, then the adapter's over each peer's for every
// measurement: the median of the processor times of its repetitions, which
// the load of a shared machine disturbs less than wall time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // Plain text, so that the table reads the same in a file or a pipe.
  explicit RatioReporter(const TreeSizes& trees) : ConsoleReporter(OO_Tabular), Trees(trees) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        Times[run.run_name.args.empty() ? run.run_name.function_name
                                        : Joined({run.run_name.function_name, "/", run.run_name.args})]
            .push_back(run.GetAdjustedCPUTime());
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %16s %16s\n", "adapter time over", "nlohmann-json", "RapidJSON");
    for (const char* measure : {"ParseDocument", "ParseEnvelopes", "PrintDocument", "PrintEnvelopes"})
      Row(measure, measure);
    for (const int64_t count : SmallArrayCounts)
      Row(Joined({"ParseSmallArrays/", std::to_string(count)}).c_str(), "ParseSmallArrays",
          Joined({"/", std::to_string(count)}));

    // Nanoseconds per element, and how they grow from the smaller document
    // to the larger (1.00: linear).
    std::printf("\n%-28s %16s %16s %16s\n", "small arrays, ns per element", "adapter", "nlohmann-json",
                "RapidJSON");
    for (const int64_t count : SmallArrayCounts) {
      const std::string args = Joined({"/", std::to_string(count)});
      std::printf("%-28s", Joined({"[1] x ", std::to_string(count)}).c_str());
      for (const char* peer : {"Corvane", "Nlohmann", "Rapidjson"})
        std::printf(" %16.1f", Median(Joined({"ParseSmallArrays", peer, args})) * 1e6 / static_cast<double>(count));
      std::printf("\n");
    }
    const std::string small = Joined({"/", std::to_string(SmallArrayCounts[0])});
    const std::string large = Joined({"/", std::to_string(SmallArrayCounts[1])});
    const double scale = static_cast<double>(SmallArrayCounts[1]) / static_cast<double>(SmallArrayCounts[0]);
    std::printf("%-28s", "growth per element");
    for (const char* peer : {"Corvane", "Nlohmann", "Rapidjson"}) {
      const std::string name = Joined({"ParseSmallArrays", peer});
      std::printf(" %15.2fx", Median(Joined({name, large})) / Median(Joined({name, small})) / scale);
    }
    std::printf("\n");

    std::printf("\n%-28s %16s %16s %16s\n", "heap held over text (1 MB)", "adapter", "nlohmann-json",
                "RapidJSON");
    std::printf("%-28s %15.2fx %15.2fx %15.2fx\n", "parsed tree", Trees.Corvane, Trees.Nlohmann, Trees.Rapidjson);
  }

private:
  double Median(const std::string& name) const {
    const auto found = Times.find(name);
    if (found == Times.end() || found->second.empty())
      return 0;
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
  }

  void Row(const char* label, const std::string& measure, const std::string& args = "") {
    const double corvane = Median(Joined({measure, "Corvane", args}));
    const double nlohmann = Median(Joined({measure, "Nlohmann", args}));
    const double rapidjson = Median(Joined({measure, "Rapidjson", args}));
    if (corvane == 0 || nlohmann == 0 || rapidjson == 0)
      return;
    std::printf("%-28s %15.2fx %15.2fx\n", label, corvane / nlohmann, corvane / rapidjson);
  }

  TreeSizes Trees;
  std::map<std::string, std::vector<double>> Times;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  const TreeSizes trees = MeasureTrees();
  RegisterShuffled();
  RatioReporter reporter(trees);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
