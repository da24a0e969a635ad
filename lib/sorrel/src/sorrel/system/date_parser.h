#pragma once

// Free-form English date and time text: "Monday, 5th May 2014 10:30 pm",
// "2014-05-06", "6/5/2014", "12/25/2014", "10:30:15".
//
// DateParser runs a set of rules over the text and hands every value it
// recognises to its DateReceiver, which builds what it needs from them: a
// CalendarReceiver fills a Calendar, an IntervalReceiver adds up a duration
// (sorrel/system/time.h). The values come as read, in the order the text
// gives them; only the rules' own checks reject any (a day of 0 or a minute
// of 75 is handed on). Numbers of any length wrap as every number parse of
// Sorrel does, then keep 32 bits.
//
// Parse tries, at each place, the rules in this order and takes the first
// that applies; each either consumes its text and reports, or leaves the
// cursor where it was:
//  - time: 1 or 2 digits, ':', digits, optionally ':' and digits (the
//    seconds), then white space and one word, which it consumes whatever it
//    is. "am" turns 12 into 0, "pm" adds 12 below 12 (any case). Reports
//    Hour, Minute, Second;
//  - numeric date, when '/', '-' or '.' lies 1 to 4 characters ahead: a
//    year of 3 digits or more, then month and day of up to 2 digits each,
//    the day followed by white space or the end ("2014-05-06"); or day,
//    month and year of up to 2, 2 and 4 digits ("6.5.2014"), the first two
//    swapped when the first is above 31 or the second above 12
//    ("12/25/2014"). A day above 31 or a month above 12 refuses it. Reports
//    Day, Month, Year;
//  - month name: "jan" or "january" and so on, "may", any case; an optional
//    ',' after it is passed. Reports Month 1..12;
//  - day: 1 or 2 digits followed by ',' or white space, which is passed, or
//    by their ordinal suffix ("1st", "2nd", "3rd", "4th", "11th"). Reports
//    Day;
//  - year: exactly 4 digits not followed by '/', '-' or '.'. Reports Year;
//  - weekday name: "sun" or "sunday" to "sat" or "saturday", any case, with
//    an optional ','. Reports Weekday 0 (Sunday) to 6;
//  - one character that is neither letter nor digit is passed.
// Where none applies the parse stops; what was reported stays reported.
//
// "hour < 12" is asserted after "am": an hour of 13 or more with "am" writes
// the assertion line and is reported as it is.

#include "sorrel/system/parser.h"
#include "sorrel/system/reporter.h"

namespace Sorrel::System {

class Calendar;
class Interval;

// The values a DateParser recognises; each receives a 32-bit value and by
// default does nothing with it. The Reporter part is the parser's Messages.
class DateReceiver : public Reporter {
public:
  virtual void Hour(int) {}
  virtual void Minute(int) {}
  virtual void Second(int) {}
  virtual void Day(int) {}
  // 0 (Sunday) to 6 (Saturday).
  virtual void Weekday(int) {}
  // 1 (January) to 12 (December).
  virtual void Month(int) {}
  virtual void Year(int) {}
};

// The rules over text in memory, which is not copied: it must outlive the
// parser. Messages is the receiver.
class DateParser : public StringParser {
public:
  // Not owned; never null.
  DateReceiver* Receiver;

  DateParser(DateReceiver* receiver, const char* data, int size);

  // The rules until the end of the text or until none applies. True when the
  // whole text was read; false for an empty text.
  bool Parse();

  // The rules, each true when it applied (and reported), else false with the
  // cursor where it was.
  bool ParseTime();
  bool ParseDate();
  bool ParseMonth();
  bool ParseDay();
  bool ParseYear();
  bool ParseWeekday();

  // Digits into Marked, valid when they are at most 4 and followed by a
  // character that is neither letter nor digit, or by the end. False, with
  // nothing read, when the cursor is at no digit.
  bool ParseDatePart();

  // "th" for 11 to 19, otherwise by the last digit "st", "nd", "rd" or "th".
  static const char* OrdinalSuffix(int number);

private:
  // At a digit: saves the cursor into `start` and parses the digits into
  // Marked. False elsewhere, nothing moved.
  bool StartNumber(Token& start);
  // The number that Marked holds.
  int Number() const;
  // Marked's word in the list of names (pairs of a short and a full form
  // for each index, any case): its index, or -1.
  int Name(const char* const* names, int count) const;
  // ParseMonth and ParseWeekday: a word in the list, reported with the
  // index plus `first`, and an optional ','.
  bool ParseName(const char* const* names, int count, int first, void (DateReceiver::*report)(int));
  // Puts the cursor back where the rule found it; false.
  bool Refuse(Token& start);
};

// Stores Hour, Minute, Second, Day, Month and Year into the Calendar's fields
// of the same names; ignores Weekday.
class CalendarReceiver : public DateReceiver {
public:
  // Rules.Parse() reads the text into the calendar. The text and the
  // calendar must outlive the receiver.
  CalendarReceiver(Calendar& target, const char* data, int size);

  void Hour(int value) override;
  void Minute(int value) override;
  void Second(int value) override;
  void Day(int value) override;
  void Month(int value) override;
  void Year(int value) override;

  DateParser Rules;
  Calendar* Target;
};

// Adds hours x 3600, minutes x 60 and seconds to the Interval's Seconds,
// wrapping in 32 bits; ignores the date values.
class IntervalReceiver : public DateReceiver {
public:
  // Rules.Parse() reads the text into the interval, as above.
  IntervalReceiver(Interval& target, const char* data, int size);

  void Hour(int value) override;
  void Minute(int value) override;
  void Second(int value) override;

  DateParser Rules;
  Interval* Target;

private:
  void Add(int value, uint32_t unit);
};

} // namespace Sorrel::System
