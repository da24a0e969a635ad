/*
 * Checks the text operations that `Substring`, `String`, `Superstring`, `Token` and `Path` share
 * as kinds of `Sequence`, and the `Sequences` functions that take bare pointers. Many checks sit
 * in tables whose results are computed while the table is built, so the loop only compares them
 * and names the failing row. Two rules recur: a negative index counts from the end, and a search
 * without a result gives -1, a null pointer or an empty slice. `ErrorCapture` and `ConsoleCounts`
 * observe what misuse writes and how it is counted.
 */
#include "sorrel/system/sequence.h"

#include "sorrel/system/path.h"
#include "sorrel/system/string.h"
#include "sorrel/system/token.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace Sorrel::System;
using Sorrel::Test::Text;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;

TEST(Sequence, IndexRuleForAccessAndSlices) {
  const Substring abc("abc");
  EXPECT_EQ(abc.CharAt(-1), 'c');
  EXPECT_EQ(abc.CharAt(-3), 'a');

  struct Case {
    const char* name;
    Substring slice;
    const char* text;
  };
  // The end of a slice is exclusive and is cut to the size: `Slice(1, 10)` gives "bc". With three
  // characters, -3 and -1 become 0 and 2, hence "ab". An end before the start, or an index outside
  // the text, gives an empty slice and no failure. `After` leaves out the character at its index,
  // so `After(-2)` skips index 1 and gives "c".
  const Case cases[] = {
      {"Slice(-2)", abc.Slice(-2), "bc"},     {"Slice(3)", abc.Slice(3), ""},
      {"Slice(4)", abc.Slice(4), ""},         {"Slice(1, 10)", abc.Slice(1, 10), "bc"},
      {"Slice(2, 1)", abc.Slice(2, 1), ""},   {"Slice(-3, -1)", abc.Slice(-3, -1), "ab"},
      {"Before(2)", abc.Before(2), "ab"},     {"Before(-4)", abc.Before(-4), ""},
      {"After(0)", abc.After(0), "bc"},       {"After(2)", abc.After(2), ""},
      {"After(3)", abc.After(3), ""},         {"After(-2)", abc.After(-2), "c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.slice), c.text) << c.name;

  ConsoleCounts counts;
  // A pointer may stand one past the last character, as the end of a range does, so 3 passes
  // without an assertion.
  EXPECT_EQ(abc.PointerAt(3), abc.Data + 3);
  EXPECT_EQ(abc.PointerAt(-3), abc.Data);
  EXPECT_EQ(counts.Assertions(), 0);
  // This form is for callers that expect an index to be out of range: it gives null and asserts
  // nothing.
  EXPECT_EQ(abc.PointerAtOrNull(4), nullptr);
  EXPECT_EQ(counts.Assertions(), 0);

  ErrorCapture capture;
  EXPECT_EQ(abc.PointerAt(4), nullptr);
  // The size is a valid place for a pointer but not for a character, so 3 fails here where
  // `PointerAt(3)` passed. The two captured conditions differ in just that: `<=` against `<`.
  EXPECT_EQ(abc.CharAt(3), '\0');
  EXPECT_NE(capture.Text().find("index >= 0 && index <= Size\n"), std::string::npos);
  EXPECT_NE(capture.Text().find("index >= 0 && index < Size\n"), std::string::npos);
  EXPECT_EQ(counts.Assertions(), 2);
}

TEST(Sequence, SearchesForwardAndBackward) {
  const Substring abcb("abcb");
  const Substring abcbc("abcbc");
  const Substring empty;
  struct Case {
    const char* name;
    int found;
    int expected;
  };
  // For `LastIndexOf` the index is the last character a match may cover, not where it may begin.
  // In "abcbc" the first "bc" covers 1 and 2, so a bound of 2 finds it and a bound of 1 does not.
  // A bound past the end, such as 10, is cut to the text, while a start past the end makes
  // `IndexOf` fail. An empty pattern is not found at all.
  const Case cases[] = {
      {"IndexOf b from -1", abcb.IndexOf(-1, "b"), 3},
      {"IndexOf b from 5", abcb.IndexOf(5, "b"), -1},
      {"IndexOf b", abcb.IndexOf("b"), 1},
      {"IndexOf 'b' from 2", abcb.IndexOf(2, 'b'), 3},
      {"IndexOf B caseless", abcb.IndexOf("CB", true), 2},
      {"IndexOf B exact", abcb.IndexOf("CB"), -1},
      {"IndexOf empty pattern", abcb.IndexOf(""), -1},
      {"IndexOf longer pattern", abcb.IndexOf("abcbx"), -1},
      {"LastIndexOf bc to 1", abcbc.LastIndexOf(1, "bc"), -1},
      {"LastIndexOf bc to 2", abcbc.LastIndexOf(2, "bc"), 1},
      {"LastIndexOf bc to 10", abcbc.LastIndexOf(10, "bc"), 3},
      {"LastIndexOf bc to -1", abcbc.LastIndexOf(-1, "bc"), 3},
      {"LastIndexOf bc to -6", abcbc.LastIndexOf(-6, "bc"), -1},
      {"LastIndexOf bc", abcbc.LastIndexOf("bc"), 3},
      {"LastIndexOf BC caseless", abcbc.LastIndexOf("BC", true), 3},
      {"LastIndexOf 'a'", Substring("abc").LastIndexOf('a'), 0},
      {"LastIndexOf 'B' caseless to 2", abcbc.LastIndexOf(2, 'B', true), 1},
      {"LastIndexOf 'c' to 10", abcbc.LastIndexOf(10, 'c'), 4},
      {"LastIndexOf in empty", empty.LastIndexOf('a'), -1},
      {"IndexOf in empty", empty.IndexOf('a'), -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.found, c.expected) << c.name;

  EXPECT_EQ(Text(Substring("key=value=x").After("=")), "value=x");
  // The search begins at 4, just behind the only "=" at 3, so nothing is found and the slice is
  // empty, not the whole text.
  EXPECT_EQ(Text(Substring("key=value").After(4, "=", 1)), "");
  EXPECT_EQ(Text(Substring("key").After("=")), "");
}

TEST(Sequence, PrefixSuffixAndEqualityTests) {
  const Substring abc("abc");
  const Substring empty;
  struct Case {
    const char* name;
    bool result;
    bool expected;
  };
  // Empty arguments follow no single rule: "abc" starts with "" but does not contain it, and a
  // `Substring` without data does not start with "" although it is equal to it. Code that passes a
  // possibly empty text has to know which of these it calls.
  const Case cases[] = {
      {"abc starts with ab", abc.StartsWith("ab"), true},
      {"abc starts with AB caseless", abc.StartsWith("AB", true), true},
      {"abc starts with AB exact", abc.StartsWith("AB"), false},
      {"abc starts with abcd", abc.StartsWith("abcd"), false},
      {"abc starts with empty", abc.StartsWith(""), true},
      {"empty starts with empty", empty.StartsWith(""), false},
      {"empty starts with a", empty.StartsWith("a"), false},
      {"abc starts with 'a'", abc.StartsWith('a'), true},
      {"empty starts with 'a'", empty.StartsWith('a'), false},
      {"abc ends with bc", abc.EndsWith("bc"), true},
      {"abc ends with BC caseless", abc.EndsWith("BC", true), true},
      {"abc ends with xabc", abc.EndsWith("xabc"), false},
      {"abc ends with 'C' caseless", abc.EndsWith('C', true), true},
      {"empty ends with 'a'", empty.EndsWith('a'), false},
      {"a is A caseless", Substring("a").Is('A', true), true},
      {"aa is A caseless", Substring("aa").Is('A', true), false},
      {"a is A exact", Substring("a").Is('A'), false},
      {"abc is ABC caseless", abc.Is("ABC", true), true},
      {"abc is ab", abc.Is("ab"), false},
      {"empty is empty", empty.Is(""), true},
      {"abc contains bc", abc.Contains("bc"), true},
      {"abc contains BC caseless", abc.Contains("BC", true), true},
      {"abc contains empty", abc.Contains(""), false},
      {"empty contains a", empty.Contains("a"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(Sequence, IsWithinComparesTheRanges) {
  const char buffer[] = "abcdef";
  // The view covers offsets 1 to 4 of the buffer, end excluded. It must begin and end inside the
  // given range, and an equal range counts as inside. The third range starts one character too
  // late and the fourth stops one too early. Addresses decide, not characters.
  const Substring middle(buffer + 1, 3);
  EXPECT_TRUE(middle.IsWithin(buffer, 6));
  EXPECT_TRUE(middle.IsWithin(buffer + 1, 3));
  EXPECT_FALSE(middle.IsWithin(buffer + 2, 4));
  EXPECT_FALSE(middle.IsWithin(buffer, 3));
}

TEST(Sequence, EqualsAndCompareByMode) {
  const char text[] = "abc";
  const Substring first(text, 3);
  const Substring second(text, 3);
  const Substring upper("ABC");
  EXPECT_EQ(first.Compare(second, COMPARE_EXACT), 0);
  EXPECT_TRUE(first.Equals(second, COMPARE_EXACT));
  EXPECT_TRUE(first.Equals(upper, COMPARE_CASELESS));
  EXPECT_FALSE(first.Equals(upper, COMPARE_EXACT));
  EXPECT_EQ(first.Compare(upper, COMPARE_CASELESS), 0);
  // Lower case letters have higher codes than upper case ones, so "abc" comes after "ABC". In the
  // next check "ab" comes before "abc", as a shorter text precedes one it begins.
  EXPECT_GT(first.Compare(upper, COMPARE_EXACT), 0);
  EXPECT_LT(Substring("ab").Compare(first, COMPARE_EXACT), 0);

  // Instances: by address, the same object only.
  EXPECT_FALSE(first.Equals(second, COMPARE_IDENTITY));
  EXPECT_TRUE(first.Equals(first, COMPARE_IDENTITY));
  // Both objects refer to the same characters, so only their own addresses can tell them apart.
  // Swapping the sides must flip the sign, or sorting by identity would have no consistent order.
  const int order = first.Compare(second, COMPARE_IDENTITY);
  EXPECT_EQ(order, &first < &second ? -1 : 1);
  EXPECT_EQ(second.Compare(first, COMPARE_IDENTITY), -order);

  EXPECT_EQ(first.Hash(), second.Hash());
  // Hashing the bare characters gives the same value as hashing the object.
  EXPECT_EQ(first.Hash(), Sequences::Hash("abc", 3));
}

// Plain texts (String, Superstring, Substring) compare without the family
// tests; every other kind takes them, and a Path, which has a family of its
// own, is equal to no other kind from its side.
TEST(Sequence, EqualsAndCompareAcrossTextKinds) {
  const Substring substring("Abd");
  const String string("abc");
  const Superstring superstring("abc", 3);
  const Token token("ABC", 3);
  const Path path("abC");
  const Sequence* texts[] = {&substring, &string, &superstring, &token, &path};
  ErrorCapture capture;
  for (const Sequence* left : texts) {
    for (const Sequence* right : texts) {
      SCOPED_TRACE(Text(*left) + " / " + Text(*right));
      // Equality is not symmetric here: a `Path` on the left refuses the other four kinds, while
      // those on the left still accept a `Path` on the right.
      const bool answered = left != &path || right == &path;
      // `Compare` makes no exception for a `Path`. The order depends on the characters alone, so
      // it can be 0 for a pair that `Equals` refuses.
      EXPECT_EQ(left->Compare(*right, COMPARE_EXACT),
                Sequences::Compare(left->Data, left->Size, right->Data, right->Size));
      EXPECT_EQ(left->Compare(*right, COMPARE_CASELESS),
                Sequences::CompareCaseless(left->Data, left->Size, right->Data, right->Size));
      // Apart from case, four of the texts are "abc" and only `substring` differs, with its d. A
      // pair is therefore equal when both sides are `substring` or neither is.
      EXPECT_EQ(left->Equals(*right, COMPARE_CASELESS),
                answered && (left == &substring) == (right == &substring));
      EXPECT_EQ(left->Equals(*right, COMPARE_EXACT),
                answered && Text(*left) == Text(*right));
    }
  }
}

TEST(Sequence, ComparingWithOtherObjectsFails) {
  const Substring text("abc");
  const Object plain;

  ConsoleCounts counts;
  {
    // The separate blocks end this capture before the next begins, so the text of one call is not
    // seen in the other.
    ErrorCapture capture;
    EXPECT_FALSE(text.Equals(plain, COMPARE_EXACT));
    // A bare line: no level, time or source.
    EXPECT_EQ(capture.Text(), "Sequence::Equals - ERROR: Invalid object type for equality.\n");
  }
  {
    ErrorCapture capture;
    // The result is negative like that of a smaller text, so a caller has to test for this value
    // to notice the failure. Unlike INT_MIN, it can be negated without overflow.
    EXPECT_EQ(text.Compare(plain, COMPARE_EXACT), INT_MIN + 1);
    EXPECT_NE(capture.Text().find("[ERROR] "), std::string::npos);
    EXPECT_NE(capture.Text().find("Sequence::Compare - Invalid object type for comparison.\n"),
              std::string::npos);
  }
  // Only the report from `Compare` counts as an error; the bare line from `Equals` does not.
  EXPECT_EQ(counts.Errors(), 1);
}

TEST(Substring, TrimBySetMovesTheView) {
  const char text[] = "\t  x ";
  Substring view(text);
  // The set is given with its length, and the order of its characters does not matter: the tab and
  // both blanks go, which moves the start by 3. The blank on the right stays.
  view.TrimLeft(" \t", 2);
  EXPECT_EQ(Text(view), "x ");
  EXPECT_EQ(view.Data, text + 3);

  const char blanks[] = "   ";
  Substring all(blanks);
  all.Trim(" \t");
  EXPECT_EQ(all.Size, 0);
  // The left side consumes all the blanks first, so the empty view stands at their end, not at the
  // start.
  EXPECT_EQ(all.Data, blanks + 3);

  Substring both("--a-b--");
  both.Trim("-");
  EXPECT_EQ(Text(both), "a-b");
}

TEST(Substring, TrimByCountNeverGoesNegative) {
  Substring view("abcdef");
  // The count applies to both ends, so 2 takes four characters away. The later calls ask for more
  // than is left and stop at size 0.
  view.Trim(2);
  EXPECT_EQ(Text(view), "cd");
  view.TrimLeft(5);
  EXPECT_EQ(view.Size, 0);
  view.TrimRight(1);
  EXPECT_EQ(view.Size, 0);

  // `Left` and `Right` move the ends outward, the reverse of trimming: "cd" grows to "bcd", then
  // to "bcde". The added characters exist here because the slice was cut from a longer text.
  Substring widened = Substring("abcdef").Slice(2, 4);
  widened.Left(1);
  widened.Right(1);
  EXPECT_EQ(Text(widened), "bcde");
}

TEST(Substring, ReverseWritesTheReferredCharacters) {
  // The view covers three of the four characters, so the d keeps its place. The characters change
  // in the buffer itself, for which a writable array is needed; a string literal must not be
  // modified.
  char buffer[] = "abcd";
  Substring view(buffer, 3);
  view.Reverse();
  EXPECT_STREQ(buffer, "cbad");
}

TEST(Sequences, SearchesFindFirstAndLastOccurrences) {
  const char text[] = "xAbyaBz";
  // The text has "Ab" at 1 and "aB" at 4. Exact searches find the one that fits their case from
  // either side, while caseless ones accept both and show the direction: 1 forward, 4 in reverse.
  EXPECT_EQ(Sequences::Search(text, 7, "aB", 2), text + 4);
  EXPECT_EQ(Sequences::SearchCaseless(text, 7, "ab", 2), text + 1);
  EXPECT_EQ(Sequences::SearchReverse(text, 7, "Ab", 2), text + 1);
  EXPECT_EQ(Sequences::SearchReverseCaseless(text, 7, "AB", 2), text + 4);
  // The last argument chooses the caseless search, which gives the same places as the functions
  // named for it.
  EXPECT_EQ(Sequences::Search(text, 7, "ab", 2, true), text + 1);
  EXPECT_EQ(Sequences::SearchReverse(text, 7, "ab", 2, true), text + 4);
  EXPECT_EQ(Sequences::Search(text, 7, "", 0), nullptr);
  EXPECT_EQ(Sequences::Search(text, 7, nullptr, 2), nullptr);
  // The given length ends the text after the x. The A behind it is in memory but must not be read
  // as part of a match.
  EXPECT_EQ(Sequences::Search(text, 1, "xA", 2), nullptr);

  // These forms take zero-terminated text and pattern in place of lengths and follow the same
  // rules for case and direction.
  EXPECT_EQ(Sequences::Search(text, "yaB"), text + 3);
  EXPECT_EQ(Sequences::SearchCaseless(text, "YAB"), text + 3);
  EXPECT_EQ(Sequences::SearchReverse(text, "B"), text + 5);
  EXPECT_EQ(Sequences::SearchReverseCaseless(text, "b"), text + 5);
  EXPECT_EQ(Sequences::Search(text, "q"), nullptr);
}
