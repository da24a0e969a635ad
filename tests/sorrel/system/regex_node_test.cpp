/*
 * Checks what compiled patterns match, mostly through tables of pattern, text and expected spans.
 * Each row is compiled afresh, searched from its start position and turned into a text: the span
 * of the whole match, then one entry for each group, "-" for a group without a capture, and an
 * empty text when nothing matches. The last tests cover a state used for several searches and
 * recursive patterns run on a small stack.
 */
#include "sorrel/system/regex_pattern.h"
#include "sorrel/system/regex_state.h"

#include "support/regex_text.h"
#include "support/small_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace Sorrel::System;
using Sorrel::Test::Describe;
using namespace std::string_view_literals;

namespace {

// Both lengths are passed explicitly, so neither view needs a terminator. The start goes through
// unclamped; some rows rely on negative values and values past the end.
std::string Search(std::string_view pattern, std::string_view text, int start = 0,
                   RegexOptions options = RegexOptions{}) {
  RegexPattern compiled;
  compiled.Compile(pattern.data(), static_cast<int>(pattern.size()), options);
  return Describe(compiled.Match(text.data(), static_cast<int>(text.size()), start));
}

// Offsets count bytes from zero and the end is exclusive: "a{2,4}?" on "aaaa" expects "0-2". The
// members are views, so a string built for a row must live until Check returns, as a temporary in
// its argument does.
struct NodeRow {
  std::string_view Pattern;
  std::string_view Text;
  std::string_view Expected;
  int Start = 0;
  RegexOptions Options = RegexOptions{};
};

// A failure is reported at the same place for each row, so the message carries the pattern, text
// and start to tell them apart. The remaining rows still run.
void Check(std::initializer_list<NodeRow> rows) {
  for (const NodeRow& row : rows)
    EXPECT_EQ(Search(row.Pattern, row.Text, row.Start, row.Options), row.Expected)
        << "pattern " << row.Pattern << " on \"" << row.Text << "\" from " << row.Start;
}

const std::string As(int count) { return std::string(static_cast<size_t>(count), 'a'); }

} // namespace

TEST(RegexNode, RepeatsAlternativesAndAnchorsFindTheFirstWayInTrialOrder) {
  // For "(?:a|ab)*c" on "ababc", the first iteration takes "a", finds no way on at "b", and is
  // retried as "ab"; the second does the same, and "c" ends the match at 5. "a*+a" fails on "aaa"
  // because the possessive repeat gives nothing back. A start of 4 in a text of three bytes finds
  // nothing, while -5 searches from the beginning.
  Check({
      {"a|ab", "ab", "0-1"},
      {"a*", "aaa", "0-3"},
      {"a*?", "aaa", "0-0"},
      {"a+?", "aaa", "0-1"},
      {"a{2,4}?", "aaaa", "0-2"},
      {"a*?b", "aaab", "0-4"},
      {"a*+a", "aaa", ""},
      {"(?>a*)a", "aaa", ""},
      {"a*a", "aaa", "0-3"},
      {"a++", "baa", "1-3"},
      // Greedy and lazy repeats give iterations back and take more; a greedy
      // iteration that found its next way is followed by new ones.
      {"(?:a|ab)*c", "abababc", "0-7"},
      {"(?:a|ab)*c", "ababc", "0-5"},
      // An iteration retried to the empty string ends the run.
      {"(?:a|)*b", "aac", ""},
      {"(?:a|)*c", "aac", "0-3"},
      {"(a|b|)*?c", "abc", "0-3 1-2"},
      {"(?:a|ab)*?c", "ababc", "0-5"},
      {"(a|ab)(c|bcd)(d*)", "abcd", "0-4 0-1 1-4 4-4"},
      {"(a|b)*", "ab", "0-2 1-2"},
      // Exactly 100: a count reads three digits.
      {"a{1000}", As(99), ""},
      {"a{1000}", As(100), "0-100"},
      {"a{1000}", As(101), "0-100"},
      {".", "\n", ""},
      {"(?s).", "\n", "0-1"},
      {"$", "a\n", "2-2"},
      {"a$", "a\n", ""},
      {"\\z", "a\n", "2-2"},
      {"\\Z", "a\n", "1-1"},
      {"\\Z", "a\r\n", "1-1"},
      {"\\Aa", "ba", ""},
      {"(?m)^b", "a\rb", "2-3"},
      {"(?m)^b", "a\nb", "2-3"},
      {"(?m)^\n", "a\r\n", ""},
      {"(?m)$", "a\r\nb", "1-1"},
      {"(?m)a$", "a\nb", "0-1"},
      {"(?m)\r$", "\r\n", ""},
      {"\\b", "ab", "0-0"},
      {"\\b", "ab", "2-2", 1},
      {"\\B", "ab", "1-1"},
      {"\\Ga", "ba", "", 0, REGEX_SEARCH_ANCHOR},
      {"\\Ga", "ba", "1-2", 1, REGEX_SEARCH_ANCHOR},
      // Without REGEX_SEARCH_ANCHOR `\G` matches everywhere.
      {"\\Ga", "ba", "1-2"},
      {"", "abc", "0-0"},
      {"x", "abc", ""},
      {"c", "abc", "", 4},
      {"c", "abc", "2-3", -5},
  });
}

TEST(RegexNode, GroupsBackReferencesAndLookaroundReportTheirCaptures) {
  // Captures made on a way that fails are undone: in "(?:(?=(a))b|a)" the lookahead captures "a",
  // "b" then fails, and the second alternative matches with group 1 unset. Lookbehind content runs
  // right to left, so in "(?<=\\1(a))b" on "aab" the group captures 1-2 before the reference is
  // compared with the byte at 0.
  Check({
      {"(a)|b", "b", "0-1 -"},
      {"(?=(a))", "a", "0-0 0-1"},
      {"(?:(?=(a))b|a)", "a", "0-1 -"},
      {"(?:(?!(a))|a)", "a", "0-1 -"},
      {"(?>(a))b", "ab", "0-2 0-1"},
      {"(a)\\1", "aa", "0-2 0-1"},
      {"(a)?\\1", "", ""},
      {"(?i)(a)\\1", "aA", "0-2 0-1"},
      {"ab\\0", "abab", "0-4"},
      {"(?<=a+)b", "aaab", "3-4"},
      {"(?<=(a+))b", "aaab", "3-4 0-3"},
      {"(?<=\\1(a))b", "aab", "2-3 1-2"},
      {"(?<!a)b", "abcb", "3-4"},
      {"(a(?1)?b)", "aabb", "0-4 0-4"},
      {"a(?R)?b", "aabb", "0-4"},
      {"(a)?(?(1)b|c)", "ab", "0-2 0-1"},
      {"(a)?(?(1)b|c)", "c", "0-1 -"},
      {"(?(?=a)ab|c)", "c", "0-1"},
      {"(?(abc)a|x)", "abc", "0-1"},
      {"(?(abc)a|x)", "x", "0-1"},
      // Named groups come after the unnamed ones; equal names share one.
      {"(?<n>x)(y)", "xy", "0-2 1-2 0-1"},
      {"(?<a>x)(?<A>y)", "xy", "0-2 1-2"},
      {"(?<n>x)\\k<n>", "xx", "0-2 0-1"},
      {"(?<n>a)?(?(n)b|c)", "ab", "0-2 0-1"},
      {"(?<n>a)?(?(n)b|c)", "c", "0-1 -"},
      {"(a)\\k<nope>", "a", ""},
      {"\\k<nope>", "", ""},
      // A recursion above the highest group matches the empty string.
      {"a(?5)b", "ab", "0-2"},
  });
}

TEST(RegexNode, ClassesCompareBytesUnsignedAndFoldOnlyAsciiLetters) {
  // In "[\\d-z]+" the hyphen after a class escape is a plain member, so "1-zq" matches up to but
  // not including "q". "[ -\\xff]+" would be an empty range if bytes were compared as signed
  // chars, since 0xFF would then be -1.
  Check({
      {"[a-]+", "a-b", "0-2"},
      {"[\\d-z]+", "1-zq", "0-3"},
      {"[z-a]", "za", ""},
      {"[]", "a", ""},
      {"[^]", "\xe9", "0-1"},
      {"[[:^digit:]]+", "ab1", "0-2"},
      {"[:alpha:]+", "ab1", "0-2"},
      {"[[:alpha:]]", "\xe9", ""},
      {"[\\x01-\\xff]", "\xe9", "0-1"},
      {"[ -\\xff]+", "a\xe9\x7f\x80", "0-4"},
      {"[\\x7f-\\x80]+", "a\x7f\x80", "1-3"},
      {"[^\\x80-\\xff]", "\xe9z", "1-2"},
      {"[[:punct:][:digit:]]+", "a!1~", "1-4"},
      {"[:nope:]", "a", ""},
      {"(?i)ab|cd", "CD", "0-2"},
      {"a(?i)b|c", "aB", "0-2"},
      {"a(?i)b|c", "AB", ""},
      {"a(?i)b|c", "C", "0-1"},
      {"(?i:a)b", "AB", ""},
      {"(?i:a)b", "Ab", "0-2"},
      {"(?i)[a-c]+", "ABC", "0-3"},
      {"(?i)\xe9", "\xc9", ""},
      {"\\sx", "\fx", ""},
      {"\\sx", "\vx", ""},
      // Right to left, `\s` also takes FF and VT.
      {"(?<=\\s)x", "\fx", "1-2"},
      {"(?<=\\s)x", "\vx", "1-2"},
  });
}

TEST(RegexNode, RightToLeftSearchRunsFromTheEnd) {
  // A start of -1, or one past the end, means the end of the text. With start 3 on "abab" the
  // match has to end at or before 3, which gives 0-2. Spans are still written with the lower
  // offset first.
  const RegexOptions back = REGEX_RIGHT_TO_LEFT;
  Check({
      {"ab", "abab", "2-4", -1, back},
      {"(a)(b)", "abab", "2-4 2-3 3-4", -1, back},
      {"ab", "abab", "0-2", 3, back},
      {"ab", "abab", "2-4", 9, back},
      {"a+", "baab", "1-3", -1, back},
      {"x", "abc", "", -1, back},
      {"", "ab", "2-2", -1, back},
  });
}

TEST(RegexNode, NoPatternMatchesNothingAndAStateServesSearchAfterSearch) {
  RegexPattern pattern;
  EXPECT_FALSE(pattern.Match("abc", 3, 0).IsMatched());
  const RegexResult none = pattern.Match("abc", 3, 0);
  EXPECT_EQ(none.HighestGroup(), 0);
  EXPECT_EQ(none.Start(), -1);
  EXPECT_EQ(none.End(), -1);
  EXPECT_EQ(none.GroupStart(0), -1);

  pattern.Compile("(b)(c)?", 7, RegexOptions{});
  // The same state serves both searches. The second one must show group 2 as unset, although the
  // first left 2-3 there.
  RegexState state;
  const RegexResult first = pattern.Match("abcab", 5, 0, &state);
  EXPECT_EQ(Describe(first), "1-3 1-2 2-3");
  EXPECT_EQ(Describe(pattern.Match("abcab", 5, 2, &state)), "4-5 4-5 -");
  // The first result is its own.
  EXPECT_EQ(Describe(first), "1-3 1-2 2-3");
  EXPECT_EQ(first.GroupStart(-1), -1);
  EXPECT_EQ(first.GroupEnd(3), -1);
  // Doubling this number to index start and end pairs would overflow an int.
  EXPECT_EQ(first.GroupEnd(1 << 30), -1);
}

// Each on a thread with a 1 MB stack: the depth limit and the re-entry test
// keep every recursion inside it, and numbers above the highest group read no
// capture.
TEST(RegexNodeConcurrency, RecursionAndUnknownGroupsEndSoundlyOnASmallStack) {
  std::string nested;
  // Two levels of groups per step, as deep as the compiler allows.
  for (int level = 0; level < RegexPattern::NestingLimit / 2; ++level)
    nested += "(?:a|(";
  // The innermost group can recurse into group 1, so each further "b" may pass through the whole
  // nesting again.
  nested += "b(?1)?";
  for (int level = 0; level < RegexPattern::NestingLimit / 2; ++level)
    nested += "))";
  const std::string deepText = std::string(600, 'b');
  const std::string balanced = As(10000) + std::string(10000, 'b');

  std::string results[12];
  // The lambda just stores texts; they are compared after the run has ended.
  ASSERT_TRUE(Sorrel::Test::RunOnStack(1 << 20, [&] {
    results[0] = Search("(?R)", "abc");
    results[1] = Search("(a|(?1))", "b");
    results[2] = Search("(a|(?1))", "ba");
    results[3] = Search("(a(?1)?b)", balanced);
    results[4] = Search(nested, deepText);
    results[5] = Search("(a)\\9", "aa");
    results[6] = Search("(a)\\k<7>", "aa");
    results[7] = Search("(a)(?(7)a|b)", "ab");
    // The named group takes 1; 7 is the highest.
    results[8] = Search("(?<7>a)(?<n>b)?\\k<7>(?(9)x|y)", "aay");
    results[9] = Search("((?R)|a)", "a");
    results[10] = Search("(?:(?1)|(a))+", "aa");
    results[11] = Search("a(?R)*", As(3000));
  }));
  // A recursion that comes back to the same place without taking a byte fails instead of looping.
  // "(?R)" therefore finds nothing, while "((?R)|a)" goes on to its second alternative.
  EXPECT_EQ(results[0], "");
  EXPECT_EQ(results[1], "");
  EXPECT_EQ(results[2], "1-2 1-2");
  // A balanced run around the middle, as deep as the limit lets it nest.
  ASSERT_FALSE(results[3].empty());
  // The conversion stops at the hyphen, so the first call reads the start and the second, from
  // behind the hyphen, the end. The text changes from "a" to "b" at 10000, so equal distances from
  // there mean a balanced match.
  const int start = std::stoi(results[3]);
  const int end = std::stoi(results[3].substr(results[3].find('-') + 1));
  EXPECT_EQ(10000 - start, end - 10000);
  EXPECT_GT(end - start, 100);
  EXPECT_FALSE(results[4].empty());
  // A back-reference to a group that does not exist fails the match, but a condition on one just
  // takes the no branch, as "(a)(?(7)a|b)" shows.
  EXPECT_EQ(results[5], "");
  EXPECT_EQ(results[6], "");
  EXPECT_EQ(results[7], "0-2 0-1");
  // The named group takes the free number 1 and stays unset, numbers 2 to 6 belong to no group,
  // and 7 holds the first "a". That makes six dashes before 0-1.
  EXPECT_EQ(results[8], "0-3 - - - - - - 0-1");
  EXPECT_EQ(results[9], "0-1 0-1");
  EXPECT_EQ(results[10], "0-2 1-2");
  EXPECT_FALSE(results[11].empty());
}
