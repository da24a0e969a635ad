#pragma once

// The iteration protocol shared by every container.
//
//   Iterable<T>   the base of every container: a weak handle on itself that
//                 all its iterations share, and a prototype iteration that
//                 holds the container's element policy.
//   Iteration<T>  a cursor over one container; each container kind derives
//                 its own.
//   Iterand<T>    what callers hold: a small value that refers to one element
//                 (by its address, through a Generic::Variant<T> holder such
//                 as a tree node or list entry, or by a value kept inside it),
//                 may be bound to an iteration it moves in, and may carry a
//                 shared disposal proxy that gives up or destroys the element
//                 when the last copy of the Iterand goes.
//
// Walking a container:
//
//   for (Iterand<T> it = container.Forward(); it; it.Next())
//     use(it.Reference());
//
// or, as the containers walk themselves:
//
//   Iterand<T> it = container.Iterate();
//   for (it.Forward(it); it.IsLive(); it.Next(it)) ...
//
// Invalidation: a container's Self and the Source of each of its iterations
// share one counter. Destroying the container, or calling Handle(), assigns
// null into it: from then on every earlier iteration reads its container as
// gone, and its Iterands are neither moved nor accepted by Access or Detach.
//
// What a derived container implements:
//   - Identify(): one static Identity per container family and element type
//     (all classes of a family answer the same one, so that Access and Detach
//     accept each other's Iterands);
//   - Iterate(): an Iterand that owns a new iteration of the container's own
//     kind (Iterand(new MyIteration(this))) and refers to no element;
//   - an Iteration<T> subclass overriding Forward, Reverse and Move (and Clone,
//     Index when it can answer them). Forward/Reverse set the Iterand's
//     direction (SetDirection) and re-point it with Assign, or assign it an
//     empty Iterand (which keeps its iteration and direction) when there is no
//     element. Move moves it `steps` elements in its Direction(). All three
//     must leave the Iterand empty when Source reads null (container gone);
//   - optionally the iteration's Stepping, through which Iterand::Next
//     steps without the call chain of Move; a step it takes must be exactly
//     the one Move(iterand, 1) takes;
//   - copy and move constructors and assignments of its own: Iterable itself
//     cannot be copied, since each container keeps its own Self and policy;
//   - when its Iterands hand out holders (TYPE_VARIANT) of elements that the
//     container can unlink: Release, Destroy and Dispose of an Iterand, which
//     give back a removed holder, and a membership check before it acts on an
//     Iterand's holder as on one of its own (Access accepts any Iterand of
//     the same family, even one standing in another instance).
// Overriding one of the Access, Detach or Compare forms hides the others:
// add `using Iterable<T>::Access;` and so on. The member Iteration() (the
// prototype) hides the class template inside a container: name the class
// Structure::Iteration<T> there.
//
// Results: operations that find, insert or remove an element answer an
// Iterand; an empty one (it tests false) means not found or nothing done. An
// insertion that found an equal element answers one flagged ITERAND_EXISTING,
// which tests false but still refers to that element.
//
// Disposal: Iterand::Dispose(kind) marks the Iterand and every copy sharing
// its proxy; the last of them to go disposes of the element once:
//   - a counted copy (Iterand::Counted, a heap copy of a removed element) gives
//     its element to Generic::Release / Generic::Destroy when marked
//     DISPOSE_RELEASE / DISPOSE_DESTROY (to the policy's own kind when marked
//     DISPOSE_CONTAINER), then frees the copy; unmarked, it only frees it;
//   - any other Iterand whose container still lives asks the container:
//     Release (DISPOSE_RELEASE), Destroy (DISPOSE_DESTROY) or Dispose
//     (DISPOSE_CONTAINER) of the Iterand;
//   - without a living container, the element is disposed of in place
//     (DISPOSE_CONTAINER: by the policy's own kind), and a holder (TYPE_VARIANT)
//     bound to an iteration is then destroyed and its storage returned through
//     the policy. Such a holder must be one the container had unlinked.
//   Detach takes the element away from the proxy, which then disposes of
//   nothing.
//
// Opening: the library's containers make Self, the prototype iteration and
// the policy only when they first need them (Open): at their first element,
// their first iteration, or the first use of the policy. Until then an empty
// container holds no heap storage, its Self and prototype holders are empty
// and the options it was made with wait in the container. Both holders are
// the container's own: from outside, Iteration() opens the container before
// it answers the prototype, so no reader ever finds it missing.
//
// None of this locks: a container, its iterations and its Iterands are used by
// one thread at a time. Their holders are therefore Confined (see
// sorrel/generic/holder.h): an Iterand a container hands out costs plain
// counts, not locked instructions.

#include "sorrel/generic/generic.h"
#include "sorrel/generic/holder.h"
#include "sorrel/generic/variable.h"
#include "sorrel/structure/policy.h"
#include "sorrel/system/console.h"
#include "sorrel/system/object.h"

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>

namespace Sorrel::Structure {

template <typename T> class Iterable;
template <typename T> class Iteration;
template <typename T> class Iterand;

} // namespace Sorrel::Structure

namespace Sorrel::Generic {

// A container and its iterations are used by one thread at a time (the
// policy's holders are marked beside the policy).
template <typename T> inline constexpr bool Confined<Structure::Iterable<T>*> = true;
template <typename T> inline constexpr bool Confined<Structure::Iteration<T>*> = true;

} // namespace Sorrel::Generic

namespace Sorrel::Structure {

// The holder as a C (or a class derived from C), or null. An object of
// exactly the class C costs one comparison of type identities; anything else
// is asked of dynamic_cast.
template <typename C, typename T> C* HolderAs(Generic::Variant<T>* holder) {
  if (!holder)
    return nullptr;
  if (&typeid(*holder) == &typeid(C))
    return static_cast<C*>(holder);
  return dynamic_cast<C*>(holder);
}

// What an Iterand's Union holds.
inline constexpr int16_t TYPE_NONE = 0;
// Union.Kind: the element's address.
inline constexpr int16_t TYPE_KIND = 1;
// Union.Variant: a holder of the element (a tree node, a list entry).
inline constexpr int16_t TYPE_VARIANT = 2;
// Union.Value: a position kept in the Iterand itself; present while it is not
// negative.
inline constexpr int16_t TYPE_VALUE = 4;

// Iterand flags.
// Its iteration found the container gone while moving; tests false.
inline constexpr uint16_t ITERAND_GONE = 0x0002;
// An insertion found an equal element already present; refers to that
// element but tests false.
inline constexpr uint16_t ITERAND_EXISTING = 0x0004;
inline constexpr uint16_t ITERAND_FORWARD = 0x0008;
inline constexpr uint16_t ITERAND_REVERSE = 0x0010;
// Detach hands the holder out at once, without ownership checks: a fresh or
// cut-loose node or entry.
inline constexpr uint16_t ITERAND_DETACH = 0x0020;
// Access hands the element out at once, without ownership checks (for a
// container's own internal Iterands).
inline constexpr uint16_t ITERAND_ACCESS = 0x0040;
// Tests false.
inline constexpr uint16_t ITERAND_FALSE = 0x8000;

// The element a miss hands out by reference: a default-constructed T (0,
// null, an empty object) of the calling thread, made null again on every
// miss, so that a caller who wrote through an earlier miss changes nothing.
template <typename T> T& NullElement() {
  thread_local T null{};
  null = T{};
  return null;
}

template <typename T> class Iterand {
public:
  // Shared by the copies of an Iterand; decides what happens to the element
  // when the last of them goes.
  class IterandProxy {
  public:
    explicit IterandProxy(int action) : Action(static_cast<int16_t>(action)) {}
    IterandProxy(const IterandProxy&) = delete;
    IterandProxy& operator=(const IterandProxy&) = delete;
    virtual ~IterandProxy() = default;

    // Runs when the last Iterand sharing the proxy lets go of it.
    virtual void Release(Iterand<T>&) {}

    int16_t Action;
    int32_t References = 1;
  };

  // Owns a heap copy of an element, freed with the last copy of the Iterand
  // (Action 1, or any action that disposes of nothing: only freed).
  class IterandCounted : public IterandProxy {
  public:
    IterandCounted() : IterandProxy(1) {}
    void Release(Iterand<T>& iterand) override;
  };

  // Asks the container to dispose of the element (Action DISPOSE_RELEASE,
  // DISPOSE_DESTROY or DISPOSE_CONTAINER).
  class IterandDisposable : public IterandProxy {
  public:
    explicit IterandDisposable(int action) : IterandProxy(action) {}
    void Release(Iterand<T>& iterand) override;
  };

  union Holding {
    T* Kind;
    Generic::Variant<T>* Variant;
    intptr_t Value;
  };

  // Refers to nothing.
  Iterand() = default;
  explicit Iterand(T* element, int flags = 0) : Type(TYPE_KIND) {
    Flags.Assign(static_cast<uint16_t>(flags));
    Union.Kind = element;
  }
  explicit Iterand(Generic::Variant<T>* holder, int flags = 0) : Type(TYPE_VARIANT) {
    Flags.Assign(static_cast<uint16_t>(flags));
    Union.Variant = holder;
  }
  // Refers to nothing, bound to the iteration (the holder is shared).
  explicit Iterand(const Generic::Strong<Structure::Iteration<T>*>& iteration)
      : Iteration(iteration) {}
  // Refers to nothing and owns the new iteration: how Iterate answers.
  explicit Iterand(Structure::Iteration<T>* iteration) : Iteration(iteration) {}
  Iterand(const Generic::Strong<Structure::Iteration<T>*>& iteration,
          Generic::Variant<T>* holder, int flags = 0)
      : Type(TYPE_VARIANT), Iteration(iteration) {
    Flags.Assign(static_cast<uint16_t>(flags));
    Union.Variant = holder;
  }

  // An Iterand that owns a heap copy of `value` (flagged ITERAND_DETACH),
  // freed when its last copy goes; optionally bound to an iteration.
  static Iterand Counted(const T& value);
  static Iterand Counted(const T& value,
                         const Generic::Strong<Structure::Iteration<T>*>& iteration);

  // Copies share the proxy and the iteration.
  Iterand(const Iterand& other);
  // Takes the other's proxy and iteration over without counting them; the
  // other is left empty. Temporaries move this way, their iteration's Copy
  // is not asked.
  Iterand(Iterand&& other) noexcept;
  // Self-assignment changes nothing. Otherwise this takes the other's proxy,
  // element and type; its flags when they are not 0 (else only this one's
  // direction stays); its iteration when it has one (else this one's stays).
  // Assigning a temporary takes its proxy and iteration over.
  Iterand& operator=(const Iterand& other);
  Iterand& operator=(Iterand&& other) noexcept;
  ~Iterand() {
    if (Proxy)
      ReleaseProxy();
  }

  // The stored element: *Union.Kind, or the holder's Value(). For a pointer
  // element that is the pointer itself (X*&). On an Iterand that refers to
  // nothing: an assertion line and NullElement<T>().
  T& Reference() const {
    if (Type == TYPE_KIND && Union.Kind) [[likely]]
      return *Union.Kind;
    return Held();
  }

  // The raw address: the element's (TYPE_KIND), the holder's (TYPE_VARIANT),
  // the Union's (TYPE_VALUE); null otherwise.
  void* Pointer() const;

  // The holder of a TYPE_VARIANT Iterand, else null.
  Generic::Variant<T>* Holder() const { return Type == TYPE_VARIANT ? Union.Variant : nullptr; }

  // False when flagged ITERAND_FALSE, ITERAND_EXISTING or ITERAND_GONE;
  // otherwise whether it refers to an element.
  bool Has() const {
    if ((Flags & (ITERAND_FALSE | ITERAND_EXISTING | ITERAND_GONE)) != 0)
      return false;
    if (Type == TYPE_KIND)
      return Union.Kind != nullptr;
    if (Type == TYPE_VARIANT)
      return Union.Variant != nullptr;
    return Type == TYPE_VALUE && static_cast<int32_t>(Union.Value) >= 0;
  }
  explicit operator bool() const { return Has(); }

  // It has an element, an iteration, and that iteration's container lives.
  bool IsLive() const;

  // TYPE_NONE equals only null; TYPE_KIND and TYPE_VARIANT equal the address
  // they hold; anything else equals nothing.
  bool operator==(const void* address) const;

  // -1 reverse, 1 forward, 0 none.
  int Direction() const {
    if ((Flags & ITERAND_REVERSE) != 0)
      return -1;
    return (Flags & ITERAND_FORWARD) != 0 ? 1 : 0;
  }
  // Clears the direction and ITERAND_DETACH/ITERAND_ACCESS, then sets forward
  // (direction > 0) or reverse (direction < 0).
  void SetDirection(int direction);

  // Re-points at an element (TYPE_KIND) or a holder (TYPE_VARIANT), letting
  // go of the proxy; flags and iteration stay. How iterations move Iterands.
  void Assign(T* element) {
    if (Proxy)
      ReleaseProxy();
    Type = TYPE_KIND;
    Union.Kind = element;
  }
  void Assign(Generic::Variant<T>* holder) {
    if (Proxy)
      ReleaseProxy();
    Type = TYPE_VARIANT;
    Union.Variant = holder;
  }

  // Marks this Iterand and every copy sharing its proxy: the element is
  // disposed of with `action` when the last of them goes (see the top of this
  // file). Nothing is disposed of now.
  void Dispose(int action);

  // Places target (default: this) on the first (last) element of this
  // Iterand's iteration, binding it to that iteration; without an iteration,
  // target becomes empty.
  void Forward(Iterand& target);
  void Reverse(Iterand& target);
  Iterand& Forward() {
    Forward(*this);
    return *this;
  }
  Iterand& Reverse() {
    Reverse(*this);
    return *this;
  }

  // Moves target `steps` elements in its direction (forward when it has
  // none) through this Iterand's iteration, restarting it at the first
  // element when it was bound elsewhere. A target that refers to nothing does
  // not move; without a living iteration it becomes empty.
  void Move(Iterand& target, int steps);
  void Next(Iterand& target) { Move(target, 1); }
  // Steps this Iterand by one through its iteration; without a living one it
  // is re-pointed at no holder (TYPE_VARIANT, null).
  Iterand& Next() {
    // A block walk steps inline, a chain walk through its one step; any
    // other goes through its iteration.
    Structure::Iteration<T>* iteration = Iteration.Value();
    if (iteration && iteration->Source) [[likely]] {
      if (iteration->Stepping.Block) {
        iteration->Step(*this);
        return *this;
      }
      if (iteration->Stepping.Follow) {
        iteration->Stepping.Follow(*iteration, *this);
        return *this;
      }
    }
    Advance(iteration);
    return *this;
  }

  int16_t Type = TYPE_NONE;
  System::Flags<uint16_t> Flags;
  Holding Union{nullptr};
  IterandProxy* Proxy = nullptr;
  // The iteration this Iterand moves in; empty for Iterands that stand alone.
  Generic::Strong<Structure::Iteration<T>*> Iteration;

private:
  void ReleaseProxy();
  // Next through the iteration's Move, or re-pointed at no holder without a
  // living iteration.
  void Advance(Structure::Iteration<T>* iteration);
  // Empties the Iterand as an assigned empty one does (its iteration and
  // direction stay).
  [[gnu::cold]] void Clear();
  // Forward (Reverse) of the target.
  void Place(Iterand& target, bool forward);
  // Reference() of an Iterand that refers to nothing: the assertion line
  // and the null element.
  [[gnu::cold, gnu::noinline]] T& Missing() const;
  // Reference() of any Iterand but one on an element's address: the
  // holder's Value(), or Missing(). Apart, so that Reference() stays small
  // enough to be inlined.
  T& Held() const {
    if (Type == TYPE_VARIANT && Union.Variant)
      return Union.Variant->Value();
    return Missing();
  }
  // What both assignments take of the other: its element and type, its
  // flags (or, when they are 0, only this one's direction stays) and the
  // proxy given, this one's own let go.
  void Take(const Iterand& other, IterandProxy* proxy);
  // The policy of this Iterand's iteration, or null.
  Structure::Policy::Base<T>* PolicyOf() const;
  // Disposes of the element in place: Generic::Release for DISPOSE_RELEASE,
  // Generic::Destroy for DISPOSE_DESTROY, the policy's own kind for
  // DISPOSE_CONTAINER; nothing for other actions or without an element.
  void DisposeElement(int action);
  // Destroys a holder (TYPE_VARIANT) and returns its storage through the
  // policy; nothing without a holder or a policy.
  void FreeHolder(Structure::Policy::Base<T>* policy);
  friend class Iterable<T>;
  friend class Structure::Iteration<T>;
};

// A cursor over one container. The base class serves as a container's
// prototype: moving an Iterand bound to it starts a new iteration of the
// container's own kind.
template <typename T> class Iteration {
public:
  // Shares the container's Self and, once the container has its prototype,
  // the prototype's policy.
  explicit Iteration(Iterable<T>* container = nullptr);
  Iteration(const Iteration&) = delete;
  Iteration& operator=(const Iteration&) = delete;
  virtual ~Iteration() = default;

  // Makes target share source's iteration.
  virtual void Copy(Iterand<T>& target, Iterand<T>& source) {
    target.Iteration.Assign(source.Iteration);
  }
  // A new iteration of the same kind and state, or null.
  virtual Iteration<T>* Clone() { return nullptr; }
  // The position of the Iterand's element, or -1.
  virtual int Index(Iterand<T>&) { return -1; }
  // Places the Iterand on the first element, direction forward; the base
  // gives it its container's Forward().
  virtual void Forward(Iterand<T>& iterand);
  virtual void Reverse(Iterand<T>& iterand);
  // Moves the Iterand `steps` elements in its direction (forward when none);
  // the base asks the container for a new iteration, binds the Iterand to it
  // and lets it move. With the container gone the Iterand is flagged
  // ITERAND_GONE.
  virtual void Move(Iterand<T>& iterand, int steps);
  virtual void Next(Iterand<T>& iterand) { Move(iterand, 1); }

  // Reads null once the container is gone.
  Generic::Weak<Iterable<T>*> Source;
  Generic::Strong<Structure::Policy::Base<T>*> Policy;

  // How Iterand::Next steps without the call chain of Move, for the
  // iterations that set it (both are read only while Source reads the
  // container):
  //   - a walk over a block of elements (the array's) sets Block, Extent and
  //     Position: Block and Extent lie in the container (the storage pointer
  //     and the number of elements), Position in the iteration;
  //   - a walk along a chain of holders (the list's) sets Follow, its own
  //     Move(iterand, 1) as one plain function.
  struct Stride {
    T* const* Block = nullptr;
    const int* Extent = nullptr;
    int* Position = nullptr;
    void (*Follow)(Iteration& iteration, Iterand<T>& iterand) = nullptr;
  } Stepping;

  // One step of a block walk, as the array's Move(iterand, 1) makes it: the
  // position moves by the Iterand's direction (none: nothing happens; at the
  // limits of an int it stays), and the Iterand is re-pointed at the element
  // there or emptied outside the block.
  void Step(Iterand<T>& iterand) {
    const int direction = iterand.Direction();
    // One unsigned comparison tells a position inside the block from every
    // other, the limits of an int included. The usual step, onto an Iterand
    // with no proxy to let go of, needs no call.
    const int64_t next = int64_t(*Stepping.Position) + direction;
    if (direction != 0 && !iterand.Proxy && uint64_t(next) < uint64_t(*Stepping.Extent)) [[likely]] {
      *Stepping.Position = int(next);
      iterand.Type = TYPE_KIND;
      iterand.Union.Kind = *Stepping.Block + next;
    } else {
      Jump(iterand, direction);
    }
  }

private:
  // Any other step: none without a direction, the Iterand re-pointed and
  // its proxy let go of inside the block, emptied outside it with the
  // position kept within an int.
  [[gnu::cold, gnu::noinline]] void Jump(Iterand<T>& iterand, int direction) {
    if (direction == 0)
      return;
    const int64_t next = int64_t(*Stepping.Position) + direction;
    if (uint64_t(next) < uint64_t(*Stepping.Extent)) {
      *Stepping.Position = int(next);
      iterand.Assign(*Stepping.Block + next);
      return;
    }
    *Stepping.Position = int(next < INT32_MIN ? INT32_MIN : next > INT32_MAX ? INT32_MAX : next);
    iterand.Clear();
  }
};

template <typename T> class Iterable : public System::Kind {
public:
  // Takes the policy over (the prototype iteration holds it); the container
  // is open from the start.
  explicit Iterable(Structure::Policy::Base<T>* policy);
  Iterable(const Iterable&) = delete;
  Iterable& operator=(const Iterable&) = delete;
  // Every earlier iteration reads the container as gone from now on.
  ~Iterable() override;

  // Cuts every outstanding iteration and Iterand off from the container, as
  // destruction does; later iterations see it again.
  virtual void Handle();

  // A sub-range between two elements or two positions; empty in the base.
  virtual Iterand<T> Between(Iterand<T>& from, Iterand<T>& to);
  virtual Iterand<T> Range(int from, int to);

  // An Iterand that owns a new iteration of this container and refers to no
  // element yet.
  virtual Iterand<T> Iterate() = 0;

  // Hooks for a container that wants to vet an Iterand before Access
  // (Detach); `option` is the overriding container's to define. The base
  // lets every Iterand be accessed and none be detached. Access and Detach do
  // not consult them.
  virtual bool CanAccess(Iterand<T>& iterand, int option);

  // Hands out the Iterand's raw address (Pointer()) when the Iterand carries
  // ITERAND_ACCESS, or is bound to this container's prototype, or to an
  // iteration of a living container of the same family. Null and false
  // otherwise.
  virtual bool Access(Iterand<T>& iterand, void*& address);
  virtual void* Access(Iterand<T>& iterand);

  virtual bool CanDetach(Iterand<T>& iterand, int option);

  // Takes a holder away from an Iterand, so that its proxy no longer disposes
  // of it: a holder flagged ITERAND_DETACH at once; otherwise one whose proxy
  // still has an action, on the terms of Access. A counted copy is always
  // refused, so that a container takes its element by value.
  virtual bool Detach(Iterand<T>& iterand, void*& address);
  virtual void* Detach(Iterand<T>& iterand);

  // Raw storage for nodes and entries, through the policy.
  virtual void* Allocate(int size);
  virtual void Deallocate(void* storage);

  // The policy's comparison of the two elements (COMPARE_DEFAULT: the
  // container's mode).
  virtual int Compare(Iterand<T>& left, Iterand<T>& right, int mode);
  virtual int Compare(const T& left, const T& right, int mode);

  // The policy's disposal of the Iterand's element, with the policy's kind.
  virtual void Dispose(Iterand<T>& iterand);
  // For an Iterand without a proxy: Generic::Release (Destroy) of its
  // element, then a holder (TYPE_VARIANT) is destroyed and its storage
  // returned. The base does not check that the holder belongs here.
  virtual void Release(Iterand<T>& iterand);
  virtual void Destroy(Iterand<T>& iterand);

  // An Iterand on the first (last) element, bound to a new iteration.
  Iterand<T> Forward();
  Iterand<T> Reverse();

  // Makes Self, the prototype iteration and the policy when the container
  // has none yet (see the top of this file); nothing for an open one.
  void Open() {
    if (Self.Value() != this) [[unlikely]]
      OpenNow();
  }
  // Whether the container has made them.
  bool IsOpen() const { return Self.Value() == this; }
  // The prototype iteration, which holds the policy, opening the container
  // first.
  const Generic::Strong<Structure::Iteration<T>*>& Iteration() {
    Open();
    return Prototype;
  }
  // The policy, opening the container first.
  Structure::Policy::Base<T>& Rules() { return *Iteration().Value()->Policy.Value(); }

protected:
  // This container, shared with the Source of every iteration; empty until
  // the container opens.
  Generic::Weak<Iterable<T>*> Self;
  // The prototype iteration; empty until the container opens.
  Generic::Strong<Structure::Iteration<T>*> Prototype;

  // The parts of a policy, named for Option and SetOption.
  enum Part { PART_ORDER, PART_COMPARE, PART_DISPOSE, PART_ALLOCATE };
  // Makes a container's policy from the options of its four parts.
  using Maker = Structure::Policy::Base<T>* (*)(int order, int compare, int dispose, int allocate);

  // A container that opens when it first needs to: until then it keeps the
  // options and holds nothing on the heap.
  Iterable(Maker make, int order, int compare, int dispose, int allocate);

  // The option of a policy part: the policy's once the container is open,
  // the kept one before. SetOption writes where Option reads.
  int Option(Part part) const;
  void SetOption(Part part, int value);

  // Whether an Iterand's iteration belongs to this container or to a living
  // container of the same family.
  bool Owns(const Iterand<T>& iterand) const;

private:
  // Opens a container that is not open yet.
  [[gnu::cold, gnu::noinline]] void OpenNow();

  Maker Make = nullptr;
  int16_t Options[4] = {};

  friend class Structure::Iteration<T>;
};

// Iterand --------------------------------------------------------------------

template <typename T> Iterand<T> Iterand<T>::Counted(const T& value) {
  Iterand iterand(new T(value), ITERAND_DETACH);
  iterand.Proxy = new IterandCounted();
  return iterand;
}

template <typename T>
Iterand<T> Iterand<T>::Counted(const T& value,
                               const Generic::Strong<Structure::Iteration<T>*>& iteration) {
  Iterand iterand = Counted(value);
  iterand.Iteration = iteration;
  return iterand;
}

template <typename T>
Iterand<T>::Iterand(const Iterand& other)
    : Type(other.Type), Flags(other.Flags), Union(other.Union), Proxy(other.Proxy) {
  if (Proxy)
    ++Proxy->References;
  if (other.Iteration)
    other.Iteration->Copy(*this, const_cast<Iterand&>(other));
}

template <typename T>
Iterand<T>::Iterand(Iterand&& other) noexcept
    : Type(std::exchange(other.Type, TYPE_NONE)), Flags(other.Flags), Union(std::exchange(other.Union, Holding{nullptr})),
      Proxy(std::exchange(other.Proxy, nullptr)), Iteration(std::move(other.Iteration)) {
  other.Flags.Assign(0);
}

template <typename T> Iterand<T>& Iterand<T>::operator=(Iterand&& other) noexcept {
  if (this == &other)
    return *this;
  Take(other, std::exchange(other.Proxy, nullptr));
  if (other.Iteration)
    Iteration = std::move(other.Iteration);
  return *this;
}

template <typename T> void Iterand<T>::Take(const Iterand& other, IterandProxy* proxy) {
  ReleaseProxy();
  Proxy = proxy;
  Union = other.Union;
  Type = other.Type;
  // A reused Iterand keeps no state of its former value, only its direction,
  // which iterations rely on when they assign empty Iterands while walking.
  if (other.Flags != 0)
    Flags.Assign(other.Flags);
  else
    Flags.Assign(Flags & (ITERAND_FORWARD | ITERAND_REVERSE));
}

template <typename T> Iterand<T>& Iterand<T>::operator=(const Iterand& other) {
  if (this == &other)
    return *this;
  // Take the other's proxy before letting go of this one's: they may be the
  // same.
  IterandProxy* proxy = other.Proxy;
  if (proxy)
    ++proxy->References;
  Take(other, proxy);
  if (other.Iteration)
    other.Iteration->Copy(*this, const_cast<Iterand&>(other));
  return *this;
}

template <typename T> void Iterand<T>::ReleaseProxy() {
  IterandProxy* proxy = std::exchange(Proxy, nullptr);
  if (proxy && --proxy->References == 0) {
    proxy->Release(*this);
    delete proxy;
  }
}

template <typename T> void* Iterand<T>::Pointer() const {
  switch (Type) {
  case TYPE_KIND:
    return Union.Kind;
  case TYPE_VARIANT:
    return Union.Variant;
  case TYPE_VALUE:
    return const_cast<Holding*>(&Union);
  default:
    return nullptr;
  }
}

template <typename T> bool Iterand<T>::IsLive() const {
  return Has() && Iteration && Iteration.Value()->Source;
}

template <typename T> bool Iterand<T>::operator==(const void* address) const {
  switch (Type) {
  case TYPE_NONE:
    return address == nullptr;
  case TYPE_KIND:
    return Union.Kind == address;
  case TYPE_VARIANT:
    return Union.Variant == address;
  default:
    return false;
  }
}

template <typename T> void Iterand<T>::SetDirection(int direction) {
  uint16_t flags = Flags & ~(ITERAND_FORWARD | ITERAND_REVERSE | ITERAND_DETACH | ITERAND_ACCESS);
  if (direction > 0)
    flags |= ITERAND_FORWARD;
  else if (direction < 0)
    flags |= ITERAND_REVERSE;
  Flags.Assign(flags);
}

template <typename T> void Iterand<T>::Dispose(int action) {
  if (Proxy)
    Proxy->Action = static_cast<int16_t>(action);
  else
    Proxy = new IterandDisposable(action);
}

template <typename T> void Iterand<T>::Forward(Iterand& target) { Place(target, true); }

template <typename T> void Iterand<T>::Reverse(Iterand& target) { Place(target, false); }

template <typename T> void Iterand<T>::Place(Iterand& target, bool forward) {
  if (!(target.Iteration == Iteration))
    target.Iteration.Assign(Iteration);
  Structure::Iteration<T>* iteration = Iteration.Value();
  if (!iteration)
    target = Iterand();
  else if (forward)
    iteration->Forward(target);
  else
    iteration->Reverse(target);
}

template <typename T> void Iterand<T>::Move(Iterand& target, int steps) {
  if (target == nullptr)
    return;
  if (target.Direction() == 0)
    target.Flags.Assign(target.Flags | ITERAND_FORWARD);
  if (!(target.Iteration == Iteration))
    Forward(target);
  if (Iteration && Iteration.Value()->Source)
    Iteration->Move(target, steps);
  else
    target = Iterand();
}

template <typename T> void Iterand<T>::Advance(Structure::Iteration<T>* iteration) {
  if (iteration && iteration->Source)
    iteration->Move(*this, 1);
  else
    Assign(static_cast<Generic::Variant<T>*>(nullptr));
}

template <typename T> void Iterand<T>::Clear() { *this = Iterand(); }

template <typename T> T& Iterand<T>::Missing() const {
  SORREL_ASSERT_TEXT(false, "(Type==TYPE_KIND && Union.Kind != 0)||(Type==TYPE_VARIANT && Union.Variant != 0)");
  return NullElement<T>();
}

template <typename T> Structure::Policy::Base<T>* Iterand<T>::PolicyOf() const {
  return Iteration ? Iteration.Value()->Policy.Value() : nullptr;
}

template <typename T> void Iterand<T>::DisposeElement(int action) {
  if (Pointer() == nullptr)
    return;
  T& element = Reference();
  if (action == DISPOSE_RELEASE)
    Generic::Release(element);
  else if (action == DISPOSE_DESTROY)
    Generic::Destroy(element);
  else if (action == DISPOSE_CONTAINER) {
    if (Structure::Policy::Base<T>* policy = PolicyOf())
      policy->DisposePart->Dispose(element);
  }
}

template <typename T> void Iterand<T>::FreeHolder(Structure::Policy::Base<T>* policy) {
  if (Type != TYPE_VARIANT || !Union.Variant || !policy)
    return;
  // The storage begins at the most derived object, which need not be where
  // its Variant part lies.
  void* storage = dynamic_cast<void*>(Union.Variant);
  Union.Variant->~Variant();
  policy->AllocatePart->Deallocate(storage);
  Union.Variant = nullptr;
}

template <typename T> void Iterand<T>::IterandCounted::Release(Iterand<T>& iterand) {
  if (iterand.Pointer() == nullptr)
    return;
  // The copy is this proxy's own, whatever the mark says about its element.
  iterand.DisposeElement(this->Action);
  if (iterand.Type == TYPE_KIND)
    delete iterand.Union.Kind;
  else if (iterand.Type == TYPE_VARIANT)
    delete iterand.Union.Variant;
  else
    return;
  iterand.Union.Kind = nullptr;
  iterand.Flags.Assign(0);
  iterand.Type = TYPE_NONE;
}

template <typename T> void Iterand<T>::IterandDisposable::Release(Iterand<T>& iterand) {
  const int action = this->Action;
  if (action != DISPOSE_RELEASE && action != DISPOSE_DESTROY && action != DISPOSE_CONTAINER)
    return;
  Iterable<T>* container = iterand.Iteration ? iterand.Iteration.Value()->Source.Value() : nullptr;
  if (!container) {
    iterand.DisposeElement(action);
    iterand.FreeHolder(iterand.PolicyOf());
    return;
  }
  // The container's operations see an Iterand without a pending disposal.
  IterandProxy* proxy = std::exchange(iterand.Proxy, nullptr);
  if (action == DISPOSE_RELEASE)
    container->Release(iterand);
  else if (action == DISPOSE_DESTROY)
    container->Destroy(iterand);
  else
    container->Dispose(iterand);
  iterand.Proxy = proxy;
}

// Iteration ------------------------------------------------------------------

template <typename T> Iteration<T>::Iteration(Iterable<T>* container) {
  if (!container)
    return;
  container->Open();
  Source.Assign(container->Self);
  if (container->Prototype)
    Policy.Assign(container->Prototype.Value()->Policy);
}

template <typename T> void Iteration<T>::Forward(Iterand<T>& iterand) {
  if (Iterable<T>* container = Source.Value())
    iterand = container->Forward();
}

template <typename T> void Iteration<T>::Reverse(Iterand<T>& iterand) {
  if (Iterable<T>* container = Source.Value())
    iterand = container->Reverse();
}

template <typename T> void Iteration<T>::Move(Iterand<T>& iterand, int steps) {
  if (iterand.Direction() == 0)
    iterand.SetDirection(1);
  Iterable<T>* container = Source.Value();
  if (!container) {
    iterand.Flags.Assign(iterand.Flags | ITERAND_GONE);
    return;
  }
  Iterand<T> fresh = container->Iterate();
  // This iteration may go with the holder the Iterand lets go of here: touch
  // nothing of it afterwards.
  iterand.Iteration.Assign(fresh.Iteration);
  if (iterand.Iteration)
    iterand.Iteration->Move(iterand, steps);
}

// Iterable -------------------------------------------------------------------

template <typename T> Iterable<T>::Iterable(Structure::Policy::Base<T>* policy) {
  Self.Assign(this);
  Prototype.Assign(new Structure::Iteration<T>(this));
  Prototype->Policy.Assign(policy);
}

template <typename T>
Iterable<T>::Iterable(Maker make, int order, int compare, int dispose, int allocate)
    : Make(make), Options{int16_t(order), int16_t(compare), int16_t(dispose), int16_t(allocate)} {}

template <typename T> void Iterable<T>::OpenNow() {
  // Self first: the prototype's constructor asks again and must find the
  // container open.
  Self.Assign(this);
  Prototype.Assign(new Structure::Iteration<T>(this));
  Prototype->Policy.Assign(Make(Options[PART_ORDER], Options[PART_COMPARE], Options[PART_DISPOSE],
                                Options[PART_ALLOCATE]));
}

template <typename T> int Iterable<T>::Option(Part part) const {
  Structure::Iteration<T>* prototype = Prototype.Value();
  Structure::Policy::Base<T>* policy = prototype ? prototype->Policy.Value() : nullptr;
  if (!policy)
    return Options[part];
  switch (part) {
  case PART_ORDER:
    return policy->OrderPart->Option;
  case PART_COMPARE:
    return policy->ComparePart->Option;
  case PART_DISPOSE:
    return policy->DisposePart->Option;
  default:
    return policy->AllocatePart->Option;
  }
}

template <typename T> void Iterable<T>::SetOption(Part part, int value) {
  Structure::Iteration<T>* prototype = Prototype.Value();
  Structure::Policy::Base<T>* policy = prototype ? prototype->Policy.Value() : nullptr;
  const auto option = static_cast<int16_t>(value);
  if (!policy)
    Options[part] = option;
  else if (part == PART_ORDER)
    policy->OrderPart->Option = option;
  else if (part == PART_COMPARE)
    policy->ComparePart->Option = option;
  else if (part == PART_DISPOSE)
    policy->DisposePart->Option = option;
  else
    policy->AllocatePart->Option = option;
}

template <typename T> Iterable<T>::~Iterable() {
  if (Self.Value() == this)
    Self.Assign(nullptr);
}

template <typename T> void Iterable<T>::Handle() {
  // A container that never opened has no iteration to cut off.
  if (Self.Value() != this)
    return;
  Self.Assign(nullptr);
  Self = Generic::Weak<Iterable<T>*>(this);
  Prototype->Source.Assign(Self);
}

template <typename T> Iterand<T> Iterable<T>::Between(Iterand<T>&, Iterand<T>&) { return Iterand<T>(); }

template <typename T> Iterand<T> Iterable<T>::Range(int, int) { return Iterand<T>(); }

template <typename T> bool Iterable<T>::Owns(const Iterand<T>& iterand) const {
  Structure::Iteration<T>* iteration = iterand.Iteration.Value();
  if (!iteration)
    return false;
  if (iteration == Prototype.Value())
    return true;
  Iterable<T>* source = iteration->Source.Value();
  return source && source->InstanceOf(static_cast<const System::Kind&>(*this));
}

template <typename T> bool Iterable<T>::CanAccess(Iterand<T>&, int) { return true; }

template <typename T> bool Iterable<T>::CanDetach(Iterand<T>&, int) { return false; }

template <typename T> bool Iterable<T>::Access(Iterand<T>& iterand, void*& address) {
  address = nullptr;
  if ((iterand.Flags & ITERAND_ACCESS) == 0 && !Owns(iterand))
    return false;
  address = iterand.Pointer();
  return true;
}

template <typename T> void* Iterable<T>::Access(Iterand<T>& iterand) {
  void* address = nullptr;
  Access(iterand, address);
  return address;
}

template <typename T> bool Iterable<T>::Detach(Iterand<T>& iterand, void*& address) {
  address = nullptr;
  // A counted copy owns a heap element, not a holder any container made.
  if (dynamic_cast<typename Iterand<T>::IterandCounted*>(iterand.Proxy))
    return false;
  if ((iterand.Flags & ITERAND_DETACH) != 0 && iterand.Type == TYPE_VARIANT) {
    address = iterand.Pointer();
    return true;
  }
  if (!iterand.Proxy || !Owns(iterand) || iterand.Proxy->Action == 0)
    return false;
  address = iterand.Pointer();
  iterand.Proxy->Action = 0;
  return true;
}

template <typename T> void* Iterable<T>::Detach(Iterand<T>& iterand) {
  void* address = nullptr;
  Detach(iterand, address);
  return address;
}

template <typename T> void* Iterable<T>::Allocate(int size) { return Rules().AllocatePart->Allocate(size); }

template <typename T> void Iterable<T>::Deallocate(void* storage) { Rules().AllocatePart->Deallocate(storage); }

template <typename T> int Iterable<T>::Compare(Iterand<T>& left, Iterand<T>& right, int mode) {
  return Rules().ComparePart->Compare(left.Reference(), right.Reference(), mode);
}

template <typename T> int Iterable<T>::Compare(const T& left, const T& right, int mode) {
  return Rules().ComparePart->Compare(left, right, mode);
}

template <typename T> void Iterable<T>::Dispose(Iterand<T>& iterand) {
  Rules().DisposePart->Dispose(iterand.Reference());
}

template <typename T> void Iterable<T>::Release(Iterand<T>& iterand) {
  if (iterand.Proxy)
    return;
  Generic::Release(iterand.Reference());
  iterand.FreeHolder(&Rules());
}

template <typename T> void Iterable<T>::Destroy(Iterand<T>& iterand) {
  if (iterand.Proxy)
    return;
  Generic::Destroy(iterand.Reference());
  iterand.FreeHolder(&Rules());
}

template <typename T> Iterand<T> Iterable<T>::Forward() {
  Iterand<T> iterand = Iterate();
  if (iterand.Iteration)
    iterand.Iteration->Forward(iterand);
  return iterand;
}

template <typename T> Iterand<T> Iterable<T>::Reverse() {
  Iterand<T> iterand = Iterate();
  if (iterand.Iteration)
    iterand.Iteration->Reverse(iterand);
  return iterand;
}

} // namespace Sorrel::Structure
