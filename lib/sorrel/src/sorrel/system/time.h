#pragma once

// Time values and the Gregorian calendar.
//
// Time is an instant: Seconds since 1970-01-01 00:00:00 UTC, as the C
// library counts them, and Milliseconds. Interval is a span of Seconds and
// Microseconds. Calendar is a broken-down date and time (Day, Month, Year,
// Hour, Minute, Second) with the calendar's rules (days per month, leap
// years, 86400 seconds a day) and the differences between two calendars in
// years, months, weeks, days, hours, minutes and seconds.
//
// Every conversion between instants and calendars is in UTC; local time
// appears only in Time::LocalTime. Names and printed text are English
// whatever locale the program has set. An instant has a calendar when the C
// library breaks it down and its year fits the 32-bit Year: from the year
// -2147481748 (INT_MIN + 1900, the first a record's int tm_year holds) to
// INT32_MAX. A record goes on to INT_MAX + 1900, but those years would wrap
// in Year, so their instants have none.
//
// Fixed widths wrap and never overflow: Milliseconds keeps 16 bits (no carry
// passes between it and Seconds), Interval's fields 32, Seconds 64. A
// calendar may hold any 32-bit values; the arithmetic stays defined for all
// of them, though fields out of their ranges give results of no particular
// meaning.
//
// Free-form English date and time text is read by Calendar::Parse,
// Interval::Parse and Time::Construct (text, length), through the date
// parser (sorrel/system/date_parser.h).

#include "sorrel/system/object.h"
#include "sorrel/system/string.h"

#include <cstdint>

// The C library's broken-down time record.
struct tm;

namespace Sorrel::System {

class Calendar;
class Interval;

class Time : public Printable {
public:
  // Seconds since 1970-01-01 00:00:00 UTC.
  int64_t Seconds = 0;
  // Not kept below 1000; wraps modulo 65536.
  uint16_t Milliseconds = 0;

  explicit Time(int64_t seconds = 0, uint16_t milliseconds = 0)
      : Seconds(seconds), Milliseconds(milliseconds) {}

  // The current instant, to the second: Milliseconds is 0. True.
  bool Construct();
  // The second, Milliseconds 0. True.
  bool Construct(int64_t seconds);
  // The instant whose UTC calendar is the given one (fields out of their
  // ranges carry over). The Time is 0 first; false, leaving it 0, for an
  // empty calendar (Year or Month 0) or one the C library cannot convert.
  bool Construct(const Calendar& calendar);
  // The instant of the date text (Calendar::Parse); false, changing
  // nothing, when the text gives no year.
  bool Construct(const char* text, int length);

  // Seconds moves by the interval's Seconds; Milliseconds by its
  // Microseconds / 1000 (truncated towards zero), kept to 16 bits.
  Time& operator+=(const Interval& interval);
  Time& operator-=(const Interval& interval);
  Time operator-(const Interval& interval) const;
  // The distance, later minus earlier, whichever is this: Seconds is the
  // low 32 bits of the difference of Seconds, Microseconds the difference
  // of Milliseconds x 1000, negative when the later has fewer.
  Interval operator-(const Time& time) const;

  bool operator==(const Time& time) const {
    return Seconds == time.Seconds && Milliseconds == time.Milliseconds;
  }
  bool operator!=(const Time& time) const { return !(*this == time); }
  // By Seconds, then by Milliseconds.
  bool operator<(const Time& time) const {
    return Seconds < time.Seconds || (Seconds == time.Seconds && Milliseconds < time.Milliseconds);
  }
  bool operator>(const Time& time) const { return time < *this; }

  // Fill the caller's record with the UTC or local time of the second and
  // answer it; null when the second cannot be converted or either pointer is
  // null.
  static tm* GmTime(const int64_t* seconds, tm* record);
  static tm* LocalTime(const int64_t* seconds, tm* record);

  // The English name of the UTC weekday ("Sunday" to "Saturday") or month
  // ("January" to "December"); empty when the second has no calendar.
  String WeekdayName() const;
  String MonthName() const;

  // The UTC readings: hour 0..23, minute, second, day of the month and the
  // full year; 0 when the second has no calendar.
  int Hour() const;
  int Minute() const;
  int Second() const;
  int Day() const;
  int Year() const;

  using Printable::Print;
  // Appends the UTC time as "Mon Jan 05 2015 12:05:09 PM": the first three
  // letters of the weekday and month names, the 12-hour clock (hours 0 and
  // 12 print as 12).
  String& Print(String& string) const override;
};

class Interval {
public:
  int32_t Seconds = 0;
  // May be negative, or a million or more.
  int32_t Microseconds = 0;

  Interval() = default;
  explicit Interval(int32_t seconds) : Seconds(seconds) {}
  // The distance between the two, as Time's difference.
  Interval(const Time& a, const Time& b);

  // Both fields 0, then the hours, minutes and seconds of the text added up
  // ("1:30:15" is 5415 seconds; wrapping in 32 bits). True when either field
  // is then above 0.
  bool Parse(const char* text, int length);
};

class Calendar : public Printable {
public:
  int32_t Day = 0;
  int32_t Month = 0;
  // The full year, 2014.
  int32_t Year = 0;
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  // A span of Ticks at TicksPerSecond that follows the calendar, read by
  // TickYears, TickMonths and the Span differences.
  int64_t Ticks = 0;
  int32_t TicksPerSecond = 0;

  Calendar() = default;
  // Zero, then Construct with the time.
  explicit Calendar(const Time& time);
  // Zero, then Parse.
  Calendar(const char* text, int length);

  // False for year 0; otherwise a multiple of 4 that is no multiple of 100,
  // or a multiple of 400, negative years alike (-4 leaps, -100 does not).
  static bool IsLeapYear(int32_t year);
  // 31 or 30 as the month has, February 28 or 29; 30 for a month outside
  // 1..12.
  static int32_t DaysInMonth(int32_t month, int32_t year);
  // 366 in a leap year, else 365.
  static int32_t DaysInYear(int32_t year);

  // The six fields from the UTC calendar of the time or second; false,
  // changing nothing, when it has none (or the pointer is null). The tick
  // span stays.
  bool Construct(const Time& time);
  bool Construct(const int64_t* seconds);
  // The six fields from the C library's record; false, changing nothing,
  // when its year (tm_year + 1900) or month (tm_mon + 1) does not fit Year
  // or Month.
  bool Construct(const tm& record);
  // Copies the six fields. True.
  bool Assign(const Calendar& calendar);

  // The six fields 0, then the date text read into them (a month name, a
  // day, "10:30 pm", "2014-05-06", ...). True when Key is then other than 0,
  // however far the text was read.
  bool Parse(const char* text, int length);

  // Writes the fields with strftime's format over the text, from its start,
  // in place of appending: room for 64 more characters is reserved, then
  // the text is the formatted one (empty when it does not fit the buffer).
  // The weekday is that of the date, and fields out of their ranges carry
  // over. An empty calendar, or one the C library cannot convert, leaves the
  // text as it was.
  String& Print(String& string, const char* format) const;
  using Printable::Print;
  // Print with "%a %b %d %Y %I:%M:%S %p": "Mon May 05 2014 10:20:30 AM".
  String& Print(String& string) const override;

  // Year x 10^14 + Month x 10^8 + Day x 10^6 + Hour x 10^4 + Minute x 100 +
  // Second, with Year x 10000 formed in 32 bits first and the rest wrapping
  // in 64; orders calendars of ordinary years.
  int64_t Key() const;

  // Into the calendar's year, from its start, and what is left of the year.
  double SecondsElapsed() const;
  double SecondsRemaining() const;
  double MinutesElapsed() const;
  double MinutesRemaining() const;
  double HoursElapsed() const;
  double HoursRemaining() const;
  double DaysElapsed() const;
  double DaysRemaining() const;
  double WeeksElapsed() const;
  double WeeksRemaining() const;
  // Whole months, then the day and the time as fractions of the month.
  double MonthsElapsed() const;
  double MonthsRemaining() const;

  // This calendar minus the other in each unit: the earlier one's rest of
  // its year, the years between, and the later one's part of its year.
  // Earlier and later go by Key.
  double YearsSince(const Calendar& calendar) const;
  double MonthsSince(const Calendar& calendar) const;
  double WeeksSince(const Calendar& calendar) const;
  double DaysSince(const Calendar& calendar) const;
  double HoursSince(const Calendar& calendar) const;
  double MinutesSince(const Calendar& calendar) const;
  int64_t SecondsSince(const Calendar& calendar) const;

  // The tick span, in whole seconds, as years or months; 0 when Ticks is 0
  // or TicksPerSecond is 0 or less. A span shorter than the rest of the
  // calendar's year is not counted from the calendar's moment: TickMonths
  // walks it through the months from the first of the calendar's month (its
  // day and time count for nothing), and TickYears is its fraction of the
  // calendar's year. A longer span counts that rest first (MonthsRemaining,
  // or that / 12 in years), then whole years, then the last year's part,
  // walked through its months from January or as a fraction of its length.
  // Months outside 1..12 have 30 days. So both jump where the span reaches
  // the rest of the year: from 15 February 2014, with 320 days left,
  // 27,647,999 s give 10.548387 months (February to November, then 17 days
  // less a second of December's 31) and 0.876712 years (of 365 days), and
  // one second more gives 10.5 months and 0.875 years. From 31 January, two
  // days give 0.0645 months: two days of January's 31.
  double TickYears() const;
  double TickMonths() const;
  // YearsSince and MonthsSince shortened by both calendars' tick spans:
  // with a positive difference, it less both spans, otherwise it plus both.
  double SpanYearsSince(const Calendar& calendar) const;
  double SpanMonthsSince(const Calendar& calendar) const;

private:
  bool IsEmpty() const { return Year == 0 || Month == 0; }
  int64_t ElapsedSeconds() const;
  int64_t RemainingSeconds() const;
  // The tick span in whole seconds; false when there is none.
  bool TickSeconds(int64_t& seconds) const;
};

} // namespace Sorrel::System
