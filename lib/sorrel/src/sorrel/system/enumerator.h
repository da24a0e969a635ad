#pragma once

// Enumerator: stepping through a sequence of items of type T, forwards or
// backwards.
//
//   for (bool more = enumerator.Forward(); more; more = enumerator.Move())
//     use(enumerator.Reference());
//
// First (Forward) starts at the first item going forwards, Last (Reverse) at
// the last one going backwards; Move steps in that direction, a negative
// amount against it. Each answers whether an item is current afterwards.
// Forward, Reverse and Value are other names of First, Last and Current that
// no enumerator overrides.

namespace Sorrel::System {

template <typename T> class Enumerator {
public:
  virtual ~Enumerator() = default;

  // An item is current.
  virtual bool Has() = 0;
  // One step in the current direction.
  virtual bool Move() = 0;
  // A step of `amount` in the current direction (negative: against it).
  virtual bool Move(int amount) = 0;
  // Start at the first item, direction forwards.
  virtual bool First() = 0;
  // Start at the last item, direction backwards.
  virtual bool Last() = 0;
  // The index of the current item.
  virtual int Index() = 0;
  // The current item: null, or (for the references) an empty item after an
  // assertion line, when there is none.
  virtual T* Pointer() = 0;
  virtual T& Reference() = 0;
  virtual T& Current() = 0;

  bool Forward() { return First(); }
  bool Reverse() { return Last(); }
  T& Value() { return Current(); }
};

} // namespace Sorrel::System
