#include "sorrel/structure/array.h"
#include "sorrel/structure/list.h"
#include "sorrel/structure/map.h"
#include "sorrel/structure/policy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <set>
#include <utility>

using namespace Sorrel::Structure;

namespace {

// The type that singles out the containers whose storage the test gives:
// maps to pointers to it, and lists of such pointers.
struct Marked {
  int Number = 0;
};

using Pair = Mapped<int, Marked*>;

// The pieces the test's storage gave and has not had back, of each kind.
std::set<void*> Live;
int Taken = 0;

template <typename T> struct Counted {
  static void* Take(size_t size) {
    void* storage = ::operator new(size);
    Live.insert(storage);
    ++Taken;
    return storage;
  }
  // Only what Take gave comes back, once.
  static void Give(void* storage) {
    EXPECT_EQ(Live.erase(storage), 1u);
    ::operator delete(storage);
  }
  // Always moves the block, so that an array that kept a stale pointer, or
  // lost what it held, shows.
  static void* Resize(void* block, size_t kept, size_t size) {
    void* resized = size ? Take(size) : nullptr;
    if (block) {
      if (resized)
        std::memcpy(resized, block, kept);
      Give(block);
    }
    return resized;
  }
};

} // namespace

template <> struct Sorrel::Structure::Policy::Storage<Pair> : Counted<Pair> {};
template <> struct Sorrel::Structure::Policy::Storage<Marked*> : Counted<Marked*> {};

// Every node a map of the type makes, and every entry of a list, comes from
// the type's storage and goes back there, whichever way it leaves: removed,
// deleted, held by a result past its map, released, copied, destroyed.
TEST(Storage, AnElementTypesStorageServesEveryNodeAndEntryOfItsContainers) {
  Taken = 0;
  {
    Iterand<Pair> held;
    Map<int, Marked*> map;
    for (int key = 0; key < 50; ++key)
      map.Insert(key, nullptr);
    EXPECT_EQ(Live.size(), 50u);
    map.Remove(1);
    map.Delete(2);
    held = map.Remove(3);
    EXPECT_EQ(Live.size(), 48u);
    {
      Map<int, Marked*> copy(map);
      EXPECT_EQ(Live.size(), 95u);
      copy.Release();
      EXPECT_EQ(Live.size(), 48u);
      copy.Insert(7, new Marked{7});
      copy.Destroy();
    }
    map.Destroy();
    EXPECT_EQ(Live.size(), 48u) << "Destroy leaves the pairs in the map";

    Marked marked[10];
    List<Marked*> list;
    for (Marked& each : marked)
      list.Append(&each);
    list.RemoveAt(0);
    EXPECT_EQ(Live.size(), 57u);
  }
  // The removed pair went with its result, after its map.
  EXPECT_TRUE(Live.empty());
  EXPECT_EQ(Taken, 50 + 47 + 1 + 10);
}

// An array of the type keeps its block there too, through growth, a fitted
// size, copies and moves, and keeps its elements across each.
TEST(Storage, AnArrayOfTheTypeKeepsItsBlockInTheTypesStorage) {
  Marked marked[100];
  {
    Array<Marked*> array;
    for (Marked& each : marked)
      array.Append(&each);
    EXPECT_EQ(Live.size(), 1u);
    array.Reallocate(array.Size);
    Array<Marked*> copy(array);
    Array<Marked*> moved(std::move(copy));
    EXPECT_EQ(Live.size(), 2u);
    for (int i = 0; i < 100; ++i)
      ASSERT_TRUE(array[i] == &marked[i] && moved[i] == &marked[i]) << i;
  }
  EXPECT_TRUE(Live.empty());
}
