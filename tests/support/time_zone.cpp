#include "support/time_zone.h"

#include <cstdlib>
#include <ctime>

namespace Sorrel::Test {

// The C library reads TZ again only when tzset is called: localtime_r alone
// keeps the zone it read first.
TimeZone::TimeZone(const char* rule) {
  if (const char* old = std::getenv("TZ")) {
    Saved = old;
    HadZone = true;
  }
  setenv("TZ", rule, 1);
  tzset();
}

TimeZone::~TimeZone() {
  if (HadZone)
    setenv("TZ", Saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

} // namespace Sorrel::Test
