/*
 * Searches, compares and slices characters given by Data and Size; slices are views of the same
 * characters, not copies. The overloads for zero-terminated texts and sequences pass on to the
 * ones taking data and size, and index arguments go through Resolve, which lets negative ones
 * count from the end. Comparison with an Object takes a quick path for the exact text types and
 * otherwise asks for the family. The Substring methods move the edges of the view and leave the
 * characters alone.
 */
#include "sorrel/system/sequence.h"

#include "sorrel/system/address_range.h"
#include "sorrel/system/characters.h"
#include "sorrel/system/console.h"
#include "sorrel/system/string.h"

#include <climits>
#include <cstring>
#include <typeinfo>

namespace Sorrel::System {

// Sequence

constinit const Identity Sequence::Family;

Sequence::~Sequence() = default;

const Identity& Sequence::Identify() const { return Family; }

// Turns a negative index into one counted from the end and tells whether the result lies in
// 0..Size, Size included. With Size 5, -1 becomes 4 and -5 becomes 0, while -6 stays as it is and
// is refused. Callers that ignore the answer rely on an index out of range being left unchanged:
// still negative means before the start, above Size means beyond the end.
bool Sequence::Resolve(int& index) const {
  if (index < 0 && index >= -Size)
    index += Size;
  return index >= 0 && index <= Size;
}

bool Sequence::IsEmpty() const {
  SORREL_ASSERT(Size >= 0);
  return Data == nullptr || Size == 0;
}

bool Sequence::IsWithin(const char* data, int size) const {
  return AddressRange(Data, Size).IsWithin(AddressRange(data, size));
}

char Sequence::CharAt(int index) const {
  // The answer is not enough here: Resolve accepts Size, where no character stands, so the range
  // is tested again below.
  Resolve(index);
  SORREL_ASSERT(index >= 0 && index < Size);
  return index >= 0 && index < Size ? Data[index] : '\0';
}

char* Sequence::PointerAt(int index) const {
  // Size is a valid index here and gives the end pointer, one past the last character.
  const bool valid = Resolve(index);
  SORREL_ASSERT(index >= 0 && index <= Size);
  return valid ? Data + index : nullptr;
}

// Like PointerAt but without the assert, so an index out of range is an ordinary case that gives
// null.
char* Sequence::PointerAtOrNull(int index) const { return Resolve(index) ? Data + index : nullptr; }

bool Sequence::Is(char character, bool caseless) const {
  // The size is tested first, so that Data[0] is not read from an empty text.
  return Size == 1 && Characters::Equals(Data[0], character, caseless);
}

bool Sequence::Is(const char* text, bool caseless) const {
  return Equals(text, Length(text), caseless);
}

bool Sequence::Is(const Sequence& sequence, bool caseless) const {
  return Equals(sequence.Data, sequence.Size, caseless);
}

bool Sequence::StartsWith(const char* data, int size, bool caseless) const {
  if (Size == 0 || !Data || !data || size < 0 || Size < size)
    return false;
  // An empty pattern is the start of every text.
  return size == 0 || Sequences::Equals(Data, data, size, caseless);
}

bool Sequence::StartsWith(const char* text, bool caseless) const {
  return StartsWith(text, Length(text), caseless);
}

bool Sequence::StartsWith(const Sequence& sequence, bool caseless) const {
  return StartsWith(sequence.Data, sequence.Size, caseless);
}

bool Sequence::StartsWith(char character, bool caseless) const {
  return Size > 0 && Data && Characters::Equals(Data[0], character, caseless);
}

bool Sequence::EndsWith(const char* data, int size, bool caseless) const {
  // A pattern longer than the text is refused before the subtraction below, which would otherwise
  // point before Data. With Size 7 and size 3 the comparison starts at index 4.
  if (Size == 0 || !Data || !data || size < 0 || Size < size)
    return false;
  return size == 0 || Sequences::Equals(Data + Size - size, data, size, caseless);
}

bool Sequence::EndsWith(const char* text, bool caseless) const {
  return EndsWith(text, Length(text), caseless);
}

bool Sequence::EndsWith(const Sequence& sequence, bool caseless) const {
  return EndsWith(sequence.Data, sequence.Size, caseless);
}

bool Sequence::EndsWith(char character, bool caseless) const {
  return Size > 0 && Data && Characters::Equals(Data[Size - 1], character, caseless);
}

bool Sequence::Contains(const char* data, int size, bool caseless) const {
  return Data && IndexOf(0, data, size, caseless) >= 0;
}

bool Sequence::Contains(const char* text, bool caseless) const {
  return Contains(text, Length(text), caseless);
}

bool Sequence::Contains(const Sequence& sequence, bool caseless) const {
  return Contains(sequence.Data, sequence.Size, caseless);
}

int Sequence::IndexOf(int index, const char* data, int size, bool caseless) const {
  if (!Resolve(index))
    return -1;
  // The search sees the tail from the index on, and the find is converted back to an index in the
  // whole text. With Size 10, index -4 searches from 6, and a find at the tail's second character
  // gives 7.
  const char* found = Search(Data + index, Size - index, data, size, caseless);
  return found ? static_cast<int>(found - Data) : -1;
}

int Sequence::IndexOf(int index, const char* text, bool caseless) const {
  return IndexOf(index, text, Length(text), caseless);
}

int Sequence::IndexOf(int index, const Sequence& sequence, bool caseless) const {
  return IndexOf(index, sequence.Data, sequence.Size, caseless);
}

int Sequence::IndexOf(const char* data, int size, bool caseless) const {
  return IndexOf(0, data, size, caseless);
}

int Sequence::IndexOf(const char* text, bool caseless) const {
  return IndexOf(0, text, Length(text), caseless);
}

int Sequence::IndexOf(const Sequence& sequence, bool caseless) const {
  return IndexOf(0, sequence.Data, sequence.Size, caseless);
}

int Sequence::IndexOf(int index, char character, bool caseless) const {
  if (!Resolve(index))
    return -1;
  for (int i = index; i < Size; ++i) {
    if (Characters::Equals(Data[i], character, caseless))
      return i;
  }
  return -1;
}

int Sequence::IndexOf(char character, bool caseless) const {
  return IndexOf(0, character, caseless);
}

int Sequence::LastIndexOf(int index, const char* data, int size, bool caseless) const {
  // The answer is ignored because an index beyond Size is not refused: it stands for the whole
  // text. One that is still negative finds nothing.
  Resolve(index);
  if (index < 0)
    return -1;
  // The occurrence must end at or before the index.
  const int within = index >= Size ? Size : index + 1;
  const char* found = SearchReverse(Data, within, data, size, caseless);
  return found ? static_cast<int>(found - Data) : -1;
}

int Sequence::LastIndexOf(int index, const char* text, bool caseless) const {
  return LastIndexOf(index, text, Length(text), caseless);
}

int Sequence::LastIndexOf(int index, const Sequence& sequence, bool caseless) const {
  return LastIndexOf(index, sequence.Data, sequence.Size, caseless);
}

int Sequence::LastIndexOf(const char* data, int size, bool caseless) const {
  return LastIndexOf(Size, data, size, caseless);
}

int Sequence::LastIndexOf(const char* text, bool caseless) const {
  return LastIndexOf(Size, text, Length(text), caseless);
}

int Sequence::LastIndexOf(const Sequence& sequence, bool caseless) const {
  return LastIndexOf(Size, sequence.Data, sequence.Size, caseless);
}

int Sequence::LastIndexOf(int index, char character, bool caseless) const {
  Resolve(index);
  if (index < 0)
    return -1;
  // An index of Size or more starts at the last character.
  for (int i = index < Size ? index : Size - 1; i >= 0; --i) {
    if (Characters::Equals(Data[i], character, caseless))
      return i;
  }
  return -1;
}

int Sequence::LastIndexOf(char character, bool caseless) const {
  // For an empty text this passes -1, which Resolve leaves negative, so the result is -1.
  return LastIndexOf(Size - 1, character, caseless);
}

Substring Sequence::Slice(int from) const {
  if (!Resolve(from))
    return Substring();
  // From equal to Size gives an empty view at the end of the text.
  return Substring(Data + from, Size - from);
}

Substring Sequence::Slice(int from, int to) const {
  // Both ends may count from the end; `to` is excluded and cut to Size. With Size 10, Slice(2, -1)
  // is the characters 2 to 8 and Slice(-3, 50) the last three. Ends that meet or cross give an
  // empty Substring.
  Resolve(from);
  Resolve(to);
  if (from < 0 || from >= Size || from >= to)
    return Substring();
  return Substring(Data + from, (to < Size ? to : Size) - from);
}

Substring Sequence::Before(int index) const {
  Resolve(index);
  if (index < 0)
    return Substring();
  return Slice(0, index);
}

Substring Sequence::After(int index) const {
  // Resolved before 1 is added: -1 would otherwise become 0 and select the whole text instead of
  // what follows the last character. Index Size passes here, but Slice refuses Size + 1.
  if (!Resolve(index))
    return Substring();
  return Slice(index + 1);
}

Substring Sequence::After(int index, const char* data, int size) const {
  if (!Resolve(index))
    return Substring();
  const int found = IndexOf(index, data, size);
  if (found < 0)
    return Substring();
  // Skips the occurrence itself: found at 2 with size 3, the slice starts at 5.
  return Slice(found + size);
}

Substring Sequence::After(const char* text) const { return After(0, text, Length(text)); }

Substring Sequence::After(const Sequence& sequence) const {
  return After(0, sequence.Data, sequence.Size);
}

Sequence& Sequence::Reverse() {
  // Swaps in place, so other views of these characters see the change, and the characters must be
  // writable. The middle one of an odd count stays; an empty text starts with right at -1 and
  // swaps nothing.
  for (int left = 0, right = Size - 1; left < right; ++left, --right) {
    const char character = Data[left];
    Data[left] = Data[right];
    Data[right] = character;
  }
  return *this;
}

namespace {

// The object as text when it is exactly a String, Superstring or Substring.
// These answer the text family and no other, so the family tests would pass,
// and their exact type, told by the address of its type information, needs
// no general cast, which costs more than comparing short texts. Null for
// every other object (and, should type information ever be duplicated
// between modules, for these too): those take the tests and the cast.
const Sequence* PlainText(const Object& object) {
  // Gives the object's dynamic type, so a class derived from one of these three is not plain text
  // and goes by family.
  const std::type_info* type = &typeid(object);
  if (type == &typeid(String) || type == &typeid(Superstring))
    return static_cast<const String*>(&object);
  if (type == &typeid(Substring))
    return static_cast<const Substring*>(&object);
  return nullptr;
}

bool EqualTexts(const Sequence& left, const Sequence& right, int mode) {
  if (mode == COMPARE_CASELESS)
    return Sequences::EqualsCaseless(left.Data, left.Size, right.Data, right.Size);
  if (mode == COMPARE_EXACT)
    return Sequences::Equals(left.Data, left.Size, right.Data, right.Size);
  // An unknown mode makes two different objects unequal, where CompareTexts falls back to the
  // order of Object.
  return false;
}

// `object` is `right` as the caller gave it, for the order of addresses.
int CompareTexts(const Sequence& left, const Sequence& right, const Object& object, int mode) {
  if (mode == COMPARE_CASELESS)
    return Sequences::CompareCaseless(left.Data, left.Size, right.Data, right.Size);
  if (mode == COMPARE_EXACT)
    return Sequences::Compare(left.Data, left.Size, right.Data, right.Size);
  // The qualified call bypasses the virtual Compare, which would lead back here with the same mode
  // and never end.
  return left.Object::Compare(object, mode);
}

// The objects that are not plain text, or asked by text that is not: the
// family tests and the general cast. Out of line, so that plain texts take
// no frame for the calls made here.
[[gnu::noinline]] bool EqualsByFamily(const Sequence& self, const Object& object, int mode) {
  // Asked of the other object, so a kind of text with a family of its own
  // (a path) is not equal to plain text from this side.
  const Sequence* other =
      object.InstanceOf(self) ? dynamic_cast<const Sequence*>(&object) : nullptr;
  if (!other) {
    PrintError("Sequence::Equals - ERROR: Invalid object type for equality.\n");
    return false;
  }
  return EqualTexts(self, *other, mode);
}

[[gnu::noinline]] int CompareByFamily(const Sequence& self, const Object& object, int mode) {
  // Asks for the Sequence family whatever `self` is, while EqualsByFamily asks for that of `self`;
  // a change to one test does not carry over to the other.
  const Sequence* other =
      object.InstanceOf(Sequence::Family) ? dynamic_cast<const Sequence*>(&object) : nullptr;
  if (!other) {
    SORREL_ERROR("Sequence::Compare - Invalid object type for comparison.\n");
    // Stands for a comparison that could not be made. Unlike INT_MIN, it can be negated without
    // overflow.
    return INT_MIN + 1;
  }
  return CompareTexts(self, *other, object, mode);
}

} // namespace

bool Sequence::Equals(const Object& object, int mode) const {
  // An object equals itself in any mode, even one that EqualTexts answers with false.
  if (this == &object)
    return true;
  // Both sides must be plain: text with a family of its own has to go through the family test,
  // also against a plain object.
  if (const Sequence* other = PlainText(*this) ? PlainText(object) : nullptr)
    return EqualTexts(*this, *other, mode);
  return EqualsByFamily(*this, object, mode);
}

int Sequence::Compare(const Object& object, int mode) const {
  if (this == &object)
    return 0;
  // Testing the other object is enough, as the family test for ordering does not depend on this
  // one.
  if (const Sequence* other = PlainText(object))
    return CompareTexts(*this, *other, object, mode);
  return CompareByFamily(*this, object, mode);
}

int Sequence::Hash() const { return Sequences::Hash(Data, Size); }

String& Sequence::Print(String& string) const { return string.Append(Data, Size); }

// Substring

Substring& Substring::Assign(const char* data, int size) {
  // Drops const without copying, so a view of read-only characters must not be written through, as
  // Reverse does.
  Data = const_cast<char*>(data);
  Size = size;
  return *this;
}

Substring& Substring::Left(int n) {
  // Moves the left edge and keeps the right one: a positive n takes in earlier characters, a
  // negative one drops some. Nothing is checked here, so the caller must know that the characters
  // exist. With Size 5, Left(-2) moves Data on by 2 and leaves 3.
  Data -= n;
  Size += n;
  return *this;
}

Substring& Substring::Right(int n) {
  Size += n;
  return *this;
}

Substring& Substring::TrimLeft(int n) {
  if (!IsEmpty() && n > 0)
    Left(n < Size ? -n : -Size);
  return *this;
}

Substring& Substring::TrimRight(int n) {
  if (!IsEmpty() && n > 0)
    Right(n < Size ? -n : -Size);
  return *this;
}

Substring& Substring::Trim(int n) {
  // The right side is trimmed from what the left one leaves: with 5 characters and n of 3, the
  // left takes 3, the right the other 2.
  TrimLeft(n);
  return TrimRight(n);
}

namespace {

bool InSet(char character, const char* set, int setSize) {
  // The set goes by its length, so a zero byte can be a member. A null or empty set holds nothing
  // and thus trims nothing; the test also keeps null from memchr.
  return set && setSize > 0 && std::memchr(set, character, static_cast<size_t>(setSize));
}

} // namespace

Substring& Substring::TrimLeft(const char* set, int setSize) {
  if (IsEmpty())
    return *this;
  int count = 0;
  // The count is tested first, so a text made up of set characters stops at Size and becomes
  // empty.
  while (count < Size && InSet(Data[count], set, setSize))
    ++count;
  return Left(-count);
}

Substring& Substring::TrimRight(const char* set, int setSize) {
  if (IsEmpty())
    return *this;
  int count = 0;
  // Size stays unchanged until Right, so the count alone walks back from the last character.
  while (count < Size && InSet(Data[Size - 1 - count], set, setSize))
    ++count;
  return Right(-count);
}

Substring& Substring::Trim(const char* set, int setSize) {
  TrimLeft(set, setSize);
  // Returns at once when the left trim has used up the text.
  return TrimRight(set, setSize);
}

} // namespace Sorrel::System
