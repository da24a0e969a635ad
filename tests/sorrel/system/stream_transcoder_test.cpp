/*
 * Feeds the Encoder and Decoder sides of the transcoders and compares what reaches a recording
 * sink with tables of expected bytes. Encoders take code points or raw units, decoders take
 * encoded bytes, and both sides of a transcoder deliver to the one sink it was built with. Input
 * that ends inside a unit waits in the transcoder, where HasEncoded or HasDecoded shows it, until
 * a later write, a flush or Finish moves it on. A write returns what the sink took during that
 * call, so the tests check counts as well as bytes.
 */
#include "sorrel/system/stream_transcoder.h"

#include "support/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::MemoryStream;

namespace {

// A sink that records what it takes, at most Limit bytes a call (no limit
// below 0).
class Sink : public TranscodingStream {
public:
  int Write(const char* data, int size, int unit) override {
    // With Limit 1 and size 4 this records one byte and returns 1, so the caller must keep the
    // other three. Limit 0 takes nothing.
    const int taken = Limit < 0 || size < Limit ? size : Limit;
    Bytes.append(data, static_cast<size_t>(taken));
    // An entry is added even when nothing was taken, so the size of Units counts the calls.
    if (KeepUnits)
      Units.push_back(unit);
    return taken;
  }

  int Limit = -1;
  // Off for the run over all scalar values, so that Units does not grow with the number of calls.
  bool KeepUnits = true;
  std::string Bytes;
  std::vector<int> Units;
};

// "C3 A9" as bytes.
std::string Hex(const std::string& text) {
  std::string bytes;
  // Digit pairs must be parted by exactly one character: "C3 A9" has size 5, so indexes 0 and 3
  // give bytes and 6 ends the loop. Text under two characters gives none.
  for (size_t index = 0; index + 1 < text.size(); index += 3)
    bytes.push_back(static_cast<char>(std::stoi(text.substr(index, 2), nullptr, 16)));
  return bytes;
}

std::vector<int> CodePoints(const std::string& bytes) {
  // Takes the bytes as ints in the machine's own order; the division drops one to three trailing
  // bytes of an unfinished code point.
  std::vector<int> codePoints(bytes.size() / 4);
  // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
  if (!codePoints.empty())
    std::memcpy(codePoints.data(), bytes.data(), codePoints.size() * 4);
  return codePoints;
}

// The result counts the bytes the sink took, not the input consumed: "A\xE9" written to the UTF-8
// encoder gives 3.
int Write(StreamTranscoder::Side& side, const std::string& bytes, int unit = 1) {
  return side.Write(bytes.data(), static_cast<int>(bytes.size()), unit);
}

// Returns all that the sink has recorded, so a comparison holds only if the sink was empty before.
// The 0 is the index of the first code point to write.
std::string Encoded(StreamTranscoder& transcoder, Sink& sink, const std::vector<int>& codePoints) {
  transcoder.Encoder.Write(codePoints.data(), static_cast<int>(codePoints.size()), 0);
  return sink.Bytes;
}

using TranscoderMaker = std::function<std::unique_ptr<StreamTranscoder>(TranscodingStream*)>;

// Lets tables and loops choose the transcoder type at run time. The stream is only borrowed and
// has to outlive the transcoder.
template <typename T> TranscoderMaker Maker() {
  return [](TranscodingStream* stream) { return std::make_unique<T>(stream); };
}

struct Outcome {
  std::vector<int> CodePoints;
  // Bytes wait in the encoded buffer for the next write.
  bool Waiting;
};

// Decodes the writes, given in hexadecimal ("C3 A9"), in turn with a fresh
// transcoder.
Outcome Decode(const TranscoderMaker& make, const std::vector<std::string>& writes) {
  // Declared before the transcoder, so it is destroyed after it.
  Sink sink;
  const auto transcoder = make(&sink);
  for (const std::string& text : writes)
    Write(transcoder->Decoder, Hex(text));
  // Holds for the UTF decoders this helper is used with, which hand over 32-bit code points.
  for (int unit : sink.Units)
    EXPECT_EQ(unit, 4);
  return {CodePoints(sink.Bytes), transcoder->HasEncoded()};
}

// Every Unicode scalar value, then every value the encoders skip.
std::vector<int> Scalars() {
  std::vector<int> values;
  // Leaves out the 0x800 surrogates, so 0x110000 - 0x800 = 1,112,064 values result, in rising
  // order.
  for (int value = 0; value <= 0x10FFFF; ++value)
    if (value < 0xD800 || value > 0xDFFF)
      values.push_back(value);
  return values;
}

// Both ends of the high and low surrogate ranges, negative values, the first value past 0x10FFFF
// and the extremes of int. The UTF encoders give no bytes for them, not even a replacement
// character.
const std::vector<int> NotScalars = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, -1, INT32_MIN, 0x110000,
                                     INT32_MAX};

} // namespace

TEST(StreamTranscoder, Utf8Encoding) {
  struct Case {
    std::vector<int> CodePoints;
    std::string Bytes;
  };
  // 0xE9 needs two bytes: 0xC0 | (0xE9 >> 6) is C3 and 0x80 | (0xE9 & 0x3F) is A9. The fourth row
  // stands on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
  // 0x10000.
  const Case cases[] = {
      {{0xE9}, "C3 A9"},
      {{0x20AC}, "E2 82 AC"},
      {{0x1F600}, "F0 9F 98 80"},
      {{0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF},
       "41 7F C2 80 DF BF E0 A0 80 EF BF BF F0 90 80 80 F4 8F BF BF"},
      {NotScalars, ""},
  };
  for (const Case& c : cases) {
    Sink sink;
    Utf8Transcoder utf8(&sink);
    EXPECT_EQ(Encoded(utf8, sink, c.CodePoints), Hex(c.Bytes)) << c.Bytes;
  }
  // Bytes (unit 1) and 16-bit units read as code points.
  Sink sink;
  Utf8Transcoder utf8(&sink);
  // The byte 0xE9 must be read as unsigned; as a negative char it would be skipped like the other
  // negative values. One byte for A and two for 0xE9 make 3.
  EXPECT_EQ(Write(utf8.Encoder, "A\xE9"), 3);
  const uint16_t euro = 0x20AC;
  // The size is in bytes, so 2 with unit 2 is a single code point.
  EXPECT_EQ(utf8.Encoder.Write(reinterpret_cast<const char*>(&euro), 2, 2), 3);
  EXPECT_EQ(sink.Bytes, Hex("41 C3 A9 E2 82 AC"));
}

TEST(StreamTranscoder, Utf8Decoding) {
  struct Case {
    std::vector<std::string> Writes;
    std::vector<int> CodePoints;
    bool Waiting;
  };
  // C0 80 and E0 80 80 are overlong forms of zero, ED A0 80 is the surrogate 0xD800 and F4 90 80
  // 80 is 0x110000. They vanish without a substitute and nothing waits. Only input that ends
  // inside a sequence that could still become valid, such as E2 82, is kept.
  const Case cases[] = {
      {{"C3 A9"}, {0xE9}, false},
      {{"F0 9F 98 80"}, {0x1F600}, false},
      {{"C0 80"}, {}, false},
      {{"ED A0 80"}, {}, false},
      {{"F4 90 80 80"}, {}, false},
      {{"E0 80 80"}, {}, false},
      {{"41 FF 42"}, {0x41, 0x42}, false},
      {{"E2 82", "AC"}, {0x20AC}, false},
      {{"F0", "9F", "98", "80"}, {0x1F600}, false},
      // A lead byte without its continuation bytes goes; what follows stays.
      {{"E2 41 42"}, {0x41, 0x42}, false},
      {{"E2 41"}, {0x41}, false},
      {{"C3", "41"}, {0x41}, false},
      {{"41 E2 82"}, {0x41}, true},
      {{"80 BF"}, {}, false},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Decode(Maker<Utf8Transcoder>(), c.Writes);
    EXPECT_EQ(outcome.CodePoints, c.CodePoints) << c.Writes[0];
    EXPECT_EQ(outcome.Waiting, c.Waiting) << c.Writes[0];
  }

  Sink sink;
  Utf8Transcoder utf8(&sink);
  EXPECT_EQ(Write(utf8.Decoder, Hex("E2 82")), 0) << "nothing until the sequence is whole";
  // The four bytes are one 32-bit code point, completed by the two bytes kept from the write
  // before.
  EXPECT_EQ(Write(utf8.Decoder, Hex("AC")), 4);
  EXPECT_EQ(Write(utf8.Decoder, "A", 2), 0) << "unit 1 only";
}

TEST(StreamTranscoder, Utf8WellFormedIsWhatDecodingKeepsWhole) {
  // ED 9F BF is 0xD7FF, just below the surrogates, and F4 8F BF BF is 0x10FFFF, the last code
  // point; the next sequence after each of them is in the ill-formed list.
  const char* const wellFormed[] = {"", "41", "C3 A9", "E2 82 AC", "F0 9F 98 80", "F4 8F BF BF",
                                    "ED 9F BF", "41 C3 A9 42"};
  for (const char* hex : wellFormed) {
    const std::string bytes = Hex(hex);
    EXPECT_TRUE(Utf8Transcoder::IsWellFormed(bytes.data(), static_cast<int>(bytes.size()))) << hex;
  }
  // E2 82 and F0 9F 98 fail here although the decoder would wait for their rest: the check judges
  // the text as complete.
  const char* const illFormed[] = {"80", "41 BF", "E2 82", "F0 9F 98", "C0 80", "E0 80 80",
                                   "ED A0 80", "F4 90 80 80", "F5 80 80 80", "FF", "C3 41"};
  for (const char* hex : illFormed) {
    const std::string bytes = Hex(hex);
    EXPECT_FALSE(Utf8Transcoder::IsWellFormed(bytes.data(), static_cast<int>(bytes.size()))) << hex;
  }
  // Null with size 0 counts as empty text.
  EXPECT_TRUE(Utf8Transcoder::IsWellFormed(nullptr, 0));
}

TEST(StreamTranscoder, Utf16) {
  struct Case {
    std::vector<int> CodePoints;
    std::string Bytes;
  };
  // 0x1F600 - 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00, each stored low byte first.
  for (const Case& c : {Case{{0x1F600}, "3D D8 00 DE"}, Case{{0x41, 0xFFFF}, "41 00 FF FF"},
                        Case{{0x10000, 0x10FFFF}, "00 D8 00 DC FF DB FF DF"},
                        Case{NotScalars, ""}}) {
    Sink sink;
    Utf16Transcoder utf16(&sink);
    EXPECT_EQ(Encoded(utf16, sink, c.CodePoints), Hex(c.Bytes)) << c.Bytes;
    for (int unit : sink.Units)
      EXPECT_EQ(unit, 2);
  }

  struct Decoding {
    std::vector<std::string> Writes;
    std::vector<int> CodePoints;
    bool Waiting;
  };
  // A lone low surrogate is dropped at once, but a high one waits, since its partner may come with
  // the next write. If another unit follows instead, only the high surrogate goes and that unit is
  // read afresh, so 3D D8 3D D8 00 DE still yields 0x1F600. Writes may also split a unit between
  // its two bytes.
  const Decoding cases[] = {
      {{"3D D8 00 DE"}, {0x1F600}, false},
      {{"00 DC"}, {}, false},
      {{"00 80"}, {0x8000}, false},
      {{"3D D8"}, {}, true},
      {{"3D D8", "00 DE"}, {0x1F600}, false},
      {{"3D", "D8 00", "DE"}, {0x1F600}, false},
      {{"3D D8 41 00"}, {0x41}, false},
      {{"3D D8 3D D8 00 DE"}, {0x1F600}, false},
      {{"41"}, {}, true},
      {{"41", "00"}, {0x41}, false},
  };
  for (const Decoding& c : cases) {
    const Outcome outcome = Decode(Maker<Utf16Transcoder>(), c.Writes);
    EXPECT_EQ(outcome.CodePoints, c.CodePoints) << c.Writes[0];
    EXPECT_EQ(outcome.Waiting, c.Waiting) << c.Writes[0];
  }

  uint16_t units[2] = {0x1234, 0xABCD};
  // Works in place, and both units change although no count is passed.
  Utf16Transcoder::Swap(units);
  EXPECT_EQ(units[0], 0x3412);
  EXPECT_EQ(units[1], 0xCDAB);
}

TEST(StreamTranscoder, Utf32) {
  Sink sink;
  Utf32Transcoder utf32(&sink);
  // The skipped values stand first, so the four bytes of 0x1F600 show that skipping does not end
  // the run.
  std::vector<int> input = NotScalars;
  input.push_back(0x1F600);
  EXPECT_EQ(Encoded(utf32, sink, input), Hex("00 F6 01 00"));

  struct Decoding {
    std::vector<std::string> Writes;
    std::vector<int> CodePoints;
    bool Waiting;
  };
  // Invalid values are dropped as whole four-byte units, which keeps the reader aligned: after FF
  // FF FF FF the next unit is still read as 0x42. Three bytes alone wait for the fourth.
  for (const Decoding& c :
       {Decoding{{"00 D8 00 00"}, {}, false}, Decoding{{"00 00 11 00"}, {}, false},
        Decoding{{"41 00", "00 00"}, {0x41}, false},
        Decoding{{"FF FF FF FF 42 00 00 00"}, {0x42}, false}, Decoding{{"41 00 00"}, {}, true}}) {
    const Outcome outcome = Decode(Maker<Utf32Transcoder>(), c.Writes);
    EXPECT_EQ(outcome.CodePoints, c.CodePoints) << c.Writes[0];
    EXPECT_EQ(outcome.Waiting, c.Waiting) << c.Writes[0];
  }

  Sink split;
  Utf32Transcoder decoder(&split);
  EXPECT_EQ(Write(decoder.Decoder, Hex("41 00")), 0);
  EXPECT_TRUE(decoder.HasEncoded());
  EXPECT_EQ(Write(decoder.Decoder, Hex("00 00")), 4);
}

TEST(StreamTranscoder, EveryScalarValueSurvivesTheUtfForms) {
  const std::vector<int> scalars = Scalars();
  for (const TranscoderMaker& make : {Maker<Utf8Transcoder>(), Maker<Utf16Transcoder>()}) {
    Sink encoded;
    encoded.KeepUnits = false;
    encoded.Bytes.reserve(scalars.size() * 4);
    const auto encoder = make(&encoded);
    encoder->Encoder.Write(scalars.data(), static_cast<int>(scalars.size()), 0);
    // Had any of these come out as a valid sequence, the decoded list would be longer than
    // scalars.
    encoder->Encoder.Write(NotScalars.data(), static_cast<int>(NotScalars.size()), 0);

    Sink decoded;
    decoded.KeepUnits = false;
    decoded.Bytes.reserve(scalars.size() * 4);
    const auto decoder = make(&decoded);
    Write(decoder->Decoder, encoded.Bytes);
    EXPECT_TRUE(CodePoints(decoded.Bytes) == scalars);
    EXPECT_FALSE(decoder->HasEncoded());
  }
}

TEST(StreamTranscoder, Ascii) {
  Sink sink;
  AsciiTranscoder ascii(&sink);
  // Values outside 0 to 0x7F become one '?' each, -1 included, where the UTF encoders would drop
  // it.
  EXPECT_EQ(Encoded(ascii, sink, {0x41, 0xE9, 0x7F, 0x80, -1}), "A?\x7F??");
  // Decoding passes 0xE9 through unchanged, and its output follows the encoder's in the shared
  // sink.
  EXPECT_EQ(Write(ascii.Decoder, "ab\xE9"), 3);
  EXPECT_EQ(sink.Bytes, "A?\x7F??ab\xE9");
  EXPECT_EQ(Write(ascii.Decoder, "ab", 2), 0) << "unit 1 only";

  // Without buffering, the encoding stops where the sink refuses.
  Sink refusing;
  refusing.Limit = 0;
  AsciiTranscoder stopped(&refusing);
  EXPECT_EQ(Write(stopped.Encoder, "abc"), 0);
  // A single recorded call: once the sink took nothing, this write did not ask it again.
  EXPECT_EQ(refusing.Units.size(), 1u);
}

TEST(StreamTranscoder, Hexadecimal) {
  struct Case {
    std::string Bytes, Text;
  };
  // The explicit length 3 keeps the leading zero byte, at which a string made from the bare
  // literal would end.
  for (const Case& c : {Case{"\xAB", "ab"}, Case{std::string("\x00\x7F\xFF", 3), "007fff"}}) {
    Sink sink;
    HexTranscoder hex(&sink);
    EXPECT_EQ(Write(hex.Encoder, c.Bytes), static_cast<int>(c.Text.size()));
    EXPECT_EQ(sink.Bytes, c.Text);
  }
  struct Decoding {
    std::vector<std::string> Writes;
    std::string Bytes;
  };
  // Both cases of the digits are accepted. A pair such as "zz" still yields a byte, zero, and the
  // third digit of "abc" gives nothing until a partner arrives.
  for (const Decoding& c : {Decoding{{"AB"}, "\xAB"}, Decoding{{"ab"}, "\xAB"},
                            Decoding{{"A", "B"}, "\xAB"}, Decoding{{"zz"}, std::string(1, '\0')},
                            Decoding{{"abc"}, "\xAB"}}) {
    Sink sink;
    HexTranscoder hex(&sink);
    for (const std::string& text : c.Writes)
      Write(hex.Decoder, text);
    EXPECT_EQ(sink.Bytes, c.Bytes) << c.Writes[0];
  }

  Sink sink;
  HexTranscoder hex(&sink);
  EXPECT_EQ(Write(hex.Decoder, "A"), 0);
  EXPECT_TRUE(hex.HasEncoded()) << "a single digit waits";
  // A write refused for its unit must leave the waiting A alone, or the later B could not complete
  // AB.
  EXPECT_EQ(Write(hex.Decoder, "B", 4), 0) << "unit 1 only";
  EXPECT_TRUE(hex.HasEncoded());
  EXPECT_EQ(Write(hex.Decoder, "B"), 1);
  EXPECT_EQ(sink.Bytes, "\xAB");
}

TEST(StreamTranscoder, Base64) {
  Sink sink;
  Base64Transcoder base64(&sink);
  EXPECT_EQ(Write(base64.Encoder, "Man"), 4);
  EXPECT_EQ(sink.Bytes, "TWFu");
  // Three bytes fill a group, so a lone M gives no output. Padding comes only with Finish, as more
  // bytes could still arrive.
  EXPECT_EQ(Write(base64.Encoder, "M"), 0);
  EXPECT_TRUE(base64.HasDecoded()) << "the byte waits for its group";
  EXPECT_EQ(base64.Finish(1, &sink), 4);
  EXPECT_EQ(sink.Bytes, "TWFuTQ==");
  EXPECT_EQ(Write(base64.Encoder, "Ma"), 0);
  // The waiting Ma and the first n form a group; the Ma left over becomes TWE= in Finish.
  EXPECT_EQ(Write(base64.Encoder, "nMa"), 4);
  EXPECT_EQ(base64.Finish(1, &sink), 4);
  EXPECT_EQ(sink.Bytes, "TWFuTQ==TWFuTWE=");
  // Nothing waits any more, so Finish adds no padding, and with nothing to deliver a null sink is
  // accepted too.
  EXPECT_EQ(base64.Finish(1, &sink), 0);
  EXPECT_EQ(base64.Finish(1, nullptr), 0);

  struct Decoding {
    std::vector<std::string> Writes;
    std::string Bytes;
  };
  // Padding ends the decoding within a write, so the TWFu behind TQ== is not decoded. Characters
  // outside the alphabet count as zero bits: four of them give three zero bytes.
  for (const Decoding& c :
       {Decoding{{"TWFu"}, "Man"}, Decoding{{"TQ=="}, "M"}, Decoding{{"TWE="}, "Ma"},
        Decoding{{"TQ==TWFu"}, "M"}, Decoding{{"TW", "Fu"}, "Man"}, Decoding{{"TWFuTQ=="}, "ManM"},
        Decoding{{"****"}, std::string(3, '\0')}}) {
    Sink decoded;
    Base64Transcoder decoder(&decoded);
    for (const std::string& text : c.Writes)
      Write(decoder.Decoder, text);
    EXPECT_EQ(decoded.Bytes, c.Bytes) << c.Writes[0];
  }
}

TEST(StreamTranscoder, ASinkThatTakesLittleLosesNothing) {
  Sink sink;
  sink.Limit = 1;
  Base64Transcoder base64(&sink);
  EXPECT_EQ(Write(base64.Encoder, "Man"), 1);
  EXPECT_TRUE(base64.HasEncoded());
  // Repeats until the sink takes no more, which here means that W, F and u have followed the T.
  while (base64.Encoder.FlushEncoded(1, &sink) > 0) {
  }
  EXPECT_EQ(sink.Bytes, "TWFu");

  // A later write hands over what the earlier one left first.
  EXPECT_EQ(Write(base64.Encoder, "Man"), 1);
  // W, F and u wait from the write before. This one delivers W, queues its own group and delivers
  // F; u and the new TWFu are the five characters that Finish then drains.
  EXPECT_EQ(Write(base64.Encoder, "Man"), 2) << "one earlier byte, then the new group stops it";
  EXPECT_EQ(base64.Finish(1, &sink), 5);
  EXPECT_EQ(sink.Bytes, "TWFuTWFuTWFu");

  Sink points;
  points.Limit = 1;
  Utf8Transcoder utf8(&points);
  // One byte of the four-byte code point was taken; the other three wait on the decoded side, to
  // be flushed with unit 4.
  EXPECT_EQ(Write(utf8.Decoder, Hex("C3 A9")), 1);
  while (utf8.Decoder.FlushDecoded(4, &points) > 0) {
  }
  EXPECT_EQ(CodePoints(points.Bytes), std::vector<int>{0xE9});

  // A sink that takes nothing at all ends the write at once.
  points.Limit = 0;
  Write(utf8.Decoder, Hex("C3 A9"));
  // The code point of the write before still waits, and since the sink refuses it, the A cannot
  // overtake it.
  EXPECT_EQ(Write(utf8.Decoder, "A"), 0);
  EXPECT_TRUE(utf8.HasDecoded());
}

TEST(StreamTranscoder, TheBaseAndTheWriteForms) {
  Sink sink;
  StreamTranscoder plain(&sink);
  // The base class passes bytes through in both directions and hands on the unit it was given;
  // three bytes go through whole even with unit 2.
  EXPECT_EQ(Write(plain.Encoder, "abc", 2), 3);
  EXPECT_EQ(Write(plain.Decoder, "de"), 2);
  EXPECT_EQ(sink.Bytes, "abcde");
  EXPECT_EQ(sink.Units, (std::vector<int>{2, 1}));

  const int codePoints[] = {0x41, 0x42, 0x43};
  Sink utf;
  Utf8Transcoder utf8(&utf);
  // The 3 is the length of the array and the last argument the index to start from, so 1 leaves B
  // and C. A start at the length, a negative start or a null array writes nothing.
  EXPECT_EQ(utf8.Encoder.Write(codePoints, 3, 1), 2);
  EXPECT_EQ(utf8.Encoder.Write(codePoints, 3, 3), 0);
  EXPECT_EQ(utf8.Encoder.Write(codePoints, 3, -1), 0);
  EXPECT_EQ(utf8.Encoder.Write(static_cast<const int*>(nullptr), 3, 1), 0);
  EXPECT_EQ(utf.Bytes, "BC");
  EXPECT_EQ(utf8.Encoder.Write("A", -1), 0);
  EXPECT_EQ(utf8.Encoder.Write(static_cast<const char*>(nullptr), 3), 0);

  // Without a stream the bytes are not kept for later either, so both buffers report empty.
  StreamTranscoder unbound(nullptr);
  EXPECT_EQ(Write(unbound.Encoder, "abc"), 0);
  EXPECT_FALSE(unbound.HasEncoded());
  EXPECT_FALSE(unbound.HasDecoded());
  EXPECT_EQ(unbound.Decoder.FlushDecoded(1, nullptr), 0);
}

TEST(StreamTranscoder, PumpsAReader) {
  const std::string bytes = Sorrel::Test::PatternBytes(10000);
  MemoryStream source(bytes);
  source.ReadChunk = 777;
  Sink sink;
  HexTranscoder hex(&sink);
  // Reads until the source is exhausted and returns the total the sink took, two digits for each
  // of the 10000 bytes.
  EXPECT_EQ(hex.Encoder.Write(source), 20000);
  ASSERT_EQ(sink.Bytes.size(), 20000u);

  MemoryStream text(sink.Bytes);
  Sink decoded;
  HexTranscoder back(&decoded);
  EXPECT_EQ(back.Decoder.Write(text), 10000);
  EXPECT_EQ(decoded.Bytes, bytes);

  MemoryStream empty;
  EXPECT_EQ(back.Decoder.Write(empty), 0);
}

// Every side over short inputs in exactly sized buffers, written twice so
// that partial units wait between writes: reads stay inside the input.
TEST(StreamTranscoder, ShortInputsInEveryUnit) {
  // A fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(2024);
  const TranscoderMaker makers[] = {Maker<StreamTranscoder>(), Maker<AsciiTranscoder>(),
                         Maker<HexTranscoder>(),    Maker<Base64Transcoder>(),
                         Maker<Utf8Transcoder>(),   Maker<Utf16Transcoder>(),
                         Maker<Utf32Transcoder>()};
  for (const TranscoderMaker& make : makers)
    for (int unit : {1, 2, 4})
      for (int size = 0; size <= 9; ++size)
        for (int limit : {-1, 1}) {
          Sink sink;
          sink.Limit = limit;
          const auto transcoder = make(&sink);
          for (StreamTranscoder::Side* side : {&transcoder->Encoder, &transcoder->Decoder})
            for (int round = 0; round < 2; ++round) {
              const auto input = std::make_unique<char[]>(static_cast<size_t>(size));
              for (int index = 0; index < size; ++index)
                input[static_cast<size_t>(index)] = static_cast<char>(random());
              // Taken before each write, because a write may also deliver bytes left by the
              // previous round or by the other side.
              const size_t before = sink.Bytes.size();
              const int taken = side->Write(input.get(), size, unit);
              // Has to hold for refused units too, where the result is 0 and the sink must not
              // grow.
              EXPECT_EQ(static_cast<size_t>(taken), sink.Bytes.size() - before);
            }
        }
}
