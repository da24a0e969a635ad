#include "sorrel/system/stream_transcoder.h"

#include "sorrel/system/stream.h"
#include "sorrel/system/transcoder.h"

#include <climits>
#include <cstring>

namespace Sorrel::System {

namespace {

bool IsScalar(int codePoint) {
  return codePoint >= 0 && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The 16-bit unit at an offset of the buffer, in the machine's order.
uint32_t UnitAt(const StringStream& buffer, int offset) {
  uint16_t unit;
  std::memcpy(&unit, buffer.Data + offset, sizeof unit);
  return unit;
}

// Well-formed UTF-8 byte sequences: for each range of code points, the range
// of each of the four bytes; 00..00 stands for a byte the form lacks, which
// must be 0 in the checked group.
struct Utf8Row {
  int First, Last;
  unsigned char Low[4], High[4];
};

constexpr Utf8Row Utf8Table[] = {
    {0x0000, 0x007F, {0x00, 0x00, 0x00, 0x00}, {0x7F, 0x00, 0x00, 0x00}},
    {0x0080, 0x07FF, {0xC2, 0x80, 0x00, 0x00}, {0xDF, 0xBF, 0x00, 0x00}},
    {0x0800, 0x0FFF, {0xE0, 0xA0, 0x80, 0x00}, {0xE0, 0xBF, 0xBF, 0x00}},
    {0x1000, 0xCFFF, {0xE1, 0x80, 0x80, 0x00}, {0xEC, 0xBF, 0xBF, 0x00}},
    {0xD000, 0xD7FF, {0xED, 0x80, 0x80, 0x00}, {0xED, 0x9F, 0xBF, 0x00}},
    {0xE000, 0xFFFF, {0xEE, 0x80, 0x80, 0x00}, {0xEF, 0xBF, 0xBF, 0x00}},
    {0x10000, 0x3FFFF, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
    {0x40000, 0xFFFFF, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
    {0x100000, 0x10FFFF, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
};

// The length of the sequence a byte starts; 0 for a byte that cannot start
// one.
int Utf8Length(unsigned char first) {
  if (first < 0x80)
    return 1;
  if ((first & 0xE0) == 0xC0)
    return 2;
  if ((first & 0xF0) == 0xE0)
    return 3;
  if ((first & 0xF8) == 0xF0)
    return 4;
  return 0;
}

// The code point of a group of `length` bytes (the rest 0), or -1 when the
// group is not well-formed.
int Utf8Decode(const unsigned char (&group)[4], int length) {
  static constexpr unsigned char Marks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  int codePoint = group[0] & Marks[length];
  for (int index = 1; index < length; ++index)
    codePoint = (codePoint << 6) | (group[index] & 0x3F);
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
    return -1;
  for (const Utf8Row& row : Utf8Table) {
    if (codePoint < row.First || codePoint > row.Last)
      continue;
    for (int index = 0; index < 4; ++index)
      if (group[index] < row.Low[index] || group[index] > row.High[index])
        return -1;
    return codePoint;
  }
  return -1;
}

// The UTF-8 bytes of a scalar value; 0 bytes for any other code point.
int Utf8Encode(int codePoint, char (&bytes)[4]) {
  if (!IsScalar(codePoint))
    return 0;
  const auto value = static_cast<uint32_t>(codePoint);
  if (value < 0x80) {
    bytes[0] = static_cast<char>(value);
    return 1;
  }
  const int length = value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
  static constexpr unsigned char Leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
  uint32_t rest = value;
  for (int index = length - 1; index > 0; --index) {
    bytes[index] = static_cast<char>(0x80 | (rest & 0x3F));
    rest >>= 6;
  }
  bytes[0] = static_cast<char>(Leads[length] | rest);
  return length;
}

// The four base64 characters of one to three bytes, '=' for the missing.
void Base64Group(const unsigned char* bytes, int count, char (&text)[4]) {
  const char* alphabet = Transcoder::Base64Alphabet;
  const unsigned b0 = bytes[0];
  const unsigned b1 = count > 1 ? bytes[1] : 0;
  const unsigned b2 = count > 2 ? bytes[2] : 0;
  text[0] = alphabet[b0 >> 2];
  text[1] = alphabet[((b0 & 3) << 4) | (b1 >> 4)];
  text[2] = count > 1 ? alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
  text[3] = count > 2 ? alphabet[b2 & 63] : '=';
}

// The sink's answer, kept within 0..size.
int Sink(TranscodingStream& stream, const char* data, int size, int unit) {
  const int taken = stream.Write(data, size, unit);
  return taken < 0 ? 0 : taken > size ? size : taken;
}

// Hands the buffer to the sink and removes what it took; answers that.
int Flush(StringStream& buffer, int unit, TranscodingStream& stream) {
  if (buffer.Size <= 0)
    return 0;
  const int taken = Sink(stream, buffer.Data, buffer.Size, unit);
  if (taken > 0)
    buffer.Left(-taken);
  return taken;
}

// The flush a step starts with, of what earlier writes left in the buffer:
// false when the buffer held bytes and the sink took none, and the step must
// answer 0; otherwise `total` starts with what it took.
bool Resume(StringStream& buffer, int unit, TranscodingStream& stream, int& total) {
  total = 0;
  if (buffer.Size <= 0)
    return true;
  total = Flush(buffer, unit, stream);
  return total > 0;
}

// Appends the bytes to the buffer and flushes it.
int Put(StringStream& buffer, const void* bytes, int size, int unit, TranscodingStream& stream) {
  buffer.Write(static_cast<const char*>(bytes), size);
  return Flush(buffer, unit, stream);
}

// Moves input into the buffer until it holds `count` bytes; true, with them
// read out into `group`, when it does.
bool Gather(StringStream& buffer, const char*& cursor, const char* end, int count,
            unsigned char* group) {
  if (buffer.Size < count) {
    const int wanted = count - buffer.Size;
    const int moved = end - cursor < wanted ? static_cast<int>(end - cursor) : wanted;
    buffer.Write(cursor, moved);
    cursor += moved;
  }
  if (buffer.Size < count)
    return false;
  buffer.Read(reinterpret_cast<char*>(group), count);
  return true;
}

// Puts a decoded code point into the decoded buffer and flushes it (unit
// 4), adding what the sink took to `total`; false when it took nothing and
// the decoding must stop.
bool Deliver(int codePoint, TranscodingStream& stream, int& total) {
  const int taken = Put(stream.Decoded, &codePoint, 4, 4, stream);
  total += taken;
  return taken > 0;
}

// The encoding of characters read one by one (TranscodingStream::Next):
// `convert` writes the encoded form of a code point (up to 4 bytes) and
// answers its size, 0 to skip it. The encoded buffer is flushed with `unit`
// after each character; the step stops when the sink takes less than the
// character gave.
template <typename Convert>
int EncodeCharacters(const char* data, int size, int inUnit, int unit, TranscodingStream& stream,
                     Convert convert) {
  int total;
  if (!Resume(stream.Encoded, unit, stream, total))
    return 0;
  const char* cursor = data;
  int codePoint;
  while (TranscodingStream::Next(cursor, data + size, codePoint, inUnit)) {
    char bytes[4];
    const int produced = convert(codePoint, bytes);
    if (produced == 0)
      continue;
    const int taken = Put(stream.Encoded, bytes, produced, unit, stream);
    total += taken;
    if (taken < produced)
      break;
  }
  return total;
}

// The conversion of groups of `count` input bytes, gathered in the buffer
// `from`: `convert` writes the result (up to 4 bytes) into `to`'s bytes and
// answers its size, 0 to drop the group. `to` is flushed with `unit` after
// each group; the step stops when the sink takes fewer than `least` bytes.
template <typename Convert>
int ConvertGroups(const char* data, int size, int count, StringStream& from, StringStream& to,
                  int unit, int least, TranscodingStream& stream, Convert convert) {
  int total;
  if (!Resume(to, unit, stream, total))
    return 0;
  const char* cursor = data;
  unsigned char group[4];
  while (Gather(from, cursor, data + size, count, group)) {
    char bytes[4];
    const int produced = convert(group, bytes);
    if (produced == 0)
      continue;
    const int taken = Put(to, bytes, produced, unit, stream);
    total += taken;
    if (taken < least)
      break;
  }
  return total;
}

} // namespace

// TranscodingStream -----------------------------------------------------------

bool TranscodingStream::Next(const char*& cursor, const char* end, int& codePoint, int unit) {
  if ((unit != 1 && unit != 2 && unit != 4) || end - cursor < unit)
    return false;
  if (unit == 1) {
    codePoint = static_cast<unsigned char>(*cursor);
  } else if (unit == 2) {
    uint16_t value;
    std::memcpy(&value, cursor, sizeof value);
    codePoint = value;
  } else {
    int32_t value;
    std::memcpy(&value, cursor, sizeof value);
    codePoint = value;
  }
  cursor += unit;
  return true;
}

// StreamTranscoder::Side ------------------------------------------------------

int StreamTranscoder::Side::Write(const char* data, int size, int unit) {
  if (Owner.Stream == nullptr || size < 0 || (data == nullptr && size > 0))
    return 0;
  return (Owner.*Format)(data, size, unit, *Owner.Stream);
}

int StreamTranscoder::Side::Write(const int* codePoints, int count, int offset) {
  if (codePoints == nullptr || offset < 0 || offset >= count || count - offset > INT_MAX / 4)
    return 0;
  return Write(reinterpret_cast<const char*>(codePoints + offset), (count - offset) * 4, 4);
}

int StreamTranscoder::Side::Write(Reader& reader) {
  String buffer;
  buffer.Reserve(4096);
  int total = 0;
  while (reader.Read(buffer, 0) > 0)
    total += Write(buffer.Data, buffer.Size);
  return total;
}

int StreamTranscoder::Side::FlushEncoded(int unit, TranscodingStream* stream) {
  return stream ? Flush(stream->Encoded, unit, *stream) : 0;
}

int StreamTranscoder::Side::FlushDecoded(int unit, TranscodingStream* stream) {
  return stream ? Flush(stream->Decoded, unit, *stream) : 0;
}

// StreamTranscoder -------------------------------------------------------------

StreamTranscoder::StreamTranscoder(TranscodingStream* stream)
    : Encoder(*this, &StreamTranscoder::Encode), Decoder(*this, &StreamTranscoder::Decode),
      Stream(stream) {}

bool StreamTranscoder::HasEncoded() const { return Stream && Stream->Encoded.Size > 0; }

bool StreamTranscoder::HasDecoded() const { return Stream && Stream->Decoded.Size > 0; }

int StreamTranscoder::Encode(const char* data, int size, int unit, TranscodingStream& stream) {
  return Sink(stream, data, size, unit);
}

int StreamTranscoder::Decode(const char* data, int size, int unit, TranscodingStream& stream) {
  return Sink(stream, data, size, unit);
}

// AsciiTranscoder ---------------------------------------------------------------

int AsciiTranscoder::Encode(const char* data, int size, int unit, TranscodingStream& stream) {
  const char* cursor = data;
  const char* end = data + size;
  int total = 0;
  int codePoint;
  while (TranscodingStream::Next(cursor, end, codePoint, unit)) {
    const char byte = codePoint >= 0 && codePoint <= 127 ? static_cast<char>(codePoint) : '?';
    const int taken = Sink(stream, &byte, 1, 1);
    if (taken == 0)
      break;
    total += taken;
  }
  return total;
}

int AsciiTranscoder::Decode(const char* data, int size, int unit, TranscodingStream& stream) {
  return unit == 1 ? Sink(stream, data, size, 1) : 0;
}

// HexTranscoder -----------------------------------------------------------------

int HexTranscoder::Encode(const char* data, int size, int, TranscodingStream& stream) {
  return EncodeCharacters(data, size, 1, 1, stream, [](int byte, char(&digits)[4]) {
    digits[0] = Transcoder::HexDigits[byte >> 4];
    digits[1] = Transcoder::HexDigits[byte & 15];
    return 2;
  });
}

int HexTranscoder::Decode(const char* data, int size, int unit, TranscodingStream& stream) {
  if (unit != 1)
    return 0;
  return ConvertGroups(data, size, 2, stream.Encoded, stream.Decoded, 1, 1, stream,
                       [](const unsigned char(&pair)[4], char(&byte)[4]) {
                         const auto& values = Transcoder::HexValues;
                         byte[0] = static_cast<char>((values[pair[0]] << 4) | values[pair[1]]);
                         return 1;
                       });
}

// Base64Transcoder --------------------------------------------------------------

int Base64Transcoder::Encode(const char* data, int size, int, TranscodingStream& stream) {
  return ConvertGroups(data, size, 3, stream.Decoded, stream.Encoded, 1, 4, stream,
                       [](const unsigned char(&bytes)[4], char(&text)[4]) {
                         Base64Group(bytes, 3, text);
                         return 4;
                       });
}

int Base64Transcoder::Finish(int, TranscodingStream* stream) {
  if (stream == nullptr)
    return 0;
  int total = 0;
  for (;;) {
    int taken;
    if (stream->Encoded.Size > 0) {
      taken = Flush(stream->Encoded, 1, *stream);
    } else if (stream->Decoded.Size > 0) {
      unsigned char bytes[3];
      char text[4];
      Base64Group(bytes, stream->Decoded.Read(reinterpret_cast<char*>(bytes), 3), text);
      taken = Put(stream->Encoded, text, 4, 1, *stream);
    } else {
      break;
    }
    if (taken == 0)
      break;
    total += taken;
  }
  return total;
}

int Base64Transcoder::Decode(const char* data, int size, int, TranscodingStream& stream) {
  // A padded group gives fewer than 3 bytes, which ends the write.
  return ConvertGroups(data, size, 4, stream.Encoded, stream.Decoded, 1, 3, stream,
                       [](const unsigned char(&text)[4], char(&bytes)[4]) {
                         const auto& values = Transcoder::Base64Values;
                         const unsigned d0 = values[text[0]], d1 = values[text[1]],
                                        d2 = values[text[2]], d3 = values[text[3]];
                         bytes[0] = static_cast<char>((d0 << 2) | (d1 >> 4));
                         bytes[1] = static_cast<char>((d1 << 4) | (d2 >> 2));
                         bytes[2] = static_cast<char>((d2 << 6) | d3);
                         return 1 + (text[2] != '=') + (text[3] != '=');
                       });
}

// Utf8Transcoder ----------------------------------------------------------------

bool Utf8Transcoder::IsWellFormed(const char* data, int size) {
  const auto* at = reinterpret_cast<const unsigned char*>(data);
  const unsigned char* const end = at ? at + (size > 0 ? size : 0) : at;
  while (at < end) {
    if (*at < 0x80) {
      ++at;
      continue;
    }
    const int length = Utf8Length(*at);
    if (length == 0 || end - at < length)
      return false;
    unsigned char group[4] = {};
    std::memcpy(group, at, static_cast<size_t>(length));
    if (Utf8Decode(group, length) < 0)
      return false;
    at += length;
  }
  return true;
}

int Utf8Transcoder::Encode(const char* data, int size, int unit, TranscodingStream& stream) {
  return EncodeCharacters(data, size, unit, 1, stream, Utf8Encode);
}

int Utf8Transcoder::Decode(const char* data, int size, int unit, TranscodingStream& stream) {
  int total;
  if (unit != 1 || !Resume(stream.Decoded, 4, stream, total))
    return 0;
  // The bytes waiting from earlier writes come before the input.
  StringStream& waiting = stream.Encoded;
  const char* cursor = data;
  const char* end = data + size;
  while (waiting.Size > 0 || cursor < end) {
    const auto first = static_cast<unsigned char>(waiting.Size > 0 ? waiting.Data[0] : *cursor);
    const int length = Utf8Length(first);
    if (length == 0) {
      if (waiting.Size > 0)
        waiting.Left(-1);
      else
        ++cursor;
      continue;
    }
    if (waiting.Size + (end - cursor) < length) {
      // The input ends inside the sequence. A byte in it that could start a
      // sequence shows that it will never be whole: decoding goes on from
      // there. Otherwise it waits for the next write.
      waiting.Write(cursor, static_cast<int>(end - cursor));
      cursor = end;
      int start = 1;
      while (start < waiting.Size && Utf8Length(static_cast<unsigned char>(waiting.Data[start])) == 0)
        ++start;
      if (start == waiting.Size)
        break;
      waiting.Left(-start);
      continue;
    }
    unsigned char group[4] = {};
    const int buffered = waiting.Read(reinterpret_cast<char*>(group), length);
    std::memcpy(group + buffered, cursor, static_cast<size_t>(length - buffered));
    cursor += length - buffered;
    const int codePoint = Utf8Decode(group, length);
    if (codePoint < 0) {
      // Only the first byte goes; the others may start the next sequence.
      waiting.Prepend(reinterpret_cast<const char*>(group + 1), length - 1);
      continue;
    }
    if (!Deliver(codePoint, stream, total))
      break;
  }
  return total;
}

// Utf16Transcoder ---------------------------------------------------------------

void Utf16Transcoder::Swap(uint16_t* units) {
  for (int index = 0; index < 2; ++index)
    units[index] = static_cast<uint16_t>((units[index] >> 8) | (units[index] << 8));
}

int Utf16Transcoder::Encode(const char* data, int size, int unit, TranscodingStream& stream) {
  return EncodeCharacters(data, size, unit, 2, stream, [](int codePoint, char(&bytes)[4]) {
    if (!IsScalar(codePoint))
      return 0;
    const auto value = static_cast<uint32_t>(codePoint);
    uint16_t units[2] = {static_cast<uint16_t>(value), 0};
    int count = 1;
    if (value > 0xFFFF) {
      const uint32_t plane = value >> 16;
      units[0] = static_cast<uint16_t>(0xD800 | ((plane - 1) << 6) | ((value >> 10) & 0x3F));
      units[1] = static_cast<uint16_t>(0xDC00 | (value & 0x3FF));
      count = 2;
    }
    std::memcpy(bytes, units, sizeof units);
    return count * 2;
  });
}

int Utf16Transcoder::Decode(const char* data, int size, int, TranscodingStream& stream) {
  int total;
  if (!Resume(stream.Decoded, 4, stream, total))
    return 0;
  StringStream& waiting = stream.Encoded;
  const char* cursor = data;
  const char* end = data + size;
  for (;;) {
    // A high surrogate needs the unit after it as well.
    const int needed = waiting.Size >= 2 && IsHighSurrogate(UnitAt(waiting, 0)) ? 4 : 2;
    if (waiting.Size < needed) {
      if (cursor == end)
        break;
      const int moved = end - cursor < needed - waiting.Size ? static_cast<int>(end - cursor)
                                                              : needed - waiting.Size;
      waiting.Write(cursor, moved);
      cursor += moved;
      continue;
    }
    const uint32_t first = UnitAt(waiting, 0);
    uint32_t codePoint = first;
    if (IsHighSurrogate(first)) {
      const uint32_t second = UnitAt(waiting, 2);
      if (!IsLowSurrogate(second)) {
        waiting.Left(-2);
        continue;
      }
      codePoint = ((((first >> 6) & 0xF) + 1) << 16) | ((first & 0x3F) << 10) | (second & 0x3FF);
    }
    waiting.Left(-needed);
    if (IsLowSurrogate(first))
      continue;
    if (!Deliver(static_cast<int>(codePoint), stream, total))
      break;
  }
  return total;
}

// Utf32Transcoder ---------------------------------------------------------------

int Utf32Transcoder::Encode(const char* data, int size, int unit, TranscodingStream& stream) {
  return EncodeCharacters(data, size, unit, 4, stream, [](int codePoint, char(&bytes)[4]) {
    if (!IsScalar(codePoint))
      return 0;
    std::memcpy(bytes, &codePoint, 4);
    return 4;
  });
}

int Utf32Transcoder::Decode(const char* data, int size, int, TranscodingStream& stream) {
  return ConvertGroups(data, size, 4, stream.Encoded, stream.Decoded, 4, 1, stream,
                       [](const unsigned char(&group)[4], char(&bytes)[4]) {
                         int32_t codePoint;
                         std::memcpy(&codePoint, group, 4);
                         if (!IsScalar(codePoint))
                           return 0;
                         std::memcpy(bytes, group, 4);
                         return 4;
                       });
}

} // namespace Sorrel::System
