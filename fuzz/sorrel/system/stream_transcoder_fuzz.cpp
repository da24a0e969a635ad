// Runs fuzzed bytes through the stream transcoders, written in fuzzed
// pieces. The input holds a few control bytes (the pieces' sizes, a sink's
// limit) and then the bytes.
//
// Besides the sanitizers' findings it stops when a conversion depends on how
// its input was cut into writes (every piece size, partial characters
// included, must give what one write gives); when a decoder hands on a code
// point that is not a Unicode scalar value; when hexadecimal or base64 text
// differs from Transcoder's, or ASCII from the code points; when an encoding
// does not decode back to what was encoded; or when a sink that takes only a
// few bytes at a time, drained after each character, ends up with other
// bytes than one that takes everything.

#include "sorrel/system/stream_transcoder.h"
#include "sorrel/system/transcoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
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

// Collects what the transcoder hands on, at most Limit bytes a time.
class Sink : public TranscodingStream {
public:
  explicit Sink(int limit = INT_MAX) : Limit(limit) {}

  int Write(const char* data, int size, int) override {
    const int taken = size < Limit ? size : Limit;
    Out.append(data, static_cast<size_t>(taken));
    return taken;
  }

  int Limit;
  std::string Out;
};

enum Format { ASCII, HEX, BASE64, UTF8, UTF16, UTF32 };

struct Pass {
  Format Kind;
  bool Encoding;
  // The unit of the input, and of the output the side flushes.
  int InUnit;
  int OutUnit;
};

// Writes the bytes through one side of a fresh transcoder of the format, in
// pieces of the given sizes (cut to whole input units where `whole`), and
// ends as the format needs; answers what the sink collected.
class Run {
public:
  Run(const Pass& pass, Sink& sink) : Kind(pass), Out(sink), Transcoder(Make(pass.Kind, &sink)) {}
  ~Run() { delete Transcoder; }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  void Write(const char* data, int size) {
    StreamTranscoder::Side& side = Kind.Encoding ? Transcoder->Encoder : Transcoder->Decoder;
    side.Write(data, size, Kind.InUnit);
  }

  // Hands on everything still waiting in the buffers.
  void Drain() {
    StreamTranscoder::Side& side = Kind.Encoding ? Transcoder->Encoder : Transcoder->Decoder;
    for (;;) {
      const int flushed = Kind.Encoding ? side.FlushEncoded(Kind.OutUnit, &Out)
                                        : side.FlushDecoded(Kind.OutUnit, &Out);
      if (flushed == 0)
        break;
    }
  }

  void End() {
    Drain();
    if (Kind.Kind == BASE64 && Kind.Encoding)
      static_cast<Base64Transcoder*>(Transcoder)->Finish(1, &Out);
  }

private:
  static StreamTranscoder* Make(Format kind, TranscodingStream* stream) {
    switch (kind) {
    case ASCII:
      return new AsciiTranscoder(stream);
    case HEX:
      return new HexTranscoder(stream);
    case BASE64:
      return new Base64Transcoder(stream);
    case UTF8:
      return new Utf8Transcoder(stream);
    case UTF16:
      return new Utf16Transcoder(stream);
    default:
      return new Utf32Transcoder(stream);
    }
  }

  const Pass Kind;
  Sink& Out;
  StreamTranscoder* Transcoder;
};

std::string Whole(const Pass& pass, const std::string& input) {
  Sink sink;
  Run run(pass, sink);
  run.Write(input.data(), static_cast<int>(input.size()));
  run.End();
  return sink.Out;
}

std::string Pieces(const Pass& pass, const std::string& input, const std::vector<size_t>& sizes) {
  Sink sink;
  Run run(pass, sink);
  size_t at = 0;
  for (size_t index = 0; at < input.size(); ++index) {
    size_t size = sizes.empty() ? input.size() : sizes[index % sizes.size()];
    // Decoders gather partial units themselves; encoders read whole units.
    const auto unit = static_cast<size_t>(pass.InUnit);
    if (pass.Encoding)
      size = (size + unit - 1) / unit * unit;
    size = std::min(size, input.size() - at);
    run.Write(input.data() + at, static_cast<int>(size));
    at += size;
  }
  run.End();
  return sink.Out;
}

// One input unit per write into a sink that takes `limit` bytes at a time,
// drained after every write.
std::string Trickle(const Pass& pass, const std::string& input, int limit) {
  Sink sink(limit);
  Run run(pass, sink);
  for (size_t at = 0; at + static_cast<size_t>(pass.InUnit) <= input.size();
       at += static_cast<size_t>(pass.InUnit)) {
    run.Write(input.data() + at, pass.InUnit);
    run.Drain();
  }
  run.End();
  return sink.Out;
}

// The same output whatever the pieces and the sink.
std::string Convert(const Pass& pass, const std::string& input, const std::vector<size_t>& sizes,
                    int limit) {
  const std::string whole = Whole(pass, input);
  Check(Pieces(pass, input, sizes) == whole);
  Check(Trickle(pass, input, limit) == whole);
  return whole;
}

std::vector<int32_t> CodePoints(const std::string& bytes) {
  Check(bytes.size() % 4 == 0);
  std::vector<int32_t> points(bytes.size() / 4);
  if (!points.empty())
    std::memcpy(points.data(), bytes.data(), bytes.size());
  for (int32_t point : points)
    Check(point >= 0 && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF));
  return points;
}

std::string Transcoded(const std::string& bytes, void (Transcoder::*operation)()) {
  String text(bytes.data(), static_cast<int>(bytes.size()));
  (Transcoder(&text).*operation)();
  return std::string(text.Data == nullptr ? "" : text.Data, static_cast<size_t>(text.Size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<size_t> sizes(input.ConsumeIntegralInRange<size_t>(0, 4));
  for (size_t& piece : sizes)
    piece = input.ConsumeIntegralInRange<size_t>(1, 9);
  const int limit = input.ConsumeIntegralInRange<int>(1, 7);
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  // Hexadecimal and base64: Transcoder's text, and back.
  const std::string hex = Convert({HEX, true, 1, 1}, bytes, sizes, limit);
  std::string digits;
  for (unsigned char byte : bytes) {
    digits += Transcoder::HexDigits[byte >> 4];
    digits += Transcoder::HexDigits[byte & 15];
  }
  Check(hex == digits);
  Check(Convert({HEX, false, 1, 1}, hex, sizes, limit) == bytes);
  Convert({HEX, false, 1, 1}, bytes, sizes, limit);

  const std::string base64 = Convert({BASE64, true, 1, 1}, bytes, sizes, limit);
  Check(base64 == Transcoded(bytes, &Transcoder::Base64Encode));
  Check(Convert({BASE64, false, 1, 1}, base64, sizes, limit) == bytes);

  // Unicode: each decoding gives scalar values, which every encoding
  // carries back.
  const std::string fromUtf8 = Convert({UTF8, false, 1, 4}, bytes, sizes, limit);
  const std::string fromUtf16 = Convert({UTF16, false, 1, 4}, bytes, sizes, limit);
  const std::string fromUtf32 = Convert({UTF32, false, 4, 4}, bytes, sizes, limit);
  for (const std::string* points : {&fromUtf8, &fromUtf16, &fromUtf32}) {
    const std::vector<int32_t> decoded = CodePoints(*points);
    const std::string utf8 = Convert({UTF8, true, 4, 1}, *points, sizes, limit);
    Check(Convert({UTF8, false, 1, 4}, utf8, sizes, limit) == *points);
    const std::string utf16 = Convert({UTF16, true, 4, 2}, *points, sizes, limit);
    Check(Convert({UTF16, false, 1, 4}, utf16, sizes, limit) == *points);
    Check(Convert({UTF32, true, 4, 4}, *points, sizes, limit) == *points);
    const std::string ascii = Convert({ASCII, true, 4, 1}, *points, sizes, limit);
    Check(ascii.size() == decoded.size());
    for (size_t index = 0; index < decoded.size(); ++index)
      Check(ascii[index] == (decoded[index] <= 127 ? static_cast<char>(decoded[index]) : '?'));
  }
  return 0;
}
