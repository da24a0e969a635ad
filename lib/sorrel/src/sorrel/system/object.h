#pragma once

// The object model: the interfaces that text types, containers and most other
// classes derive from, the comparison modes every Equals and Compare takes,
// and the small option word Flags.

#include <cstdint>

namespace Sorrel::System {

class String;

// Comparison modes, the `mode` argument of every Equals and Compare.
// Text is compared with ASCII letters folded.
inline constexpr int COMPARE_CASELESS = 0;
// Text is compared byte for byte.
inline constexpr int COMPARE_EXACT = 1;
// Objects are compared as instances, by address. Text types treat every mode
// other than the two above this way.
inline constexpr int COMPARE_IDENTITY = 2;
// Inside containers: the mode the container was made with, put in its place
// before any element is compared.
inline constexpr int COMPARE_DEFAULT = 4;

// The run-time identity of a class family. It has no state: each family owns
// exactly one static Identity, conventionally the static member `Family`, and
// identities are the same only when they are the same object.
class Identity {
public:
  constexpr Identity() = default;
  Identity(const Identity&) = delete;
  Identity& operator=(const Identity&) = delete;
};

// Run-time identity and instance tests.
class Kind {
public:
  virtual ~Kind() = default;

  // The identity of this object's family.
  virtual const Identity& Identify() const = 0;

  // True when both objects belong to the same family.
  virtual bool InstanceOf(const Kind& kind) const { return &Identify() == &kind.Identify(); }

  // True when this object belongs to the family of `identity`. A class that
  // belongs to more than one family (a kind of path is also text) overrides
  // this form to answer true for the identities of its bases as well; it then
  // needs `using Base::InstanceOf;` to keep the other forms visible.
  virtual bool InstanceOf(const Identity& identity) const { return &Identify() == &identity; }
};

// Printing into text.
class Printable {
public:
  virtual ~Printable() = default;

  // Appends a text form of the object to `string` and returns `string`.
  virtual String& Print(String& string) const = 0;

  // The text form as a zero-terminated text in the calling thread's Printer
  // ring (sorrel/system/printer.h), valid until later loads wrap the ring over
  // it: use it at once, typically as a "%s" argument of a log line. Null, after
  // the Printer's error line, when the text is longer than Printer::Largest.
  virtual const char* Print() const;
};

// Marks the types whose Equals and Compare take a comparison mode.
class Comparable {};

// Giving up what an object holds.
class Disposable {
public:
  virtual ~Disposable() = default;

  // Gives up what the object holds without necessarily freeing storage that
  // others may still use (a String keeps its buffer and empties it).
  virtual void Release() = 0;

  // Frees what the object holds.
  virtual void Destroy() = 0;
};

// The common base: identity, equality, order, hash and printing based on the
// object's address. Derived classes override what their values give meaning
// to.
class Object : public Kind, public Printable, public Comparable {
public:
  static const Identity Family;

  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
  ~Object() override = default;

  const Identity& Identify() const override;

  using Kind::InstanceOf;
  // True when this object answers the identity of `object`'s family.
  virtual bool InstanceOf(const Object& object) const;

  // True for the same object in every mode; false for another object in
  // COMPARE_IDENTITY; in other modes, whether Compare gives 0.
  virtual bool Equals(const Object& object, int mode) const;

  // The order of the two addresses: -1, 0 or +1. The mode is ignored.
  virtual int Compare(const Object& object, int mode) const;

  // A hash of the low 32 bits of the object's address, stable for the
  // object's lifetime.
  virtual int Hash() const;

  using Printable::Print;
  // Appends '[', the full address in upper-case hexadecimal (16 digits) and
  // ']'.
  String& Print(String& string) const override;
};

// An option word of `Word` bits (8 and 16 are in use), cleared on
// construction.
template <typename Word> class Flags {
public:
  constexpr Flags() = default;

  constexpr void Assign(Word value) { Bits = value; }
  constexpr operator Word() const { return Bits; }

  // True when the word shares a bit with `mask` or equals it, so a mask of 0
  // matches only a clear word.
  constexpr bool Is(Word mask) const { return (Bits & mask) != 0 || Bits == mask; }

private:
  Word Bits = 0;
};

} // namespace Sorrel::System
