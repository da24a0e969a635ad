/*
 * Checks the character classes, case folding and comparisons against sets written out by hand. All
 * 256 byte values go through each class, so both a missing member and an extra one fail, with the
 * byte named in the trace.
 */
#include "sorrel/system/characters.h"

#include <gtest/gtest.h>

#include <string>

namespace Sorrel::System {
namespace {

// The expected members of each class, written out independently.
const std::string Digits = "0123456789";
const std::string Letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string Punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

bool In(const std::string& set, int byte) { return byte != 0 && set.find(char(byte)) != std::string::npos; }

TEST(Characters, ClassesOfEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    // Where char is signed, bytes from 128 turn negative, 200 into -56 for instance, and the
    // classes must cope with that.
    const char c = static_cast<char>(byte);
    const bool digit = In(Digits, byte);
    const bool alphanumeric = digit || In(Letters, byte);
    SCOPED_TRACE("byte " + std::to_string(byte));
    EXPECT_EQ(Characters::IsNumeric(c), digit);
    EXPECT_EQ(Characters::IsHex(c), digit || In("abcdefABCDEF", byte));
    EXPECT_EQ(Characters::IsAlphanumeric(c), alphanumeric);
    EXPECT_EQ(Characters::IsIdentifier(c), alphanumeric || byte == '_');
    EXPECT_EQ(Characters::IsPunctuation(c), In(Punctuation, byte));
    // Everything else is a symbol: underscore, blanks, control characters and the bytes from 128
    // up.
    EXPECT_EQ(Characters::IsSymbol(c), !alphanumeric);
    EXPECT_EQ(Characters::IsSeparator(c), In("\t,", byte));
    EXPECT_EQ(Characters::IsControl(c), byte < 32 || byte >= 127);
    EXPECT_EQ(Characters::IsWhitespace(c), In("\t\n\r ", byte));
    EXPECT_EQ(Characters::IsNewline(c), In("\r\n", byte));
    const bool upper = byte >= 'A' && byte <= 'Z';
    EXPECT_EQ(Characters::Lowercase(c), upper ? char(byte + 32) : c);
  }
}

TEST(Characters, EqualsCaselessFoldsAsciiLettersOnly) {
  EXPECT_TRUE(Characters::EqualsCaseless('a', 'A'));
  EXPECT_FALSE(Characters::Equals('a', 'A'));
  EXPECT_TRUE(Characters::Equals('a', 'a'));
  EXPECT_FALSE(Characters::EqualsCaseless('@', '`'));   // differ only in 0x20
  EXPECT_FALSE(Characters::EqualsCaseless('[', '{'));
  // These two also differ only in 0x20, but they lie outside ASCII and so must stay distinct.
  EXPECT_FALSE(Characters::EqualsCaseless('\xC4', '\xE4'));
}

} // namespace
} // namespace Sorrel::System
