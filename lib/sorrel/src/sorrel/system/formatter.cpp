#include "sorrel/system/formatter.h"

#include "sorrel/system/console.h"
#include "sorrel/system/parser.h"

#include <cstdio>

namespace Sorrel::System {

void Formatter::FormatArguments(String& string, const char* format, va_list arguments) {
  const int reserve = String::Scale(1.25f, Sequences::Length(format));
  // Without any storage (an empty format into a String that owns nothing)
  // there would be no room even for the terminator.
  if (string.Allocated < reserve || string.Allocated < 1)
    string.Allocate(reserve);
  for (;;) {
    va_list attempt;
    va_copy(attempt, arguments);
    const int needed = std::vsnprintf(string.Data, static_cast<size_t>(string.Allocated), format, attempt);
    va_end(attempt);
    if (needed < 0 || needed > String::Largest) {
      string.Size = 0;
      string.Terminate();
      return;
    }
    if (needed <= string.Allocated - 1) {
      string.Size = needed;
      string.Terminate();
      return;
    }
    // The C library tells the length it needs; grow by the String's own steps
    // until that fits, then print once more. What was printed is dropped.
    string.Size = 0;
    while (string.Allocated - 1 < needed)
      string.Allocate(0);
  }
}

// Parsed formats -------------------------------------------------------------

namespace {

using Field = FormatField;
using Argument = FormatArgument;

// The C type an argument travels with, from the field's conversion and
// length (the table in formatter.h).
enum class Carrier {
  INT,
  LONG,
  LONG_LONG,
  DOUBLE,
  LONG_DOUBLE,
  TEXT,
  WIDE_TEXT,
  POINTER,
  SHORT_TARGET,
  INT_TARGET,
  LONG_TARGET,
  LONG_LONG_TARGET,
};

bool Has(const FormatField& field, uint32_t bits) { return (field.Flags & bits) != 0; }

Carrier CarrierOf(const FormatField& field) {
  // The C library reads ll and L alike: a long long, or a long double.
  const bool longest = Has(field, Field::FIELD_LL | Field::FIELD_LONG_DOUBLE);
  const bool longer = Has(field, Field::FIELD_L);
  if (Has(field, Field::FIELD_INTEGERS))
    return longest ? Carrier::LONG_LONG : longer ? Carrier::LONG : Carrier::INT;
  if (Has(field, Field::FIELD_REALS))
    return longest ? Carrier::LONG_DOUBLE : Carrier::DOUBLE;
  if (Has(field, Field::FIELD_WIDE_S) || (Has(field, Field::FIELD_S) && (longest || longer)))
    return Carrier::WIDE_TEXT;
  if (Has(field, Field::FIELD_S))
    return Carrier::TEXT;
  if (Has(field, Field::FIELD_P))
    return Carrier::POINTER;
  if (Has(field, Field::FIELD_N)) {
    if (Has(field, Field::FIELD_H))
      return Carrier::SHORT_TARGET;
    return longest ? Carrier::LONG_LONG_TARGET : longer ? Carrier::LONG_TARGET : Carrier::INT_TARGET;
  }
  return Carrier::INT;
}

// The Type word of a field's value.
uint32_t TypeOf(const FormatField& field) {
  if (Has(field, Field::FIELD_CHARACTERS))
    return Argument::CHARACTER;
  if (Has(field, Field::FIELD_INTEGERS)) {
    if (Has(field, Field::FIELD_LL))
      return Argument::LONG_LONG;
    if (Has(field, Field::FIELD_L))
      return Argument::LONG;
    return Has(field, Field::FIELD_SIGNED) ? Argument::SIGNED_INT : Argument::UNSIGNED_INT;
  }
  if (Has(field, Field::FIELD_REALS))
    return Argument::REAL;
  if (Has(field, Field::FIELD_STRINGS))
    return Argument::TEXT;
  if (Has(field, Field::FIELD_P))
    return Argument::POINTER;
  return Has(field, Field::FIELD_L) ? Argument::LONG_POINTER : Argument::INT_POINTER;
}

// Takes the field's value from the list with its C type, into `argument`.
void Take(const FormatField& field, va_list& list, int position, FormatArgument& argument) {
  const uint32_t type = TypeOf(field);
  switch (CarrierOf(field)) {
  case Carrier::INT:
    argument = Argument(type, va_arg(list, int), position);
    break;
  case Carrier::LONG:
    argument = Argument(type, va_arg(list, long), position);
    break;
  case Carrier::LONG_LONG:
    argument = Argument(type, va_arg(list, long long), position);
    break;
  case Carrier::DOUBLE:
    argument = Argument(type, va_arg(list, double), position);
    break;
  case Carrier::LONG_DOUBLE:
    argument = Argument(type, va_arg(list, long double), position);
    break;
  case Carrier::TEXT:
    argument = Argument(type, va_arg(list, const char*), position);
    break;
  case Carrier::WIDE_TEXT:
    argument = Argument(type, va_arg(list, const wchar_t*), position);
    break;
  case Carrier::POINTER:
    argument = Argument(type, va_arg(list, void*), position);
    break;
  case Carrier::SHORT_TARGET:
    argument = Argument(type, va_arg(list, short*), position);
    break;
  case Carrier::INT_TARGET:
    argument = Argument(type, va_arg(list, int*), position);
    break;
  case Carrier::LONG_TARGET:
    argument = Argument(type, va_arg(list, long*), position);
    break;
  case Carrier::LONG_LONG_TARGET:
    argument = Argument(type, va_arg(list, long long*), position);
    break;
  }
}

// The bits a conversion letter sets; 0 for a letter outside the table.
uint32_t ConversionOf(char letter) {
  switch (letter) {
  case 'c': return Field::FIELD_C;
  case 'C': return Field::FIELD_WIDE_C;
  case 'd': return Field::FIELD_D | Field::FIELD_SIGNED;
  case 'i': return Field::FIELD_I | Field::FIELD_SIGNED;
  case 'o': return Field::FIELD_O;
  case 'u': return Field::FIELD_U;
  case 'x': return Field::FIELD_X;
  case 'X': return Field::FIELD_UPPER_X | Field::FIELD_UPPER;
  case 'e': return Field::FIELD_E | Field::FIELD_SIGNED;
  case 'E': return Field::FIELD_UPPER_E | Field::FIELD_SIGNED;
  case 'f': return Field::FIELD_F | Field::FIELD_SIGNED;
  case 'g': return Field::FIELD_G | Field::FIELD_SIGNED;
  case 'G': return Field::FIELD_UPPER_G | Field::FIELD_SIGNED;
  case 'n': return Field::FIELD_N;
  case 'p': return Field::FIELD_P;
  case 's': return Field::FIELD_S;
  case 'S': return Field::FIELD_WIDE_S;
  case '%': return Field::FIELD_PERCENT;
  default: return 0;
  }
}

uint32_t FlagOf(char flag) {
  switch (flag) {
  case '-': return Field::FIELD_MINUS;
  case '+': return Field::FIELD_PLUS;
  case ' ': return Field::FIELD_SPACE;
  case '#': return Field::FIELD_HASH;
  default: return Field::FIELD_ZERO;
  }
}

// The low 16 bits of a number, as a signed 16-bit one.
int16_t Cut(int64_t number) { return static_cast<int16_t>(number); }

// The '*' arguments a field takes, width before precision: its text holds
// one '*' for each.
int StarsOf(const FormatField& field) {
  int stars = 0;
  for (int i = 0; i < field.Text.Size; ++i)
    stars += field.Text.Data[i] == '*';
  return stars;
}

// The field's value, with its star arguments just before it and their count
// in `stars`; null (after the assertion) for an index outside the fields or a
// field whose arguments are not recorded.
const FormatArgument* ValueOf(const Formatter& formatter, int index, int& stars) {
  SORREL_ASSERT(index >= 0 && index < formatter.Fields.Size);
  if (index < 0 || index >= formatter.Fields.Size)
    return nullptr;
  stars = StarsOf(formatter.Fields.Data[index]);
  const int argument = formatter.Fields.Data[index].Argument;
  SORREL_ASSERT(argument >= stars && argument < formatter.Parameters.Size);
  if (argument < stars || argument >= formatter.Parameters.Size)
    return nullptr;
  return &formatter.Parameters.Data[argument];
}

// One field through the C library: its format, its star arguments as ints,
// then the value.
template <typename T>
void Emit(String& out, const String& format, const FormatArgument* value, int stars, T taken) {
  const char* text = format.Print();
  if (stars == 0)
    out.AppendFormat(text, taken);
  else if (stars == 1)
    out.AppendFormat(text, value[-1].Value.Int, taken);
  else
    out.AppendFormat(text, value[-2].Value.Int, value[-1].Value.Int, taken);
}

} // namespace

Formatter::Formatter(const Formatter& formatter)
    : Disposable(), String(formatter), Fields(formatter.Fields), Parameters(formatter.Parameters) {
  Rebase(formatter.Data);
}

Formatter::Formatter(Formatter&& formatter) noexcept : Disposable(), String() {
  *this = std::move(formatter);
}

Formatter& Formatter::operator=(const Formatter& formatter) {
  if (this == &formatter)
    return *this;
  String::operator=(formatter);
  Fields = formatter.Fields;
  Parameters = formatter.Parameters;
  Rebase(formatter.Data);
  return *this;
}

Formatter& Formatter::operator=(Formatter&& formatter) noexcept {
  if (this == &formatter)
    return *this;
  const char* from = formatter.Data;
  String::operator=(std::move(formatter));
  Fields = std::move(formatter.Fields);
  Parameters = std::move(formatter.Parameters);
  Rebase(from);
  return *this;
}

void Formatter::Rebase(const char* from) {
  for (int i = 0; i < Fields.Size; ++i) {
    Substring& text = Fields.Data[i].Text;
    text.Assign(Data + (text.Data - from), text.Size);
  }
}

void Formatter::Parse(const char* format, va_list arguments) {
  // The old fields view the text that is replaced here, and the old
  // arguments belong to another list.
  Fields.Destroy();
  Parameters.Destroy();
  Construct(format);
  va_list list;
  va_copy(list, arguments);
  StringParser parser(Data, Size);
  int taken = 0;
  while (!parser.Eof()) {
    if (!parser.Is('%')) {
      parser.Next();
      continue;
    }
    FormatField field;
    const int start = parser.Position();
    parser.Next();
    while (parser.IsAny("-+ #0")) {
      field.Set(FlagOf(*parser.Current()));
      parser.Next();
    }
    field.Width = -1;
    if (parser.ParseDigits()) {
      field.Width = Cut(parser.Marked.Integer(10));
    } else if (parser.Is('*')) {
      parser.Next();
      const int width = va_arg(list, int);
      Parameters.Append(FormatArgument(FormatArgument::STAR_WIDTH, width, ++taken));
      field.Width = Cut(width);
      if (field.Width < 0) {
        field.Width = Cut(-int(field.Width));
        field.Set(FormatField::FIELD_MINUS);
      }
    }
    field.Precision = -1;
    if (parser.Is('.')) {
      parser.Next();
      if (parser.ParseDigits()) {
        field.Precision = Cut(parser.Marked.Integer(10));
      } else if (parser.Is('*')) {
        parser.Next();
        const int precision = va_arg(list, int);
        Parameters.Append(FormatArgument(FormatArgument::STAR_PRECISION, precision, ++taken));
        field.Precision = precision < 0 ? 0 : Cut(precision);
      }
    }
    if (parser.Is("ll")) {
      field.Set(FormatField::FIELD_LL);
      parser.Next(2);
    } else if (parser.IsAny("hlL")) {
      const char length = *parser.Current();
      field.Set(length == 'h'   ? FormatField::FIELD_H
                : length == 'l' ? FormatField::FIELD_L
                                : FormatField::FIELD_LONG_DOUBLE);
      parser.Next();
    }
    const uint32_t conversion = parser.Eof() ? 0 : ConversionOf(*parser.Current());
    // Not a conversion: the characters stay literal text, and the scan goes
    // on at the letter, which may start the next field.
    if (conversion == 0)
      continue;
    field.Set(conversion);
    if (conversion == FormatField::FIELD_P && field.Width == -1) {
      field.Width = 8;
      field.Set(FormatField::FIELD_ZERO);
    }
    parser.Next();
    field.Text.Assign(Data + start, parser.Position() - start);
    field.Argument = Cut(taken);
    if (conversion != FormatField::FIELD_PERCENT) {
      FormatArgument value;
      Take(field, list, ++taken, value);
      Parameters.Append(value);
    }
    Fields.Append(field);
  }
  va_end(list);
}

void Formatter::Skip(int index, va_list& arguments) const {
  SORREL_ASSERT(index >= 0 && index < Fields.Size);
  if (index < 0 || index >= Fields.Size)
    return;
  const FormatField& field = Fields.Data[index];
  for (int star = StarsOf(field); star > 0; --star)
    va_arg(arguments, int);
  if (!field.Is(FormatField::FIELD_PERCENT)) {
    FormatArgument value;
    Take(field, arguments, 0, value);
  }
}

String& Formatter::Print(String& out) const {
  const char* literal = Data;
  int stars = 0;
  for (int i = 0; i < Fields.Size; ++i) {
    const FormatField& field = Fields.Data[i];
    out.Append(literal, int(field.Text.Data - literal));
    literal = field.Text.Data + field.Text.Size;
    if (field.Is(FormatField::FIELD_CHARACTERS)) {
      PrintCharacter(out, i);
    } else if (field.Is(FormatField::FIELD_STRINGS)) {
      PrintString(out, i);
    } else if (field.Is(FormatField::FIELD_INTEGERS)) {
      PrintInteger(out, i);
    } else if (field.Is(FormatField::FIELD_REALS)) {
      PrintReal(out, i);
    } else if (field.Is(FormatField::FIELD_PERCENT)) {
      out.Append('%');
    } else if (const FormatArgument* value = ValueOf(*this, i, stars)) {
      if (field.Is(FormatField::FIELD_P)) {
        out.AppendFormat("%p", value->Value.Pointer);
        continue;
      }
      // %n: the count goes through the pointer with the width it names.
      switch (CarrierOf(field)) {
      case Carrier::SHORT_TARGET:
        if (value->Value.ShortTarget)
          *value->Value.ShortTarget = static_cast<short>(out.Size);
        break;
      case Carrier::LONG_TARGET:
        if (value->Value.LongTarget)
          *value->Value.LongTarget = out.Size;
        break;
      case Carrier::LONG_LONG_TARGET:
        if (value->Value.LongLongTarget)
          *value->Value.LongLongTarget = out.Size;
        break;
      default:
        if (value->Value.IntTarget)
          *value->Value.IntTarget = out.Size;
        break;
      }
    }
  }
  return out.Append(literal, int(Data + Size - literal));
}

void Formatter::PrintInteger(String& out, int index) const {
  int stars = 0;
  const FormatArgument* value = ValueOf(*this, index, stars);
  if (!value)
    return;
  const FormatField& field = Fields.Data[index];
  const String format(field.Text);
  switch (CarrierOf(field)) {
  case Carrier::LONG_LONG:
    return Emit(out, format, value, stars, value->Value.LongLong);
  case Carrier::LONG:
    return Emit(out, format, value, stars, value->Value.Long);
  default:
    return Emit(out, format, value, stars, value->Value.Int);
  }
}

void Formatter::PrintString(String& out, int index) const {
  int stars = 0;
  const FormatArgument* value = ValueOf(*this, index, stars);
  if (!value)
    return;
  const FormatField& field = Fields.Data[index];
  const String format(field.Text);
  if (CarrierOf(field) == Carrier::WIDE_TEXT)
    Emit(out, format, value, stars, value->Value.WideText);
  else
    Emit(out, format, value, stars, value->Value.Text);
}

void Formatter::PrintReal(String& out, int index) const {
  int stars = 0;
  const FormatArgument* value = ValueOf(*this, index, stars);
  if (!value)
    return;
  const FormatField& field = Fields.Data[index];
  const String format(field.Text);
  if (CarrierOf(field) == Carrier::LONG_DOUBLE)
    Emit(out, format, value, stars, value->LongDouble);
  else
    Emit(out, format, value, stars, value->Value.Double);
}

void Formatter::PrintCharacter(String& out, int index) const {
  int stars = 0;
  const FormatArgument* value = ValueOf(*this, index, stars);
  if (!value)
    return;
  // The value is one byte: printed through 'c' without a length, since the
  // C library reads %C and %lc as a wide character and fails on bytes above
  // 127.
  const FormatField& field = Fields.Data[index];
  const int length = field.Is(FormatField::FIELD_LL) ? 2
                     : field.Is(FormatField::FIELD_H | FormatField::FIELD_L |
                                FormatField::FIELD_LONG_DOUBLE)
                         ? 1
                         : 0;
  String format(field.Text.Data, field.Text.Size - 1 - length);
  format.Append('c');
  Emit(out, format, value, stars, int(static_cast<signed char>(value->Value.Int)));
}

} // namespace Sorrel::System
