// Drives a StreamParser over a stream of fuzzed bytes with a fuzzed program
// of steps: moves, runs, composite parses, marks, looks, and saves and
// restores of the cursor. The input holds the program first (a step count,
// then each step and its arguments) and the stream's bytes after it.
//
// Besides the sanitizers' findings it stops when the scanner shows a byte
// other than the stream's at a position: the character at the cursor, a look
// around it, the text a successful Parse step marked (from the position its
// token records) or a token trapped by hand; when a cursor restored with
// Load is not where, on which line and column, it was saved; or when the
// cursor moves beyond one place past the data.

#include "sorrel/system/stream_parser.h"

#include "bytes_reader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Sorrel::System;

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

// The texts the steps look for.
constexpr const char* TEXTS[] = {"a", "ab", "\r\n", "\n", " ", "--", "\"", "("};
constexpr const char* SETS[] = {" \t", ";,", "\r\n", "0123456789", "()"};

class Program {
public:
  Program(FuzzedDataProvider& input, const std::string& stream, StreamParser& parser)
      : Input(input), Stream(stream), Parser(parser) {}

  void Run(int steps) {
    for (int step = 0; step < steps && Input.remaining_bytes() > 0; ++step) {
      const bool marked = Step(Input.ConsumeIntegralInRange<int>(0, 27));
      if (marked)
        CheckToken(Parser.Marked);
      CheckCursor();
    }
  }

private:
  const char* Text() { return TEXTS[Input.ConsumeIntegralInRange<size_t>(0, std::size(TEXTS) - 1)]; }
  const char* Set() { return SETS[Input.ConsumeIntegralInRange<size_t>(0, std::size(SETS) - 1)]; }

  // Runs one step; answers whether it marked text into Marked.
  bool Step(int step) {
    switch (step) {
    case 0:
      Parser.Next(Input.ConsumeIntegralInRange<int>(-3, 5));
      return false;
    case 1:
      Parser.Skip();
      return false;
    case 2:
      Parser.Source->Skip(Input.ConsumeIntegralInRange<int>(-1, 5));
      return false;
    case 3:
      return Parser.ParseIdentifier();
    case 4:
      return Parser.ParseDigits();
    case 5:
      return Parser.ParseAlpha();
    case 6:
      return Parser.ParseHex();
    case 7:
      return Parser.ParseWhitespace();
    case 8:
      return Parser.ParsePunctuation();
    case 9:
      return Parser.ParseLine();
    case 10:
      return Parser.ParseWord();
    case 11:
      return Parser.ParseNumber();
    case 12:
      return Parser.ParseInteger();
    case 13:
      return Parser.ParseQuotes();
    case 14:
      return Parser.ParseNested('(', ')', ';', Input.ConsumeIntegralInRange<int>(0, 3));
    case 15:
      return Parser.ParseNestedInner("(", ")", ";", Input.ConsumeIntegralInRange<int>(0, 3));
    case 16: {
      const char* text = Text();
      return Parser.ParseUntil(text, static_cast<int>(std::strlen(text)));
    }
    case 17: {
      const char* set = Set();
      return Parser.ParseUntilAny(set, static_cast<int>(std::strlen(set)));
    }
    case 18: {
      const char* text = Text();
      return Parser.Accept(text, static_cast<int>(std::strlen(text)));
    }
    case 19:
      Parser.IsAt(Text(), Input.ConsumeIntegralInRange<int>(-2, 3));
      return false;
    case 20:
      Save(Input.ConsumeIntegralInRange<int>(0, 1));
      return false;
    case 21:
      Restore(Input.ConsumeIntegralInRange<int>(0, 1));
      return false;
    case 22:
      Hand(Input.ConsumeIntegralInRange<int>(0, 1));
      return false;
    case 23:
      Look(Input.ConsumeIntegralInRange<int>(-3, 3), Input.ConsumeIntegralInRange<int>(1, 4));
      return false;
    case 24:
      return Parser.ParseNewline();
    case 25:
      return Parser.ParseTerm();
    case 26: {
      const char* set = Set();
      Parser.SkipUntilAny(set, static_cast<int>(std::strlen(set)));
      return false;
    }
    default:
      Parser.Source->End();
      return false;
    }
  }

  // A token the scanner filled holds the stream's bytes from its position.
  void CheckToken(const Token& token) {
    Check(token.Size >= 0 && token.Position >= 0);
    Check(static_cast<size_t>(token.Position) + static_cast<size_t>(token.Size) <= Stream.size());
    Check(token.Size == 0 || std::memcmp(token.Data, Stream.data() + token.Position,
                                         static_cast<size_t>(token.Size)) == 0);
  }

  void CheckCursor() {
    const int position = Parser.Position();
    Check(position >= 0 && static_cast<size_t>(position) <= Stream.size() + 1);
    if (const char* current = Parser.Current())
      Check(static_cast<size_t>(position) < Stream.size() && *current == Stream[position]);
  }

  // `count` characters `offset` places after the cursor.
  void Look(int offset, int count) {
    const int position = Parser.Position();
    const char* bytes = Parser.At(offset, count);
    if (bytes == nullptr)
      return;
    // The look may have moved the cursor to the end; it read from where it
    // stood.
    const long from = static_cast<long>(position) + offset;
    Check(from >= 0 && static_cast<size_t>(from) + static_cast<size_t>(count) <= Stream.size());
    Check(std::memcmp(bytes, Stream.data() + from, static_cast<size_t>(count)) == 0);
  }

  struct Saved {
    Token State;
    int Position = -1;
    int Line = 0;
    int Column = 0;
  };

  void Save(int slot) {
    Saved& saved = Slots[slot];
    if (!Parser.Store(saved.State)) {
      saved.Position = -1;
      return;
    }
    saved.Position = Parser.Position();
    saved.Line = Parser.Line();
    saved.Column = Parser.Column();
  }

  void Restore(int slot) {
    Saved& saved = Slots[slot];
    if (saved.Position < 0)
      return;
    Check(Parser.Load(saved.State));
    Check(Parser.Position() == saved.Position && Parser.Line() == saved.Line &&
          Parser.Column() == saved.Column);
  }

  // A mark by hand, kept open over later steps, and its trap.
  void Hand(int slot) {
    Token& token = Hands[slot];
    if (Open[slot]) {
      Open[slot] = false;
      if (Parser.Trap(token, Input.ConsumeIntegralInRange<int>(-2, 1)))
        CheckToken(token);
      return;
    }
    Open[slot] = Parser.Mark(token);
  }

  FuzzedDataProvider& Input;
  const std::string& Stream;
  StreamParser& Parser;
  Saved Slots[2];
  Token Hands[2];
  bool Open[2] = {};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int steps = input.ConsumeIntegralInRange<int>(0, 64);
  const int idle = input.ConsumeIntegralInRange<int>(0, 2);
  const std::string program = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(0, 3 * static_cast<size_t>(steps)));
  const std::string stream = input.ConsumeRemainingBytesAsString();

  BytesReader reader(stream, idle);
  StreamParser parser(reader);
  FuzzedDataProvider steering(reinterpret_cast<const uint8_t*>(program.data()), program.size());
  Program(steering, stream, parser).Run(steps);
  return 0;
}
