/*
 * Converts between counted seconds, UTC calendar fields and text, and measures distances between
 * dates. Conversions pass through a NativeDate, which the platform layer fills from seconds or
 * turns into them. Differences order two calendars by Key, then join what remains of the earlier
 * year, the whole years between and the elapsed part of the later year. Tick spans start at a
 * calendar's own date and walk forward over years and months. The helpers at the top hold the leap
 * year and month length rules that both kinds of measurement share.
 */
#include "sorrel/system/time.h"

#include "sorrel/platform/native/native_time.h"
#include "sorrel/system/date_parser.h"

#include <algorithm>

namespace Sorrel::System {

using Platform::Native::NativeDate;

namespace {

// Indexed directly by NativeDate's Weekday, so Sunday must stay at 0.
constexpr const char* WEEKDAYS[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
// January sits at 0 while months count from 1, so lookups use Month - 1.
constexpr const char* MONTHS[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};

constexpr int64_t SECONDS_PER_DAY = 86400;
// Must agree with the 30 days that DaysOfMonth and ElapsedSeconds give a month outside 1..12.
constexpr int64_t SECONDS_PER_MONTH_OUTSIDE = 30 * SECONDS_PER_DAY;

// The calendar rules over 64-bit years: the tick spans walk past the 32-bit
// years.
bool IsLeap(int64_t year) {
  // Year 0 is ruled out first because it would pass the division by 400. 1900 is not a leap year,
  // 2000 is; negative years work too, since their remainders are also 0.
  return year != 0 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int64_t DaysOfYear(int64_t year) { return IsLeap(year) ? 366 : 365; }

int64_t DaysOfMonth(int64_t month, int64_t year) {
  switch (month) {
  case 1:
  case 3:
  case 5:
  case 7:
  case 8:
  case 10:
  case 12:
    return 31;
  case 2:
    return IsLeap(year) ? 29 : 28;
  default:
    return 30;
  }
}

// The leap years 1..n, for n >= 0.
int64_t LeapsUpTo(int64_t n) { return n / 4 - n / 100 + n / 400; }

// The days of the years first..last, both included; 0 when last < first.
// Year 0 has 365 days, and a negative year leaps as its opposite does.
int64_t DaysOfYears(int64_t first, int64_t last) {
  if (last < first)
    return 0;
  int64_t leaps = 0;
  // Years from 1 on: the leap years up to last, less those before first. For 1999..2004 that is
  // 486 - 484 = 2, the years 2000 and 2004.
  if (last >= 1)
    leaps += LeapsUpTo(last) - LeapsUpTo(std::max<int64_t>(first, 1) - 1);
  // Negative years are counted by their opposites, so the ends swap roles: -8..-3 counts the leap
  // years in 3..8, which are 4 and 8. When last is 0 or more, nothing is subtracted.
  if (first <= -1)
    leaps += LeapsUpTo(-first) - LeapsUpTo(std::max<int64_t>(-last, 1) - 1);
  return (last - first + 1) * 365 + leaps;
}

// A span walked through whole years: the years passed, the seconds left in
// the year after them (above 0, at most that year's length) and that year.
struct YearWalk {
  int64_t Whole;
  int64_t Rest;
  int64_t Year;
};

// Passes whole years from `first` on while seconds (above 0) remain after
// them, without a step per year.
YearWalk WalkYears(int64_t first, int64_t seconds) {
  // The whole years are those that end before the last day the span
  // reaches into.
  const int64_t days = seconds / SECONDS_PER_DAY + (seconds % SECONDS_PER_DAY != 0 ? 1 : 0);
  // A first guess from the mean Gregorian year, lowered by one but not below 0. It need not be
  // exact, because the two loops below correct it in either direction.
  int64_t whole =
      std::max<int64_t>(static_cast<int64_t>(static_cast<double>(days) / 365.2425) - 1, 0);
  while (DaysOfYears(first, first + whole) < days)
    ++whole;
  // Together the loops settle on the smallest whole for which the years first..first + whole cover
  // the days. A span of exactly 365 days from 2001 therefore gives whole 0 with a full year as
  // Rest, and 366 days give whole 1 with one day left in 2002.
  while (whole > 0 && DaysOfYears(first, first + whole - 1) >= days)
    --whole;
  return {whole, seconds - DaysOfYears(first, first + whole - 1) * SECONDS_PER_DAY, first + whole};
}

// The months from `month` of `year` on that the seconds (above 0) span: 1 for
// each whole month, the fraction of the last.
double WalkMonths(int64_t month, int64_t year, int64_t seconds) {
  double months = 0;
  while (seconds > 0) {
    if (month >= 1 && month <= 12) {
      const int64_t length = DaysOfMonth(month, year) * SECONDS_PER_DAY;
      // The comparison includes equality, so a span that ends with the month counts as the
      // fraction 1 of it: 31 days from January give 1.0. The year never advances here; months
      // after December fall through to the 30-day rule.
      if (seconds <= length)
        return months + static_cast<double>(seconds) / static_cast<double>(length);
      months += 1;
      seconds -= length;
      ++month;
      continue;
    }
    // Months outside 1..12 have 30 days each: a run of them passes at once.
    const int64_t whole = (seconds - 1) / SECONDS_PER_MONTH_OUTSIDE;
    // Below 1, the run lasts until January: month -2 has three such months before it, -2, -1 and
    // 0. Above 12 there is no end to the run.
    const int64_t run = month < 1 ? 1 - month : INT64_MAX;
    // Dividing seconds - 1 keeps the last part above 0: exactly 30 days give whole 0 and a
    // fraction of 1. Ending here when whole is below run also bounds the products, so INT64_MAX is
    // never multiplied.
    if (whole < run)
      return months + static_cast<double>(whole) +
             static_cast<double>(seconds - whole * SECONDS_PER_MONTH_OUTSIDE) /
                 static_cast<double>(SECONDS_PER_MONTH_OUTSIDE);
    months += static_cast<double>(run);
    seconds -= run * SECONDS_PER_MONTH_OUTSIDE;
    month = 1;
  }
  // Reached only for a span of 0 or less, which skips the loop and gives 0; the subtractions above
  // leave seconds above 0.
  return months;
}

// Adds as unsigned because signed overflow is undefined in C++, while unsigned arithmetic wraps.
int64_t WrappingSum(int64_t left, int64_t right) {
  return static_cast<int64_t>(static_cast<uint64_t>(left) + static_cast<uint64_t>(right));
}

int64_t WrappingDifference(int64_t left, int64_t right) {
  return static_cast<int64_t>(static_cast<uint64_t>(left) - static_cast<uint64_t>(right));
}

// Weekday is not set from the calendar and keeps NativeDate's default.
NativeDate DateOf(const Calendar& calendar) {
  NativeDate date;
  date.Year = calendar.Year;
  date.Month = calendar.Month;
  date.Day = calendar.Day;
  date.Hour = calendar.Hour;
  date.Minute = calendar.Minute;
  date.Second = calendar.Second;
  return date;
}

// Writes the date and time fields and leaves Ticks and TicksPerSecond as they were.
void Fill(Calendar& calendar, const NativeDate& date) {
  calendar.Day = date.Day;
  calendar.Month = date.Month;
  calendar.Year = date.Year;
  calendar.Hour = date.Hour;
  calendar.Minute = date.Minute;
  calendar.Second = date.Second;
}

// The UTC date of the second, or all fields 0 when it has none.
NativeDate UtcDate(int64_t seconds) {
  NativeDate date;
  // The result is ignored on purpose: the date is returned either way, and the one-line getters
  // such as Hour and Year then answer 0 for a second without a date.
  Platform::Native::NativeUtcDate(seconds, &date);
  return date;
}

} // namespace

// Time

bool Time::Construct() {
  Seconds = Platform::Native::NativeNowSeconds();
  Milliseconds = 0;
  return true;
}

bool Time::Construct(int64_t seconds) {
  Seconds = seconds;
  Milliseconds = 0;
  return true;
}

bool Time::Construct(const Calendar& calendar) {
  // Cleared before the checks, so a calendar without a year or month, or one the platform cannot
  // convert, leaves the Time at 0.
  Seconds = 0;
  Milliseconds = 0;
  if (calendar.Year == 0 || calendar.Month == 0)
    return false;
  int64_t seconds = 0;
  if (!Platform::Native::NativeUtcSeconds(DateOf(calendar), &seconds))
    return false;
  Seconds = seconds;
  return true;
}

bool Time::Construct(const char* text, int length) {
  const Calendar calendar(text, length);
  // Returns before anything is written, so text that yields no year leaves the Time as it was,
  // unlike a calendar that fails in Construct.
  if (calendar.Year == 0)
    return false;
  return Construct(calendar);
}

Time& Time::operator+=(const Interval& interval) {
  Seconds = WrappingSum(Seconds, interval.Seconds);
  Milliseconds = static_cast<uint16_t>(Milliseconds + interval.Microseconds / 1000);
  return *this;
}

Time& Time::operator-=(const Interval& interval) {
  Seconds = WrappingDifference(Seconds, interval.Seconds);
  Milliseconds = static_cast<uint16_t>(Milliseconds - interval.Microseconds / 1000);
  return *this;
}

Time Time::operator-(const Interval& interval) const {
  Time time = *this;
  time -= interval;
  return time;
}

Interval Time::operator-(const Time& time) const {
  Interval interval;
  if (*this == time)
    return interval;
  // The operands are put in order first, so a - b and b - a give the same distance.
  const Time& earlier = *this < time ? *this : time;
  const Time& later = *this < time ? time : *this;
  interval.Seconds = static_cast<int32_t>(WrappingDifference(later.Seconds, earlier.Seconds));
  interval.Microseconds = (later.Milliseconds - earlier.Milliseconds) * 1000;
  return interval;
}

tm* Time::GmTime(const int64_t* seconds, tm* record) {
  return seconds ? Platform::Native::NativeGmTime(*seconds, record) : nullptr;
}

tm* Time::LocalTime(const int64_t* seconds, tm* record) {
  return seconds ? Platform::Native::NativeLocalTime(*seconds, record) : nullptr;
}

String Time::WeekdayName() const {
  NativeDate date;
  return Platform::Native::NativeUtcDate(Seconds, &date) ? String(WEEKDAYS[date.Weekday])
                                                         : String();
}

String Time::MonthName() const {
  NativeDate date;
  return Platform::Native::NativeUtcDate(Seconds, &date) ? String(MONTHS[date.Month - 1])
                                                         : String();
}

int Time::Hour() const { return UtcDate(Seconds).Hour; }
int Time::Minute() const { return UtcDate(Seconds).Minute; }
int Time::Second() const { return UtcDate(Seconds).Second; }
int Time::Day() const { return UtcDate(Seconds).Day; }
int Time::Year() const { return UtcDate(Seconds).Year; }

String& Time::Print(String& string) const {
  NativeDate date;
  const bool known = Platform::Native::NativeUtcDate(Seconds, &date);
  const char* weekday = known ? WEEKDAYS[date.Weekday] : "";
  const char* month = known ? MONTHS[date.Month - 1] : "";
  // Twelve-hour clock: 0 and 12 both show as 12, and 13 shows as 01 with PM. The text is appended
  // to what the String already holds.
  const int hour = date.Hour % 12 == 0 ? 12 : date.Hour % 12;
  string.AppendFormat("%.3s %.3s %02d %04d", weekday, month, date.Day, date.Year);
  string.Append(' ');
  string.AppendFormat("%02d:%02d:%02d %s", hour, date.Minute, date.Second,
                      date.Hour < 12 ? "AM" : "PM");
  return string;
}

// Interval

Interval::Interval(const Time& a, const Time& b) : Interval(a - b) {}

bool Interval::Parse(const char* text, int length) {
  // Cleared first, so values from an earlier use cannot make a failed parse answer true.
  Seconds = 0;
  Microseconds = 0;
  IntervalReceiver receiver(*this, text, length);
  receiver.Rules.Parse();
  return Seconds > 0 || Microseconds > 0;
}

// Calendar

Calendar::Calendar(const Time& time) { Construct(time); }

Calendar::Calendar(const char* text, int length) { Parse(text, length); }

bool Calendar::IsLeapYear(int32_t year) { return IsLeap(year); }

int32_t Calendar::DaysInMonth(int32_t month, int32_t year) {
  return static_cast<int32_t>(DaysOfMonth(month, year));
}

int32_t Calendar::DaysInYear(int32_t year) { return static_cast<int32_t>(DaysOfYear(year)); }

bool Calendar::Construct(const Time& time) { return Construct(&time.Seconds); }

bool Calendar::Construct(const int64_t* seconds) {
  NativeDate date;
  if (!seconds || !Platform::Native::NativeUtcDate(*seconds, &date))
    return false;
  Fill(*this, date);
  return true;
}

bool Calendar::Construct(const tm& record) {
  NativeDate date;
  if (!Platform::Native::NativeDateOf(record, &date))
    return false;
  Fill(*this, date);
  return true;
}

bool Calendar::Assign(const Calendar& calendar) {
  Fill(*this, DateOf(calendar));
  return true;
}

bool Calendar::Parse(const char* text, int length) {
  // Cleared first, so that a parse which sets nothing leaves Key at 0 and answers false.
  Fill(*this, NativeDate());
  CalendarReceiver receiver(*this, text, length);
  receiver.Rules.Parse();
  return Key() != 0;
}

String& Calendar::Print(String& string, const char* format) const {
  // Gives the String a buffer of its own with room to write into directly. The formatted text
  // starts at Data and so replaces the old text; an empty calendar or a negative count keeps the
  // old Size.
  string.Reserve(64);
  if (!IsEmpty() && string.Allocated > 0) {
    const int written =
        Platform::Native::NativeFormatUtc(DateOf(*this), format, string.Data, string.Allocated);
    if (written >= 0)
      string.Size = written;
  }
  string.Terminate();
  return string;
}

String& Calendar::Print(String& string) const { return Print(string, "%a %b %d %Y %I:%M:%S %p"); }

int64_t Calendar::Key() const {
  // Places the fields in separate decimal digits, so comparing keys compares dates: 2024-03-05
  // 06:07:08 becomes 202400000305060708. The order holds for years within 92233 of 0 and other
  // fields in 0..99; beyond that the unsigned arithmetic wraps.
  const auto years = static_cast<int32_t>(static_cast<uint32_t>(Year) * 10000u);
  const uint64_t key = static_cast<uint64_t>(int64_t{years}) * 10000000000u +
                       static_cast<uint64_t>(int64_t{Month}) * 100000000u +
                       static_cast<uint64_t>(int64_t{Day}) * 1000000u +
                       static_cast<uint64_t>(int64_t{Hour}) * 10000u +
                       static_cast<uint64_t>(int64_t{Minute}) * 100u +
                       static_cast<uint64_t>(int64_t{Second});
  return static_cast<int64_t>(key);
}

int64_t Calendar::ElapsedSeconds() const {
  // Months beyond 12 have 30 days each; a month of 1 or less has none
  // before it.
  const int64_t before = int64_t{Month} - 1;
  int64_t days = 0;
  // Adds the full months before this one. For 5 March 2024 that is 31 + 29, and the 4 full days
  // before the 5th make 64 days.
  for (int64_t month = 1; month <= std::min<int64_t>(before, 12); ++month)
    days += DaysOfMonth(month, Year);
  if (before > 12)
    days += (before - 12) * 30;
  days += int64_t{Day} - 1;
  return days * SECONDS_PER_DAY + int64_t{Hour} * 3600 + int64_t{Minute} * 60 + Second;
}

int64_t Calendar::RemainingSeconds() const {
  // Elapsed and remaining seconds add up to the year's length, which the differences rely on.
  // Fields that reach past the year's end make this negative.
  return DaysOfYear(Year) * SECONDS_PER_DAY - ElapsedSeconds();
}

// The units from minutes to weeks divide this one count, a week being 7 x 86400 = 604800 seconds.
// Months vary in length and are measured separately.
double Calendar::SecondsElapsed() const { return static_cast<double>(ElapsedSeconds()); }
double Calendar::SecondsRemaining() const { return static_cast<double>(RemainingSeconds()); }
double Calendar::MinutesElapsed() const { return SecondsElapsed() / 60; }
double Calendar::MinutesRemaining() const { return SecondsRemaining() / 60; }
double Calendar::HoursElapsed() const { return SecondsElapsed() / 3600; }
double Calendar::HoursRemaining() const { return SecondsRemaining() / 3600; }
double Calendar::DaysElapsed() const { return SecondsElapsed() / 86400; }
double Calendar::DaysRemaining() const { return SecondsRemaining() / 86400; }
double Calendar::WeeksElapsed() const { return SecondsElapsed() / 604800; }
double Calendar::WeeksRemaining() const { return SecondsRemaining() / 604800; }

double Calendar::MonthsElapsed() const {
  // A part of a month is measured against that month's own length: 15 February 2023 at midnight is
  // 1 + 14/28 = 1.5 months.
  const auto days = static_cast<double>(DaysOfMonth(Month, Year));
  const int64_t time = int64_t{Hour} * 3600 + int64_t{Minute} * 60 + Second;
  return static_cast<double>(int64_t{Month} - 1) + static_cast<double>(int64_t{Day} - 1) / days +
         static_cast<double>(time) / (days * 86400);
}

double Calendar::MonthsRemaining() const { return 12 - MonthsElapsed(); }

// The differences: every unit of a fixed number of seconds is the difference
// in seconds divided by it; years are months divided by 12.

double Calendar::YearsSince(const Calendar& calendar) const { return MonthsSince(calendar) / 12; }

double Calendar::MonthsSince(const Calendar& calendar) const {
  const bool later = Key() > calendar.Key();
  const Calendar& earlier = later ? calendar : *this;
  const Calendar& last = later ? *this : calendar;
  double months = 0;
  if (earlier.Year == last.Year) {
    months = earlier.MonthsRemaining() - last.MonthsRemaining();
  } else {
    const int64_t between = std::max<int64_t>(int64_t{last.Year} - earlier.Year - 1, 0);
    // From 15 February 2023 to 1 March 2025 this adds 10.5 months left in 2023, 12 for 2024 and 2
    // elapsed in 2025, giving 24.5.
    months = earlier.MonthsRemaining() + 12 * static_cast<double>(between) + last.MonthsElapsed();
  }
  return later ? months : -months;
}

double Calendar::WeeksSince(const Calendar& calendar) const {
  return static_cast<double>(SecondsSince(calendar)) / 604800;
}

double Calendar::DaysSince(const Calendar& calendar) const {
  return static_cast<double>(SecondsSince(calendar)) / 86400;
}

double Calendar::HoursSince(const Calendar& calendar) const {
  return static_cast<double>(SecondsSince(calendar)) / 3600;
}

double Calendar::MinutesSince(const Calendar& calendar) const {
  return static_cast<double>(SecondsSince(calendar)) / 60;
}

int64_t Calendar::SecondsSince(const Calendar& calendar) const {
  const bool later = Key() > calendar.Key();
  const Calendar& earlier = later ? calendar : *this;
  const Calendar& last = later ? *this : calendar;
  int64_t seconds = 0;
  // Within one year the difference of the remainders is the distance. Otherwise the whole years
  // between are added, none for neighbouring years: 31 December 2023 to 2 January 2025 is 1 + 366
  // + 1 days.
  if (earlier.Year == last.Year)
    seconds = earlier.RemainingSeconds() - last.RemainingSeconds();
  else
    seconds = earlier.RemainingSeconds() +
              DaysOfYears(int64_t{earlier.Year} + 1, int64_t{last.Year} - 1) * SECONDS_PER_DAY +
              last.ElapsedSeconds();
  return later ? seconds : -seconds;
}

bool Calendar::TickSeconds(int64_t& seconds) const {
  // No ticks or no positive rate means there is no span, and the callers answer 0. The division
  // below drops a started second: 2999 ticks at 1000 per second give 2.
  if (Ticks == 0 || TicksPerSecond <= 0)
    return false;
  seconds = Ticks / TicksPerSecond;
  return true;
}

double Calendar::TickYears() const {
  int64_t seconds = 0;
  if (!TickSeconds(seconds))
    return 0;
  const int64_t remaining = RemainingSeconds();
  if (seconds < remaining)
    return static_cast<double>(seconds) / static_cast<double>(DaysOfYear(Year) * SECONDS_PER_DAY);
  double years = MonthsRemaining() / 12;
  const int64_t rest = WrappingDifference(seconds, remaining);
  // A rest of 0 ends exactly with this year, and WalkYears needs a span above 0. From the start of
  // 2023, 804 days give 1 for 2023, 1 for 2024 and 73/365 of 2025, so 2.2 years.
  if (rest > 0) {
    const YearWalk walk = WalkYears(int64_t{Year} + 1, rest);
    years += static_cast<double>(walk.Whole) +
             static_cast<double>(walk.Rest) /
                 static_cast<double>(DaysOfYear(walk.Year) * SECONDS_PER_DAY);
  }
  return years;
}

double Calendar::TickMonths() const {
  int64_t seconds = 0;
  if (!TickSeconds(seconds))
    return 0;
  const int64_t remaining = RemainingSeconds();
  if (seconds < remaining)
    return WalkMonths(Month, Year, seconds);
  double months = MonthsRemaining();
  const int64_t rest = WrappingDifference(seconds, remaining);
  if (rest > 0) {
    const YearWalk walk = WalkYears(int64_t{Year} + 1, rest);
    // Rest is at most the length of walk.Year, so the walk from January ends by December of that
    // year.
    months += 12 * static_cast<double>(walk.Whole) + WalkMonths(1, walk.Year, walk.Rest);
  }
  return months;
}

double Calendar::SpanYearsSince(const Calendar& calendar) const {
  const double years = YearsSince(calendar);
  // Both tick spans shorten the distance, whichever date is later: with spans of 0.5 and 1, a
  // distance of 3 becomes 1.5 and -3 becomes -1.5. Spans longer than the distance turn its sign.
  return years > 0 ? years - TickYears() - calendar.TickYears()
                   : TickYears() + years + calendar.TickYears();
}

double Calendar::SpanMonthsSince(const Calendar& calendar) const {
  const double months = MonthsSince(calendar);
  return months > 0 ? months - TickMonths() - calendar.TickMonths()
                    : TickMonths() + months + calendar.TickMonths();
}

} // namespace Sorrel::System
