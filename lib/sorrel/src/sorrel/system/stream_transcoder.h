#pragma once

// Stream transcoders: conversions applied while data is written through a
// transcoding stream, in six formats: ASCII, hexadecimal, base64, UTF-8,
// UTF-16 and UTF-32. (Transcoder, in sorrel/system/transcoder.h, rewrites
// one String in place instead.)
//
//   class Collect : public TranscodingStream {
//   public:
//     int Write(const char* data, int size, int unit) override {
//       Text.Append(data, size);
//       return size;
//     }
//     String Text;
//   };
//   Collect sink;
//   Base64Transcoder base64(&sink);
//   base64.Encoder.Write("Man", 3);       // sink.Text is "TWFu"
//   base64.Encoder.Write("M", 1);         // nothing yet: a group waits
//   base64.Finish(1, &sink);              // "TQ==" follows
//
// Every transcoder has two sides, its members Encoder and Decoder. The
// encoding side takes characters or bytes and hands the encoded form to the
// sink, the user's override of TranscodingStream::Write; the decoding side
// takes the encoded form and hands characters or bytes to the sink.
//
// Units. A unit is the size in bytes of one character of input or output:
// 1 (bytes; UTF-8, ASCII, hexadecimal and base64 text), 2 (UTF-16 units) or
// 4 (code points; UTF-32). Multi-byte units are in the machine's byte order.
// A code point is a signed 32-bit value; a Unicode scalar value is one in
// 0..0x10FFFF outside 0xD800..0xDFFF. Bytes at the end of a write that do not
// make a whole unit are not read.
//
// Buffers. Partial units (half a hexadecimal pair, an incomplete base64
// group or UTF-8 sequence, the first half of a surrogate pair) wait in the
// stream's Encoded and Decoded buffers until a later write completes them.
// Produced bytes wait there too until the sink takes them: a flush hands the
// sink a whole buffer and removes only what the sink took, and every write
// starts by handing over what an earlier one left. So a sink that takes
// less than it is offered loses nothing; the caller flushes (or writes)
// again later.
//
// Results and stops. A write answers the number of bytes the sink took.
// Writing stops early when the sink refuses: an encoding side stops when
// the sink takes fewer bytes than one character produced, a decoding side
// when it takes none (base64: fewer than 3). Input after the stop is not
// converted. A write whose first flush of earlier bytes hands nothing to the
// sink answers 0 at once.
//
// Bad input is dropped silently: invalid UTF-8 byte by byte, invalid UTF-16
// and UTF-32 unit by unit; characters outside the hexadecimal and base64
// alphabets count as 0; ASCII encoding writes '?' for characters above 127.
// Encoding sides write Unicode scalar values only and skip every other code
// point.
//
// A transcoder is bound to one TranscodingStream, which it does not own;
// the transcoder and its stream are used by one thread at a time. Its two
// sides share the stream's buffers (an encoding gathers bytes in Decoded and
// produces into Encoded, a decoding the other way round), so a stream
// carries one direction at a time.

#include "sorrel/system/string_stream.h"

#include <cstdint>

namespace Sorrel::System {

class Reader;

// What a transcoder writes through: the sink and the two buffers.
class TranscodingStream {
public:
  // The encoded and decoded forms waiting between writes, read from the
  // front (Order 0); the transcoders keep them so.
  StringStream Encoded;
  StringStream Decoded;

  TranscodingStream() = default;
  virtual ~TranscodingStream() = default;

  // The sink: takes up to `size` bytes of units of `unit` bytes and answers
  // how many bytes it took. An answer below 0 counts as 0, one above `size`
  // as `size`.
  virtual int Write(const char* data, int size, int unit) = 0;

  // Reads the character at the cursor into the code point and moves the
  // cursor past it: unit 1 a byte (0..255), 2 a 16-bit unit (0..0xFFFF), 4
  // a 32-bit code point. False, changing nothing, when fewer than `unit`
  // bytes remain before `end` or the unit is not 1, 2 or 4.
  static bool Next(const char*& cursor, const char* end, int& codePoint, int unit);
};

// The base of the transcoders. On its own it passes data through unchanged
// in both directions.
class StreamTranscoder {
public:
  // One direction of a transcoder.
  class Side {
  public:
    // Runs the side's conversion over (data, size) read in units of `unit`
    // bytes; answers the bytes the sink took. Null data with a size, a
    // negative size or a transcoder without a stream answers 0.
    int Write(const char* data, int size, int unit);
    // Unit 1.
    int Write(const char* data, int size) { return Write(data, size, 1); }
    // The code points from `offset` to `count` (unit 4); 0 unless 0 <=
    // offset < count.
    int Write(const int* codePoints, int count, int offset);
    // The pump: reads everything the reader yields, through one String
    // reserved at 4096 bytes, and writes it through this side with unit 1,
    // until a read yields nothing; answers the total the sink took.
    int Write(Reader& reader);

    // Hands the whole encoded (decoded) buffer of the stream to its sink
    // with the unit and removes what the sink took; answers that. 0 for a
    // null stream or an empty buffer.
    int FlushEncoded(int unit, TranscodingStream* stream);
    int FlushDecoded(int unit, TranscodingStream* stream);

  private:
    friend class StreamTranscoder;
    using Step = int (StreamTranscoder::*)(const char*, int, int, TranscodingStream&);

    Side(StreamTranscoder& owner, Step format) : Owner(owner), Format(format) {}

    StreamTranscoder& Owner;
    Step Format;
  };

  explicit StreamTranscoder(TranscodingStream* stream);
  virtual ~StreamTranscoder() = default;
  StreamTranscoder(const StreamTranscoder&) = delete;
  StreamTranscoder& operator=(const StreamTranscoder&) = delete;

  Side Encoder;
  Side Decoder;

  // True when the stream's encoded (decoded) buffer holds bytes.
  bool HasEncoded() const;
  bool HasDecoded() const;

protected:
  // The format steps of the two sides, with the transcoder's stream; each
  // answers the bytes the sink took. The base hands the data to the sink
  // unchanged.
  virtual int Encode(const char* data, int size, int unit, TranscodingStream& stream);
  virtual int Decode(const char* data, int size, int unit, TranscodingStream& stream);

  TranscodingStream* Stream;
};

// Code points to bytes and back: 0..127 as they are, anything else '?'.
// Decoding takes unit 1 only and passes the bytes through.
class AsciiTranscoder : public StreamTranscoder {
public:
  using StreamTranscoder::StreamTranscoder;

protected:
  int Encode(const char* data, int size, int unit, TranscodingStream& stream) override;
  int Decode(const char* data, int size, int unit, TranscodingStream& stream) override;
};

// Bytes to two lower-case hexadecimal digits each, whatever the unit, and
// pairs of digits of either case back to bytes (unit 1 only). A single digit
// waits for the next.
class HexTranscoder : public StreamTranscoder {
public:
  using StreamTranscoder::StreamTranscoder;

protected:
  int Encode(const char* data, int size, int unit, TranscodingStream& stream) override;
  int Decode(const char* data, int size, int unit, TranscodingStream& stream) override;
};

// Bytes to base64 text (the alphabet of Transcoder), whatever the unit:
// each group of three bytes gives four characters, and one or two bytes
// left over wait for more or for Finish. Decoding reads groups of four
// characters; a group with '=' in its third or fourth place gives fewer
// bytes and ends the write, even when more text follows in it.
class Base64Transcoder : public StreamTranscoder {
public:
  using StreamTranscoder::StreamTranscoder;

  // Ends an encoding: hands the stream's encoded buffer to its sink, and
  // encodes the bytes left waiting with '=' padding, until both buffers are
  // empty or a flush hands nothing over. Answers the total the sink took.
  // Base64 text always goes out in bytes; the unit is not used.
  int Finish(int unit, TranscodingStream* stream);

protected:
  int Encode(const char* data, int size, int unit, TranscodingStream& stream) override;
  int Decode(const char* data, int size, int unit, TranscodingStream& stream) override;
};

// Code points to UTF-8 (one to four bytes each) and UTF-8 to code points
// (unit 4 out; unit 1 in only). Decoding accepts only the well-formed
// sequences of the Unicode Standard's table of UTF-8 byte sequences: overlong
// forms, surrogates and values above 0x10FFFF are dropped a byte at a time.
// An incomplete sequence at the end of a write waits for the next, unless a
// byte in it could start a sequence; then the bytes before that one go.
class Utf8Transcoder : public StreamTranscoder {
public:
  using StreamTranscoder::StreamTranscoder;

  // True when the bytes are well-formed UTF-8 from end to end: each of
  // them belongs to a sequence that Decode accepts whole (so none would be
  // dropped, and none waits for more). No bytes are well-formed.
  static bool IsWellFormed(const char* data, int size);

protected:
  int Encode(const char* data, int size, int unit, TranscodingStream& stream) override;
  int Decode(const char* data, int size, int unit, TranscodingStream& stream) override;
};

// Code points to UTF-16 units (unit 2 out; a surrogate pair above 0xFFFF)
// and UTF-16 bytes to code points (unit 4 out). A low surrogate without a
// high one before it is dropped, a high one without a low one after it too;
// a high surrogate at the end of a write waits for the next.
class Utf16Transcoder : public StreamTranscoder {
public:
  using StreamTranscoder::StreamTranscoder;

  // Swaps the two bytes of each of the two 16-bit units at `units`: a
  // change of byte order. The transcoders themselves always use the
  // machine's order.
  static void Swap(uint16_t* units);

protected:
  int Encode(const char* data, int size, int unit, TranscodingStream& stream) override;
  int Decode(const char* data, int size, int unit, TranscodingStream& stream) override;
};

// Code points to 32-bit units and back (unit 4 both ways); values that are
// not Unicode scalar values are dropped. Fewer than four bytes at the end of
// a write wait for the next.
class Utf32Transcoder : public StreamTranscoder {
public:
  using StreamTranscoder::StreamTranscoder;

protected:
  int Encode(const char* data, int size, int unit, TranscodingStream& stream) override;
  int Decode(const char* data, int size, int unit, TranscodingStream& stream) override;
};

} // namespace Sorrel::System
