#pragma once

#include <string>

namespace Sorrel::Test {

// Puts the process in the time zone of a POSIX rule string ("UTC0",
// "CET-1CEST,M3.5.0,M10.5.0/3"), which needs no zone data, until
// destruction, when the zone from before comes back. Zones cannot nest, and
// no other thread may read the local time meanwhile.
class TimeZone {
public:
  explicit TimeZone(const char* rule);
  ~TimeZone();
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

private:
  std::string Saved;
  bool HadZone = false;
};

} // namespace Sorrel::Test
