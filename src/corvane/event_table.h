#pragma once

// EventTable: the fixed list of event names of one kind of event provider
// (windows, applications, the system, notifications). An event's index in
// the list is its type, the number callers register it by.
//
//   static const char* const Names[] = {"closed", "focused"};
//   static const EventTable Table(Names);
//   Table.Index(String("FOCUSED"));   // 1
//   Table.Name(2);                    // null

#include "sorrel/system/sequence.h"

#include <cstdint>

namespace Corvane::Desktop {

class EventTable {
public:
  // The names are not copied: they live as long as the program.
  template <int32_t N>
  constexpr explicit EventTable(const char* const (&names)[N]) : Names(names), Count(N) {}

  // The first index whose name equals the text regardless of case, or -1.
  int32_t Index(const Sorrel::System::Sequence& name) const;
  // The name at 0 to Count - 1, else null.
  const char* Name(int32_t index) const;

  const char* const* Names;
  int32_t Count;
};

} // namespace Corvane::Desktop
