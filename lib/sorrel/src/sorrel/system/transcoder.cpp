/*
 * Converts text to and from URL, base64 and hexadecimal form through lookup tables. The URL and
 * base64 methods rewrite Target: they read it while building a separate result, then replace it in
 * one step, and a null or empty Target is left alone. The hexadecimal methods instead append to a
 * string the caller passes and answer how many characters they added. Decoding reports no
 * malformed input; each decoder has its own rule for it.
 */
#include "sorrel/system/transcoder.h"

#include "sorrel/system/address_range.h"
#include "sorrel/system/characters.h"
#include "sorrel/system/console.h"

#include <cstdint>
#include <cstring>

namespace Sorrel::System {

namespace {

// Bytes outside the alphabet, '=' among them, keep the value 0, the same as 'A', so a lookup
// cannot tell them apart.
constexpr std::array<unsigned char, 256> MakeBase64Values() {
  std::array<unsigned char, 256> values{};
  for (int index = 0; index < 64; ++index)
    values[static_cast<unsigned char>(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[index])] =
        static_cast<unsigned char>(index);
  return values;
}

// Both letter cases map to 10..15; a byte that is no hex digit reads as 0.
constexpr std::array<unsigned char, 256> MakeHexValues() {
  std::array<unsigned char, 256> values{};
  for (int digit = 0; digit < 10; ++digit)
    values['0' + digit] = static_cast<unsigned char>(digit);
  for (int digit = 0; digit < 6; ++digit) {
    values['a' + digit] = static_cast<unsigned char>(10 + digit);
    values['A' + digit] = static_cast<unsigned char>(10 + digit);
  }
  return values;
}

// An amount to reserve, kept within what a String can hold.
int Room(int64_t amount) {
  return static_cast<int>(amount < String::Largest ? amount : String::Largest);
}

// The characters up to the String's size or its first zero byte.
int TextSize(const String& string) {
  const void* zero = std::memchr(string.Data, 0, static_cast<size_t>(string.Size));
  return zero == nullptr ? string.Size
                         : static_cast<int>(static_cast<const char*>(zero) - string.Data);
}

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// The bytes at `data`, or a copy of them in `copy` when they lie in the
// target's own buffer, which appending to the target may move.
const char* Steady(const char* data, int size, const String& target, String& copy) {
  if (!AddressRange(target.Data, target.Allocated).Holds(data))
    return data;
  copy.Construct(data, size);
  return copy.Data;
}

} // namespace

const char Transcoder::Base64Alphabet[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Built by a constexpr function, the table is filled before any dynamic initializer runs.
const std::array<unsigned char, 256> Transcoder::Base64Values = MakeBase64Values();
const char Transcoder::HexDigits[17] = "0123456789abcdef";
const std::array<unsigned char, 256> Transcoder::HexValues = MakeHexValues();

void Transcoder::UrlEncode() {
  if (Target == nullptr || Target->IsEmpty())
    return;
  static const char upper[] = "0123456789ABCDEF";
  // The URL methods stop at the first zero byte, while the base64 methods work on the full Size
  // and so carry binary data.
  const int size = TextSize(*Target);
  String result;
  result.Reserve(Room(int64_t{size} + 20));
  for (int index = 0; index < size; ++index) {
    const char c = Target->Data[index];
    if (Characters::IsAlphanumeric(c)) {
      result.Append(c);
    } else if (c == ' ') {
      result.Append('+');
    } else {
      // A '/' (0x2F) becomes "%2F". A literal '+' is escaped too, as "%2B", which keeps it
      // distinct from an encoded space.
      result.Append('%');
      result.Append(upper[Byte(c) >> 4]);
      result.Append(upper[Byte(c) & 15]);
    }
  }
  Target->Construct(result);
}

void Transcoder::UrlDecode() {
  if (Target == nullptr || Target->IsEmpty())
    return;
  const char* data = Target->Data;
  const int size = TextSize(*Target);
  String result;
  result.Reserve(size);
  for (int index = 0; index < size; ++index) {
    const char c = data[index];
    if (c == '+') {
      result.Append(' ');
    } else if (c == '%' && size - index > 2 && Characters::IsHex(data[index + 1]) &&
               Characters::IsHex(data[index + 2])) {
      // The size test above makes sure both digits exist. "%41" gives 4 << 4 | 1 = 65, 'A'; a '%'
      // without two hex digits after it is copied as it stands.
      result.Append(static_cast<char>(HexValues[Byte(data[index + 1])] << 4 |
                                      HexValues[Byte(data[index + 2])]));
      index += 2;
    } else {
      result.Append(c);
    }
  }
  Target->Construct(result);
}

void Transcoder::Base64Encode() {
  if (Target == nullptr || Target->IsEmpty())
    return;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(Target->Data);
  const int size = Target->Size;
  String result;
  // Four characters for each started group of three: 4 bytes give 6 / 3 * 4 = 8. The sum is formed
  // in 64 bits so that it cannot overflow before Room caps it.
  result.Reserve(Room((int64_t{size} + 2) / 3 * 4));
  const int whole = size - size % 3;
  for (int index = 0; index < whole; index += 3) {
    const unsigned b0 = data[index], b1 = data[index + 1], b2 = data[index + 2];
    // Three bytes are cut into four 6-bit values: "Man" (77, 97, 110) gives 19, 22, 5, 46, which
    // is "TWFu".
    result.Append(Base64Alphabet[b0 >> 2]);
    result.Append(Base64Alphabet[(b0 & 3) << 4 | b1 >> 4]);
    result.Append(Base64Alphabet[(b1 & 15) << 2 | b2 >> 6]);
    result.Append(Base64Alphabet[b2 & 63]);
  }
  // The bits missing from the last value are 0, and '=' fills the group to four: "M" gives "TQ==",
  // "Ma" gives "TWE=".
  if (size - whole == 1) {
    const unsigned b0 = data[whole];
    result.Append(Base64Alphabet[b0 >> 2]);
    result.Append(Base64Alphabet[(b0 & 3) << 4]);
    result.Append("==");
  } else if (size - whole == 2) {
    const unsigned b0 = data[whole], b1 = data[whole + 1];
    result.Append(Base64Alphabet[b0 >> 2]);
    result.Append(Base64Alphabet[(b0 & 3) << 4 | b1 >> 4]);
    result.Append(Base64Alphabet[(b1 & 15) << 2]);
    result.Append('=');
  }
  Target->Construct(result);
}

void Transcoder::Base64Decode() {
  if (Target == nullptr || Target->IsEmpty())
    return;
  const char* data = Target->Data;
  const int size = Target->Size;
  String result;
  result.Reserve(Room(int64_t{size} / 4 * 3 + 3));
  for (int index = 0; index < size; index += 4) {
    // The last group may be short, so unpadded text decodes as well: "TQ" and "TQ==" both end with
    // a padding of 2 and give one byte.
    const int count = size - index < 4 ? size - index : 4;
    unsigned values[4] = {0, 0, 0, 0};
    for (int at = 0; at < count; ++at)
      values[at] = Base64Values[Byte(data[index + at])];
    // Missing characters and trailing '=' are padding; each takes a byte off
    // the group's three.
    int padding = 4 - count;
    for (int at = count - 1; at >= 0 && data[index + at] == '='; --at)
      ++padding;
    // The masks drop bits that already went into the byte before. For "TQ==" the first byte is 19
    // << 2 | 16 >> 4 = 77, 'M'.
    const char bytes[3] = {
        static_cast<char>(values[0] << 2 | values[1] >> 4),
        static_cast<char>((values[1] & 15) << 4 | values[2] >> 2),
        static_cast<char>((values[2] & 3) << 6 | values[3]),
    };
    // A group with a single character holds only six bits, less than a byte, and adds nothing.
    if (padding < 3)
      result.Append(bytes, 3 - padding);
  }
  Target->Construct(result);
}

int Transcoder::HexEncode(const char* data, int size, String& target) {
  if (data == nullptr || size <= 0)
    return 0;
  // Checked in 64 bits and before anything is appended, so a refusal leaves the target unchanged
  // and size * 2 below fits an int.
  if (int64_t{size} * 2 > String::Largest - target.Size) {
    SORREL_ERROR("Transcoder::HexEncode - The text is too long to encode.\n");
    return 0;
  }
  String copy;
  // This has to come before Reserve, which may already move the buffer the source lies in.
  data = Steady(data, size, target, copy);
  target.Reserve(size * 2);
  for (int index = 0; index < size; ++index) {
    target.Append(HexDigits[Byte(data[index]) >> 4]);
    target.Append(HexDigits[Byte(data[index]) & 15]);
  }
  return size * 2;
}

int Transcoder::HexDecode(const char* data, int size, String& target) {
  if (data == nullptr || size < 2)
    return 0;
  // An odd last character is ignored: "4a6" gives the one byte 4 << 4 | 10 = 74.
  const int count = size / 2;
  String copy;
  data = Steady(data, count * 2, target, copy);
  target.Reserve(count);
  for (int index = 0; index < count; ++index)
    target.Append(static_cast<char>(HexValues[Byte(data[2 * index])] << 4 |
                                    HexValues[Byte(data[2 * index + 1])]));
  return count;
}

} // namespace Sorrel::System
