#pragma once

// printf-style formatting into a String, at once (FormatArguments) or parsed
// once and printed any number of times (a Formatter).
//
//   void Log(Formatter& line, const char* format, ...) {
//     va_list arguments;
//     va_start(arguments, format);
//     line.Parse(format, arguments);  // the arguments are captured here
//     va_end(arguments);
//   }
//   ...
//   String out;
//   line.Print(out);                  // and printed here, as often as wanted
//
// A Formatter is a String that holds its own copy of the format, with one
// FormatField per conversion in it (in text order) and one FormatArgument
// per value taken from the argument list (in list order). The arguments of
// one field lie together, width before precision before value; a field's
// Argument is the index of its value, and its star arguments (0, 1 or 2, as
// many as its Text holds '*') are the entries just before it. A conversion
// letter outside the table, or a '%' at the end of the format, makes no
// field: its characters print as literal text. Star arguments taken before
// such a letter stay recorded, unowned by any field.
//
// C types. Every argument is read, kept and passed on with the C type that
// the C library's printf reads for its conversion and length:
//   '*' width and precision, c and C           int
//   d i o u x X: none or h / l / ll or L       int / long / long long
//   e E f g G: none or l / ll or L             double / long double
//   s / s with l, ll or L, and S               const char* / const wchar_t*
//   p                                          void*
//   n: h / none / l / ll or L                  short* / int* / long* / long long*
// The Type words keep the coarse kinds below (an %Ld is TYPE_SIGNED |
// TYPE_INT | TYPE_VALUE | TYPE_INTEGER like %d); the field's length bits
// give the C type.
//
// Printing passes each field to the C library through its own text, with
// its captured arguments, except:
//  - c and C print through their text with the length dropped and the
//    letter made 'c', with the low byte of the value: "%5C" prints as "%5c";
//  - p prints as "%p" prints, its flags and width (8 and '0' when none was
//    given) unused;
//  - n never reaches the C library (a fortified C library refuses %n in a
//    format that lies in writable memory): the Size of the output String,
//    text it held before included, is stored through the pointer with the
//    width the length names; a null pointer is skipped;
//  - %% appends one '%'.
// A wide text that the C library cannot convert makes its field append
// nothing.
//
// Pointer arguments (texts, %n targets) are kept as passed: what they point
// to must stay valid until the Formatter is printed. Copies are deep and
// their fields view the copy's own format.

#include "sorrel/structure/array.h"
#include "sorrel/system/string.h"

#include <cstdarg>
#include <cstdint>
#include <cwchar>

namespace Sorrel::System {

// One conversion of a Formatter's format.
struct FormatField {
  // The bits of Flags: conversions, length modifiers and flag characters.
  static constexpr uint32_t FIELD_C = 0x1;
  static constexpr uint32_t FIELD_WIDE_C = 0x2;
  static constexpr uint32_t FIELD_D = 0x4;
  static constexpr uint32_t FIELD_I = 0x8;
  static constexpr uint32_t FIELD_O = 0x10;
  static constexpr uint32_t FIELD_U = 0x20;
  static constexpr uint32_t FIELD_X = 0x40;
  static constexpr uint32_t FIELD_UPPER_X = 0x80;
  static constexpr uint32_t FIELD_E = 0x100;
  static constexpr uint32_t FIELD_UPPER_E = 0x200;
  static constexpr uint32_t FIELD_F = 0x400;
  static constexpr uint32_t FIELD_G = 0x800;
  static constexpr uint32_t FIELD_UPPER_G = 0x1000;
  static constexpr uint32_t FIELD_N = 0x8000;
  static constexpr uint32_t FIELD_P = 0x10000;
  static constexpr uint32_t FIELD_S = 0x20000;
  static constexpr uint32_t FIELD_WIDE_S = 0x40000;
  static constexpr uint32_t FIELD_PERCENT = 0x100000;
  static constexpr uint32_t FIELD_H = 0x200000;
  static constexpr uint32_t FIELD_L = 0x400000;
  static constexpr uint32_t FIELD_LL = 0x800000;
  static constexpr uint32_t FIELD_LONG_DOUBLE = 0x1000000;
  // '-', also set by a negative '*' width.
  static constexpr uint32_t FIELD_MINUS = 0x2000000;
  static constexpr uint32_t FIELD_PLUS = 0x4000000;
  static constexpr uint32_t FIELD_SPACE = 0x8000000;
  static constexpr uint32_t FIELD_HASH = 0x10000000;
  // '0', also set for a p without a width.
  static constexpr uint32_t FIELD_ZERO = 0x20000000;
  // Set with X only.
  static constexpr uint32_t FIELD_UPPER = 0x40000000;
  // Set with d, i, e, E, f, g and G.
  static constexpr uint32_t FIELD_SIGNED = 0x80000000;

  // Groups.
  static constexpr uint32_t FIELD_CHARACTERS = 0x3;
  static constexpr uint32_t FIELD_INTEGERS = 0xFC;
  static constexpr uint32_t FIELD_REALS = 0x1F00;
  static constexpr uint32_t FIELD_STRINGS = 0x60000;

  System::Flags<uint32_t> Flags;
  // The index in Parameters of the value; for %% the index the next
  // argument gets.
  int16_t Argument = 0;
  // From digits or a '*' argument, cut to 16 bits; -1 when none was given.
  int16_t Width = 0;
  int16_t Precision = 0;
  // From the '%' through the conversion letter, in the Formatter's format.
  Substring Text;

  void Set(uint32_t bits) { Flags.Assign(Flags | bits); }
  // The Flags::Is rule: a shared bit, or a word equal to the mask.
  bool Is(uint32_t mask) const { return Flags.Is(mask); }
};

// One value taken from a Formatter's argument list.
struct FormatArgument {
  // The bits of Type.
  static constexpr uint32_t TYPE_CHARACTER = 0x1;
  static constexpr uint32_t TYPE_INT = 0x2;
  static constexpr uint32_t TYPE_LONG = 0x4;
  static constexpr uint32_t TYPE_LONG_LONG = 0x8;
  static constexpr uint32_t TYPE_VOID = 0x10;
  static constexpr uint32_t TYPE_DOUBLE = 0x20;
  static constexpr uint32_t TYPE_INTEGER = 0x40;
  static constexpr uint32_t TYPE_SIGNED = 0x80;
  static constexpr uint32_t TYPE_POINTER = 0x100;
  static constexpr uint32_t TYPE_VALUE = 0x400;
  static constexpr uint32_t TYPE_WIDTH = 0x800;
  static constexpr uint32_t TYPE_PRECISION = 0x1000;

  // The words that occur.
  static constexpr uint32_t STAR_WIDTH = TYPE_WIDTH | TYPE_SIGNED | TYPE_INT;           // 0x882
  static constexpr uint32_t STAR_PRECISION = TYPE_PRECISION | TYPE_SIGNED | TYPE_INT;   // 0x1082
  static constexpr uint32_t CHARACTER = TYPE_VALUE | TYPE_INT;                          // 0x402
  static constexpr uint32_t SIGNED_INT = TYPE_VALUE | TYPE_SIGNED | TYPE_INT;           // 0x482
  static constexpr uint32_t UNSIGNED_INT = TYPE_VALUE | TYPE_INTEGER | TYPE_INT;        // 0x442
  static constexpr uint32_t LONG = TYPE_VALUE | TYPE_INTEGER | TYPE_LONG;               // 0x444
  static constexpr uint32_t LONG_LONG = TYPE_VALUE | TYPE_INTEGER | TYPE_LONG_LONG;     // 0x448
  static constexpr uint32_t REAL = TYPE_VALUE | TYPE_SIGNED | TYPE_DOUBLE;              // 0x4A0
  static constexpr uint32_t TEXT = TYPE_POINTER | TYPE_CHARACTER;                       // 0x501
  static constexpr uint32_t POINTER = TYPE_POINTER | TYPE_VOID;                         // 0x510
  static constexpr uint32_t INT_POINTER = TYPE_POINTER | TYPE_INT;                      // 0x502
  static constexpr uint32_t LONG_POINTER = TYPE_POINTER | TYPE_LONG;                    // 0x504

  // The value, read through the member of its C type; a long double is kept
  // beside it, in LongDouble (a union that holds one is passed by value
  // differently by different compiler versions, which g++ notes at every
  // copy).
  union Values {
    int Int;
    long Long;
    long long LongLong;
    double Double;
    const char* Text;
    const wchar_t* WideText;
    void* Pointer;
    short* ShortTarget;
    int* IntTarget;
    long* LongTarget;
    long long* LongLongTarget;
  };

  System::Flags<uint32_t> Type;
  Values Value{.LongLong = 0};
  long double LongDouble = 0;
  // The argument's ordinal in the caller's list, counted from 1: the number
  // of arguments taken up to and including it.
  int Position = 0;

  FormatArgument() = default;
  // One per C type: the type word, the value, the position.
  FormatArgument(uint32_t type, int value, int position) : FormatArgument(type, position) {
    Value.Int = value;
  }
  FormatArgument(uint32_t type, long value, int position) : FormatArgument(type, position) {
    Value.Long = value;
  }
  FormatArgument(uint32_t type, long long value, int position) : FormatArgument(type, position) {
    Value.LongLong = value;
  }
  FormatArgument(uint32_t type, double value, int position) : FormatArgument(type, position) {
    Value.Double = value;
  }
  FormatArgument(uint32_t type, long double value, int position)
      : FormatArgument(type, position) {
    LongDouble = value;
  }
  FormatArgument(uint32_t type, const char* value, int position)
      : FormatArgument(type, position) {
    Value.Text = value;
  }
  FormatArgument(uint32_t type, const wchar_t* value, int position)
      : FormatArgument(type, position) {
    Value.WideText = value;
  }
  FormatArgument(uint32_t type, void* value, int position) : FormatArgument(type, position) {
    Value.Pointer = value;
  }
  FormatArgument(uint32_t type, short* value, int position) : FormatArgument(type, position) {
    Value.ShortTarget = value;
  }
  FormatArgument(uint32_t type, int* value, int position) : FormatArgument(type, position) {
    Value.IntTarget = value;
  }
  FormatArgument(uint32_t type, long* value, int position) : FormatArgument(type, position) {
    Value.LongTarget = value;
  }
  FormatArgument(uint32_t type, long long* value, int position)
      : FormatArgument(type, position) {
    Value.LongLongTarget = value;
  }

private:
  FormatArgument(uint32_t type, int position) : Position(position) { Type.Assign(type); }
};

class Formatter : public String {
public:
  Structure::Array<FormatField> Fields;
  Structure::Array<FormatArgument> Parameters;

  Formatter() = default;
  Formatter(const Formatter& formatter);
  Formatter(Formatter&& formatter) noexcept;
  Formatter& operator=(const Formatter& formatter);
  Formatter& operator=(Formatter&& formatter) noexcept;
  ~Formatter() override = default;

  // Replaces the text of `string` by the formatted text, through the C
  // library's bounded print. The String first gets room for 1.25 x the length
  // of the format (when it has less), then grows by its own rule
  // (String::Allocate(0)) until the text fits. The argument list is read
  // afresh, through a copy, for every attempt; `arguments` itself is left
  // unread. Neither the format nor the arguments may point into the String's
  // own buffer, which growth frees (String::Format formats into a temporary
  // and has no such limit). A text the C library cannot produce (an encoding
  // error, or one longer than String::Largest) leaves the String empty.
  static void FormatArguments(String& string, const char* format, va_list arguments)
      __attribute__((format(printf, 2, 0)));

  // Copies the format and parses it, taking the arguments its fields name
  // from a copy of `arguments` (which is left unread). Earlier fields and
  // arguments are dropped first. A null format parses as an empty one.
  void Parse(const char* format, va_list arguments);

  // Advances `arguments` past the arguments of the field with that index,
  // reading each with its C type, so that the caller can go on reading the
  // ones after it. `arguments` is the caller's own va_list variable (a
  // va_list parameter does not bind). An index outside Fields asserts and
  // reads nothing.
  void Skip(int field, va_list& arguments) const;

  using String::Print;
  // Appends the format to `out` (another String than the Formatter) with
  // every field replaced by its printed value, and answers `out`: a
  // Formatter prints as its formatted text. Changes nothing in the
  // Formatter; %n fields store through their pointers each time.
  String& Print(String& out) const override;

  // Append one field of the kind their name says, through its text, with
  // its star arguments and value. An index outside Fields asserts and
  // appends nothing.
  virtual void PrintInteger(String& out, int field) const;
  virtual void PrintString(String& out, int field) const;
  virtual void PrintReal(String& out, int field) const;
  virtual void PrintCharacter(String& out, int field) const;

private:
  // Makes every field's Text view this Formatter's own text, at the offset it
  // had in `from`'s.
  void Rebase(const char* from);
};

} // namespace Sorrel::System
