#pragma once

// Reference holders: small handles that share one heap record, the Counter,
// which carries the held pointer (or plain value) and the counts of the
// holders that share it.
//
// Two families, which never share a counter:
//   - Shared and Weak. A Shared holder counts in StrongCount and lets go of
//     the held object when the last of them goes; a Weak holder counts in
//     WeakCount and never touches the object. Weak::Assign with a pointer
//     retargets every holder that shares the counter, which is how a container
//     tells all its iterations at once that it is gone (assigning null).
//   - Owned and Strong. Strong holders own the object like Shared ones, but a
//     pointer assigned to a Strong holder gives it a counter of its own.
//
// Shared also serves as a plain value cell (P an integer, such as a platform
// thread handle): every copy sees what one of them writes, Cell() gives the
// cell's address for compare-exchange, and the last holder clears the value
// without closing anything. When P is a pointer to a class type, the last
// Shared/Strong holder deletes the object through its (virtual) destructor;
// for any other P it only clears the cell.
//
// The counts are atomic (unless the held type is Confined, below), so holders
// of one counter may be copied and released on different threads. A single
// holder object is used by one thread at a time. Reads and writes of the held
// value are atomic as well; whoever changes the cell through Cell() must do
// so atomically too (std::atomic_ref).
//
// Copying a holder that has no counter gives the source an empty counter
// first, so that the two share one from then on: a later Weak::Assign with a
// pointer through either is seen by both.
//
// Confined<P> marks a held type whose holders are all used by one thread at a
// time (the containers' handles on themselves, their iterations and their
// policies). Their counts change with plain reads and writes instead of
// locked instructions, which a container pays on every Iterand it hands out.

#include "sorrel/system/console.h"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Sorrel::Generic {

// True for held types whose holders never cross threads; see the top of this
// file. Specialised next to the types it marks.
template <typename P> inline constexpr bool Confined = false;

#if defined(__SANITIZE_THREAD__)
// The sanitizer's hook for a plain four-byte write.
extern "C" void __tsan_write4(void* address);
#endif

// Shows a change of a confined count to ThreadSanitizer as the plain write it
// stands for, so that two threads using one container at once are reported
// instead of silently losing counts.
inline void NoteConfinedWrite([[maybe_unused]] std::atomic<int32_t>& count) {
#if defined(__SANITIZE_THREAD__)
  __tsan_write4(&count);
#endif
}

// The record shared by holders assigned from one another.
template <typename P> struct Counter {
  static_assert(std::is_scalar_v<P>, "holders keep pointers or plain values");

  // True when the last strong holder deletes what Kind points to.
  static constexpr bool Owning =
      std::is_pointer_v<P> && std::is_class_v<std::remove_pointer_t<P>>;

  Counter() = default;
  explicit Counter(P kind) : Kind(kind) {}
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  // The held pointer or value; the null value once the object is gone.
  P Kind{};
  // The number of Weak holders that share this counter.
  std::atomic<int32_t> WeakCount{0};
  // The number of Shared, Owned and Strong holders that share it.
  std::atomic<int32_t> StrongCount{0};
  // Weak and strong holders together. A strong holder leaves only after it has
  // let go of the object, so the counter cannot be freed under its feet by a
  // weak holder leaving on another thread.
  std::atomic<int32_t> Holders{0};

  // Plain for a confined type, whose holders share one thread.
  P Load() const {
    if constexpr (Confined<P>)
      return Kind;
    else
      return std::atomic_ref<P>(const_cast<P&>(Kind)).load(std::memory_order_acquire);
  }
  void Store(P kind) {
    if constexpr (Confined<P>)
      Kind = kind;
    else
      std::atomic_ref<P>(Kind).store(kind, std::memory_order_release);
  }

  // Ends the held object's life: deletes it when this counter owns pointers,
  // clears a plain value otherwise. Whoever exchanges the object out deletes
  // it, so it is deleted once however many threads get here.
  void ReleaseKind() {
    P previous = std::atomic_ref<P>(Kind).exchange(P{}, std::memory_order_acq_rel);
    if constexpr (Owning) {
      using Object = std::remove_pointer_t<P>;
      static_assert(!std::is_polymorphic_v<Object> || std::has_virtual_destructor_v<Object>,
                    "an object deleted through a holder needs a virtual destructor");
      delete previous;
    } else {
      (void)previous;
    }
  }
};

template <typename P> class Proxy {
public:
  Proxy() = default;
  Proxy(const Proxy&) = delete;
  Proxy& operator=(const Proxy&) = delete;
  virtual ~Proxy() = default;

  // The held pointer or value, or the null value when there is none. Never
  // asserts: this is how a holder is asked whether its object is still there.
  P Value() const { return Count ? Count->Load() : P{}; }
  explicit operator bool() const { return Value() != P{}; }

  // The held pointer; asserts when there is none and then answers null.
  P Pointer() const
    requires std::is_pointer_v<P>
  {
    P value = Value();
    SORREL_ASSERT_TEXT(value != nullptr, "Count != 0 && Count->Kind != 0");
    return value;
  }
  P operator->() const
    requires std::is_pointer_v<P>
  {
    P value = Value();
    SORREL_ASSERT_TEXT(value != nullptr, "Count != 0 && Count->Kind != 0");
    return value;
  }

  // Holders are equal when they share one counter (two empty holders too),
  // not when they hold the same object through different counters.
  bool operator==(const Proxy& other) const { return Count == other.Count; }

  // The shared record, or null for an empty holder.
  const Counter<P>* Record() const { return Count; }

protected:
  // True for the holders that watch an object without owning it (Weak).
  virtual bool Watches() const { return false; }
  // Counts this holder into its counter.
  virtual void Increment() const = 0;
  // Counts this holder out of its counter and leaves it (Count is null after).
  virtual void Decrement() const = 0;

  // Counts this holder into Count's StrongCount.
  void EnterStrong() const {
    if (Count) {
      Add(Count->StrongCount, 1);
      Add(Count->Holders, 1);
    }
  }
  void EnterWeak() const {
    if (Count) {
      Add(Count->WeakCount, 1);
      Add(Count->Holders, 1);
    }
  }
  // Leaves the counter; the last strong holder ends the object's life, the
  // last holder of either kind frees the counter.
  void LeaveStrong() const {
    if (Count)
      Leave(&Counter<P>::StrongCount, true);
  }
  void LeaveWeak() const {
    if (Count)
      Leave(&Counter<P>::WeakCount, false);
  }

  // Assignment from another holder: an empty source first gets an empty
  // counter of its own (counted by its own Increment), then this holder shares
  // it.
  void Join(const Proxy& other) const {
    if (!other.Count && &other != this) {
      other.Count = new Counter<P>();
      other.Increment();
    }
    Share(other);
  }

  // The pointer assignment of the owning holders: takes the object over with
  // a counter of its own, letting go of the previous object (deleted when
  // this was its last holder); null empties the holder; the pointer already
  // held changes nothing (rather than deleting it under the new counter).
  void Adopt(P value) {
    if (value == P{}) {
      Decrement();
      return;
    }
    if (Count && Count->Load() == value)
      return;
    auto* fresh = new Counter<P>(value);
    Decrement();
    Count = fresh;
    Increment();
  }

  // The pointer assignment of the watching holders, and the value assignment
  // of a value cell: with a counter, every holder that shares it now holds
  // value, and no count changes; without one, a counter is made for a value
  // other than the null value.
  void Retarget(P value) {
    if (Count)
      Count->Store(value);
    else if (value != P{}) {
      Count = new Counter<P>(value);
      Increment();
    }
  }

  // Takes other's counter, counting into the new one before leaving the old
  // one, so that sharing with a holder of the same counter changes nothing.
  void Share(const Proxy& other) const {
    Counter<P>* next = other.Count;
    if (next == Count)
      return;
    Counter<P>* previous = Count;
    Count = next;
    Increment();
    Count = previous;
    Decrement();
    Count = next;
  }

  // Null for an empty holder. Sharing changes the source holder too (it may
  // get a counter), hence mutable.
  mutable Counter<P>* Count = nullptr;

private:
  // Adds to a count and answers its former value: atomically (a holder that
  // leaves publishes what it did to the one that frees), or with a plain read
  // and write for a confined type.
  static int32_t Add(std::atomic<int32_t>& count, int32_t amount) {
    if constexpr (Confined<P>) {
      NoteConfinedWrite(count);
      const int32_t current = count.load(std::memory_order_relaxed);
      count.store(current + amount, std::memory_order_relaxed);
      return current;
    } else {
      return count.fetch_add(amount, amount > 0 ? std::memory_order_relaxed : std::memory_order_acq_rel);
    }
  }

  // Lowers a count that is above zero and answers its former value; a count
  // never falls below zero.
  static int32_t Lower(std::atomic<int32_t>& count) {
    int32_t current = count.load(std::memory_order_relaxed);
    if constexpr (Confined<P>) {
      NoteConfinedWrite(count);
      if (current > 0)
        count.store(current - 1, std::memory_order_relaxed);
    } else {
      while (current > 0 && !count.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel,
                                                         std::memory_order_relaxed)) {
      }
    }
    return current;
  }

  void Leave(std::atomic<int32_t> Counter<P>::* count, bool strong) const {
    Counter<P>* counter = std::exchange(Count, nullptr);
    if (!counter)
      return;
    const int32_t current = Lower(counter->*count);
    if (current <= 0)
      return;
    if (strong && current == 1)
      counter->ReleaseKind();
    if (Add(counter->Holders, -1) == 1)
      delete counter;
  }
};

template <typename P> class Weak;

// A strong holder of the Shared/Weak family; see the top of this file for its
// two modes (owning pointer, plain value cell).
template <typename P> class Shared : public Proxy<P> {
public:
  Shared() = default;
  // A counter is made only for a value other than the null value.
  explicit Shared(P value) { Assign(value); }
  Shared(const Shared& other) : Proxy<P>() { Assign(other); }
  // A Shared holder never joins a Weak holder's counter: it would end the
  // life of an object the weak holders only watch.
  Shared(const Weak<P>&) = delete;
  ~Shared() override { Shared::Decrement(); }

  Shared& operator=(const Shared& other) { return Assign(other); }
  Shared& operator=(const Weak<P>&) = delete;
  Shared& operator=(P value) { return Assign(value); }

  // Shares other's counter (giving other an empty one first when it has
  // none). A Weak holder given as a Shared one is refused with an assertion,
  // leaving this holder as it was: joining its counter as a strong holder
  // would end the life of the object it only watches.
  Shared& Assign(const Shared& other) {
    SORREL_ASSERT(!other.Watches());
    if (!other.Watches())
      this->Join(other);
    return *this;
  }
  Shared& Assign(const Weak<P>&) = delete;

  // For an owning pointer: takes the object over with a counter of its own,
  // letting go of the previous object (deleted when this was its last holder);
  // null empties the holder; the pointer already held changes nothing.
  // For a plain value: writes it into the cell that every copy shares, or
  // makes a cell when there is none and the value is not the null value.
  Shared& Assign(P value) {
    if constexpr (Counter<P>::Owning)
      this->Adopt(value);
    else
      this->Retarget(value);
    return *this;
  }

  // The cell's address, for a compare-exchange; makes an empty cell (holding
  // the null value) first when there is none.
  P& Cell()
    requires(!Counter<P>::Owning)
  {
    if (!this->Count) {
      this->Count = new Counter<P>();
      this->Increment();
    }
    return this->Count->Kind;
  }

protected:
  void Increment() const override { this->EnterStrong(); }
  void Decrement() const override { this->LeaveStrong(); }
};

// A holder that watches an object without owning it.
template <typename P> class Weak : public Shared<P> {
public:
  Weak() = default;
  explicit Weak(P value) { Assign(value); }
  Weak(const Weak& other) : Shared<P>() { Assign(other); }
  // Watches the object of a Shared holder, sharing its counter.
  explicit Weak(const Shared<P>& other) : Shared<P>() { Assign(other); }
  ~Weak() override { Weak::Decrement(); }

  Weak& operator=(const Weak& other) { return Assign(other); }
  Weak& operator=(P value) { return Assign(value); }

  Weak& Assign(const Shared<P>& other) {
    this->Join(other);
    return *this;
  }

  // With a counter: every holder that shares it now refers to value (null
  // tells them all that the object is gone); nothing is deleted and no count
  // changes. Without one: a counter is made for a value other than null.
  Weak& Assign(P value) {
    this->Retarget(value);
    return *this;
  }

protected:
  bool Watches() const override { return true; }
  void Increment() const override { this->EnterWeak(); }
  void Decrement() const override { this->LeaveWeak(); }
};

// The strong base of the Owned/Strong family.
template <typename P> class Owned : public Proxy<P> {
public:
  Owned() = default;
  ~Owned() override { Owned::Decrement(); }

protected:
  void Increment() const override { this->EnterStrong(); }
  void Decrement() const override { this->LeaveStrong(); }
};

// An owning holder: the object is deleted with its last Strong holder.
template <typename P> class Strong : public Owned<P> {
  static_assert(Counter<P>::Owning, "Strong holds pointers to class objects");

public:
  Strong() = default;
  // Takes the object over.
  explicit Strong(P value) { Assign(value); }
  Strong(const Strong& other) : Owned<P>() {
    // Sharing a counter that exists is all Assign would do.
    if (other.Count) {
      this->Count = other.Count;
      this->EnterStrong();
    } else {
      Assign(other);
    }
  }
  // Takes other's counter over, counts unchanged; other is left empty.
  Strong(Strong&& other) noexcept : Owned<P>() { this->Count = std::exchange(other.Count, nullptr); }

  Strong& operator=(const Strong& other) { return Assign(other); }
  Strong& operator=(Strong&& other) noexcept {
    if (this != &other) {
      Counter<P>* taken = std::exchange(other.Count, nullptr);
      this->Decrement();
      this->Count = taken;
    }
    return *this;
  }
  Strong& operator=(P value) { return Assign(value); }

  Strong& Assign(const Strong& other) {
    this->Join(other);
    return *this;
  }

  // Takes value over with a counter of its own, letting go of the previous
  // object (deleted when this was its last holder); null empties the holder;
  // the pointer already held changes nothing.
  Strong& Assign(P value) {
    this->Adopt(value);
    return *this;
  }
};

} // namespace Sorrel::Generic
