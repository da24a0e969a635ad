/*
 * Checks the reference-counted holders by three things: the counts in the record a holder points
 * to, what the holder reads, and how many Counting objects were destroyed. Strong and Shared
 * holders own their object, so it must die with the last of them, while Weak holders leave it
 * alone. In most tests the Counts object is declared outside the block that holds the holders, so
 * the Live or Destroyed checks after that block see the state once the holders are gone. The last
 * two tests repeat copying and releasing on several threads, where one object or counter is given
 * up at the same time from different sides.
 */
#include "sorrel/generic/holder.h"

#include "support/console_capture.h"
#include "support/counting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace Sorrel::Generic;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Counting;
using Sorrel::Test::ErrorCapture;

namespace {

// Gives -1 when the holder has no record. Zero is a real answer here, as for a record that only
// Weak holders use, so a missing counter must not look like it.
template <typename H> int32_t StrongCount(const H& holder) {
  return holder.Record() ? holder.Record()->StrongCount.load() : -1;
}
template <typename H> int32_t WeakCount(const H& holder) {
  return holder.Record() ? holder.Record()->WeakCount.load() : -1;
}

} // namespace

TEST(Strong, LastHolderDeletesTheObjectOnce) {
  Counting::Counts counts;
  {
    Strong<Counting*> first(new Counting(1));
    {
      Strong<Counting*> second(first);
      EXPECT_TRUE(second == first);
      EXPECT_EQ(StrongCount(first), 2);
    }
    EXPECT_EQ(counts.Destroyed(), 0);
    EXPECT_EQ(StrongCount(first), 1);
    EXPECT_EQ(first->Value, 1);
    // Released through its Owned base, a holder counts out the same way.
    delete static_cast<Owned<Counting*>*>(new Strong<Counting*>(first));
    // The temporary holder took the count from 1 to 2 and gave it back when deleted through the
    // base pointer. If the derived cleanup were skipped, the count would stay at 2 and the object
    // would outlive the block.
    EXPECT_EQ(counts.Destroyed(), 0);
    EXPECT_EQ(StrongCount(first), 1);
  }
  EXPECT_EQ(counts.Destroyed(), 1);
  EXPECT_EQ(counts.Live(), 0);
}

TEST(Holders, FamiliesNeverShareACounter) {
  using S = Shared<Counting*>;
  using W = Weak<Counting*>;
  using O = Strong<Counting*>;
  // Weak holders watch Shared ones; a Shared holder never owns what Weak
  // holders only watch, and neither mixes with the Strong family.
  static_assert(std::is_constructible_v<W, const S&>);
  // The negative checks fail the build rather than a run, so an overload or conversion added to a
  // holder that lets the families mix is noticed at once.
  static_assert(!std::is_constructible_v<S, const W&>);
  static_assert(!std::is_assignable_v<S&, const W&>);
  static_assert(!std::is_constructible_v<O, const S&>);
  static_assert(!std::is_assignable_v<O&, const S&>);
  static_assert(!std::is_constructible_v<W, const O&>);
  static_assert(!std::is_assignable_v<W&, const O&>);
  static_assert(!std::is_assignable_v<S&, const O&>);
}

TEST(Strong, AssigningAPointerReplacesTheObject) {
  struct Case {
    const char* name;
    bool shared;        // a second holder shares the counter before the assignment
    bool same;          // the pointer assigned is the one already held
    bool null;          // null is assigned
    int destroyedAfter; // objects destroyed right after the assignment
  };
  // An object dies at the assignment only if the holder was its sole owner and the pointer
  // changes: the count then goes from 1 to 0. With a second holder it goes from 2 to 1 and the old
  // object stays. Assigning the pointer already held must destroy nothing, or the holder would be
  // left with a deleted object.
  const Case cases[] = {
      {"sole owner, new pointer", false, false, false, 1},
      {"shared, new pointer", true, false, false, 0},
      {"sole owner, same pointer", false, true, false, 0},
      {"shared, same pointer", true, true, false, 0},
      {"sole owner, null", false, false, true, 1},
      {"shared, null", true, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Counting::Counts counts;
    {
      auto* old = new Counting(1);
      Strong<Counting*> holder(old);
      Strong<Counting*> other;
      if (c.shared)
        other = holder;
      // Null is chosen before the same pointer, and only the remaining case allocates a second
      // object.
      Counting* fresh = c.null ? nullptr : c.same ? old : new Counting(2);
      holder = fresh;
      EXPECT_EQ(counts.Destroyed(), c.destroyedAfter);
      EXPECT_EQ(holder.Value(), fresh);
      if (c.null) {
        EXPECT_EQ(holder.Record(), nullptr);
      } else {
        // Assigning the held pointer keeps the counter, so a sharer still makes it 2. A new
        // pointer gets a counter of its own that starts at 1, whoever shared the old one.
        EXPECT_EQ(StrongCount(holder), c.same && c.shared ? 2 : 1);
        EXPECT_EQ(holder->Value, c.same ? 1 : 2);
      }
      if (c.shared) {
        EXPECT_EQ(other.Value(), old);
        EXPECT_EQ(other->Value, 1);
        // Equality follows the assignment: after a new pointer or null the two holders have
        // parted, and only the same pointer leaves them equal.
        EXPECT_EQ(holder == other, c.same);
      }
    }
    EXPECT_EQ(counts.Live(), 0);
  }
}

TEST(Strong, NullIntoAnEmptyHolderMakesNoCounter) {
  Strong<Counting*> holder;
  holder = nullptr;
  EXPECT_EQ(holder.Record(), nullptr);
  EXPECT_FALSE(holder);
}

TEST(Strong, CopiesOfAnEmptyHolderShareOneEmptyCounter) {
  Counting::Counts counts;
  {
    Strong<Counting*> empty;
    // Copying an empty holder gives the source a counter too, and both count in it. A record that
    // is not null therefore does not mean that an object is held.
    Strong<Counting*> copy(empty);
    ASSERT_NE(empty.Record(), nullptr);
    EXPECT_TRUE(copy == empty);
    EXPECT_EQ(StrongCount(empty), 2);
    // A pointer gives the assigning holder a counter of its own.
    copy = new Counting(3);
    EXPECT_FALSE(copy == empty);
    EXPECT_FALSE(empty);
    // The shared empty counter went from 2 to 1 when the copy took its own pointer.
    EXPECT_EQ(StrongCount(empty), 1);
    // Null empties a holder also while its counter holds nothing.
    Strong<Counting*> third(empty);
    third = nullptr;
    EXPECT_EQ(third.Record(), nullptr);
    // The third holder raised the count to 2, and null gave that share back and left the holder
    // without a record.
    EXPECT_EQ(StrongCount(empty), 1);
  }
  EXPECT_EQ(counts.Live(), 0);
}

TEST(Strong, SharingWithItselfOrTheSameCounterChangesNoCount) {
  Counting::Counts counts;
  {
    Strong<Counting*> holder(new Counting(1));
    Strong<Counting*> other(holder);
    // Source and target use one counter in all three forms: the holder itself, Assign and the
    // operator. Each must leave the count at 2, for a lost share would delete the object early and
    // an extra one would keep it alive.
    holder = holder;
    holder.Assign(other);
    other = holder;
    EXPECT_EQ(StrongCount(holder), 2);
    EXPECT_EQ(counts.Destroyed(), 0);
  }
  EXPECT_EQ(counts.Live(), 0);
}

TEST(Strong, ReadingAnEmptyHolderAssertsOnceAndAnswersNull) {
  Strong<Counting*> holder;
  for (int form = 0; form < 2; ++form) {
    // Made anew in each pass, so that Pointer and the arrow operator are each held to one
    // assertion. Value and the test for truth, checked after the loop, read the same empty holder
    // without asserting.
    ConsoleCounts console;
    ErrorCapture capture;
    Counting* read = form == 0 ? holder.Pointer() : holder.operator->();
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(console.Assertions(), 1);
    EXPECT_NE(capture.Text().find("Count != 0 && Count->Kind != 0"), std::string::npos);
  }
  ConsoleCounts console;
  EXPECT_EQ(holder.Value(), nullptr);
  EXPECT_FALSE(holder);
  EXPECT_EQ(console.Assertions(), 0);
}

TEST(Weak, AssigningNullThroughOneSharerEmptiesThemAllWithoutDeleting) {
  Counting::Counts counts;
  // The object lives on the stack, so a Weak holder that deleted it would break the program as
  // well as the count.
  Counting object(1);
  Weak<Counting*> first(&object);
  EXPECT_EQ(WeakCount(first), 1);
  Weak<Counting*> second(first);
  Weak<Counting*> third;
  third = second;
  EXPECT_EQ(WeakCount(first), 3);
  EXPECT_EQ(StrongCount(first), 0);
  // Null is written into the counter all three share, so every one of them reads empty. A Strong
  // holder given null leaves its counter instead, and its sharers keep the object.
  second = nullptr;
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_FALSE(third);
  EXPECT_EQ(counts.Destroyed(), 0);
  // The counter lives on while they share it; the pointer retargets them all.
  third = &object;
  EXPECT_EQ(first.Value(), &object);
}

TEST(Weak, CopiesOfAnEmptyHolderSeeALaterPointer) {
  Counting object(1);
  Weak<Counting*> empty;
  Weak<Counting*> copy(empty);
  ASSERT_NE(empty.Record(), nullptr);
  EXPECT_TRUE(empty == copy);
  EXPECT_FALSE(copy);
  // The pointer goes into the counter made by the copy above, so the other holder sees it without
  // being assigned.
  empty = &object;
  EXPECT_EQ(copy.Value(), &object);
}

TEST(Weak, NullIntoAnEmptyHolderMakesNoCounter) {
  Weak<Counting*> holder;
  holder = nullptr;
  EXPECT_EQ(holder.Record(), nullptr);
}

TEST(Weak, ReadsNullAfterTheLastSharedHolderGoes) {
  Counting::Counts counts;
  Weak<Counting*> watcher;
  {
    Shared<Counting*> owner(new Counting(4));
    Shared<Counting*> copy(owner);
    // The watcher raises only the weak count: two owners and one watcher read as 2 and 1.
    watcher.Assign(owner);
    EXPECT_EQ(StrongCount(owner), 2);
    EXPECT_EQ(WeakCount(owner), 1);
    EXPECT_EQ(watcher->Value, 4);
  }
  EXPECT_EQ(counts.Destroyed(), 1);
  EXPECT_FALSE(watcher);
  // The counter outlives the object because the watcher still counts in it. That is what lets the
  // watcher read null instead of a dangling pointer.
  ASSERT_NE(watcher.Record(), nullptr);
  EXPECT_EQ(StrongCount(watcher), 0);
}

TEST(Shared, PointerHoldersDeleteWithTheLastHolder) {
  Counting::Counts counts;
  {
    Shared<Counting*> first(new Counting(1));
    Shared<Counting*> second;
    second = first;
    // The first holder moves to a new counter, which leaves the second as sole owner of object 1.
    // Null in the second then destroys exactly that one.
    first = new Counting(2);
    EXPECT_EQ(counts.Destroyed(), 0);
    EXPECT_EQ(second->Value, 1);
    second = nullptr;
    EXPECT_EQ(counts.Destroyed(), 1);
    EXPECT_EQ(first->Value, 2);
    Shared<Counting*> empty;
    Shared<Counting*> copy(empty);
    copy = nullptr;
    EXPECT_EQ(copy.Record(), nullptr);
    EXPECT_EQ(StrongCount(empty), 1);
  }
  EXPECT_EQ(counts.Live(), 0);
}

// A Weak holder reached through a reference to its Shared base is still a
// Weak holder: a Shared copy of it would delete what it only watches.
TEST(Shared, IsNeverMadeFromAWeakHolderGivenAsAShared) {
  Counting::Counts counts;
  auto* object = new Counting(5);
  {
    Weak<Counting*> watcher(object);
    // The reference hides the Weak type from the compiler, so the overloads ruled out by the
    // static checks do not help here and the refusal has to come at run time.
    const Shared<Counting*>& base = watcher;
    ConsoleCounts console;
    {
      ErrorCapture capture;
      Shared<Counting*> copy(base);
      EXPECT_EQ(copy.Value(), nullptr);
      Shared<Counting*> assigned;
      assigned = base;
      EXPECT_EQ(assigned.Value(), nullptr);
      EXPECT_NE(capture.Text().find("!other.Watches()"), std::string::npos) << capture.Text();
    }
    // One assertion comes from the copy and one from the assignment. Both targets stay empty and
    // the watcher keeps its pointer and its counts.
    EXPECT_EQ(console.Assertions(), 2);
    EXPECT_EQ(counts.Destroyed(), 0);
    EXPECT_EQ(watcher.Value(), object);
    EXPECT_EQ(StrongCount(watcher), 0);
    EXPECT_EQ(WeakCount(watcher), 1);
  }
  EXPECT_EQ(counts.Destroyed(), 0) << "nobody owned it";
  delete object;
}

TEST(Shared, ValueCellIsSharedByEveryCopyAndClearedByTheLast) {
  Shared<intptr_t> none(0);
  EXPECT_EQ(none.Record(), nullptr);
  EXPECT_EQ(none.Value(), 0);

  Shared<intptr_t> handle;
  Shared<intptr_t> copy(handle);
  ASSERT_NE(handle.Record(), nullptr);
  // A value is written into the shared cell, so the copy reads 42 as well. Pointer holders differ:
  // there an assignment moves only the assigning holder to another counter.
  handle = 42;
  EXPECT_EQ(copy.Value(), 42);
  EXPECT_EQ(&copy.Cell(), &handle.Cell());

  // Asking for the address makes an empty cell with one reference.
  Shared<intptr_t> fresh;
  intptr_t& cell = fresh.Cell();
  EXPECT_EQ(cell, 0);
  EXPECT_EQ(StrongCount(fresh), 1);

  // The value is cleared, never closed, when the last holder goes.
  Weak<intptr_t> watcher;
  {
    Shared<intptr_t> only(7);
    watcher.Assign(only);
    EXPECT_EQ(watcher.Value(), 7);
  }
  EXPECT_EQ(watcher.Value(), 0);
}

TEST(SharedConcurrency, CopiesReleasedOnManyThreadsDeleteOnce) {
  constexpr int Threads = 8;
  constexpr int Rounds = 2000;
  Counting::Counts counts;
  {
    Strong<Counting*> strong(new Counting(1));
    Shared<Counting*> shared(new Counting(2));
    Weak<Counting*> watcher(shared);
    Shared<intptr_t> handle(5);
    std::atomic<int> swaps{0}, misreads{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
      // Each thread starts from its own copies, made here.
      workers.emplace_back([strong, shared, watcher, handle, &swaps, &misreads]() mutable {
        for (int round = 0; round < Rounds; ++round) {
          Strong<Counting*> s(strong);
          Shared<Counting*> h(shared);
          Weak<Counting*> w(watcher);
          Shared<intptr_t> c(handle);
          if (s->Value != 1 || h->Value != 2 || w.Value() != h.Value())
            misreads.fetch_add(1);
          // Set again in each round because a failed exchange stores the value it found. Kept at
          // -1, it would match the cell in the next round and count a second swap.
          intptr_t expected = 5;
          // All copies share one cell, so of the 8 times 2000 attempts exactly one finds 5 and
          // turns it into -1.
          if (std::atomic_ref<intptr_t>(c.Cell()).compare_exchange_strong(expected, -1))
            swaps.fetch_add(1);
        }
      });
    }
    // The counts below are exact only after the joins, when the copies held by the threads are
    // gone and the local holders remain.
    for (std::thread& worker : workers)
      worker.join();
    EXPECT_EQ(misreads.load(), 0);
    EXPECT_EQ(swaps.load(), 1);
    EXPECT_EQ(handle.Value(), -1);
    EXPECT_EQ(StrongCount(strong), 1);
    EXPECT_EQ(StrongCount(shared), 1);
    EXPECT_EQ(WeakCount(shared), 1);
    EXPECT_EQ(counts.Destroyed(), 0);
  }
  EXPECT_EQ(counts.Live(), 0);
}

TEST(SharedConcurrency, LastHoldersOnDifferentThreadsFreeTheCounterOnce) {
  Counting::Counts counts;
  for (int round = 0; round < 500; ++round) {
    // Each round makes one owner and one watcher on the same counter and drops them on two
    // threads. Either may be the last to leave, and the rounds are repeated to meet both orders.
    auto* owner = new Shared<Counting*>(new Counting(round));
    auto* watcher = new Weak<Counting*>(*owner);
    std::thread strong([owner] { delete owner; });
    std::thread weak([watcher] { delete watcher; });
    strong.join();
    weak.join();
  }
  EXPECT_EQ(counts.Live(), 0);
}
