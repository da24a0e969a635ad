#pragma once

// Counted 8-bit text: a pointer to the first character and a number of
// characters, with no terminator required.
//
// Sequence carries the read-only operations every text type shares; Substring
// is the concrete view that refers to characters someone else owns (a String,
// a literal, a buffer) and never frees them. String (sorrel/system/string.h)
// derives from Substring and adds ownership.
//
// The index rule. Every operation that takes an index accepts -Size..Size: a
// negative index counts from the end (-1 is the last character), and Size is
// the place after the last character. An index outside that range is left as
// it is and the operation treats it as invalid, as each entry says.
//
// Caseless comparisons fold only the ASCII letters 'A'..'Z'.

#include "sorrel/system/object.h"
#include "sorrel/system/sequences.h"

#include <cstdint>

namespace Sorrel::System {

class Regex;
class Substring;

class Sequence : public Object, public Sequences {
public:
  // The text family's identity, shared by every text type that does not
  // answer its own.
  static const Identity Family;

  // The first character; null for no text.
  char* Data = nullptr;
  // The number of characters; never negative in a sound sequence.
  int Size = 0;

  Sequence() = default;
  // Neither form copies characters. Text that will be written through the
  // sequence must be writable.
  Sequence(const char* data, int size) : Data(const_cast<char*>(data)), Size(size) {}
  // Measures a zero-terminated text; null gives Size 0.
  Sequence(const char* text) : Sequence(text, Length(text)) {}
  // Copies the other's Data and Size, not its characters.
  Sequence(const Sequence&) = default;
  Sequence& operator=(const Sequence&) = default;
  ~Sequence() override = 0;

  const Identity& Identify() const override;

  // Applies the index rule: a valid negative index is replaced by index +
  // Size. True when the index is valid, that is 0..Size afterwards.
  bool Resolve(int& index) const;

  // True when Data is null or Size is 0; asserts "Size >= 0".
  bool IsEmpty() const;
  bool IsNull() const { return Data == nullptr; }
  // True when these characters lie inside (data, size).
  bool IsWithin(const char* data, int size) const;
  bool IsWithin(const Sequence& sequence) const { return IsWithin(sequence.Data, sequence.Size); }

  // The character at an index; an index outside 0..Size-1 asserts and gives 0.
  char CharAt(int index) const;
  // Data + index; an index outside 0..Size asserts and gives null.
  char* PointerAt(int index) const;
  // Data + index, or null for an invalid index, without an assertion.
  char* PointerAtOrNull(int index) const;

  // The text as a number (sorrel/system/sequences.h): signed 64-bit in a
  // radix, a real, or decimal.
  int64_t Integer(int radix = 10) const { return Sequences::Integer(radix, Data, Size); }
  double Real() const { return Sequences::Real(Data, Size); }
  int64_t Decimal() const { return Sequences::Decimal(Data, Size); }

  // True when the text is exactly the one character.
  bool Is(char character, bool caseless = false) const;
  // True when the text equals the given one.
  bool Is(const char* text, bool caseless = false) const;
  bool Is(const Sequence& sequence, bool caseless = false) const;

  // Equality of the whole text with (data, size).
  bool Equals(const char* data, int size, bool caseless = false) const {
    return Sequences::Equals(Data, Size, data, size, caseless);
  }

  // False for an empty text and for a pattern longer than the text; true for
  // an empty pattern on any other text.
  bool StartsWith(const char* data, int size, bool caseless = false) const;
  bool StartsWith(const char* text, bool caseless = false) const;
  bool StartsWith(const Sequence& sequence, bool caseless = false) const;
  bool StartsWith(char character, bool caseless = false) const;
  bool EndsWith(const char* data, int size, bool caseless = false) const;
  bool EndsWith(const char* text, bool caseless = false) const;
  bool EndsWith(const Sequence& sequence, bool caseless = false) const;
  bool EndsWith(char character, bool caseless = false) const;

  // True when the text holds the pattern; false without Data and for an
  // empty pattern.
  bool Contains(const char* data, int size, bool caseless = false) const;
  bool Contains(const char* text, bool caseless = false) const;
  bool Contains(const Sequence& sequence, bool caseless = false) const;

  // Searches. Each gives the index of the occurrence from Data, or -1.

  // The first occurrence that starts at or after a valid index.
  virtual int IndexOf(int index, const char* data, int size, bool caseless = false) const;
  int IndexOf(int index, const char* text, bool caseless = false) const;
  int IndexOf(int index, const Sequence& sequence, bool caseless = false) const;
  int IndexOf(const char* data, int size, bool caseless = false) const;
  int IndexOf(const char* text, bool caseless = false) const;
  int IndexOf(const Sequence& sequence, bool caseless = false) const;
  int IndexOf(int index, char character, bool caseless = false) const;
  int IndexOf(char character, bool caseless = false) const;

  // The last occurrence that ends at or before the index. An index that is
  // still negative after the index rule gives -1; one past Size searches the
  // whole text.
  virtual int LastIndexOf(int index, const char* data, int size, bool caseless = false) const;
  int LastIndexOf(int index, const char* text, bool caseless = false) const;
  int LastIndexOf(int index, const Sequence& sequence, bool caseless = false) const;
  int LastIndexOf(const char* data, int size, bool caseless = false) const;
  int LastIndexOf(const char* text, bool caseless = false) const;
  int LastIndexOf(const Sequence& sequence, bool caseless = false) const;
  // The last match at or before min(index, Size - 1).
  int LastIndexOf(int index, char character, bool caseless = false) const;
  int LastIndexOf(char character, bool caseless = false) const;

  // Regular-expression search (sorrel/system/regex.h): the first match of a
  // pattern, or of a Regex, in the characters from an index on, as its index
  // from Data; -1 when there is none and for an invalid index. The pattern is
  // compiled anew on every call.
  int Match(int index, const char* data, int size) const;
  int Match(int index, Regex& regex) const;

  // Slices: views of these characters, nothing copied.

  // From a valid index to the end; empty for an invalid one.
  Substring Slice(int from) const;
  // From `from` up to min(to, Size) after the index rule (validity ignored);
  // empty unless 0 <= from < Size and from < to.
  Substring Slice(int from, int to) const;
  // The characters before the index; empty for an index still negative.
  Substring Before(int index) const;
  // The characters after the one at a valid index.
  Substring After(int index) const;
  // The characters after the first occurrence, at or after the index, of a
  // text (exact); empty when there is none.
  Substring After(int index, const char* data, int size) const;
  Substring After(const char* text) const;
  Substring After(const Sequence& sequence) const;

  // Reverses the characters in place. A Substring writes into the characters
  // it refers to, which must be writable; a String takes its own copy first.
  virtual Sequence& Reverse();

  // Mode COMPARE_CASELESS or COMPARE_EXACT compares the texts; other modes
  // are false unless it is the same object. An object that is not text of
  // this object's family gives false after the bare error line
  // "Sequence::Equals - ERROR: Invalid object type for equality.\n".
  bool Equals(const Object& object, int mode) const override;
  // Modes COMPARE_CASELESS and COMPARE_EXACT order the texts by their common
  // prefix, then by size; other modes give the order of the two addresses
  // (-1, 0, +1). An object outside the text family gives 0x80000001 (the
  // smallest int plus one) after an error line.
  int Compare(const Object& object, int mode) const override;
  // The hash of the characters (Sequences::Hash).
  int Hash() const override;

  using Object::Print;
  // Appends the characters.
  String& Print(String& string) const override;
};

// A view of characters owned by someone else. Its own editing operations only
// move Data and Size; the characters are never written (Reverse apart) and
// never freed.
class Substring : public Sequence {
public:
  Substring() = default;
  Substring(const char* data, int size) : Sequence(data, size) {}
  Substring(const char* text) : Sequence(text) {}
  Substring(const Sequence& sequence) : Sequence(sequence) {}
  Substring(const Substring&) = default;
  Substring& operator=(const Substring&) = default;
  ~Substring() override = default;

  // Makes the view refer to other characters.
  Substring& Assign(const char* data, int size);
  Substring& Assign(const Sequence& sequence) { return Assign(sequence.Data, sequence.Size); }
  Substring& Construct(const Sequence& sequence) { return Assign(sequence.Data, sequence.Size); }

  // True: a view never owns its characters.
  virtual bool IsConstant() const { return true; }

  // Widens the view by n characters to the left (Data moves back); a
  // negative n cuts from the front.
  Substring& Left(int n);
  // Widens the view by n characters to the right; a negative n cuts from the
  // end.
  Substring& Right(int n);

  // Cut n characters from the front, the end, or both, for a non-empty view
  // and n > 0; never more than there are.
  Substring& TrimLeft(int n);
  Substring& TrimRight(int n);
  Substring& Trim(int n);

  // Drop the leading, the trailing, or both, characters that occur in a set
  // (exact comparison).
  Substring& TrimLeft(const char* set, int setSize);
  Substring& TrimRight(const char* set, int setSize);
  Substring& Trim(const char* set, int setSize);
  Substring& Trim(const char* set) { return Trim(set, Length(set)); }
};

} // namespace Sorrel::System
