/*
 * Checks the arithmetic, conversions and printing of Time, Calendar and Interval, mostly at the
 * edges: leap years, wrapping widths, failed conversions and extreme years. Small helpers build
 * the inputs and turn results into text, so one table can hold several types and one loop can
 * compare them. An instant passes between Time, Calendar and the C library's tm record by several
 * routes that have to agree. Those routes work in UTC whatever zone is set, and only LocalTime
 * follows the zone. A failed conversion leaves a Calendar's fields alone but leaves a Time at 0.
 */
#include "sorrel/system/time.h"

#include "support/time_zone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace Sorrel::System {
namespace {

using Test::TimeZone;

// Sets the fields as given, without a range check, so tests can pass hour 24, month 13 or an
// extreme year. The tick fields keep their defaults.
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

// Adds a span that starts at the calendar and lasts ticks / perSecond seconds.
Calendar WithSpan(Calendar calendar, int64_t ticks, int32_t perSecond) {
  calendar.Ticks = ticks;
  calendar.TicksPerSecond = perSecond;
  return calendar;
}

// Every result as text, so that one table holds them all; reals to 12
// digits, which the order of additions does not reach.
std::string Shown(bool value) { return value ? "true" : "false"; }
// Narrower integers are passed as int64_t{...}, because a plain int converts equally well to bool,
// int64_t and double and the call would be ambiguous.
std::string Shown(int64_t value) { return std::to_string(value); }
std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.12g", value);
  return text;
}
// Size decides the length, not the terminator, and a null Data is replaced before std::string sees
// it.
std::string Shown(const String& value) {
  return std::string(value.Data ? value.Data : "", value.Size);
}
// Both fields are shown as stored, with no carry between them, so a mixed sign stays visible.
std::string Shown(const Interval& value) {
  return std::to_string(value.Seconds) + " s " + std::to_string(value.Microseconds) + " us";
}
std::string Shown(const Time& value) {
  return std::to_string(value.Seconds) + " s " + std::to_string(value.Milliseconds) + " ms";
}

// Works on a copy, so that += can stand inside a table row.
Time Plus(Time time, const Interval& interval) {
  time += interval;
  return time;
}

// Sets Microseconds directly, so a full second or a negative part reaches the operators without
// first being carried into Seconds.
Interval Micro(int32_t seconds, int32_t microseconds) {
  Interval interval(seconds);
  interval.Microseconds = microseconds;
  return interval;
}

// Returns the Time as Construct left it, also on failure, and passes the success on through
// result.
Time Constructed(Time time, const Calendar& calendar, bool& result) {
  result = time.Construct(calendar);
  return time;
}

String PrintedOver(const char* text, const Calendar& calendar) {
  String string(text);
  calendar.Print(string);
  return string;
}

TEST(TimeAndCalendar, EdgeCasesHold) {
  const Calendar newYear2014 = Make(1, 1, 2014), newYearsEve2013 = Make(31, 12, 2013);
  const Calendar moment = Make(5, 5, 2014, 10, 20, 30);
  // The seconds differ by 2 and the milliseconds by 100 - 900 = -800, so the difference is
  // expected as 2 s -800000 us, together 1.2 s. Either order of the operands gives this same
  // result.
  const Time early(10, 900), late(12, 100);
  // Starts as true, and the Time below as 99 s 9 ms, so the failed conversion has to change both.
  // The call must come before the table, which reads constructed.
  bool constructed = true;
  const Time fromEmpty = Constructed(Time(99, 9), Calendar(), constructed);
  struct Case {
    const char* Name;
    std::string Actual;
    std::string Expected;
  };
  // A Key reads as decimal digits: the year, four zeros, then two digits each for month, day,
  // hour, minute and second. Milliseconds are kept in 16 bits with no carry into Seconds: 65000 +
  // 1000 gives 66000 - 65536 = 464, and 100 - 200 gives 65436. An Interval keeps the low 32 bits
  // of the seconds, so 2^32 + 5 comes out as 5. Month 13 answers 30 days instead of failing.
  const Case cases[] = {
      {"IsLeapYear 2000", Shown(Calendar::IsLeapYear(2000)), "true"},
      {"IsLeapYear 2012", Shown(Calendar::IsLeapYear(2012)), "true"},
      {"IsLeapYear 1900", Shown(Calendar::IsLeapYear(1900)), "false"},
      {"IsLeapYear 2013", Shown(Calendar::IsLeapYear(2013)), "false"},
      {"IsLeapYear 0", Shown(Calendar::IsLeapYear(0)), "false"},
      {"IsLeapYear -4", Shown(Calendar::IsLeapYear(-4)), "true"},
      {"IsLeapYear -1", Shown(Calendar::IsLeapYear(-1)), "false"},
      {"IsLeapYear -100", Shown(Calendar::IsLeapYear(-100)), "false"},
      {"DaysInMonth 2 1900", Shown(int64_t{Calendar::DaysInMonth(2, 1900)}), "28"},
      {"DaysInMonth 2 2000", Shown(int64_t{Calendar::DaysInMonth(2, 2000)}), "29"},
      {"DaysInMonth 13 2000", Shown(int64_t{Calendar::DaysInMonth(13, 2000)}), "30"},
      {"DaysInYear 2012", Shown(int64_t{Calendar::DaysInYear(2012)}), "366"},
      {"SecondsElapsed 15 Mar 2014 12:00", Shown(Make(15, 3, 2014, 12).SecondsElapsed()),
       Shown(double((31 + 28 + 14) * 86400 + 43200))},
      {"MonthsElapsed 15 Mar 2014 12:00", Shown(Make(15, 3, 2014, 12).MonthsElapsed()),
       Shown(2 + 14 / 31.0 + 0.5 / 31.0)},
      {"DaysSince over New Year", Shown(newYear2014.DaysSince(newYearsEve2013)), "1"},
      {"DaysSince over New Year, reversed", Shown(newYearsEve2013.DaysSince(newYear2014)), "-1"},
      // Years -5 to 4: year 0 does not leap, -4 and 4 do.
      {"DaysSince across year 0", Shown(Make(1, 1, 5).DaysSince(Make(1, 1, -5))), "3652"},
      {"WeeksSince 2012 to 2014", Shown(newYear2014.WeeksSince(Make(1, 1, 2012))),
       Shown((366 + 365) / 7.0)},
      {"Key above a second earlier", Shown(moment.Key() > Make(5, 5, 2014, 10, 20, 29).Key()),
       "true"},
      {"Key below the next day", Shown(moment.Key() < Make(6, 5, 2014).Key()), "true"},
      {"Key digits", Shown(moment.Key()), "201400000505102030"},
      {"Time difference", Shown(late - early), "2 s -800000 us"},
      {"Time difference, reversed", Shown(early - late), "2 s -800000 us"},
      {"Interval from two Times", Shown(Interval(early, late)), "2 s -800000 us"},
      {"Time difference of equal Times", Shown(early - early), "0 s 0 us"},
      {"Time difference keeps 32 bits", Shown(Time((int64_t{1} << 32) + 5) - Time(0)), "5 s 0 us"},
      {"+= without carry", Shown(Plus(Time(7, 800), Micro(0, 500000))), "7 s 1300 ms"},
      {"+= wraps Milliseconds", Shown(Plus(Time(7, 65000), Micro(1, 1000000))), "8 s 464 ms"},
      {"+= of a negative interval", Shown(Plus(Time(7, 100), Micro(-1, -200000))), "6 s 65436 ms"},
      {"WeekdayName 0", Shown(Time(0).WeekdayName()), "Thursday"},
      {"MonthName 0", Shown(Time(0).MonthName()), "January"},
      {"Construct empty Calendar", Shown(constructed), "false"},
      {"Construct empty Calendar leaves 0", Shown(fromEmpty), "0 s 0 ms"},
      {"Print empty Calendar", Shown(PrintedOver("kept", Calendar())), "kept"},
  };
  for (const Case& test : cases)
    EXPECT_EQ(test.Actual, test.Expected) << test.Name;
}

// Print of a Time appends, while Print of a Calendar writes over the text, so "at " has to
// survive. The 999 milliseconds neither appear nor round the second up.
TEST(Time, PrintAppendsTheUtcTimeOnTheTwelveHourClock) {
  struct Case {
    int64_t Seconds;
    const char* Expected;
  };
  // Hours 0 and 12 both print as 12 and differ only in AM and PM: the second time of 2015 is 43200
  // seconds after the first, and 3600 more give 01:05:09 PM. -1 is the last second before the
  // epoch.
  const Case cases[] = {
      {0, "Thu Jan 01 1970 12:00:00 AM"},
      {1420416309, "Mon Jan 05 2015 12:05:09 AM"},
      {1420459509, "Mon Jan 05 2015 12:05:09 PM"},
      {1420463109, "Mon Jan 05 2015 01:05:09 PM"},
      {-1, "Wed Dec 31 1969 11:59:59 PM"},
      // No calendar: no names, every reading 0.
      {INT64_MAX, "  00 0000 12:00:00 AM"},
  };
  for (const Case& test : cases) {
    String printed("at ");
    Time(test.Seconds, 999).Print(printed);
    EXPECT_EQ(Shown(printed), std::string("at ") + test.Expected) << test.Seconds;
  }
}

TEST(Time, ReadingsAreUtcAndZeroWithoutACalendar) {
  const Time time(1420459509);
  EXPECT_EQ(time.Hour(), 12);
  EXPECT_EQ(time.Minute(), 5);
  EXPECT_EQ(time.Second(), 9);
  EXPECT_EQ(time.Day(), 5);
  EXPECT_EQ(time.Year(), 2015);
  // This count reaches a year that the int in the C library's record cannot hold, so there is no
  // calendar to read from.
  const Time beyond(INT64_MAX);
  EXPECT_EQ(beyond.Hour() + beyond.Minute() + beyond.Second() + beyond.Day() + beyond.Year(), 0);
  EXPECT_EQ(Shown(beyond.WeekdayName()), "");
  EXPECT_EQ(Shown(beyond.MonthName()), "");
}

TEST(Time, SumsAndDifferencesWrapAtTheirWidths) {
  EXPECT_EQ(Shown(Plus(Time(INT64_MAX), Interval(1))), Shown(Time(INT64_MIN)));
  Time time(INT64_MIN, 3);
  // One second below INT64_MIN wraps to INT64_MAX, and 3 - 4 milliseconds wraps to 65535 without
  // borrowing a second.
  time -= Micro(1, 4000);
  EXPECT_EQ(Shown(time), Shown(Time(INT64_MAX, 65535)));
  EXPECT_EQ(Shown(Time(5, 10) - Micro(2, 20000)), "3 s 65526 ms");
  // The true difference is 2^64 - 1 seconds. Its low 32 bits are all ones, which read as -1.
  EXPECT_EQ(Shown(Time(INT64_MAX) - Time(INT64_MIN)), "-1 s 0 us");
}

TEST(Time, ComparisonsTakeSecondsThenMilliseconds) {
  // Milliseconds count forward from the second even before the epoch, so -1 s 999 ms lies one
  // millisecond before 0. They decide only when the seconds are equal.
  EXPECT_TRUE(Time(-1, 999) < Time(0, 0));
  EXPECT_TRUE(Time(4, 1) > Time(4, 0));
  EXPECT_FALSE(Time(4, 1) < Time(4, 1));
  EXPECT_TRUE(Time(4, 1) == Time(4, 1));
  EXPECT_TRUE(Time(4, 1) != Time(4, 2));
}

TEST(Time, GmTimeAndLocalTimeFillTheCallersRecord) {
  // The rule puts the zone an hour ahead of UTC, with summer time from the last Sunday of March to
  // the last Sunday of October. The instant is 6 May 2014 10:30 UTC, so the local hour is 12.
  const TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const int64_t seconds = 1399372200;
  std::tm utc{}, local{};
  EXPECT_EQ(Time::GmTime(&seconds, &utc), &utc);
  EXPECT_EQ(Time::LocalTime(&seconds, &local), &local);
  EXPECT_EQ(utc.tm_hour, 10);
  EXPECT_EQ(local.tm_hour, 12);
  EXPECT_EQ(utc.tm_wday, 2);
  Calendar calendar;
  // The record's fields are taken as they stand, with no zone applied, so the local 12:30 stays
  // 12:30. Only the bases change: tm counts months from 0 and years from 1900.
  EXPECT_TRUE(calendar.Construct(local));
  EXPECT_EQ(Shown(int64_t{calendar.Key()}), "201400000506123000");

  const int64_t beyond = INT64_MAX;
  EXPECT_EQ(Time::GmTime(&beyond, &utc), nullptr);
  EXPECT_EQ(Time::LocalTime(&beyond, &local), nullptr);
  EXPECT_EQ(Time::GmTime(nullptr, &utc), nullptr);
  EXPECT_EQ(Time::GmTime(&seconds, nullptr), nullptr);
}

// Zones given as rules need no zone data. The last keeps daylight-saving time
// all year but the evening of 31 December.
struct Zone {
  // Offsets in these rules count hours west of UTC: CET-1 is one hour ahead and EST5 five behind.
  const char* Rule;
  // The local hour at 10:30 UTC on 6 May 2014.
  int LocalHour;
};

class TimeInZone : public testing::TestWithParam<Zone> {};

// Brings one instant in as text and as a Calendar and takes it back out. A route that used local
// time by mistake would pass under UTC0, but be 2 or 4 hours off in the other zones.
TEST_P(TimeInZone, EverythingButLocalTimeIsUtc) {
  const TimeZone zone(GetParam().Rule);
  Time now;
  EXPECT_TRUE(now.Construct());
  // The clock can tick between the two readings, so they may differ by up to 2 seconds.
  EXPECT_NEAR(static_cast<double>(now.Seconds), static_cast<double>(std::time(nullptr)), 2);
  EXPECT_EQ(now.Milliseconds, 0);

  String printed;
  Make(5, 5, 2014, 10, 20, 30).Print(printed);
  EXPECT_EQ(Shown(printed), "Mon May 05 2014 10:20:30 AM");

  const char* text = "6 May 2014 10:30";
  Time parsed;
  EXPECT_TRUE(parsed.Construct(text, static_cast<int>(std::char_traits<char>::length(text))));
  EXPECT_EQ(parsed.Seconds, 1399372200);
  Time fromCalendar;
  EXPECT_TRUE(fromCalendar.Construct(Make(6, 5, 2014, 10, 30)));
  EXPECT_EQ(fromCalendar.Seconds, 1399372200);
  const Calendar back(fromCalendar);
  EXPECT_EQ(back.Key(), Make(6, 5, 2014, 10, 30).Key());

  std::tm local{};
  ASSERT_NE(Time::LocalTime(&parsed.Seconds, &local), nullptr);
  EXPECT_EQ(local.tm_hour, GetParam().LocalHour);
}

// At 10:30 UTC the second zone adds its hour and a summer hour to read 12, and the third takes off
// five hours and gives one back to read 6.
INSTANTIATE_TEST_SUITE_P(Zones, TimeInZone,
                         testing::Values(Zone{"UTC0", 10}, Zone{"CET-1CEST,M3.5.0,M10.5.0/3", 12},
                                         Zone{"EST5EDT,0/0,J365/25", 6}));

TEST(Calendar, PrintWritesOverTheTextFromItsStart) {
  String string("a text longer than the date that is written over it");
  Make(5, 5, 2014, 10, 20, 30).Print(string);
  EXPECT_EQ(Shown(string), "Mon May 05 2014 10:20:30 AM");
  EXPECT_EQ(string.Data[string.Size], '\0');

  // Fields out of range carry over, with the weekday of the day reached.
  Make(31, 4, 2014, 24).Print(string, "%A %d %B %Y %H:%M");
  // April has 30 days, so day 31 is 1 May, and hour 24 moves that on to 2 May at 00:00.
  EXPECT_EQ(Shown(string), "Friday 02 May 2014 00:00");

  // Text it does not own is copied into a buffer of its own first.
  const char referred[] = "referred";
  String view;
  view.Assign(referred, 8);
  Make(1, 1, 2000).Print(view, "%Y");
  EXPECT_EQ(Shown(view), "2000");
  EXPECT_STREQ(referred, "referred");

  // A text longer than the buffer leaves nothing.
  String small;
  std::string format;
  // Forty years of four digits come to 160 characters.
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

  // Assign copies the date and time only. The span stays the target's own, so Ticks is still 99
  // and not 7.
  Calendar copy = WithSpan(Make(1, 2, 3, 4, 5, 6), 99, 1);
  EXPECT_TRUE(copy.Assign(calendar));
  EXPECT_EQ(copy.Key(), calendar.Key());
  EXPECT_EQ(copy.Ticks, 99);

  Time time;
  // The year in a tm counts from 1900, and INT32_MIN - 1900 does not fit an int.
  EXPECT_FALSE(time.Construct(Make(1, 1, INT32_MIN)));
  EXPECT_EQ(time.Seconds, 0);
}

namespace {

// The calendar of an instant, its calendar taken from the C library's record,
// and the Time readings, as one text each; a calendar starts as 5 January
// 2015 12:05:09, which a failed conversion keeps.
struct InstantBrokenDown {
  std::string Calendar;
  std::string Record;
  std::string Readings;
};

// Takes the calendar by reference, so its fields are read after the caller's Construct has run,
// whatever the order in which the arguments are evaluated. Numbers are not padded: 2015-1-5
// 12:5:9.
std::string CalendarFields(bool converted, const Calendar& calendar) {
  return Shown(converted) + " " + std::to_string(calendar.Year) + "-" +
         std::to_string(calendar.Month) + "-" + std::to_string(calendar.Day) + " " +
         std::to_string(calendar.Hour) + ":" + std::to_string(calendar.Minute) + ":" +
         std::to_string(calendar.Second);
}

// Breaks one instant down by three routes. The route through a record can fail in two ways: GmTime
// gives no record, or it gives one whose year a Calendar cannot hold, and then the starting fields
// remain.
InstantBrokenDown BreakDownInstant(int64_t seconds) {
  InstantBrokenDown broken;
  Calendar calendar = Make(5, 1, 2015, 12, 5, 9);
  broken.Calendar = CalendarFields(calendar.Construct(&seconds), calendar);
  std::tm record{};
  if (Time::GmTime(&seconds, &record)) {
    Calendar fromRecord = Make(5, 1, 2015, 12, 5, 9);
    broken.Record = CalendarFields(fromRecord.Construct(record), fromRecord);
  } else {
    broken.Record = "no record";
  }
  const Time time(seconds);
  broken.Readings = std::to_string(time.Year()) + " " + std::to_string(time.Day()) + " " +
                    std::to_string(time.Hour()) + ":" + std::to_string(time.Minute()) + ":" +
                    std::to_string(time.Second()) + " [" + Shown(time.MonthName()) + " " +
                    Shown(time.WeekdayName()) + "]";
  return broken;
}

} // namespace

TEST(Calendar, InstantsOfYearsBeyondTheFieldsHaveNoCalendar) {
  // The C library breaks down the years from INT_MIN + 1900 to
  // INT_MAX + 1900; the fields hold those up to INT32_MAX.
  const std::string kept = "false 2015-1-5 12:5:9";
  const std::string none = "0 0 0:0:0 [ ]";
  struct Case {
    const char* Name;
    int64_t Seconds;
    InstantBrokenDown Expected;
  };
  // At the top, year INT32_MAX + 1 still has a record but no Calendar. At the bottom the record
  // gives out first: its earliest year, -2147483648 + 1900 = -2147481748, is well within the
  // fields. Seconds on both sides of these two limits show that neither is off by one.
  const Case cases[] = {
      {"last second of year INT32_MAX", INT64_C(67767976233532799),
       {"true 2147483647-12-31 23:59:59", "true 2147483647-12-31 23:59:59",
        "2147483647 31 23:59:59 [December Tuesday]"}},
      {"first second of year INT32_MAX + 1", INT64_C(67767976233532800), {kept, kept, none}},
      {"last second the C library breaks down", INT64_C(67768036191676799), {kept, kept, none}},
      {"first second the C library breaks down", INT64_C(-67768040609740800),
       {"true -2147481748-1-1 0:0:0", "true -2147481748-1-1 0:0:0",
        "-2147481748 1 0:0:0 [January Thursday]"}},
      {"a second before it", INT64_C(-67768040609740801), {kept, "no record", none}},
  };
  for (const Case& test : cases) {
    const InstantBrokenDown broken = BreakDownInstant(test.Seconds);
    EXPECT_EQ(broken.Calendar, test.Expected.Calendar) << test.Name;
    EXPECT_EQ(broken.Record, test.Expected.Record) << test.Name;
    EXPECT_EQ(broken.Readings, test.Expected.Readings) << test.Name;
  }
}

TEST(Calendar, TickSpansCountTheFollowingMonthsAndYears) {
  // From 1 March 2014: 306 days left in the year (10 months), 2015 has 365
  // days and 2016 366.
  const Calendar march = Make(1, 3, 2014);
  // The products need 64 bits: 45 days at 1000 ticks per second are already 3,888,000,000 ticks.
  const int64_t day = 86400;
  struct Case {
    const char* Name;
    Calendar Span;
    double Years;
    double Months;
  };
  // The change of method shows in the numbers: 306 days from 1 March are 10 / 12 of a year, not
  // 306 / 365. From 15 February, half of the month is left, which with ten whole months gives
  // 10.5. A second less is counted from 1 February instead: ten months take 303 days, and 17 days
  // less a second fall in December. No ticks, or a rate of 0 or below, gives 0.
  const Case cases[] = {
      // 45 days: March whole, then 14 of April's 30.
      {"inside the year", WithSpan(march, 45 * day * 1000, 1000), 45 / 365.0, 1 + 14 / 30.0},
      // 306 + 365 + 100 days: the rest of 2014, 2015, then January,
      // February (29 days), March and 9 days of April 2016.
      {"two years on", WithSpan(march, (306 + 365 + 100) * day, 1), 10 / 12.0 + 1 + 100 / 366.0,
       10 + 12 + 3 + 9 / 30.0},
      {"to the end of the year", WithSpan(march, 306 * day, 1), 10 / 12.0, 10},
      // Below the rest of the year, months count from the first of the
      // calendar's month and years are the year's fraction; from the rest of
      // the year on, the day counts. From 15 February 2014, 320 days are
      // left.
      {"a second short of the year's rest", WithSpan(Make(15, 2, 2014), 320 * day - 1, 1),
       (320 * day - 1) / (365.0 * day), 10 + (17 * day - 1) / (31.0 * day)},
      {"the year's rest from mid-month", WithSpan(Make(15, 2, 2014), 320 * day, 1), 10.5 / 12,
       10.5},
      {"two days from the last of January", WithSpan(Make(31, 1, 2014), 2 * day, 1), 2 / 365.0,
       2 / 31.0},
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
  // The 45-day span brings the two calendars closer from either side: about 1.47 months come off
  // 26 seen from the later one, and are added to -26 seen from the earlier one.
  const Calendar spanned = cases[0].Span;
  EXPECT_DOUBLE_EQ(spanned.SpanYearsSince(other), 26 / 12.0 - 45 / 365.0);
  EXPECT_DOUBLE_EQ(spanned.SpanMonthsSince(other), 26 - (1 + 14 / 30.0));
  EXPECT_DOUBLE_EQ(other.SpanMonthsSince(spanned), -26 + (1 + 14 / 30.0));
}

// No time limit is asserted. A method that stepped through the years one by one could still give
// the right answers, but would stall here.
TEST(Calendar, DifferencesOverBillionsOfYearsAnswerAtOnce) {
  const Calendar ordinary = Make(1, 1, 2014);

  // Year x 10000 wraps to -10000 in 32 bits, so by Key this calendar comes
  // first: its rest of the year and nothing more.
  const Calendar last = Make(1, 1, INT32_MAX);
  // The month weighs 10^8 and the day 10^6, which gives the last two terms.
  EXPECT_EQ(last.Key(), -10000 * INT64_C(10000000000) + 100000000 + 1000000);
  // The year is odd and so has 365 days, and the result is negative because this calendar sorts
  // first.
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
  // Here Year x 10000 wraps to 2147477296, just under the 32-bit limit, and so stays above 2014 x
  // 10000. The signs expected below depend on this order.
  ASSERT_GT(distant.Key(), ordinary.Key());
  const double years = far - 2014.0;
  EXPECT_DOUBLE_EQ(distant.YearsSince(ordinary), years);
  EXPECT_DOUBLE_EQ(distant.MonthsSince(ordinary), 12 * years);
  EXPECT_NEAR(distant.DaysSince(ordinary) / years, 365.2425, 1e-6);
  EXPECT_DOUBLE_EQ(ordinary.DaysSince(distant), -distant.DaysSince(ordinary));
  EXPECT_EQ(static_cast<double>(distant.SecondsSince(ordinary)),
            distant.DaysSince(ordinary) * 86400);

  // The longest tick span, nearly 300 billion years.
  const Calendar longest = WithSpan(ordinary, INT64_MAX, 1);
  const double average = 365.2425 * 86400;
  // The results are compared as ratios, since a fixed tolerance would mean little at this size.
  EXPECT_NEAR(longest.TickYears() / (static_cast<double>(INT64_MAX) / average), 1, 1e-9);
  EXPECT_NEAR(longest.TickMonths() / (12 * static_cast<double>(INT64_MAX) / average), 1, 1e-9);
}

// Nothing is compared: the test passes when the calls return. An overflow would show as a crash,
// or in a build that checks for undefined behaviour.
TEST(Calendar, ExtremeFieldsStayDefined) {
  const int32_t values[] = {INT32_MIN, -1, 0, 13, INT32_MAX};
  for (int32_t value : values) {
    // One value fills all six fields, so bad months, days and hours meet in one calendar, and the
    // two spans take opposite ends of int64_t.
    Calendar calendar = WithSpan(Make(value, value, value, value, value, value), INT64_MAX, 1);
    const Calendar other = WithSpan(Make(1, 1, 2014), INT64_MIN, 1);
    calendar.Key();
    calendar.SecondsElapsed();
    calendar.MonthsRemaining();
    calendar.SpanYearsSince(other);
    calendar.SpanMonthsSince(other);
    // The same pair is asked in both orders, because the result depends on which calendar comes
    // first.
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
