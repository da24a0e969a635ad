/*
 * Copies texts into a ring buffer owned by the calling thread and returns terminated pointers,
 * which hold their text until later loads on that thread wrap round over it or the thread ends.
 * Load first gets the shared lock initialised, then places each text behind the previous one.
 */
#include "sorrel/system/printer.h"

#include "sorrel/platform/critical.h"
#include "sorrel/system/console.h"
#include "sorrel/system/sequence.h"

#include <cstring>

namespace Sorrel::System {

namespace {

// Holds the lock without ever running its destructor.
union Immortal {
  System::Critical Lock;
  constexpr Immortal() : Lock() {}
  ~Immortal() {}
};

constinit Immortal PrinterLock;

struct Ring {
  char Buffer[Printer::Capacity];
  char* Pointer = nullptr;
  int Length = 0;
};

thread_local Ring ThreadRing;

} // namespace

bool Printer::Initialised = false;

System::Critical& Printer::Critical() { return PrinterLock.Lock; }

void Printer::Initialise() {
  if (Initialised || Critical().IsInitialised())
    return;
  SORREL_ERROR("Printer::Initialise - Critical not initialised, applying workaround.\n");
  Critical().Initialise();
  Initialised = true;
}

const char* Printer::Load(const char* data, int size) {
  Initialise();
  if (!data)
    return nullptr;
  Ring& ring = ThreadRing;
  if (!ring.Pointer)
    ring.Pointer = ring.Buffer;
  if (size > Largest) {
    SORREL_ERROR("Printer:Load - String is not large enough for output string.\n");
    return nullptr;
  }
  // A negative size loads an empty string rather than returning null.
  if (size < 0)
    size = 0;
  CriticalLock hold(&Critical());
  ring.Pointer += ring.Length;
  // The extra byte is the terminator; restarting at the front fits only while Largest + 1 is at
  // most Capacity.
  if (ring.Buffer + Capacity - ring.Pointer < size + 1)
    ring.Pointer = ring.Buffer;
  // The text may itself lie in the ring, where the wrap can overlap it.
  std::memmove(ring.Pointer, data, static_cast<size_t>(size));
  ring.Pointer[size] = '\0';
  // The next load skips this many bytes: after "abc" it moves Pointer on by 4.
  ring.Length = size + 1;
  return ring.Pointer;
}

const char* Printer::LoadSequence(const Sequence& sequence) {
  return Load(sequence.Data, sequence.Size);
}

} // namespace Sorrel::System
