/*
 * The tests run each in-place coding on a String and compare the result with a table of plain and
 * coded pairs, most of them read in both directions. Two helpers supply the String: one builds it
 * from the input, the other makes it refer to a buffer without a terminator. The hex functions are
 * static and append to a target instead, so they are tested apart, including with a source that
 * lies inside the target.
 */
#include "sorrel/system/transcoder.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

using namespace Sorrel::System;
using Sorrel::Test::Text;
using Sorrel::Test::ConsoleCounts;

namespace {

using Operation = void (Transcoder::*)();

std::string Apply(Operation operation, const std::string& input) {
  String string(input.data(), static_cast<int>(input.size()));
  (Transcoder(&string).*operation)();
  return Text(string);
}

// The operation on a String that refers to a heap copy of exactly the input's
// size, with no terminator after it.
std::string ApplyToView(Operation operation, const std::string& input) {
  // Nothing readable is promised past the last byte, so a coding that looks for a terminator would
  // overrun the block, which a memory checker can report. The block is declared before the String
  // and so is destroyed after it.
  const std::unique_ptr<char[]> exact(new char[input.size()]);
  std::memcpy(exact.get(), input.data(), input.size());
  String view;
  view.Assign(exact.get(), static_cast<int>(input.size()));
  (Transcoder(&view).*operation)();
  return Text(view);
}

struct Pair {
  std::string Plain;
  std::string Coded;
};

} // namespace

TEST(Transcoder, UrlEncoding) {
  for (const Pair& c :
       {Pair{"a b&c", "a+b%26c"}, Pair{"\xE9", "%E9"}, Pair{"Az09", "Az09"},
        Pair{"-._~", "%2D%2E%5F%7E"}, Pair{"", ""}, Pair{std::string("ab\0cd", 5), "ab"}}) {
    // Encoding ends at a zero byte, so "ab\0cd" gives "ab". The pair passes its length explicitly
    // because a std::string made from the bare literal would already stop there.
    EXPECT_EQ(Apply(&Transcoder::UrlEncode, c.Plain), c.Coded) << c.Plain;
    EXPECT_EQ(ApplyToView(&Transcoder::UrlEncode, c.Plain), c.Coded) << c.Plain;
  }
}

TEST(Transcoder, UrlDecoding) {
  for (const Pair& c : {Pair{"a b&c", "a+b%26c"}, Pair{"J", "%4a"}, Pair{"J", "%4A"},
                        Pair{"%zz", "%zz"}, Pair{"x%2", "x%2"}, Pair{"%", "%"},
                        Pair{"%\xE9"
                             "1",
                             "%\xE9"
                             "1"},
                        Pair{"ab", std::string("ab\0%41", 6)}, Pair{"", ""}}) {
    // Two hex digits of either case make a byte, as "%4a" gives 0x4A, "J"; a malformed or cut-off
    // escape stays as written. The literal with \xE9 is split because the "1" after it would
    // otherwise be read as part of the escape.
    EXPECT_EQ(Apply(&Transcoder::UrlDecode, c.Coded), c.Plain) << c.Coded;
    EXPECT_EQ(ApplyToView(&Transcoder::UrlDecode, c.Coded), c.Plain) << c.Coded;
  }
}

TEST(Transcoder, Base64) {
  for (const Pair& c :
       {Pair{"Man", "TWFu"}, Pair{"Ma", "TWE="}, Pair{"M", "TQ=="}, Pair{"", ""},
        Pair{std::string("\0\0\0", 3), "AAAA"}, Pair{"user:password", "dXOdmcazLCVlf29zKA=="}}) {
    EXPECT_EQ(ApplyToView(&Transcoder::Base64Encode, c.Plain), c.Coded) << c.Plain;
    EXPECT_EQ(ApplyToView(&Transcoder::Base64Decode, c.Coded), c.Plain) << c.Coded;
  }
  // Padding that was left off, and groups that are only padding.
  for (const Pair& c : {Pair{"M", "TQ"}, Pair{"Ma", "TWE"}, Pair{"", "===="}, Pair{"", "T"},
                        Pair{"MMan", "TQ==TWFu"}}) {
    // A lone "T" carries only 6 bits, too few for a byte, so nothing comes out. Padding ends its
    // own group but not the input: "TQ==TWFu" gives "M" and then "Man".
    EXPECT_EQ(ApplyToView(&Transcoder::Base64Decode, c.Coded), c.Plain) << c.Coded;
  }
}

TEST(Transcoder, Base64KeepsEveryByteValue) {
  std::string bytes;
  for (int value = 0; value < 256; ++value)
    bytes += static_cast<char>(value);
  // The sizes leave 1, 0 and 2 bytes over after groups of three, which covers each form of
  // padding.
  for (size_t size : {size_t{256}, size_t{255}, size_t{254}}) {
    const std::string input = bytes.substr(0, size);
    EXPECT_EQ(Apply(&Transcoder::Base64Decode, Apply(&Transcoder::Base64Encode, input)), input);
  }
}

TEST(Transcoder, Hex) {
  String target("x");
  EXPECT_EQ(Transcoder::HexEncode("\x00\x1F\xFF", 3, target), 6);
  EXPECT_EQ(Text(target), "x001fff");

  String bytes;
  // The odd last digit has no partner and yields no byte.
  EXPECT_EQ(Transcoder::HexDecode("0A1", 3, bytes), 1);
  EXPECT_EQ(Text(bytes), "\x0A");
  // The pair "zz" still counts as a byte, with value 0.
  EXPECT_EQ(Transcoder::HexDecode("fFzz", 4, bytes), 2);
  EXPECT_EQ(Text(bytes), std::string("\x0A\xFF\x00", 3));

  ConsoleCounts counts;
  String tooLong;
  // Twice this length is 2147483648, one more than an int holds. The call must refuse before
  // reading, since the source has only two bytes.
  EXPECT_EQ(Transcoder::HexEncode("a", INT_MAX / 2 + 1, tooLong), 0);
  EXPECT_EQ(tooLong.Size, 0);
  EXPECT_EQ(counts.Errors(), 1);
}

// Appending may move the target's buffer, so bytes taken from the target
// itself must still be read correctly (and never from freed memory).
TEST(Transcoder, HexAcceptsBytesOfItsOwnTarget) {
  String encoded("ab");
  EXPECT_EQ(Transcoder::HexEncode(encoded.Data, encoded.Size, encoded), 4);
  EXPECT_EQ(Text(encoded), "ab6162");

  String decoded("4a4B");
  EXPECT_EQ(Transcoder::HexDecode(decoded.Data, decoded.Size, decoded), 2);
  EXPECT_EQ(Text(decoded), "4a4BJK");
}
