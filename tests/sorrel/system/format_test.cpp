/*
 * Checks how a Format splits its text into specifiers and how the result depends on the mode.
 * Parse can run again in the other mode on the same text. Each specifier's Text points into the
 * characters of its Format, which is why copies and moves get a test of their own.
 * ExpectSpecifiers does the comparing for both tests.
 */
#include "sorrel/system/format.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::Text;

namespace {

using Specifier = FormatSpecifier;

// A Width of -1 means none was given. A missing Precision is -1 when printing, while the scanning
// rows all want 0.
struct Expected {
  uint64_t Flags;
  int Width;
  int Precision;
  // The specifier's text and where it starts in the format.
  std::string Text;
  int Offset;
};

void ExpectSpecifiers(const Format& format, const std::vector<Expected>& expected) {
  // A failed ASSERT leaves just this function, before the loop can index past the shorter list;
  // the caller carries on.
  ASSERT_EQ(format.Specifiers.Size, static_cast<int>(expected.size()));
  for (int i = 0; i < format.Specifiers.Size; ++i) {
    SCOPED_TRACE("specifier " + std::to_string(i));
    const FormatSpecifier& specifier = format.Specifiers.Data[i];
    const Expected& want = expected[size_t(i)];
    EXPECT_EQ(uint64_t(specifier.Flags), want.Flags);
    EXPECT_EQ(specifier.Width, want.Width);
    EXPECT_EQ(specifier.Precision, want.Precision);
    EXPECT_EQ(Text(specifier.Text), want.Text);
    // The difference gives the right offset only if the specifier points into this Format's own
    // buffer, so a text still tied to another Format is caught here.
    EXPECT_EQ(specifier.Text.Data - format.Data, want.Offset);
  }
}

} // namespace

TEST(Format, ParsesSpecifiersInEitherModeAndAgainInTheOther) {
  struct Row {
    const char* Text;
    std::vector<Expected> Printing;
    std::vector<Expected> Scanning;
  };
  // Scanning finds no specifier where a '-' or a precision is written. In "a%*db" the star sets
  // its flag for printing only. The lengths ll and L add no flag, unlike l and h, and a point
  // without digits, as in "%+05.d", leaves Precision at -1.
  const Row rows[] = {
      {"x=%-5.2f;", {{Specifier::SPECIFIER_F, 5, 2, "%-5.2f", 2}}, {}},
      {"%*.*d",
       {{Specifier::SPECIFIER_STAR_WIDTH | Specifier::SPECIFIER_STAR_PRECISION |
             Specifier::SPECIFIER_D,
         -1, -1, "%*.*d", 0}},
       {}},
      {"%10s", {{Specifier::SPECIFIER_S, 10, -1, "%10s", 0}},
       {{Specifier::SPECIFIER_S, 10, 0, "%10s", 0}}},
      {"a%*db", {{Specifier::SPECIFIER_STAR_WIDTH | Specifier::SPECIFIER_D, -1, -1, "%*d", 1}},
       {{Specifier::SPECIFIER_D, -1, 0, "%*d", 1}}},
      {"%ld", {{Specifier::SPECIFIER_L | Specifier::SPECIFIER_D, -1, -1, "%ld", 0}},
       {{Specifier::SPECIFIER_L | Specifier::SPECIFIER_D, -1, 0, "%ld", 0}}},
      {"%lld%Ld%hx",
       {{Specifier::SPECIFIER_D, -1, -1, "%lld", 0},
        {Specifier::SPECIFIER_D, -1, -1, "%Ld", 4},
        {Specifier::SPECIFIER_H | Specifier::SPECIFIER_X, -1, -1, "%hx", 7}},
       {{Specifier::SPECIFIER_D, -1, 0, "%lld", 0},
        {Specifier::SPECIFIER_D, -1, 0, "%Ld", 4},
        {Specifier::SPECIFIER_H | Specifier::SPECIFIER_X, -1, 0, "%hx", 7}}},
      {"%C%S%q", {}, {}},
      {"%p", {{Specifier::SPECIFIER_P, -1, -1, "%p", 0}},
       {{Specifier::SPECIFIER_P, -1, 0, "%p", 0}}},
      {"100%%", {{Specifier::SPECIFIER_PERCENT, -1, -1, "%%", 3}},
       {{Specifier::SPECIFIER_PERCENT, -1, 0, "%%", 3}}},
      // Flags belong to printing; scanning sees a '-' that is no conversion.
      {"%+05.d", {{Specifier::SPECIFIER_D, 5, -1, "%+05.d", 0}}, {}},
      {"ends in %l", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Text);
    Format printing(row.Text, FORMAT_PRINTING);
    EXPECT_EQ(printing.Mode, FORMAT_PRINTING);
    ExpectSpecifiers(printing, row.Printing);
    // Each text is parsed in both orders, so anything the first Parse left in Specifiers would
    // show up in the second comparison.
    printing.Parse(FORMAT_SCANNING);
    EXPECT_EQ(printing.Mode, FORMAT_SCANNING);
    ExpectSpecifiers(printing, row.Scanning);

    const std::string text(row.Text);
    Format scanning(text.data(), static_cast<int>(text.size()), FORMAT_SCANNING);
    ExpectSpecifiers(scanning, row.Scanning);
    scanning.Parse(FORMAT_PRINTING);
    ExpectSpecifiers(scanning, row.Printing);

    // FORMAT_NONE keeps the text and looks for no specifiers.
    Format none(row.Text, FORMAT_NONE);
    EXPECT_EQ(Text(none), row.Text);
    EXPECT_EQ(none.Specifiers.Size, 0);
  }
}

TEST(Format, CopiesViewTheirOwnText) {
  // The original lives on the heap so that it can be deleted before the checks; a specifier still
  // pointing into its text would then dangle. The move comes last because both copies need the
  // original intact.
  auto* original = new Format("a=%d, b=%5s", FORMAT_SCANNING);
  Format copy(*original);
  Format assigned;
  assigned = *original;
  Format moved(std::move(*original));
  delete original;
  for (const Format* format : {&copy, &assigned, &moved}) {
    EXPECT_EQ(format->Mode, FORMAT_SCANNING);
    ExpectSpecifiers(*format, {{Specifier::SPECIFIER_D, -1, 0, "%d", 2},
                               {Specifier::SPECIFIER_S, 5, 0, "%5s", 8}});
  }
}
