/*
 * Checks the array from its storage up: how capacity grows, how elements are added, removed,
 * copied and moved, and how Iterands walk it. Removal answers with an Iterand that still gives
 * access to the element after the array has let go of it, and the deleting calls mark that Iterand
 * so that the element is destroyed when its last holder goes. Counting elements make this visible
 * through the numbers destroyed and live. Out-of-range calls are judged by the console output they
 * cause and by the contents they leave unchanged.
 */
#include "sorrel/structure/array.h"
#include "sorrel/structure/list.h"
#include "sorrel/structure/set.h"

#include "support/array_check.h"
#include "support/console_capture.h"
#include "support/counting.h"
#include "support/key.h"
#include "support/iterand_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Sorrel::Structure;
using Sorrel::System::COMPARE_CASELESS;
using Sorrel::System::COMPARE_IDENTITY;
using Sorrel::Test::ArrayOf;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Contents;
using Sorrel::Test::Counting;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Key;
using Sorrel::Test::Visited;

TEST(Array, GrowsByAQuarterPlusOne) {
  Array<int> array;
  std::vector<int> capacities;
  for (int i = 0; i < 29; ++i) {
    array.Append(i);
    if (capacities.empty() || capacities.back() != array.Allocated)
      capacities.push_back(array.Allocated);
  }
  // After the first allocation of 2, a full array grows from n to n + n/4 + 1, with the division
  // rounded down: 4 becomes 6, 8 becomes 11 and 23 becomes 29. The 29 appends therefore end with
  // no slot to spare.
  EXPECT_EQ(capacities, (std::vector<int>{2, 3, 4, 6, 8, 11, 14, 18, 23, 29}));
  EXPECT_EQ(array.Remaining(), 0);
  EXPECT_EQ(array[28], 28);
}

TEST(Array, HoldsElementsWithoutOpeningUntilWalked) {
  Array<int> numbers = ArrayOf({1, 2});
  numbers.Append(3);
  EXPECT_FALSE(numbers.IsOpen());
  EXPECT_EQ(Visited(numbers.Forward()), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(numbers.IsOpen());
}

TEST(Array, ReallocateSetsTheCapacityOrRefuses) {
  struct Case {
    int amount;
    int allocated;
    int errors;
    const char* line;
  };
  // An amount of 0 asks for the usual growth step, 4 + 1 + 1 = 6. An amount below Size is refused
  // with a warning and a negative one with an error, both leaving the capacity at 4.
  const Case cases[] = {
      {0, 6, 0, nullptr},
      {3, 4, 1, "[WARNING] "},
      {-1, 4, 1, "[ERROR] "},
      {4, 4, 0, nullptr},
      {10, 10, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    Array<int> array = ArrayOf({1, 2, 3, 4});
    ASSERT_EQ(array.Allocated, 4);
    ErrorCapture capture;
    array.Reallocate(c.amount);
    EXPECT_EQ(array.Allocated, c.allocated);
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 2, 3, 4}));
    if (c.line) {
      EXPECT_NE(capture.Text().find(c.line), std::string::npos);
      EXPECT_NE(capture.Text().find(c.amount < 0 ? "Array<>::Allocate - Cannot allocate a negative amount.\n"
                                                 : "Array<>::Allocate - Cannot allocate less than size.\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(capture.Text(), "");
    }
  }
  // Shrinks down to Size.
  Array<int> array = ArrayOf({1, 2, 3, 4, 5});
  array.Reallocate(5);
  EXPECT_EQ(array.Allocated, 5);
}

TEST(Array, AddingAndRemovingByValueAndIndex) {
  struct Case {
    const char* name;
    std::initializer_list<int> before;
    std::function<Iterand<int>(Array<int>&)> edit;
    std::vector<int> after;
    bool answered;
    int element;
  };
  // Remove and Delete by value search from the end: with {5, 7, 5} it is the last 5 that goes. The
  // element column is what the returned Iterand must still show after the edit.
  const Case cases[] = {
      {"InsertAt front", {1, 2}, [](Array<int>& a) { return a.InsertAt(9, 0); }, {9, 1, 2}, true, 9},
      {"InsertAt end", {1, 2}, [](Array<int>& a) { return a.InsertAt(9, 2); }, {1, 2, 9}, true, 9},
      {"Prepend", {1, 2}, [](Array<int>& a) { return a.Prepend(9); }, {9, 1, 2}, true, 9},
      {"Insert appends", {1, 2}, [](Array<int>& a) { return a.Insert(9); }, {1, 2, 9}, true, 9},
      {"Remove takes the last", {5, 7, 5}, [](Array<int>& a) { return a.Remove(5); }, {5, 7}, true, 5},
      {"Remove misses", {5, 7}, [](Array<int>& a) { return a.Remove(6); }, {5, 7}, false, 0},
      {"Remove last", {1, 2}, [](Array<int>& a) { return a.Remove(); }, {1}, true, 2},
      {"Remove on empty", {}, [](Array<int>& a) { return a.Remove(); }, {}, false, 0},
      {"Pop", {1, 2, 3}, [](Array<int>& a) { return a.Pop(); }, {1, 2}, true, 3},
      {"Pop on empty", {}, [](Array<int>& a) { return a.Pop(); }, {}, false, 0},
      {"RemoveAt", {1, 2, 3}, [](Array<int>& a) { return a.RemoveAt(1); }, {1, 3}, true, 2},
      {"Delete takes the last", {5, 7, 5}, [](Array<int>& a) { return a.Delete(5); }, {5, 7}, true, 5},
      {"DeleteAt", {4, 9}, [](Array<int>& a) { return a.DeleteAt(0); }, {9}, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array<int> array = ArrayOf(c.before);
    Iterand<int> result = c.edit(array);
    EXPECT_EQ(Contents(array), c.after);
    EXPECT_EQ(bool(result), c.answered);
    if (c.answered) {
      EXPECT_EQ(result.Reference(), c.element);
    }
  }

  Array<int> array = ArrayOf({5, 7, 5});
  Iterand<int> found = array.Select(5, COMPARE_CASELESS);
  // Select searches from the front, unlike Remove, so of the two fives it finds the one at index
  // 0.
  EXPECT_EQ(found.Pointer(), &array.Data[0]);
  EXPECT_FALSE(array.Select(6, COMPARE_CASELESS));
  // Identity finds only the element itself.
  EXPECT_EQ(array.Select(array.Data[2], COMPARE_IDENTITY).Pointer(), &array.Data[2]);
  EXPECT_EQ(array.Take(0), 5);
  EXPECT_EQ(Contents(array), (std::vector<int>{7, 5}));
}

TEST(Array, SelectTakesTheCallersModeAndRemoveFoldsCase) {
  Array<Key> keys;
  keys.Append(Key("one"));
  keys.Append(Key("Two"));
  keys.Append(Key("TWO"));
  EXPECT_FALSE(keys.Select(Key("two"), Sorrel::System::COMPARE_EXACT));
  EXPECT_EQ(keys.Select(Key("two"), COMPARE_CASELESS).Pointer(), &keys.Data[1]);
  // Remove is given no mode and matches regardless of case. From the end it meets "TWO" before
  // "Two", while Select above found "Two" first.
  Iterand<Key> removed = keys.Remove(Key("two"));
  EXPECT_EQ(removed.Reference().Text, "TWO");
  EXPECT_EQ(keys.Size, 2);
}

TEST(Array, IndicesOutsideTheArrayChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Array<int>&)> call;
    // The assertion line written, or null for none.
    const char* assertion;
  };
  const char* const removing = "index >= 0 && index < Size";
  const char* const inserting = "index >= 0 && index <= Size";
  // These strings are matched against the printed text of the conditions, spacing included; this
  // one has no space before the 0, unlike the two above.
  const char* const indexing = "index >=0 && index < Size";
  const char* const swapping = "i >= 0 && i < Size && j >= 0 && j < Size";
  // The array has three elements, so 3 is the first index past the end and 4 the first place
  // InsertAt refuses. Rows with null must stay silent: Take, for instance, reports an index that
  // is too large but answers 0 to a negative one without a word.
  const Case cases[] = {
      {"RemoveAt(Size)", [](Array<int>& a) { EXPECT_FALSE(a.RemoveAt(3)); }, removing},
      {"RemoveAt(-1)", [](Array<int>& a) { EXPECT_FALSE(a.RemoveAt(-1)); }, removing},
      {"DeleteAt(Size)", [](Array<int>& a) { EXPECT_FALSE(a.DeleteAt(3)); }, nullptr},
      {"DeleteAt(-1)", [](Array<int>& a) { EXPECT_FALSE(a.DeleteAt(-1)); }, nullptr},
      {"InsertAt(-1)", [](Array<int>& a) { EXPECT_FALSE(a.InsertAt(9, -1)); }, inserting},
      {"InsertAt(Size + 1)", [](Array<int>& a) { EXPECT_FALSE(a.InsertAt(9, 4)); }, inserting},
      {"[Size]", [](Array<int>& a) { EXPECT_EQ(a[3], 0); }, indexing},
      {"[-1]", [](Array<int>& a) { EXPECT_EQ(a[-1], 0); }, indexing},
      {"Swap(-1, 0)", [](Array<int>& a) { a.Swap(-1, 0); }, swapping},
      {"Swap(0, Size)", [](Array<int>& a) { a.Swap(0, 3); }, swapping},
      {"Take(Size)", [](Array<int>& a) { EXPECT_EQ(a.Take(3), 0); }, "index < Size"},
      {"Take(-1)", [](Array<int>& a) { EXPECT_EQ(a.Take(-1), 0); }, nullptr},
      {"Sort(-1, 2)", [](Array<int>& a) { a.Sort(-1, 2); }, nullptr},
      {"Sort(0, Size)", [](Array<int>& a) { a.Sort(0, 3); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array<int> array = ArrayOf({3, 1, 2});
    ConsoleCounts console;
    ErrorCapture capture;
    c.call(array);
    EXPECT_EQ(console.Assertions(), c.assertion ? 1 : 0);
    if (c.assertion) {
      EXPECT_NE(capture.Text().find(std::string("[ASSERT] ")), std::string::npos);
      EXPECT_NE(capture.Text().find(std::string(c.assertion) + "\n"), std::string::npos);
    } else {
      EXPECT_EQ(capture.Text(), "");
    }
    EXPECT_EQ(Contents(array), (std::vector<int>{3, 1, 2}));
  }
}

namespace {

// Reaches the storage operations, which only the array and its subclasses
// call.
class Storage : public Array<int> {
public:
  using Array<int>::Copy;
  using Array<int>::Move;
};

} // namespace

TEST(Array, StorageMovesOverlapAndCopiesRefuseTo) {
  Storage storage;
  for (int value : {1, 2, 3, 4, 5})
    storage.Append(value);
  // The arguments are target, source and count. Slots 0 to 2 go to 1 to 3, so {1, 2, 3, 4, 5}
  // becomes {1, 1, 2, 3, 5}; a plain front-to-back copy would overwrite values before reading
  // them.
  storage.Move(1, 0, 3);
  EXPECT_EQ(Contents(storage), (std::vector<int>{1, 1, 2, 3, 5}));
  storage.Move(0, 2, 3);
  EXPECT_EQ(Contents(storage), (std::vector<int>{2, 3, 5, 3, 5}));

  storage.Copy(3, 0, 2);
  EXPECT_EQ(Contents(storage), (std::vector<int>{2, 3, 5, 2, 3}));
  ConsoleCounts console;
  ErrorCapture capture;
  // Target slots 1 and 2 overlap source slots 0 and 1: neither 1 + 2 <= 0 nor 1 >= 0 + 2 holds.
  // The copy before this one passed because 3 >= 0 + 2.
  storage.Copy(1, 0, 2);
  EXPECT_EQ(console.Assertions(), 1);
  EXPECT_NE(capture.Text().find("to+size <= from || to >= from+size\n"), std::string::npos);
  EXPECT_EQ(Contents(storage), (std::vector<int>{2, 3, 5, 2, 3}));
}

TEST(Array, DeleteDestroysWhatAPointerElementPointsToOnce) {
  Counting::Counts counts;
  Array<Counting*> array;
  for (int i = 0; i < 4; ++i)
    array.Append(new Counting(i));

  // RemoveAt hands the element out without a disposal mark, so dropping the Iterand destroys
  // nothing and the test has to delete the object itself at the end.
  Iterand<Counting*> removed = array.RemoveAt(0);
  Counting* kept = removed.Reference();
  removed = Iterand<Counting*>();
  EXPECT_EQ(counts.Destroyed(), 0);

  // The returned Iterand is a temporary, so the object with value 1 is destroyed by the end of
  // this statement.
  array.DeleteAt(0);
  EXPECT_EQ(counts.Destroyed(), 1);

  {
    // Data[0] is now the object with value 2. The copy shares the pending disposal: clearing the
    // first Iterand leaves the object alive, and it goes when the copy leaves the block.
    Iterand<Counting*> deleted = array.Delete(array.Data[0]);
    Iterand<Counting*> copy = deleted;
    deleted = Iterand<Counting*>();
    EXPECT_EQ(copy.Reference()->Value, 2);
    EXPECT_EQ(counts.Destroyed(), 1);
  }
  EXPECT_EQ(counts.Destroyed(), 2);

  array.Append(new Counting(4));
  // Two objects are still held, those with values 3 and 4, which brings the destroyed count from 2
  // to 4.
  array.Destroy();
  EXPECT_EQ(array.Data, nullptr);
  EXPECT_EQ(array.Size, 0);
  EXPECT_EQ(array.Allocated, 0);
  EXPECT_EQ(counts.Destroyed(), 4);
  // The element RemoveAt handed out was never deleted.
  EXPECT_EQ(counts.Live(), 1);
  EXPECT_EQ(kept->Value, 0);
  delete kept;
}

TEST(Array, DeleteAtResultOutlivesTheArray) {
  Counting::Counts counts;
  Iterand<Counting*> deleted;
  {
    Array<Counting*> array;
    array.Append(new Counting(1));
    deleted = array.DeleteAt(0);
  }
  // The array is gone, yet the Iterand still owns the deleted element: it remains readable until
  // the Iterand is reassigned, which destroys it.
  EXPECT_FALSE(deleted.IsLive());
  EXPECT_EQ(deleted.Reference()->Value, 1);
  deleted = Iterand<Counting*>();
  EXPECT_EQ(counts.Live(), 0);
}

TEST(Array, ClassElementsMoveAndGoWithTheStorage) {
  Counting::Counts counts;
  {
    Array<Counting> array;
    for (int i = 0; i < 6; ++i)
      array.Append(Counting(i));
    array.InsertAt(Counting(10), 1);
    array.RemoveAt(3);
    // This call and the next pass references into the array's own storage, so the value has to
    // survive the edit that the call itself makes. The contents go from {0, 10, 1, 3, 4, 5} to {0,
    // 10, 0, 1, 3, 4, 5}, and then a second 5 follows.
    array.InsertAt(array.Data[0], 2);
    array.Append(array.Data[array.Size - 1]);
    std::vector<int> values;
    for (int i = 0; i < array.Size; ++i)
      values.push_back(array[i].Value);
    EXPECT_EQ(values, (std::vector<int>{0, 10, 0, 1, 3, 4, 5, 5}));
    EXPECT_EQ(array.Take(1).Value, 10);
    array.Fill();
    EXPECT_EQ(array[0].Value, 0);
    EXPECT_EQ(array[1].Value, 0);
  }
  // Checked after the block, when the array and the temporaries are gone; a leaked element or one
  // destroyed twice would upset the count.
  EXPECT_EQ(counts.Live(), 0);
}

TEST(Array, FillClearsEveryAllocatedSlot) {
  Array<int> array = ArrayOf({1, 2, 3, 4, 5});
  ASSERT_EQ(array.Allocated, 6);
  array.Fill();
  EXPECT_EQ(array.Size, 5);
  // Five elements occupy six allocated slots. The range goes one past Size on purpose, to show
  // that the spare slot is cleared too.
  EXPECT_EQ(std::vector<int>(array.Data, array.Data + 6), std::vector<int>(6, 0));
}

TEST(Array, IterationWalksBothWaysAndStopsAtTheSize) {
  Array<int> empty;
  EXPECT_FALSE(empty.Forward());
  EXPECT_FALSE(empty.Reverse());

  Array<int> array = ArrayOf({10, 20});
  EXPECT_EQ(Visited(array.Forward()), (std::vector<int>{10, 20}));
  EXPECT_EQ(Visited(array.Reverse()), (std::vector<int>{20, 10}));

  // A walk that goes on after the array shrank reads nothing beyond Size.
  array.Append(30);
  Iterand<int> it = array.Reverse();
  EXPECT_EQ(it.Reference(), 30);
  // The walk stands at index 2. Two pops leave Size at 1, so the step back to index 1 finds no
  // element there, although the slot itself is still allocated.
  array.Pop();
  array.Pop();
  it.Next();
  EXPECT_FALSE(it);
  EXPECT_EQ(it.Pointer(), nullptr);

  // A clone goes on from the same position.
  array.Append(20);
  Iterand<int> walking = array.Forward();
  Iterand<int> clone(Sorrel::Generic::Strong<Iteration<int>*>(walking.Iteration->Clone()));
  // The cloned iteration brings the position but not the Iterand's direction or current element,
  // so both are set by hand before the step.
  clone.SetDirection(1);
  clone.Assign(&array.Data[0]);
  walking.Next();
  clone.Next(clone);
  EXPECT_EQ(clone.Pointer(), walking.Pointer());
  EXPECT_EQ(clone.Reference(), 20);
}

TEST(Array, NextStepsAsTheIterationMovesFromAnyPosition) {
  // Next() steps a walk inline; the iteration's Move is the reference. Both
  // leave the same position and element, inside the array, past its ends
  // and at the limits of an int.
  Array<int> array = ArrayOf({10, 20, 30});
  for (int direction : {1, -1}) {
    // INT32_MAX has no successor and INT32_MIN no predecessor, so a plain increment or decrement
    // would overflow. The values next to them reach the limit after one step and try to pass it on
    // the second.
    for (int start : {0, 1, 2, 3, -1, 7, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1}) {
      SCOPED_TRACE(testing::Message() << "direction " << direction << ", from " << start);
      Iterand<int> inline_ = direction > 0 ? array.Forward() : array.Reverse();
      Iterand<int> moved = direction > 0 ? array.Forward() : array.Reverse();
      using Walk = Array<int>::ArrayIteration;
      // The position is set behind the Iterand's back; its element still belongs to the start of
      // the walk until the first step looks it up again.
      static_cast<Walk*>(inline_.Iteration.Value())->Position = start;
      static_cast<Walk*>(moved.Iteration.Value())->Position = start;
      for (int step = 0; step < 3; ++step) {
        inline_.Next();
        // The count is 1 for a reverse walk as well, since the direction comes from the Iterand
        // and not from the sign of the count.
        moved.Iteration->Move(moved, 1);
        EXPECT_EQ(static_cast<Walk*>(inline_.Iteration.Value())->Position,
                  static_cast<Walk*>(moved.Iteration.Value())->Position);
        EXPECT_EQ(inline_.Pointer(), moved.Pointer());
        EXPECT_EQ(bool(inline_), bool(moved));
      }
    }
  }
}

TEST(Array, AStepLetsGoOfTheDisposalMarkedOnTheWalk) {
  // The step re-points the Iterand: the element it stood on goes as its mark
  // says, once, and the walk goes on unmarked.
  Counting::Counts counts;
  Array<Counting*> array;
  for (int i = 0; i < 3; ++i)
    array.Append(new Counting(i));
  Iterand<Counting*> it = array.Forward();
  it.Dispose(DISPOSE_DESTROY);
  it.Next();
  EXPECT_EQ(it.Proxy, nullptr);
  EXPECT_EQ(counts.Destroyed(), 1);
  EXPECT_EQ(it.Reference()->Value, 1);
  it.Next();
  EXPECT_EQ(counts.Destroyed(), 1);
  EXPECT_EQ(it.Reference()->Value, 2);
  // This slot still points to the object that the first step destroyed. Without the null, Destroy
  // would delete it a second time.
  array.Data[0] = nullptr;
  array.Destroy();
  EXPECT_EQ(counts.Live(), 0);
}

TEST(Array, IterandsOfADestroyedArrayAreRefused) {
  Array<int> other;
  Iterand<int> walking;
  // Bound to one of the array's iterations and marked for disposal, so that
  // Detach would hand it out while the array lives.
  int outside = 5;
  Iterand<int> marked;
  {
    Array<int> array = ArrayOf({1, 2});
    walking = array.Forward();
    // While its array lives, an Iterand is accepted even by another array; the refusals below are
    // therefore due to the destruction, not to the foreign owner.
    EXPECT_NE(other.Access(walking), nullptr);
    marked = array.Iterate();
    marked.Assign(&outside);
    marked.Dispose(DISPOSE_RELEASE);
    EXPECT_NE(other.Access(marked), nullptr);
  }
  EXPECT_FALSE(walking.IsLive());
  EXPECT_EQ(other.Access(walking), nullptr);
  EXPECT_EQ(other.Detach(walking), nullptr);
  EXPECT_FALSE(marked.IsLive());
  EXPECT_EQ(other.Access(marked), nullptr);
  EXPECT_EQ(other.Detach(marked), nullptr);
  // The refused Detach leaves the disposal mark as it was instead of using it up.
  EXPECT_EQ(marked.Proxy->Action, DISPOSE_RELEASE);
  // Stepping an Iterand whose array is gone must not touch the freed storage; it merely ends the
  // walk.
  walking.Next(walking);
  EXPECT_FALSE(walking);
}

TEST(Array, RemovedElementsEnterOtherContainersAsCopies) {
  Counting::Counts counts;
  {
    Array<Counting> array;
    for (int i = 1; i <= 3; ++i)
      array.Append(Counting(i));
    List<Counting> list;
    Iterand<Counting> removed = array.RemoveAt(0);
    Iterand<Counting> entry = list.Append(removed);
    // Different addresses show that the list made its own element rather than adopting the one the
    // array gave up.
    EXPECT_NE(entry.Pointer(), removed.Pointer());
    entry = list.Prepend(array.Pop());
    EXPECT_EQ(list.Select(0).Reference().Value, 3);
    EXPECT_EQ(list.Select(1).Reference().Value, 1);

    Set<int> set;
    Array<int> numbers = ArrayOf({4, 2});
    Iterand<int> popped = numbers.Pop();
    // The popped 2 enters first and the removed 4 second; the set, too, holds its elements at
    // addresses of its own.
    EXPECT_NE(set.Insert(popped).Pointer(), popped.Pointer());
    set.Insert(numbers.RemoveAt(0));
    EXPECT_EQ(Visited(set.Forward()), (std::vector<int>{2, 4}));
  }
  EXPECT_EQ(counts.Live(), 0);
}

TEST(Array, CopiesAreDeepAndMovesTakeTheStorage) {
  Array<int> source = ArrayOf({1, 2, 3});
  // Changes the compare option on the source so that the check below can tell a copied policy from
  // a fresh one. The iteration objects themselves must stay separate.
  source.Iteration()->Policy->ComparePart->Option = COMPARE_IDENTITY;
  Array<int> copy(source);
  copy[0] = 9;
  EXPECT_EQ(Contents(source), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Contents(copy), (std::vector<int>{9, 2, 3}));
  EXPECT_EQ(copy.Iteration()->Policy->ComparePart->Option, COMPARE_IDENTITY);
  EXPECT_FALSE(copy.Iteration() == source.Iteration());

  copy = source;
  EXPECT_EQ(Contents(copy), (std::vector<int>{1, 2, 3}));
  // Self-assignment has to keep the elements; releasing the old storage before reading the source
  // would lose them.
  copy = copy;
  EXPECT_EQ(Contents(copy), (std::vector<int>{1, 2, 3}));

  Array<int> moved(std::move(copy));
  EXPECT_EQ(Contents(moved), (std::vector<int>{1, 2, 3}));
  // The array moved from is left empty with null storage, and it stays usable: the next assignment
  // moves the elements back into it.
  EXPECT_EQ(copy.Size, 0);
  EXPECT_EQ(copy.Data, nullptr);
  copy = std::move(moved);
  EXPECT_EQ(Contents(copy), (std::vector<int>{1, 2, 3}));

  // Arrays of arrays copy their element arrays.
  Array<Array<int>> rows;
  rows.Append(source);
  rows.Append(ArrayOf({4}));
  // The argument lies inside rows itself, and a third element needs the capacity to grow from 2 to
  // 3, so the row must be copied before the old storage goes.
  rows.Append(rows[0]);
  Array<Array<int>> table = rows;
  // One write tests two separations: rows[0] must not change with its copy, nor may table[2],
  // which started out as a duplicate of the same row.
  table[0][0] = 7;
  EXPECT_EQ(Contents(rows[0]), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Contents(table[0]), (std::vector<int>{7, 2, 3}));
  EXPECT_EQ(Contents(table[2]), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Visited(table[1].Forward()), (std::vector<int>{4}));
}
