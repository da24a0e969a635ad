/*
 * Drives a StringParser over short texts and checks three things after a step: its answer, the
 * text it marked and what is left at the cursor. Parse steps set the mark while Skip steps leave
 * it alone, and a failed step may still have moved the cursor or emptied the mark, so the tables
 * spell out all three. Marks point into the scanned text and are not copies, so that text must
 * outlive them. The last test runs the steps from each position of texts held in buffers without a
 * terminator, to catch reads and marks beyond the end.
 */
#include "sorrel/system/parser.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Messaging::Callback;
using Sorrel::Test::ConsoleCounts;

namespace {

// A mark without data and an empty mark both come back as an empty string.
std::string Marked(const Parser& parser) {
  const Token& token = parser.Marked;
  return token.Data ? std::string(token.Data, static_cast<size_t>(token.Size)) : std::string();
}

// The characters left at the cursor.
std::string Rest(Parser& parser) {
  // At only looks ahead and answers null once no character is left, so the cursor stays put and
  // callers can still check the line or go on parsing.
  std::string rest;
  for (int offset = 0; parser.At(offset, 1) != nullptr; ++offset)
    rest += *parser.At(offset, 1);
  return rest;
}

// One step on a fresh parser over a text: its answer, the mark and the rest.
struct Case {
  const char* Text;
  bool Answer;
  // "before" means that the step left the old mark alone; an empty string means that it replaced
  // the mark with an empty one.
  const char* Mark;
  const char* Rest;
};

void Check(const std::function<bool(Parser&)>& step, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    StringParser parser(c.Text);
    // Without this seed, a step that leaves the mark alone would look the same as one that empties
    // it.
    parser.Marked.Assign("before", 6);
    EXPECT_EQ(step(parser), c.Answer) << c.Text;
    EXPECT_EQ(Marked(parser), c.Mark) << c.Text;
    EXPECT_EQ(Rest(parser), c.Rest) << c.Text;
  }
}

bool AtDigit(Parser& parser) { return parser.IsNumeric(); }

// A stop condition that is not met, so ParseUntil has to end at the end of the text by itself.
bool Never() { return false; }

// Kept outside the function because a plain function used as a callback has nowhere to hold state.
// It must be set to 0 before each use.
int Seen = 0;
bool AfterThree() { return ++Seen > 3; }

} // namespace

TEST(Parser, ClassRunsMarkTheRunOrLeaveTheMark) {
  Check([](Parser& p) { return p.ParseAlpha(); },
        {{"abc1", true, "abc", "1"}, {"1abc", false, "before", "1abc"}, {"", false, "before", ""}});
  Check([](Parser& p) { return p.ParseDigits(); },
        {{"123a", true, "123", "a"}, {"a1", false, "before", "a1"}});
  // Both cases count as hex digits, and g ends the run.
  Check([](Parser& p) { return p.ParseHex(); }, {{"0fFg", true, "0fF", "g"}});
  Check([](Parser& p) { return p.ParseOctal(); }, {{"0178", true, "017", "8"}});
  Check([](Parser& p) { return p.ParseIdentifier(); }, {{"a_1-b", true, "a_1", "-b"}});
  Check([](Parser& p) { return p.ParsePunctuation(); }, {{"!?a", true, "!?", "a"}});
  // ParseSymbol and ParseSeparator take a single character, so the second space or comma stays
  // behind; ParsePunctuation above takes the whole run.
  Check([](Parser& p) { return p.ParseSymbol(); },
        {{"  a", true, " ", " a"}, {"a ", false, "before", "a "}});
  Check([](Parser& p) { return p.ParseSeparator(); }, {{",,", true, ",", ","}});
  // The argument is a set of characters, not a word: the run goes on through x and y in any order
  // and stops at z.
  Check([](Parser& p) { return p.ParseAny("xy", 2); }, {{"xyxz", true, "xyx", "z"}});
  Check([](Parser& p) { return p.ParseWhitespace(); }, {{" \t\na", true, " \t\n", "a"}});
  // A hyphen belongs to the word only when a letter follows, so the one before 1 is left at the
  // cursor.
  Check([](Parser& p) { return p.ParseWord(); }, {{"up-to-date-1", true, "up-to-date", "-1"}});
  // Bytes 128 to 255 belong to no class of letters or digits.
  Check([](Parser& p) { return p.ParseAlpha(); }, {{"\xE9", false, "before", "\xE9"}});
}

TEST(Parser, ListFormsTryTheLastSetFirst) {
  const Substring sets[] = {Substring("ab"), Substring("a")};
  // Each entry is a set of characters. For "abc" the last set, "a", is tried first and its run
  // ends before b; had "ab" come first, the mark would be "ab". For "bc" the last set fails and
  // the first one takes b.
  Check([&](Parser& p) { return p.ParseAny(sets, 2); },
        {{"abc", true, "a", "bc"}, {"bc", true, "b", "c"}});
  Check([&](Parser& p) { return p.ParseUntilAny(sets, 2); }, {{"xyab", true, "xy", "ab"}});
}

TEST(Parser, NewlinesCountOneLinePerBreak) {
  struct Newline {
    const char* Text;
    const char* Rest;
    int Line;
  };
  // Two different break characters in a row make one break, in either order, while two equal ones
  // are two breaks, of which one step takes the first.
  for (const Newline& c :
       {Newline{"\r\na", "a", 1}, Newline{"\n\ra", "a", 1}, Newline{"\r\ra", "\ra", 1},
        Newline{"\n\na", "\na", 1}, Newline{"a", "a", 0}}) {
    StringParser parser(c.Text);
    EXPECT_EQ(parser.SkipNewline(), c.Line == 1) << c.Text;
    EXPECT_EQ(Rest(parser), c.Rest) << c.Text;
    EXPECT_EQ(parser.Line(), c.Line) << c.Text;
  }

  StringParser lines("one\r\ntwo\nthree");
  EXPECT_TRUE(lines.ParseLine());
  EXPECT_EQ(Marked(lines), "one");
  EXPECT_TRUE(lines.SkipLine());
  EXPECT_EQ(lines.Line(), 2);
  // The last line has no break, so the answer is false although the line is marked and used up. A
  // loop that runs on the answer alone would drop it.
  EXPECT_FALSE(lines.ParseLine());
  EXPECT_EQ(Marked(lines), "three");
  EXPECT_TRUE(lines.Eof());

  StringParser blank("\t \r\nx");
  EXPECT_TRUE(blank.SkipWhitespace());
  EXPECT_EQ(Rest(blank), "x");
  // Whitespace counts the carriage return and the line feed as a line each, giving 2 here, where
  // SkipNewline counts the pair as one.
  EXPECT_EQ(blank.Line(), 2);
  EXPECT_EQ(blank.Column(), 0);
}

TEST(Parser, QuotesHoldTheTextBetweenThem) {
  // The closing quote must be of the same kind as the opening one, so a single quote may stand
  // inside double quotes. Without a closing quote the step answers false but has already run to
  // the end and emptied the mark; without an opening one it touches nothing.
  Check([](Parser& p) { return p.ParseQuotes(); }, {{"'ab'c", true, "ab", "c"},
                                                    {"\"a'b\"", true, "a'b", ""},
                                                    {"''", true, "", ""},
                                                    {"'ab", false, "", ""},
                                                    {"ab", false, "before", "ab"}});
  StringParser parser("'a\nb'");
  EXPECT_TRUE(parser.ParseQuoted());
  // The break inside the quotes still counts, so line numbers stay right after a quoted text of
  // several lines.
  EXPECT_EQ(parser.Line(), 1);
}

TEST(Parser, NumbersAndIntegers) {
  // A true answer does not promise a usable number: a sign alone passes, and so does an exponent
  // with a sign but no digits. A point or an e is taken only if something fitting follows, so "5."
  // leaves the point and "1e" leaves the e. On failure the mark is emptied, not kept.
  Check([](Parser& p) { return p.ParseNumber(); }, {{"-12.5e-3x", true, "-12.5e-3", "x"},
                                                    {"+x", true, "+", "x"},
                                                    {"x", false, "", "x"},
                                                    {"5.", true, "5", "."},
                                                    {".5", true, ".5", ""},
                                                    {"1e+", true, "1e+", ""},
                                                    {"1e", true, "1", "e"},
                                                    {"2E7", true, "2E7", ""},
                                                    {"", false, "", ""}});
  // A leading 0 has to begin a hex or an octal number. "0", "08" and "0x" are therefore refused,
  // with the cursor back at the start and the mark emptied.
  Check([](Parser& p) { return p.ParseInteger(); }, {{"123", true, "123", ""},
                                                     {"10", true, "10", ""},
                                                     {"0x1Fz", true, "0x1F", "z"},
                                                     {"017", true, "017", ""},
                                                     {"-5", true, "-5", ""},
                                                     {"0", false, "", "0"},
                                                     {"08", false, "", "08"},
                                                     {"0x", false, "", "0x"}});
}

TEST(Parser, NestedGroups) {
  // The mark includes the outer brackets. The stop character matters only inside the group: after
  // the closing bracket it is left alone, but within it the step fails with the cursor standing on
  // it. An unclosed group fails at the end of the text.
  Check([](Parser& p) { return p.ParseNested('(', ')', ';', 3); },
        {{"(a(b))z", true, "(a(b))", "z"},
         {"(a(b))", true, "(a(b))", ""},
         {"(a);", true, "(a)", ";"},
         {"(a;b)", false, "", ";b)"},
         {"(a(b)", false, "", ""},
         {"x(a)", false, "before", "x(a)"}});
  // The last argument bounds the depth. The second opening bracket reaches 2, so the step ends
  // right behind it and answers true with an unbalanced mark, where a bound of 3 took the whole
  // group.
  Check([](Parser& p) { return p.ParseNested('(', ')', ';', 2); },
        {{"(a(b))z", true, "(a(", "b))z"}});
  // Brackets may be longer than one character. An empty group is passed over, yet answers false
  // with an empty mark.
  Check([](Parser& p) { return p.ParseNested("<<", ">>", "", 0); },
        {{"<<a>>b", true, "<<a>>", "b"}, {"<<>>", false, "", ""}});
  // The mark leaves out the outer brackets but the cursor still passes the closing one, so z is
  // next and not the bracket.
  Check([](Parser& p) { return p.ParseNestedInner('(', ')', ';', 3); },
        {{"(a(b))z", true, "a(b)", "z"}, {"(a)", true, "a", ""}, {"(a);", true, "a", ";"}});
  Check([](Parser& p) { return p.ParseNestedInner('(', ')', ';', 0); },
        {{"(ab)c", true, "ab", "c"}, {"()", false, "", ""}});
  const Substring open("["), close("]"), stop("|");
  // Reaching the depth bound leaves the inner form with an empty mark, although the cursor has
  // moved behind the second bracket just as in ParseNested.
  Check([&](Parser& p) { return p.ParseNestedInner(open, close, stop, 2); },
        {{"[a[b]]", true, "", "b]]"}});
}

TEST(Parser, AcceptAndUntil) {
  // Accept takes the whole word or nothing; a text that ends in the middle of it fails without
  // moving.
  Check([](Parser& p) { return p.Accept("GET", 3); },
        {{"GET /", true, "GET", " /"}, {"GE", false, "before", "GE"}});
  // The end of the text serves as a stop too, so "abc" is taken whole. The answer is false when
  // the stop stands right at the cursor, since nothing was taken.
  Check([](Parser& p) { return p.ParseUntil("\r\n", 2); }, {{"abc", true, "abc", ""},
                                                            {"ab\r\nc", true, "ab", "\r\nc"},
                                                            {"\r\n", false, "before", "\r\n"}});
  Check([](Parser& p) { return p.SkipUntilAny(" ,", 2); }, {{"ab,c", true, "before", ",c"}});
  Check([](Parser& p) { return p.ParseUntil(Callback<bool, Parser&>(&AtDigit)); },
        {{"ab1", true, "ab", "1"}, {"1", false, "before", "1"}});
  Seen = 0;
  // The condition turns true on its fourth call with only two characters taken, so it is asked
  // more than once per character. A condition with side effects must allow for that.
  Check([](Parser& p) { return p.ParseUntil(Callback<bool>(&AfterThree)); },
        {{"abcdef", true, "ab", "cdef"}});
  // A term is a quoted text, an identifier or a number. When none fits, the cursor stays and the
  // mark is emptied.
  Check([](Parser& p) { return p.ParseTerm(); }, {{"'q'", true, "q", ""},
                                                  {"a_1 ", true, "a_1", " "},
                                                  {"-1.5", true, "-1.5", ""},
                                                  {"@", false, "", "@"}});
}

TEST(Parser, TestsAtOffsetsStayInsideTheText) {
  StringParser parser("aB1");
  // Puts the cursor on B, so offset -1 is still inside the text while -2 lies before its start and
  // 2 past its end.
  parser.Next();
  EXPECT_TRUE(parser.IsAt('a', -1));
  EXPECT_FALSE(parser.IsAt('a', -2));
  EXPECT_TRUE(parser.IsAt("B1", 0));
  // Longer than what is left, so it must fail without reading behind the 1.
  EXPECT_FALSE(parser.IsAt("B12", 0));
  EXPECT_TRUE(parser.IsCaseless("b1"));
  EXPECT_TRUE(parser.IsCaselessAt('A', -1));
  EXPECT_TRUE(parser.IsCaselessAt("Ab1", -1));
  EXPECT_TRUE(parser.IsCaselessAt(Substring("1"), 1));
  EXPECT_FALSE(parser.IsCaselessAt("xab", -2));
  EXPECT_FALSE(parser.IsCaselessAt("b1x", 0));
  // One character at the offset is compared with each of the set, so "x1" matches the 1 alone.
  EXPECT_TRUE(parser.IsAnyAt("x1", 1));
  EXPECT_FALSE(parser.IsAnyAt("x1", 2));
  EXPECT_TRUE(parser.IsNumericAt(1));
  EXPECT_FALSE(parser.IsNumericAt(2));
  EXPECT_TRUE(parser.IsAlphaAt(-1));
  EXPECT_TRUE(parser.IsRange('A', 'Z'));

  ConsoleCounts counts;
  // Equal bounds still match the character, but such a range is reported as one assertion.
  EXPECT_TRUE(parser.IsRange('B', 'B'));
  EXPECT_EQ(counts.Assertions(), 1);
}

TEST(StringParser, AssignScansOtherTextAndKeepsTheMark) {
  StringParser parser("ab\ncd");
  parser.ParseAlpha();
  parser.SkipWhitespace();
  // Position and line start again at 0, after the scan had reached the second line. The mark still
  // points into the first text, which is why it reads "ab" afterwards.
  parser.Assign("xyz", 3);
  EXPECT_EQ(Marked(parser), "ab");
  EXPECT_EQ(parser.Position(), 0);
  EXPECT_EQ(parser.Line(), 0);
  EXPECT_EQ(Rest(parser), "xyz");

  Substring middle;
  parser.Next();
  // Mark records the cursor, here on y, as the start of the token; Trap closes the token once the
  // cursor has moved on to z.
  EXPECT_TRUE(parser.Mark(middle));
  parser.Next();
  EXPECT_TRUE(parser.Trap(middle, 0));
  EXPECT_EQ(std::string(middle.Data, 2), "yz");
}

// Every step at every place of short texts, each in a buffer of exactly its
// size, so that AddressSanitizer sees any read past the end.
TEST(Parser, EveryStepStaysInsideShortTexts) {
  // Each call is wrapped in a lambda because most steps take arguments or have overloads. Where
  // several are joined with ||, a later one runs only if those before it answered false.
  const std::function<bool(Parser&)> steps[] = {
      [](Parser& p) { return p.Next(); },
      [](Parser& p) { return p.Next(2); },
      [](Parser& p) { return p.Skip(); },
      [](Parser& p) { return p.SkipAlpha(); },
      [](Parser& p) { return p.ParseAlpha(); },
      [](Parser& p) { return p.SkipDigits(); },
      [](Parser& p) { return p.ParseDigits(); },
      [](Parser& p) { return p.SkipHex(); },
      [](Parser& p) { return p.SkipOctal(); },
      [](Parser& p) { return p.SkipIdentifier(); },
      [](Parser& p) { return p.SkipPunctuation(); },
      [](Parser& p) { return p.SkipSymbol(); },
      [](Parser& p) { return p.SkipSeparator(); },
      [](Parser& p) { return p.SkipAny("(", 1); },
      [](Parser& p) { return p.SkipWhitespace(); },
      [](Parser& p) { return p.SkipNewline(); },
      [](Parser& p) { return p.SkipWord(); },
      [](Parser& p) { return p.SkipUntil("e", 1); },
      [](Parser& p) { return p.SkipUntilAny("x", 1); },
      [](Parser& p) { return p.SkipNumber(); },
      [](Parser& p) { return p.SkipInteger(); },
      [](Parser& p) { return p.ParseHex(); },
      [](Parser& p) { return p.ParseOctal(); },
      [](Parser& p) { return p.ParseIdentifier(); },
      [](Parser& p) { return p.ParsePunctuation(); },
      [](Parser& p) { return p.ParseSymbol(); },
      [](Parser& p) { return p.ParseSeparator(); },
      [](Parser& p) { return p.ParseAny("(", 1); },
      [](Parser& p) { return p.ParseWhitespace(); },
      [](Parser& p) { return p.Accept("((", 2); },
      [](Parser& p) { return p.ParseNewline(); },
      [](Parser& p) { return p.SkipLine(); },
      [](Parser& p) { return p.ParseLine(); },
      [](Parser& p) { return p.ParseWord(); },
      [](Parser& p) { return p.ParseUntil("e", 1); },
      [](Parser& p) { return p.ParseUntilAny("x", 1); },
      [](Parser& p) {
        const Substring sets[] = {Substring("("), Substring("x1")};
        return p.ParseAny(sets, 2) || p.SkipUntilAny(sets, 2) || p.ParseUntilAny(sets, 2);
      },
      [](Parser& p) { return p.ParseUntil(Callback<bool, Parser&>(&AtDigit)); },
      [](Parser& p) { return p.ParseUntil(Callback<bool>(&Never)); },
      [](Parser& p) { return p.ParseQuotes(); },
      [](Parser& p) { return p.ParseQuoted(); },
      [](Parser& p) { return p.ParseNested('(', ')', ';', 0); },
      [](Parser& p) { return p.ParseNested("(", ")", ";", 3); },
      [](Parser& p) { return p.ParseNestedInner('(', ')', ';', 0); },
      [](Parser& p) { return p.ParseNestedInner('(', ')', ';', 2); },
      [](Parser& p) {
        return p.ParseNested(Substring("("), Substring(")"), Substring(), 2) ||
               p.ParseNestedInner("(", ")", "", 0);
      },
      [](Parser& p) { return p.ParseTerm(); },
      [](Parser& p) { return p.ParseNumber(); },
      [](Parser& p) { return p.ParseInteger(); },
      [](Parser& p) {
        // These tests do not move the cursor, so one that answers true would repeat without end if
        // the loop below had no bound.
        return p.IsAt('x', -1) || p.IsAt("1e", 1) || p.IsAnyAt("x", 5) || p.IsCaselessAt("X", -1);
      },
  };
  // Most of these texts break off inside something: an open quote, unclosed brackets, an exponent
  // without digits, half of a line break, a hex prefix with nothing behind it. There a step is
  // most tempted to look one character too far.
  for (const char* text : {"", "a", "'x", "(((", "1e", "\r", "0x", "(a)", "'"}) {
    const int size = static_cast<int>(std::strlen(text));
    // No room for a terminator, so a step that relies on one reads outside the allocation. The
    // empty text gives an allocation of zero bytes, which may not be read at all.
    const std::unique_ptr<char[]> exact(new char[static_cast<size_t>(size)]);
    std::memcpy(exact.get(), text, static_cast<size_t>(size));
    // Includes size itself, so each step also starts with nothing left to read.
    for (int start = 0; start <= size; ++start) {
      for (const auto& step : steps) {
        StringParser parser(exact.get(), size);
        parser.Next(start);
        // Repeated past the end; a step that answers true without moving
        // is stopped by the bound.
        for (int round = 0; round <= size + 1 && step(parser); ++round)
          ;
        EXPECT_LE(parser.Position(), size) << text;
        Token& marked = parser.Marked;
        // A fresh parser may have no mark yet. Once set, the mark has to lie within the buffer,
        // and its end may touch the buffer's end but not pass it.
        if (marked.Data != nullptr) {
          EXPECT_GE(marked.Data, exact.get()) << text;
          EXPECT_LE(marked.Data + marked.Size, exact.get() + size) << text;
        }
      }
    }
  }
}
