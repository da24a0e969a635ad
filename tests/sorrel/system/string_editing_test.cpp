/*
 * Exercises the building and editing of String: formatting, inserting, appending, replacing,
 * translating, trimming and repeating. A String either owns its characters and ends them with a
 * terminator, or refers to outside characters after Assign, with Allocated at 0. Edits that change
 * characters must leave the outside buffer untouched, while trimming a referring String merely
 * moves its start and size. Many cases pass arguments that point into the String being edited, and
 * these must act as they read before the edit.
 */
#include "sorrel/system/string.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::ExpectTerminated;
using Sorrel::Test::Text;

// Formatting and numbers

TEST(String, NumbersAndFormatGiveTheirTexts) {
  EXPECT_EQ(Text(String(-5)), "-5");
  // Needs more than 32 bits, so a conversion that narrowed the value to int would lose it.
  EXPECT_EQ(Text(String(int64_t(1) << 32)), "4294967296");
  EXPECT_EQ(Text(String(1LL << 40)), "1099511627776");
  // The widest texts an integer has.
  EXPECT_EQ(Text(String(LLONG_MIN)), "-9223372036854775808");
  EXPECT_EQ(Text(String(INT_MIN)), "-2147483648");
  // A double is written with six decimals, a float without trailing zeros.
  EXPECT_EQ(Text(String(2.5)), "2.500000");
  EXPECT_EQ(Text(String(0.1f)), "0.1");
  EXPECT_EQ(Text(String('q')), "q");

  String text("something else");
  // Format replaces the old text, while AppendFormat below adds to it.
  text.Format("%d", 7);
  EXPECT_EQ(Text(text), "7");
  ExpectTerminated(text);
  text.Format("%s", "");
  EXPECT_EQ(text.Size, 0);
  text.AppendFormat("%s=%d", "x", 42);
  text.AppendFormat("%c", '!');
  EXPECT_EQ(Text(text), "x=42!");

  // Arguments may come from the String itself.
  text.Format("[%s]", text.Data);
  EXPECT_EQ(Text(text), "[x=42!]");
  // Rounds to 3.1 and fills with zeros to a width of five.
  EXPECT_EQ(Text(Superstring::Format("%05.1f", 3.14159)), "003.1");
}

TEST(String, LongFormattedTextMatchesTheCLibrary) {
  std::string piece(900, 'p');
  String text;
  text.Format("%s|%d|%s|%d|%s|%d|%s|%d|%s|%d|%s|%d|%s|%d|%s|%d|%s|%d|%s|%d", piece.c_str(), 1,
              piece.c_str(), -22, piece.c_str(), 333, piece.c_str(), -4444, piece.c_str(), 55555,
              piece.c_str(), 6, piece.c_str(), 77, piece.c_str(), 888, piece.c_str(), 9999,
              piece.c_str(), INT_MIN);
  // Static, which keeps the 16384 bytes off the stack.
  static char expected[16384];
  const int length = std::snprintf(
      expected, sizeof expected, "%s|%d|%s|%d|%s|%d|%s|%d|%s|%d|%s|%d|%s|%d|%s|%d|%s|%d|%s|%d",
      piece.c_str(), 1, piece.c_str(), -22, piece.c_str(), 333, piece.c_str(), -4444,
      piece.c_str(), 55555, piece.c_str(), 6, piece.c_str(), 77, piece.c_str(), 888,
      piece.c_str(), 9999, piece.c_str(), INT_MIN);
  // snprintf returns the full length, so this proves that the text is a long one: ten pieces of
  // 900 characters plus separators and numbers.
  ASSERT_GT(length, 8192);
  EXPECT_EQ(text.Size, length);
  EXPECT_EQ(Text(text), std::string(expected));
  ExpectTerminated(text);
}

// Editing

TEST(String, InsertAcceptsSlicesOfItself) {
  std::string hundred;
  for (int i = 0; i < 100; ++i)
    hundred += static_cast<char>('!' + i % 90);
  String text(hundred.c_str());
  // Inserting at 0 shifts the very characters that are the source, so they must be saved or
  // tracked while the text moves.
  text.Insert(text.Data, 64, 0);
  EXPECT_EQ(Text(text), hundred.substr(0, 64) + hundred);

  String shorter("abcdef");
  // Takes bcd from the text and puts it before index 4: abcd, bcd, ef.
  shorter.Insert(shorter.Data + 1, 3, 4);
  EXPECT_EQ(Text(shorter), "abcdbcdef");
  ExpectTerminated(shorter);

  String abc("abc");
  // A negative index counts back from the end: -1 is Size - 1 = 2, before the c. An index equal to
  // Size appends.
  abc.Insert("XY", -1);
  EXPECT_EQ(Text(abc), "abXYc");
  abc.Insert("Z", abc.Size);
  EXPECT_EQ(Text(abc), "abXYcZ");
  abc.Insert('<', 0);
  EXPECT_EQ(Text(abc), "<abXYcZ");

  // Lives past the inner block, so it counts both the refused index 20 and the null text below;
  // neither changes the String.
  ConsoleCounts counts;
  {
    ErrorCapture capture;
    abc.Insert("Q", 20);
    EXPECT_NE(capture.Text().find("index >=0 && index <= Size\n"), std::string::npos);
  }
  abc.Insert(nullptr, 2, 0);
  EXPECT_EQ(counts.Assertions(), 2);
  EXPECT_EQ(Text(abc), "<abXYcZ");
}

TEST(String, AppendAndPrependEveryKindOfValue) {
  String text;
  // The count 1 takes only the b of "bc".
  text.Append("a").Append("bc", 1).Append(Substring("c")).Append('d');
  // Later calls go further to the front, so the result shows them in reverse order.
  text.Prepend('>').Prepend("[", 1).Prepend(Substring("("));
  EXPECT_EQ(Text(text), "([>abcd");
  text.Append(nullptr);
  EXPECT_EQ(Text(text), "([>abcd");

  String numbers;
  numbers.Append(int64_t(1) << 40).Append(' ').Append(-5).Append(' ').Append(short(-7));
  numbers.Append(' ').Append(2.5).Append(' ').Append(0.25f).Append(' ').Append(3LL);
  EXPECT_EQ(Text(numbers), "1099511627776 -5 -7 2.500000 0.25 3");
  // The 9 goes to the front and 1.5 lands at index 1, before the 1 that began the old text: 91.51.
  numbers.Prepend(9).Insert(1.5f, 1);
  EXPECT_EQ(Text(numbers).substr(0, 5), "91.51");

  String chained;
  chained << "x=" << 12 << ',' << Substring("y") << 2.0;
  EXPECT_EQ(Text(chained), "x=12,y2.000000");
}

TEST(String, ReplaceTextTable) {
  struct Case {
    const char* text;
    int limit;
    const char* match;
    const char* replacement;
    const char* expected;
  };
  // Limit 0 replaces all matches. Matches do not overlap, so aaaa holds two of aa, and limit 1
  // gives baa. Replaced text is not searched again, or a -> aa would never end. An empty match
  // changes nothing.
  const Case cases[] = {
      {"aaaa", 0, "aa", "b", "bb"},
      {"aaaa", 1, "aa", "b", "baa"},
      {"aaa", 0, "a", "aa", "aaaaaa"},
      {"abc", 0, "", "x", "abc"},
      {"one two three", 0, "two", "2", "one 2 three"},
      {"a-b-c", 0, "-", "--->", "a--->b--->c"},
      {"a-b-c", 2, "-", "", "abc"},
      {"xyz", 0, "y", "Y", "xYz"},
      {"", 0, "a", "b", ""},
  };
  for (const Case& c : cases) {
    String text(c.text);
    text.Replace(c.match, c.replacement, c.limit);
    EXPECT_EQ(Text(text), c.expected) << c.text << " " << c.match << " -> " << c.replacement;
    // A String made from empty text may own no storage, and then there is no terminator to check.
    if (text.Allocated > 0)
      ExpectTerminated(text);
  }
}

// Every occurrence from the front, each searched for behind the previous
// match, the first `limit` of them (all for 0).
std::string ReplacedPlainly(const std::string& text, const std::string& match,
                            const std::string& replacement, int limit) {
  std::string result;
  size_t from = 0;
  int count = 0;
  // The limit is tested before the search, so that from stays behind the last replaced match and
  // the rest is copied unchanged. The match must not be empty: from would not advance, and with
  // limit 0 the loop would not end.
  for (size_t at; (limit == 0 || count < limit) && (at = text.find(match, from)) != std::string::npos;
       from = at + match.size(), ++count)
    result.append(text, from, at - from).append(replacement);
  return result.append(text, from);
}

TEST(String, ReplaceAgreesWithAPlainReplacement) {
  // Texts of few letters, so that occurrences touch and overlap; matches
  // longer and shorter than their replacements; owned and referred texts.
  std::mt19937 random(1313);
  const std::string matches[] = {"a", "aa", "ab", "aba", "bab"};
  const std::string replacements[] = {"", "b", "ba", "xyz", "aaaa", "abababab"};
  for (int round = 0; round < 400; ++round) {
    std::string source;
    for (int size = int(random() % 40); size > 0; --size)
      source += random() % 3 ? 'a' : 'b';
    const std::string& match = matches[random() % 5];
    const std::string& replacement = replacements[random() % 6];
    // 0 to 3, where 0 means no limit.
    const int limit = int(random() % 4);

    String text;
    // Odd rounds refer to source, which has to stay alive and unchanged until the comparison; even
    // rounds work on a copy.
    if (round % 2)
      text.Assign(source.data(), int(source.size()));
    else
      text.Construct(source.data(), int(source.size()));
    text.Replace(limit, match.data(), int(match.size()), replacement.data(),
                 int(replacement.size()));
    EXPECT_EQ(Text(text), ReplacedPlainly(source, match, replacement, limit))
        << source << ": " << match << " -> " << replacement << ", limit " << limit;
    if (text.Allocated > 0)
      ExpectTerminated(text);
  }
}

TEST(String, ReplaceWithSlicesOfItself) {
  String text("abcabc");
  // Match and replacement both lie in the text being rewritten, so a change to its front must not
  // alter what is searched for or inserted later.
  text.Replace(text.Slice(0, 3), text.Slice(0, 2));
  EXPECT_EQ(Text(text), "abab");

  String grows("ab-ab");
  // Two matches of 2 characters each become 5, so the text grows from 5 to 11 while it is its own
  // replacement.
  grows.Replace(grows.Slice(0, 2), grows);
  EXPECT_EQ(Text(grows), "ab-ab-ab-ab");

  String range("0123456789");
  // The second index is exclusive: 2 and 3 go, and 456789 stays behind the inserted 56789.
  range.Replace(2, 4, range.Slice(5));
  EXPECT_EQ(Text(range), "0156789456789");
}

TEST(String, ReplaceCharactersAndRanges) {
  struct Case {
    const char* text;
    int limit;
    char match;
    char replacement;
    const char* expected;
  };
  // A zero character as the replacement deletes the match instead of storing a zero byte.
  const Case cases[] = {
      {"aab", 0, 'a', '\0', "b"},  {"aab", 1, 'a', '\0', "ab"}, {"aba", 1, 'a', 'b', "bba"},
      {"aba", 0, 'a', 'c', "cbc"}, {"xyz", 0, 'q', 'r', "xyz"},
  };
  for (const Case& c : cases) {
    String text(c.text);
    text.Replace(c.limit, c.match, c.replacement);
    EXPECT_EQ(Text(text), c.expected) << c.text << " " << c.match;
  }

  String range("abcdef");
  range.Replace(1, 3, "WXYZ", 4);
  EXPECT_EQ(Text(range), "aWXYZdef");
  // The text has 8 characters, so the range 1 to 7 leaves the first and the last.
  range.Replace(1, 7, Substring("-"));
  EXPECT_EQ(Text(range), "a-f");
  // A start behind the end, or an end past Size, leaves the text as it is. An empty range at Size,
  // as in the call after these two, appends.
  range.Replace(2, 1, "x", 1);
  range.Replace(0, 4, "x", 1);
  EXPECT_EQ(Text(range), "a-f");
  range.Replace(3, 3, "gh", 2);
  EXPECT_EQ(Text(range), "a-fgh");
  ExpectTerminated(range);

  char buffer[] = "referred";
  String view;
  view.Assign(buffer, 8);
  // The String must take its own copy before writing, as the buffer belongs to the caller.
  view.Replace(0, 2, "R", 1);
  EXPECT_EQ(Text(view), "Rferred");
  EXPECT_STREQ(buffer, "referred");
}

TEST(String, TranslateMapsOrDeletes) {
  struct Case {
    const char* text;
    const char* set;
    const char* to;
    const char* expected;
  };
  // The pairs are applied one after another over the whole text: in ab, a -> b gives bb and then b
  // -> c gives cc. Characters of the set without a partner in the second set are deleted.
  const Case cases[] = {
      {"ab", "ab", "bc", "cc"},
      {"abcabc", "abc", "x", "xx"},
      {"a,b;c", ",;", "", "abc"},
      {"hello", "lo", "LO", "heLLO"},
  };
  for (const Case& c : cases) {
    String text(c.text);
    text.Translate(c.set, c.to);
    EXPECT_EQ(Text(text), c.expected) << c.text << " " << c.set << " -> " << c.to;
  }

  // A set taken from the text keeps what it held before the deletions.
  String own("abcb");
  // Deleting a moves the text to bcb. If the set were read from there, its second character would
  // now be c and the result bb.
  own.Translate(own.Data, 2, "", 0);
  EXPECT_EQ(Text(own), "c");

  // A zero byte in the second set is a character to map to.
  String zero("a-b-c");
  // The counts are needed because the second set begins with a zero byte, which would end an
  // uncounted text.
  zero.Translate("-b", 2, "\0B", 2);
  EXPECT_EQ(Text(zero), std::string("a\0B\0c", 5));
  zero.Translate("\0", 1, "", 0);
  EXPECT_EQ(Text(zero), "aBc") << "deleted where the second set is shorter";
}

TEST(String, CaseChangesOwnTheirCharacters) {
  const char buffer[] = "hELLO wORLD-x";
  String text;
  text.Assign(buffer, 13);
  // Raises the first letter of each word, also behind a hyphen, and lowers the others.
  text.Capitalise();
  EXPECT_EQ(Text(text), "Hello World-X");
  EXPECT_STREQ(buffer, "hELLO wORLD-x");
  text.Uppercase();
  EXPECT_EQ(Text(text), "HELLO WORLD-X");
  text.Lowercase();
  EXPECT_EQ(Text(text), "hello world-x");
}

TEST(String, TrimCutsOwnedTextAndMovesAView) {
  String abc("abc");
  // A count above the size is ignored and does not empty the text.
  abc.TrimLeft(4);
  EXPECT_EQ(Text(abc), "abc");
  abc.TrimLeft(1);
  EXPECT_EQ(Text(abc), "bc");
  abc.TrimRight(1);
  EXPECT_EQ(Text(abc), "b");
  ExpectTerminated(abc);

  const char buffer[] = "abcdef";
  String view;
  view.Assign(buffer, 6);
  view.TrimLeft(1);
  // Cuts two characters from each end of bcdef and leaves d, at offset 1 + 2 = 3 of the buffer.
  view.Trim(2);
  EXPECT_EQ(view.Allocated, 0);
  EXPECT_EQ(view.Data, buffer + 3);
  EXPECT_EQ(Text(view), "d");

  String owned(" \t x y\r\n");
  // Cuts characters of the set from both ends only, so the inner space stays.
  owned.Trim(" \t\r\n");
  EXPECT_EQ(Text(owned), "x y");
  ExpectTerminated(owned);
  owned.TrimRight("y");
  EXPECT_EQ(Text(owned), "x ");

  const char padded[] = "  word ";
  String referring;
  referring.Assign(padded, 7);
  referring.Trim(" ");
  EXPECT_EQ(referring.Allocated, 0);
  EXPECT_EQ(referring.Data, padded + 2);
  EXPECT_EQ(Text(referring), "word");

  // A set taken from the text itself still holds what it held when the
  // front was cut.
  String own("xabx");
  // Once the front is cut the text begins with a. A set read again at that point would no longer
  // hold x, and the last x would stay.
  own.Trim(own.Data, 1);
  EXPECT_EQ(Text(own), "ab");

  String blank("   ");
  blank.Trim(" ");
  EXPECT_EQ(blank.Size, 0);
  ExpectTerminated(blank);
  String empty;
  // A String without storage is left with its null Data; nothing is allocated for it.
  empty.TrimRight(" ");
  EXPECT_EQ(empty.Data, nullptr);
}

TEST(String, RepeatDoublesAndAddsCopies) {
  String text("zz");
  // Replaces the old zz with five copies, 10 characters.
  text.Repeat(5, "ab", 2);
  EXPECT_EQ(Text(text), "ababababab");
  ExpectTerminated(text);
  // A count of 0 leaves the text alone rather than clearing it.
  text.Repeat(0);
  EXPECT_EQ(Text(text), "ababababab");

  String self("xyz");
  self.Repeat(3);
  EXPECT_EQ(Text(self), "xyzxyzxyz");
  String seven("ab");
  // Seven is no power of two, so doubling alone cannot reach it and further copies must fill the
  // rest.
  seven.Repeat(7);
  EXPECT_EQ(Text(seven), "ababababababab");

  // Counted text: a leading zero byte is a character like any other.
  String zeros;
  zeros.Repeat(3, "\0a", 2);
  EXPECT_EQ(Text(zeros), std::string("\0a\0a\0a", 6));

  String view;
  view.Assign("qr", 2);
  view.Repeat(2);
  EXPECT_EQ(Text(view), "qrqr");

  ConsoleCounts counts;
  ErrorCapture capture;
  // Three times INT_MAX / 2 does not fit an int, so the call reports one error and leaves the text
  // unchanged.
  text.Repeat(INT_MAX / 2, "abc", 3);
  EXPECT_NE(capture.Text().find("String::Repeat - "), std::string::npos);
  EXPECT_EQ(counts.Errors(), 1);
  EXPECT_EQ(Text(text), "ababababab");
}
