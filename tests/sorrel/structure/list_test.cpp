/*
 * Exercises linked lists from outside: each test builds small lists, changes them and compares the
 * chain that results with the expected values. Element addresses show whether an entry was moved
 * or copied, and counting elements show when entries and pointees are freed. Console and error
 * captures check that misuse is reported instead of stopping the run. Iterands run through all of
 * it, since a list hands them out as position, as sentinel, as walk and as holder of an entry it
 * has let go. Several tests therefore depend on when an Iterand is dropped, so their scopes and
 * the order of their statements matter.
 */
#include "sorrel/structure/list.h"

#include "support/console_capture.h"
#include "support/counting.h"
#include "support/list_check.h"
#include "support/iterand_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Sorrel::Structure;
using Sorrel::System::Orderable;
using Sorrel::System::Placeable;
using Sorrel::Test::Chain;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Counting;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Of;
using Sorrel::Test::Values;
using Sorrel::Test::Visited;

// Positions ---------------------------------------------------------------------

TEST(List, PositionsFollowTheChain) {
  List<int> list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(list.Select(0));
  EXPECT_EQ(list.First, nullptr);

  list.Append(1);
  list.Append(2);
  list.Append(3);
  list.Prepend(4);
  EXPECT_EQ(Chain(list), (std::vector<int>{4, 1, 2, 3}));
  EXPECT_EQ(list.Select(3).Reference(), 3);
  EXPECT_EQ(list.Select(1).Reference(), 1);
  EXPECT_EQ(list.Select(2).Reference(), 2);
  // A prepend moves every position: the cached one is forgotten.
  list.Prepend(5);
  // The chain is now 5, 4, 1, 2, 3, so position 2 holds 1. The entry read at position 2 just
  // before held 2, and answering from it would show here.
  EXPECT_EQ(list.Select(2).Reference(), 1);
  list.Append(6);
  EXPECT_EQ(list.Select(3).Reference(), 2);
  EXPECT_EQ(list[5], 6);
  EXPECT_FALSE(list.Select(-1));
  EXPECT_FALSE(list.Select(list.Count));

  // Out-of-range indexing reports an assertion for each of the three accesses and still yields a
  // usable reference. The 7 written through list[9] must not show in the next bad read, which is 0
  // again.
  ConsoleCounts counts;
  EXPECT_EQ(list[9], 0);
  list[9] = 7;
  EXPECT_EQ(list[-1], 0);
  EXPECT_EQ(counts.Assertions(), 3);
}

TEST(List, PositionsStayRightWhateverChangesTheChain) {
  // Positional reads between random edits, against a vector.
  std::mt19937 random(20240611);
  List<int> list;
  std::vector<int> model;
  int next = 0;
  for (int step = 0; step < 4000; ++step) {
    const int size = int(model.size());
    // An empty model gives position 0, which also avoids a modulo by zero. On a filled list the
    // position stays below size, so InsertAt is not asked here to place behind the last entry.
    const int position = size > 0 ? int(random() % size) : 0;
    switch (random() % 6) {
    case 0:
      list.Append(next);
      // The counter moves on in the second statement, so list and model get the same number.
      // Numbers are not reused, so an entry at a wrong position cannot pass by having an equal
      // value.
      model.push_back(next++);
      break;
    case 1:
      list.Prepend(next);
      model.insert(model.begin(), next++);
      break;
    case 2:
      list.InsertAt(next, position);
      model.insert(model.begin() + position, next++);
      break;
    case 3:
      if (size > 0) {
        EXPECT_EQ(list.RemoveAt(position).Reference(), model[position]);
        model.erase(model.begin() + position);
      }
      break;
    default:
      // Draws 4 and 5 both land here, about a third of the steps. Up to three reads follow each
      // other without an edit between them, so a read also starts from whatever the previous one
      // remembered.
      for (int read = 0; read < 3 && size > 0; ++read) {
        const int at = int(random() % size);
        ASSERT_EQ(list.Select(at).Reference(), model[at]) << "step " << step;
      }
    }
  }
  EXPECT_EQ(Chain(list), model);
}

TEST(LinkedList, SelectOfAPositionWalksFromFirst) {
  Abstract::LinkedList<int> list;
  EXPECT_FALSE(list.Select(0));
  list.Insert(1);
  list.Insert(2);
  EXPECT_EQ(Chain(list), (std::vector<int>{1, 2}));
  // A negative position gives the first entry here, whereas List answers it with a false Iterand.
  // Past the end both give a false one.
  EXPECT_EQ(list.Select(-3).Reference(), 1);
  EXPECT_EQ(list.Select(1).Reference(), 2);
  EXPECT_FALSE(list.Select(2));
}

// Insertion ---------------------------------------------------------------------

TEST(List, InsertAtPlacesTheEntryAtThePosition) {
  struct Case {
    int Position;
    std::vector<int> Expected;
    int Assertions;
  };
  // For the two entries 1 and 2, positions 0 to 2 are valid and 2 means behind the last. Positions
  // 5 and -1 raise one assertion each, yet the 9 is still inserted, at the front.
  const Case cases[] = {
      {0, {9, 1, 2}, 0}, {2, {1, 2, 9}, 0}, {1, {1, 9, 2}, 0}, {5, {9, 1, 2}, 1}, {-1, {9, 1, 2}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Position);
    List<int> list = Of({1, 2});
    ConsoleCounts counts;
    ErrorCapture capture;
    Iterand<int> placed = list.InsertAt(9, c.Position);
    EXPECT_EQ(placed.Reference(), 9);
    EXPECT_EQ(Chain(list), c.Expected);
    EXPECT_EQ(counts.Assertions(), c.Assertions);
    // The text is the asserted condition itself, so rewording that condition in the list breaks
    // this test. The comparison works both ways: valid positions must not print it.
    EXPECT_EQ(capture.Text().find("index >=0 && index <= this->Count") != std::string::npos, c.Assertions > 0);
  }
}

TEST(List, PlacementInsertLinksAgainstTheSentinel) {
  List<int> list = Of({1, 2, 3});
  Iterand<int> after;
  Iterand<int> before;
  // An empty sentinel with PLACE_AFTER means behind the last entry, and with PLACE_BEFORE ahead of
  // the first, so 4 and 0 end up at the two ends.
  list.Insert(4, after, Placeable::PLACE_AFTER);
  list.Insert(0, before, Placeable::PLACE_BEFORE);
  EXPECT_EQ(Chain(list), (std::vector<int>{0, 1, 2, 3, 4}));
  // Without a sentinel the placement picks one, and the sentinel reports it.
  EXPECT_EQ(after.Reference(), 3);
  EXPECT_EQ(before.Reference(), 1);

  // Placing next to the real last and first entries has to move the ends of the chain too, not
  // just link in the middle.
  Iterand<int> last = list.Select(4);
  list.Insert(5, last, Placeable::PLACE_AFTER);
  Iterand<int> first = list.Select(0);
  list.Insert(-1, first, Placeable::PLACE_BEFORE);
  // With -1 now in front, position 3 holds 2. The same Iterand serves for both inserts, because
  // linking neighbours does not disturb the entry it stands on.
  Iterand<int> two = list.Select(3);
  list.Insert(22, two, Placeable::PLACE_AFTER);
  list.Insert(21, two, Placeable::PLACE_BEFORE);
  EXPECT_EQ(Chain(list), (std::vector<int>{-1, 0, 1, 21, 2, 22, 3, 4, 5}));

  ErrorCapture capture;
  // The error is reported but the entry is not lost: 20 goes directly before the sentinel, between
  // 21 and 2.
  list.Insert(20, two, Placeable::PLACE_RANDOM);
  EXPECT_NE(capture.Text().find("List<>::Insert - Random placement cannot be used in conjunction with a sentinel.\n"),
            std::string::npos);
  EXPECT_EQ(Chain(list), (std::vector<int>{-1, 0, 1, 21, 20, 2, 22, 3, 4, 5}));

  // A placement it does not know puts the entry first.
  Iterand<int> unset;
  list.Insert(-2, unset, 7);
  EXPECT_EQ(list.First->Value(), -2);
}

TEST(List, RandomPlacementNeverAppends) {
  List<int> list;
  ConsoleCounts counts;
  for (int i = -1; i < 50; ++i) {
    // Each insert gets a new empty sentinel, since an insert can fill the one it is given, and
    // random placement beside a set sentinel is an error.
    Iterand<int> none;
    list.Insert(i < 0 ? 100 : i, none, Placeable::PLACE_RANDOM);
  }
  EXPECT_EQ(counts.Errors(), 0);
  std::vector<int> items = Chain(list);
  // The 100 went into the empty list first. If any of the 50 later entries had been placed last,
  // 100 would no longer be at the back.
  EXPECT_EQ(items.back(), 100);
  // Sorting puts 100 at index 50, behind 0 to 49, so the loop can check that no number was lost or
  // doubled.
  std::sort(items.begin(), items.end());
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(items[i], i);
}

// Removal and ownership ---------------------------------------------------------

TEST(List, RemovedEntryIsHeldByTheResult) {
  Counting::Counts counts;
  {
    List<Counting> list;
    list.Append(Counting(7));
    Iterand<Counting> removed = list.RemoveAt(0);
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.First, nullptr);
    EXPECT_EQ(list.Last, nullptr);
    EXPECT_EQ(removed.Reference().Value, 7);
    // The temporary passed to Append is gone by now, so the one live object is the element in the
    // removed entry.
    EXPECT_EQ(counts.Live(), 1);
    // Assigning an empty Iterand lets go of the entry, and with that its element is destroyed.
    removed = Iterand<Counting>();
    EXPECT_EQ(counts.Live(), 0);
    // Ignored, the result frees the entry at once.
    list.Append(Counting(8));
    list.RemoveAt(0);
    EXPECT_EQ(counts.Live(), 0);
  }
}

TEST(List, RemovedEntryOutlivingItsListIsFreedByTheResult) {
  Counting::Counts counts;
  // Declared outside the inner scope so that both results outlive the lists they came from.
  Iterand<Counting> removed;
  Iterand<Counting*> deleted;
  auto* pointee = new Counting(2);
  {
    List<Counting> list = Of({Counting(1)});
    removed = list.Remove(list.Select(0));
    List<Counting*> pointers;
    pointers.Append(pointee);
    deleted = pointers.Delete(pointee);
  }
  EXPECT_EQ(removed.Reference().Value, 1);
  EXPECT_EQ(deleted.Reference(), pointee);
  // One is the element in the removed entry, the other the object behind the deleted pointer.
  // Neither went with its list.
  EXPECT_EQ(counts.Live(), 2);
  removed = Iterand<Counting>();
  // Dropping the result of Delete destroys the pointee as well, so the test must not delete it
  // itself.
  deleted = Iterand<Counting*>();
  EXPECT_EQ(counts.Live(), 0);
}

TEST(List, DeleteDestroysThePointeeWhenTheResultGoesAndRemoveNever) {
  Counting::Counts counts;
  auto* kept = new Counting(1);
  auto* gone = new Counting(2);
  List<Counting*> list = Of({kept, gone});
  list.Remove(kept);
  {
    // With kept already removed, position 0 is gone. Its object stays alive as long as this result
    // does, which the count of 2 shows.
    Iterand<Counting*> deleted = list.Delete(list.Select(0));
    EXPECT_EQ(deleted.Reference()->Value, 2);
    EXPECT_EQ(counts.Live(), 2);
  }
  EXPECT_EQ(counts.Live(), 1);
  EXPECT_TRUE(list.IsEmpty());
  // The list no longer holds this pointer, so Delete finds nothing and must leave the object
  // alone. It still belongs to the test, which frees it next.
  EXPECT_FALSE(list.Delete(kept));
  delete kept;
}

TEST(List, TransferMovesTheSameEntryWithoutCopying) {
  List<int> numbers = Of({1, 2, 3});
  // The element's address is its identity: if it is unchanged after the transfer, the entry itself
  // was relinked.
  int* two = &numbers.Select(1).Reference();
  List<int> moved;
  moved.Transfer(2, numbers);
  EXPECT_EQ(Chain(numbers), (std::vector<int>{1, 3}));
  EXPECT_EQ(&moved.Select(0).Reference(), two);
  // Nothing to move: nothing happens.
  moved.Transfer(9, numbers);
  EXPECT_EQ(Chain(moved), (std::vector<int>{2}));

  List<Counting> source;
  for (int value : {1, 2, 3})
    source.Append(Counting(value));
  Counting* second = &source.Select(1).Reference();
  List<Counting> target;
  // Made after the three elements exist, so the counts cover only what follows. Live() reading 0
  // later means no change, not that there are no elements.
  Counting::Counts counts;
  // The source goes from 1, 2, 3 to 1, 3, then to 1, then to empty. The target becomes 2, then 2,
  // 3, then 1, 2, 3, which puts the element from second at position 1.
  target.Transfer(source.Select(1), source);
  target.Append(source.Remove(source.Select(1)));
  target.Prepend(source.RemoveAt(0));
  EXPECT_EQ(counts.Copies(), 0);
  EXPECT_EQ(counts.Live(), 0);
  EXPECT_TRUE(source.IsEmpty());
  EXPECT_EQ(&target.Select(1).Reference(), second);
  EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3}));

  // An ordered list places the entry it takes over, still without a copy.
  List<Counting> ordered(Orderable::ORDER_ASCENDING);
  Counting::Counts placed;
  while (!target.IsEmpty())
    ordered.Transfer(target.Select(0), target);
  EXPECT_EQ(placed.Copies(), 0);
  EXPECT_EQ(placed.Live(), 0);
  EXPECT_EQ(ordered.Count, 3);
  // COMPARE_IDENTITY looks for the very object, so the element has kept its address through three
  // lists.
  EXPECT_EQ(&ordered.Select(*second, Sorrel::System::COMPARE_IDENTITY).Reference(), second);
}

TEST(List, OnlyDestroyDeletesWhatPointerElementsPointTo) {
  Counting::Counts counts;
  Counting* pointees[] = {new Counting(1), new Counting(2)};
  // Fills with the same two pointers each time. That works only because the pointees survive both
  // the list's end and Release, so Destroy has to come last.
  auto fill = [&pointees](List<Counting*>& list) {
    for (Counting* pointee : pointees)
      list.Append(pointee);
  };
  {
    List<Counting*> list;
    fill(list);
  }
  EXPECT_EQ(counts.Live(), 2);
  List<Counting*> list;
  fill(list);
  list.Release();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(counts.Live(), 2);
  fill(list);
  list.Destroy();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(counts.Live(), 0);
}

TEST(List, IterandsOfOtherListsOrOfRemovedEntriesAreRefused) {
  Counting::Counts counts;
  List<Counting> list;
  List<Counting> other;
  for (int value : {1, 2, 3}) {
    list.Append(Counting(value));
    other.Append(Counting(value));
  }
  Iterand<Counting> stale = list.Select(1);
  // The result keeps the entry alive, so stale still points at valid memory but at an entry that
  // is no longer linked. The refusals below rest on that.
  Iterand<Counting> removed = list.Remove(stale);
  EXPECT_EQ(removed.Reference().Value, 2);
  EXPECT_FALSE(list.Remove(stale));
  EXPECT_FALSE(list.Remove(removed));
  EXPECT_FALSE(list.Delete(stale));
  EXPECT_FALSE(list.Select(stale));
  EXPECT_EQ(list.IndexOf(stale), -1);

  // A linked entry is never given back as a removed one.
  Iterand<Counting> linked = list.Select(0);
  // These three calls are for entries already taken out. Given a linked one they must leave it in
  // place, or the list would keep a link to a freed entry.
  list.Dispose(linked);
  list.Release(linked);
  list.Destroy(linked);
  EXPECT_EQ(linked.Reference().Value, 1);

  Iterand<Counting> foreign = other.Select(0);
  EXPECT_FALSE(list.Remove(foreign));
  EXPECT_FALSE(list.Select(foreign));
  EXPECT_EQ(list.IndexOf(foreign), -1);
  // A refused insert must not leave an element behind, so the live count has to be the same after
  // both attempts.
  const int64_t live = counts.Live();
  EXPECT_FALSE(list.Insert(Counting(4), foreign, Placeable::PLACE_AFTER));
  EXPECT_FALSE(list.Insert(Counting(4), stale, Placeable::PLACE_BEFORE));
  EXPECT_EQ(counts.Live(), live);
  EXPECT_EQ(foreign.Reference().Value, 1);

  EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
  EXPECT_EQ(Values(other), (std::vector<int>{1, 2, 3}));

  // An Iterand of no list is taken by its element's value.
  List<int> numbers = Of({1, 2, 3});
  int three = 3;
  // The pointer leads to a local variable and not to an entry, so the element is found by
  // comparing with 3.
  EXPECT_EQ(numbers.Remove(Iterand<int>(&three)).Reference(), 3);
  EXPECT_EQ(Chain(numbers), (std::vector<int>{1, 2}));
}

// Whole lists -------------------------------------------------------------------

TEST(List, InsertOfAListMovesEveryEntryAcross) {
  List<int> empty;
  List<int> other = Of({3, 1, 2});
  empty.Insert(other);
  EXPECT_EQ(Chain(empty), (std::vector<int>{3, 1, 2}));
  EXPECT_TRUE(other.IsEmpty());

  List<int> more = Of({5, 4});
  empty.Insert(more);
  EXPECT_EQ(Chain(empty), (std::vector<int>{3, 1, 2, 5, 4}));
  EXPECT_EQ(Chain(more), (std::vector<int>{}));

  // Moving a list into itself has to be a no-op, or emptying the source would empty the target.
  empty.Insert(empty);
  empty.Merge(empty);
  EXPECT_EQ(Chain(empty), (std::vector<int>{3, 1, 2, 5, 4}));
}

TEST(List, AssignTakesTheChainOverAndCutsTheOtherListOff) {
  List<int> list = Of({1, 2});
  List<int> other = Of({3, 4});
  Iterand<int> walking = other.Forward();
  list.Assign(other);
  EXPECT_EQ(Chain(list), (std::vector<int>{3, 4}));
  EXPECT_TRUE(other.IsEmpty());
  // The walk was made on the other list before its chain was taken over, and must not go on into
  // entries that now belong elsewhere.
  EXPECT_FALSE(walking.IsLive());

  // The emptied list stays usable and starts a chain of its own, so a new walk sees 5 alone.
  other.Append(5);
  EXPECT_EQ(Visited(other.Forward()), (std::vector<int>{5}));

  list.Assign(list);
  EXPECT_EQ(Chain(list), (std::vector<int>{3, 4}));
}

TEST(List, CopiesAreDeepAndMovesTakeTheEntries) {
  Counting::Counts counts;
  List<Counting> list;
  list.Append(Counting(1));
  list.Append(Counting(2));
  Counting* first = &list.Select(0).Reference();

  List<Counting> copy(list);
  EXPECT_EQ(Values(copy), (std::vector<int>{1, 2}));
  EXPECT_NE(&copy.Select(0).Reference(), first);
  copy.Select(0).Reference().Value = 9;
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
  copy = list;
  List<Counting>& same = copy;
  // Assigning a list to itself must not clear it before its entries are read.
  copy = same;
  EXPECT_EQ(Values(copy), (std::vector<int>{1, 2}));

  List<Counting> moved(std::move(list));
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(&moved.Select(0).Reference(), first);
  // The entries the copy held before are freed and the moved ones take their place, at the same
  // address as in the first list.
  copy = std::move(moved);
  EXPECT_EQ(&copy.Select(0).Reference(), first);
  EXPECT_EQ(Values(copy), (std::vector<int>{1, 2}));

  copy.Clear();
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(counts.Live(), 0);

  // The options go with the copy.
  List<int> descending(Orderable::ORDER_DESCENDING);
  // The new list is made from an empty descending one, so the order 2, 1 can only come from the
  // copied option.
  List<int> kept(descending);
  kept.Insert(1);
  kept.Insert(2);
  EXPECT_EQ(Chain(kept), (std::vector<int>{2, 1}));
}

TEST(List, NextStepsAsTheIterationMoves) {
  // Next() takes a walk's step itself; the iteration's Move is the
  // reference: inside the bounds, at them, beyond them, from a removed entry,
  // from another list's entry, from a holder that is no entry, and without a
  // direction.
  List<int> list = Of({1, 2, 3});
  // The bounds are fixed at 1 and 3. Adding 4 and removing 2 leaves the chain 1, 3, 4, with 4
  // outside the walk.
  Iterand<int> walk = list.Forward();
  list.Append(4);
  Iterand<int> removed = list.Remove(2);
  List<int> other = Of({7, 8});
  Sorrel::Generic::Variable<int> stranger(9);
  // In order: the first bound, the last bound, an entry beyond it, the removed entry, two entries
  // of another list, a plain holder, and null.
  std::vector<Sorrel::Generic::Variant<int>*> starts{list.First,      list.First->Next, list.Last,  removed.Holder(),
                                                     other.First,      other.Last,       &stranger, nullptr};
  for (Sorrel::Generic::Variant<int>* start : starts) {
    for (int direction : {1, -1, 0}) {
      SCOPED_TRACE(testing::Message() << "from " << start << ", direction " << direction);
      Iterand<int> stepped(walk.Iteration, start);
      Iterand<int> moved(walk.Iteration, start);
      stepped.SetDirection(direction);
      moved.SetDirection(direction);
      stepped.Next();
      // One step through the iteration, from the same start and in the same direction as Next(),
      // must give the same type, pointer, direction and truth value.
      moved.Iteration->Move(moved, 1);
      EXPECT_EQ(stepped.Type, moved.Type);
      EXPECT_EQ(stepped.Pointer(), moved.Pointer());
      EXPECT_EQ(stepped.Direction(), moved.Direction());
      EXPECT_EQ(bool(stepped), bool(moved));
    }
  }
  // The compared Iterands shared this walk's iteration, and stepping them must not have changed
  // its bounds.
  EXPECT_EQ(Visited(walk), (std::vector<int>{1, 3}));
}

TEST(List, IterationBoundsAreFixedWhenItIsMade) {
  List<int> list = Of({1, 2});
  Iterand<int> forward = list.Forward();
  Iterand<int> reverse = list.Reverse();
  list.Append(3);
  list.Prepend(0);
  EXPECT_EQ(Visited(forward), (std::vector<int>{1, 2}));
  EXPECT_EQ(Visited(reverse), (std::vector<int>{2, 1}));
  EXPECT_EQ(Visited(list.Forward()), (std::vector<int>{0, 1, 2, 3}));

  // The containers' own walk, and positions through the iteration.
  std::vector<int> seen;
  Iterand<int> it = list.Iterate();
  // Here the Iterand is passed to its own methods: Forward sets it on the first entry and Next
  // moves it on until it is no longer live.
  for (it.Forward(it); it.IsLive(); it.Next(it)) {
    EXPECT_EQ(it.Iteration->Index(it), int(seen.size()));
    seen.push_back(it.Reference());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(list.IndexOf(list.Select(2)), 2);
  EXPECT_EQ(list.IndexOf(Iterand<int>()), -1);

  // An Iterand a list answered steps along the whole list; a clone of an
  // iteration keeps its bounds.
  Iterand<int> second = list.Select(1);
  second.Next();
  EXPECT_EQ(second.Reference(), 2);
  Iterand<int> cloned(forward.Iteration->Clone());
  EXPECT_EQ(Visited(cloned.Forward()), (std::vector<int>{1, 2}));

  // An entry walked from is moved away: the walk stops there.
  Iterand<int> at = list.Forward();
  List<int> other;
  // The entry under the walk now belongs to the other list, so stepping must not continue into
  // that list's chain.
  other.Transfer(at, list);
  at.Next();
  EXPECT_FALSE(at);

  // A bound removed since (its entry kept alive by the result): the walk
  // starts nowhere.
  Iterand<int> bound = list.Remove(1);
  EXPECT_FALSE(forward.Forward());
  EXPECT_EQ(bound.Reference(), 1);
}
