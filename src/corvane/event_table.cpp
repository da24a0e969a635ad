/*
 * Finds names by a linear scan and indexes by direct access.
 */
#include "corvane/event_table.h"

namespace Corvane::Desktop {

int32_t EventTable::Index(const Sorrel::System::Sequence& name) const {
  for (int32_t index = 0; index < Count; ++index)
    if (name.Is(Names[index], true))
      return index;
  return -1;
}

const char* EventTable::Name(int32_t index) const {
  // With two names, 0 and 1 answer; -1 and 2 give null.
  return index >= 0 && index < Count ? Names[index] : nullptr;
}

} // namespace Corvane::Desktop
