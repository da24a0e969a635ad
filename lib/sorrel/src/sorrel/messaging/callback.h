#pragma once

// A stored call: a plain function, or a member function together with the
// object to call it on, kept as a small value and invoked later.
//
//   Callback<int, int> twice(&Twice);                    // plain function
//   Callback<void, Event&> hook(&window, &Window::OnEvent); // member function
//   if (hook.IsSet())
//     hook.Call(event);
//
// The record is a plain value: copying it (even byte by byte) gives a callback
// that calls the same function on the same object. Callbacks are not compared.
//
// Each callback carries a trampoline typed for its target, which turns the
// stored bytes back into the function or member-function pointer they came
// from and calls it. A member is called on the object plus the adjustment to
// the member's class, so virtual members dispatch to their overrides. The
// adjustment is taken from the object given, so a member of a virtual base is
// reached too, on that object.

#include "sorrel/system/console.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Sorrel::Messaging {

// How a callback reaches its function. Types 4 and 5 name the member calls
// that walk a virtual-base table; nothing builds them here, and a record that
// carries them is called like CALL_TYPE_MEMBER_OFFSET.
enum CallType : uint8_t {
  CALL_TYPE_EMPTY = 0,
  CALL_TYPE_FUNCTION = 1,
  CALL_TYPE_MEMBER = 2,
  CALL_TYPE_MEMBER_OFFSET = 3,
  CALL_TYPE_MEMBER_VIRTUAL = 4,
  CALL_TYPE_MEMBER_GENERAL = 5,
};

template <typename Result, typename... Arguments> class Callback {
public:
  using Function = Result (*)(Arguments...);

  // Empty: not set, and calling it returns Result's default value.
  Callback() { Clear(); }

  // Calls the plain function (type CALL_TYPE_FUNCTION); a null function gives
  // a callback that is not set.
  Callback(Function function) {
    Initialise(CALL_TYPE_FUNCTION, 1, nullptr);
    if (function != nullptr) {
      Store(function);
      Invoke = &CallFunction;
    }
  }

  // Calls the member on the object. Class, the class of the member pointer,
  // is the object's class or one of its bases. The type is CALL_TYPE_MEMBER
  // when the member's own object starts where the object does, and
  // CALL_TYPE_MEMBER_OFFSET (length 2) when the call needs a this-adjustment:
  // for a member of a second or virtual base, also when its pointer was
  // converted to a derived class before it was given
  // (`int (Derived::*member)() = &SecondBase::Get;`).
  template <typename Object, typename Class>
  Callback(Object* that, Result (Class::*member)(Arguments...)) {
    using Member = Result (Class::*)(Arguments...);
    static_assert(sizeof(Member) == sizeof(Pointer),
                  "a member-function pointer is a code word and an adjustment");
    // The distance from the object to Class, taken with the compiler's own
    // derived-to-base conversion (a null object has none), and from there to
    // the member's own object, which the member pointer carries.
    const uintptr_t base = reinterpret_cast<uintptr_t>(static_cast<Class*>(that));
    const intptr_t adjustment = static_cast<intptr_t>(base - reinterpret_cast<uintptr_t>(that)) +
                                MemberAdjustment(member);
    if (adjustment != 0)
      Initialise(CALL_TYPE_MEMBER_OFFSET, 2, that);
    else
      Initialise(CALL_TYPE_MEMBER, 1, that);
    Adjustment = adjustment;
    if (member != nullptr) {
      Store(member);
      Invoke = &CallMember<Class>;
    }
  }

  // Empties the record: type 0, length 0, no object, no function.
  void Clear() {
    static_assert(std::is_trivially_copyable_v<Callback>, "a callback is copied as a whole");
    Initialise(CALL_TYPE_EMPTY, 0, nullptr);
  }

  // Sets type, length and object and drops the stored function.
  void Initialise(uint8_t type, uint8_t length, void* that) {
    Type = type;
    Length = length;
    That = that;
    std::memset(Pointer, 0, sizeof(Pointer));
    Adjustment = 0;
    Invoke = nullptr;
  }

  // True when the callback has a type and a function to call.
  bool IsSet() const { return Type != CALL_TYPE_EMPTY && Invoke != nullptr; }

  // Calls the stored function with the arguments and returns its result. An
  // empty callback, or a member callback without an object, fails its
  // assertions and returns Result's default value without calling anything.
  Result Call(Arguments... arguments) const {
    SORREL_ASSERT(Type != 0);
    SORREL_ASSERT(Type == CALL_TYPE_FUNCTION || That != 0);
    if (Type == CALL_TYPE_EMPTY || Invoke == nullptr ||
        (Type != CALL_TYPE_FUNCTION && That == nullptr))
      return Result();
    void* object = That;
    if (Type != CALL_TYPE_FUNCTION)
      object = static_cast<char*>(That) + Adjustment;
    return Invoke(object, Pointer, std::forward<Arguments>(arguments)...);
  }

  // The call type (CallType); CALL_TYPE_EMPTY when empty.
  uint8_t Type;
  // How many words of the stored function were filled: 1 for a plain function
  // or an unadjusted member, 2 for an adjusted member; 0 when empty.
  uint8_t Length;
  // The object a member function is called on; null for a plain function.
  void* That;
  // The bytes of the stored function or member-function pointer.
  alignas(void*) unsigned char Pointer[2 * sizeof(void*)];
  // Bytes added to That to reach the class that declares the member; 0 for a
  // plain function or an unadjusted member.
  intptr_t Adjustment;

private:
  using Trampoline = Result (*)(void* that, const unsigned char* pointer, Arguments&&... arguments);

  template <typename Target> void Store(Target target) {
    static_assert(sizeof(Target) <= sizeof(Pointer));
    std::memcpy(Pointer, &target, sizeof(Target));
  }

  template <typename Target> static Target Load(const unsigned char* pointer) {
    Target target;
    std::memcpy(&target, pointer, sizeof(Target));
    return target;
  }

  // The this-adjustment a member-function pointer carries: its second word,
  // as the x86-64 C++ ABI lays it out (the first is the code address, or the
  // place in the virtual table).
  template <typename Member> static intptr_t MemberAdjustment(Member member) {
    intptr_t words[2];
    std::memcpy(words, &member, sizeof(words));
    return words[1];
  }

  static Result CallFunction(void*, const unsigned char* pointer, Arguments&&... arguments) {
    return Load<Function>(pointer)(std::forward<Arguments>(arguments)...);
  }

  // Called with the member's own object: the object plus the adjustment.
  // The member pointer picks the function for the Class object it was made
  // for (dispatching a virtual member), and the function is called with the
  // member's own object, which is what the member pointer would pass it. A
  // call through the member pointer itself would have the sanitizer check
  // that adjusted object as a Class, which it is not when the member was
  // converted from a base; taking the function out of the bound member
  // pointer is the compiler's documented way around it.
  template <typename Class>
  static Result CallMember(void* object, const unsigned char* pointer, Arguments&&... arguments) {
    using Member = Result (Class::*)(Arguments...);
    const auto member = Load<Member>(pointer);
    auto* owner = reinterpret_cast<Class*>(static_cast<char*>(object) - MemberAdjustment(member));
#if defined(__clang__)
    // clang cannot take the function out of a bound member pointer.
    return (owner->*member)(std::forward<Arguments>(arguments)...);
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    using Function = Result (*)(void*, Arguments...);
    const auto function = (Function)(owner->*member);
#pragma GCC diagnostic pop
    return function(object, std::forward<Arguments>(arguments)...);
#endif
  }

  Trampoline Invoke;
};

} // namespace Sorrel::Messaging
