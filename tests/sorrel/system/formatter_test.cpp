/*
 * Checks the two ways a Formatter turns a printf format and its arguments into text.
 * FormatArguments does it in one go, replacing the String's text and growing the String until the
 * result fits. Parse instead splits the format into Fields and captures the arguments in
 * Parameters, so that Print can append the text later, without the caller's va_list and more than
 * once. Skip moves a caller's va_list past one field. Small variadic helpers build the va_lists,
 * and many expected texts come straight from the C library.
 */
#include "sorrel/system/formatter.h"

#include "sorrel/system/string.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::Text;

namespace {

// Records the capacity after every allocation.
class Recording : public String {
public:
  std::vector<int> Steps;
  // Being an override, this also sees the growth that happens inside the Formatter. The base call
  // comes first so that the new capacity is what gets stored.
  void Allocate(int amount) override {
    String::Allocate(amount);
    Steps.push_back(Allocated);
  }
};

// The attribute has the compiler check the arguments against the format: parameter 2 is the
// format, and the values start at 3. It sits on a separate declaration because GCC does not accept
// it in this place on a definition.
void FormatInto(String& string, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatInto(String& string, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Formatter::FormatArguments(string, format, arguments);
  va_end(arguments);
}

} // namespace

TEST(Formatter, GrowsByQuartersUntilTheTextFits) {
  Recording string;
  string.Allocate(7);
  // Drops the setup's own allocation, so that Steps holds just the growth during formatting.
  string.Steps.clear();
  // A format of 12 characters reserves 15; the text is 40 characters long.
  const std::string ten(10, 't');
  FormatInto(string, "%s%s%s%s%s%s", ten.c_str(), ten.c_str(), ten.c_str(), ten.c_str(), "", "");
  // Allocated counts the terminator, so reserving 15 gives 16. Each further request is the
  // capacity plus a quarter, rounded down: 16 + 4 = 20 gives 21, 21 + 5 = 26 gives 27, 27 + 6 = 33
  // gives 34, and 34 + 8 = 42 gives 43, the first with room for 40 characters and the terminator.
  EXPECT_EQ(string.Steps, (std::vector<int>{16, 21, 27, 34, 43}));
  EXPECT_EQ(string.Size, 40);
  EXPECT_EQ(string.Data[40], '\0');
  EXPECT_EQ(std::string(string.Data), std::string(40, 't'));
}

TEST(Formatter, ExactFitNeedsNoGrowth) {
  Recording string;
  string.Allocate(15);
  string.Steps.clear();
  // 15 characters and the terminator fill the 16 bytes exactly; a capacity check that is off by
  // one would add a step.
  FormatInto(string, "%s", "fifteen chars!!");
  EXPECT_TRUE(string.Steps.empty());
  EXPECT_EQ(string.Allocated, 16);
  EXPECT_EQ(string.Size, 15);
  EXPECT_STREQ(string.Data, "fifteen chars!!");
}

TEST(Formatter, EmptyFormatGivesAnEmptyOwnedText) {
  String nothing;
  FormatInto(nothing, "%s", "");
  EXPECT_EQ(nothing.Size, 0);
  // Even an empty result leaves the String with a buffer of its own, which makes Data[0] readable.
  EXPECT_GT(nothing.Allocated, 0);
  EXPECT_EQ(nothing.Data[0], '\0');

  String old("old text");
  // FormatArguments replaces the text that was there, whereas Print appends to it.
  FormatInto(old, "%s", "");
  EXPECT_EQ(old.Size, 0);
  EXPECT_EQ(old.Data[0], '\0');
}

TEST(Formatter, AnEncodingErrorEndsWithAnEmptyText) {
  // Outside ASCII a wide character cannot be converted in the C locale.
  const wchar_t wide[] = {L'a', static_cast<wchar_t>(0x263A), L'\0'};
  String string("before");
  // The C library reports a failed conversion with a negative result, which is no length, and a
  // larger buffer would not help. Neither "before" nor the leading "x" may remain.
  FormatInto(string, "x%lsy", wide);
  EXPECT_EQ(string.Size, 0);
  EXPECT_EQ(string.Data[0], '\0');
}

// Parsed formats -------------------------------------------------------------

namespace {

using Field = FormatField;
using Argument = FormatArgument;

// Parse takes a va_list; tests give it their arguments through these. No
// printf checking: the formats include ones printf refuses.
void Parse(Formatter& formatter, const char* format, ...) {
  // Beyond C's default promotions nothing converts the arguments, so a call has to pass the type
  // its format names, such as 1LL << 40 for %lld. A wrong type would misread that argument and
  // possibly those after it.
  va_list arguments;
  va_start(arguments, format);
  formatter.Parse(format, arguments);
  va_end(arguments);
}

// The C library's text and the Formatter's for the same arguments.
std::pair<std::string, std::string> Both(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  // The first vsnprintf only measures, and 1 is added for the terminator. Each call uses up the
  // list it is given, so both get a copy and the untouched original goes to Parse.
  std::vector<char> buffer(static_cast<size_t>(std::vsnprintf(nullptr, 0, format, again)) + 1);
  va_end(again);
  va_copy(again, arguments);
  std::vsnprintf(buffer.data(), buffer.size(), format, again);
  va_end(again);
  Formatter formatter;
  formatter.Parse(format, arguments);
  va_end(arguments);
  String out;
  // Print runs after va_end, so it can use nothing but what Parse captured.
  formatter.Print(out);
  return {std::string(buffer.data()), Text(out)};
}

std::string Printed(const Formatter& formatter) {
  String out;
  formatter.Print(out);
  return Text(out);
}

// Which member of the value a row expects the argument in.
enum Member { INT, LONG, LONG_LONG, DOUBLE, LONG_DOUBLE, POINTER };

// One long double holds the wanted value whatever its type. For POINTER it is 1 for a non-null
// pointer and 0 for null, since addresses differ between runs.
struct ExpectedArgument {
  uint32_t Type;
  Member In;
  long double Value;
};

// Argument is the index in Parameters of the value the field prints, which comes after its stars:
// for "%*d" it is 1. Width and Precision are -1 when not given.
struct ExpectedField {
  uint32_t Flags;
  int Width;
  int Precision;
  int Argument;
  std::string Text;
};

// Reads just the member asked for. A long double is kept in LongDouble, next to Value and not
// inside it.
long double ValueIn(const FormatArgument& argument, Member in) {
  switch (in) {
  case INT: return argument.Value.Int;
  case LONG: return static_cast<long double>(argument.Value.Long);
  case LONG_LONG: return static_cast<long double>(argument.Value.LongLong);
  case DOUBLE: return argument.Value.Double;
  case LONG_DOUBLE: return argument.LongDouble;
  case POINTER: return argument.Value.Pointer != nullptr;
  }
  return 0;
}

void ExpectParsed(const Formatter& formatter, const std::vector<ExpectedField>& fields,
                  const std::vector<ExpectedArgument>& arguments) {
  // This ASSERT and the one for Parameters end the function on a wrong count, before a loop can
  // index past either list.
  ASSERT_EQ(formatter.Fields.Size, static_cast<int>(fields.size()));
  for (int i = 0; i < formatter.Fields.Size; ++i) {
    SCOPED_TRACE("field " + std::to_string(i));
    const FormatField& field = formatter.Fields.Data[i];
    EXPECT_EQ(uint32_t(field.Flags), fields[size_t(i)].Flags);
    EXPECT_EQ(field.Width, fields[size_t(i)].Width);
    EXPECT_EQ(field.Precision, fields[size_t(i)].Precision);
    EXPECT_EQ(field.Argument, fields[size_t(i)].Argument);
    EXPECT_EQ(Text(field.Text), fields[size_t(i)].Text);
    // A field's text has to lie in the formatter's own characters, because the caller's format
    // string may be gone by the time Print runs.
    EXPECT_TRUE(field.Text.IsWithin(formatter));
  }
  ASSERT_EQ(formatter.Parameters.Size, static_cast<int>(arguments.size()));
  for (int i = 0; i < formatter.Parameters.Size; ++i) {
    SCOPED_TRACE("argument " + std::to_string(i));
    const FormatArgument& argument = formatter.Parameters.Data[i];
    EXPECT_EQ(uint32_t(argument.Type), arguments[size_t(i)].Type);
    EXPECT_EQ(ValueIn(argument, arguments[size_t(i)].In), arguments[size_t(i)].Value);
    // Position counts from one and includes the arguments taken by stars.
    EXPECT_EQ(argument.Position, i + 1);
  }
}

// %d sets both flags; the unsigned conversions %u, %x and %X come without FIELD_SIGNED.
constexpr uint32_t SIGNED_D = Field::FIELD_D | Field::FIELD_SIGNED;

} // namespace

TEST(Formatter, ParsesFieldsAndCapturesArgumentsByTheirCTypes) {
  // Only the addresses of these three matter. Parse captures them, and as this test never prints,
  // no count is stored.
  int target = 0;
  short shortTarget = 0;
  long long longTarget = 0;
  struct Row {
    const char* Format;
    // A variadic call has to be spelled out in code, so each row brings its own. The format is
    // handed in, which leaves the row's Format as the one place where it is written.
    std::function<void(Formatter&, const char*)> Take;
    std::vector<ExpectedField> Fields;
    std::vector<ExpectedArgument> Arguments;
  };
  // A negative star width turns into FIELD_MINUS and a positive width: -5 gives 5, and 40000 as a
  // signed 16-bit number is -25536, hence 25536 with FIELD_MINUS. Digits are cut as well: 70000 -
  // 65536 = 4464. A negative star precision becomes 0, while "%.d" counts as having none. A bare
  // %p gets FIELD_ZERO and width 8. %Ld keeps the type SIGNED_INT though its value sits in
  // LongLong. "%%" takes no argument, so its index 0 is also that of the field after it.
  const Row rows[] = {
      {"%-08.3f", [](Formatter& f, const char* s) { Parse(f, s, 3.25); },
       {{Field::FIELD_MINUS | Field::FIELD_ZERO | Field::FIELD_F | Field::FIELD_SIGNED, 8, 3, 0,
         "%-08.3f"}},
       {{Argument::REAL, DOUBLE, 3.25}}},
      {"%*d", [](Formatter& f, const char* s) { Parse(f, s, -5, 42); },
       {{Field::FIELD_MINUS | SIGNED_D, 5, -1, 1, "%*d"}},
       {{Argument::STAR_WIDTH, INT, -5}, {Argument::SIGNED_INT, INT, 42}}},
      // A star keeps its whole int; the field's Width only its low 16 bits.
      {"%*d", [](Formatter& f, const char* s) { Parse(f, s, 40000, 1); },
       {{Field::FIELD_MINUS | SIGNED_D, 25536, -1, 1, "%*d"}},
       {{Argument::STAR_WIDTH, INT, 40000}, {Argument::SIGNED_INT, INT, 1}}},
      {"%.*s", [](Formatter& f, const char* s) { Parse(f, s, -3, "abc"); },
       {{Field::FIELD_S, -1, 0, 1, "%.*s"}},
       {{Argument::STAR_PRECISION, INT, -3}, {Argument::TEXT, POINTER, 1}}},
      {"%p|%12p", [](Formatter& f, const char* s) { Parse(f, s, (void*)s, (void*)s); },
       {{Field::FIELD_ZERO | Field::FIELD_P, 8, -1, 0, "%p"}, {Field::FIELD_P, 12, -1, 1, "%12p"}},
       {{Argument::POINTER, POINTER, 1}, {Argument::POINTER, POINTER, 1}}},
      {"%lld %hd %Lf %ld %Ld",
       [](Formatter& f, const char* s) { Parse(f, s, 1LL << 40, 7, 1.5L, LONG_MIN, 1LL << 41); },
       {{Field::FIELD_LL | SIGNED_D, -1, -1, 0, "%lld"},
        {Field::FIELD_H | SIGNED_D, -1, -1, 1, "%hd"},
        {Field::FIELD_LONG_DOUBLE | Field::FIELD_F | Field::FIELD_SIGNED, -1, -1, 2, "%Lf"},
        {Field::FIELD_L | SIGNED_D, -1, -1, 3, "%ld"},
        {Field::FIELD_LONG_DOUBLE | SIGNED_D, -1, -1, 4, "%Ld"}},
       {{Argument::LONG_LONG, LONG_LONG, 1LL << 40},
        {Argument::SIGNED_INT, INT, 7},
        {Argument::REAL, LONG_DOUBLE, 1.5L},
        {Argument::LONG, LONG, LONG_MIN},
        {Argument::SIGNED_INT, LONG_LONG, 1LL << 41}}},
      {"%lu %X", [](Formatter& f, const char* s) { Parse(f, s, ULONG_MAX, 255); },
       {{Field::FIELD_L | Field::FIELD_U, -1, -1, 0, "%lu"},
        {Field::FIELD_UPPER_X | Field::FIELD_UPPER, -1, -1, 1, "%X"}},
       {{Argument::LONG, LONG, -1}, {Argument::UNSIGNED_INT, INT, 255}}},
      {"100%%%d", [](Formatter& f, const char* s) { Parse(f, s, 5); },
       {{Field::FIELD_PERCENT, -1, -1, 0, "%%"}, {SIGNED_D, -1, -1, 0, "%d"}},
       {{Argument::SIGNED_INT, INT, 5}}},
      {"%+ #0-5x", [](Formatter& f, const char* s) { Parse(f, s, 1); },
       {{Field::FIELD_PLUS | Field::FIELD_SPACE | Field::FIELD_HASH | Field::FIELD_ZERO |
             Field::FIELD_MINUS | Field::FIELD_X,
         5, -1, 0, "%+ #0-5x"}},
       {{Argument::UNSIGNED_INT, INT, 1}}},
      {"%q", [](Formatter& f, const char* s) { Parse(f, s); }, {}, {}},
      {"ends%", [](Formatter& f, const char* s) { Parse(f, s); }, {}, {}},
      {"ends%-", [](Formatter& f, const char* s) { Parse(f, s); }, {}, {}},
      // The star of a dropped field stays recorded and belongs to no field.
      {"%*q%d", [](Formatter& f, const char* s) { Parse(f, s, 3, 4); },
       {{SIGNED_D, -1, -1, 1, "%d"}},
       {{Argument::STAR_WIDTH, INT, 3}, {Argument::SIGNED_INT, INT, 4}}},
      {"%.d", [](Formatter& f, const char* s) { Parse(f, s, 3); },
       {{SIGNED_D, -1, -1, 0, "%.d"}},
       {{Argument::SIGNED_INT, INT, 3}}},
      {"%70000d", [](Formatter& f, const char* s) { Parse(f, s, 3); },
       {{SIGNED_D, 4464, -1, 0, "%70000d"}},
       {{Argument::SIGNED_INT, INT, 3}}},
      {"%n%hn%lln%ln",
       [&](Formatter& f, const char* s) {
         // The capture by reference makes these the addresses of the test's own variables. The
         // cast passes the null as the long* that %ln names.
         Parse(f, s, &target, &shortTarget, &longTarget, static_cast<long*>(nullptr));
       },
       {{Field::FIELD_N, -1, -1, 0, "%n"},
        {Field::FIELD_H | Field::FIELD_N, -1, -1, 1, "%hn"},
        {Field::FIELD_LL | Field::FIELD_N, -1, -1, 2, "%lln"},
        {Field::FIELD_L | Field::FIELD_N, -1, -1, 3, "%ln"}},
       {{Argument::INT_POINTER, POINTER, 1},
        {Argument::INT_POINTER, POINTER, 1},
        {Argument::INT_POINTER, POINTER, 1},
        {Argument::LONG_POINTER, POINTER, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Format);
    Formatter formatter;
    row.Take(formatter, row.Format);
    EXPECT_EQ(Text(formatter), row.Format);
    ExpectParsed(formatter, row.Fields, row.Arguments);
  }
}

TEST(Formatter, PrintsWhatTheCLibraryPrints) {
  // Each pair holds the C library's text first and the Formatter's second. The row with the star
  // width 40000 shows that Print takes the width from the captured argument: the field's own Width
  // would give 25536 columns, aligned to the left.
  const std::pair<std::string, std::string> rows[] = {
      Both("Total: %d items", 3),
      Both("%*.*f", 8, 2, 3.14159),
      Both("%d-%d", 1, 2),
      Both("100%%"),
      Both("%lld", 1LL << 40),
      Both("%ld", LONG_MIN),
      Both("%lu", ULONG_MAX),
      Both("%Lf", 1.5L),
      Both("%Ld", 1LL << 40),
      Both("%-08.3f|", 2.5),
      Both("%c", 'x'),
      Both("<%s>", "text"),
      Both("%x", 255u),
      Both("%*d", 40000, 7),
      Both("%*d|", -5, 7),
      Both("%hd %#o %+e %G %-3c", 70000, 8, 1e10, 0.5, 'q'),
  };
  for (const auto& [expected, printed] : rows) {
    // One row is 40000 characters long, so the trace shows just the last 40.
    SCOPED_TRACE(expected.size() > 40 ? expected.substr(expected.size() - 40) : expected);
    EXPECT_EQ(printed, expected);
  }
}

TEST(Formatter, PointersPrintAsPercentPAndPrintingAgainGivesTheSameText) {
  int place = 0;
  Formatter formatter;
  Parse(formatter, "[%20p]", static_cast<void*>(&place));
  char expected[64];
  std::snprintf(expected, sizeof expected, "[%p]", static_cast<void*>(&place));
  // The width of 20 has no effect on a pointer, so the wanted text comes from a plain %p.
  EXPECT_EQ(Printed(formatter), expected);
  EXPECT_EQ(Printed(formatter), expected);

  Formatter none;
  Parse(none, "%p", static_cast<void*>(nullptr));
  std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(nullptr));
  EXPECT_EQ(Printed(none), expected);
}

TEST(Formatter, TextThatIsNoConversionPrintsUnchanged) {
  for (const char* format : {"a%qb", "ends in %", "ends in %-", "%*q%d"}) {
    SCOPED_TRACE(format);
    Formatter formatter;
    Parse(formatter, format, 3, 4);
    // Each format is given 3 and 4, and the first three take neither. In the last one the star
    // takes the 3 although its field is dropped, so %d prints the 4.
    const std::string expected = std::string(format) == "%*q%d" ? "%*q4" : format;
    EXPECT_EQ(Printed(formatter), expected);
  }
}

namespace {

// Skips the first `count` fields of the format, then reads a long long from
// the list as the caller.
long long SkipThenRead(Formatter& formatter, int count, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  formatter.Parse(format, arguments);
  // Parse has to leave the caller's list at its start, because Skip steps over the arguments again
  // from field 0. The fields go in order, as a va_list only moves forward.
  for (int i = 0; i < count; ++i)
    formatter.Skip(i, arguments);
  const long long next = va_arg(arguments, long long);
  va_end(arguments);
  return next;
}

} // namespace

TEST(Formatter, SkipLeavesTheCallersListAtTheNextField) {
  Formatter formatter;
  // Field 0 takes the 4 and the 9, field 1 the "s", so the next argument is 1LL << 40.
  EXPECT_EQ(SkipThenRead(formatter, 2, "%*d %s %lld %Lf", 4, 9, "s", 1LL << 40, 2.5L), 1LL << 40);
  // "%%" takes nothing, "%.*Lf" an int and a long double, and "%s" a pointer, which leaves -7 as
  // the next argument.
  EXPECT_EQ(SkipThenRead(formatter, 3, "%% %.*Lf %s %lld", 1, 2.5L, "s", -7LL), -7LL);
}

TEST(Formatter, CountsAreStoredWithTheWidthTheLengthNames) {
  int count = -1;
  // The -1 on either side of the middle element would be overwritten if %hn stored more than a
  // short.
  short guarded[3] = {-1, -1, -1};
  long longCount = -1;
  long long longLongCount = -1;
  Formatter formatter;
  Parse(formatter, "abcde%n%hn%ln%lln%n|", &count, &guarded[1], &longCount, &longLongCount,
        static_cast<int*>(nullptr));
  String out("0123456789");
  formatter.Print(out);
  EXPECT_EQ(Text(out), "0123456789abcde|");
  // %n stores the length of the whole String, not just of what this Print added: 10 characters
  // were there and "abcde" makes 15. The null pointer at the end is passed over.
  EXPECT_EQ(count, 15);
  EXPECT_EQ(guarded[0], -1);
  EXPECT_EQ(guarded[1], 15);
  EXPECT_EQ(guarded[2], -1);
  EXPECT_EQ(longCount, 15);
  EXPECT_EQ(longLongCount, 15);
}

TEST(Formatter, CharactersPrintOneByteAndUnconvertibleWideTextNothing) {
  Formatter characters;
  // Each character comes out as its low byte, so 0x1E9 prints as 0xE9. Width and alignment still
  // apply: %5C puts four blanks before the 'a'.
  Parse(characters, "[%C|%lc|%5C|%-2hc]", 0xE9, 0xE9, 'a', 0x1E9);
  EXPECT_EQ(Printed(characters), "[\xE9|\xE9|    a|\xE9 ]");

  // Outside ASCII a wide character cannot be converted in the C locale.
  const wchar_t wide[] = {L'a', static_cast<wchar_t>(0x263A), L'\0'};
  const wchar_t plain[] = {L'o', L'k', L'\0'};
  Formatter text;
  Parse(text, "a%Sb%lsc%Sd", wide, wide, plain);
  // A failed conversion costs its own field only: both wide texts vanish, "a", "b" and "c" stay,
  // and the plain one still gives "ok". In FormatArguments the same error empties the whole
  // String.
  EXPECT_EQ(Printed(text), "abcokd");
}

TEST(Formatter, ParsingAgainAndCopyingKeepTheFieldsOnTheirOwnText) {
  Formatter formatter;
  Parse(formatter, "%s and %*d", "x", 3, 1);
  // The first format took three arguments and this one takes two, so anything left over from the
  // earlier Parse would spoil the counts that ExpectParsed checks. The fresh Formatter shows what
  // a first Parse gives.
  Parse(formatter, "%d=%s", 2, "y");
  Formatter fresh;
  Parse(fresh, "%d=%s", 2, "y");
  ExpectParsed(formatter,
               {{SIGNED_D, -1, -1, 0, "%d"}, {Field::FIELD_S, -1, -1, 1, "%s"}},
               {{Argument::SIGNED_INT, INT, 2}, {Argument::TEXT, POINTER, 1}});
  EXPECT_EQ(Printed(formatter), Printed(fresh));

  // Allocated so that it can be deleted before anything is printed; a field still referring to the
  // original's characters would then dangle.
  auto* original = new Formatter();
  Parse(*original, "<%5.1f|%s>", 2.25, "z");
  Formatter copy(*original);
  Formatter assigned;
  assigned = *original;
  Formatter moved(std::move(*original));
  delete original;
  // 2.25 is exact in binary, so one decimal is a tie that goes to the even digit, 2.2, padded to
  // five columns.
  EXPECT_EQ(Printed(copy), "<  2.2|z>");
  EXPECT_EQ(Printed(assigned), "<  2.2|z>");
  EXPECT_EQ(Printed(moved), "<  2.2|z>");
  // Equal text alone would not prove where the field points, so this asks for the copy's own
  // characters.
  EXPECT_TRUE(copy.Fields.Data[0].Text.IsWithin(copy));
}
