// Reads arbitrary bytes as date text, into a calendar and into an interval,
// then uses what came out: AddressSanitizer checks that the rules never read
// outside the text, UndefinedBehaviorSanitizer that numbers of any length
// and any calendar the text gives wrap soundly.

#include "sorrel/system/time.h"

#include <cstddef>
#include <cstdint>

using namespace Sorrel::System;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);
  Calendar calendar;
  calendar.Parse(text, length);
  String printed;
  calendar.Print(printed);
  Time time;
  time.Construct(calendar);
  calendar.SecondsSince(Calendar(time));
  Interval interval;
  interval.Parse(text, length);
  return 0;
}
