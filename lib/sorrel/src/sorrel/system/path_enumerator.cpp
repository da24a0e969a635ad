/*
 * Walks a path's sub-paths from either end: First and Last choose the starting end and the sign
 * that Move multiplies its amount by.
 */
#include "sorrel/system/path_enumerator.h"

#include "sorrel/structure/iterator.h"

#include <cstdint>

namespace Sorrel::System {

PathEnumerator::PathEnumerator(Path& path)
    : Head(path.First()), Tail(path.Last()), Count(path.Count()) {}

bool PathEnumerator::First() {
  At = Head;
  Position = 0;
  Direction = 1;
  return At != nullptr;
}

bool PathEnumerator::Last() {
  At = Tail;
  Position = Count - 1;
  Direction = -1;
  return At != nullptr;
}

bool PathEnumerator::Move(int amount) {
  // After Last, Move(1) gives -1 and follows Prev; 64 bits keep INT_MIN times -1 from overflowing.
  int64_t steps = int64_t(amount) * Direction;
  for (; steps > 0; --steps, ++Position) {
    At = At ? At->Next() : nullptr;
    // Returning here skips the increment, so the failed step isn't counted in Position.
    if (!At)
      return false;
  }
  for (; steps < 0; ++steps, --Position) {
    At = At ? At->Prev() : nullptr;
    if (!At)
      return false;
  }
  return true;
}

Path& PathEnumerator::Reference() {
  SORREL_ASSERT_TEXT(At, "Has()");
  return At ? *At : Structure::NullElement<Path>();
}

} // namespace Sorrel::System
