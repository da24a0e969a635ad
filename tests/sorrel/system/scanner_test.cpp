/*
 * Drives a `StringScanner` through short texts and checks its cursor, its counters and the tokens
 * it cuts out. `Next` and `Skip` move the cursor, `Mark` starts a token there and `Trap` closes it
 * at an offset from the cursor, so a trap needs an earlier mark in the same text. `Store` saves
 * the cursor's place in a token and `Load` returns to it. The `Token` tests cover when a token
 * owns its characters and when it only refers to them, which `Allocated` tells: 0 for a view.
 */
#include "sorrel/system/scanner.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace Sorrel::System;
using Sorrel::Test::Text;

TEST(StringScanner, WithoutTextRefusesEverything) {
  StringScanner scanner;
  Substring substring("x");
  Token token("x", 1);
  EXPECT_EQ(scanner.Load(), nullptr);
  EXPECT_EQ(scanner.Load(0, 0), nullptr);
  EXPECT_FALSE(scanner.Next());
  EXPECT_FALSE(scanner.Skip());
  // A refused mark also clears what it was given, so the old "x" cannot pass for a marked text.
  EXPECT_FALSE(scanner.Mark(substring));
  EXPECT_EQ(substring.Data, nullptr);
  EXPECT_FALSE(scanner.Mark(token));
  EXPECT_FALSE(scanner.Trap(token, -1));
  EXPECT_FALSE(scanner.IsValid());
  EXPECT_EQ(scanner.Position(), 0);
  EXPECT_EQ(scanner.Line(), 0);
  EXPECT_EQ(scanner.Column(), 0);
}

TEST(StringScanner, SkipCountsLinesAndNextCountsColumns) {
  const char text[] = "ab\r\nc";
  StringScanner skipped(text, 5);
  for (int step = 0; step < 5; ++step)
    EXPECT_TRUE(skipped.Skip());
  // `Skip` counts \r and \n as a line each and leaves the column at 0, even after the c. `Next`
  // counts the same bytes as columns, so text that may hold line breaks has to go through `Skip`
  // to keep the line right.
  EXPECT_EQ(skipped.Line(), 2);
  EXPECT_EQ(skipped.Column(), 0);
  EXPECT_EQ(skipped.Position(), 5);

  StringScanner passed(text, 5);
  for (int step = 0; step < 5; ++step)
    EXPECT_TRUE(passed.Next());
  EXPECT_EQ(passed.Line(), 0);
  EXPECT_EQ(passed.Column(), 5);
  EXPECT_EQ(passed.Position(), 5);
}

TEST(StringScanner, NeverMovesPastTheEnd) {
  StringScanner scanner("abc");
  // `Next` moves by the full count or not at all. The end itself can be reached: 3 works where 4
  // fails.
  EXPECT_FALSE(scanner.Next(4));
  EXPECT_FALSE(scanner.Next(-1));
  EXPECT_EQ(scanner.Position(), 0);
  EXPECT_TRUE(scanner.Next(3));
  EXPECT_EQ(scanner.Load(), nullptr);
  EXPECT_FALSE(scanner.Next());
  EXPECT_FALSE(scanner.Skip());
  EXPECT_EQ(scanner.Position(), 3);
  EXPECT_EQ(scanner.Column(), 3);
  // Offsets are taken from the cursor, now at 3: -1 reads index 2, and -4 would lie before the
  // text.
  EXPECT_EQ(*scanner.Load(-1, 1), 'c');
  EXPECT_EQ(scanner.Load(-4, 1), nullptr);

  StringScanner counted("a\nb");
  EXPECT_TRUE(counted.Skip(0));
  EXPECT_TRUE(counted.Skip(-2));
  // Unlike `Next`, a `Skip` that runs out of text keeps the steps it made: it answers false but
  // stands at 3 with one line counted.
  EXPECT_FALSE(counted.Skip(5));
  EXPECT_EQ(counted.Position(), 3);
  EXPECT_EQ(counted.Line(), 1);
}

TEST(StringScanner, EndKeepsTheCounters) {
  StringScanner scanner("a\nbc");
  scanner.Skip(3);
  // `Position` stays 3 though the text has four characters, so after `End` it no longer tells
  // where the cursor is.
  EXPECT_TRUE(scanner.End());
  EXPECT_EQ(scanner.Load(), nullptr);
  EXPECT_EQ(scanner.Position(), 3);
  EXPECT_EQ(scanner.Line(), 1);
}

TEST(StringScanner, MarkAndTrapTakeAViewOfTheText) {
  const char* text = "abc";
  StringScanner scanner(text);
  Token token;
  scanner.Next();
  EXPECT_TRUE(scanner.Mark(token));
  scanner.Next(2);
  // The offset names the last character taken: with the cursor at 3, -1 ends the token with index
  // 2. Further down, with the cursor at 2, 0 takes the character under it and 1 would ask for
  // index 3, past the end.
  EXPECT_TRUE(scanner.Trap(token, -1));
  EXPECT_EQ(Text(token), "bc");
  EXPECT_EQ(token.Data, text + 1);
  EXPECT_EQ(token.Allocated, 0);

  StringScanner again(text);
  Substring substring;
  again.Next();
  EXPECT_TRUE(again.Mark(substring));
  again.Next();
  EXPECT_TRUE(again.Trap(substring, 0));
  EXPECT_EQ(Text(substring), "bc");
  EXPECT_FALSE(again.Trap(substring, 1));
}

TEST(StringScanner, TrapRefusesTokensMarkedElsewhere) {
  StringScanner first("abc");
  StringScanner second("xyz");
  Token token;
  first.Mark(token);
  second.Next(2);
  // The token begins in the text of `first`, outside the range that `second` scans.
  EXPECT_FALSE(second.Trap(token, 0));

  // A mark that failed at the end leaves nothing to trap.
  second.Next();
  EXPECT_FALSE(second.Mark(token));
  EXPECT_FALSE(second.Trap(token, -1));

  // A trap may not end before the token begins.
  StringScanner third("abc");
  Token saved;
  third.Store(saved);
  third.Next(2);
  third.Mark(token);
  third.Load(saved);
  // The mark stands at 2 and the cursor is back at 0.
  EXPECT_FALSE(third.Trap(token, 0));
}

TEST(StringScanner, MarkGivesUpAnOwnedText) {
  StringScanner scanner("abc");
  Token token;
  token.Construct("owned");
  token.Line = 4;
  // The mark sets the counters as well, so the 4 given above does not survive.
  EXPECT_TRUE(scanner.Mark(token));
  EXPECT_EQ(token.Allocated, 0);
  EXPECT_EQ(token.Line, 0);
  scanner.Next();
  EXPECT_TRUE(scanner.Trap(token, -1));
  EXPECT_EQ(Text(token), "a");
}

TEST(StringScanner, LoadPutsBackWhatStoreSaved) {
  StringScanner scanner("ab\ncd");
  scanner.Next();
  Token saved;
  EXPECT_TRUE(scanner.Store(saved));
  scanner.Next();
  scanner.Skip();
  scanner.Next();
  EXPECT_TRUE(scanner.Load(saved));
  EXPECT_EQ(scanner.Position(), 1);
  EXPECT_EQ(scanner.Line(), 0);
  EXPECT_EQ(scanner.Column(), 1);
  EXPECT_EQ(*scanner.Load(), 'b');
}

TEST(Token, CopiesOwnedTextAndSharesViews) {
  const char* text = "view";
  Token view(text, 4);
  view.Position = 3;
  const Token viewCopy(view);
  EXPECT_EQ(viewCopy.Data, text);
  EXPECT_EQ(viewCopy.Position, 3);

  Token owned;
  owned.Construct("owned");
  owned.Column = 2;
  const Token ownedCopy(owned);
  EXPECT_NE(ownedCopy.Data, owned.Data);
  EXPECT_GT(ownedCopy.Allocated, 0);
  EXPECT_EQ(Text(ownedCopy), "owned");
  EXPECT_EQ(ownedCopy.Column, 2);

  // An owned token given a view lets its text go and refers.
  owned.Assign(view);
  EXPECT_EQ(owned.Data, text);
  EXPECT_EQ(owned.Allocated, 0);
  EXPECT_EQ(owned.Position, 3);
}

TEST(Token, GivenAViewIntoItsOwnTextKeepsACopy) {
  Token owned;
  owned.Construct("abcdef");
  const Token inside(owned.Data + 2, 3);
  // `inside` points at characters that `owned` itself holds. A mere view of them would refer to
  // storage the token gives up.
  owned.Assign(inside);
  EXPECT_GT(owned.Allocated, 0);
  EXPECT_EQ(Text(owned), "cde");
}

TEST(Token, DiscardDropsTheTextBeforeTheCursor) {
  Token token;
  token.Construct("abcdef");
  token.Position = 10;
  token.Offset = 4;
  token.Line = 1;
  // The place in the whole input is `Position` plus `Offset`, 14 before and after: the four
  // dropped characters move from one to the other. The line stays, as the cursor has not moved.
  token.Discard();
  EXPECT_EQ(Text(token), "ef");
  EXPECT_EQ(token.Position, 14);
  EXPECT_EQ(token.Offset, 0);
  EXPECT_EQ(token.Line, 1);

  token.Release();
  EXPECT_EQ(token.Size, 0);
  EXPECT_EQ(token.Position, 0);
  EXPECT_EQ(token.Line, 0);
}
