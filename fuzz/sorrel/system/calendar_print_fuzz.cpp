// Prints dates and reads them back: a calendar of a fuzzed second between
// the years 1000 and 9999, or one of fuzzed fields out of their ranges, is
// printed in each of the formats below and parsed again, and a Time is
// printed and constructed from its text.
//
// Besides the sanitizers' findings it stops when a printed calendar does not
// read back as the calendar printed (fields out of range as they carry over,
// which is how Time takes them too), or a printed Time does not read back as
// the same second.

#include "sorrel/system/time.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Sorrel::System;

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

// 1000-01-01 00:00:00 and 9999-12-31 23:59:59 UTC: years of four digits,
// which the year rule reads.
constexpr int64_t FIRST = -30610224000;
constexpr int64_t LAST = 253402300799;

// Formats whose every field the date rules read back.
constexpr const char* FORMATS[] = {
    "%a %b %d %Y %I:%M:%S %p",  "%A, %d %B %Y %H:%M:%S", "%Y-%m-%d %H:%M:%S",
    "%d.%m.%Y %I:%M:%S %p",     "%B %d, %Y %H:%M:%S",    "%H:%M:%S %d/%m/%Y",
};

bool SameFields(const Calendar& a, const Calendar& b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
         a.Minute == b.Minute && a.Second == b.Second;
}

// The calendar printed in every format reads back as `expected`.
void PrintAndRead(const Calendar& calendar, const Calendar& expected) {
  for (const char* format : FORMATS) {
    String text;
    calendar.Print(text, format);
    Check(text.Size > 0);
    Calendar read;
    Check(read.Parse(text.Data, text.Size));
    Check(SameFields(read, expected));
  }
  String text;
  calendar.Print(text);
  Calendar read(text.Data, text.Size);
  Check(SameFields(read, expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const Time time(input.ConsumeIntegralInRange<int64_t>(FIRST, LAST));
  const Calendar calendar(time);
  PrintAndRead(calendar, calendar);

  String printed;
  time.Print(printed);
  Time read;
  Check(read.Construct(printed.Data, printed.Size) && read == time);

  // Fields out of their ranges carry over into the others.
  Calendar loose;
  loose.Year = input.ConsumeIntegralInRange<int32_t>(1001, 9998);
  loose.Month = input.ConsumeIntegralInRange<int32_t>(-30, 30);
  loose.Day = input.ConsumeIntegralInRange<int32_t>(-400, 400);
  loose.Hour = input.ConsumeIntegralInRange<int32_t>(-100, 100);
  loose.Minute = input.ConsumeIntegralInRange<int32_t>(-1000, 1000);
  loose.Second = input.ConsumeIntegralInRange<int32_t>(-10000, 10000);
  Time carried;
  if (loose.Month != 0 && carried.Construct(loose)) {
    const Calendar expected(carried);
    if (expected.Year >= 1000 && expected.Year <= 9999)
      PrintAndRead(loose, expected);
  }
  return 0;
}
