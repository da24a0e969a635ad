/*
 * Checks the tree-backed map and its key-value pairs through their public calls, with std::map as
 * the model for random runs. Lookups and changes answer with an Iterand whose truth value tells
 * whether the call succeeded, while its pointer shows which pair is meant. Comparing such pointers
 * and value addresses shows that pairs stay put while the tree is rebalanced around them. The
 * helpers at the top turn a map into one line of text or give the order that the tree check
 * expects.
 */
#include "sorrel/structure/map.h"

#include "sorrel/system/string.h"

#include "support/console_capture.h"
#include "support/counting.h"
#include "support/tree_check.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Sorrel::Structure;
using Sorrel::System::COMPARE_CASELESS;
using Sorrel::System::COMPARE_EXACT;
using Sorrel::System::String;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Counting;
using Sorrel::Test::TreeFault;

namespace {

using Words = Map<String, int>;
using Pair = Mapped<String, int>;

std::string Text(const String& string) { return std::string(string.Data, string.Size); }

// "key=value" for every pair, walking forward (or backward).
std::string Listed(Words& map, bool forward = true) {
  // Every pair ends with a space, so the expected texts end with one too. An empty map gives an
  // empty text.
  std::string listed;
  for (Iterand<Pair> it = forward ? map.Forward() : map.Reverse(); it; it.Next())
    listed += Text(it.Reference().Key.Value()) + "=" + std::to_string(it.Reference().Value.Value()) + " ";
  return listed;
}

bool KeysAscend(const Words::Node& a, const Words::Node& b) {
  auto& left = const_cast<Words::Node&>(a).Value();
  auto& right = const_cast<Words::Node&>(b).Value();
  // Ignores letter case whatever mode the checked map has, so it suits only maps whose keys come
  // in the same order either way.
  return left.Key.Value().Compare(right.Key.Value(), COMPARE_CASELESS) < 0;
}

// Stays incomplete on purpose of the test below: a map keyed by such pointers has to compile
// without knowing the type.
struct Opaque;

} // namespace

TEST(Map, InsertKeepsUpdateAssignsInPlace) {
  Words map;
  Iterand<Pair> first = map.Insert("name", 1);
  ASSERT_TRUE(first);
  int* slot = &first.Reference().Value.Value();

  // Keys differ only in letter case: one key.
  Iterand<Pair> again = map.Insert("NAME", 2);
  // A refused insert is false as a condition, yet it still points to the pair already there, so a
  // caller can reach it without a second search.
  EXPECT_FALSE(again);
  EXPECT_EQ(again.Pointer(), first.Pointer());
  EXPECT_EQ(*slot, 1);
  EXPECT_EQ(map.Count, 1);

  Iterand<Pair> updated = map.Update("Name", 2);
  EXPECT_EQ(updated.Pointer(), first.Pointer());
  EXPECT_EQ(&updated.Reference().Value.Value(), slot);
  EXPECT_EQ(*slot, 2);
  // Update changes the value alone. The key keeps the spelling it was first inserted with.
  EXPECT_EQ(Text(updated.Reference().Key.Value()), "name");
  EXPECT_EQ(map.Update("other", 3).Reference().Value.Value(), 3);
  EXPECT_EQ(map.Count, 2);

  Words exact(COMPARE_EXACT);
  exact.Insert("name", 1);
  EXPECT_TRUE(exact.Insert("NAME", 2));
  EXPECT_EQ(exact.Count, 2);
}

TEST(Map, AgreesWithTheStandardMapThroughRandomRuns) {
  using Numbers = Map<int, int>;
  auto ascending = [](const Numbers::Node& a, const Numbers::Node& b) {
    return const_cast<Numbers::Node&>(a).Value().Key.Value() < const_cast<Numbers::Node&>(b).Value().Key.Value();
  };
  std::mt19937 random(2024);
  for (int run = 0; run < 3000; ++run) {
    Numbers map;
    std::map<int, int> expected;
    for (int step = 0; step < 40; ++step) {
      // Sixteen keys over forty steps make repeated inserts and successful removals frequent.
      const int key = std::uniform_int_distribution<int>(0, 15)(random);
      switch (random() % 4) {
      case 0:
        // emplace leaves an existing key's value alone, as Insert does, and its second member
        // tells whether the pair was added.
        ASSERT_EQ(bool(map.Insert(key, step)), expected.emplace(key, step).second);
        break;
      case 1:
        map.Update(key, step);
        expected[key] = step;
        break;
      default:
        // Draws 2 and 3 both remove, so about half the steps do and the tree often shrinks back.
        ASSERT_EQ(bool(map.Remove(key)), expected.erase(key) == 1);
      }
      // An empty text means no fault was found. Checking after each step catches damage that a
      // later change might hide.
      ASSERT_EQ(TreeFault(map.Root, map.Count, ascending, true), "") << "run " << run;
      ASSERT_EQ(map.First().Pointer(), map.Forward().Pointer());
      ASSERT_EQ(map.Last().Pointer(), map.Reverse().Pointer());
    }
    std::map<int, int> seen;
    for (Iterand<Mapped<int, int>> it = map.Forward(); it; it.Next())
      seen.emplace(it.Reference().Key.Value(), it.Reference().Value.Value());
    ASSERT_EQ(seen, expected);
  }
}

TEST(Map, LookupAddsWhatSelectAndContainsOnlyLookFor) {
  Words map;
  map.Insert("present", 5);
  EXPECT_FALSE(map.Select("absent"));
  EXPECT_FALSE(map.Contains("absent"));
  EXPECT_EQ(map.Count, 1);
  EXPECT_EQ(map.Contains("PRESENT").Reference().Value.Value(), 5);

  Iterand<Pair> added = map.Lookup("absent");
  ASSERT_TRUE(added);
  // Lookup without a default adds the missing key with a value of 0, and a second Lookup finds
  // that same pair.
  EXPECT_EQ(added.Reference().Value.Value(), 0);
  EXPECT_EQ(map.Count, 2);
  EXPECT_EQ(map.Lookup("absent").Pointer(), added.Pointer());

  // Find-or-insert with a default of the caller's.
  EXPECT_EQ(map.Lookup("defaulted", 7).Reference().Value.Value(), 7);
  // The default counts only when the key is missing: 7 was stored by the call before, so 9 is
  // ignored.
  EXPECT_EQ(map.Lookup("defaulted", 9).Reference().Value.Value(), 7);
  EXPECT_EQ(map.Lookup("present", 9).Reference().Value.Value(), 5);
  EXPECT_EQ(Listed(map), "absent=0 defaulted=7 present=5 ");
}

TEST(Map, KeyIterandsActAsTheirKeys) {
  Words map;
  Iterand<String> key = Iterand<String>::Counted(String("k"));
  EXPECT_TRUE(map.Insert(key));
  EXPECT_TRUE(map.Select(key));
  EXPECT_TRUE(map.Contains(key));
  EXPECT_TRUE(map.Lookup(key));
  // Insert added the pair, and the later Lookup found it instead of adding another.
  EXPECT_EQ(map.Count, 1);
  EXPECT_TRUE(map.Remove(key));
  EXPECT_TRUE(map.Insert(key));
  EXPECT_TRUE(map.Delete(key));
  EXPECT_EQ(map.Count, 0);

  // An Iterand on nothing stands for the empty key, after an assertion line.
  ConsoleCounts counts;
  Sorrel::Test::ErrorCapture capture;
  EXPECT_TRUE(map.Lookup(Iterand<String>()));
  EXPECT_EQ(counts.Assertions(), 1);
  EXPECT_TRUE(map.Select(""));
}

TEST(Map, ValuesKeepTheirAddressesWhileTheirPairsLive) {
  Map<int, long long> map;
  std::vector<long long*> slots;
  for (int key = 0; key < 200; ++key)
    slots.push_back(&map.Insert(key, key * 10LL).Reference().Value.Value());
  // Removals rebalance the tree around the pairs that stay.
  for (int key = 0; key < 200; key += 3)
    map.Remove(key);
  // Multiples of 3 are gone. Keys went in from 0 upwards, so slots[key] is the address recorded
  // for that key, and it must hold for every pair that stayed.
  for (int key = 0; key < 200; ++key) {
    Iterand<Mapped<int, long long>> found = map.Select(key);
    ASSERT_EQ(bool(found), key % 3 != 0);
    if (found) {
      EXPECT_EQ(&found.Reference().Value.Value(), slots[key]);
      EXPECT_EQ(*slots[key], key * 10LL);
    }
  }
}

TEST(Map, OnlyDestroyDeletesWhatValuesPointTo) {
  Counting::Counts counts;
  Map<String, Counting*> map;
  Counting* removed = new Counting(1);
  Counting* deleted = new Counting(2);
  map.Insert("removed", removed);
  map.Insert("deleted", deleted);
  map.Insert("kept", new Counting(3));
  map.Insert("also kept", new Counting(4));

  map.Remove("REMOVED");
  map.Delete("deleted");
  EXPECT_FALSE(map.Delete("deleted"));
  EXPECT_EQ(map.Count, 2);
  // Remove and Delete both drop the pair and leave the object behind its pointer alive, so the
  // test has to free those two itself.
  EXPECT_EQ(counts.Live(), 4);
  delete removed;
  delete deleted;

  map.Destroy();
  EXPECT_EQ(counts.Live(), 0);
  EXPECT_EQ(counts.Destroyed(), 4);
  // Destroy deletes the two remaining pointees but keeps their pairs, with the pointers set to
  // null so that nothing leads to freed objects.
  EXPECT_EQ(map.Count, 2);
  for (Iterand<Mapped<String, Counting*>> it = map.Forward(); it; it.Next())
    EXPECT_EQ(it.Reference().Value.Value(), nullptr);
}

TEST(Map, AssignmentCopiesIntoAnEmptyMapAndMergesIntoAFilledOne) {
  Words source(COMPARE_EXACT);
  source.Insert("A", 1);
  source.Insert("B", 2);

  Words empty;
  empty = source;
  // An empty map takes over the source's compare mode together with its pairs.
  EXPECT_EQ(empty.Mode(), COMPARE_EXACT);
  EXPECT_EQ(Listed(empty), "A=1 B=2 ");
  EXPECT_EQ(Listed(empty, false), "B=2 A=1 ");
  EXPECT_EQ(empty.Root->Colour(), COLOUR_BLACK);

  Words filled;
  filled.Insert("b", 20);
  filled.Insert("C", 30);
  // The filled map keeps its own caseless mode, in which "B" equals its "b". That pair stays at
  // 20, and only "A" is added.
  filled = source;
  EXPECT_EQ(Listed(filled), "A=1 b=20 C=30 ");
  EXPECT_EQ(filled.Mode(), COMPARE_CASELESS);

  // The copy keeps its balance through further changes.
  std::mt19937 random(17);
  for (int step = 0; step < 100; ++step) {
    const String key(std::uniform_int_distribution<int>(0, 40)(random));
    random() % 2 ? empty.Insert(key, step) : empty.Remove(key);
    ASSERT_EQ(TreeFault(empty.Root, empty.Count, KeysAscend, true), "");
  }
  // A hundred changes to the copy have left the source untouched, so the two share no nodes.
  EXPECT_EQ(Listed(source), "A=1 B=2 ");
}

TEST(Map, CopiesAndMovesStandAlone) {
  Map<String, String> source;
  source.Insert("key", "value");
  Map<String, String> copy(source);
  copy.Update("key", "changed");
  copy.Insert("more", "pairs");
  EXPECT_EQ(Text(source.Select("key").Reference().Value.Value()), "value");
  EXPECT_EQ(source.Count, 1);

  Map<String, String> moved(std::move(copy));
  EXPECT_EQ(moved.Count, 2);
  EXPECT_EQ(Text(moved.Select("key").Reference().Value.Value()), "changed");
  // A map that was moved from can still be asked, and finds nothing.
  EXPECT_FALSE(copy.Select("key"));
}

TEST(Mapped, ComparesAndHashesByKey) {
  // The first two differ in value and in the key's letter case, while the first and third share
  // the value. Any result that looked at values would show.
  Pair a("key", 1), b("KEY", 2), c("other", 1);
  EXPECT_TRUE(a.Equals(b, COMPARE_CASELESS));
  EXPECT_FALSE(a.Equals(b, COMPARE_EXACT));
  EXPECT_LT(a.Compare(c, COMPARE_CASELESS), 0);
  EXPECT_EQ(a.Hash(), String("key").Hash());

  Sorrel::System::Object other;
  // An object that is no pair gives this fixed result instead of a comparison of keys.
  EXPECT_EQ(a.Compare(other, COMPARE_CASELESS), -INT_MAX);
  EXPECT_FALSE(a.Equals(Mapped<int, long>(1), COMPARE_CASELESS));

  using Numbered = Mapped<int, int>;
  using Wide = Mapped<long long, int>;
  EXPECT_EQ(Numbered(-5).Hash(), -5);
  // The hash keeps the low 32 bits of a wide key: 0x100000007 becomes 7.
  EXPECT_EQ(Wide(0x100000007LL).Hash(), 7);
  // The low 32 bits of both keys are 0, so a difference cut down to int would call them equal.
  EXPECT_LT(Wide(0).Compare(Wide(0x100000000LL), COMPARE_CASELESS), 0);

  // Keys of a type only declared here are ordered by address.
  Map<Opaque*, int> handles;
  // The two pairs merely lend distinct addresses. The pointers are compared and hashed, and
  // nothing is read through them.
  auto* one = reinterpret_cast<Opaque*>(&a);
  auto* two = reinterpret_cast<Opaque*>(&b);
  handles.Insert(one, 1);
  handles.Insert(two, 2);
  EXPECT_EQ(handles.Select(two).Reference().Value.Value(), 2);
  using Handle = Mapped<Opaque*, int>;
  EXPECT_EQ(handles.Select(one).Reference().Hash(), Handle(one).Hash());
}
