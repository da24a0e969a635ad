#include "sorrel/system/string.h"

#include "sorrel/system/address_range.h"
#include "sorrel/system/console.h"
#include "sorrel/system/formatter.h"
#include "sorrel/system/printer.h"
#include "sorrel/platform/native/native_memory.h"

#include <charconv>
#include <cstring>
#include <memory>

namespace Sorrel::System {

namespace {

// The characters (data, size) share none of the String's own characters: the
// condition of the overlap assertions.
bool Apart(const char* data, int size, const String& string) {
  return !AddressRange(data, size).Overlaps(AddressRange(string.Data, string.Size));
}

// The characters (data, size) reach into the buffer the String owns, where
// growing or freeing it would move or free them; an empty range counts when
// it points inside.
bool InBuffer(const char* data, int size, const String& string) {
  return string.Allocated > 0 &&
         AddressRange(data, size).Reaches(AddressRange(string.Data, string.Allocated));
}

// Characters that lie inside a String's own buffer, copied where they stay
// put while the buffer moves or changes. Short ones stay in the frame.
class Aside {
public:
  // Repoints `data` to the copy when (data, size) lies inside the buffer
  // that `string` owns.
  Aside(const String& string, const char*& data, int size) {
    if (!data || size <= 0 || !InBuffer(data, size, string.Storage()))
      return;
    char* copy = Local;
    if (size >= static_cast<int>(sizeof Local)) {
      Heap = std::make_unique<char[]>(static_cast<size_t>(size));
      copy = Heap.get();
    }
    std::memcpy(copy, data, static_cast<size_t>(size));
    data = copy;
  }

private:
  char Local[64];
  std::unique_ptr<char[]> Heap;
};

// False, after an error line naming `origin`, when `more` characters would
// take the String past the largest size.
bool Fits(const String& string, int64_t more, const char* origin) {
  if (more <= String::Largest - string.Size)
    return true;
  SORREL_ERROR("%s - The text would exceed the largest size.\n", origin);
  return false;
}

// An amount kept within 0..Largest.
int Clamped(int64_t amount) {
  if (amount > String::Largest)
    return String::Largest;
  return amount < 0 ? 0 : static_cast<int>(amount);
}

// The formatted text in a temporary prepared with `reserve` characters;
// formatting reserves what the format needs by itself (reserve 0).
Superstring Formatted(int reserve, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
Superstring Formatted(int reserve, const char* format, va_list arguments) {
  Superstring text;
  if (reserve > 0)
    text.Allocate(reserve);
  Formatter::FormatArguments(text, format, arguments);
  return text;
}

// The text of a number, in a temporary of the room its kind needs.
Superstring Number(int reserve, const char* format, ...) __attribute__((format(printf, 2, 3)));
Superstring Number(int reserve, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Superstring text = Formatted(reserve, format, arguments);
  va_end(arguments);
  return text;
}

// The decimal text of an integer, as "%d" writes it, without a format to
// read and on the stack: numbers are written for every message a program
// sends, and the String that takes them is the only one made.
class Digits {
public:
  template <typename N> explicit Digits(N number) {
    Size = static_cast<int>(std::to_chars(Text, Text + sizeof(Text), number).ptr - Text);
  }

  char Text[24];
  int Size;
};

Superstring NumberText(double number) { return Number(512, "%f", number); }
Superstring NumberText(float number) { return Number(64, "%g", static_cast<double>(number)); }

} // namespace

// Construction

String::String(const char* text) { Construct(text); }

String::String(const char* data, int size) { Construct(data, size); }

String::String(const Sequence& sequence) { Construct(sequence.Data, sequence.Size); }

String::String(const String& string) : Disposable(), Substring() {
  Construct(string.Data, string.Size);
}

String::String(const Sequence& sequence, int from) {
  Superstring part(sequence, from);
  Acquire(part);
}

String::String(const Sequence& sequence, int from, int to) {
  Superstring part(sequence, from, to);
  Acquire(part);
}

String::String(String&& string) noexcept : Disposable(), Substring() { Acquire(string); }

String::String(Superstring&& string) noexcept { Acquire(string); }

String::String(Superstring& string) noexcept { Acquire(string); }

String::String(char character) { Construct(character); }

String::String(int number) { Construct(number); }

String::String(long number) { Construct(number); }

String::String(long long number) { Construct(number); }

String::String(double number) { Construct(number); }

String::String(float number) { Construct(number); }

String::~String() {
  if (Allocated > 0) {
    SORREL_ASSERT(Data != 0);
    delete[] Data;
  }
}

String& String::operator=(const String& string) {
  if (this != &string)
    Construct(string.Data, string.Size);
  return *this;
}

String& String::operator=(const Sequence& sequence) {
  return Construct(sequence.Data, sequence.Size);
}

String& String::operator=(const char* text) { return Construct(text); }

// Assignment to itself changes nothing, quietly.

String& String::operator=(String&& string) noexcept { return TakeOver(string); }

String& String::operator=(Superstring&& string) noexcept { return TakeOver(string); }

String& String::operator=(Superstring& string) noexcept { return TakeOver(string); }

String& String::TakeOver(String& string) { return this == &string ? *this : Acquire(string); }

// Storage

int String::Scale(float factor, int base) {
  const float scaled = factor * static_cast<float>(base);
  if (scaled >= static_cast<float>(Largest))
    return Largest;
  return scaled > 0 ? static_cast<int>(scaled) : 0;
}

String& String::Assign(const char* data, int size) {
  if (Allocated > 0) {
    SORREL_ASSERT_TEXT(Apart(data, size, *this), "data+size <= Data || data >= Data+Size");
    // Characters that touch the own ones, or lie in the own buffer, would be
    // lost with it.
    if (AddressRange(data, size).Touches(AddressRange(Data, Size)) || InBuffer(data, size, *this))
      return *this;
    Destroy();
  }
  Data = const_cast<char*>(data);
  Size = size;
  Allocated = 0;
  return *this;
}

void String::Allocate(int amount) {
  SORREL_ASSERT((Size > 0 && Data != 0) || (Size == 0));
  if (!Data)
    Size = 0;
  if (amount == 0)
    amount = Allocated < 1 ? (Size > 1 ? Size : 1) : Scale(1.0f + Increment(), Allocated);
  if (amount < Size)
    amount = Size;
  if (amount > Largest)
    amount = Largest;
  char* buffer = new char[static_cast<size_t>(amount) + 1];
  // A big buffer is about to be filled (by the copy below, then by its
  // owner): a fault per small page would cost more than the filling.
  if (static_cast<size_t>(amount) >= Platform::Native::NativeLargeBuffer)
    Platform::Native::NativeAdviseLargePages(buffer, static_cast<size_t>(amount) + 1);
  if (Size > 0)
    std::memcpy(buffer, Data, static_cast<size_t>(Size));
  if (Allocated > 0)
    delete[] Data;
  Data = buffer;
  Allocated = amount + 1;
  Terminate();
}

void String::Reserve(int amount) {
  SORREL_ASSERT((Size > 0 && Data != 0) || (Size == 0));
  if (amount > 0) {
    if (Remaining() >= amount)
      return;
    Allocate(Clamped(int64_t(Scale(1.0f + Increment(), Size)) + amount));
  } else if (amount == 0) {
    Allocate(Size);
  } else {
    Allocate(Clamped(int64_t(Remaining()) + Size - amount));
  }
}

void String::Left(int amount) {
  SORREL_ASSERT((Size > 0 && Data != 0) || (Size == 0));
  if (amount == 0)
    return;
  if (amount > 0) {
    if (!Fits(*this, amount, "String::Left"))
      return;
    Reserve(amount);
    std::memmove(Data + amount, Data, static_cast<size_t>(Size));
    Size += amount;
  } else {
    if (amount < -Size)
      amount = -Size;
    if (Allocated == 0) {
      // Characters that are not owned are never written: the view moves.
      Data -= amount;
      Size += amount;
      return;
    }
    std::memmove(Data, Data - amount, static_cast<size_t>(Size + amount));
    Size += amount;
  }
  Terminate();
}

void String::Right(int amount) {
  SORREL_ASSERT((Size > 0 && Data != 0) || (Size == 0));
  if (amount == 0)
    return;
  if (amount > 0) {
    if (!Fits(*this, amount, "String::Right"))
      return;
    Reserve(amount);
    Size += amount;
  } else {
    Size += amount < -Size ? -Size : amount;
  }
  Terminate();
}

void String::Resize(int amount) {
  SORREL_ASSERT((Size > 0 && Data != 0) || (Size == 0));
  if (amount < 0) {
    SORREL_ERROR("String::Resize - Cannot resize a negative amount.\n");
    SORREL_ASSERT(amount >= 0);
    return;
  }
  if (Allocated == 0) {
    if (!Fits(*this, int64_t(amount) - Size, "String::Resize"))
      return;
    if (Size > amount)
      Size = amount;
    Allocate(amount);
    Size = amount;
    Terminate();
  } else {
    Right(amount - Size);
  }
}

void String::Terminate() {
  SORREL_ASSERT((Allocated == 0 || Allocated > Size) && Size >= 0);
  if (Data && Size >= 0 && Size < Allocated)
    Data[Size] = '\0';
}

void String::Erase() { Release(); }

void String::Release() {
  if (Allocated > 0) {
    SORREL_ASSERT(Data != 0);
    Size = 0;
    Terminate();
  } else {
    Data = nullptr;
    Size = 0;
  }
}

void String::Destroy() {
  if (Allocated > 0)
    delete[] Data;
  Data = nullptr;
  Size = 0;
  Allocated = 0;
}

String& String::Acquire(String& string) {
  if (&Storage() != this) {
    // A view inside another String's buffer copies instead of taking a
    // buffer over, and the source lets go of its own.
    if (this != &string) {
      Construct(string.Data, string.Size);
      string.Destroy();
    }
    return *this;
  }
  if (Allocated > 0) {
    // The String itself, like any String whose characters lie in this one's
    // buffer, is refused here.
    SORREL_ASSERT_TEXT(Apart(string.Data, string.Size, *this),
                       "string.Data+string.Size <= Data || string.Data >= Data+Size");
    if (InBuffer(string.Data, string.Size, *this))
      return *this;
  }
  // Owning nothing, it would clear what it just took.
  if (this == &string)
    return *this;
  // Also when nothing is owned: a derived class drops what refers to the text.
  Destroy();
  Data = string.Data;
  Size = string.Size;
  Allocated = string.Allocated;
  string.Data = nullptr;
  string.Size = 0;
  string.Allocated = 0;
  return *this;
}

String& String::Acquire(char*& data, int& size) {
  if (Allocated > 0)
    SORREL_ASSERT_TEXT(Apart(data, size, *this), "data+size <= Data || data >= Data+Size");
  if (Own(data, size)) {
    data = nullptr;
    size = 0;
  }
  return *this;
}

String& String::Acquire(Sequence& sequence) {
  // Clearing only Data and Size of a String would leave it owning a buffer
  // it no longer points to.
  if (auto* string = dynamic_cast<String*>(&sequence))
    return Acquire(*string);
  if (Allocated > 0)
    SORREL_ASSERT_TEXT(Apart(sequence.Data, sequence.Size, *this),
                       "sequence.Data+sequence.Size <= Data || sequence.Data >= Data+Size");
  if (Own(sequence.Data, sequence.Size)) {
    sequence.Data = nullptr;
    sequence.Size = 0;
  }
  return *this;
}

bool String::Own(char* data, int size) {
  if (InBuffer(data, size, *this))
    return false;
  if (!data && size == 0) {
    Destroy();
    return true;
  }
  SORREL_ASSERT(data != 0 && size > 0);
  if (!data || size < 1)
    return false;
  if (&Storage() != this) {
    Construct(data, size - 1);
    delete[] data;
    return true;
  }
  Destroy();
  Data = data;
  Size = size - 1;
  Allocated = size;
  Terminate();
  return true;
}

String& String::Detach() {
  if (!IsConstant())
    return *this;
  if (Allocated > 0) {
    // Only a class that calls owned text constant gets here.
    Destroy();
    return *this;
  }
  // Allocate copies the text while Data still points at it, so a derived
  // class can carry its views over to the new buffer.
  if (Data && Size > 0) {
    Allocate(Size);
  } else {
    Data = nullptr;
    Size = 0;
  }
  return *this;
}

String& String::Construct(const char* data, int size) {
  Aside aside(*this, data, size);
  SORREL_ASSERT((data == 0 && size == 0) || (data != 0 && size >= 0));
  if (!data) {
    Destroy();
    return *this;
  }
  if (size < 0)
    return *this;
  if (size != Size || !Data || Allocated == 0)
    Resize(size);
  if (Size != size)
    return *this;
  if (size > 0)
    std::memcpy(Data, data, static_cast<size_t>(size));
  Terminate();
  return *this;
}

String& String::Construct(int number) {
  const Digits digits(number);
  return Construct(digits.Text, digits.Size);
}

String& String::Construct(long number) {
  const Digits digits(number);
  return Construct(digits.Text, digits.Size);
}

String& String::Construct(long long number) {
  const Digits digits(number);
  return Construct(digits.Text, digits.Size);
}

String& String::Construct(double number) { return Construct(NumberText(number)); }

String& String::Construct(float number) { return Construct(NumberText(number)); }

const char* String::Print() const {
  SORREL_ASSERT(Allocated == 0 || Data != 0);
  SORREL_ASSERT(Size >= 0);
  if (!Data)
    return nullptr;
  // Data[Size] is only readable inside an owned buffer.
  if (Allocated > Size && Size >= 0 && Data[Size] == '\0')
    return Data;
  return Printer::LoadSequence(*this);
}

String& String::Reverse() {
  if (Allocated == 0)
    Detach();
  Sequence::Reverse();
  return *this;
}

// Formatting

String& String::Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Superstring formatted = Formatted(0, format, arguments);
  va_end(arguments);
  return Acquire(formatted);
}

String& String::AppendFormat(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const Superstring formatted = Formatted(0, format, arguments);
  va_end(arguments);
  return Append(formatted.Data, formatted.Size);
}

// Insertion

String& String::Insert(const char* data, int size, int index) {
  SORREL_ASSERT((data == 0 && size == 0) || (data != 0 && size >= 0));
  if (!data || size <= 0)
    return *this;
  Resolve(index);
  SORREL_ASSERT_TEXT(index >= 0 && index <= Size, "index >=0 && index <= Size");
  if (index < 0 || index > Size || !Fits(*this, size, "String::Insert"))
    return *this;
  Aside aside(*this, data, size);
  const int old = Size;
  Resize(old + size);
  if (Size != old + size)
    return *this;
  if (index != old)
    std::memmove(Data + index + size, Data + index, static_cast<size_t>(old - index));
  std::memcpy(Data + index, data, static_cast<size_t>(size));
  Terminate();
  return *this;
}

String& String::Insert(short number, int index) {
  const Digits digits(number);
  return Insert(digits.Text, digits.Size, index);
}

String& String::Insert(int number, int index) {
  const Digits digits(number);
  return Insert(digits.Text, digits.Size, index);
}

String& String::Insert(long number, int index) {
  const Digits digits(number);
  return Insert(digits.Text, digits.Size, index);
}

String& String::Insert(long long number, int index) {
  const Digits digits(number);
  return Insert(digits.Text, digits.Size, index);
}

String& String::Insert(double number, int index) { return Insert(NumberText(number), index); }

String& String::Insert(float number, int index) { return Insert(NumberText(number), index); }

String& String::Append(Superstring&& string) { return Append(string); }

String& String::Append(Superstring& string) {
  if (Size == 0)
    return Acquire(string);
  return Insert(string.Data, string.Size, Size);
}

String& String::AppendThroughStorage(char character) {
  const int old = Size;
  Right(1);
  if (Size == old + 1)
    Data[old] = character;
  return *this;
}

String& String::Prepend(Superstring&& string) { return Prepend(string); }

String& String::Prepend(Superstring& string) {
  if (Size == 0)
    return Acquire(string);
  return Insert(string.Data, string.Size, 0);
}

String& String::Prepend(char character) {
  const int old = Size;
  Left(1);
  if (Size == old + 1)
    Data[0] = character;
  return *this;
}

// Replacement

String& String::Replace(int limit, const char* match, int matchSize, const char* replacement,
                        int replacementSize) {
  if (IsEmpty() || !match || matchSize <= 0)
    return *this;
  if (!replacement || replacementSize < 0)
    replacementSize = 0;
  if (Allocated == 0)
    Detach();
  const int first = IndexOf(0, match, matchSize);
  if (first < 0)
    return *this;
  // Each occurrence is found in the text as it was: what follows a
  // replacement is untouched, and the search resumes behind the match.
  if (replacementSize > matchSize)
    Widen(first, limit, match, matchSize, replacement, replacementSize);
  else
    Narrow(first, limit, match, matchSize, replacement, replacementSize);
  return *this;
}

void String::Widen(int first, int limit, const char* match, int matchSize,
                   const char* replacement, int replacementSize) {
  // Moving the tail up at every occurrence would make the whole quadratic:
  // the new text is built aside in one pass and then put in place as one
  // range, which grows the String once.
  const int difference = replacementSize - matchSize;
  String built;
  built.Reserve(Size);
  int count = 0;
  int read = 0;
  for (int index = first; index >= 0 && (limit <= 0 || count < limit);
       index = IndexOf(read, match, matchSize)) {
    if (!Fits(*this, int64_t(count + 1) * difference, "String::Replace"))
      break;
    built.Append(Data + read, index - read);
    built.Append(replacement, replacementSize);
    read = index + matchSize;
    ++count;
  }
  built.Append(Data + read, Size - read);
  Replace(0, Size, built.Data, built.Size);
}

void String::Narrow(int first, int limit, const char* match, int matchSize,
                    const char* replacement, int replacementSize) {
  // The text only shrinks, so it is written in place behind the reading
  // position, which the search never looks before.
  Aside replacementAside(*this, replacement, replacementSize);
  Aside matchAside(*this, match, matchSize);
  int count = 0;
  int read = 0;
  int write = 0;
  for (int index = first; index >= 0 && (limit <= 0 || count < limit);
       index = IndexOf(read, match, matchSize)) {
    if (write != read)
      std::memmove(Data + write, Data + read, static_cast<size_t>(index - read));
    write += index - read;
    if (replacementSize > 0)
      std::memcpy(Data + write, replacement, static_cast<size_t>(replacementSize));
    write += replacementSize;
    read = index + matchSize;
    ++count;
  }
  if (write != read) {
    std::memmove(Data + write, Data + read, static_cast<size_t>(Size - read));
    Right(write - read);
  }
}

String& String::Replace(int limit, char match, char replacement) {
  if (IsEmpty())
    return *this;
  if (Allocated == 0)
    Detach();
  // The zero byte deletes.
  if (replacement != '\0')
    Overwrite(match, replacement, limit);
  else
    Delete(match, limit);
  return *this;
}

void String::Overwrite(char match, char replacement, int limit) {
  int count = 0;
  for (int i = 0; i < Size && (limit <= 0 || count < limit); ++i) {
    if (Data[i] == match) {
      Data[i] = replacement;
      ++count;
    }
  }
}

void String::Delete(char match, int limit) {
  // The characters behind close up.
  int count = 0;
  int kept = 0;
  for (int i = 0; i < Size; ++i) {
    if (Data[i] == match && (limit <= 0 || count < limit))
      ++count;
    else
      Data[kept++] = Data[i];
  }
  Right(kept - Size);
}

String& String::Replace(int from, int to, const char* data, int size) {
  if (from < 0 || from > to || to > Size)
    return *this;
  SORREL_ASSERT((data == 0 && size == 0) || (data != 0 && size >= 0));
  if ((!data && size != 0) || size < 0)
    return *this;
  if (Allocated == 0)
    Detach();
  Aside aside(*this, data, size);
  const int difference = size - (to - from);
  if (difference > 0 && !Fits(*this, difference, "String::Replace"))
    return *this;
  if (difference < 0) {
    std::memmove(Data + to + difference, Data + to, static_cast<size_t>(Size - to));
    Right(difference);
  } else if (difference > 0) {
    const int tail = Size - to;
    Right(difference);
    std::memmove(Data + to + difference, Data + to, static_cast<size_t>(tail));
  }
  if (size > 0)
    std::memcpy(Data + from, data, static_cast<size_t>(size));
  Terminate();
  return *this;
}

String& String::Translate(const char* set, int setSize, const char* to, int toSize) {
  if (IsEmpty() || !set || setSize <= 0)
    return *this;
  if (!to || toSize < 0)
    toSize = 0;
  if (Allocated == 0)
    Detach();
  Aside setAside(*this, set, setSize);
  Aside toAside(*this, to, toSize);
  // Unlike Replace, a zero byte in `to` is a character to map to.
  for (int i = 0; i < setSize; ++i) {
    if (i < toSize)
      Overwrite(set[i], to[i], 0);
    else
      Delete(set[i], 0);
  }
  return *this;
}

String& String::Uppercase() {
  if (Allocated == 0)
    Detach();
  Sequences::Uppercase(Data, Size);
  return *this;
}

String& String::Lowercase() {
  if (Allocated == 0)
    Detach();
  Sequences::Lowercase(Data, Size);
  return *this;
}

String& String::Capitalise() {
  if (Allocated == 0)
    Detach();
  Sequences::Proper(Data, Size);
  return *this;
}

// Trimming

String& String::TrimLeft(int n) {
  if (IsEmpty() || n <= 0 || n > Size)
    return *this;
  // The view moves through Assign, which a class that keeps views of its
  // own characters overrides.
  if (Allocated > 0)
    Left(-n);
  else
    Assign(Data + n, Size - n);
  return *this;
}

String& String::TrimRight(int n) {
  if (IsEmpty() || n <= 0 || n > Size)
    return *this;
  if (Allocated > 0)
    Right(-n);
  else
    Assign(Data, Size - n);
  return *this;
}

String& String::Trim(int n) {
  TrimLeft(n);
  return TrimRight(n);
}

String& String::TrimLeft(const char* set, int setSize) {
  if (IsEmpty())
    return *this;
  Substring rest(*this);
  rest.TrimLeft(set, setSize);
  if (Allocated == 0)
    return Assign(rest.Data, rest.Size);
  if (rest.Size < Size) {
    std::memmove(Data, rest.Data, static_cast<size_t>(rest.Size));
    Right(rest.Size - Size);
  }
  return *this;
}

String& String::TrimRight(const char* set, int setSize) {
  if (IsEmpty())
    return *this;
  Substring rest(*this);
  rest.TrimRight(set, setSize);
  if (Allocated == 0)
    return Assign(rest.Data, rest.Size);
  Right(rest.Size - Size);
  return *this;
}

String& String::Trim(const char* set, int setSize) {
  // Cutting the front moves the characters a set taken from the text reads.
  Aside aside(*this, set, setSize);
  TrimLeft(set, setSize);
  return TrimRight(set, setSize);
}

// Repetition

String& String::Repeat(int n, const char* data, int size) {
  if (n <= 0)
    return *this;
  const int64_t total = size > 0 ? int64_t(n) * size : 0;
  if (total > Largest) {
    SORREL_ERROR("String::Repeat - The repeated text would exceed the largest size.\n");
    return *this;
  }
  Aside aside(*this, data, size);
  Right(-Size);
  Allocate(static_cast<int>(total));
  Append(data, size);
  if (size <= 0 || Size != size)
    return *this;
  // Double while that stays below n copies, then add single copies; the
  // buffer already has room for all of them.
  int copies = 1;
  while (int64_t(copies) * 2 < n) {
    const int old = Size;
    Right(old);
    std::memcpy(Data + old, Data, static_cast<size_t>(old));
    copies *= 2;
  }
  for (; copies < n; ++copies) {
    const int old = Size;
    Right(size);
    std::memcpy(Data + old, Data, static_cast<size_t>(size));
  }
  return *this;
}

String& String::Repeat(int n) {
  if (n < 1)
    return *this;
  return Repeat(n, Data, Size);
}

// Superstring

Superstring::Superstring(const Sequence& sequence, int from) {
  if (from < 0)
    from = 0;
  if (from < sequence.Size)
    Construct(sequence.Data + from, sequence.Size - from);
}

Superstring::Superstring(const Sequence& sequence, int from, int to) {
  if (from < 0)
    from = 0;
  if (from < sequence.Size && to > from)
    Construct(sequence.Data + from, (to < sequence.Size ? to : sequence.Size) - from);
}

Superstring::Superstring(Superstring&& left, const char* right) : String(std::move(left)) {
  Append(right);
}

Superstring::Superstring(Superstring&& left, const Sequence& right) : String(std::move(left)) {
  Append(right);
}

Superstring::Superstring(const Sequence& left, const char* right) {
  Concatenate(left.Data, left.Size, right, Length(right));
}

Superstring::Superstring(const char* left, const Sequence& right) {
  Concatenate(left, Length(left), right.Data, right.Size);
}

Superstring::Superstring(const Sequence& left, const Sequence& right) {
  Concatenate(left.Data, left.Size, right.Data, right.Size);
}

void Superstring::Concatenate(const char* left, int leftSize, const char* right, int rightSize) {
  Allocate(Clamped(int64_t(leftSize) + rightSize));
  Append(left, leftSize);
  Append(right, rightSize);
}

Superstring& Superstring::operator=(Superstring&& string) noexcept {
  TakeOver(string);
  return *this;
}

Superstring& Superstring::operator=(Superstring& string) noexcept {
  TakeOver(string);
  return *this;
}

Superstring Superstring::Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Superstring formatted = Formatted(0, format, arguments);
  va_end(arguments);
  return formatted;
}

} // namespace Sorrel::System
