#include "sorrel/system/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Sorrel::System {
namespace {

Calendar Make(int day, int month, int year, int hour = 0, int minute = 0, int second = 0) {
  Calendar calendar;
  calendar.Day = day;
  calendar.Month = month;
  calendar.Year = year;
  calendar.Hour = hour;
  calendar.Minute = minute;
  calendar.Second = second;
  return calendar;
}

Calendar WithSpan(Calendar calendar, int64_t ticks, int32_t perSecond) {
  calendar.Ticks = ticks;
  calendar.TicksPerSecond = perSecond;
  return calendar;
}

std::string Text(const String& string) { return std::string(string.Data, string.Size); }

TEST(Calendar, PrintWritesOverTheTextFromItsStart) {
  String string("a text longer than the date that is written over it");
  Make(5, 5, 2014, 10, 20, 30).Print(string);
  EXPECT_EQ(Text(string), "Mon May 05 2014 10:20:30 AM");
  EXPECT_EQ(string.Data[string.Size], '\0');

  // Fields out of range carry over, with the weekday of the day reached.
  Make(31, 4, 2014, 24).Print(string, "%A %d %B %Y %H:%M");
  EXPECT_EQ(Text(string), "Friday 02 May 2014 00:00");

  // Text it does not own is copied into a buffer of its own first.
  const char referred[] = "referred";
  String view;
  view.Assign(referred, 8);
  Make(1, 1, 2000).Print(view, "%Y");
  EXPECT_EQ(Text(view), "2000");
  EXPECT_STREQ(referred, "referred");

  // A text longer than the buffer leaves nothing.
  String small;
  std::string format;
  for (int index = 0; index < 40; ++index)
    format += "%Y";
  Make(1, 1, 2000).Print(small, format.c_str());
  EXPECT_EQ(small.Size, 0);
}

TEST(Calendar, ConstructTakesTheUtcFieldsAndKeepsThemOnFailure) {
  Calendar calendar(Time(1420459509));
  EXPECT_EQ(calendar.Key(), Make(5, 1, 2015, 12, 5, 9).Key());
  calendar.Ticks = 7;
  const int64_t beyond = INT64_MAX;
  EXPECT_FALSE(calendar.Construct(&beyond));
  EXPECT_FALSE(calendar.Construct(nullptr));
  EXPECT_EQ(calendar.Key(), Make(5, 1, 2015, 12, 5, 9).Key());

  Calendar copy = WithSpan(Make(1, 2, 3, 4, 5, 6), 99, 1);
  EXPECT_TRUE(copy.Assign(calendar));
  EXPECT_EQ(copy.Key(), calendar.Key());
  EXPECT_EQ(copy.Ticks, 99);

  Time time;
  EXPECT_FALSE(time.Construct(Make(1, 1, INT32_MIN)));
  EXPECT_EQ(time.Seconds, 0);
}

TEST(Calendar, TickSpansCountTheFollowingMonthsAndYears) {
  // From 1 March 2014: 306 days left in the year (10 months), 2015 has 365
  // days and 2016 366.
  const Calendar march = Make(1, 3, 2014);
  const int64_t day = 86400;
  struct Case {
    const char* Name;
    Calendar Span;
    double Years;
    double Months;
  };
  const Case cases[] = {
      // 45 days: March whole, then 14 of April's 30.
      {"inside the year", WithSpan(march, 45 * day * 1000, 1000), 45 / 365.0, 1 + 14 / 30.0},
      // 306 + 365 + 100 days: the rest of 2014, 2015, then January,
      // February (29 days), March and 9 days of April 2016.
      {"two years on", WithSpan(march, (306 + 365 + 100) * day, 1), 10 / 12.0 + 1 + 100 / 366.0,
       10 + 12 + 3 + 9 / 30.0},
      {"to the end of the year", WithSpan(march, 306 * day, 1), 10 / 12.0, 10},
      {"no ticks", WithSpan(march, 0, 1000), 0, 0},
      {"no ticks per second", WithSpan(march, 45 * day, 0), 0, 0},
      {"negative ticks per second", WithSpan(march, 45 * day, -1), 0, 0},
  };
  for (const Case& test : cases) {
    EXPECT_DOUBLE_EQ(test.Span.TickYears(), test.Years) << test.Name;
    EXPECT_DOUBLE_EQ(test.Span.TickMonths(), test.Months) << test.Name;
  }

  // Without spans the span differences are the plain ones; with them,
  // shortened. From 1 January 2012: 12 + 12 + 2 months.
  const Calendar other = Make(1, 1, 2012);
  EXPECT_DOUBLE_EQ(march.YearsSince(other), 26 / 12.0);
  EXPECT_DOUBLE_EQ(march.SpanYearsSince(other), march.YearsSince(other));
  EXPECT_DOUBLE_EQ(march.SpanMonthsSince(other), march.MonthsSince(other));
  EXPECT_DOUBLE_EQ(other.SpanMonthsSince(march), -26.0);
  const Calendar spanned = cases[0].Span;
  EXPECT_DOUBLE_EQ(spanned.SpanYearsSince(other), 26 / 12.0 - 45 / 365.0);
  EXPECT_DOUBLE_EQ(spanned.SpanMonthsSince(other), 26 - (1 + 14 / 30.0));
  EXPECT_DOUBLE_EQ(other.SpanMonthsSince(spanned), -26 + (1 + 14 / 30.0));
}

TEST(Calendar, DifferencesOverBillionsOfYearsAnswerAtOnce) {
  const Calendar ordinary = Make(1, 1, 2014);

  // Year x 10000 wraps to -10000 in 32 bits, so by Key this calendar comes
  // first: its rest of the year and nothing more.
  const Calendar last = Make(1, 1, INT32_MAX);
  EXPECT_EQ(last.Key(), -10000 * INT64_C(10000000000) + 100000000 + 1000000);
  EXPECT_EQ(last.SecondsSince(ordinary), -365 * 86400);
  EXPECT_DOUBLE_EQ(last.MinutesSince(ordinary), -365 * 1440.0);
  EXPECT_DOUBLE_EQ(last.HoursSince(ordinary), -365 * 24.0);
  EXPECT_DOUBLE_EQ(last.DaysSince(ordinary), -365.0);
  EXPECT_DOUBLE_EQ(last.WeeksSince(ordinary), -365 / 7.0);
  EXPECT_DOUBLE_EQ(last.MonthsSince(ordinary), -12.0);
  EXPECT_DOUBLE_EQ(last.YearsSince(ordinary), -1.0);

  // This one's Key stays above: the years between are summed, 2.1 billion
  // of them, the Gregorian average of 365.2425 days each.
  const int32_t far = 2147268899;
  const Calendar distant = Make(1, 1, far);
  ASSERT_GT(distant.Key(), ordinary.Key());
  const double years = far - 2014.0;
  EXPECT_DOUBLE_EQ(distant.YearsSince(ordinary), years);
  EXPECT_DOUBLE_EQ(distant.MonthsSince(ordinary), 12 * years);
  EXPECT_NEAR(distant.DaysSince(ordinary) / years, 365.2425, 1e-6);
  EXPECT_DOUBLE_EQ(ordinary.DaysSince(distant), -distant.DaysSince(ordinary));
  EXPECT_EQ(static_cast<double>(distant.SecondsSince(ordinary)), distant.DaysSince(ordinary) * 86400);

  // The longest tick span, nearly 300 billion years.
  const Calendar longest = WithSpan(ordinary, INT64_MAX, 1);
  const double average = 365.2425 * 86400;
  EXPECT_NEAR(longest.TickYears() / (static_cast<double>(INT64_MAX) / average), 1, 1e-9);
  EXPECT_NEAR(longest.TickMonths() / (12 * static_cast<double>(INT64_MAX) / average), 1, 1e-9);
}

TEST(Calendar, ExtremeFieldsStayDefined) {
  const int32_t values[] = {INT32_MIN, -1, 0, 13, INT32_MAX};
  for (int32_t value : values) {
    Calendar calendar = WithSpan(Make(value, value, value, value, value, value), INT64_MAX, 1);
    const Calendar other = WithSpan(Make(1, 1, 2014), INT64_MIN, 1);
    calendar.Key();
    calendar.SecondsElapsed();
    calendar.MonthsRemaining();
    calendar.SpanYearsSince(other);
    calendar.SpanMonthsSince(other);
    other.SpanMonthsSince(calendar);
    calendar.SecondsSince(other);
    String printed;
    calendar.Print(printed);
    Time time;
    time.Construct(calendar);
  }
}

} // namespace
} // namespace Sorrel::System
