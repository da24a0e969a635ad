/*
 * Exercises the iterator protocol on a small container that keeps each element in its own
 * allocated holder and counts the disposal calls it gets. The iteration object keeps the position
 * and refills an Iterand at each step, while the Iterand carries the direction, the flags and the
 * reference to the element. The tests follow this pair through walks, copies and disposal marks,
 * and on to Iterands whose container is gone. A mark takes effect when the last copy goes, so
 * tests assign an empty Iterand or close a block before they check a count.
 */
#include "sorrel/structure/iterator.h"

#include "support/console_capture.h"
#include "support/counting.h"
#include "support/iterand_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

using namespace Sorrel::Structure;
using Sorrel::Generic::Variable;
using Sorrel::Generic::Variant;
using Sorrel::System::Identity;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Counting;
using Sorrel::Test::Visited;

namespace {

// A small container for the protocol alone: its elements live in holders
// taken from its policy, so that its Iterands are TYPE_VARIANT, and it counts
// the disposals it is asked for.
template <typename T> class Shelf : public Iterable<T> {
public:
  class ShelfIteration : public Iteration<T> {
  public:
    explicit ShelfIteration(Shelf* shelf) : Iteration<T>(shelf) {}

    void Forward(Iterand<T>& iterand) override { Place(iterand, 0, 1); }
    void Reverse(Iterand<T>& iterand) override {
      Shelf* shelf = Container();
      // Three slots start the walk at 2; an empty shelf starts it at -1, which Point turns into an
      // empty Iterand. The cast comes before the subtraction, because an unsigned 0 - 1 would
      // wrap.
      Place(iterand, shelf ? int(shelf->Slots.size()) - 1 : 0, -1);
    }
    void Move(Iterand<T>& iterand, int steps) override {
      // An Iterand that was never placed has direction 0, which would cancel the steps below, so
      // it is taken to go forward.
      if (iterand.Direction() == 0)
        iterand.SetDirection(1);
      // Steps count along the walk: one step on a reverse walk at 2 gives 2 + 1 * -1 = 1.
      Position += steps * iterand.Direction();
      Point(iterand);
    }

    int Position = 0;

  private:
    // The cast holds because the constructor takes only a Shelf. The result can be null, so
    // callers test it before use.
    Shelf* Container() { return static_cast<Shelf*>(this->Source.Value()); }
    void Place(Iterand<T>& iterand, int position, int direction) {
      Position = position;
      iterand.SetDirection(direction);
      Point(iterand);
    }
    // Checks the range at every placement, so stepping past either end empties the Iterand and
    // leaves no reference to the former element.
    void Point(Iterand<T>& iterand) {
      Shelf* shelf = Container();
      if (shelf && Position >= 0 && Position < int(shelf->Slots.size()))
        iterand.Assign(static_cast<Variant<T>*>(shelf->Slots[Position]));
      else
        iterand = Iterand<T>();
    }
  };

  static const Identity Family;

  Shelf() : Iterable<T>(new Policy::Default<T>(0, 0, DISPOSE_RELEASE, 0)) {}
  // A holder taken off by Remove is no longer in Slots, so it is not freed here and its Iterands
  // can outlive the shelf.
  ~Shelf() override {
    for (Variable<T>* slot : Slots)
      Free(slot);
  }

  const Identity& Identify() const override { return Family; }
  Iterand<T> Iterate() override { return Iterand<T>(new ShelfIteration(this)); }

  Iterand<T> Append(const T& value) {
    // Placement new into memory from Allocate: such a holder must go through Free, never through
    // delete.
    auto* slot = new (this->Allocate(sizeof(Variable<T>))) Variable<T>(value);
    Slots.push_back(slot);
    return Iterand<T>(this->Iteration(), slot);
  }

  // Unlinks the element; the result gives the holder back to the container
  // (or, with the container gone, to the policy) when its last copy goes.
  Iterand<T> Remove(int index) {
    // Read before the erase, which moves the later slots down by one. The index must be between 0
    // and the size less one.
    Variable<T>* slot = Slots[index];
    Slots.erase(Slots.begin() + index);
    Iterand<T> removed(this->Iteration(), slot);
    removed.Dispose(DISPOSE_CONTAINER);
    return removed;
  }

  void Dispose(Iterand<T>& iterand) override {
    ++Disposed;
    Iterable<T>::Dispose(iterand);
    // Freed last, since the base call still receives an Iterand that refers to the holder. Holds
    // is not asked here: Remove has unlinked the holder before it sets the mark that leads here.
    Free(static_cast<Variable<T>*>(iterand.Holder()));
  }
  // The base frees the holder too: only for holders no longer on the shelf.
  void Release(Iterand<T>& iterand) override {
    ++Released;
    // An Iterand from a walk refers to a holder still in Slots. Freeing that one would leave a
    // dangling pointer for the destructor to free again, so the call is only counted.
    if (!Holds(iterand))
      Iterable<T>::Release(iterand);
  }
  void Destroy(Iterand<T>& iterand) override {
    ++Destroyed;
    if (!Holds(iterand))
      Iterable<T>::Destroy(iterand);
  }

  // The shelf owns the holders listed here, and their order is the order of the walks.
  std::vector<Variable<T>*> Slots;
  int Disposed = 0;
  int Released = 0;
  int Destroyed = 0;

private:
  // Searches by the holder's pointer, in time linear in the number of slots.
  bool Holds(const Iterand<T>& iterand) const {
    for (Variable<T>* slot : Slots)
      if (iterand == static_cast<Variant<T>*>(slot))
        return true;
    return false;
  }
  void Free(Variable<T>* slot) {
    slot->~Variable();
    this->Deallocate(slot);
  }
};

template <typename T> const Identity Shelf<T>::Family;

} // namespace

TEST(Iterand, EmptyIterandRefersToNothing) {
  Iterand<int> empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.Pointer(), nullptr);
  EXPECT_EQ(empty.Direction(), 0);
  EXPECT_TRUE(empty == nullptr);
  EXPECT_FALSE(empty.IsLive());
  empty.Next(empty);
  empty.Move(empty, 3);
  EXPECT_EQ(empty.Type, TYPE_NONE);
  EXPECT_EQ(empty.Flags, 0);
  // Unlike the calls above that name a target, this form changes the type, though the Iterand
  // still refers to nothing.
  empty.Next();
  EXPECT_EQ(empty.Type, TYPE_VARIANT);
  EXPECT_FALSE(empty);
  EXPECT_TRUE(empty == nullptr);
}

TEST(Iterand, KeptValueIsPresentWhileItsLow32BitsAreNotNegative) {
  struct Case {
    intptr_t value;
    bool present;
  };
  // The low half of 0xFFFFFFFF reads as -1, so it counts as absent although the whole value is
  // positive; 0x100000007 has 7 in its low half and is present. The table needs a 64-bit intptr_t.
  const Case cases[] = {{0, true}, {5, true}, {-1, false}, {intptr_t(0xFFFF'FFFFu), false},
                        {intptr_t(0x1'0000'0007u), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Iterand<int> kept;
    kept.Type = TYPE_VALUE;
    kept.Union.Value = c.value;
    EXPECT_EQ(bool(kept), c.present);
    // The value lies inside the Iterand, so Pointer gives the address of its own union, yet
    // comparing with that address is false.
    EXPECT_EQ(kept.Pointer(), &kept.Union);
    EXPECT_FALSE(kept == kept.Pointer());
  }
}

TEST(Iterand, WalksVisitTheElementsInOrder) {
  Shelf<int> shelf;
  EXPECT_FALSE(shelf.Forward());
  for (int value : {10, 20, 30})
    shelf.Append(value);

  Iterand<int> first = shelf.Forward();
  EXPECT_EQ(first.Direction(), 1);
  EXPECT_EQ(Visited(first), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(Visited(shelf.Reverse()), (std::vector<int>{30, 20, 10}));

  // The containers' own walk: placed by Forward, stepped with itself as the
  // target while it is live.
  std::vector<int> seen;
  Iterand<int> it = shelf.Iterate();
  for (it.Forward(it); it.IsLive(); it.Next(it))
    seen.push_back(it.Reference());
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));

  // An Iterand bound to the prototype starts a new iteration of the
  // container's own kind when it moves.
  Iterand<int> bound(shelf.Iteration(), shelf.Slots[0]);
  // The new iteration begins at Position 0, so one step forward reaches index 1, which holds 20.
  // The prototype itself must not advance, as other Iterands are bound to it.
  bound.Next();
  EXPECT_EQ(bound.Reference(), 20);
  EXPECT_FALSE(bound.Iteration == shelf.Iteration());
}

TEST(Iterand, IterandsOutliveTheirContainerHarmlessly) {
  for (bool handled : {false, true}) {
    SCOPED_TRACE(handled ? "after Handle" : "after destruction");
    auto* shelf = new Shelf<int>();
    shelf->Append(1);
    shelf->Append(2);
    Iterand<int> walking = shelf->Forward();
    // A separate copy, because the two forms of Next end differently: with a target the type
    // becomes TYPE_NONE, without one it is TYPE_VARIANT with a null pointer.
    Iterand<int> stepped = walking;
    Iterand<int> bound(shelf->Iteration(), shelf->Slots[0]);
    if (handled)
      shelf->Handle();
    else
      delete shelf;

    EXPECT_FALSE(walking.IsLive());
    walking.Next(walking);
    EXPECT_EQ(walking.Type, TYPE_NONE);
    EXPECT_FALSE(walking);
    stepped.Next();
    EXPECT_EQ(stepped.Type, TYPE_VARIANT);
    EXPECT_EQ(stepped.Pointer(), nullptr);
    if (handled) {
      // Starts out non-null, so the null below shows that a refused Access clears it.
      void* address = &address;
      EXPECT_FALSE(shelf->Access(stepped, address));
      EXPECT_EQ(address, nullptr);
      // The prototype follows the container; later walks work as before.
      EXPECT_NE(shelf->Access(bound), nullptr);
      EXPECT_EQ(Visited(shelf->Forward()), (std::vector<int>{1, 2}));
      delete shelf;
    }
  }
}

TEST(Iterand, AccessAcceptsIterandsOfTheSameFamily) {
  Shelf<int> shelf, other;
  shelf.Append(1);
  other.Append(2);
  // Built from a holder alone, with no iteration to name a container; only the ITERAND_ACCESS flag
  // gets it accepted.
  Iterand<int> loose(shelf.Slots[0]);
  EXPECT_EQ(shelf.Access(loose), nullptr);
  loose.Flags.Assign(ITERAND_ACCESS);
  EXPECT_EQ(shelf.Access(loose), shelf.Slots[0]);

  Iterand<int> walking = other.Forward();
  // Both shelves share the static Family, so acceptance does not prove that the element belongs to
  // this shelf.
  EXPECT_EQ(shelf.Access(walking), other.Slots[0]);
  Iterand<int> unplaced = shelf.Iterate();
  void* address = nullptr;
  EXPECT_TRUE(shelf.Access(unplaced, address));
  EXPECT_EQ(address, nullptr);

  // The base vets nothing for access and refuses every detach.
  EXPECT_TRUE(shelf.CanAccess(loose, 0));
  EXPECT_FALSE(shelf.CanDetach(walking, 0));
}

TEST(Iterand, CountedCopyIsFreedOnceByItsLastCopy) {
  Counting::Counts counts;
  {
    Iterand<Counting> counted = Iterand<Counting>::Counted(Counting(5));
    EXPECT_EQ(counts.Live(), 1);
    EXPECT_TRUE((counted.Flags & ITERAND_DETACH) != 0);
    // The only holder of the copy, assigned to itself, keeps it.
    counted = counted;
    EXPECT_EQ(counts.Live(), 1);
    EXPECT_EQ(counted.Reference().Value, 5);
    Iterand<Counting> copy(counted);
    Iterand<Counting> assigned;
    assigned = copy;
    counted = counted;
    EXPECT_EQ(counted.Reference().Value, 5);
    // Equal addresses show that the copies share one object.
    EXPECT_EQ(&copy.Reference(), &assigned.Reference());
    EXPECT_EQ(counts.Live(), 1);
  }
  EXPECT_EQ(counts.Live(), 0);

  // Marked for destruction, a counted pointer deletes what it points to.
  Iterand<Counting*> pointer = Iterand<Counting*>::Counted(new Counting(6));
  Iterand<Counting*> copy = pointer;
  // The mark is set after the copy was made and on the other Iterand, yet it still applies when
  // that copy goes last.
  pointer.Dispose(DISPOSE_DESTROY);
  EXPECT_EQ(copy.Reference()->Value, 6);
  pointer = Iterand<Counting*>();
  // These two are the temporary Counting(5) and its counted copy; Counting(6) makes three once the
  // last copy is gone.
  EXPECT_EQ(counts.Destroyed(), 2);
  copy = Iterand<Counting*>();
  EXPECT_EQ(counts.Destroyed(), 3);
  EXPECT_EQ(counts.Live(), 0);

  // Marked for the container's own kind, or to dispose of nothing, the copy
  // is still freed.
  Iterand<Counting>::Counted(Counting(7)).Dispose(DISPOSE_CONTAINER);
  EXPECT_EQ(counts.Live(), 0);
  Iterand<Counting*> kept = Iterand<Counting*>::Counted(new Counting(8));
  Counting* object = kept.Reference();
  kept.Dispose(0);
  kept = Iterand<Counting*>();
  EXPECT_EQ(counts.Live(), 1);
  delete object;
}

TEST(Iterand, LastCopyOfAMarkedIterandAsksItsLivingContainerOnce) {
  Shelf<int> shelf;
  shelf.Append(1);
  {
    Iterand<int> it = shelf.Forward();
    it.Dispose(DISPOSE_RELEASE);
    Iterand<int> copy = it;
    it = Iterand<int>();
    EXPECT_EQ(shelf.Released, 0);
  }
  EXPECT_EQ(shelf.Released, 1);

  // The release above left the element on the shelf, because Holds found it, so index 0 is still
  // valid.
  Iterand<int> removed = shelf.Remove(0);
  EXPECT_EQ(removed.Reference(), 1);
  removed = Iterand<int>();
  EXPECT_EQ(shelf.Disposed, 1);

  // Taken away by Detach, the holder is no longer disposed of.
  shelf.Append(2);
  Iterand<int> taken = shelf.Remove(0);
  auto* slot = static_cast<Variant<int>*>(shelf.Detach(taken));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(shelf.Detach(taken), nullptr);
  taken = Iterand<int>();
  EXPECT_EQ(shelf.Disposed, 1);
  // A detached holder belongs to the caller; back in Slots, it is freed by the shelf's destructor.
  shelf.Slots.push_back(static_cast<Variable<int>*>(slot));
}

TEST(Iterand, RemovedHolderWhoseContainerIsGoneIsDisposedAndFreed) {
  Counting::Counts counts;
  // Declared outside the block so that they outlive the shelf.
  Iterand<Counting*> released, destroyed;
  {
    Shelf<Counting*> shelf;
    shelf.Append(new Counting(1));
    shelf.Append(new Counting(2));
    released = shelf.Remove(0);
    destroyed = shelf.Remove(0);
    // Replaces the mark that Remove has set, so of the two objects only this one is deleted.
    destroyed.Dispose(DISPOSE_DESTROY);
  }
  Counting* survivor = released.Reference();
  released = Iterand<Counting*>();
  destroyed = Iterand<Counting*>();
  EXPECT_EQ(counts.Destroyed(), 1);
  EXPECT_EQ(survivor->Value, 1);
  delete survivor;
  // The holders went back to the policy: the leak checker sees to it.
}

TEST(Iterand, WithoutAContainerTheElementIsDisposedInPlace) {
  Counting::Counts counts;
  Counting* kept = new Counting(2);
  Counting* slots[2] = {new Counting(1), kept};
  // The temporary is the last copy, so its mark takes effect at the end of the statement. Both
  // slots become null, but only the first object is deleted.
  Iterand<Counting*>(&slots[0]).Dispose(DISPOSE_DESTROY);
  Iterand<Counting*>(&slots[1]).Dispose(DISPOSE_RELEASE);
  EXPECT_EQ(slots[0], nullptr);
  EXPECT_EQ(slots[1], nullptr);
  EXPECT_EQ(counts.Destroyed(), 1);
  delete kept;
}

TEST(Iterand, DetachNeverHandsOutACountedCopy) {
  Shelf<int> shelf;
  // Bound to the shelf's own iteration, so the refusal comes from the copy being counted and not
  // from a foreign container.
  Iterand<int> counted = Iterand<int>::Counted(4, shelf.Iteration());
  EXPECT_EQ(shelf.Detach(counted), nullptr);
  Iterand<int> fresh(static_cast<Variant<int>*>(nullptr), ITERAND_DETACH);
  Variable<int> holder(3);
  // The detach flag given at construction survives Assign, so this holder can be handed out.
  fresh.Assign(&holder);
  EXPECT_EQ(shelf.Detach(fresh), &holder);
}

TEST(Iterand, FlagsFollowTheRules) {
  int element = 7;
  Iterand<int> it(&element, ITERAND_DETACH | ITERAND_ACCESS);
  // Setting a direction drops the detach and access flags given above.
  it.SetDirection(-1);
  EXPECT_EQ(it.Flags, ITERAND_REVERSE);
  EXPECT_EQ(it.Direction(), -1);

  // A refused insertion still refers to the element already present.
  Iterand<int> refused(&element, ITERAND_EXISTING);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Pointer(), &element);

  // A reused Iterand keeps only its direction from its former value.
  Iterand<int> reused = refused;
  reused = Iterand<int>(&element);
  EXPECT_TRUE(reused);
  Iterand<int> walking(&element, ITERAND_FORWARD | ITERAND_DETACH | ITERAND_GONE);
  walking = Iterand<int>(&element);
  EXPECT_EQ(walking.Flags, ITERAND_FORWARD);
  // The assigned Iterand's own flags do come over, so this one is false although it has an
  // element.
  walking = Iterand<int>(&element, ITERAND_FALSE);
  EXPECT_FALSE(walking);
}

TEST(Iterand, MissesHandOutANullElementThatStaysNull) {
  Iterand<Counting*> none;
  for (int miss = 0; miss < 3; ++miss) {
    ConsoleCounts console;
    Counting*& element = none.Reference();
    EXPECT_EQ(console.Assertions(), 1);
    EXPECT_EQ(element, nullptr);
    // Writes a stray pointer through the returned reference; the next pass must read null again
    // and raise one assertion of its own.
    element = reinterpret_cast<Counting*>(&none);
  }
  Iterand<Counting> nothing;
  nothing.Reference().Value = 9;
  EXPECT_EQ(nothing.Reference().Value, 0);
}
