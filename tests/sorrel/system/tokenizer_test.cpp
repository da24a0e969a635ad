/*
 * The tests split short texts and compare the three resulting lists, each flattened into one
 * string so that a failure shows the whole list. They also check that a second pass replaces the
 * first and that tokens point into the caller's text, which must therefore outlive them.
 */
#include "sorrel/system/tokenizer.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace Sorrel::System;
using Sorrel::Test::Text;

namespace {

// The list's texts, each followed by a blank.
std::string Texts(Sorrel::Structure::List<Substring>& list) {
  std::string texts;
  for (Sorrel::Structure::Iterand<Substring> it = list.Forward(); it; it.Next())
    texts += Text(it.Reference()) + " ";
  return texts;
}

} // namespace

TEST(Tokenizer, SortsRunsIntoWordsNumbersAndPunctuation) {
  const struct {
    std::string Text;
    std::string Words, Numbers, Punctuation;
  } cases[] = {
      {"ab 12, cd", "ab cd ", "12 ", ", "},
      {"ab\x01" "cd\xc3\xa9" "ef", "ab cd ef ", "", ""},
      {"x1y2 ...!\r\n(3)", "x y ", "1 2 3 ", "...! ( ) "},
      {"", "", "", ""},
  };
  // Control and non-ASCII bytes end a word and land in no list. Adjacent marks form one token, as
  // in "...!".
  for (const auto& test : cases) {
    Tokenizer tokens(test.Text.data(), static_cast<int>(test.Text.size()));
    tokens.Tokenize();
    EXPECT_EQ(Texts(tokens.Words), test.Words) << test.Text;
    EXPECT_EQ(Texts(tokens.Numbers), test.Numbers) << test.Text;
    EXPECT_EQ(Texts(tokens.Punctuation), test.Punctuation) << test.Text;
  }
}

TEST(Tokenizer, TokenizeStartsAfreshOverItsOwnText) {
  const char text[] = "one 2";
  Tokenizer tokens(text);
  tokens.Tokenize();
  tokens.Tokenize();
  EXPECT_EQ(Texts(tokens.Words), "one ");
  EXPECT_EQ(Texts(tokens.Numbers), "2 ");
  Sorrel::Structure::Iterand<Substring> first = tokens.Words.Forward();
  // Both sides are char pointers, so this compares addresses, not characters.
  EXPECT_EQ(first.Reference().Data, text) << "a view of the text, not a copy";
}
