// The adapter's JSON beside nlohmann-json and RapidJSON's DOM, in one run:
// parsing and printing a generated document of about 1 MB (objects, arrays,
// strings with escapes, numbers) and 10,000 small envelopes like those of a
// bus publish. After the table it prints, for each measurement, the
// adapter's time over each peer's.

#include "corvane/json.h"
#include "corvane/json_parser.h"

#include "sequence.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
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

BENCHMARK(ParseDocumentCorvane)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseDocumentNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseDocumentRapidjson)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseEnvelopesCorvane)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseEnvelopesNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseEnvelopesRapidjson)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintDocumentCorvane)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintDocumentNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintDocumentRapidjson)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintEnvelopesCorvane)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintEnvelopesNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintEnvelopesRapidjson)->Unit(benchmark::kMillisecond);

// The console table as usual, then the adapter's time over each peer's for
// every measurement: processor time, which the load of a shared machine
// disturbs less than wall time, and the median of the repetitions when
// there are several.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // Plain text, so that the table reads the same in a file or a pipe.
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions, the median of each measurement stands for it.
    for (const Run& run : runs) {
      if (run.error_occurred)
        continue;
      if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
        Times[run.benchmark_name()] = run.GetAdjustedCPUTime();
      else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        Times[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-20s %16s %16s\n", "adapter time over", "nlohmann-json", "RapidJSON");
    for (const char* measure : {"ParseDocument", "ParseEnvelopes", "PrintDocument", "PrintEnvelopes"}) {
      const std::string name = measure;
      const auto corvane = Times.find(name + "Corvane");
      const auto nlohmann = Times.find(name + "Nlohmann");
      const auto rapidjson = Times.find(name + "Rapidjson");
      if (corvane == Times.end() || nlohmann == Times.end() || rapidjson == Times.end())
        continue;
      std::printf("%-20s %15.2fx %15.2fx\n", measure, corvane->second / nlohmann->second,
                  corvane->second / rapidjson->second);
    }
  }

private:
  std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
