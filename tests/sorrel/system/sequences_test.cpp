/*
 * Pins down the results of byte-sequence routines: comparing, hashing, searching, classifying,
 * changing case and parsing numbers. Fixed cases state exact return values, nested loops move a
 * difference through the places of short texts, and a random test checks the routines against
 * plain loops kept here as a reference. Many routines come in a sized form and a zero-terminated
 * form whose results differ, so both are tested. The tests share no state and can run in any
 * order.
 */
#include "sorrel/system/sequences.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace Sorrel::System {
namespace {

// The sized routines take an int. The count comes from the string and not from a terminator, so
// zero bytes inside a text are counted too.
int Size(const std::string& text) { return static_cast<int>(text.size()); }

TEST(Sequences, CompareOrdersBytesAsSignedExceptInTheZeroTerminatedForm) {
  // The sized form returns the difference of the first unequal bytes, here -1. When one text is a
  // start of the other, the sizes decide, as in 2 - 3 = -1 on the next line.
  EXPECT_EQ(Sequences::Compare("abc", 3, "abd", 3), 'c' - 'd');
  EXPECT_EQ(Sequences::Compare("ab", 2, "abc", 3), -1);
  EXPECT_EQ(Sequences::Compare("abc", 3, "ab", 2), 1);
  // Byte 0xE9 is 233, which as a signed byte is 233 - 256 = -23. The result is -23 - 65 = -88, so
  // the byte sorts below 'A'.
  EXPECT_EQ(Sequences::Compare("b\xE9", 2, "bA", 2), -23 - 'A');
  // Without sizes the same byte sorts above 'A', and the result is just the sign, 1 or -1, rather
  // than a difference.
  EXPECT_EQ(Sequences::Compare("b\xE9", "bA"), 1);
  EXPECT_EQ(Sequences::Compare("bA", "b\xE9"), -1);
  EXPECT_EQ(Sequences::Compare("abc", "abc"), 0);
  // A null text counts as an empty one here, so the two are equal.
  EXPECT_EQ(Sequences::Compare(nullptr, ""), 0);
  EXPECT_EQ(Sequences::Compare("ABC", 3, "abd", 3, true), 'c' - 'd');
  EXPECT_EQ(Sequences::Compare("ABC", "abc", true), 0);
  // 'A' - 'a' would be -32. The expected -1 shows again that this form reduces its result to a
  // sign.
  EXPECT_EQ(Sequences::Compare("ABC", "abc", false), -1);
}

TEST(Sequences, CompareReverseLetsTheLastDifferenceOfTheCommonPrefixDecide) {
  EXPECT_EQ(Sequences::CompareReverse("xbc", 3, "abc", 3), 'x' - 'a');
  // The texts differ at the first and the third place. The third decides, giving 'z' - 'c' = 23,
  // where a forward comparison would give 'a' - 'x' = -23.
  EXPECT_EQ(Sequences::CompareReverse("abz", 3, "xbc", 3), 'z' - 'c');
  // The common prefix "abc" is equal, so the sizes decide: 3 - 4 = -1.
  EXPECT_EQ(Sequences::CompareReverse("abc", "abcd"), -1);
  EXPECT_EQ(Sequences::CompareReverseCaseless("ABz", "abc"), 'z' - 'c');
  EXPECT_EQ(Sequences::CompareReverseCaseless("ABC", 3, "abc", 3), 0);
}

TEST(Sequences, CompareCaselessOfZeroTerminatedTexts) {
  EXPECT_EQ(Sequences::CompareCaseless("ABC", "abd"), 'c' - 'd');
  // The terminator takes part as a byte of value 0, so the result is 0 - 'c' = -99. The sized form
  // of Compare would give the size difference instead.
  EXPECT_EQ(Sequences::CompareCaseless("ab", "ABc"), -'c');
  // '[' is 0x5B and '{' is 0x7B, which differ in bit 0x20 alone, just as a letter's two cases do.
  // Folding by setting that bit without first testing for a letter would make them equal.
  EXPECT_EQ(Sequences::CompareCaseless("[", "{"), '[' - '{');
  // Wherever the terminator falls within a group of four.
  const std::string lower = "abcdefgh", upper = "ABCDEFGH";
  // Lengths 0 to 8 put the terminator at each offset of a group. Length 5, for example, leaves one
  // letter and then the terminator in the second group.
  for (size_t length = 0; length <= lower.size(); ++length) {
    const std::string left = lower.substr(0, length), right = upper.substr(0, length);
    EXPECT_EQ(Sequences::CompareCaseless(left.c_str(), right.c_str()), 0) << length;
    EXPECT_TRUE(Sequences::EqualsCaseless(left.c_str(), right.c_str())) << length;
    EXPECT_TRUE(Sequences::EqualsReverseCaseless(left.c_str(), right.c_str())) << length;
  }
}

// Every size up to three groups of four and every pair of differing places:
// forward routines see the first difference, reverse routines the last.
TEST(Sequences, ComparisonsFindTheFirstAndLastDifferenceAtEveryPlace) {
  for (int size = 1; size <= 12; ++size) {
    for (int first = 0; first < size; ++first) {
      for (int last = first; last < size; ++last) {
        std::string left(size, 'm'), right(size, 'm');
        // The last place is written before the first, so when both are the same place the pair 'A'
        // and 'd' remains.
        left[last] = 'Z';
        right[last] = 'w';
        left[first] = 'A';
        right[first] = 'd';
        const char* l = left.c_str();
        const char* r = right.c_str();
        // Folded, the first pair gives 'a' - 'd' = -3 and the last 'z' - 'w' = 3. The opposite
        // signs expose a caseless routine that stops at the wrong end. With a single differing
        // place, both ends see -3.
        const int foldedLast = first == last ? 'a' - 'd' : 'z' - 'w';
        SCOPED_TRACE(left + " / " + right);
        EXPECT_EQ(Sequences::Compare(l, r, size), 'A' - 'd');
        EXPECT_EQ(Sequences::Compare(l, size, r, size), 'A' - 'd');
        EXPECT_EQ(Sequences::CompareCaseless(l, r, size), 'a' - 'd');
        EXPECT_EQ(Sequences::CompareCaseless(l, r), 'a' - 'd');
        // Reading the bytes back covers both cases: 'Z' - 'w' = -29 for two places, and 'A' - 'd'
        // = -35 when first and last coincide.
        EXPECT_EQ(Sequences::CompareReverse(l, r, size), left[last] - right[last]);
        EXPECT_EQ(Sequences::CompareReverse(l, r), left[last] - right[last]);
        EXPECT_EQ(Sequences::CompareReverseCaseless(l, r, size), foldedLast);
        EXPECT_FALSE(Sequences::Equals(l, r, size));
        EXPECT_FALSE(Sequences::EqualsCaseless(l, r, size));
        EXPECT_FALSE(Sequences::EqualsReverse(l, r, size));
        EXPECT_FALSE(Sequences::EqualsReverseCaseless(l, r, size));
      }
    }
  }
}

TEST(Sequences, ACaseDifferenceAtEveryPlaceIsSeenOnlyByTheExactRoutines) {
  for (int size = 1; size <= 12; ++size) {
    for (int place = 0; place < size; ++place) {
      std::string left(size, 'm');
      const std::string right = left;
      left[place] = 'M';
      const char* l = left.c_str();
      const char* r = right.c_str();
      SCOPED_TRACE(left);
      // 'M' - 'm' is 77 - 109 = -32 wherever the capital stands, since the bytes around it are
      // equal.
      EXPECT_EQ(Sequences::Compare(l, r, size), 'M' - 'm');
      EXPECT_EQ(Sequences::CompareCaseless(l, size, r, size), 0);
      EXPECT_EQ(Sequences::CompareReverseCaseless(l, size, r, size), 0);
      EXPECT_FALSE(Sequences::Equals(l, size, r, size));
      EXPECT_FALSE(Sequences::EqualsReverse(l, size, r, size));
      EXPECT_TRUE(Sequences::EqualsCaseless(l, size, r, size));
      EXPECT_TRUE(Sequences::EqualsReverseCaseless(l, size, r, size));
      EXPECT_TRUE(Sequences::Equals(l, size, r, size, true));
      EXPECT_FALSE(Sequences::EqualsReverse(l, size, r, size, false));
      // The right text is all lower case, so equal hashes mean that HashCaseless folds to lower
      // case and not to upper.
      EXPECT_EQ(Sequences::HashCaseless(l, size), Sequences::Hash(r, size));
    }
  }
}

namespace {

// Setting bit 0x20 turns 'A' (65) into 'a' (97). The range test keeps other bytes as they are,
// including those above 0x7F, which then come out negative.
int Folded(char c) { return static_cast<signed char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c); }
// The cast fixes the sign, because plain char may be signed or unsigned depending on the platform.
// 0xE9 gives -23 either way.
int Signed(char c) { return static_cast<signed char>(c); }

// The first differing pair of bytes as the routines see them, else the sizes.
int ComparedPlainly(const std::string& left, const std::string& right, int (*value)(char)) {
  // Stops at the end of the shorter text, so neither index runs past its string.
  for (size_t at = 0; at < left.size() && at < right.size(); ++at)
    if (value(left[at]) != value(right[at]))
      return value(left[at]) - value(right[at]);
  // The full difference is returned, not a sign: sizes 2 and 5 give -3.
  return static_cast<int>(left.size()) - static_cast<int>(right.size());
}

// The empty text hashes to 0 and not to the starting value 5381. Otherwise each step multiplies by
// 33 and adds the byte's value, going from the last byte to the first.
int HashedPlainly(const std::string& text, int (*value)(char)) {
  if (text.empty())
    return 0;
  // Unsigned arithmetic wraps modulo 2^32, where signed overflow would be undefined. A negative
  // byte value fits in as well: adding -23 converted to uint32_t is the same as subtracting 23.
  uint32_t hash = 5381;
  // The test comes before the decrement, so the body sees size - 1 down to 0 and the unsigned
  // index is not used after it wraps.
  for (size_t at = text.size(); at-- > 0;)
    hash = hash * 33 + static_cast<uint32_t>(value(text[at]));
  return static_cast<int>(hash);
}

} // namespace

// Pairs of texts that mostly agree, of every size across several groups of
// bytes, with bytes that differ only in case or lie above 0x7F.
TEST(Sequences, ComparisonsAndHashesAgreeWithPlainLoops) {
  // The fixed seed gives the same texts on each run, so a failing round can be repeated.
  std::mt19937 random(2026);
  // The zero byte is among the choices, so a sized routine that stopped at a terminator would
  // disagree with the plain loops.
  const char bytes[] = {'a', 'A', 'b', 'z', 'Z', '\x7F', '\x80', '\xE9', '\0'};
  const auto byte = [&] { return bytes[random() % sizeof bytes]; };
  for (int round = 0; round < 3000; ++round) {
    std::string left;
    for (int size = int(random() % 41); size > 0; --size)
      left += byte();
    std::string right = left;
    // Makes zero to two changes. A change may pick the byte already there, so equal texts turn up
    // often. The empty test comes before the body, where a remainder by size 0 would be undefined.
    for (int changes = int(random() % 3); changes > 0 && !right.empty(); --changes)
      right[random() % right.size()] = byte();
    // About one round in four cuts the right text to between 0 bytes and its full size, which
    // exercises the comparison of sizes after an equal prefix.
    if (random() % 4 == 0)
      right.resize(random() % (right.size() + 1));
    const int ls = static_cast<int>(left.size()), rs = static_cast<int>(right.size());
    const char* l = left.data();
    const char* r = right.data();
    SCOPED_TRACE(::testing::PrintToString(left) + " / " + ::testing::PrintToString(right));
    const int exact = ComparedPlainly(left, right, Signed);
    const int caseless = ComparedPlainly(left, right, Folded);
    EXPECT_EQ(Sequences::Compare(l, ls, r, rs), exact);
    EXPECT_EQ(Sequences::CompareCaseless(l, ls, r, rs), caseless);
    EXPECT_EQ(Sequences::Equals(l, ls, r, rs), exact == 0);
    EXPECT_EQ(Sequences::EqualsCaseless(l, ls, r, rs), caseless == 0);
    EXPECT_EQ(Sequences::Hash(l, ls), HashedPlainly(left, Signed));
    EXPECT_EQ(Sequences::HashCaseless(l, ls), HashedPlainly(left, Folded));
    // An empty right text is skipped, since the remainder by rs would divide by zero. The pattern
    // therefore has at least one byte.
    if (rs > 0) {
      // A start of the other text, often found.
      const std::string pattern = right.substr(0, 1 + random() % rs);
      // find gives the first occurrence, so Search must return a pointer to the first match within
      // the left text, or null when there is none.
      const size_t at = left.find(pattern);
      EXPECT_EQ(Sequences::Search(l, ls, pattern.data(), static_cast<int>(pattern.size())),
                at == std::string::npos ? nullptr : l + at);
    }
  }
}

TEST(Sequences, EqualsOfEmptyAndShortTexts) {
  Sorrel::Test::ConsoleCounts counts;
  // Two separate arrays have different addresses, so equality has to come from the bytes. Two
  // equal literals might share one address.
  const char ab1[] = "ab", ab2[] = "ab";
  EXPECT_TRUE(Sequences::Equals("x", 0, "y", 0));
  EXPECT_TRUE(Sequences::EqualsReverse("x", 0, "y", 0));
  EXPECT_TRUE(Sequences::EqualsCaseless("x", 0, "y", 0));
  EXPECT_FALSE(Sequences::Equals("ab", 2, "abc", 3));
  EXPECT_TRUE(Sequences::Equals(ab1, ab2, 2));
  EXPECT_TRUE(Sequences::Equals(ab1, ab2));
  EXPECT_FALSE(Sequences::Equals("ab", "abc"));
  EXPECT_TRUE(Sequences::EqualsReverse(ab1, ab2));
  EXPECT_FALSE(Sequences::EqualsReverse("ab", "xab"));
  // Size 0 passes without an assertion when both sizes are given, unlike the form with a single
  // shared size tested below.
  EXPECT_EQ(counts.Assertions(), 0);
}

TEST(Sequences, BoundedEqualsAssertsOnANullTextOrAnEmptySize) {
  Sorrel::Test::ErrorCapture capture;
  Sorrel::Test::ConsoleCounts counts;
  EXPECT_FALSE(Sequences::Equals(nullptr, "a", 1));
  EXPECT_EQ(counts.Assertions(), 1);
  // Size 0 still counts as equal although it raises an assertion, which brings the running count
  // to 2.
  EXPECT_TRUE(Sequences::Equals("a", "b", 0));
  EXPECT_EQ(counts.Assertions(), 2);
  const std::string& text = capture.Text();
  // The condition is matched character for character, spacing included, so rewording the assertion
  // in the library breaks this test.
  EXPECT_NE(text.find("] left != 0 && right !=0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] size > 0\n"), std::string::npos) << text;
  // The library's lines name their source from the repository root.
  EXPECT_NE(text.find("] [SOURCE:lib/sorrel/src/sorrel/system/sequences.cpp,"), std::string::npos)
      << text;
}

TEST(Sequences, HashTakesSignedBytesFromTheLastToTheFirst) {
  // 5381 * 33 + 97 = 177573 + 97 = 177670.
  EXPECT_EQ(Sequences::Hash("a", 1), 177670);
  // 'b' goes in first and 'a' last, so the first byte of the text is the one not multiplied by 33.
  EXPECT_EQ(Sequences::Hash("ab", 2), (5381 * 33 + 'b') * 33 + 'a');
  EXPECT_EQ(Sequences::Hash("\xE9", 1), 5381 * 33 - 23);
  EXPECT_EQ(Sequences::Hash(nullptr, 1), 0);
  EXPECT_EQ(Sequences::Hash("a", 0), 0);
  EXPECT_EQ(Sequences::HashCaseless("A", 1), Sequences::Hash("a", 1));
  // Long texts wrap in 32 bits.
  const std::string text(64, '\x7F');
  uint32_t expected = 5381;
  for (int index = 0; index < 64; ++index)
    expected = expected * 33 + 0x7F;
  EXPECT_EQ(Sequences::Hash(text.data(), 64), static_cast<int>(expected));
}

TEST(Sequences, LengthOfNullIsZero) {
  EXPECT_EQ(Sequences::Length(nullptr), 0);
  EXPECT_EQ(Sequences::Length("abc"), 3);
}

TEST(Sequences, WholeTextClasses) {
  // Each row names the classes its text belongs to, and a letter left out means the routine must
  // return false. One row thus checks all nine routines.
  struct Case {
    std::string text;
    const char* classes; // U upper, l lower, P proper, a alpha, d decimal,
                         // n alphanumeric, b binary, o octal, h hex
  };
  // A lone "A" is both upper case and proper. "0101" is valid in each of the four radixes, while
  // "aG" is not hex because G lies past F. The empty text and texts with a byte above 0x7F belong
  // to no class.
  const Case cases[] = {
      {"", ""},          {"ABC", "Uanh"}, {"abc", "lanh"}, {"Abc", "Panh"}, {"A", "UPanh"},
      {"0aF", "nh"},     {"0101", "dnboh"}, {"8", "dnh"},  {"A1", "nh"},    {"\xC1", ""},
      {"a\xE1", ""},     {"ab c", ""},      {"aB", "anh"}, {"aG", "an"},
  };
  for (const Case& c : cases) {
    const char* data = c.text.data();
    const int size = Size(c.text);
    const std::string classes = c.classes;
    auto has = [&](char letter) { return classes.find(letter) != std::string::npos; };
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Sequences::IsUppercase(data, size), has('U'));
    EXPECT_EQ(Sequences::IsLowercase(data, size), has('l'));
    EXPECT_EQ(Sequences::IsProper(data, size), has('P'));
    EXPECT_EQ(Sequences::IsAlpha(data, size), has('a'));
    EXPECT_EQ(Sequences::IsDecimal(data, size), has('d'));
    EXPECT_EQ(Sequences::IsAlphanumeric(data, size), has('n'));
    EXPECT_EQ(Sequences::IsBinary(data, size), has('b'));
    EXPECT_EQ(Sequences::IsOctal(data, size), has('o'));
    EXPECT_EQ(Sequences::IsHex(data, size), has('h'));
  }
  EXPECT_FALSE(Sequences::IsAlpha(nullptr, 3));
}

TEST(Sequences, OneCharacterClassesOfEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    // The loop counts in int, so the range tests below stay right for 128 to 255, where a signed
    // char would be negative.
    const char c = static_cast<char>(byte);
    const bool upper = byte >= 'A' && byte <= 'Z';
    const bool lower = byte >= 'a' && byte <= 'z';
    SCOPED_TRACE("byte " + std::to_string(byte));
    EXPECT_EQ(Sequences::IsUppercase(c), upper);
    EXPECT_EQ(Sequences::IsLowercase(c), lower);
    EXPECT_EQ(Sequences::IsLetter(c), upper || lower);
    EXPECT_EQ(Sequences::IsOctal(c), byte >= '0' && byte <= '7');
  }
}

TEST(Sequences, CaseConversionInPlace) {
  std::string text = "hELLO wORLD-x";
  Sequences::Proper(text.data(), Size(text));
  EXPECT_EQ(text, "Hello World-X");
  // A letter after a space or a hyphen starts a word and is raised, and the other letters are
  // lowered.
  text = "mIxEd 9\xE9\xC9";
  Sequences::Uppercase(text.data(), Size(text));
  // Bytes above 0x7F stay as they are, even where some character sets treat them as accented
  // letters.
  EXPECT_EQ(text, "MIXED 9\xE9\xC9");
  Sequences::Lowercase(text.data(), Size(text));
  EXPECT_EQ(text, "mixed 9\xE9\xC9");
  // A size of zero or below leaves the text alone.
  Sequences::Uppercase(text.data(), 0);
  Sequences::Proper(text.data(), -1);
  EXPECT_EQ(text, "mixed 9\xE9\xC9");
  Sequences::Uppercase(text.data(), 3);
  EXPECT_EQ(text, "MIXed 9\xE9\xC9");
}

TEST(Sequences, IntegerParsing) {
  using Parser = int64_t (*)(const char*, int);
  // The text is a std::string so that rows can be built, such as 65 ones, and bring their own
  // size.
  struct Case {
    Parser parse;
    std::string text;
    int64_t value;
  };
  const int64_t Min = std::numeric_limits<int64_t>::min();
  const int64_t Max = std::numeric_limits<int64_t>::max();
  // Parsing stops at the first byte that is no digit of the radix, so octal "-178" reads 17 and
  // gives -15. Overflow wraps modulo 2^64: decimal 18446744073709551617 is 2^64 + 1 and gives 1,
  // and 9223372036854775808 gives Min. A text without digits gives 0.
  const Case cases[] = {
      {Sequences::Binary, "101x", 5},
      {Sequences::Binary, "-11", -3},
      {Sequences::Binary, "2", 0},
      {Sequences::Octal, "0x17", 15},
      {Sequences::Octal, "017", 15},
      {Sequences::Octal, "-178", -15},
      {Sequences::Hex, "#ff", 255},
      {Sequences::Hex, "-0X1A", -26},
      {Sequences::Hex, "0x", 0},
      {Sequences::Hex, "ffffffffffffffff", -1},
      {Sequences::Hex, "7fffffffffffffff", Max},
      {Sequences::Hex, "#8000000000000000", Min},
      {Sequences::Hex, "-0x8000000000000000", Min},
      {Sequences::Hex, "1ffffffffffffffff", -1},
      {Sequences::Hex, "10000000000000000", 0},
      {Sequences::Hex, "#", 0},
      {Sequences::Hex, "-", 0},
      {Sequences::Hex, "-#1f", -31},
      {Sequences::Octal, "2000000000000000000000", 0},
      {Sequences::Binary, "+", 0},
      {Sequences::Binary, std::string(65, '1'), -1},
      {Sequences::Decimal, "12345abc", 12345},
      {Sequences::Decimal, "+", 0},
      {Sequences::Decimal, "-", 0},
      {Sequences::Decimal, "+-5", 0},
      {Sequences::Decimal, "9223372036854775807", Max},
      {Sequences::Decimal, "9223372036854775808", Min},
      {Sequences::Decimal, "-9223372036854775808", Min},
      {Sequences::Decimal, "18446744073709551617", 1},
      {Sequences::Decimal, "99999999999999999999999", 200376420520689663},
      {Sequences::Integer, "017", 15},
      {Sequences::Integer, "0x1F", 31},
      {Sequences::Integer, "-25", -25},
      {Sequences::Integer, "-0x10", -16},
      {Sequences::Integer, "-0x-10", 0},
      {Sequences::Integer, "08", 0},
      {Sequences::Integer, "0", 0},
      {Sequences::Integer, "0b1", 0},
      {Sequences::Integer, " 5", 0},
      {Sequences::Integer, "-9223372036854775808", Min},
      {Sequences::Integer, "0x8000000000000000", Min},
      {Sequences::Integer, "-", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.parse(c.text.data(), Size(c.text)), c.value) << c.text;
  EXPECT_EQ(Sequences::Decimal("12345", 3), 123);
  EXPECT_EQ(Sequences::Decimal(nullptr, 3), 0);
  EXPECT_EQ(Sequences::Hex("0x1f"), 31);
  EXPECT_EQ(Sequences::Hex(nullptr), 0);
  // The first argument is the radix. 0 detects it from the prefix, so "010" is octal 8, and the
  // unsupported radix 3 gives 0.
  EXPECT_EQ(Sequences::Integer(16, "ff", 2), 255);
  EXPECT_EQ(Sequences::Integer(0, "010", 3), 8);
  EXPECT_EQ(Sequences::Integer(3, "12", 2), 0);
}

TEST(Sequences, DetectionReadsOnlyDigitsAfterTheDetectedPrefix) {
  struct Case {
    const char* Text;
    int64_t Value;
  };
  // Sign and prefix are taken once, and digits must follow at once. "-0x-1" leaves "-1", whose '-'
  // is no hex digit, so the result is 0. "00x1" is octal by its leading 0 and stops at the x.
  // "0178" reads 017 and stops at the 8, giving 15.
  const Case cases[] = {
      // A second sign or prefix is no digit of the radix.
      {"-0x-1", 0},
      {"0x-1", 0},
      {"0x+5", 0},
      {"+0X-1", 0},
      {"0x0x1f", 0},
      {"0x#f", 0},
      {"00x1", 0},
      {"00X1", 0},
      {"0-7", 0},
      // Well-formed numbers, read up to the first byte that is no digit.
      {"0x1f", 31},
      {"-0X1F", -31},
      {"+0x1f", 31},
      {"0x01fg", 31},
      {"017", 15},
      {"-0017", -15},
      {"0178", 15},
      {"42", 42},
      {"+42-1", 42},
      {"-42", -42},
  };
  for (const Case& test : cases)
    EXPECT_EQ(Sequences::Integer(0, test.Text, Sequences::Length(test.Text)), test.Value)
        << test.Text;
}

TEST(Sequences, RealParsing) {
  const double Infinity = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    double value;
  };
  // An exponent without digits is ignored, so "2e+" is 2. The long fractions must equal the
  // compiler's own literal exactly. In the last row 10^400 exceeds a double, yet with e-390 the
  // value is 1e10, so the exponent must be applied before deciding on overflow.
  const Case cases[] = {
      {"1.5e2", 150.0},
      {"-.25", -0.25},
      {"5.", 5.0},
      {"2e", 2.0},
      {"2e+", 2.0},
      {"2E-1x", 0.2},
      {"1e-2", 0.01},
      {"3.5.1", 3.5},
      {"0.3", 0.3},
      {"0.1234567890123456789012345", 0.1234567890123456789012345},
      {"123456789012345678901234567", 123456789012345678901234567.0},
      {"-0", -0.0},
      {"4e-320", 4e-320},
      {"1e400", Infinity},
      {"-1e400", -Infinity},
      {"1e-400", 0.0},
      {"1e99999999999999999999999", Infinity},
      {"1e-99999999999999999999999", 0.0},
      {"1" + std::string(400, '0'), Infinity},
      {"0." + std::string(400, '0') + "1", 0.0},
      {"1" + std::string(400, '0') + "e-390", 1e10},
  };
  for (const Case& c : cases) {
    const double value = Sequences::Real(c.text.data(), Size(c.text));
    EXPECT_EQ(value, c.value) << c.text;
    // -0.0 == 0.0 holds, so the sign of zero needs its own check.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
  }
  // NaN is unequal to itself and cannot stand in the table above. Each of these texts has no digit
  // where the number must begin; a leading blank is not skipped.
  for (const std::string text : {"", ".", " 1", "e5", "+", "-", "-.e1", "x"})
    EXPECT_TRUE(std::isnan(Sequences::Real(text.data(), Size(text)))) << text;
  EXPECT_TRUE(std::isnan(Sequences::Real(nullptr, 3)));
  EXPECT_EQ(Sequences::Real("1.5", 1), 1.0);
  EXPECT_TRUE(std::isnan(Sequences::NaN()));
}

} // namespace
} // namespace Sorrel::System
