/*
 * Reads dates and times out of free text by trying small rules in turn, with backtracking. A rule
 * saves the cursor in a Token, collects digits or letters into Marked, tests what follows, and
 * then reports through Receiver or goes back with Refuse. Marked is overwritten by the next run,
 * so its value is taken before the rule reads on. The two receivers own a DateParser that points
 * back at them, so Rules.Parse() ends in their own Hour, Minute and so on.
 */
#include "sorrel/system/date_parser.h"

#include "sorrel/system/console.h"
#include "sorrel/system/time.h"

#include <utility>

namespace Sorrel::System {

namespace {

// A short and a full form for each month and weekday; May has one form.
constexpr const char* MONTH_NAMES[] = {"jan", "january", "feb", "february", "mar", "march",
                                       "apr", "april",   "may", "may",      "jun", "june",
                                       "jul", "july",    "aug", "august",   "sep", "september",
                                       "oct", "october", "nov", "november", "dec", "december"};
constexpr const char* WEEKDAY_NAMES[] = {"sun",     "sunday", "mon",       "monday",  "tue",
                                         "tuesday", "wed",    "wednesday", "thu",     "thursday",
                                         "fri",     "friday", "sat",       "saturday"};

constexpr const char* DATE_SEPARATORS = "/-.";

} // namespace

DateParser::DateParser(DateReceiver* receiver, const char* data, int size)
    : StringParser(data, size), Receiver(receiver) {
  Messages = receiver;
}

bool DateParser::Parse() {
  if (Eof())
    return false;
  while (!Eof()) {
    // The first rule that returns true ends the chain: in "5th May", ParseDay takes "5th", the
    // next round passes the blank, and the one after reads the month.
    if (!ParseTime() && !ParseDate() && !ParseMonth() && !ParseDay() && !ParseYear() &&
        !ParseWeekday() && !SkipSymbol())
      break;
  }
  return Eof();
}

bool DateParser::ParseTime() {
  Token start;
  if (!StartNumber(start))
    return false;
  if (Marked.Size > 2 || !Is(':'))
    return Refuse(start);
  int hour = Number();
  Next();
  if (!ParseDigits())
    return Refuse(start);
  const int minute = Number();
  int second = 0;
  if (Is(':')) {
    Next();
    if (ParseDigits())
      second = Number();
  }
  // The word after the time is consumed whatever it is: "10:30 January"
  // gives no month.
  SkipWhitespace();
  if (ParseAlpha()) {
    if (Marked.Equals("am", 2, true)) {
      // "12:15 am" becomes hour 0; "12:15 pm" fails the test below 12 and stays 12; "10:30 pm"
      // becomes 22.
      if (hour == 12 || hour == 24)
        hour = 0;
      SORREL_ASSERT_TEXT(hour < 12, "hour < 12");
    } else if (Marked.Equals("pm", 2, true) && hour < 12) {
      hour += 12;
    }
  }
  Receiver->Hour(hour);
  Receiver->Minute(minute);
  Receiver->Second(second);
  return true;
}

bool DateParser::ParseDate() {
  bool separated = false;
  // Looking ahead moves nothing. Four places suffice for a first part of up to 4 digits:
  // "2014-05-06" has its "-" at offset 4.
  for (int offset = 1; offset <= 4 && !separated; ++offset)
    separated = IsAnyAt(DATE_SEPARATORS, offset);
  if (!separated || !IsNumeric())
    return false;
  Token start;
  Store(start);
  ParseDatePart();
  const int digits = Marked.Size;
  int first = Number();
  Next();
  int day = 0, month = 0, year = 0;
  if (digits >= 3) {
    year = first;
    if (!ParseDatePart() || Marked.Size > 2 || !IsAny(DATE_SEPARATORS))
      return Refuse(start);
    month = Number();
    Next();
    if (!ParseDatePart() || Marked.Size > 2 || !(Eof() || IsWhitespace()))
      return Refuse(start);
    day = Number();
  } else {
    if (!ParseDatePart() || Marked.Size > 2 || !IsAny(DATE_SEPARATORS))
      return Refuse(start);
    int second = Number();
    Next();
    if (!ParseDatePart())
      return Refuse(start);
    year = Number();
    // Month first, as in "12/25/2014", when the day cannot come first.
    if (first > 31 || second > 12)
      std::swap(first, second);
    day = first;
    month = second;
  }
  // Tested after the swap, so it covers both orders: "12/25/2014" arrives as day 25, month 12 and
  // passes; "13/13/2014" still has month 13 and is refused.
  if (day > 31 || month > 12)
    return Refuse(start);
  Receiver->Day(day);
  Receiver->Month(month);
  Receiver->Year(year);
  return true;
}

// The digits stay consumed when their count or the character behind them makes the answer false,
// so a caller that gives up must go back with Refuse.
bool DateParser::ParseDatePart() {
  if (!ParseDigits())
    return false;
  return Marked.Size <= 4 && (Eof() || IsSymbol());
}

bool DateParser::ParseMonth() { return ParseName(MONTH_NAMES, 12, 1, &DateReceiver::Month); }

bool DateParser::ParseWeekday() { return ParseName(WEEKDAY_NAMES, 7, 0, &DateReceiver::Weekday); }

bool DateParser::ParseDay() {
  Token start;
  if (!StartNumber(start))
    return false;
  if (Marked.Size > 2)
    return Refuse(start);
  const int day = Number();
  const bool ordinal = Is(OrdinalSuffix(day));
  if (!ordinal && !Is(',') && !IsWhitespace())
    return Refuse(start);
  // Both letters of a suffix, or the ',' or the white space.
  if (ordinal)
    Next();
  Next();
  Receiver->Day(day);
  return true;
}

bool DateParser::ParseYear() {
  Token start;
  if (!StartNumber(start))
    return false;
  // The separator test keeps a date that ParseDate refused from being half read as a year:
  // "2014-13-01" stops the parse here.
  if (Marked.Size != 4 || IsAny(DATE_SEPARATORS))
    return Refuse(start);
  Receiver->Year(Number());
  return true;
}

const char* DateParser::OrdinalSuffix(int number) {
  // Needed for 11, 12 and 13, whose last digits would give "st", "nd" and "rd"; 21 reaches the
  // switch and gives "st".
  if (number >= 11 && number <= 19)
    return "th";
  switch (number % 10) {
  case 1:
    return "st";
  case 2:
    return "nd";
  case 3:
    return "rd";
  default:
    return "th";
  }
}

bool DateParser::StartNumber(Token& start) {
  if (!IsNumeric())
    return false;
  Store(start);
  ParseDigits();
  return true;
}

int DateParser::Number() const { return static_cast<int>(Marked.Integer(10)); }

// "feb" and "february", at places 2 and 3, both give 1. The list must hold 2 * count entries,
// which is why "may" stands twice.
int DateParser::Name(const char* const* names, int count) const {
  for (int index = 0; index < count; ++index)
    if (Marked.Equals(names[2 * index], Sequences::Length(names[2 * index]), true) ||
        Marked.Equals(names[2 * index + 1], Sequences::Length(names[2 * index + 1]), true))
      return index;
  return -1;
}

bool DateParser::ParseName(const char* const* names, int count, int first,
                           void (DateReceiver::*report)(int)) {
  if (!IsAlpha())
    return false;
  Token start;
  Store(start);
  ParseAlpha();
  const int index = Name(names, count);
  // The word is given back whole, so "Monday", refused as a month, is still there for
  // ParseWeekday.
  if (index < 0)
    return Refuse(start);
  (Receiver->*report)(index + first);
  if (Is(','))
    Next();
  return true;
}

bool DateParser::Refuse(Token& start) {
  Load(start);
  return false;
}

CalendarReceiver::CalendarReceiver(Calendar& target, const char* data, int size)
    : Rules(this, data, size), Target(&target) {}

// A value the text does not give leaves its field as it was, but a time without seconds stores 0
// in Second.
void CalendarReceiver::Hour(int value) { Target->Hour = value; }
void CalendarReceiver::Minute(int value) { Target->Minute = value; }
void CalendarReceiver::Second(int value) { Target->Second = value; }
void CalendarReceiver::Day(int value) { Target->Day = value; }
void CalendarReceiver::Month(int value) { Target->Month = value; }
void CalendarReceiver::Year(int value) { Target->Year = value; }

IntervalReceiver::IntervalReceiver(Interval& target, const char* data, int size)
    : Rules(this, data, size), Target(&target) {}

// "1:30:15" adds 3600 + 1800 + 15 = 5415 to what Seconds already held.
void IntervalReceiver::Hour(int value) { Add(value, 3600); }
void IntervalReceiver::Minute(int value) { Add(value, 60); }
void IntervalReceiver::Second(int value) { Add(value, 1); }

// Unsigned arithmetic wraps by definition, where signed overflow would be undefined.
void IntervalReceiver::Add(int value, uint32_t unit) {
  Target->Seconds = static_cast<int32_t>(static_cast<uint32_t>(Target->Seconds) +
                                         static_cast<uint32_t>(value) * unit);
}

} // namespace Sorrel::System
