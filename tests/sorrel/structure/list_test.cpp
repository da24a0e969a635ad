#include "sorrel/structure/list.h"

#include "support/console_capture.h"
#include "support/counting.h"
#include "support/key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Sorrel::Structure;
using Sorrel::System::Orderable;
using Sorrel::System::Placeable;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Counting;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Key;

namespace {

// An element ordered by Key alone (through the policy below); Tag tells
// equal keys apart.
struct Ranked {
  Ranked() = default;
  Ranked(int key, int tag) : Key(key), Tag(tag) {}

  int Key = 0;
  int Tag = 0;
};

// Compares Ranked elements by key, whatever the mode, and counts the
// comparisons made.
class ByKey : public Policy::Comparer<Ranked> {
public:
  using Policy::Comparer<Ranked>::Comparer;
  using Policy::Comparer<Ranked>::Compare;

  int Compare(const Ranked& left, const Ranked& right) override {
    ++Comparisons;
    return (left.Key > right.Key) - (left.Key < right.Key);
  }
  int Compare(const Ranked& left, const Ranked& right, int) override { return Compare(left, right); }

  static inline int64_t Comparisons = 0;
};

using Ranking = Policy::Default<Ranked, ByKey>;
using RankedList = List<Ranked, Ranking>;

// The elements from First to Last, checking the links, the owner and Count
// on the way.
template <typename T, typename P> std::vector<T> Chain(const Abstract::LinkedList<T, P>& list) {
  std::vector<T> items;
  typename Abstract::LinkedList<T, P>::Entry* previous = nullptr;
  for (auto* entry = list.First; entry; entry = entry->Next) {
    EXPECT_EQ(entry->Prev, previous);
    EXPECT_EQ(entry->Owner, &list);
    items.push_back(entry->Value());
    previous = entry;
  }
  EXPECT_EQ(list.Last, previous);
  EXPECT_EQ(int(items.size()), list.Count);
  return items;
}

std::vector<int> Tags(const Abstract::LinkedList<Ranked, Ranking>& list) {
  std::vector<int> tags;
  for (const Ranked& item : Chain(list))
    tags.push_back(item.Tag);
  return tags;
}

std::vector<int> Values(const Abstract::LinkedList<Counting>& list) {
  std::vector<int> values;
  for (const Counting& item : Chain(list))
    values.push_back(item.Value);
  return values;
}

template <typename T, typename P = Policy::Default<T>>
List<T, P> Of(std::initializer_list<T> items, int order = Orderable::ORDER_NONE) {
  List<T, P> list(order);
  for (const T& item : items)
    list.Append(item);
  return list;
}

std::vector<int> Walk(Iterand<int> it) {
  std::vector<int> seen;
  for (; it; it.Next())
    seen.push_back(it.Reference());
  return seen;
}

} // namespace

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
  EXPECT_EQ(list.Select(2).Reference(), 1);
  list.Append(6);
  EXPECT_EQ(list.Select(3).Reference(), 2);
  EXPECT_EQ(list[5], 6);
  EXPECT_FALSE(list.Select(-1));
  EXPECT_FALSE(list.Select(list.Count));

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
    const int position = size > 0 ? int(random() % size) : 0;
    switch (random() % 6) {
    case 0:
      list.Append(next);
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
    EXPECT_EQ(capture.Text().find("index >=0 && index <= this->Count") != std::string::npos, c.Assertions > 0);
  }
}

TEST(List, PlacementInsertLinksAgainstTheSentinel) {
  List<int> list = Of({1, 2, 3});
  Iterand<int> after;
  Iterand<int> before;
  list.Insert(4, after, Placeable::PLACE_AFTER);
  list.Insert(0, before, Placeable::PLACE_BEFORE);
  EXPECT_EQ(Chain(list), (std::vector<int>{0, 1, 2, 3, 4}));
  // Without a sentinel the placement picks one, and the sentinel reports it.
  EXPECT_EQ(after.Reference(), 3);
  EXPECT_EQ(before.Reference(), 1);

  Iterand<int> last = list.Select(4);
  list.Insert(5, last, Placeable::PLACE_AFTER);
  Iterand<int> first = list.Select(0);
  list.Insert(-1, first, Placeable::PLACE_BEFORE);
  Iterand<int> two = list.Select(3);
  list.Insert(22, two, Placeable::PLACE_AFTER);
  list.Insert(21, two, Placeable::PLACE_BEFORE);
  EXPECT_EQ(Chain(list), (std::vector<int>{-1, 0, 1, 21, 2, 22, 3, 4, 5}));

  ErrorCapture capture;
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
    Iterand<int> none;
    list.Insert(i < 0 ? 100 : i, none, Placeable::PLACE_RANDOM);
  }
  EXPECT_EQ(counts.Errors(), 0);
  std::vector<int> items = Chain(list);
  EXPECT_EQ(items.back(), 100);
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
    EXPECT_EQ(counts.Live(), 1);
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
  EXPECT_EQ(counts.Live(), 2);
  removed = Iterand<Counting>();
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
    Iterand<Counting*> deleted = list.Delete(list.Select(0));
    EXPECT_EQ(deleted.Reference()->Value, 2);
    EXPECT_EQ(counts.Live(), 2);
  }
  EXPECT_EQ(counts.Live(), 1);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(list.Delete(kept));
  delete kept;
}

TEST(List, TransferMovesTheSameEntryWithoutCopying) {
  List<int> numbers = Of({1, 2, 3});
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
  Counting::Counts counts;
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
  EXPECT_EQ(&ordered.Select(*second, Sorrel::System::COMPARE_IDENTITY).Reference(), second);
}

TEST(List, OnlyDestroyDeletesWhatPointerElementsPointTo) {
  Counting::Counts counts;
  Counting* pointees[] = {new Counting(1), new Counting(2)};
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
  Iterand<Counting> removed = list.Remove(stale);
  EXPECT_EQ(removed.Reference().Value, 2);
  EXPECT_FALSE(list.Remove(stale));
  EXPECT_FALSE(list.Remove(removed));
  EXPECT_FALSE(list.Delete(stale));
  EXPECT_FALSE(list.Select(stale));
  EXPECT_EQ(list.IndexOf(stale), -1);

  // A linked entry is never given back as a removed one.
  Iterand<Counting> linked = list.Select(0);
  list.Dispose(linked);
  list.Release(linked);
  list.Destroy(linked);
  EXPECT_EQ(linked.Reference().Value, 1);

  Iterand<Counting> foreign = other.Select(0);
  EXPECT_FALSE(list.Remove(foreign));
  EXPECT_FALSE(list.Select(foreign));
  EXPECT_EQ(list.IndexOf(foreign), -1);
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
  EXPECT_FALSE(walking.IsLive());

  other.Append(5);
  EXPECT_EQ(Walk(other.Forward()), (std::vector<int>{5}));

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
  copy = same;
  EXPECT_EQ(Values(copy), (std::vector<int>{1, 2}));

  List<Counting> moved(std::move(list));
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(&moved.Select(0).Reference(), first);
  copy = std::move(moved);
  EXPECT_EQ(&copy.Select(0).Reference(), first);
  EXPECT_EQ(Values(copy), (std::vector<int>{1, 2}));

  copy.Clear();
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(counts.Live(), 0);

  // The options go with the copy.
  List<int> descending(Orderable::ORDER_DESCENDING);
  List<int> kept(descending);
  kept.Insert(1);
  kept.Insert(2);
  EXPECT_EQ(Chain(kept), (std::vector<int>{2, 1}));
}

TEST(List, IterationBoundsAreFixedWhenItIsMade) {
  List<int> list = Of({1, 2});
  Iterand<int> forward = list.Forward();
  Iterand<int> reverse = list.Reverse();
  list.Append(3);
  list.Prepend(0);
  EXPECT_EQ(Walk(forward), (std::vector<int>{1, 2}));
  EXPECT_EQ(Walk(reverse), (std::vector<int>{2, 1}));
  EXPECT_EQ(Walk(list.Forward()), (std::vector<int>{0, 1, 2, 3}));

  // The containers' own walk, and positions through the iteration.
  std::vector<int> seen;
  Iterand<int> it = list.Iterate();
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
  EXPECT_EQ(Walk(cloned.Forward()), (std::vector<int>{1, 2}));

  // An entry walked from is moved away: the walk stops there.
  Iterand<int> at = list.Forward();
  List<int> other;
  other.Transfer(at, list);
  at.Next();
  EXPECT_FALSE(at);

  // A bound removed since (its entry kept alive by the result): the walk
  // starts nowhere.
  Iterand<int> bound = list.Remove(1);
  EXPECT_FALSE(forward.Forward());
  EXPECT_EQ(bound.Reference(), 1);
}

// Order ---------------------------------------------------------------------------

TEST(List, OrderedInsertKeepsTheOrder) {
  List<int> unordered;
  for (int value : {3, 1, 2})
    unordered.Insert(value);
  EXPECT_EQ(Chain(unordered), (std::vector<int>{3, 1, 2}));

  RankedList ascending(Orderable::ORDER_ASCENDING);
  RankedList descending(Orderable::ORDER_DESCENDING);
  for (Ranked item : {Ranked(3, 0), Ranked(1, 1), Ranked(2, 2), Ranked(2, 3), Ranked(9, 4)}) {
    ascending.Insert(item);
    descending.Insert(item);
  }
  // Equal elements: after the ones there (ascending), before them
  // (descending).
  EXPECT_EQ(Tags(ascending), (std::vector<int>{1, 2, 3, 0, 4}));
  EXPECT_EQ(Tags(descending), (std::vector<int>{4, 0, 3, 2, 1}));
}

TEST(List, OrderedInsertAgreesWithAStableOrder) {
  std::mt19937 random(7);
  for (int run = 0; run < 300; ++run) {
    const int range = run % 3 == 0 ? 2 : run % 3 == 1 ? 6 : 1000;
    RankedList ascending(Orderable::ORDER_ASCENDING);
    RankedList descending(Orderable::ORDER_DESCENDING);
    std::vector<Ranked> items;
    for (int tag = 0, size = int(random() % 40); tag < size; ++tag) {
      items.emplace_back(int(random() % range), tag);
      ascending.Insert(items.back());
      descending.Insert(items.back());
    }
    std::vector<Ranked> up = items;
    std::stable_sort(up.begin(), up.end(), [](const Ranked& a, const Ranked& b) { return a.Key < b.Key; });
    // Descending puts a later equal element first.
    std::vector<Ranked> down(items.rbegin(), items.rend());
    std::stable_sort(down.begin(), down.end(), [](const Ranked& a, const Ranked& b) { return a.Key > b.Key; });
    std::vector<int> upTags, downTags;
    for (const Ranked& item : up)
      upTags.push_back(item.Tag);
    for (const Ranked& item : down)
      downTags.push_back(item.Tag);
    ASSERT_EQ(Tags(ascending), upTags) << "run " << run;
    ASSERT_EQ(Tags(descending), downTags) << "run " << run;
  }
}

TEST(List, SelectComparesInTheListsMode) {
  List<Key> keys;
  keys.Append(Key("alpha"));
  keys.Append(Key("Beta"));
  EXPECT_EQ(keys.Select(Key("BETA"), Sorrel::System::COMPARE_DEFAULT).Reference().Text, "Beta");
  EXPECT_FALSE(keys.Select(Key("BETA"), Sorrel::System::COMPARE_EXACT));
  EXPECT_EQ(keys.Remove(Key("ALPHA")).Reference().Text, "alpha");
  EXPECT_EQ(keys.Count, 1);
}

TEST(List, OrderedSelectSearchesByHalves) {
  RankedList list(Orderable::ORDER_ASCENDING);
  for (int key = 0; key < 64; ++key)
    list.Insert(Ranked(key, key));
  list.Insert(Ranked(40, 100));

  ByKey::Comparisons = 0;
  Iterand<Ranked> found = list.Select(Ranked(17, -1), Sorrel::System::COMPARE_CASELESS);
  EXPECT_EQ(found.Reference().Tag, 17);
  EXPECT_LE(ByKey::Comparisons, 7);
  EXPECT_FALSE(list.Select(Ranked(70, -1), Sorrel::System::COMPARE_CASELESS));
  EXPECT_FALSE(list.Select(Ranked(-1, -1), Sorrel::System::COMPARE_CASELESS));

  // Any other mode walks from First, and so finds the first of equals.
  EXPECT_EQ(list.Select(Ranked(40, -1), Sorrel::System::COMPARE_DEFAULT).Reference().Tag, 40);
  EXPECT_EQ(list.Remove(Ranked(63, -1)).Reference().Tag, 63);
  EXPECT_EQ(list.Count, 64);

  // An invalid order walks from First as well: halving 3, 1, 2 would miss 2.
  List<int> odd(5);
  for (int value : {3, 1, 2})
    odd.Append(value);
  EXPECT_TRUE(odd.Select(2, Sorrel::System::COMPARE_CASELESS));
  EXPECT_TRUE(odd.Remove(2));
  EXPECT_EQ(Chain(odd), (std::vector<int>{3, 1}));
}

TEST(List, AnInvalidOrderLosesNothing) {
  Counting::Counts counts;
  List<Counting> odd(5);
  odd.Insert(Counting(1));
  EXPECT_EQ(Values(odd), (std::vector<int>{1}));

  ErrorCapture capture;
  EXPECT_FALSE(odd.Insert(Counting(2)));

  List<Counting> source;
  source.Append(Counting(3));
  source.Append(Counting(4));
  Iterand<Counting> removed = source.RemoveAt(0);
  EXPECT_FALSE(odd.Insert(removed));
  EXPECT_EQ(removed.Reference().Value, 3);
  odd.Transfer(source.Select(0), source);
  EXPECT_EQ(Values(source), (std::vector<int>{4}));
  odd.Merge(source);
  EXPECT_EQ(Values(source), (std::vector<int>{4}));
  EXPECT_EQ(Values(odd), (std::vector<int>{1}));

  const std::string& text = capture.Text();
  const std::string line = "List:Insert - Insert failed, an invalid order was specified.\n";
  int lines = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    ++lines;
  EXPECT_EQ(lines, 4);
  EXPECT_NE(text.find("List:Sort - Sort failed, an invalid order was specified.\n"), std::string::npos);

  removed = Iterand<Counting>();
  odd.Clear();
  source.Clear();
  EXPECT_EQ(counts.Live(), 0);
}

TEST(List, MergeSortsWhenTheListHadEntries) {
  List<int> into(Orderable::ORDER_ASCENDING);
  List<int> other = Of({3, 1, 2});
  into.Merge(other);
  EXPECT_EQ(Chain(into), (std::vector<int>{3, 1, 2}));

  List<int> sorted(Orderable::ORDER_ASCENDING);
  sorted.Insert(5);
  sorted.Insert(0);
  List<int> more = Of({4, 6, 1});
  sorted.Merge(more);
  EXPECT_EQ(Chain(sorted), (std::vector<int>{0, 1, 4, 5, 6}));

  List<int> plain = Of({9});
  List<int> rest = Of({3, 1});
  plain.Merge(rest);
  EXPECT_EQ(Chain(plain), (std::vector<int>{9, 3, 1}));
}

// Sorting -------------------------------------------------------------------------

TEST(List, SortIsStableInBothOrders) {
  RankedList list = Of<Ranked, Ranking>({Ranked(2, 0), Ranked(1, 1), Ranked(2, 2), Ranked(0, 3)});
  list.Sort(Orderable::ORDER_ASCENDING);
  EXPECT_EQ(Tags(list), (std::vector<int>{3, 1, 0, 2}));
  list.Sort(Orderable::ORDER_DESCENDING);
  EXPECT_EQ(Tags(list), (std::vector<int>{0, 2, 1, 3}));
  list.Sort(Orderable::ORDER_NONE);
  EXPECT_EQ(Tags(list), (std::vector<int>{3, 1, 0, 2}));

  ErrorCapture capture;
  list.Sort(5);
  RankedList empty;
  empty.Sort(5);
  empty.Sort();
  EXPECT_EQ(Tags(list), (std::vector<int>{3, 1, 0, 2}));
  const std::string& text = capture.Text();
  const std::string line = "List:Sort - Sort failed, an invalid order was specified.\n";
  const size_t first = text.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find(line, first + 1), std::string::npos);
}

TEST(List, SortAgreesWithStableSort) {
  std::mt19937 random(12345);
  for (int run = 0; run < 3000; ++run) {
    const int range = run % 3 == 0 ? 2 : run % 3 == 1 ? 6 : 1000;
    const int order = run % 2 ? Orderable::ORDER_DESCENDING : Orderable::ORDER_ASCENDING;
    RankedList list;
    std::vector<Ranked> items;
    for (int tag = 0, size = int(random() % 60); tag < size; ++tag) {
      items.emplace_back(int(random() % range), tag);
      list.Append(items.back());
    }
    // Read a position first: the sort must forget it.
    if (list.Count > 2)
      list.Select(1);
    list.Sort(order);
    std::stable_sort(items.begin(), items.end(), [order](const Ranked& a, const Ranked& b) {
      return order == Orderable::ORDER_ASCENDING ? a.Key < b.Key : a.Key > b.Key;
    });
    std::vector<int> tags;
    for (const Ranked& item : items)
      tags.push_back(item.Tag);
    ASSERT_EQ(Tags(list), tags) << "run " << run;
    for (int at = 0; at < list.Count; ++at)
      ASSERT_EQ(list.Select(at).Reference().Tag, tags[at]);
  }
}

TEST(List, SortOfIncreasingInputMakesTwoComparisonsPerEntryAfterTheFirst) {
  for (int size : {1, 2, 10, 1000}) {
    SCOPED_TRACE(size);
    RankedList list;
    for (int key = 0; key < size; ++key)
      list.Append(Ranked(key, key));
    ByKey::Comparisons = 0;
    list.Sort(Orderable::ORDER_ASCENDING);
    EXPECT_EQ(ByKey::Comparisons, 2 * (size - 1));
    EXPECT_EQ(list.First->Prev, nullptr);
    EXPECT_EQ(list.Last->Next, nullptr);
    EXPECT_EQ(int(Tags(list).size()), size);
  }
}
