/*
 * Keeps record pointers in order, first in the list's own Inline array, then in a heap block once
 * Reserve needs more room. Entries points at the storage in use, and comparing it with Inline
 * tells whether there is a block to free. The list neither locks nor counts references;
 * WaitCondition's code does both.
 */
#include "sorrel/platform/wait_list.h"

#include <cstdlib>
#include <cstring>

namespace Sorrel::System {

WaitList::~WaitList() { Free(); }

WaitRecord* WaitList::At(int32_t index) const {
  if (index < 0)
    index += Size;
  if (index < 0 || index >= Size)
    return nullptr;
  return Entries[index];
}

bool WaitList::Append(WaitRecord* record) { return Insert(Size, record); }

bool WaitList::Insert(int32_t index, WaitRecord* record) {
  // There is one more gap than entries: with three entries, -1 becomes 3, the end.
  if (index < 0)
    index += Size + 1;
  if (index < 0 || index > Size)
    return false;
  if (Size == Room && !Reserve(Room * 7 / 4 + 1))
    return false;
  std::memmove(Entries + index + 1, Entries + index, sizeof(WaitRecord*) * (Size - index));
  Entries[index] = record;
  ++Size;
  return true;
}

bool WaitList::Remove(int32_t index, WaitRecord* record) {
  if (index < 0)
    index += Size;
  if (index < 0 || index >= Size || Entries[index] != record)
    return false;
  std::memmove(Entries + index, Entries + index + 1, sizeof(WaitRecord*) * (Size - index - 1));
  --Size;
  return true;
}

bool WaitList::Reserve(int32_t size) {
  if (size <= Room)
    return true;
  WaitRecord** grown;
  // Inline is part of the list itself, so realloc must not get it.
  if (Entries == Inline) {
    grown = static_cast<WaitRecord**>(std::malloc(sizeof(WaitRecord*) * size));
    if (grown)
      std::memcpy(grown, Inline, sizeof(WaitRecord*) * Size);
  } else {
    grown = static_cast<WaitRecord**>(std::realloc(Entries, sizeof(WaitRecord*) * size));
  }
  // A failed realloc leaves the old block intact, so Entries and Room still describe it.
  if (!grown)
    return false;
  Entries = grown;
  Room = size;
  return true;
}

void WaitList::Free() {
  if (Entries != Inline)
    std::free(Entries);
  // Pointing back at Inline makes a second Free, as from the destructor, harmless.
  Entries = Inline;
  Size = 0;
  Room = InlineCapacity;
}

} // namespace Sorrel::System
