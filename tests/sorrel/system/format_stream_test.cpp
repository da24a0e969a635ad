/*
 * Checks how a FormatStream walks a format one specifier at a time, printing values into a String
 * or scanning them out of one. PrintInto or ScanFrom has to bind the stream first; Write,
 * WriteField and Scan then move Index on and return the characters written or consumed, with
 * neighbouring literal text counted in. A printing stream puts out what is left of the format when
 * it is destroyed, so the tests close its scope before they compare the String. The value tables
 * run through Written and Scanned, and the last test drives the StringStream directly.
 */
#include "sorrel/system/format_stream.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::Text;

namespace {

// Content says which member counts, so it is set together with that member. A FormatValue left as
// constructed prints nothing, as the "[%d]" row with FormatValue() shows.
FormatValue NumberValue(const Sorrel::System::Number& number) {
  FormatValue value;
  value.Content.Assign(FormatValue::CONTENT_NUMBER);
  value.Number = number;
  return value;
}

FormatValue TextValue(const char* text) {
  FormatValue value;
  value.Content.Assign(FormatValue::CONTENT_TEXT);
  value.Text = text;
  return value;
}

FormatValue PointerValue(int pointer) {
  FormatValue value;
  value.Content.Assign(FormatValue::CONTENT_POINTER);
  value.Pointer = pointer;
  return value;
}

// The text one value prints into an empty String through the format.
std::string Written(const char* format, const FormatValue& value) {
  String out;
  {
    // Closing the inner block destroys the stream, so that any part of the format still due has
    // reached out before it is compared.
    FormatStream stream(format, FORMAT_PRINTING);
    PrintInto(out, stream);
    stream.WriteField(value);
    // Index has to move on even for a value that does not suit its specifier, because both value
    // tables pass through here.
    EXPECT_EQ(stream.Index, 1) << format;
  }
  return Text(out);
}

// The C library supplies the wanted text, so the rows follow the platform's size of long and its
// spelling of a null pointer. snprintf cuts the text at 127 characters; a longer row would need a
// larger buffer.
template <typename... Values> std::string CPrinted(const char* format, Values... values) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

} // namespace

TEST(FormatStream, PrintsValuesBetweenTheLiteralText) {
  String out;
  {
    FormatStream stream("(%d, %s)", FORMAT_PRINTING);
    PrintInto(out, stream);
    // The count includes the literals on both sides: "(", "7" and ", " make 4, then "ab" and ")"
    // make 3.
    EXPECT_EQ(stream.Write(7), 4);
    EXPECT_EQ(stream.Write(String("ab")), 3);
    EXPECT_EQ(stream.Index, 2);
    // Binding again does not rewind.
    String other;
    PrintInto(other, stream);
    // Both specifiers are used up and Index stays at 2 through the second PrintInto, so nothing is
    // left to take the 8.
    EXPECT_EQ(stream.Write(8), 0);
    EXPECT_EQ(other.Size, 0);
  }
  EXPECT_EQ(Text(out), "(7, ab)");

  // The rest of the format, unfilled specifiers included, when it goes.
  String partial;
  {
    FormatStream stream("a=%d b=%d", FORMAT_PRINTING);
    PrintInto(partial, stream);
    // "a=1 b=" is 6 characters. The second specifier gets no value, and its own text "%d" follows
    // on destruction.
    EXPECT_EQ(stream.Write(1), 6);
  }
  EXPECT_EQ(Text(partial), "a=1 b=%d");

  // Printing starts at the String's first character and keeps a longer tail.
  String longer("0123456789");
  {
    FormatStream stream("<%d>", FORMAT_PRINTING);
    PrintInto(longer, stream);
    stream.Write(7);
  }
  EXPECT_EQ(Text(longer), "<7>3456789");

  // Without specifiers not even the literal text is written.
  String none;
  {
    FormatStream stream("plain", FORMAT_PRINTING);
    PrintInto(none, stream);
    EXPECT_EQ(stream.Write(1), 0);
  }
  EXPECT_EQ(Text(none), "");
}

TEST(FormatStream, NumbersGoWithTheCTypeTheirSpecifierNames) {
  const int64_t big = int64_t{1} << 40;
  // A number comes out as C prints the type its specifier names. Under %hd, 70000 becomes 70000 -
  // 65536 = 4464, under %hu, -1 becomes 65535, and %Lf needs the double widened to a long double.
  // A star without an argument acts as if no width or precision were given. For text, %lc takes
  // just the first character and pads it.
  const struct {
    const char* Format;
    FormatValue Value;
    std::string Expected;
  } rows[] = {
      {"%ld", NumberValue(static_cast<long long>(LONG_MIN)), CPrinted("%ld", LONG_MIN)},
      {"%lld", NumberValue(static_cast<long long>(big)), CPrinted("%lld", static_cast<long long>(big))},
      {"%Ld", NumberValue(static_cast<long long>(-big)), CPrinted("%lld", static_cast<long long>(-big))},
      {"%lx", NumberValue(static_cast<long long>(big)), CPrinted("%lx", static_cast<unsigned long>(big))},
      {"%hd", NumberValue(70000), CPrinted("%hd", 70000)},
      {"%hu", NumberValue(-1), CPrinted("%hu", 65535)},
      {"%u", NumberValue(-1), CPrinted("%u", UINT_MAX)},
      {"%Lf", NumberValue(1.5), CPrinted("%Lf", 1.5L)},
      {"%-8.3e|", NumberValue(1234.5), CPrinted("%-8.3e|", 1234.5)},
      {"%p", PointerValue(0x1234), CPrinted("%p", reinterpret_cast<void*>(0x1234))},
      {"%p", PointerValue(0), CPrinted("%p", static_cast<void*>(nullptr))},
      // No argument is there for a star.
      {"%*d|", NumberValue(7), "7|"},
      {"%-*.*f", NumberValue(2.5), CPrinted("%-f", 2.5)},
      {"%5s", TextValue("ab"), "   ab"},
      {"%-3lc|", TextValue("xyz"), "x  |"},
      {"%ls", TextValue("narrow"), "narrow"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Format);
    EXPECT_EQ(Written(row.Format, row.Value), row.Expected);
  }
}

TEST(FormatStream, ValuesThatDoNotSuitTheirSpecifierWriteOnlyTheLiteralText) {
  // The specifier yields nothing and the brackets stay. %n prints nothing for text, pointer or
  // number, %d and %f refuse text, %s and %c refuse numbers, and %c finds no first character in an
  // empty text. "%%" uses up the value as well, yet writes no percent sign.
  const struct {
    const char* Format;
    FormatValue Value;
  } rows[] = {
      {"[%n]", TextValue("abc")}, {"[%d]", TextValue("abc")},   {"[%f]", TextValue("abc")},
      {"[%s]", PointerValue(0x1234)},  {"[%n]", PointerValue(0x1234)},    {"[%s]", NumberValue(5)},
      {"[%c]", NumberValue(65)},       {"[%n]", NumberValue(5)},          {"[%c]", TextValue("")},
      {"[%%]", NumberValue(5)},        {"[%d]", FormatValue()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Format);
    EXPECT_EQ(Written(row.Format, row.Value), "[]");
  }
}

namespace {

// One typed read and what it gives.
using Read = std::variant<int, double, std::string, char>;

// The alternative held by Expected also picks the Scan overload: 42.0 reads into a double, 42
// would read into an int. Consumed counts input characters.
struct Step {
  Read Expected;
  int Consumed;
};

std::vector<std::pair<Read, int>> Scanned(const char* format, const char* input,
                                          const std::vector<Step>& steps, int& index) {
  String text(input);
  FormatStream stream(format, FORMAT_SCANNING);
  ScanFrom(text, stream);
  std::vector<std::pair<Read, int>> reads;
  for (const Step& step : steps) {
    if (std::holds_alternative<int>(step.Expected)) {
      // The start values -99, "old" and '?' are wanted by no row, so a failed read passes only if
      // Scan clears the variable to 0 or an empty text.
      int value = -99;
      const int count = stream.Scan(value);
      reads.emplace_back(value, count);
    } else if (std::holds_alternative<double>(step.Expected)) {
      double value = -99;
      const int count = stream.Scan(value);
      reads.emplace_back(value, count);
    } else if (std::holds_alternative<std::string>(step.Expected)) {
      String value("old");
      const int count = stream.Scan(value);
      reads.emplace_back(Text(value), count);
    } else {
      char value = '?';
      const int count = stream.Scan(value);
      reads.emplace_back(value, count);
    }
  }
  index = stream.Index;
  return reads;
}

} // namespace

TEST(FormatStream, ScansFieldsOneAtATime) {
  using namespace std::string_literals;
  // Consumed takes in the literals up to the next specifier: "x=12,y=" is 7 characters, then "-3"
  // is 2. The variable need not match the specifier, so %d can fill a String and %s a double. %i
  // reads "0x1F" as 31 and "017" as 15, while "08" fails with nothing consumed. %s does not skip
  // leading blanks, so " a" gives an empty text.
  const struct {
    const char* Format;
    const char* Input;
    std::vector<Step> Steps;
    int Index;
  } rows[] = {
      {"x=%d,y=%d", "x=12,y=-3", {{12, 7}, {-3, 2}}, 2},
      {"%d", "-3", {{"-3"s, 2}}, 1},
      {"%d;%u", "+5;7", {{5, 3}, {7, 1}}, 2},
      {"%i", "0x1F", {{31, 4}}, 1},
      {"%i", "017", {{15, 3}}, 1},
      {"%i", "0", {{""s, 0}}, 1},
      {"%i|", "00|", {{""s, 0}}, -1},
      {"%i", "08", {{0, 0}}, 1},
      {"%x %o %X", "0xff 17 1A", {{255, 5}, {15, 3}, {26, 2}}, 3},
      {"%3d%d", "12345", {{123, 3}, {45, 2}}, 2},
      {"%f", "1.5e3", {{1500.0, 5}}, 1},
      {"%f", "-2.25E-1", {{-0.225, 8}}, 1},
      {"%f%s", "1.e5", {{1.0, 1}, {".e5"s, 3}}, 2},
      // The '.' and the 'e' do not count against the width.
      {"%4f", "12.5e1x", {{125.0, 6}}, 1},
      {"%s", "abc def", {{"abc"s, 3}}, 1},
      {"%3c", "abc def", {{"abc"s, 3}}, 1},
      {"%c%c", "abc def", {{'a', 1}, {'b', 1}}, 2},
      {"%s%s", "a b", {{"a"s, 1}, {""s, 0}}, 2},
      {"%s", " a", {{""s, 0}}, 1},
      {"%p", "1234567890", {{12345678, 8}}, 1},
      {"%s", "42", {{42.0, 2}}, 1},
      {"%n%d", "7", {{0, 0}, {7, 1}}, 2},
      {"a=%d", "b=1", {{0, 0}, {0, 0}}, -1},
      {"%d=%d", "1=x", {{1, 2}, {0, 0}}, 2},
      // At the end of the input a read answers 0 and keeps Index.
      {"%d %d", "5 ", {{5, 2}, {0, 0}}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Format) + " on " + row.Input);
    int index = 0;
    const auto reads = Scanned(row.Format, row.Input, row.Steps, index);
    for (size_t i = 0; i < reads.size(); ++i) {
      SCOPED_TRACE("read " + std::to_string(i));
      // Variants compare by alternative and exact value, so the doubles get no tolerance.
      EXPECT_EQ(reads[i].first, row.Steps[i].Expected);
      EXPECT_EQ(reads[i].second, row.Steps[i].Consumed);
    }
    // A field that does not match still moves Index on: "%d=%d" on "1=x" ends at 2. Literal text
    // that does not match sets Index to -1, as "a=%d" on "b=1" does, and later reads return 0.
    EXPECT_EQ(index, row.Index);
  }
}

TEST(FormatStream, AcceptMatchesWithoutConsuming) {
  String input("abc=5");
  FormatStream stream("abc=%d", FORMAT_SCANNING);
  ScanFrom(input, stream);
  // Accept returns the length matched, or 0. The Scan below still consumes all 5 characters,
  // "abc=" and "5".
  EXPECT_EQ(stream.Accept(Substring("abd")), 0);
  EXPECT_EQ(stream.Accept(Substring("abc")), 3);
  EXPECT_EQ(stream.Accept(Substring("abc=5")), 5);
  int value = 0;
  EXPECT_EQ(stream.Scan(value), 5);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(stream.Index, 1);
}

TEST(FormatStream, WithoutAStreamNothingIsReadOrWritten) {
  FormatStream stream("a%db", FORMAT_PRINTING);
  EXPECT_EQ(stream.Write(1), 0);
  FormatValue value;
  EXPECT_EQ(stream.ReadField(value), 0);
  EXPECT_EQ(stream.Accept(Substring("a")), 0);
  EXPECT_EQ(stream.Index, 0);
  EXPECT_FALSE(stream.IsReadable());
  EXPECT_FALSE(stream.IsWriteable());

  // The literal text comes from the parsed format and needs no bound stream. With one specifier, 1
  // and -1 are out of range and give an empty text.
  EXPECT_EQ(Text(stream.Before(0)), "a");
  EXPECT_EQ(Text(stream.After(0)), "b");
  EXPECT_EQ(stream.After(1).Size, 0);
  EXPECT_EQ(stream.Before(-1).Size, 0);
}

TEST(FormatStream, WriteTextGoesOutsideTheFormat) {
  String out;
  {
    FormatStream stream("<%d>", FORMAT_PRINTING);
    PrintInto(out, stream);
    // WriteText leaves Index alone, so the format's "<" is still due and lands after "head " with
    // the next Write.
    EXPECT_EQ(stream.WriteText(Substring("head ")), 5);
    EXPECT_EQ(stream.Index, 0);
    stream.Write(3);
  }
  EXPECT_EQ(Text(out), "head <3>");
}

TEST(FormatStream, StringStreamSeeksWithinTheTextAndFillsGapsWithZeros) {
  String text("abc");
  FormatStream::StringStream stream(text);
  // The second argument is the origin: -1 for the start, 0 for the current position, 1 for the
  // end, from which the offset counts backwards. A target before the start leaves the position
  // where it was: 3 - 5 = -2 stays at 0, and later 2 - 3 = -1 stays at 2.
  EXPECT_EQ(stream.Seek(5, 1), 0);
  EXPECT_EQ(stream.Seek(-1, -1), 0);
  EXPECT_EQ(stream.Seek(1, 1), 2);
  EXPECT_EQ(stream.Seek(-3, 0), 2);
  EXPECT_EQ(stream.Seek(-1, 0), 1);
  char read[4] = {};
  // From position 1 only "bc" is left. The zeroed array supplies the terminator that std::string
  // relies on below.
  EXPECT_EQ(stream.Read(read, 4), 2);
  EXPECT_EQ(std::string(read), "bc");
  EXPECT_FALSE(stream.IsReadable());
  EXPECT_EQ(stream.Read(read[0]), 0);

  EXPECT_EQ(stream.Seek(6, -1), 6);
  EXPECT_EQ(stream.Write("xy", 2), 2);
  EXPECT_EQ(stream.Position, 8);
  // Three zeros fill the gap from 3 to 5. The length 8 is passed because std::string would
  // otherwise stop at the first of them.
  EXPECT_EQ(Text(text), std::string("abc\0\0\0xy", 8));
  // A write inside the text overwrites in place and keeps everything behind it.
  stream.Seek(1, -1);
  EXPECT_EQ(stream.Write("Z", 1), 1);
  EXPECT_EQ(Text(text), std::string("aZc\0\0\0xy", 8));

  // A String that refers to text it does not own is copied before writing.
  const char constant[] = "const";
  String view;
  view.Assign(constant, 5);
  FormatStream::StringStream over(view);
  EXPECT_EQ(over.Write("C", 1), 1);
  EXPECT_EQ(Text(view), "Const");
  EXPECT_STREQ(constant, "const");
}
