/*
 * Feeds short texts to the date parser and checks both the answer and the values it reports.
 * Recorder is a receiver that owns a parser pointed back at itself, and it joins the reported
 * values into one string, so a table can compare content and order together. Later tests go
 * through Calendar, Interval and Time, which turn the same kind of text into a key or a number of
 * seconds. Several cases pin down partial results, overflow and input out of range.
 */
#include "sorrel/system/date_parser.h"

#include "sorrel/system/time.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace Sorrel::System {
namespace {

using Test::ConsoleCounts;
using Test::ErrorCapture;

int Length(const char* text) { return static_cast<int>(std::char_traits<char>::length(text)); }

// Writes down every value in order: h, m, s for the time, D, W, M, Y for
// day, weekday, month and year.
class Recorder : public DateReceiver {
public:
  Recorder(const char* text) : Rules(this, text, Length(text)) {}

  void Hour(int value) override { Add("h", value); }
  void Minute(int value) override { Add("m", value); }
  void Second(int value) override { Add("s", value); }
  void Day(int value) override { Add("D", value); }
  void Weekday(int value) override { Add("W", value); }
  void Month(int value) override { Add("M", value); }
  void Year(int value) override { Add("Y", value); }

  // Members are built in the order of declaration, so the parser receives its receiver while
  // Values does not exist yet. Values may therefore be reported from Parse on, not from the
  // parser's constructor.
  DateParser Rules;
  std::string Values;

private:
  // The blank goes between entries, not before the first: weekday 1 and then day 5 give "W1 D5".
  void Add(const char* name, int value) {
    Values += (Values.empty() ? "" : " ") + std::string(name) + std::to_string(value);
  }
};

TEST(DateParser, EdgeCasesHold) {
  // Whole is the answer of Parse and is checked apart from Values. A text can fail and still have
  // reported something: "May 5" gives false, yet M5 has reached the receiver.
  struct Case {
    const char* Text;
    bool Whole;
    const char* Values;
  };
  // Day comes before month in the reports even where the text has them the other way round. 6/5/99
  // is read day first, 12/25/2014 month first as 25 can't be a month, and 13/13/2014 fits neither.
  // A missing seconds part is reported as 0, while minute 75 and year 99 pass unchanged.
  const Case cases[] = {
      {"Monday, 5th May 2014 10:30 pm", true, "W1 D5 M5 Y2014 h22 m30 s0"},
      {"2014-05-06", true, "D6 M5 Y2014"},
      {"6.5.2014", true, "D6 M5 Y2014"},
      {"12/25/2014", true, "D25 M12 Y2014"},
      {"6/5/99", true, "D6 M5 Y99"},
      {"13/13/2014", false, ""},
      {"2014-05-06T10:30", false, ""},
      {"12:05 am", true, "h0 m5 s0"},
      {"12:05 pm", true, "h12 m5 s0"},
      {"7:00 PM", true, "h19 m0 s0"},
      {"10:30:15 pm", true, "h22 m30 s15"},
      {"10:30 January", true, "h10 m30 s0"},
      {"0:75", true, "h0 m75 s0"},
      {"1st", true, "D1"},
      {"2nd", true, "D2"},
      {"3rd", true, "D3"},
      {"4th", true, "D4"},
      {"11th", true, "D11"},
      {"12th", true, "D12"},
      {"13th", true, "D13"},
      {"21st", true, "D21"},
      {"22nd", true, "D22"},
      {"11st", false, ""},
      {"5x", false, ""},
      {"Jan 1, 2014", true, "M1 D1 Y2014"},
      {"SAT, DECEMBER", true, "W6 M12"},
      {"sunday", true, "W0"},
      // A day number at the very end is not one.
      {"May 5", false, "M5"},
      {"May fifth", false, "M5"},
      {"", false, ""},
  };
  for (const Case& test : cases) {
    Recorder recorder(test.Text);
    EXPECT_EQ(recorder.Rules.Parse(), test.Whole) << test.Text;
    EXPECT_EQ(recorder.Values, test.Values) << test.Text;
  }
}

TEST(DateParser, CalendarParseAnswersWhetherAnythingWasRecognised) {
  struct Case {
    const char* Text;
    bool Recognised;
    // The key holds the fields as decimal digits: year times 10^14, month times 10^8, day times
    // 10^6, then two digits each for hour, minute and second. "May 5" gives 500000000, the month
    // alone, because the last number is not taken as a day.
    int64_t Key;
  };
  const Case cases[] = {
      {"Monday, 5th May 2014 10:30 pm", true, 201400000505223000},
      {"May 5", true, 500000000},
      {"13/13/2014", false, 0},
      {"sunday", false, 0},
      {"", false, 0},
  };
  for (const Case& test : cases) {
    // The calendar starts from a real time, so a key of 0 shows that Parse drops the old fields
    // even when it recognises nothing.
    Calendar calendar = Calendar(Time(1420459509));
    EXPECT_EQ(calendar.Parse(test.Text, Length(test.Text)), test.Recognised) << test.Text;
    EXPECT_EQ(calendar.Key(), test.Key) << test.Text;
  }
  const char* text = "2014-05-06 10:30";
  EXPECT_EQ(Calendar(text, Length(text)).Key(), 201400000506103000);
}

TEST(DateParser, IntervalParseAddsUpTheTimeInThirtyTwoBits) {
  struct Case {
    const char* Text;
    bool Positive;
    int32_t Seconds;
  };
  // 1:30:15 is 3600 + 1800 + 15 = 5415 seconds. 99999999 minutes are 5999999940 seconds, which
  // less 2^32 leaves 1705032644. 35791395 minutes are 2147483700 seconds, which wrap to a negative
  // number, so the answer is false.
  const Case cases[] = {
      {"1:30:15", true, 5415},
      {"2014", false, 0},
      {"0:99999999", true, 1705032644},
      {"0:35791395", false, -2147483596},
      {"", false, 0},
  };
  for (const Case& test : cases) {
    // Both fields start out nonzero, so the checks show that Parse replaces them instead of adding
    // to them, on failure too.
    Interval interval(77);
    interval.Microseconds = 5;
    EXPECT_EQ(interval.Parse(test.Text, Length(test.Text)), test.Positive) << test.Text;
    EXPECT_EQ(interval.Seconds, test.Seconds) << test.Text;
    EXPECT_EQ(interval.Microseconds, 0) << test.Text;
  }
}

TEST(DateParser, TimeFromTextNeedsAYear) {
  Time time(5);
  EXPECT_FALSE(time.Construct("10:30", 5));
  // A text without a year leaves the old value alone. The date below gives midnight UTC of that
  // day, 1399334400.
  EXPECT_EQ(time.Seconds, 5);
  EXPECT_FALSE(time.Construct(nullptr, 0));
  EXPECT_TRUE(time.Construct("2014-05-06", 10));
  EXPECT_EQ(time.Seconds, 1399334400);
}

TEST(DateParser, AnAmHourOfThirteenAssertsAndIsReportedAsItIs) {
  ConsoleCounts counts;
  ErrorCapture capture;
  // Failing the assertion does not stop the parse: the hour is still reported, as 13, and the
  // answer stays true.
  Recorder recorder("13:00 am");
  EXPECT_TRUE(recorder.Rules.Parse());
  EXPECT_EQ(recorder.Values, "h13 m0 s0");
  EXPECT_EQ(counts.Assertions(), 1);
  EXPECT_NE(capture.Text().find("hour < 12\n"), std::string::npos);
}

TEST(DateParser, DigitRunsOfAnyLengthWrap) {
  Recorder minutes("10:1234567890123456789012345678901234567890");
  EXPECT_TRUE(minutes.Rules.Parse());
  // The run is cut to its low 32 bits and read as a signed number, which is how a row of forty
  // digits ends up negative.
  EXPECT_EQ(minutes.Values, "h10 m-834729262 s0");
  Recorder seconds("1:2:1234567890123456789012345678901234567890");
  EXPECT_TRUE(seconds.Rules.Parse());
  EXPECT_EQ(seconds.Values, "h1 m2 s-834729262");
}

TEST(DateParser, MessagesGoToTheReceiver) {
  Recorder recorder("x");
  EXPECT_EQ(recorder.Rules.Messages, &recorder);
  EXPECT_EQ(recorder.Rules.Receiver, &recorder);
}

} // namespace
} // namespace Sorrel::System
