#pragma once

// The doubly linked list: elements kept by value in a chain of heap entries.
//
//   List<String> queue;
//   queue.Append(text);
//   for (Iterand<String> it = queue.Forward(); it; it.Next()) ...
//   Iterand<String> oldest = queue.RemoveAt(0);   // readable until dropped
//
// Four classes, one family (they answer the same identity and take each
// other's entries):
//
//   Abstract::LinkedList<T, P>    the chain, its entries and iteration, and
//                                 every operation that adds, finds, removes
//                                 or moves entries; Sort;
//   Abstract::UnorderedList<T, P> a positional cache, insertion against a
//                                 sentinel entry with a placement, and
//                                 insertion at a position;
//   Abstract::OrderedList<T, P>   keeps the chain in the order its policy
//                                 names (ascending, descending or none);
//   List<T, P>                    the class to instantiate.
//
// A list made without an order (ORDER_NONE, the default) appends on Insert;
// List(ORDER_ASCENDING) and List(ORDER_DESCENDING) insert in order, equal
// elements after (ascending) or before (descending) the ones already there.
//
// Entries. Each entry is a Generic::Variable<T> with its two links and knows
// the list it is linked in (Owner, null while it is unlinked). Iterands the
// list answers stand on entries (TYPE_VARIANT, bound to the list's prototype
// iteration) and stay usable while the entry is linked.
//
// Membership. An Iterand that stands on an entry linked in another list, or
// in none (already removed), is refused: Remove, Delete, Select of it and a
// sentinel of it answer an empty Iterand and change nothing, so removing the
// same Iterand twice removes nothing more. An Iterand that Access refuses
// (another kind of container, a container that is gone) is taken by its
// element's value instead.
//
// Removing. Remove answers an Iterand on the unlinked entry, which keeps the
// element readable and frees the entry when its last copy goes (Delete: after
// Generic::Destroy of the element, which deletes what a pointer points to).
// Handing that Iterand to Append, Insert or Prepend of a list of the same
// class takes the entry over instead: Transfer moves elements that way,
// without copying them. Other Iterands still standing on a removed entry must
// not be used once it is freed, just as with any iterator into a node that is
// gone.
//
// Positions. The positional Select of an UnorderedList walks from the
// position it answered last, so reading positions in order costs one step
// each; any change of the chain other than an Append forgets that position.
//
// Iteration. Iterate() (and so Forward() and Reverse()) fixes the bounds of
// the walk at the list's ends of that moment: entries added beyond them lie
// outside it. A walk whose bound entry was removed since starts nowhere (an
// empty Iterand); once that entry is freed, the walk must not be started
// again, since its bound is then a pointer to nothing.
//
// Sort rebuilds the chain in ascending or descending order, stably, in two
// steps: Order links the entries into one run in their new order, Rechain
// makes that run the chain. Input already in order costs one or two
// comparisons per entry; any other costs n log n (a merge sort of the
// entries that are neither a new smallest nor a new largest one), or, for
// integers under the library's own comparer, a pass per byte in which those
// entries' keys differ (a radix sort, which compares nothing and gives the
// same stable order). Sort takes room for two slots (an entry pointer, or a
// small element beside one) per entry while it runs.
//
// Copies are deep (the copy has its own entries, policy and Self, and keeps
// the source's options); moves and Assign take the other list's chain over
// and leave it empty, cutting its outstanding iterations off (Handle).
// Nothing here locks: a list and its Iterands are used by one thread at a
// time.

#include "sorrel/generic/generic.h"
#include "sorrel/generic/variable.h"
#include "sorrel/structure/iterator.h"
#include "sorrel/structure/policy.h"
#include "sorrel/system/console.h"
#include "sorrel/system/object.h"
#include "sorrel/system/placeable.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>

namespace Sorrel::Structure {

// The identity every list class of the element type T answers.
template <typename T> inline constexpr System::Identity ListFamily{};

namespace Abstract {

template <typename T, typename P = Policy::Default<T>>
class LinkedList : public Iterable<T>, public System::Placeable, public System::Comparable {
public:
  // One element of the chain.
  class Entry : public Generic::Variable<T> {
  public:
    Entry(const T& value, int tag) : Generic::Variable<T>(value), Tag(tag) {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // The element, without a virtual call (what Value() answers).
    T& Element() { return this->Content; }

    // Given at creation; the list itself makes every entry with 0. First, so
    // that it fills the space a small element leaves.
    int32_t Tag;
    Entry* Next = nullptr;
    Entry* Prev = nullptr;
    // The list the entry is linked in; null while it is unlinked.
    LinkedList* Owner = nullptr;
  };

  // A walk over the entries between two bounds, fixed when it is made.
  class EntryIteration final : public Structure::Iteration<T> {
  public:
    // Bounded by the list's First and Last of this moment.
    // Its walk is a chain walk (Iteration::Stepping) along the entries; the
    // class is final, so that no Move overrides the step Follow takes.
    explicit EntryIteration(LinkedList* list)
        : Structure::Iteration<T>(list), From(list->First), To(list->Last) {
      this->Stepping.Follow = &Follow;
    }
    // Bound to no list.
    EntryIteration() { this->Stepping.Follow = &Follow; }

    Structure::Iteration<T>* Clone() override;
    // The position of the Iterand's entry in the list, or -1.
    int Index(Iterand<T>& iterand) override;
    // To From (To), or to the list's First (Last) when the bound is null; an
    // empty Iterand when there is none or the list is gone.
    void Forward(Iterand<T>& iterand) override;
    void Reverse(Iterand<T>& iterand) override;
    // Steps the Iterand's entry along the chain in its direction, ending at
    // the bounds; an empty Iterand when the walk runs past them, off the
    // chain, or the list is gone. An Iterand on no entry does not move.
    void Move(Iterand<T>& iterand, int steps) override;

    Entry* From = nullptr;
    Entry* To = nullptr;

  private:
    LinkedList* Container() const { return static_cast<LinkedList*>(this->Source.Value()); }
    // Re-points the Iterand at the entry when it is linked in the list,
    // otherwise empties it.
    void Point(Iterand<T>& iterand, Entry* entry);
    // The entry one step from `entry` in the direction given, or null at
    // the walk's bound or the chain's end.
    Entry* Beside(Entry* entry, bool forward) const {
      return forward ? (entry == To ? nullptr : entry->Next) : (entry == From ? nullptr : entry->Prev);
    }
    // Move(iterand, 1) of a walk whose list lives, for Iterand::Next.
    static void Follow(Structure::Iteration<T>& iteration, Iterand<T>& iterand);
    // Empties the Iterand at the end of a walk; apart, so that Follow's
    // step needs no room for an empty Iterand of its own.
    [[gnu::cold, gnu::noinline]] static void End(Iterand<T>& iterand);
  };

  // Keeps no order: Insert appends.
  LinkedList() : LinkedList(System::Orderable::ORDER_NONE) {}
  // With the order its policy holds: used by the ordered lists.
  explicit LinkedList(int order);
  LinkedList(const LinkedList& other);
  LinkedList(LinkedList&& other);
  // Replaces the entries by copies of other's and takes other's options.
  LinkedList& operator=(const LinkedList& other);
  // Assign with other's options.
  LinkedList& operator=(LinkedList&& other);
  // Frees every entry; pointer elements are not followed.
  ~LinkedList() override;

  const System::Identity& Identify() const override { return ListFamily<T>; }
  Iterand<T> Iterate() override { return Iterand<T>(new EntryIteration(this)); }

  // Give back an entry that was removed, when the last copy of the Iterand
  // that Remove or Delete answered goes (Dispose with the policy's kind,
  // Release, Destroy), and free it. An Iterand that carries a proxy, belongs
  // to another list, or stands on a linked entry is left alone.
  void Dispose(Iterand<T>& iterand) override;
  void Release(Iterand<T>& iterand) override;
  void Destroy(Iterand<T>& iterand) override;

  // An unlinked entry holding a copy of the value; null when no storage.
  virtual Entry* CreateEntry(const T& value) { return CreateEntry(value, 0); }
  virtual Entry* CreateEntry(const T& value, int tag);
  // Remove, but the element goes to Generic::Destroy (a pointer element's
  // object is deleted) when the result's last copy goes.
  virtual Iterand<T> Delete(const Iterand<T>& iterand);
  virtual Iterand<T> Delete(const T& value);
  // Destroys the entry and its element and returns its storage; the entry
  // must be unlinked.
  virtual void DestroyEntry(Entry* entry);
  // The policy's disposal of the element, then DestroyEntry.
  virtual void DisposeEntry(Entry* entry);
  // Empty the list: each element goes to Generic::Release (Destroy), each
  // entry is freed.
  virtual LinkedList& Release();
  virtual LinkedList& Destroy();
  // The entry at a position counted from 0 at First: First for a position of
  // 0 or less, an empty Iterand from Count on.
  virtual Iterand<T> Select(int position);
  // Links the Iterand's entry after Last when it is an unlinked entry of this
  // class that can be taken over (Detach); otherwise appends a copy of its
  // element. An Iterand without a value gives an empty Iterand.
  virtual Iterand<T> Append(const Iterand<T>& iterand);
  virtual Iterand<T> Append(const T& value);
  // Appends.
  virtual Iterand<T> Insert(const Iterand<T>& iterand);
  virtual Iterand<T> Insert(const T& value);
  // As Append, before First.
  virtual Iterand<T> Prepend(const Iterand<T>& iterand);
  virtual Iterand<T> Prepend(const T& value);
  // The Iterand's entry when it is linked here; the first entry equal to its
  // element (COMPARE_DEFAULT) when Access refuses it; empty when it stands
  // in another list or in none.
  virtual Iterand<T> Select(const Iterand<T>& iterand);
  // The first entry whose element compares equal to the value in the mode
  // (COMPARE_DEFAULT: the policy's), or an empty Iterand.
  virtual Iterand<T> Select(const T& value, int mode);
  // Unlinks the Iterand's entry (chosen as Select of an Iterand does) and
  // answers an Iterand on it; see the top of this file.
  virtual Iterand<T> Remove(const Iterand<T>& iterand);
  // Removes the entry Select (value, the policy's mode) finds.
  virtual Iterand<T> Remove(const T& value);
  // Frees this list's entries (DisposeEntry), takes other's chain over and
  // empties other, whose outstanding iterations and Iterands then see it as
  // gone (Handle). Nothing for the list itself.
  virtual void Assign(LinkedList& other);
  // Moves other's entries in: an empty list takes the chain as it is;
  // otherwise each entry goes through Insert (appended, or placed in order).
  // Should this list refuse an entry, it and those after it stay in other.
  // Nothing for the list itself.
  virtual LinkedList& Insert(LinkedList& other);
  // Removes the element (the Iterand's entry) from source and inserts that
  // same entry here, without copying it. Should this list refuse it, the
  // entry goes back to source.
  virtual LinkedList& Transfer(const T& value, LinkedList& source);
  virtual LinkedList& Transfer(const Iterand<T>& iterand, LinkedList& source);

  bool IsEmpty() const { return Count == 0; }
  // The position of the Iterand's entry, or -1 when it is not linked here.
  int IndexOf(const Iterand<T>& iterand) const;
  // Removes the entry at the position (Select), or answers an empty Iterand.
  Iterand<T> RemoveAt(int position);
  // The element at the position; outside the list an assertion line and the
  // shared null element, which callers must not write to.
  T& operator[](int position) { return Select(position).Reference(); }
  // Rebuilds the chain in the order (ORDER_NONE: ascending); stable. An
  // invalid order logs an error and changes nothing.
  void Sort(int order);
  // In the order the policy holds.
  void Sort() { Sort(Ordering()); }
  // Empties the list, destroying every entry (Release).
  LinkedList& Clear() { return Release(); }

  int Count = 0;
  Entry* First = nullptr;
  Entry* Last = nullptr;

protected:
  // Called whenever the chain changes other than by an append; lists that
  // remember positions forget them here.
  virtual void ClearCache() {}

  // An Iterand on the entry, bound to the prototype iteration.
  Iterand<T> Point(Entry* entry) {
    return Iterand<T>(this->Iteration(), static_cast<Generic::Variant<T>*>(entry));
  }
  // The entry of this list the Iterand stands on, or null. `foreign` tells
  // that it stands on an entry of this class that is linked elsewhere or
  // nowhere, rather than on something Access refuses or nothing at all.
  Entry* Member(const Iterand<T>& iterand, bool& foreign) const;
  // The Iterand's entry when it is unlinked and may be taken over, or null.
  Entry* Take(const Iterand<T>& value);
  // Links an unlinked entry after Last (before First) and answers an Iterand
  // on it; an empty Iterand for no entry. A fresh entry of a value form is
  // linked this way at once: it can always be taken.
  Iterand<T> AtEnd(Entry* entry, bool after) {
    if (!entry)
      return Iterand<T>();
    Link(entry, nullptr, after);
    return Point(entry);
  }
  // The entry to link for the Iterand: taken over, or a new copy.
  Entry* Made(const Iterand<T>& value) {
    Entry* entry = Take(value);
    return entry ? entry : CreateEntry(value.Reference());
  }
  // Hands a new entry to an operation that takes Iterands, and frees it when
  // the operation did not link it.
  template <typename Operation> Iterand<T> Hand(Entry* entry, Operation operation);

  // Links an unlinked entry after (before) the sentinel; a null sentinel
  // stands for Last (First), or for nothing in an empty list.
  void Link(Entry* entry, Entry* sentinel, bool after);
  void Unlink(Entry* entry);
  // This list (empty) takes other's chain; other becomes empty.
  void TakeChain(LinkedList& other);
  // Unlinks every entry and hands each to `free`.
  template <typename Free> void Unchain(Free free);

  // Entries linked both ways from Head to Tail, apart from the list.
  struct Run {
    Entry* Head = nullptr;
    Entry* Tail = nullptr;
  };
  // Sort's first step: the list's entries as one run in the sorted order
  // (stable; largest first when descending). The list's own ends are left
  // stale.
  Run Order(bool descending);
  // Order on an array of slots, one per entry: `make` makes an entry's
  // slot, `entryOf` gives it back, `order` compares two slots (below 0, 0,
  // above 0 in ascending order), and `sort(items, scratch, count, before)`
  // sorts the slots that are neither a new smallest nor a new largest one
  // stably by `before` (as MergeSort does), answering where they ended.
  template <typename Slot, typename Make, typename EntryOf, typename Compare, typename Sorter>
  Run Order(bool descending, Make make, EntryOf entryOf, Compare order, Sorter sort);
  // Sort's second step: the run becomes the list's chain.
  void Rechain(Run run);
  // Sorts `count` items stably by `before` with the help of as many slots of
  // scratch; answers where the sorted items ended (items or scratch).
  template <typename Slot, typename Before> static Slot* MergeSort(Slot* items, Slot* scratch, int count, Before before);
  // Sorts `count` (at least one) items stably by the unsigned number `rank`
  // gives each, a byte at a time from the lowest, with the help of as many
  // slots of scratch; answers where the sorted items ended (items or
  // scratch).
  template <typename Slot, typename Rank> static Slot* RadixSort(Slot* items, Slot* scratch, size_t count, Rank rank);
  // The fewest items RadixSort takes: below it a merge costs less than
  // clearing and summing the histograms.
  static constexpr size_t RadixFrom = 64;

  // The order the policy holds (its Order part's Ordering once the list is
  // open, the kept option before).
  int Ordering() {
    if (!this->IsOpen())
      return this->Option(Iterable<T>::PART_ORDER);
    return this->Rules().OrderPart->Ordering();
  }
  int Mode() const { return this->Option(Iterable<T>::PART_COMPARE); }
  // The comparisons of one operation: Compare(left, right) of the policy's
  // comparer for two entries, the operator with a mode for elements.
  Policy::Comparison<T, P> Comparing(int mode = System::COMPARE_DEFAULT) { return {this->Rules(), mode}; }
  int CompareEntries(Entry* left, Entry* right) { return Comparing().Holders(*left, *right); }

private:
  static Policy::Base<T>* MakePolicy(int order, int compare, int dispose, int allocate) {
    return new P(order, compare, dispose, allocate);
  }

  // A removed entry in an Iterand that disposes of it with `kind`.
  Iterand<T> Cut(Entry* entry, int kind);
  // Dispose, Release and Destroy of an Iterand: the entry goes with the
  // policy's kind (DISPOSE_CONTAINER), released or destroyed.
  void GiveBack(Iterand<T>& iterand, int kind);
  // The unlinked entry of this list's class an Iterand that this list handed
  // out stands on, or null.
  Entry* Loose(const Iterand<T>& iterand) const;
  void CopyFrom(const LinkedList& other);
  void TakeOptions(const LinkedList& other);
};

// A list that remembers the last position it answered, and places entries
// against a sentinel entry.
template <typename T, typename P = Policy::Default<T>>
class UnorderedList : public LinkedList<T, P> {
  using Base = LinkedList<T, P>;

public:
  using Entry = typename Base::Entry;
  using Base::Insert;

  UnorderedList() = default;
  explicit UnorderedList(int order) : Base(order) {}
  UnorderedList(const UnorderedList& other) : Base(other) {}
  UnorderedList(UnorderedList&& other) : Base(std::move(other)) {}
  UnorderedList& operator=(const UnorderedList& other) {
    Base::operator=(other);
    return *this;
  }
  UnorderedList& operator=(UnorderedList&& other) {
    Base::operator=(std::move(other));
    return *this;
  }

  // The entry at the position, walking from the cached one: an empty
  // Iterand below 0 and from Count on.
  Iterand<T> Select(int position) override;
  using Base::Select;
  // Appends (placement insert with no sentinel, PLACE_AFTER).
  Iterand<T> Insert(const Iterand<T>& iterand) override;
  // Makes the entry and hands it to Insert (an Iterand).
  Iterand<T> Insert(const T& value) override;
  // Links the value (an entry taken over, or a copy) after or before the
  // sentinel's entry (PLACE_AFTER, PLACE_BEFORE; PLACE_RANDOM logs an error
  // and places before). Without a sentinel: after Last, before First, or
  // before a random entry (PLACE_RANDOM), and any other placement before
  // First. The sentinel is re-pointed at the entry it stands for (empty in
  // an empty list). A sentinel on an entry that is not linked here gives an
  // empty Iterand and changes nothing.
  virtual Iterand<T> Insert(const Iterand<T>& value, Iterand<T>& sentinel, int placement);
  virtual Iterand<T> Insert(const T& value, Iterand<T>& sentinel, int placement);
  // Inserts so that the entry lands at the position; a position outside
  // 0..Count prints an assertion line and prepends.
  virtual Iterand<T> InsertAt(const T& value, int position);
  virtual Iterand<T> InsertAt(const Iterand<T>& value, int position);

protected:
  void ClearCache() override {
    CacheIndex = 0;
    CacheEntry = nullptr;
  }

  // The last position answered and its entry (null: none).
  int CacheIndex = 0;
  Entry* CacheEntry = nullptr;

private:
  Entry* At(int position);
};

// A list kept in the order its policy holds.
template <typename T, typename P = Policy::Default<T>>
class OrderedList : public UnorderedList<T, P>, public System::Orderable {
  using Base = UnorderedList<T, P>;

public:
  using Entry = typename Base::Entry;
  using Base::Insert;
  using Base::Select;

  OrderedList() = default;
  // ORDER_NONE, ORDER_ASCENDING or ORDER_DESCENDING.
  explicit OrderedList(int order) : Base(order) {}

  // Places the entry by the order (a binary search over positions); appends
  // without one. An invalid order on a non-empty list logs an error, takes
  // nothing and answers an empty Iterand.
  Iterand<T> Insert(const Iterand<T>& iterand) override;
  // A binary search when the list is ordered and the mode is exactly the
  // policy's; otherwise the linear Select. Among equal elements it finds one,
  // not necessarily the first.
  Iterand<T> Select(const T& value, int mode) override;
  // Moves other's entries in (Insert of a list) and sorts when this list had
  // entries and keeps an order. Nothing for the list itself.
  virtual OrderedList& Merge(LinkedList<T, P>& other);

private:
  // The entry a new one goes before in the ordered chain, or null for after
  // Last.
  Entry* Place(Entry* entry, int order);
};

} // namespace Abstract

template <typename T, typename P = Policy::Default<T>> class List : public Abstract::OrderedList<T, P> {
public:
  List() = default;
  // ORDER_NONE, ORDER_ASCENDING or ORDER_DESCENDING.
  explicit List(int order) : Abstract::OrderedList<T, P>(order) {}
};

namespace Abstract {

// EntryIteration --------------------------------------------------------------

template <typename T, typename P>
Structure::Iteration<T>* LinkedList<T, P>::EntryIteration::Clone() {
  auto* clone = new EntryIteration();
  clone->Source.Assign(this->Source);
  clone->Policy.Assign(this->Policy);
  clone->From = From;
  clone->To = To;
  return clone;
}

template <typename T, typename P> int LinkedList<T, P>::EntryIteration::Index(Iterand<T>& iterand) {
  LinkedList* list = Container();
  return list ? list->IndexOf(iterand) : -1;
}

template <typename T, typename P>
void LinkedList<T, P>::EntryIteration::Point(Iterand<T>& iterand, Entry* entry) {
  LinkedList* list = Container();
  if (list && entry && entry->Owner == list)
    iterand.Assign(static_cast<Generic::Variant<T>*>(entry));
  else
    iterand = Iterand<T>();
}

template <typename T, typename P> void LinkedList<T, P>::EntryIteration::Forward(Iterand<T>& iterand) {
  iterand.SetDirection(1);
  LinkedList* list = Container();
  Point(iterand, !list ? nullptr : From ? From : list->First);
}

template <typename T, typename P> void LinkedList<T, P>::EntryIteration::Reverse(Iterand<T>& iterand) {
  iterand.SetDirection(-1);
  LinkedList* list = Container();
  Point(iterand, !list ? nullptr : To ? To : list->Last);
}

template <typename T, typename P>
void LinkedList<T, P>::EntryIteration::Move(Iterand<T>& iterand, int steps) {
  if (!Container()) {
    iterand = Iterand<T>();
    return;
  }
  Entry* entry = HolderAs<Entry>(iterand.Holder());
  if (!entry)
    return;
  if (iterand.Direction() == 0)
    iterand.SetDirection(1);
  int64_t remaining = int64_t(steps) * iterand.Direction();
  for (; entry && remaining > 0; --remaining)
    entry = Beside(entry, true);
  for (; entry && remaining < 0; ++remaining)
    entry = Beside(entry, false);
  Point(iterand, entry);
}

template <typename T, typename P>
void LinkedList<T, P>::EntryIteration::Follow(Structure::Iteration<T>& iteration, Iterand<T>& iterand) {
  auto& walk = static_cast<EntryIteration&>(iteration);
  Entry* entry = HolderAs<Entry>(iterand.Holder());
  if (!entry)
    return;
  if (iterand.Direction() == 0)
    iterand.SetDirection(1);
  entry = walk.Beside(entry, iterand.Direction() > 0);
  if (entry && entry->Owner == walk.Source.Value()) [[likely]]
    iterand.Assign(static_cast<Generic::Variant<T>*>(entry));
  else
    End(iterand);
}

template <typename T, typename P> void LinkedList<T, P>::EntryIteration::End(Iterand<T>& iterand) {
  iterand = Iterand<T>();
}

// LinkedList: construction ----------------------------------------------------

template <typename T, typename P>
LinkedList<T, P>::LinkedList(int order)
    : Iterable<T>(&MakePolicy, order, System::COMPARE_CASELESS, DISPOSE_RELEASE, 0) {}

template <typename T, typename P> LinkedList<T, P>::LinkedList(const LinkedList& other) : LinkedList() {
  TakeOptions(other);
  CopyFrom(other);
}

template <typename T, typename P> LinkedList<T, P>::LinkedList(LinkedList&& other) : LinkedList() {
  TakeOptions(other);
  Assign(other);
}

template <typename T, typename P> LinkedList<T, P>& LinkedList<T, P>::operator=(const LinkedList& other) {
  if (this != &other) {
    Release();
    TakeOptions(other);
    CopyFrom(other);
  }
  return *this;
}

template <typename T, typename P> LinkedList<T, P>& LinkedList<T, P>::operator=(LinkedList&& other) {
  if (this != &other) {
    TakeOptions(other);
    Assign(other);
  }
  return *this;
}

template <typename T, typename P> LinkedList<T, P>::~LinkedList() {
  Unchain([this](Entry* entry) { DestroyEntry(entry); });
}

template <typename T, typename P> void LinkedList<T, P>::TakeOptions(const LinkedList& other) {
  for (auto part : {Iterable<T>::PART_ORDER, Iterable<T>::PART_COMPARE, Iterable<T>::PART_DISPOSE})
    this->SetOption(part, other.Option(part));
}

template <typename T, typename P> void LinkedList<T, P>::CopyFrom(const LinkedList& other) {
  for (Entry* entry = other.First; entry; entry = entry->Next)
    Append(entry->Value());
}

// LinkedList: the chain -------------------------------------------------------

template <typename T, typename P> void LinkedList<T, P>::Link(Entry* entry, Entry* sentinel, bool after) {
  if (!sentinel)
    sentinel = after ? Last : First;
  if (!sentinel) {
    entry->Next = nullptr;
    entry->Prev = nullptr;
    First = entry;
    Last = entry;
  } else if (after) {
    if (sentinel == Last) {
      SORREL_ASSERT(entry->Next == 0);
      entry->Next = nullptr;
      Last = entry;
    } else {
      entry->Next = sentinel->Next;
      sentinel->Next->Prev = entry;
    }
    entry->Prev = sentinel;
    sentinel->Next = entry;
  } else {
    if (sentinel == First) {
      SORREL_ASSERT(entry->Prev == 0);
      entry->Prev = nullptr;
      First = entry;
    } else {
      entry->Prev = sentinel->Prev;
      sentinel->Prev->Next = entry;
    }
    entry->Next = sentinel;
    sentinel->Prev = entry;
  }
  entry->Owner = this;
  ++Count;
  // Positions before the end stay where they were only after an append.
  if (entry != Last)
    ClearCache();
}

template <typename T, typename P> void LinkedList<T, P>::Unlink(Entry* entry) {
  if (Count == 1) {
    First = nullptr;
    Last = nullptr;
  } else if (entry == First) {
    entry->Next->Prev = nullptr;
    First = entry->Next;
  } else if (entry == Last) {
    entry->Prev->Next = nullptr;
    Last = entry->Prev;
  } else {
    entry->Next->Prev = entry->Prev;
    entry->Prev->Next = entry->Next;
  }
  entry->Next = nullptr;
  entry->Prev = nullptr;
  entry->Owner = nullptr;
  --Count;
  ClearCache();
}

template <typename T, typename P> void LinkedList<T, P>::TakeChain(LinkedList& other) {
  First = std::exchange(other.First, nullptr);
  Last = std::exchange(other.Last, nullptr);
  Count = std::exchange(other.Count, 0);
  for (Entry* entry = First; entry; entry = entry->Next)
    entry->Owner = this;
  other.ClearCache();
  ClearCache();
}

template <typename T, typename P> template <typename Free> void LinkedList<T, P>::Unchain(Free free) {
  Entry* entry = std::exchange(First, nullptr);
  Last = nullptr;
  Count = 0;
  ClearCache();
  while (entry) {
    Entry* next = entry->Next;
    entry->Next = nullptr;
    entry->Prev = nullptr;
    entry->Owner = nullptr;
    free(entry);
    entry = next;
  }
}

// LinkedList: entries and Iterands --------------------------------------------

template <typename T, typename P>
typename LinkedList<T, P>::Entry* LinkedList<T, P>::CreateEntry(const T& value, int tag) {
  void* storage = this->Allocate(sizeof(Entry));
  return storage ? new (storage) Entry(value, tag) : nullptr;
}

template <typename T, typename P> void LinkedList<T, P>::DestroyEntry(Entry* entry) {
  entry->~Entry();
  this->Deallocate(entry);
}

template <typename T, typename P> void LinkedList<T, P>::DisposeEntry(Entry* entry) {
  this->Rules().DisposePart->Dispose(entry->Value());
  DestroyEntry(entry);
}

template <typename T, typename P>
typename LinkedList<T, P>::Entry* LinkedList<T, P>::Member(const Iterand<T>& iterand, bool& foreign) const {
  foreign = false;
  void* address = nullptr;
  // Access only reads the Iterand.
  auto* self = const_cast<LinkedList*>(this);
  if (!self->Access(const_cast<Iterand<T>&>(iterand), address) || !address)
    return nullptr;
  Entry* entry = HolderAs<Entry>(iterand.Holder());
  if (entry && entry->Owner == this)
    return entry;
  foreign = entry != nullptr;
  return nullptr;
}

template <typename T, typename P>
typename LinkedList<T, P>::Entry* LinkedList<T, P>::Take(const Iterand<T>& value) {
  Entry* entry = HolderAs<Entry>(value.Holder());
  if (!entry || entry->Owner)
    return nullptr;
  // Detach changes only the shared proxy, never the Iterand itself.
  return this->Detach(const_cast<Iterand<T>&>(value)) ? entry : nullptr;
}

template <typename T, typename P>
typename LinkedList<T, P>::Entry* LinkedList<T, P>::Loose(const Iterand<T>& iterand) const {
  if (!iterand.Iteration || iterand.Iteration.Value()->Source.Value() != this)
    return nullptr;
  Entry* entry = HolderAs<Entry>(iterand.Holder());
  return entry && !entry->Owner ? entry : nullptr;
}

template <typename T, typename P>
template <typename Operation>
Iterand<T> LinkedList<T, P>::Hand(Entry* entry, Operation operation) {
  if (!entry)
    return Iterand<T>();
  Iterand<T> result = operation(Iterand<T>(static_cast<Generic::Variant<T>*>(entry), ITERAND_DETACH));
  if (!entry->Owner)
    DestroyEntry(entry);
  return result;
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Cut(Entry* entry, int kind) {
  Unlink(entry);
  Iterand<T> removed = Point(entry);
  removed.Dispose(kind);
  return removed;
}

template <typename T, typename P> void LinkedList<T, P>::Dispose(Iterand<T>& iterand) {
  GiveBack(iterand, DISPOSE_CONTAINER);
}

template <typename T, typename P> void LinkedList<T, P>::Release(Iterand<T>& iterand) {
  GiveBack(iterand, DISPOSE_RELEASE);
}

template <typename T, typename P> void LinkedList<T, P>::Destroy(Iterand<T>& iterand) {
  GiveBack(iterand, DISPOSE_DESTROY);
}

template <typename T, typename P> void LinkedList<T, P>::GiveBack(Iterand<T>& iterand, int kind) {
  if (iterand.Proxy)
    return;
  Entry* entry = Loose(iterand);
  if (!entry)
    return;
  if (kind == DISPOSE_CONTAINER) {
    DisposeEntry(entry);
  } else {
    if (kind == DISPOSE_RELEASE)
      Generic::Release(entry->Value());
    else
      Generic::Destroy(entry->Value());
    DestroyEntry(entry);
  }
  iterand.Union.Variant = nullptr;
}

// LinkedList: operations ------------------------------------------------------

template <typename T, typename P> LinkedList<T, P>& LinkedList<T, P>::Release() {
  Unchain([this](Entry* entry) {
    Generic::Release(entry->Value());
    DestroyEntry(entry);
  });
  return *this;
}

template <typename T, typename P> LinkedList<T, P>& LinkedList<T, P>::Destroy() {
  Unchain([this](Entry* entry) {
    Generic::Destroy(entry->Value());
    DestroyEntry(entry);
  });
  return *this;
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Select(int position) {
  if (position >= Count)
    return Iterand<T>();
  Entry* entry = First;
  for (int step = 0; step < position && entry; ++step)
    entry = entry->Next;
  return entry ? Point(entry) : Iterand<T>();
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Append(const Iterand<T>& iterand) {
  if (!iterand)
    return Iterand<T>();
  Entry* entry = Take(iterand);
  return entry ? AtEnd(entry, true) : Append(iterand.Reference());
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Append(const T& value) {
  return AtEnd(CreateEntry(value), true);
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Insert(const Iterand<T>& iterand) {
  return Append(iterand);
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Insert(const T& value) { return Append(value); }

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Prepend(const Iterand<T>& iterand) {
  if (!iterand)
    return Iterand<T>();
  Entry* entry = Take(iterand);
  return entry ? AtEnd(entry, false) : Prepend(iterand.Reference());
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Prepend(const T& value) {
  return AtEnd(CreateEntry(value), false);
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Select(const Iterand<T>& iterand) {
  if (!iterand)
    return Iterand<T>();
  bool foreign = false;
  if (Entry* entry = Member(iterand, foreign))
    return Point(entry);
  if (foreign)
    return Iterand<T>();
  return Select(iterand.Reference(), System::COMPARE_DEFAULT);
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Select(const T& value, int mode) {
  if (!First)
    return Iterand<T>();
  const Policy::Comparison<T, P> compare = Comparing(mode);
  for (Entry* entry = First; entry; entry = entry->Next)
    if (compare(entry->Element(), value) == 0)
      return Point(entry);
  return Iterand<T>();
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Remove(const Iterand<T>& iterand) {
  if (!iterand)
    return Iterand<T>();
  bool foreign = false;
  if (Entry* entry = Member(iterand, foreign))
    return Cut(entry, DISPOSE_CONTAINER);
  if (foreign)
    return Iterand<T>();
  return Remove(iterand.Reference());
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Remove(const T& value) {
  Iterand<T> found = Select(value, Mode());
  return found ? Remove(found) : Iterand<T>();
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Delete(const Iterand<T>& iterand) {
  Iterand<T> removed = Remove(iterand);
  if (removed)
    removed.Dispose(DISPOSE_DESTROY);
  return removed;
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::Delete(const T& value) {
  Iterand<T> removed = Remove(value);
  if (removed)
    removed.Dispose(DISPOSE_DESTROY);
  return removed;
}

template <typename T, typename P> Iterand<T> LinkedList<T, P>::RemoveAt(int position) {
  Iterand<T> found = Select(position);
  return found ? Remove(found) : Iterand<T>();
}

template <typename T, typename P> int LinkedList<T, P>::IndexOf(const Iterand<T>& iterand) const {
  bool foreign = false;
  Entry* member = Member(iterand, foreign);
  int position = 0;
  for (Entry* entry = First; entry && member && position < Count; entry = entry->Next, ++position)
    if (entry == member)
      return position;
  return -1;
}

template <typename T, typename P> void LinkedList<T, P>::Assign(LinkedList& other) {
  if (&other == this)
    return;
  Unchain([this](Entry* entry) { DisposeEntry(entry); });
  TakeChain(other);
  other.Handle();
}

template <typename T, typename P> LinkedList<T, P>& LinkedList<T, P>::Insert(LinkedList& other) {
  if (&other == this || !other.First)
    return *this;
  if (!First) {
    TakeChain(other);
    return *this;
  }
  while (Entry* entry = other.First) {
    other.Unlink(entry);
    if (!Insert(Iterand<T>(static_cast<Generic::Variant<T>*>(entry), ITERAND_DETACH))) {
      other.Link(entry, nullptr, false);
      break;
    }
  }
  return *this;
}

template <typename T, typename P>
LinkedList<T, P>& LinkedList<T, P>::Transfer(const T& value, LinkedList& source) {
  Iterand<T> removed = source.Remove(value);
  if (removed && !Insert(removed) && !source.Insert(removed))
    source.Append(removed);
  return *this;
}

template <typename T, typename P>
LinkedList<T, P>& LinkedList<T, P>::Transfer(const Iterand<T>& iterand, LinkedList& source) {
  Iterand<T> removed = source.Remove(iterand);
  if (removed && !Insert(removed) && !source.Insert(removed))
    source.Append(removed);
  return *this;
}

// LinkedList: sorting ---------------------------------------------------------

template <typename T, typename P> void LinkedList<T, P>::Sort(int order) {
  if (order == System::Orderable::ORDER_NONE)
    order = System::Orderable::ORDER_ASCENDING;
  if (order != System::Orderable::ORDER_ASCENDING && order != System::Orderable::ORDER_DESCENDING) {
    SORREL_ERROR("List:Sort - Sort failed, an invalid order was specified.\n");
    return;
  }
  if (!First || !Last)
    return;
  Rechain(Order(order == System::Orderable::ORDER_DESCENDING));
  ClearCache();
}

template <typename T, typename P>
typename LinkedList<T, P>::Run LinkedList<T, P>::Order(bool descending) {
  // Elements held as raw values under the library's own comparer are sorted
  // as copies beside their entries, so that the sort reads no entry; the
  // order they give is the one the entries give. Anything else is sorted as
  // entries.
  if constexpr (Policy::OwnComparer<T, P> && (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>)) {
    struct Keyed {
      T Key;
      Entry* Item;
    };
    const int mode = this->Option(Iterable<T>::PART_COMPARE);
    return Order<Keyed>(
        descending, [](Entry* entry) { return Keyed{entry->Element(), entry}; },
        [](const Keyed& slot) { return slot.Item; },
        [mode](const Keyed& a, const Keyed& b) { return Policy::Ordering<T>::Compare(a.Key, b.Key, mode); },
        [&](Keyed* items, Keyed* scratch, size_t count, const auto& before) {
          // Integers compare by value (but for COMPARE_IDENTITY), so their
          // bits give the same stable order without a comparison: the sign
          // bit flipped puts negatives first, all bits flipped reverses the
          // order and keeps equal keys as they came.
          using Number =
              typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
          if constexpr (std::is_integral_v<Number> && !std::is_same_v<Number, bool>) {
            if (mode != System::COMPARE_IDENTITY && count >= RadixFrom) {
              using Bits = std::make_unsigned_t<Number>;
              constexpr Bits Sign = std::is_signed_v<Number> ? Bits(Bits(1) << (8 * sizeof(Bits) - 1)) : Bits(0);
              const Bits flip = descending ? Bits(~Sign) : Sign;
              return RadixSort(items, scratch, count,
                               [flip](const Keyed& slot) { return Bits(Bits(Number(slot.Key)) ^ flip); });
            }
          }
          return MergeSort(items, scratch, int(count), before);
        });
  } else {
    const Policy::Comparison<T, P> compare = Comparing();
    return Order<Entry*>(
        descending, [](Entry* entry) { return entry; }, [](Entry* slot) { return slot; },
        [&compare](Entry* a, Entry* b) { return compare.Holders(*a, *b); },
        [](Entry** items, Entry** scratch, size_t count, const auto& before) {
          return MergeSort(items, scratch, int(count), before);
        });
  }
}

template <typename T, typename P>
template <typename Slot, typename Make, typename EntryOf, typename Compare, typename Sorter>
typename LinkedList<T, P>::Run LinkedList<T, P>::Order(bool descending, Make make, EntryOf entryOf, Compare order,
                                                       Sorter sort) {
  const auto before = [&order, descending](const Slot& a, const Slot& b) {
    const int compared = order(a, b);
    return descending ? compared > 0 : compared < 0;
  };
  const size_t count = size_t(Count);
  // Two slots per entry: the first half holds the entries in chain order,
  // the second the spine and the merge's scratch.
  Slot* const slots = new Slot[2 * count];
  Slot* const spine = slots + count;

  // The chain read from both ends at once: on a chain scattered over memory
  // each walk waits on its loads, and two independent walks wait together.
  Entry* front = First;
  Entry* back = Last;
  for (size_t low = 0, high = count - 1; low < high; ++low, --high) {
    slots[low] = make(front);
    slots[high] = make(back);
    front = front->Next;
    back = back->Prev;
  }
  if (count % 2 != 0)
    slots[count / 2] = make(front);

  // The spine: the first entry and every entry that arrives smaller than
  // all before it (kept from the end of the spine's room down, so they lie
  // in ascending order) or larger than all before it (kept from its start
  // up). The rest move, in their old order, to the front of the slots.
  // Input already in order ends here after one or two comparisons per entry.
  const Slot first = slots[0];
  Slot lowest = first;
  Slot highest = first;
  size_t smaller = 0;
  size_t larger = 0;
  size_t rest = 0;
  for (size_t i = 1; i < count; ++i) {
    const Slot slot = slots[i];
    if (order(slot, lowest) < 0) {
      lowest = slot;
      spine[count - 1 - smaller++] = slot;
    } else if (order(slot, highest) > 0) {
      highest = slot;
      spine[larger++] = slot;
    } else {
      slots[rest++] = slot;
    }
  }
  // The spine's k-th slot in the sort's direction.
  const size_t spun = smaller + 1 + larger;
  const auto spineAt = [&](size_t k) -> const Slot& {
    const size_t at = descending ? spun - 1 - k : k;
    if (at < smaller)
      return spine[count - smaller + at];
    return at == smaller ? first : spine[at - smaller - 1];
  };

  // The rest sorted (between the two ends of the spine there is room for
  // its scratch), then merged with the spine into one run. Its entries are
  // strictly ordered among themselves, and an entry of the rest that equals
  // one of them came after it: the spine goes first on every tie. The
  // entries are linked in their new order, which is scattered over memory:
  // each is fetched a few links ahead.
  const Slot* sorted = rest > 0 ? sort(slots, spine + larger, rest, before) : slots;
  constexpr size_t Ahead = 8;
  Run run{};
  Entry* last = nullptr;
  Entry** tail = &run.Head;
  for (size_t taken = 0, k = 0; taken < rest || k < spun;) {
    if (taken + Ahead < rest)
      __builtin_prefetch(entryOf(sorted[taken + Ahead]), 1);
    if (k + Ahead < spun)
      __builtin_prefetch(entryOf(spineAt(k + Ahead)), 1);
    Entry* entry;
    if (taken == rest || (k < spun && !before(sorted[taken], spineAt(k))))
      entry = entryOf(spineAt(k++));
    else
      entry = entryOf(sorted[taken++]);
    *tail = entry;
    entry->Prev = last;
    last = entry;
    tail = &entry->Next;
  }
  *tail = nullptr;
  run.Tail = last;
  delete[] slots;
  return run;
}

template <typename T, typename P>
template <typename Slot, typename Before>
Slot* LinkedList<T, P>::MergeSort(Slot* items, Slot* scratch, int count, Before before) {
  // Short blocks by insertion, then merges of doubling width between the
  // two halves of the storage. Both keep equal items in their order.
  constexpr int Block = 16;
  for (int start = 0; start < count; start += Block) {
    const int end = count - start < Block ? count : start + Block;
    for (int i = start + 1; i < end; ++i) {
      Slot item = items[i];
      int j = i;
      for (; j > start && before(item, items[j - 1]); --j)
        items[j] = items[j - 1];
      items[j] = item;
    }
  }
  Slot* from = items;
  Slot* to = scratch;
  for (int64_t width = Block; width < count; width *= 2) {
    for (int64_t start = 0; start < count; start += 2 * width) {
      const int64_t middle = std::min<int64_t>(start + width, count);
      const int64_t end = std::min<int64_t>(start + 2 * width, count);
      int64_t a = start, b = middle, out = start;
      while (a < middle && b < end)
        to[out++] = before(from[b], from[a]) ? from[b++] : from[a++];
      while (a < middle)
        to[out++] = from[a++];
      while (b < end)
        to[out++] = from[b++];
    }
    std::swap(from, to);
  }
  return from;
}

template <typename T, typename P>
template <typename Slot, typename Rank>
Slot* LinkedList<T, P>::RadixSort(Slot* items, Slot* scratch, size_t count, Rank rank) {
  using Key = decltype(rank(*items));
  constexpr size_t Digits = sizeof(Key);
  // Every digit's histogram from one read of the items.
  uint32_t starts[Digits][256] = {};
  for (size_t i = 0; i < count; ++i) {
    const Key key = rank(items[i]);
    for (size_t digit = 0; digit < Digits; ++digit)
      ++starts[digit][uint8_t(key >> (8 * digit))];
  }
  Slot* from = items;
  Slot* to = scratch;
  for (size_t digit = 0; digit < Digits; ++digit) {
    uint32_t* const start = starts[digit];
    // A digit all items share would move nothing.
    if (start[uint8_t(rank(from[0]) >> (8 * digit))] == count)
      continue;
    uint32_t at = 0;
    for (uint32_t& bucket : starts[digit]) {
      const uint32_t size = bucket;
      bucket = at;
      at += size;
    }
    for (size_t i = 0; i < count; ++i) {
      const Slot slot = from[i];
      to[start[uint8_t(rank(slot) >> (8 * digit))]++] = slot;
    }
    std::swap(from, to);
  }
  return from;
}

template <typename T, typename P> void LinkedList<T, P>::Rechain(Run run) {
  First = run.Head;
  Last = run.Tail;
  First->Prev = nullptr;
  Last->Next = nullptr;
}

// UnorderedList ---------------------------------------------------------------

template <typename T, typename P>
typename UnorderedList<T, P>::Entry* UnorderedList<T, P>::At(int position) {
  if (position < 0 || position > this->Count - 1)
    return nullptr;
  if (position == 0) {
    CacheEntry = this->First;
    CacheIndex = 0;
  } else if (position == this->Count - 1) {
    CacheEntry = this->Last;
    CacheIndex = position;
  } else {
    if (!CacheEntry) {
      CacheEntry = this->First;
      CacheIndex = 0;
    }
    for (; CacheIndex < position; ++CacheIndex)
      CacheEntry = CacheEntry->Next;
    for (; CacheIndex > position; --CacheIndex)
      CacheEntry = CacheEntry->Prev;
  }
  return CacheEntry;
}

template <typename T, typename P> Iterand<T> UnorderedList<T, P>::Select(int position) {
  Entry* entry = At(position);
  return entry ? this->Point(entry) : Iterand<T>();
}

template <typename T, typename P> Iterand<T> UnorderedList<T, P>::Insert(const Iterand<T>& iterand) {
  Iterand<T> sentinel;
  return Insert(iterand, sentinel, System::Placeable::PLACE_AFTER);
}

template <typename T, typename P> Iterand<T> UnorderedList<T, P>::Insert(const T& value) {
  return this->Hand(this->CreateEntry(value), [this](const Iterand<T>& fresh) { return Insert(fresh); });
}

template <typename T, typename P>
Iterand<T> UnorderedList<T, P>::Insert(const Iterand<T>& value, Iterand<T>& sentinel, int placement) {
  if (!value)
    return Iterand<T>();
  ClearCache();
  bool foreign = false;
  Entry* at = this->Member(sentinel, foreign);
  if (foreign)
    return Iterand<T>();
  if (!at) {
    if (placement == System::Placeable::PLACE_AFTER)
      at = this->Last;
    else if (placement == System::Placeable::PLACE_RANDOM)
      at = this->Count > 0 ? At(std::rand() % this->Count) : nullptr;
    else
      at = this->First;
  } else if (placement == System::Placeable::PLACE_RANDOM) {
    SORREL_ERROR("List<>::Insert - Random placement cannot be used in conjunction with a sentinel.\n");
  }
  Entry* entry = this->Made(value);
  if (!entry)
    return Iterand<T>();
  sentinel = at ? this->Point(at) : Iterand<T>();
  this->Link(entry, at, placement == System::Placeable::PLACE_AFTER);
  ClearCache();
  return this->Point(entry);
}

template <typename T, typename P>
Iterand<T> UnorderedList<T, P>::Insert(const T& value, Iterand<T>& sentinel, int placement) {
  return this->Hand(this->CreateEntry(value),
                    [&](const Iterand<T>& fresh) { return Insert(fresh, sentinel, placement); });
}

template <typename T, typename P> Iterand<T> UnorderedList<T, P>::InsertAt(const Iterand<T>& value, int position) {
  if (!value)
    return Iterand<T>();
  SORREL_ASSERT_TEXT(position >= 0 && position <= this->Count, "index >=0 && index <= this->Count");
  Iterand<T> sentinel;
  if (position == 0)
    return Insert(value, sentinel, System::Placeable::PLACE_BEFORE);
  if (position == this->Count)
    return Insert(value, sentinel, System::Placeable::PLACE_AFTER);
  // Outside the list Select finds nothing, and the entry is prepended.
  sentinel = Select(position);
  return Insert(value, sentinel, System::Placeable::PLACE_BEFORE);
}

template <typename T, typename P> Iterand<T> UnorderedList<T, P>::InsertAt(const T& value, int position) {
  return this->Hand(this->CreateEntry(value),
                    [&](const Iterand<T>& fresh) { return InsertAt(fresh, position); });
}

// OrderedList -----------------------------------------------------------------

template <typename T, typename P>
typename OrderedList<T, P>::Entry* OrderedList<T, P>::Place(Entry* entry, int order) {
  // A binary search over positions that walks the chain from the last probe.
  // It ends on the first entry that orders after the new one (ascending: the
  // new one follows its equals; descending: it precedes them).
  const bool ascending = order == ORDER_ASCENDING;
  int64_t low = 0;
  int64_t high = this->Count - 1;
  int64_t middle = 0;
  int direction = 0;
  Entry* current = this->First;
  while (low <= high) {
    const int64_t previous = middle;
    middle = (low + high) / 2;
    for (int64_t steps = middle > previous ? middle - previous : previous - middle; steps > 0 && current; --steps)
      current = direction < 0 ? current->Prev : current->Next;
    if (!current)
      break;
    const int compared = this->CompareEntries(current, entry);
    // Whether the new entry goes after the current one.
    const bool after = ascending ? compared <= 0 : compared > 0;
    direction = after ? 1 : -1;
    if (after) {
      if (!current->Next)
        return nullptr;
      const int next = this->CompareEntries(current->Next, entry);
      if (!(ascending ? next <= 0 : next >= 0))
        return current->Next;
      low = middle + 1;
    } else {
      if (!current->Prev)
        break;
      const int prior = this->CompareEntries(current->Prev, entry);
      if (!(ascending ? prior >= 0 : prior <= 0))
        break;
      high = middle - 1;
    }
    // Only on a chain out of order: the bounds crossed without a place.
    if (low > high)
      return nullptr;
  }
  return current;
}

template <typename T, typename P> Iterand<T> OrderedList<T, P>::Insert(const Iterand<T>& iterand) {
  if (!iterand)
    return Iterand<T>();
  this->ClearCache();
  const int order = this->Ordering();
  if (order == ORDER_NONE)
    return Base::Insert(iterand);
  // Checked before the entry is taken, so that a refused one stays where it
  // was. An empty list takes the entry whatever the order.
  if (order != ORDER_ASCENDING && order != ORDER_DESCENDING && this->Count > 0) {
    SORREL_ERROR("List:Insert - Insert failed, an invalid order was specified.\n");
    return Iterand<T>();
  }
  Entry* entry = this->Made(iterand);
  if (!entry)
    return Iterand<T>();
  Entry* before = Place(entry, order);
  this->Link(entry, before, before == nullptr);
  return this->Point(entry);
}

template <typename T, typename P> Iterand<T> OrderedList<T, P>::Select(const T& value, int mode) {
  const int order = this->Ordering();
  if ((order != ORDER_ASCENDING && order != ORDER_DESCENDING) || mode != this->Mode())
    return Base::Select(value, mode);
  if (this->Count == 0)
    return Iterand<T>();
  const Policy::Comparison<T, P> compare = this->Comparing();
  int64_t low = 0;
  int64_t high = this->Count - 1;
  int64_t middle = 0;
  int direction = 0;
  Entry* current = this->First;
  while (low <= high) {
    const int64_t previous = middle;
    middle = (low + high) / 2;
    for (int64_t steps = middle > previous ? middle - previous : previous - middle; steps > 0 && current; --steps)
      current = direction < 0 ? current->Prev : current->Next;
    if (!current)
      return Iterand<T>();
    const int compared = compare.Values(current->Element(), value);
    if (compared == 0)
      return this->Point(current);
    direction = (order == ORDER_ASCENDING ? compared <= 0 : compared > 0) ? 1 : -1;
    if (direction < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return Iterand<T>();
}

template <typename T, typename P> OrderedList<T, P>& OrderedList<T, P>::Merge(LinkedList<T, P>& other) {
  if (&other == this)
    return *this;
  const bool had = this->Count > 0;
  this->Insert(other);
  if (had && this->Ordering() != ORDER_NONE)
    this->Sort(this->Ordering());
  return *this;
}

} // namespace Abstract
} // namespace Sorrel::Structure
