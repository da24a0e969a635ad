#pragma once

#include <cstdint>

namespace Sorrel::System {

struct WaitRecord;

// A growable array of WaitRecord pointers with room for four entries inside
// the list itself; more move to a heap block, which grows by three quarters
// and one (4, 8, 15, 27, 48, ...). It owns no record.
class WaitList {
public:
  WaitList() = default;
  ~WaitList();
  WaitList(const WaitList&) = delete;
  WaitList& operator=(const WaitList&) = delete;

  int32_t Count() const { return Size; }
  int32_t Capacity() const { return Room; }

  // The entry at the index; a negative index counts from the end (-1 is the
  // last). Null for an index outside -Count to Count - 1.
  WaitRecord* At(int32_t index) const;

  // False when the storage could not grow.
  bool Append(WaitRecord* record);
  // Inserts before the entry at the index (0 to Count; a negative index
  // counts from the end, -1 appending); false, changing nothing, outside that
  // range or when the storage could not grow.
  bool Insert(int32_t index, WaitRecord* record);
  // Removes the entry at the index only when it is the given record; answers
  // whether it did.
  bool Remove(int32_t index, WaitRecord* record);
  // Removes every entry, keeping the storage.
  void Clear() { Size = 0; }
  // Makes room for the size (at least the count); never shrinks. False when
  // the storage could not grow.
  bool Reserve(int32_t size);
  // Removes every entry and gives a heap block back.
  void Free();

private:
  static constexpr int32_t InlineCapacity = 4;

  WaitRecord* Inline[InlineCapacity] = {};
  WaitRecord** Entries = Inline;
  int32_t Size = 0;
  int32_t Room = InlineCapacity;
};

} // namespace Sorrel::System
