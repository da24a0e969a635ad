#pragma once

// Calendar time on POSIX: the wall clock's second and the C library's
// conversions between seconds since 1970-01-01 00:00 UTC and broken-down
// records. Nothing here knows Sorrel's types; the C library's record, tm, is
// only named, so this header includes no system header.
//
// Every conversion writes into the caller's record: the C library's shared
// static record is never used, so threads convert side by side.

#include <cstdint>

struct tm;

namespace Sorrel::Platform::Native {

// A broken-down time numbered as people write it.
struct NativeDate {
  // The full year (2014), the month 1..12, the day of the month 1..31.
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  // 0 (Sunday) to 6 (Saturday); read from records, ignored when converting.
  int32_t Weekday = 0;
};

// The wall clock's current second since 1970-01-01 00:00 UTC.
int64_t NativeNowSeconds();

// The UTC or local record of the second, written into `record`; answers
// `record`, or null (the record unspecified) when the C library cannot
// convert the second, as for a year beyond 32 bits. A null record answers
// null.
tm* NativeGmTime(int64_t seconds, tm* record);
tm* NativeLocalTime(int64_t seconds, tm* record);

// The UTC or local date of the second; false, leaving the date as it was,
// when the C library cannot convert the second or the date's year does not
// fit its field. The C library breaks down years up to INT_MAX + 1900, past
// the field's 32 bits.
bool NativeUtcDate(int64_t seconds, NativeDate* date);
bool NativeLocalDate(int64_t seconds, NativeDate* date);

// The fields of a record; false, leaving the date as it was, when the year
// or the month, numbered as people write them, does not fit 32 bits (a
// record's year reaches INT_MAX + 1900), or when the date is null.
bool NativeDateOf(const tm& record, NativeDate* date);

// The second whose UTC record is the date. Fields out of their ranges carry
// into the next larger ones (the 32nd of January is the 1st of February);
// false when the C library cannot convert the date.
bool NativeUtcSeconds(const NativeDate& date, int64_t* seconds);

// Writes the date, carried as NativeUtcSeconds carries it and with its own
// weekday, with strftime's format into the buffer of `size` bytes under the
// "C" locale, whatever locale the program has set: English names, the
// 12-hour clock with AM and PM. Answers the characters written before the
// terminator; 0 when the text does not fit (the buffer unspecified); -1,
// writing nothing, when the date cannot be converted or there is no buffer.
int NativeFormatUtc(const NativeDate& date, const char* format, char* buffer, int size);

} // namespace Sorrel::Platform::Native
