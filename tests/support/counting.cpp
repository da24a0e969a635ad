/*
 * Process-wide atomic totals only ever grow, and a Counts object stores their values when it is
 * made and reports the differences. Tests can thus follow one another without resetting anything,
 * though instances used by other threads meanwhile are counted too.
 */
#include "support/counting.h"

#include <atomic>

namespace Sorrel::Test {
namespace {

std::atomic<int64_t> Constructed{0};
std::atomic<int64_t> Destroyed{0};
std::atomic<int64_t> Copies{0};
std::atomic<int64_t> Assignments{0};

} // namespace

Counting::Counting() { Constructed.fetch_add(1); }

Counting::Counting(int value) : Value(value) { Constructed.fetch_add(1); }

Counting::Counting(const Counting& other) : Value(other.Value) {
  // A copy is also a construction, so that Live balances when it is destroyed.
  Constructed.fetch_add(1);
  Copies.fetch_add(1);
}

Counting& Counting::operator=(const Counting& other) {
  Value = other.Value;
  Assignments.fetch_add(1);
  return *this;
}

Counting::~Counting() { Destroyed.fetch_add(1); }

// Test:: is needed where a member function of the same name hides the total.
Counting::Counts::Counts()
    : ConstructedAtStart(Constructed.load()), DestroyedAtStart(Test::Destroyed.load()),
      CopiesAtStart(Test::Copies.load()), AssignmentsAtStart(Test::Assignments.load()) {}

int64_t Counting::Counts::Live() const {
  return (Constructed.load() - ConstructedAtStart) - Destroyed();
}

int64_t Counting::Counts::Destroyed() const { return Test::Destroyed.load() - DestroyedAtStart; }

int64_t Counting::Counts::Copies() const { return Test::Copies.load() - CopiesAtStart; }

int64_t Counting::Counts::Assignments() const {
  return Test::Assignments.load() - AssignmentsAtStart;
}

} // namespace Sorrel::Test
