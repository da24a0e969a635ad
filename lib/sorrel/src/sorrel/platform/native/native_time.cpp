#include "sorrel/platform/native/native_time.h"

#include <errno.h>
#include <locale.h>
#include <time.h>

#include <climits>

namespace Sorrel::Platform::Native {

namespace {

// The "C" locale, made once and kept for the life of the process: formatting
// must not follow the locale the program has set.
locale_t ClassicLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// Whether a field numbered as people write it fits the date's 32 bits.
bool Fits(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// A record of the date's fields; false when the year or the month has no
// int field in the record's numbering.
bool RecordOf(const NativeDate& date, tm* record) {
  const int64_t year = int64_t{date.Year} - 1900;
  const int64_t month = int64_t{date.Month} - 1;
  if (year < INT_MIN || month < INT_MIN)
    return false;
  *record = tm{};
  record->tm_year = static_cast<int>(year);
  record->tm_mon = static_cast<int>(month);
  record->tm_mday = date.Day;
  record->tm_hour = date.Hour;
  record->tm_min = date.Minute;
  record->tm_sec = date.Second;
  return true;
}

} // namespace

int64_t NativeNowSeconds() { return static_cast<int64_t>(time(nullptr)); }

tm* NativeGmTime(int64_t seconds, tm* record) {
  if (!record)
    return nullptr;
  const time_t when = static_cast<time_t>(seconds);
  return gmtime_r(&when, record);
}

tm* NativeLocalTime(int64_t seconds, tm* record) {
  if (!record)
    return nullptr;
  const time_t when = static_cast<time_t>(seconds);
  return localtime_r(&when, record);
}

namespace {

bool DateBy(tm* (*convert)(int64_t, tm*), int64_t seconds, NativeDate* date) {
  tm record;
  return date && convert(seconds, &record) && NativeDateOf(record, date);
}

} // namespace

bool NativeUtcDate(int64_t seconds, NativeDate* date) { return DateBy(&NativeGmTime, seconds, date); }

bool NativeLocalDate(int64_t seconds, NativeDate* date) {
  return DateBy(&NativeLocalTime, seconds, date);
}

bool NativeDateOf(const tm& record, NativeDate* date) {
  const int64_t year = int64_t{record.tm_year} + 1900;
  const int64_t month = int64_t{record.tm_mon} + 1;
  if (!date || !Fits(year) || !Fits(month))
    return false;
  date->Year = static_cast<int32_t>(year);
  date->Month = static_cast<int32_t>(month);
  date->Day = record.tm_mday;
  date->Hour = record.tm_hour;
  date->Minute = record.tm_min;
  date->Second = record.tm_sec;
  date->Weekday = record.tm_wday;
  return true;
}

bool NativeUtcSeconds(const NativeDate& date, int64_t* seconds) {
  tm record;
  if (!seconds || !RecordOf(date, &record))
    return false;
  // -1 is also the second before 1970: only errno tells a failure apart.
  errno = 0;
  const time_t result = timegm(&record);
  if (result == static_cast<time_t>(-1) && errno != 0)
    return false;
  *seconds = static_cast<int64_t>(result);
  return true;
}

int NativeFormatUtc(const NativeDate& date, const char* format, char* buffer, int size) {
  int64_t seconds = 0;
  tm record;
  if (!format || !buffer || size <= 0 || !NativeUtcSeconds(date, &seconds) ||
      !NativeGmTime(seconds, &record))
    return -1;
  const locale_t locale = ClassicLocale();
  if (locale == static_cast<locale_t>(0))
    return -1;
  return static_cast<int>(strftime_l(buffer, static_cast<size_t>(size), format, &record, locale));
}

} // namespace Sorrel::Platform::Native
