#pragma once

namespace Sorrel::System {

class Critical;
class Sequence;

// Turns any text into a zero-terminated text that stays valid for a while, so
// that counted text and printed objects can be passed as "%s" arguments.
//
// Each thread has its own 4096-byte ring: a loaded text stays intact until a
// later load of the same thread wraps the ring back over it (a single large
// load may do so at once), and no other thread ever writes over it.
class Printer {
public:
  static constexpr int Capacity = 4096;
  // The longest text a load accepts.
  static constexpr int Largest = Capacity - 2;

  // A zero-terminated copy of `size` bytes at `data` inside the ring; null for
  // null data, and null after an error line when size exceeds Largest. The
  // bytes may lie in the ring themselves (text loaded earlier).
  static const char* Load(const char* data, int size);
  // Load with the sequence's Data and Size.
  static const char* LoadSequence(const Sequence& sequence);

  // Makes sure the loads' lock exists. The lock is constant-initialised, so
  // this only has work to do when that was skipped.
  static void Initialise();

  // The lock that loads hold while they move the pointer and copy. It is never
  // destroyed: other threads and late destructors may still log at exit.
  static System::Critical& Critical();

private:
  static bool Initialised;
};

} // namespace Sorrel::System
