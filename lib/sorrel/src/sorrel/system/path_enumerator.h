#pragma once

// PathEnumerator: walks the sub-paths of one path, forwards or backwards.
//
//   PathEnumerator parts(path);
//   for (parts.Forward(); parts.Has(); parts.Move())
//     use(parts.Pointer());
//
// The enumerator takes the path's First, Last and Count when it is made and
// owns nothing. Changing the path's sub-paths while enumerating leaves those
// three as they were; the current sub-path follows the live Next and Prev
// links, so a sub-path the enumerator stands on must not be deleted.

#include "sorrel/system/enumerator.h"
#include "sorrel/system/path.h"

namespace Sorrel::System {

class PathEnumerator : public Enumerator<Path> {
public:
  explicit PathEnumerator(Path& path);

  // Stands on the first (last) sub-path, index 0 (Count - 1); false without
  // sub-paths.
  bool First() override;
  bool Last() override;
  bool Has() override { return At != nullptr; }
  bool Move() override { return Move(1); }
  // Takes amount steps in the direction, each to the next (previous)
  // sub-path; false, with nothing current, as soon as a step finds none.
  // Amount 0 answers true.
  bool Move(int amount) override;
  int Index() override { return Position; }
  Path* Pointer() override { return At; }
  Path& Reference() override;
  Path& Current() override { return Reference(); }

private:
  Path* Head;
  Path* Tail;
  Path* At = nullptr;
  int Position = 0;
  int Count;
  int Direction = 1;
};

} // namespace Sorrel::System
