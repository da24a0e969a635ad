/*
 * Checks the match list a `Regex` builds over a text, the search of a `Substring` for a pattern,
 * and replacement in a `String`. The tests make a `Regex` from a pattern with an explicit length,
 * run it, and flatten `Matches` into one line of offsets to compare with a literal. The pieces in
 * that list point into the searched text, so the text has to stay alive while they are read, and
 * the offsets have to be taken from the same buffer.
 */
#include "sorrel/system/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace Sorrel::System;

namespace {

// The length goes in beside the pointer, since a string_view need not end in a zero byte.
Regex Make(std::string_view pattern) {
  return Regex(pattern.data(), static_cast<int>(pattern.size()));
}

// The match list in one line: matches separated by ";", each element as
// "start-end" relative to the text, "-" for an empty Substring with no data.
std::string Describe(const Regex& regex, const char* text) {
  std::string line;
  for (int index = 0; index < regex.Matches.Size; ++index) {
    if (index > 0)
      line += ';';
    const auto& match = regex.Matches.Data[index];
    for (int entry = 0; entry < match.Size; ++entry) {
      const Substring& piece = match.Data[entry];
      if (entry > 0)
        line += ' ';
      // A group that took no part has no data, while an empty match still has a place: `(a)|(b)`
      // on "ab" gives "0-1 0-1 -" first, and `(?=a)` on "xa" gives "1-1".
      if (piece.Data == nullptr) {
        line += '-';
        continue;
      }
      const auto start = piece.Data - text;
      line += std::to_string(start) + "-" + std::to_string(start + piece.Size);
    }
  }
  return line;
}

} // namespace

TEST(Regex, MatchAllFindsEveryMatchFromTheLeftUpToTheLimit) {
  struct Case {
    std::string_view Pattern;
    std::string_view Text;
    int Limit;
    int Count;
    std::string Matches;
  };
  // A limit of 0 or -1 sets no bound. After an empty match the search moves on by one character:
  // `a*` on "baa" matches empty at 0, then takes 1-3, which reaches the end and stops the search.
  // In an empty text the first search already starts at the end, so it still finds one match.
  for (const Case& c : {
           Case{"a", "aaa", 0, 3, "0-1;1-2;2-3"},
           Case{"a", "aaa", 2, 2, "0-1;1-2"},
           Case{"a", "aaa", -1, 3, "0-1;1-2;2-3"},
           Case{"b", "abc", 0, 1, "1-2"},
           Case{"x", "abc", 0, 0, ""},
           // No search starts at the end once a match was found.
           Case{"", "abc", 0, 3, "0-0;1-1;2-2"},
           Case{"", "", 0, 1, "0-0"},
           Case{"c|$", "abc", 0, 1, "2-3"},
           Case{"c", "abc", 0, 1, "2-3"},
           Case{"(?=a)", "xa", 0, 1, "1-1"},
           Case{"(a)|(b)", "ab", 0, 2, "0-1 0-1 -;1-2 - 1-2"},
           Case{"a*", "baa", 0, 2, "0-0;1-3"},
           // Options come only from the pattern.
           Case{"ABC", "abc", 0, 0, ""},
           Case{"(?i)ABC", "abc", 0, 1, "0-3"},
       }) {
    Regex regex = Make(c.Pattern);
    EXPECT_EQ(regex.Match(c.Limit, c.Text.data(), static_cast<int>(c.Text.size())), c.Count)
        << c.Pattern << " on " << c.Text;
    EXPECT_EQ(Describe(regex, c.Text.data()), c.Matches) << c.Pattern << " on " << c.Text;
  }
}

TEST(Regex, EachCallStartsAfreshAndTheTextIsThePattern) {
  Regex regex = Make("b+");
  const char text[] = "abbcb";
  EXPECT_EQ(regex.Match(0, text, 5), 2);
  // The shorter length hides the final "cb". The list then holds the one remaining match alone,
  // not added to the two from before.
  EXPECT_EQ(regex.Match(0, text, 3), 1);
  EXPECT_EQ(Describe(regex, text), "1-3");
  regex.Construct("c");
  EXPECT_EQ(regex.Match(0, text, 5), 1);
  EXPECT_EQ(Describe(regex, text), "3-4");
  // Only the matches go; the pattern stays, as the copy made from this object further down still
  // finds "c".
  regex.Reset();
  EXPECT_EQ(regex.Matches.Size, 0);

  // Null data matches nothing; an empty pattern with storage matches empty.
  Regex none(nullptr, 0);
  EXPECT_EQ(none.Data, nullptr);
  EXPECT_EQ(none.Match(0, text, 5), 0);
  Regex empty("", 0);
  ASSERT_NE(empty.Data, nullptr);
  EXPECT_EQ(empty.Match(0, text, 5), 5);

  Regex copy(regex);
  EXPECT_EQ(copy.Match(0, text, 5), 1);
  EXPECT_TRUE(copy.Is("c"));
}

TEST(Regex, SequenceMatchGivesTheIndexFromTheStartOfTheText) {
  const Substring text("xxabab");
  EXPECT_EQ(text.Match(0, "ab", 2), 2);
  EXPECT_EQ(text.Match(3, "ab", 2), 4);
  // A negative index counts from the end, so -2 in six characters starts at 4. The size itself is
  // a valid start, where only an empty match is possible; 7 and -7 lie outside and give -1.
  EXPECT_EQ(text.Match(-2, "ab", 2), 4);
  EXPECT_EQ(text.Match(6, "$", 1), 6);
  // The characters from the index are the text: `^` holds there.
  EXPECT_EQ(text.Match(2, "^a", 2), 2);
  EXPECT_EQ(text.Match(0, "^a", 2), -1);
  EXPECT_EQ(text.Match(0, "y", 1), -1);
  EXPECT_EQ(text.Match(7, "a", 1), -1);
  EXPECT_EQ(text.Match(-7, "a", 1), -1);
  EXPECT_EQ(text.Match(0, nullptr, 0), -1);
  EXPECT_EQ(Substring().Match(0, "", 0), 0);

  Regex regex = Make("(b)a?");
  EXPECT_EQ(text.Match(1, regex), 3);
  // The search began at 1, but the pieces refer to the whole text, so their offsets still count
  // from its first character.
  EXPECT_EQ(Describe(regex, text.Data), "3-5 3-4");
}

TEST(Regex, ReplaceExpandsGroupsFromTheOriginalText) {
  struct Case {
    std::string_view Pattern;
    std::string_view Replacement;
    std::string_view Text;
    int Limit;
    std::string_view Expected;
  };
  // A reference works only if the pattern has a group of that number; otherwise the digits stay as
  // text. A group that took no part adds nothing, so the second match in "ab a" becomes ".a". With
  // `(?<=(aaaa))b|aaaa` the first match removes "aaaa", as group 1 is unset, and the b then brings
  // the same four characters back from the unchanged text.
  for (const Case& c : {
           Case{"(a+)-(b+)", "\\2-\\1", "x aa-bbb y", 0, "x bbb-aa y"},
           Case{"(a+)-(b+)", "\\0", "x aa-bbb y", 0, "x 0 y"},
           Case{"(a+)-(b+)", "\\9", "x aa-bbb y", 0, "x 9 y"},
           Case{"(a+)-(b+)", "\\2-\\1", "x aa-bbb y", 1, "x bbb-aa y"},
           Case{"(a+)-(b+)", "\\2-\\1", "aa-b aa-bb", 1, "b-aa aa-bb"},
           Case{"(a+)-(b+)", "\\2-\\1", "aa-b aa-bb", -1, "b-aa bb-aa"},
           Case{"(a)(b)?", "\\2.\\1", "ab a", 0, "b.a .a"},
           // All the digits make the number.
           Case{"(a)", "\\12", "a", 0, "12"},
           // A group inside an earlier, already replaced match.
           Case{"(?<=(aaaa))b|aaaa", "\\1", "aaaab", 0, "aaaa"},
           Case{"(?<=(a))b", "<\\1>", "abab", 0, "a<a>a<a>"},
           // Other backslashes are dropped, also a final one.
           Case{"b", "[\\x\\]\\", "abc", 0, "a[x]c"},
           Case{"", "-", "ab", 0, "-a-b"},
           Case{"", "-", "", 0, "-"},
           Case{"b+", "", "abbcb", 0, "ac"},
           Case{".", "", "abc", 0, ""},
       }) {
    Regex regex = Make(c.Pattern);
    String text(c.Text.data(), static_cast<int>(c.Text.size()));
    text.Replace(c.Limit, regex, c.Replacement.data(), static_cast<int>(c.Replacement.size()));
    // An emptied string may have no data, and std::string must not be built from a null pointer,
    // hence the test in the message.
    EXPECT_TRUE(text.Equals(c.Expected.data(), static_cast<int>(c.Expected.size())))
        << c.Pattern << " by " << c.Replacement << " in " << c.Text << " gave "
        << std::string(text.Data == nullptr ? "" : text.Data, static_cast<size_t>(text.Size));
    // The list is empty after a replacement, so no piece is left pointing into the text that was
    // replaced.
    EXPECT_EQ(regex.Matches.Size, 0);
  }
}

TEST(Regex, ReplaceReadsAReplacementThatLiesInTheStringItself) {
  String text("abcabc");
  Regex regex = Make("c");
  // Both matches insert all six original characters: "ab" and "abcabc", twice. If the string were
  // overwritten before the replacement had been read, the second insertion would differ.
  text.Replace(0, regex, text.Data, text.Size);
  EXPECT_TRUE(text.Is("ababcabcababcabc")) << text.Data;

  // Without a match the text stays as it was, a view included.
  const char characters[] = "xyz";
  String view;
  view.Assign(characters, 3);
  view.Replace(0, regex, "q", 1);
  EXPECT_EQ(view.Data, characters);
  EXPECT_EQ(view.Allocated, 0);
}
