/*
 * Walks a parsed printf-style format over a String, handling one specifier per call, to print
 * values into it or scan values out of it. Typed writes wrap their argument in a FormatValue and
 * meet in WriteField, which has the C library print the value and sends it on with the literal
 * text around it. Typed reads meet in ReadField, which runs a fresh StreamParser for the call and
 * leaves the bytes it read ahead in Token for the next. Both directions move the same Index, so a
 * String has to be attached first and the calls must follow the order of the specifiers.
 */
#include "sorrel/system/format_stream.h"

#include "sorrel/system/stream_parser.h"

#include <cstdint>
#include <cstring>

namespace Sorrel::System {

// The string stream ---------------------------------------------------------

bool FormatStream::StringStream::IsReadable() { return Text->Size > 0 && Position < Text->Size; }

bool FormatStream::StringStream::IsWriteable() { return true; }

// A Seek may leave Position at or past the end; that reads as the end of the text and answers 0.
int FormatStream::StringStream::Read(char* data, int size) {
  if (data == nullptr || size <= 0 || Position < 0 || Position >= Text->Size)
    return 0;
  // Cuts the request to what is left: with Size 10 and Position 8, a request for 5 copies 2.
  const int count = size < Text->Size - Position ? size : Text->Size - Position;
  std::memcpy(data, Text->Data + Position, static_cast<size_t>(count));
  Advance(count);
  return count;
}

int FormatStream::StringStream::Read(char& character) { return Read(&character, 1); }

// Answers either 0 or the full size, and a refused write leaves Position where it was. Testing
// size against Largest - Position keeps the sum `end` below from overflowing.
int FormatStream::StringStream::Write(const char* data, int size) {
  if (data == nullptr || size <= 0 || Position < 0 || size > String::Largest - Position)
    return 0;
  // Growth may move the buffer that the bytes lie in.
  if (Substring(data, size).IsWithin(*Text)) {
    // The second call gets the copy's bytes, and relies on them lying outside *Text to get past
    // this test.
    const String aside(data, size);
    return Write(aside.Data, aside.Size);
  }
  Text->Detach();
  const int end = Position + size;
  if (end > Text->Size) {
    // With Size 3, Position 5 and 2 bytes to write, end is 7: the text grows by 4, bytes 3 and 4
    // become zero, and the new bytes land at 5 and 6.
    const int old = Text->Size;
    Text->Right(end - old);
    if (Text->Size != end)
      return 0;
    // A file with a hole reads zeros there; so does the text.
    if (Position > old)
      std::memset(Text->Data + old, 0, static_cast<size_t>(Position - old));
  }
  std::memcpy(Text->Data + Position, data, static_cast<size_t>(size));
  Advance(size);
  return size;
}

int FormatStream::StringStream::Seek(int offset, int origin) {
  if (origin < 0) {
    if (offset >= 0)
      Position = offset;
  } else if (origin == 0) {
    // The sum is made in 64 bits because the int sum could overflow before it is compared. An
    // offset of 0 falls through and just answers the position.
    if (offset != 0 && int64_t{Position} + offset >= 0 && int64_t{Position} + offset <= INT32_MAX)
      Position += offset;
  } else if (offset <= Text->Size) {
    // The offset counts backwards: with Size 10, 3 gives 7 and -2 gives 12. A position past the
    // end is allowed, and the next Write fills the gap.
    Position = Text->Size - offset;
  }
  return Position;
}

// Printing ------------------------------------------------------------------

namespace {

using Specifier = FormatSpecifier;

// True when at least one of the bits is set, so a group mask asks for any member of the group.
bool Has(const FormatSpecifier& specifier, uint64_t bits) { return (specifier.Flags & bits) != 0; }

// The length a specifier's text names; a Format records a bit for h and l
// only.
enum class Length { SHORT, NONE, LONG, LONGEST };

Length LengthOf(const FormatSpecifier& specifier) {
  const Substring& text = specifier.Text;
  // A specifier ends in its conversion letter, so the length stands just before it. "%ld" has 'l'
  // at index 1 and '%' at 0, giving LONG; "%lld" has 'l' at both 2 and 1, giving LONGEST. The Size
  // test also keeps the index Size - 3 from going below 0.
  const char before = text.Size >= 3 ? text.Data[text.Size - 2] : '\0';
  if (before == 'h')
    return Length::SHORT;
  if (before == 'L' || (before == 'l' && text.Data[text.Size - 3] == 'l'))
    return Length::LONGEST;
  return before == 'l' ? Length::LONG : Length::NONE;
}

// The specifier's text as a format for the C library, without its '*'
// width and precision (there is no argument for them), and without its
// length when `length` is false.
String CFormatOf(const FormatSpecifier& specifier, bool length) {
  // Without the length, "%-*.*ls" becomes "%-s": the star, the pair ".*" and the 'l' go, the flag
  // and the letter stay.
  const Substring& text = specifier.Text;
  String format;
  for (int i = 0; i < text.Size; ++i) {
    const char character = text.Data[i];
    // The '.' has to go together with its '*', because a '.' left alone means precision 0 to
    // printf.
    if (character == '.' && i + 1 < text.Size && text.Data[i + 1] == '*') {
      ++i;
      continue;
    }
    if (character == '*' || (!length && (character == 'h' || character == 'l' || character == 'L')))
      continue;
    format.Append(character);
  }
  return format;
}

String PrintedNumber(const FormatSpecifier& specifier, const System::Number& number) {
  // The length stays in this format, so the casts below must agree with it: printf reads a
  // variable argument by the type its format names, and a mismatch is undefined. With none of the
  // three conversion groups set, the result stays empty.
  const String format = CFormatOf(specifier, true);
  const Length length = LengthOf(specifier);
  String printed;
  if (Has(specifier, Specifier::SPECIFIER_SIGNED)) {
    switch (length) {
    case Length::SHORT: printed.Format(format.Data, static_cast<short>(number)); break;
    case Length::NONE: printed.Format(format.Data, static_cast<int>(number)); break;
    case Length::LONG: printed.Format(format.Data, static_cast<long>(number)); break;
    case Length::LONGEST: printed.Format(format.Data, static_cast<long long>(number)); break;
    }
  } else if (Has(specifier, Specifier::SPECIFIER_UNSIGNED)) {
    switch (length) {
    case Length::SHORT: printed.Format(format.Data, static_cast<unsigned short>(number)); break;
    case Length::NONE: printed.Format(format.Data, static_cast<unsigned int>(number)); break;
    case Length::LONG: printed.Format(format.Data, static_cast<unsigned long>(number)); break;
    case Length::LONGEST:
      printed.Format(format.Data, static_cast<unsigned long long>(number));
      break;
    }
  } else if (Has(specifier, Specifier::SPECIFIER_REALS)) {
    // Without L or ll a double is passed, since printf treats "%lf" like "%f". The long double is
    // made from a double and so carries no more precision than one.
    if (length == Length::LONGEST)
      printed.Format(format.Data, static_cast<long double>(static_cast<double>(number)));
    else
      printed.Format(format.Data, static_cast<double>(number));
  }
  return printed;
}

// The value's text by its specifier; empty where the two do not pair.
String Printed(const FormatSpecifier& specifier, const FormatValue& value) {
  String printed;
  // Compares the whole word, not single bits, so a Content that combines two kinds prints nothing.
  switch (static_cast<int>(value.Content)) {
  case FormatValue::CONTENT_NUMBER: return PrintedNumber(specifier, value.Number);
  case FormatValue::CONTENT_TEXT:
    if (Has(specifier, Specifier::SPECIFIER_S)) {
      // "%s" stops at the first zero byte, so a text that holds one inside prints only up to it. A
      // null Data is replaced by "" because printf must not get a null for "%s".
      const String text(value.Text.Data, value.Text.Size);
      printed.Format(CFormatOf(specifier, false).Data, text.Data != nullptr ? text.Data : "");
    } else if (Has(specifier, Specifier::SPECIFIER_C) && value.Text.Size > 0) {
      // Going through unsigned char keeps high bytes positive: byte 0xE9 is passed as 233.
      printed.Format(CFormatOf(specifier, false).Data,
                     static_cast<int>(static_cast<unsigned char>(value.Text.Data[0])));
    }
    break;
  case FormatValue::CONTENT_POINTER:
    if (Has(specifier, Specifier::SPECIFIER_P))
      printed.Format(CFormatOf(specifier, false).Data,
                     reinterpret_cast<void*>(static_cast<intptr_t>(value.Pointer)));
    break;
  default: break;
  }
  return printed;
}

// Stream positions count modulo 2^32.
int Distance(int from, int to) {
  // Subtracting as unsigned stays defined where the counter wraps: from 2147483647 to -2147483648
  // gives 1.
  return static_cast<int>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

} // namespace

FormatStream::FormatStream(const char* format, FormatMode mode) : Format(format, mode) {}

FormatStream::~FormatStream() {
  // Index equals Specifiers.Size once the whole format is printed and is -1 after a failure;
  // neither has a tail to write.
  if (Mode == FORMAT_PRINTING && Attached != nullptr && Index >= 0 && Index < Specifiers.Size) {
    // The literal text before an unwritten specifier went out with the
    // previous value.
    const char* from = Index == 0 ? Data : Specifiers.Data[Index].Text.Data;
    // If "(%d, %s)" got only the value 7, Index is 1 and the tail "%s)" completes the text as "(7,
    // %s)". This must come before the delete, as the literal goes out through the attached stream.
    WriteLiteral(Substring(from, static_cast<int>(Data + Size - from)));
  }
  delete Attached;
}

void FormatStream::Attach(String& string) {
  delete Attached;
  Attached = new StringStream(string);
  // Both pointers must name the same stream: literals go out through the adapter, while WriteField
  // measures its answer by Attached's Position.
  Wrapped = Attached;
}

FormatStream& PrintInto(String& string, FormatStream& stream) {
  stream.Attach(string);
  stream.Parse(FORMAT_PRINTING);
  return stream;
}

FormatStream& ScanFrom(String& string, FormatStream& stream) {
  stream.Attach(string);
  stream.Parse(FORMAT_SCANNING);
  return stream;
}

// The result views the format's own characters and is empty between adjacent specifiers. After(i)
// and Before(i + 1) are the same text, which is why reads and writes use Before for index 0 alone
// and After from there on.
Substring FormatStream::Before(int index) const {
  if (index < 0 || index >= Specifiers.Size)
    return Substring();
  const Substring& text = Specifiers.Data[index].Text;
  const char* from = Data;
  if (index > 0) {
    const Substring& previous = Specifiers.Data[index - 1].Text;
    from = previous.Data + previous.Size;
  }
  return Substring(from, static_cast<int>(text.Data - from));
}

Substring FormatStream::After(int index) const {
  if (index < 0 || index >= Specifiers.Size)
    return Substring();
  const Substring& text = Specifiers.Data[index].Text;
  const char* from = text.Data + text.Size;
  const char* to = index + 1 < Specifiers.Size ? Specifiers.Data[index + 1].Text.Data : Data + Size;
  return Substring(from, static_cast<int>(to - from));
}

// An empty text counts as written; otherwise two adjacent specifiers would look like a failure.
bool FormatStream::WriteLiteral(const Substring& text) {
  return text.Size <= 0 || StreamAdapter::Write(text.Data, text.Size) == text.Size;
}

int FormatStream::WriteText(const Sequence& text) { return Writer::Write(text, 0); }

int FormatStream::WriteField(const FormatValue& value) {
  if (Index < 0 || Attached == nullptr || Index >= Specifiers.Size)
    return 0;
  // The answer is taken from the stream's movement, so it also counts the part of a literal that
  // went out before a failure.
  const int start = Attached->Position;
  if (Index == 0 && !WriteLiteral(Before(0))) {
    Index = -1;
    return Distance(start, Attached->Position);
  }
  const String printed = Printed(Specifiers.Data[Index], value);
  WriteLiteral(printed);
  // Only the literal decides whether the walk goes on; the result of writing the value is not
  // looked at. For "[%3d]" and 5, the pieces "[", "  5" and "]" answer 5, and Index becomes 1,
  // past the last specifier, so a further write answers 0.
  Index = WriteLiteral(After(Index)) ? Index + 1 : -1;
  return Distance(start, Attached->Position);
}

namespace {

// Content must be set along with the member, since Printed chooses by Content which member to use.
FormatValue Valued(const System::Number& number) {
  FormatValue value;
  value.Content.Assign(FormatValue::CONTENT_NUMBER);
  value.Number = number;
  return value;
}

FormatValue Valued(const String& text) {
  FormatValue value;
  value.Content.Assign(FormatValue::CONTENT_TEXT);
  value.Text = text;
  return value;
}

} // namespace

int FormatStream::Write(int value) { return WriteField(Valued(System::Number(value))); }

int FormatStream::Write(double value) { return WriteField(Valued(System::Number(value))); }

int FormatStream::Write(const String& value) { return WriteField(Valued(value)); }

// A character travels as a text of length 1, so c and s print it, while '7' given to a d specifier
// prints no value.
int FormatStream::Write(char value) { return WriteField(Valued(String(value))); }

// Scanning ------------------------------------------------------------------

namespace {

// The characters of one field, taken from the parser within its count.
class FieldText {
public:
  // Taken characters leave the parser and gather in Text, signs and prefixes included. The parser
  // is held by reference and must outlive the field.
  FieldText(Parser& parser, uint32_t count) : In(parser), Left(count) {}

  // Takes the character at the cursor when the count allows.
  bool Take() {
    // The count is tested first, so a character the width refuses stays in the parser for the
    // literal text that follows.
    if (Left == 0 || !TakeFree())
      return false;
    --Left;
    return true;
  }
  // Takes the character at the cursor outside the count.
  bool TakeFree() {
    const char* at = In.Current();
    if (at == nullptr)
      return false;
    Text.Append(*at);
    In.Skip();
    return true;
  }
  // Takes characters while the test holds, the count allows and `most`
  // lasts; answers how many.
  template <typename Test> int TakeWhile(Test test, int most = INT32_MAX) {
    int taken = 0;
    // With Left 3 and "12345" ahead this takes "123" and leaves "45". Once Left is 0 the test is
    // not run, so it does not look at further input.
    while (taken < most && Left > 0 && test() && Take())
      ++taken;
    return taken;
  }
  bool TakeSign() { return In.IsAny("+-", 2) && Take(); }

  Parser& In;
  uint32_t Left;
  String Text;
};

void ReadInteger(FieldText& field, const FormatSpecifier& specifier, FormatValue& value) {
  Parser& in = field.In;
  // Has to be looked at before TakeSign moves the cursor past the sign.
  const bool negative = in.Is('-');
  const System::Number sign(field.TakeSign() && negative ? -1 : 1);
  // Stays 0 when an i specifier finds no usable start, and then no digits are taken.
  int radix = 0;
  if (Has(specifier, Specifier::SPECIFIER_D | Specifier::SPECIFIER_U)) {
    radix = 10;
  } else if (Has(specifier, Specifier::SPECIFIER_O)) {
    radix = 8;
  } else if (Has(specifier, Specifier::SPECIFIER_HEX)) {
    radix = 16;
    // Both prefix characters count against the width: "0x1F" with Width 3 takes "0x1" and reads 1.
    if (in.Is('0') && in.IsAnyAt("xX", 2, 1) && field.Take())
      field.Take();
  } else if (in.IsRange('1', '9')) {
    radix = 10;
  } else if (in.Is('0') && in.IsRangeAt('1', '7', 1)) {
    radix = 8;
    field.Take();
  } else if (in.Is('0') && in.IsAnyAt("xX", 2, 1)) {
    radix = 16;
    if (field.Take())
      field.Take();
  }
  // Marks where the digits start, so the conversions see neither sign nor prefix. For "-0x1F" it
  // is 3, the run "1F" gives 31, and the sign makes it -31. It is kept as an offset because
  // appending digits may move Text's buffer.
  const int digitsFrom = field.Text.Size;
  const int digits = radix == 10  ? field.TakeWhile([&in] { return in.IsNumeric(); })
                     : radix == 8 ? field.TakeWhile([&in] { return in.IsOctal(); })
                     : radix == 16 ? field.TakeWhile([&in] { return in.IsHex(); })
                                   : 0;
  if (digits > 0) {
    const char* run = field.Text.Data + digitsFrom;
    const long long number = radix == 10  ? Sequences::Decimal(run, digits)
                             : radix == 8 ? Sequences::Octal(run, digits)
                                          : Sequences::Hex(run, digits);
    value.Number = System::Number(number);
    value.Text = field.Text;
    value.Content.Assign(FormatValue::CONTENT_NUMBER);
  }
  value.Number *= sign;
}

void ReadReal(FieldText& field, FormatValue& value) {
  Parser& in = field.In;
  const auto numeric = [&in] { return in.IsNumeric(); };
  field.TakeSign();
  bool digit = field.TakeWhile(numeric) > 0;
  // The point is taken only with a digit behind it; otherwise it stays for the literal text. It is
  // free of the width: "12.34" with Width 3 reads 12.3.
  if (in.Is('.') && in.IsNumericAt(1)) {
    field.TakeFree();
    // TakeWhile stands first so that the fraction is consumed even when digits came before the
    // point; the other order would skip the call.
    digit = field.TakeWhile(numeric) > 0 || digit;
  }
  // An 'e' without a sign or digit behind it is not an exponent: for the format "%fem" and the
  // input "5em", the field takes "5" and leaves "em" to the literal.
  if (digit && in.IsCaseless('e') && (in.IsAnyAt("+-", 2, 1) || in.IsNumericAt(1))) {
    field.TakeFree();
    field.TakeSign();
    field.TakeWhile(numeric);
  }
  // Leaves the value untouched, though a sign already taken stays consumed.
  if (!digit)
    return;
  value.Number = System::Number(field.Text.Real());
  value.Text = field.Text;
  value.Content.Assign(FormatValue::CONTENT_NUMBER);
}

void ReadValue(FieldText& field, const FormatSpecifier& specifier, FormatValue& value) {
  Parser& in = field.In;
  if (Has(specifier, Specifier::SPECIFIER_INTEGERS)) {
    ReadInteger(field, specifier, value);
  } else if (Has(specifier, Specifier::SPECIFIER_REALS)) {
    ReadReal(field, value);
  } else if (Has(specifier, Specifier::SPECIFIER_S | Specifier::SPECIFIER_C)) {
    const bool word = Has(specifier, Specifier::SPECIFIER_S);
    // White space ends a word but is ordinary text to c: from "a b", "%3s" takes "a" and "%3c"
    // takes all three characters.
    if (field.TakeWhile([&in, word] { return !in.Eof() && !(word && in.IsWhitespace()); }) > 0) {
      value.Text = field.Text;
      value.Content.Assign(FormatValue::CONTENT_TEXT);
    }
  } else if (Has(specifier, Specifier::SPECIFIER_P)) {
    // Eight digits make at most 99999999, which fits the int Pointer; a ninth digit is left to the
    // literal text.
    if (field.TakeWhile([&in] { return in.IsNumeric(); }, 8) > 0) {
      value.Text = field.Text;
      value.Pointer = static_cast<int>(field.Text.Integer(10));
      value.Content.Assign(FormatValue::CONTENT_POINTER);
    }
  }
}

// The number a text spells, as the type of the target.
int Spelled(const String& text, int) { return static_cast<int>(text.Integer(10)); }
// The unnamed parameter serves only to pick the overload that matches the target's type.
double Spelled(const String& text, double) { return text.Real(); }

// A typed read of a number: what a text field spells, a p field's Pointer,
// or the Number converted (0 when nothing was read).
template <typename T> int ScanNumber(FormatStream& stream, T& value) {
  // Starts fresh, and the target is assigned on each path, so its earlier value does not survive a
  // failed read.
  FormatValue field;
  const int count = stream.ReadField(field);
  if (field.Content.Is(FormatValue::CONTENT_TEXT))
    value = Spelled(field.Text, value);
  else if (field.Content.Is(FormatValue::CONTENT_POINTER))
    value = static_cast<T>(field.Pointer);
  else
    value = static_cast<T>(field.Number);
  return count;
}

} // namespace

int FormatStream::ReadField(FormatValue& value) {
  if (Index < 0 || Attached == nullptr || Index >= Specifiers.Size)
    return 0;
  StreamParser parser(static_cast<Reader&>(*this));
  // The parser lives for this call only; loading Token puts back the bytes and position where the
  // previous read ended.
  parser.Load(Token);
  if (parser.Eof())
    return 0;
  const int start = parser.Position();
  const Substring before = Before(0);
  if (Index == 0 && before.Size > 0 && !parser.Accept(before)) {
    Index = -1;
    return Distance(start, parser.Position());
  }
  const FormatSpecifier& specifier = Specifiers.Data[Index];
  // Width as unsigned: none (-1) and 0 allow all, except for c, which then
  // takes one character.
  uint32_t count = specifier.Width == 0 ? UINT32_MAX : static_cast<uint32_t>(specifier.Width);
  if (Has(specifier, Specifier::SPECIFIER_C) && specifier.Width <= 0)
    count = 1;
  FieldText field(parser, count);
  ReadValue(field, specifier, value);
  const Substring after = After(Index);
  // On a mismatch Token keeps its state from before this read, although the value has already been
  // stored for the caller.
  if (after.Size > 0 && !parser.Accept(after)) {
    Index = -1;
  } else {
    Token.Assign(parser.Cursor.Text);
    Token.Discard();
    ++Index;
  }
  // For "x=%d,y=%d" and "x=12,y=-3" the first read adds up 2 for "x=", 2 for "12" and 3 for ",y=",
  // which makes 7.
  return Distance(start, parser.Position());
}

int FormatStream::Scan(int& value) { return ScanNumber(*this, value); }

int FormatStream::Scan(double& value) { return ScanNumber(*this, value); }

int FormatStream::Scan(String& value) {
  FormatValue field;
  const int count = ReadField(field);
  // Number fields fill Text as well, so "0x1F" read by an x specifier arrives here with its
  // prefix.
  value = field.Text;
  return count;
}

int FormatStream::Scan(char& value) {
  FormatValue field;
  const int count = ReadField(field);
  value = field.Text.Size > 0 ? field.Text.Data[0] : '\0';
  return count;
}

int FormatStream::Accept(const Sequence& text) {
  if (Attached == nullptr || text.Size <= 0)
    return 0;
  StreamParser parser(static_cast<Reader&>(*this));
  parser.Load(Token);
  // Matching reads ahead; the stored state keeps those bytes for the reads
  // that follow, with the cursor where it was.
  System::Token saved;
  // The matching below has already moved the String's stream forward, so without this state the
  // bytes read ahead would be lost to the next read. Index is not consulted, so this also answers
  // after the last specifier.
  parser.Store(saved);
  const bool matched = parser.Accept(text);
  parser.Load(saved);
  Token.Assign(parser.Cursor.Text);
  return matched ? text.Size : 0;
}

} // namespace Sorrel::System
