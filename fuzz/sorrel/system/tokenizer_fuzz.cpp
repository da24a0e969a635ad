// Sorts fuzzed text into runs with a Tokenizer, and cuts it, as a stream,
// into tokens at fuzzed separators with a StreamEnumerator. The input holds
// up to three separators first (each a length byte and its bytes), then the
// text.
//
// Besides the sanitizers' findings it stops when the Tokenizer's lists are
// not exactly the maximal runs of letters, digits and punctuation of the text
// in order (a second Tokenize included), or when the enumerator's tokens and
// separators, run together, are not the stream; when a token holds a place
// where a separator begins, or its separator is not the first appended of
// those that begin where it ends; or when a step back and forth again does
// not come back to the same token.

#include "sorrel/system/characters.h"
#include "sorrel/system/stream_enumerator.h"
#include "sorrel/system/tokenizer.h"

#include "bytes_reader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Sorrel::System;

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

// The runs of one class, as offsets into the text.
using Runs = std::vector<std::pair<size_t, size_t>>;

Runs Expected(const std::string& text, bool (*inClass)(char)) {
  Runs runs;
  for (size_t at = 0; at < text.size();) {
    if (!inClass(text[at])) {
      ++at;
      continue;
    }
    const size_t start = at;
    while (at < text.size() && inClass(text[at]))
      ++at;
    runs.emplace_back(start, at - start);
  }
  return runs;
}

void CheckRuns(Sorrel::Structure::List<Substring>& list, const Runs& runs, const std::string& text) {
  size_t index = 0;
  for (auto run = list.Forward(); run; run.Next(), ++index) {
    Check(index < runs.size());
    const Substring& piece = run.Reference();
    Check(piece.Data == text.data() + runs[index].first &&
          static_cast<size_t>(piece.Size) == runs[index].second);
  }
  Check(index == runs.size());
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return Characters::IsNumeric(c); }
bool IsPunctuation(char c) { return Characters::IsPunctuation(c); }

void Tokenize(const std::string& text) {
  Tokenizer tokenizer(text.data(), static_cast<int>(text.size()));
  for (int round = 0; round < 2; ++round) {
    tokenizer.Tokenize();
    CheckRuns(tokenizer.Words, Expected(text, IsLetter), text);
    CheckRuns(tokenizer.Numbers, Expected(text, IsDigit), text);
    CheckRuns(tokenizer.Punctuation, Expected(text, IsPunctuation), text);
  }
}

bool BeginsAt(const std::string& text, size_t at, const std::string& separator) {
  return text.compare(at, separator.size(), separator) == 0 && at + separator.size() <= text.size();
}

void Enumerate(const std::vector<std::string>& separators, const std::string& text) {
  BytesReader reader(text);
  StreamEnumerator tokens(reader);
  for (const std::string& separator : separators)
    tokens.Separators.Append(new Path(separator.data(), static_cast<int>(separator.size())));
  bool any = false;
  for (const std::string& separator : separators)
    any = any || !separator.empty();

  size_t at = 0;
  int index = 0;
  for (bool has = tokens.First(); has; has = tokens.Move()) {
    Check(any && tokens.Index() == ++index);
    const std::string token(tokens.Reference().Data, static_cast<size_t>(tokens.Reference().Size));
    const std::string ending(tokens.Separator().Data, static_cast<size_t>(tokens.Separator().Size));
    Check(text.compare(at, token.size(), token) == 0);
    for (size_t place = at; place < at + token.size(); ++place)
      for (const std::string& separator : separators)
        Check(separator.empty() || !BeginsAt(text, place, separator));
    at += token.size();
    if (ending.empty()) {
      Check(at == text.size());
    } else {
      // The first appended of the separators that begin here.
      for (const std::string& separator : separators) {
        if (!separator.empty() && BeginsAt(text, at, separator)) {
          Check(separator == ending);
          break;
        }
      }
      at += ending.size();
    }
    // One step back and forth again reads nothing and finds the same token.
    if (index > 1 && tokens.Move(-1)) {
      Check(tokens.Index() == index - 1);
      Check(tokens.Move(1) && tokens.Index() == index);
      Check(tokens.Reference().Size == static_cast<int>(token.size()) &&
            std::memcmp(tokens.Reference().Data, token.data(), token.size()) == 0);
    }
  }
  Check(!any || at == text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> separators(input.ConsumeIntegralInRange<size_t>(0, 3));
  for (std::string& separator : separators)
    separator = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(0, 3));
  const std::string text = input.ConsumeRemainingBytesAsString();
  Tokenize(text);
  Enumerate(separators, text);
  return 0;
}
