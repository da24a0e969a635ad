#pragma once

// String: counted text that can own its characters.
//
// A String is in one of three states:
//  - empty: Data null, Size 0, Allocated 0;
//  - owned: Allocated > 0; Data is a heap buffer of Allocated bytes,
//    Size < Allocated, and Data[Size] is a zero byte after every operation;
//  - referring: Allocated 0 and Data not null; the characters belong to
//    someone else, need not be terminated, and are never written or freed.
// Every operation that changes characters first takes its own copy of
// referred ones (Detach).
//
// Copies are deep: copying or assigning a String copies its characters.
// Superstring is the type of temporaries (concatenations, formatted text): a
// String or Superstring built from a Superstring, or a String given one to
// Append to an empty text, takes its buffer over instead of copying it, so
//   String path = directory + "/" + name;
// copies the characters of `directory` once and then only appends.
//
// Growth: a String that must grow by n characters and lacks the room gets a
// capacity of 1.25 x Size + n (truncated) plus the terminator; Allocate(0)
// grows the capacity itself by 1.25. The fraction comes from the virtual
// Increment, so a derived class may grow differently.
//
// Operations that take characters accept characters that lie inside the
// String's own buffer (a slice of itself): they copy them aside before the
// buffer can move.
//
// Misuse (a null text with a size, an index out of range) writes an
// assertion line and the operation goes on as its entry says.

#include "sorrel/system/sequence.h"

#include <climits>
#include <typeinfo>
#include <utility>

namespace Sorrel::System {

class Superstring;

class String : public Substring, public virtual Disposable {
public:
  // The largest Size a String can hold; one more byte holds the terminator.
  static constexpr int Largest = INT_MAX - 1;

  // The size of the owned buffer, terminator included; 0 when nothing is
  // owned.
  int Allocated = 0;

  String() = default;
  // Copies of the characters. A null text gives the empty String.
  String(const char* text);
  String(const char* data, int size);
  String(const Sequence& sequence);
  String(const String& string);
  // The characters from `from` to the end, or from `from` up to `to`, clipped
  // to the text; a negative from counts as 0.
  String(const Sequence& sequence, int from);
  String(const Sequence& sequence, int from, int to);
  // Take the other's buffer over and leave it empty.
  String(String&& string) noexcept;
  String(Superstring&& string) noexcept;
  String(Superstring& string) noexcept;
  // The one character, or the decimal ("%d"), "%f" or "%g" text of a number.
  explicit String(char character);
  explicit String(int number);
  explicit String(long number);
  explicit String(long long number);
  explicit String(double number);
  explicit String(float number);
  String(bool) = delete;
  ~String() override;

  String& operator=(const String& string);
  String& operator=(const Sequence& sequence);
  String& operator=(const char* text);
  String& operator=(String&& string) noexcept;
  String& operator=(Superstring&& string) noexcept;
  String& operator=(Superstring& string) noexcept;

  // True when nothing is owned (Allocated 0): the characters may not be
  // written.
  bool IsConstant() const override { return Allocated == 0; }

  // The String whose buffer holds these characters, which edits of this
  // String may move or free: the String itself. A view that is edited inside
  // another String's buffer (a sub-path of a Path) answers that String.
  // Characters handed to an edit that lie in that buffer are copied aside
  // first, and such a view never takes a buffer over (Acquire copies).
  virtual const String& Storage() const { return *this; }

  // Storage. Derived classes that keep views into the buffer override these.

  // Refers to (data, size) without copying; Allocated becomes 0 and an owned
  // buffer is freed. When the String owns a buffer that the range overlaps,
  // or the range adjoins its characters, the String stays as it was (and
  // asserts "data+size <= Data || data >= Data+Size" when the range overlaps
  // the characters).
  virtual String& Assign(const char* data, int size);
  // The (data, size) form with the sequence's fields: the characters must
  // outlive the reference.
  String& Assign(const Sequence& sequence) { return Assign(sequence.Data, sequence.Size); }
  // The growth fraction, 0.25.
  virtual float Increment() const { return 0.25f; }
  // factor x base, truncated and kept within 0..Largest: the arithmetic of
  // every growth step, and of the room formatting starts with.
  static int Scale(float factor, int base);
  // The characters that fit before the buffer must grow: Allocated - Size - 1.
  virtual int Remaining() const { return Allocated - Size - 1; }
  // Replaces the buffer by one of amount + 1 bytes that holds the text (every
  // call reallocates). An amount of 0 grows: to 1.25 x Allocated, or to
  // max(Size, 1) when nothing is owned. An amount below Size becomes Size.
  virtual void Allocate(int amount);
  // Makes room for amount more characters: nothing when Remaining suffices,
  // else a capacity of 1.25 x Size + amount. Reserve(0) fits the buffer to
  // the text; a negative amount grows the capacity by -amount.
  virtual void Reserve(int amount);
  // A positive amount opens that many characters at the front (their
  // content is unset); a negative one removes that many from the front.
  virtual void Left(int amount);
  // A positive amount adds that many characters at the end (unset); a
  // negative one cuts that many from the end.
  virtual void Right(int amount);
  // Sets Size, owning the characters afterwards; added characters are unset.
  // A negative amount logs "String::Resize - Cannot resize a negative
  // amount.\n", asserts "amount >= 0" and changes nothing.
  virtual void Resize(int amount);
  // Writes the zero byte after an owned text; never writes referred text.
  virtual void Terminate();
  // Empties the text (Release).
  virtual void Erase();

  // Keeps an owned buffer, with Size 0 and terminated; drops referred text.
  void Release() override;
  // Frees an owned buffer; the String becomes empty.
  void Destroy() override;

  // Takes over the other's Data, Size and Allocated and leaves it empty. A
  // String whose own buffer the other's characters overlap (the String
  // itself among them) asserts and both stay as they were.
  String& Acquire(String& string);
  // Take over a heap block obtained with new[]: (data, size) or the
  // sequence's (Data, Size), counted in bytes. The block holds size - 1
  // characters and the terminator's place, so Allocated becomes size; the
  // source is cleared. A null block of size 0 empties the String. A block that
  // lies in the String's own buffer (asserting when it overlaps the
  // characters), or a block with no room for the terminator (asserting), is
  // refused and both stay as they were. A sequence that is a String hands its
  // buffer over as above.
  String& Acquire(char*& data, int& size);
  String& Acquire(Sequence& sequence);

  // Turns referred characters into an owned copy (when IsConstant).
  String& Detach();

  // Replace the text by a copy of the characters. Characters that lie inside
  // the String's own buffer are copied aside first. Null data empties the
  // String and frees its buffer.
  String& Construct(const char* data, int size);
  String& Construct(const Sequence& sequence) { return Construct(sequence.Data, sequence.Size); }
  String& Construct(const char* text) { return Construct(text, Length(text)); }
  String& Construct(char character) { return Construct(&character, 1); }
  String& Construct(int number);
  String& Construct(long number);
  String& Construct(long long number);
  String& Construct(double number);
  String& Construct(float number);
  String& Construct(bool) = delete;

  using Sequence::Print;
  // The text zero-terminated: Data itself when the String owns a terminated
  // buffer, else a copy in the Printer ring; null without Data.
  const char* Print() const override;

  // Reverses the characters, taking its own copy of referred ones first.
  String& Reverse() override;

  // Formatting.

  // Replaces the text by the printf-style formatted text.
  String& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Appends the printf-style formatted text.
  String& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Insertion. Each inserts at an index by the index rule; an index outside
  // -Size..Size asserts "index >=0 && index <= Size" and inserts nothing.
  // Null data or a negative size asserts and inserts nothing.

  String& Insert(const char* data, int size, int index);
  String& Insert(const Sequence& sequence, int index) {
    return Insert(sequence.Data, sequence.Size, index);
  }
  String& Insert(const char* text, int index) { return Insert(text, Length(text), index); }
  String& Insert(char character, int index) { return Insert(&character, 1, index); }
  // Numbers insert their decimal text, the "%f" text of a double, or the
  // "%g" text of a float.
  String& Insert(short number, int index);
  String& Insert(int number, int index);
  String& Insert(long number, int index);
  String& Insert(long long number, int index);
  String& Insert(double number, int index);
  String& Insert(float number, int index);
  String& Insert(bool, int) = delete;

  String& Append(const char* data, int size) { return Insert(data, size, Size); }
  String& Append(const Sequence& sequence) { return Insert(sequence.Data, sequence.Size, Size); }
  // A null text appends nothing.
  String& Append(const char* text) { return Insert(text, Length(text), Size); }
  // An empty String takes the temporary's buffer over; otherwise copies.
  String& Append(Superstring&& string);
  String& Append(Superstring& string);
  // Inline while a plain String or Superstring has room; otherwise through
  // Right, which grows the buffer and which a derived class may override.
  String& Append(char character);
  String& Append(short number) { return Insert(number, Size); }
  String& Append(int number) { return Insert(number, Size); }
  String& Append(long number) { return Insert(number, Size); }
  String& Append(long long number) { return Insert(number, Size); }
  String& Append(double number) { return Insert(number, Size); }
  String& Append(float number) { return Insert(number, Size); }
  String& Append(bool) = delete;

  String& Prepend(const char* data, int size) { return Insert(data, size, 0); }
  String& Prepend(const Sequence& sequence) { return Insert(sequence.Data, sequence.Size, 0); }
  String& Prepend(const char* text) { return Insert(text, Length(text), 0); }
  String& Prepend(Superstring&& string);
  String& Prepend(Superstring& string);
  String& Prepend(char character);
  String& Prepend(short number) { return Insert(number, 0); }
  String& Prepend(int number) { return Insert(number, 0); }
  String& Prepend(long number) { return Insert(number, 0); }
  String& Prepend(long long number) { return Insert(number, 0); }
  String& Prepend(double number) { return Insert(number, 0); }
  String& Prepend(float number) { return Insert(number, 0); }
  String& Prepend(bool) = delete;

  String& operator<<(const Sequence& sequence) { return Append(sequence); }
  String& operator<<(const char* text) { return Append(text); }
  String& operator<<(char character) { return Append(character); }
  String& operator<<(int number) { return Append(number); }
  String& operator<<(long number) { return Append(number); }
  String& operator<<(long long number) { return Append(number); }
  String& operator<<(double number) { return Append(number); }
  String& operator<<(bool) = delete;

  // Replacement.

  // Replaces occurrences of the match (exact) by the replacement, from the
  // front: all of them for a limit of 0, else the first `limit`. Replaced
  // text is not searched again; an empty match replaces nothing.
  String& Replace(int limit, const char* match, int matchSize, const char* replacement,
                  int replacementSize);
  String& Replace(const char* match, const char* replacement, int limit = 0) {
    return Replace(limit, match, Length(match), replacement, Length(replacement));
  }
  String& Replace(const Sequence& match, const Sequence& replacement, int limit = 0) {
    return Replace(limit, match.Data, match.Size, replacement.Data, replacement.Size);
  }
  // Replaces the matches of a Regex (sorrel/system/regex.h), from the front:
  // all of them for a limit of 0 or less, else the first `limit`. In the
  // replacement a backslash followed by digits stands for the text of that
  // group of the match; a group number of 0, or above the pattern's groups,
  // leaves its digits, and a group without capture is empty. Any other
  // backslash is dropped. Groups are read from the text as it was before the
  // replacement, also where they lie outside their match (lookaround). The
  // Regex's match list is left empty.
  String& Replace(int limit, Regex& regex, const char* replacement, int replacementSize);
  // Overwrites occurrences of a character (all for a limit of 0). The zero
  // byte as replacement deletes them instead, runs included.
  String& Replace(int limit, char match, char replacement);
  // Replaces the characters from `from` up to `to` by (data, size); nothing
  // happens unless 0 <= from <= to <= Size.
  String& Replace(int from, int to, const char* data, int size);
  String& Replace(int from, int to, const Sequence& sequence) {
    return Replace(from, to, sequence.Data, sequence.Size);
  }

  // For each character of the set in order, every occurrence becomes the
  // character at the same index of `to` (a zero byte too), or is deleted
  // where `to` is shorter. Later set characters see the results of earlier
  // ones.
  String& Translate(const char* set, int setSize, const char* to, int toSize);
  String& Translate(const char* set, const char* to) {
    return Translate(set, Length(set), to, Length(to));
  }

  // ASCII case changes in place. Capitalise makes the first letter of every
  // run of letters upper case and the rest lower case.
  String& Uppercase();
  String& Lowercase();
  String& Capitalise();

  // Trimming. An owned String cuts characters; one that does not own its
  // characters only moves its view.

  // Cut n characters from the front, the end or both; nothing for n <= 0 or
  // n > Size.
  String& TrimLeft(int n);
  String& TrimRight(int n);
  String& Trim(int n);
  // Strip the characters of a set from the front, the end or both.
  String& TrimLeft(const char* set, int setSize);
  String& TrimRight(const char* set, int setSize);
  String& Trim(const char* set, int setSize);
  String& TrimLeft(const char* set) { return TrimLeft(set, Length(set)); }
  String& TrimRight(const char* set) { return TrimRight(set, Length(set)); }
  String& Trim(const char* set) { return Trim(set, Length(set)); }

  // The text becomes n copies of (data, size); n <= 0 leaves it unchanged,
  // size <= 0 empties it. A result over Largest characters leaves the text
  // unchanged after an error line.
  String& Repeat(int n, const char* data, int size);
  // The text becomes n copies of itself; n < 1 leaves it unchanged.
  String& Repeat(int n);

protected:
  // The assignments' Acquire, which a String given itself skips.
  String& TakeOver(String& string);

private:
  // The block-taking forms of Acquire, after their overlap check.
  bool Own(char* data, int size);
  // On owned characters: the first `limit` occurrences (all for 0) are
  // overwritten, or deleted with the characters behind closing up.
  // Right (1) and the character into the last place.
  String& AppendThroughStorage(char character);
  // True for an object of exactly String or Superstring, whose storage
  // operations are String's own. Told by the address of the type's
  // information, which is cheap; should that ever differ between modules,
  // the answer is false and only speed is lost.
  bool IsPlain() const;
  void Overwrite(char match, char replacement, int limit);
  void Delete(char match, int limit);
  // The text replacement past its checks, from the first occurrence on, for
  // a replacement longer than the match and for one no longer.
  void Widen(int first, int limit, const char* match, int matchSize, const char* replacement,
             int replacementSize);
  void Narrow(int first, int limit, const char* match, int matchSize, const char* replacement,
              int replacementSize);
};

// A String used as a temporary: concatenations and formatting return one, and
// a String or Superstring built from one takes its buffer over.
class Superstring : public String {
public:
  Superstring() = default;
  // Copies.
  Superstring(const char* data, int size) : String(data, size) {}
  explicit Superstring(const Sequence& sequence) : String(sequence) {}
  // The characters from `from` to the end (empty when from >= Size), or from
  // `from` up to min(to, Size) (empty when from >= Size or to <= from).
  Superstring(const Sequence& sequence, int from);
  Superstring(const Sequence& sequence, int from, int to);
  // Take the other's buffer over.
  Superstring(Superstring&& string) noexcept : String(std::move(string)) {}
  Superstring(Superstring& string) noexcept : String(string) {}
  // Take left's buffer over, then append right.
  Superstring(Superstring&& left, const char* right);
  Superstring(Superstring&& left, const Sequence& right);
  // One buffer for both, then the two copies.
  Superstring(const Sequence& left, const char* right);
  Superstring(const char* left, const Sequence& right);
  Superstring(const Sequence& left, const Sequence& right);

  Superstring& operator=(Superstring&& string) noexcept;
  Superstring& operator=(Superstring& string) noexcept;

  // A copy of the characters.
  static Superstring Copy(const Sequence& sequence) { return Superstring(sequence); }
  // The printf-style formatted text.
  static Superstring Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

private:
  void Concatenate(const char* left, int leftSize, const char* right, int rightSize);
};

inline bool String::IsPlain() const {
  const std::type_info* type = &typeid(*this);
  return type == &typeid(String) || type == &typeid(Superstring);
}

inline String& String::Append(char character) {
  if (Allocated - Size > 1 && IsPlain()) {
    Data[Size] = character;
    Data[++Size] = '\0';
    return *this;
  }
  return AppendThroughStorage(character);
}

inline Superstring operator+(Superstring&& left, const char* right) {
  return Superstring(std::move(left), right);
}
inline Superstring operator+(Superstring&& left, const Sequence& right) {
  return Superstring(std::move(left), right);
}
inline Superstring operator+(const Sequence& left, const char* right) {
  return Superstring(left, right);
}
inline Superstring operator+(const char* left, const Sequence& right) {
  return Superstring(left, right);
}
inline Superstring operator+(const Sequence& left, const Sequence& right) {
  return Superstring(left, right);
}

} // namespace Sorrel::System
