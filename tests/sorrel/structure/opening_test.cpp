#include "sorrel/structure/array.h"
#include "sorrel/structure/list.h"
#include "sorrel/structure/map.h"
#include "sorrel/structure/set.h"
#include "sorrel/system/string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

using namespace Sorrel::Structure;
using Sorrel::System::COMPARE_CASELESS;
using Sorrel::System::COMPARE_EXACT;
using Sorrel::System::COMPARE_IDENTITY;
using Sorrel::System::Orderable;
using Sorrel::System::String;

// The blocks the calling thread takes from operator new while it counts,
// from the same functions the containers benchmark counts in. Replacing them
// here replaces them for this whole test program.
namespace {

thread_local bool CountingBlocks = false;
thread_local long BlocksTaken = 0;

// Counts the blocks taken from its making to its end.
class Blocks {
public:
  Blocks() {
    BlocksTaken = 0;
    CountingBlocks = true;
  }
  ~Blocks() { CountingBlocks = false; }
  long Taken() const { return BlocksTaken; }
};

} // namespace

// Every form that is not over-aligned is replaced, so that whatever one of
// them took (the standard library's temporary buffers take theirs without
// exceptions) is given back to the same heap. Out of line, so that no
// delete expression is seen to free what a new expression took.
namespace {

void* Take(std::size_t size) noexcept {
  if (CountingBlocks)
    ++BlocksTaken;
  return std::malloc(size ? size : 1);
}

void* TakeOrThrow(std::size_t size) {
  if (void* block = Take(size))
    return block;
  throw std::bad_alloc();
}

} // namespace

[[gnu::noinline]] void* operator new(std::size_t size) { return TakeOrThrow(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return TakeOrThrow(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete[](void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

// What a container just made took before its policy was first reached, what
// the reach took, and the policy's options as read through it.
struct Reach {
  long Before = -1;
  long Reaching = -1;
  bool Again = false;
  int Order = -1, Compare = -1, Dispose = -1;
};

template <typename Container, typename... Options> Reach Reached(Options... options) {
  Reach reach;
  Blocks blocks;
  Container container(options...);
  reach.Before = blocks.Taken();
  auto* policy = container.Iteration()->Policy.Value();
  reach.Reaching = blocks.Taken() - reach.Before;
  reach.Order = policy->OrderPart->Option;
  reach.Compare = policy->ComparePart->Option;
  reach.Dispose = policy->DisposePart->Option;
  // A second reach finds the same policy and takes nothing.
  const long taken = blocks.Taken();
  reach.Again = container.Iteration()->Policy.Value() == policy && blocks.Taken() == taken;
  return reach;
}

} // namespace

TEST(Iterable, AFreshContainersPolicyIsThereWhenFirstReachedAndCostsNothingBefore) {
  constexpr int NONE = Orderable::ORDER_NONE, UP = Orderable::ORDER_ASCENDING, DOWN = Orderable::ORDER_DESCENDING;
  struct Case {
    const char* Name;
    std::function<Reach()> Make;
    int Order, Compare;
  };
  const Case cases[] = {
      {"Array", [] { return Reached<Array<int>>(); }, NONE, COMPARE_CASELESS},
      {"List", [] { return Reached<List<int>>(); }, NONE, COMPARE_CASELESS},
      {"List none", [] { return Reached<List<int>>(NONE); }, NONE, COMPARE_CASELESS},
      {"List ascending", [] { return Reached<List<int>>(UP); }, UP, COMPARE_CASELESS},
      {"List descending", [] { return Reached<List<String>>(DOWN); }, DOWN, COMPARE_CASELESS},
      {"OrderedList", [] { return Reached<Abstract::OrderedList<int>>(); }, NONE, COMPARE_CASELESS},
      {"OrderedList ascending", [] { return Reached<Abstract::OrderedList<int>>(UP); }, UP, COMPARE_CASELESS},
      {"OrderedList descending", [] { return Reached<Abstract::OrderedList<String>>(DOWN); }, DOWN,
       COMPARE_CASELESS},
      {"Set", [] { return Reached<Set<int>>(); }, NONE, COMPARE_CASELESS},
      {"Set exact", [] { return Reached<Set<int>>(COMPARE_EXACT); }, NONE, COMPARE_EXACT},
      {"Set identity", [] { return Reached<Set<String>>(COMPARE_IDENTITY); }, NONE, COMPARE_IDENTITY},
      {"Map", [] { return Reached<Map<String, int>>(); }, NONE, COMPARE_CASELESS},
      {"Map exact", [] { return Reached<Map<String, int>>(COMPARE_EXACT); }, NONE, COMPARE_EXACT},
      {"Map identity", [] { return Reached<Map<int, int>>(COMPARE_IDENTITY); }, NONE, COMPARE_IDENTITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Reach reach = c.Make();
    EXPECT_EQ(reach.Before, 0);
    EXPECT_GT(reach.Reaching, 0) << "the first reach opens the container";
    EXPECT_TRUE(reach.Again);
    EXPECT_EQ(reach.Order, c.Order);
    EXPECT_EQ(reach.Compare, c.Compare);
    EXPECT_EQ(reach.Dispose, DISPOSE_RELEASE);
  }
}
