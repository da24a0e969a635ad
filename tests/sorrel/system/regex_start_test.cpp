#include "sorrel/system/regex_pattern.h"
#include "sorrel/system/regex_state.h"

#include "support/regex_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

using namespace Sorrel::System;
using Sorrel::Test::Compile;
using Sorrel::Test::Describe;

namespace {

// The search from every start (one before the text and one past its end
// included) with the shortcuts and without them; answers how many found a
// match.
int ExpectSameSearches(const RegexPattern& shortcuts, const RegexPattern& plain,
                       std::string_view pattern, std::string_view text) {
  RegexState state;
  const int length = static_cast<int>(text.size());
  int matched = 0;
  for (int start = -1; start <= length + 1; ++start) {
    const std::string fast = Describe(shortcuts.Match(text.data(), length, start, &state));
    const std::string slow = Describe(plain.Match(text.data(), length, start, &state));
    EXPECT_EQ(fast, slow) << "pattern \"" << pattern << "\" on \"" << text << "\" from " << start;
    matched += fast.empty() ? 0 : 1;
  }
  return matched;
}

std::string RandomText(std::mt19937& random) {
  // Letters of both cases, word and line breaks, and the bytes the patterns
  // below look for.
  static constexpr std::string_view Alphabet = "aaabbbcxyzABZ@. \n\r\xE1";
  std::string text(random() % 25, ' ');
  for (char& c : text)
    c = Alphabet[random() % Alphabet.size()];
  return text;
}

} // namespace

// Whatever a pattern's start allows the scan to skip, every search finds what
// trying every position finds, with the same groups.
TEST(RegexStart, SearchesFindWhatTryingEveryPositionFinds) {
  struct Case {
    std::string_view Pattern;
    RegexOptions Options = RegexOptions{};
  };
  const Case cases[] = {
      // A literal prefix, exact or caseless, also through groups and after
      // zero-width items.
      {"ab"}, {"b.a"}, {"(a)(b)c"}, {"a\\b@"}, {"\\B@x"}, {"(?i)ab"}, {"(?i)zA"},
      {"(?i)a@"}, {"(?i:a)b"}, {"a(?i)b"}, {"[xX]y"}, {"a+b"}, {"(?>ab)c"},
      // Classes and alternations: a set of first bytes.
      {"[a-c]+"}, {"[^ab\\n]+x"}, {"\\w+"}, {"[[:upper:]]y"}, {"ab|ba|c"}, {"(?:x|y)z"},
      {"(?i)[a-b]Z"}, {"(?i)Ab|c"}, {"(?i)x?a"}, {"\xE1|z"},
      // Anchors at the start of a line or of the text.
      {"(?m)^a+"}, {"(?m)^[a-c]"}, {"(?m)^"}, {"(?m)^$"}, {"(?m)(?:^a|^b)"}, {"(?m)(?:^a|\\Ab)"},
      {"^ab"}, {"\\Aa|\\Ab"}, {"(?m)^\\r"},
      // An optional first item, and patterns that can match empty.
      {"a?b"}, {"(?:ab)*c"}, {"x*y"}, {""}, {"(?:)"}, {"a*"}, {"(?=a)"}, {"(?!a)b?"},
      // Lookbehind at the start.
      {"(?<=a)b"}, {"(?<![ab])c+"}, {"(?<=\\n)a"}, {"(?<=a+)b"},
      // Repeats of one-byte items, greedy (some giving nothing back), lazy
      // and possessive, forward and inside lookbehind.
      {"[a-z]+@[a-z.]+"}, {"[a-z]*\\."}, {"b{2,3}a"}, {"a+?b"}, {"[ab]*?b"}, {"[ab]*+c"},
      {"(?:a|b)+c"}, {"(?<=[ab]{2,}?)c"}, {"(?<=x*)a"}, {"([a-z]+)@"}, {"(?:([ab]+)|c)a"},
      {"(?:[ab]+c)+b"}, {"([ab]+)c(?1)b"}, {"(?=[ab]+)a"}, {"(?>[ab]+)c"}, {"(a)?(?(1)[ab]+|c)b"},
      // Back-references, conditions and recursion begin with anything.
      {"(\\w+) \\1"}, {"\\b(\\w)\\w*\\b"}, {"(a)?(?(1)b|c)"}, {"(a(?1)?b)"}, {"(?R)?x"},
      // A right-to-left search takes no scan, but its repeats step too.
      {"a+b", REGEX_RIGHT_TO_LEFT}, {"[ab]+?c", REGEX_RIGHT_TO_LEFT},
  };
  std::mt19937 random(49);
  std::string texts[400];
  for (std::string& text : texts)
    text = RandomText(random);
  for (const Case& c : cases) {
    RegexPattern shortcuts;
    RegexPattern plain;
    Compile(shortcuts, c.Pattern, c.Options);
    Compile(plain, c.Pattern, c.Options | REGEX_NO_SHORTCUTS);
    int matched = 0;
    for (const std::string& text : texts)
      matched += ExpectSameSearches(shortcuts, plain, c.Pattern, text);
    // The texts give every pattern matches to compare.
    EXPECT_GT(matched, 0) << c.Pattern;
  }
}

// A repeat that steps over its bytes itself still takes none where its item
// could not be called, at the depth limit, as the item would then fail.
TEST(RegexStart, RepeatsAtTheDepthLimitMatchAsTheirItemsWould) {
  // Only the level whose recursion fails takes the repeat.
  const std::string_view pattern = "a(?:(?R)|[bc]*)";
  RegexPattern shortcuts;
  RegexPattern plain;
  Compile(shortcuts, pattern, RegexOptions{});
  Compile(plain, pattern, REGEX_NO_SHORTCUTS);
  // Each level of recursion takes three calls: some count of `a` puts the
  // deepest level's repeat right at the limit.
  for (int count = 480; count < 520; ++count) {
    const std::string text = std::string(static_cast<size_t>(count), 'a') + "bcbc";
    RegexState state;
    const int length = static_cast<int>(text.size());
    EXPECT_EQ(Describe(shortcuts.Match(text.data(), length, 0, &state)),
              Describe(plain.Match(text.data(), length, 0, &state)))
        << count;
  }
}

TEST(RegexStart, CompileDerivesWhatEveryMatchStartsWith) {
  struct Case {
    std::string_view Pattern;
    RegexStartKind Kind;
    std::string_view Prefix = "";
    bool Caseless = false;
    RegexOptions Options = RegexOptions{};
  };
  const Case cases[] = {
      {"lantern", REGEX_START_PREFIX, "lantern"},
      {"(?i)lantern", REGEX_START_PREFIX, "lantern", true},
      {"(?<=a)(la)n+tern", REGEX_START_PREFIX, "lan"},
      {"(?i:a)b", REGEX_START_PREFIX, "a", true},
      {"[Ll]antern", REGEX_START_PREFIX, "l", true},
      {"(?:x|y)z", REGEX_START_FIRST_BYTES},
      {"^ab", REGEX_START_TEXT_START},
      {"\\A(?m)^a|\\Ab", REGEX_START_TEXT_START},
      {"(?m)^[A-Z]", REGEX_START_LINE_START},
      {"(?m)(?:^a|\\Ab)", REGEX_START_LINE_START},
      {"(?m)^ab", REGEX_START_PREFIX, "ab"},
      {"[a-z]+", REGEX_START_FIRST_BYTES},
      {"a?b", REGEX_START_FIRST_BYTES},
      {"", REGEX_START_EVERY_POSITION},
      {"a*", REGEX_START_EVERY_POSITION},
      {"\\1a", REGEX_START_EVERY_POSITION},
      {"(?R)a", REGEX_START_EVERY_POSITION},
      {"[\\x00-\\xff]", REGEX_START_EVERY_POSITION},
      {"ab", REGEX_START_EVERY_POSITION, "", false, REGEX_RIGHT_TO_LEFT},
      {"ab", REGEX_START_EVERY_POSITION, "", false, REGEX_NO_SHORTCUTS},
  };
  for (const Case& c : cases) {
    RegexPattern pattern;
    Compile(pattern, c.Pattern, c.Options);
    const RegexStart& start = pattern.StartScan();
    EXPECT_EQ(start.Kind(), c.Kind) << c.Pattern;
    const RegexArray<char>& prefix = start.Prefix();
    EXPECT_EQ(std::string_view(prefix.Data(), static_cast<size_t>(prefix.Size())), c.Prefix)
        << c.Pattern;
    if (c.Kind == REGEX_START_PREFIX) {
      EXPECT_EQ(start.IsCaseless(), c.Caseless) << c.Pattern;
    }
  }
  RegexPattern pattern;
  Compile(pattern, "(?:x|y)z", RegexOptions{});
  std::string members;
  for (int c = 0; c < 256; ++c)
    if (pattern.StartScan().FirstBytes().Holds(static_cast<unsigned char>(c)))
      members += static_cast<char>(c);
  EXPECT_EQ(members, "xy");
}
