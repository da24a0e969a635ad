#pragma once

// Element policies: how a container compares, gives up and allocates its
// elements. Every container owns one policy bundle, Policy::Default, made of
// four parts that each carry one 16-bit option:
//
//   Order         the order a list keeps its entries in (Ordering())
//   Comparer<T>   the comparison mode the container was made with
//   Disposer<T>   the disposal kind used when none is named
//   Allocator<T>  raw storage for nodes and entries
//
// Policy::Base<T> is what containers hold; they reach the parts through its
// four pointers, except where the policy's type tells at compile time that a
// part is the library's own Comparer<T> or Allocator<T> (OwnComparer,
// OwnAllocator): those need no more than the container's mode, so a
// container may skip the policy for them. Every container of the library makes its policy with
// the options 0, COMPARE_CASELESS, DISPOSE_RELEASE and 0, and the trees then
// store their own comparison mode into the Comparer's option.
//
// The work is done by the generic element functions of
// sorrel/generic/generic.h.

#include "sorrel/generic/generic.h"
#include "sorrel/generic/holder.h"
#include "sorrel/generic/variable.h"
#include "sorrel/system/console.h"
#include "sorrel/system/object.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace Sorrel::Structure {

// Disposal kinds.
// Let go of the element: Generic::Release (a pointer is cleared).
inline constexpr int DISPOSE_RELEASE = 4;
// Delete what a pointer element points to: Generic::Destroy.
inline constexpr int DISPOSE_DESTROY = 8;
// Ask the container itself to dispose of a removed element (its Dispose);
// policies dispose of nothing for it.
inline constexpr int DISPOSE_CONTAINER = 16;

namespace Policy {

// The one option a policy part carries, cut to 16 bits.
class Options {
public:
  explicit Options(int option) : Option(static_cast<int16_t>(option)) {}

  int16_t Option;
};

class Order : public Options {
public:
  explicit Order(int order) : Options(order) {}
  virtual ~Order() = default;

  // The order constant the option holds (none, ascending or descending).
  virtual int Ordering() { return Option; }
};

template <typename T> class Comparer : public Options {
public:
  explicit Comparer(int mode) : Options(mode) {}
  virtual ~Comparer() = default;

  // The two holders' elements, with the mode held in the option.
  virtual int Compare(Generic::Variant<T>& left, Generic::Variant<T>& right) {
    return Compare(left.Value(), right.Value());
  }
  virtual int Compare(Generic::Variant<T>& left, Generic::Variant<T>& right, int mode) {
    return Compare(left.Value(), right.Value(), mode);
  }
  virtual int Compare(const T& left, const T& right) { return Generic::Compare<T>(left, right, Option); }
  // COMPARE_DEFAULT stands for the mode held in the option.
  virtual int Compare(const T& left, const T& right, int mode) {
    if (mode == System::COMPARE_DEFAULT)
      mode = Option;
    return Generic::Compare<T>(left, right, mode);
  }
};

template <typename T> class Disposer : public Options {
public:
  explicit Disposer(int kind) : Options(kind) {}
  virtual ~Disposer() = default;

  // DISPOSE_RELEASE releases, DISPOSE_DESTROY destroys, any other kind does
  // nothing.
  virtual void Dispose(T& value, int kind) {
    if (kind == DISPOSE_RELEASE)
      Generic::Release(value);
    else if (kind == DISPOSE_DESTROY)
      Generic::Destroy(value);
  }
  // With the kind held in the option.
  virtual void Dispose(T& value) { Dispose(value, Option); }
};

// Where the storage of containers of T comes from: the nodes and entries
// that trees and lists take through the library's own Allocator<T> (the
// global allocator), and the block of an array of numbers or pointers (the
// C heap). A program may specialise Storage for an element type of its own,
// with the same functions, to take that storage elsewhere (an arena of its
// own): every container of that element type then takes its nodes, entries
// and blocks there and gives each back there, whatever container or thread
// gives it back, so Give and Resize must tell by the storage alone where it
// came from. A specialisation may leave out Resize when no array holds the
// type. It must be seen wherever a container of the type is made (declare
// it beside the type), and its storage must be aligned for what the
// containers keep in it.
template <typename T> struct Storage {
  // `size` bytes (a distinct piece for 0, as new gives); a request that
  // cannot be met throws std::bad_alloc, as new does. Give is never handed
  // null.
  static void* Take(size_t size) { return ::operator new(size); }
  static void Give(void* storage) { ::operator delete(storage); }
  // An array's block: `block` (null for a new one) made `size` bytes, its
  // first `kept` bytes (no more than it holds, nor than `size`) kept; a size
  // of 0 gives the block back and answers null. Throws std::bad_alloc when
  // the request cannot be met.
  static void* Resize(void* block, [[maybe_unused]] size_t kept, size_t size) {
    if (size == 0) {
      std::free(block);
      return nullptr;
    }
    void* resized = std::realloc(block, size);
    if (!resized)
      throw std::bad_alloc();
    return resized;
  }
};

template <typename T> class Allocator : public Options {
public:
  explicit Allocator(int option) : Options(option) {}
  virtual ~Allocator() = default;

  // Raw storage of `size` bytes from Storage<T> (the global allocator unless
  // a program put another in its place); null after an assertion line for a
  // negative size. Static, so that a container that knows its allocator is
  // this one reaches it without its policy.
  static void* Allocate(int size) {
    SORREL_ASSERT(size >= 0);
    if (size < 0)
      return nullptr;
    return Storage<T>::Take(static_cast<size_t>(size));
  }
  static void Deallocate(void* storage) {
    if (storage)
      Storage<T>::Give(storage);
  }
};

// How two elements of type T order in a mode (COMPARE_DEFAULT already
// replaced): Generic::Compare. A type may put an equal rule that it knows at
// compile time in its place (a map's pairs compare their keys directly);
// containers use it where the policy's comparer is the Comparer<T> itself.
template <typename T> struct Ordering {
  static int Compare(const T& left, const T& right, int mode) { return Generic::Compare<T>(left, right, mode); }
};

// What a container holds: the four parts of its policy.
template <typename T> class Base {
public:
  Base(Order* order, Comparer<T>* compare, Disposer<T>* dispose, Allocator<T>* allocate)
      : OrderPart(order), ComparePart(compare), DisposePart(dispose), AllocatePart(allocate) {}
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;
  virtual ~Base() = default;

  Order* OrderPart;
  Comparer<T>* ComparePart;
  Disposer<T>* DisposePart;
  Allocator<T>* AllocatePart;
};

} // namespace Policy
} // namespace Sorrel::Structure

namespace Sorrel::Generic {

// A policy is held by its container's iterations, which one thread at a
// time uses.
template <typename T> inline constexpr bool Confined<Structure::Policy::Base<T>*> = true;

} // namespace Sorrel::Generic

namespace Sorrel::Structure {
namespace Policy {

// The policy bundle: a Base whose pointers reach its own four parts.
template <typename T, typename C = Comparer<T>, typename D = Disposer<T>,
          typename A = Allocator<T>>
class Default : public Base<T> {
public:
  Default(int order, int compare, int dispose, int allocate)
      : Base<T>(&Ordered, &Compared, &Disposed, &Allocated), Ordered(order), Compared(compare),
        Disposed(dispose), Allocated(allocate) {}

private:
  Order Ordered;
  C Compared;
  D Disposed;
  A Allocated;
};

// True when a container of policy type P compares with the library's own
// Comparer<T>: its calls can then skip the virtual dispatch (see Comparison).
template <typename T, typename P> inline constexpr bool OwnComparer = false;
template <typename T, typename C, typename D, typename A>
inline constexpr bool OwnComparer<T, Default<T, C, D, A>> = std::is_same_v<C, Comparer<T>>;

// True when a container of policy type P takes its storage from the
// library's own Allocator<T>, which needs nothing of the policy object.
template <typename T, typename P> inline constexpr bool OwnAllocator = false;
template <typename T, typename C, typename D, typename A>
inline constexpr bool OwnAllocator<T, Default<T, C, D, A>> = std::is_same_v<A, Allocator<T>>;

// One container operation's comparisons: the policy's comparer with a mode,
// both read once. With the library's own Comparer<T> (OwnComparer) the
// elements are ordered by Ordering<T> in the resolved mode, inline; any other
// comparer is called through its part as the operation would call it.
template <typename T, typename P> class Comparison {
public:
  Comparison(Base<T>& policy, int mode)
      : Part(policy.ComparePart), Own(Part->Option), Asked(mode),
        Mode(mode == System::COMPARE_DEFAULT ? Own : mode) {}
  // The library's own comparer needs only the container's mode, `own`, so a
  // container that has not made its policy yet need not make it for this.
  Comparison(int own, int mode)
    requires OwnComparer<T, P>
      : Part(nullptr), Own(own), Asked(mode), Mode(mode == System::COMPARE_DEFAULT ? Own : mode) {}

  // Compare(left, right, mode) of the part.
  int operator()(const T& left, const T& right) const {
    if constexpr (OwnComparer<T, P>)
      return Ordering<T>::Compare(left, right, Mode);
    else
      return Part->Compare(left, right, Asked);
  }

  // Compare(left, right) of the part: two elements in the policy's own
  // mode.
  int Values(const T& left, const T& right) const {
    if constexpr (OwnComparer<T, P>)
      return Ordering<T>::Compare(left, right, Own);
    else
      return Part->Compare(left, right);
  }

  // Compare(left, right) of the part: two holders (nodes, entries, which
  // give their element by Element()) in the policy's own mode.
  template <typename H> int Holders(H& left, H& right) const {
    if constexpr (OwnComparer<T, P>)
      return Ordering<T>::Compare(left.Element(), right.Element(), Own);
    else
      return Part->Compare(left, right);
  }

private:
  // Null when made from a mode alone.
  Comparer<T>* Part;
  // The part's own mode.
  int Own;
  int Asked;
  int Mode;
};

} // namespace Policy
} // namespace Sorrel::Structure
