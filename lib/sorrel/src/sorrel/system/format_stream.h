#pragma once

// FormatStream: a Format (sorrel/system/format.h) bound to a String, which
// writes values into it or reads values out of it one specifier at a time.
//
//   String line;
//   FormatStream out("(%d, %s)", FORMAT_PRINTING);
//   PrintInto(line, out);
//   out.Write(7);                  // "(7, "  answers 4
//   out.Write(String("ab"));       // "ab)"   answers 3
//
//   String input("x=12,y=-3");
//   FormatStream in("x=%d,y=%d", FORMAT_SCANNING);
//   ScanFrom(input, in);
//   int x = 0;
//   in.Scan(x);                    // 12, answers 7 ("x=12,y=")
//
// Binding. Attach (or PrintInto and ScanFrom) puts a StringStream over the
// String at position 0; the String is not owned and must outlive the
// FormatStream, whose destructor may still write into it. Binding does not
// rewind Index: a FormatStream walks its format once.
//
// Printing. Each write handles the specifier at Index: for the first one it
// writes the literal text before it, then the value formatted by the
// specifier, then the literal text after it, and answers the characters
// written. Printing starts at the String's first character, overwriting
// what is there and extending the text where the printout is longer. The C
// type passed with a number follows the specifier's conversion and length:
//   d i: h / none / l / ll or L        short / int / long / long long
//   o u x X: the same lengths          the unsigned types of those widths
//   e E f g G: none or l / L           double / long double
// A text is written only through s (as narrow text, any length dropped) or
// c (its first character; nothing for an empty text), a pointer value only
// through p (as "%p" prints it). Any other pairing, and a number through a
// conversion that is no number's, writes no text for the value; the literal
// text after it is still written and Index advances. A '*' width or
// precision is not applied: the stream has no argument to give for it.
// When the FormatStream goes, a printout that stopped short is completed
// with the rest of the format as it stands, unfilled specifiers included.
// A format without specifiers writes nothing, not even its literal text.
//
// Scanning. Each read handles the specifier at Index: for the first one it
// matches the literal text before it, then reads the field and matches the
// literal text after it, and answers the characters consumed. A field reads
// at most Width characters (signs and prefixes included; the '.' and 'e' of
// a real are free):
//   d u / o / x X     an optional sign, digits of radix 10 / 8 / 16 (x and
//                     X step over a leading "0x")
//   i                 an optional sign, then 1..9 starts decimal, 0 and
//                     1..7 octal, "0x" hexadecimal; anything else ("0",
//                     "00", "08") reads nothing
//   e E f g G         sign, digits, '.' and digits, exponent; "1.e5" reads 1
//   s                 up to white space, which is not skipped before it
//   c                 Width characters, one when no width is given
//   p                 up to 8 decimal digits
//   n %               nothing
// A field that reads nothing does not stop the scan. Bytes read from the
// String and not yet consumed are kept in Token between reads.
//
// Failures. A literal text that cannot be written in full, or that does not
// match the input, sets Index to -1; every later read and write answers 0
// and the destructor writes nothing. A read at the end of the input answers
// 0 and leaves Index. Without an attached stream reads and writes answer 0.

#include "sorrel/system/format.h"
#include "sorrel/system/number.h"
#include "sorrel/system/stream.h"
#include "sorrel/system/token.h"

namespace Sorrel::System {

// One value read, or to be written, by a FormatStream.
struct FormatValue {
  // The kinds of Content.
  static constexpr int CONTENT_NONE = 0;
  static constexpr int CONTENT_NUMBER = 1;
  static constexpr int CONTENT_TEXT = 2;
  static constexpr int CONTENT_POINTER = 4;

  System::Flags<int> Content;
  // A text to write; after a read, the characters read for the field.
  String Text;
  // A number to write, or the number read; no type when there is none.
  System::Number Number;
  // The value read for a p specifier, or a pointer value to write.
  int Pointer = 0;
};

class FormatStream : public Format, public StreamAdapter {
public:
  // A Stream over the bytes of a String it does not own, with one position
  // for reading and writing.
  class StringStream : public Stream {
  public:
    explicit StringStream(String& string) : Text(&string) {}
    ~StringStream() override = default;

    using Stream::Read;
    using Stream::Write;

    // True while the position is below the String's Size.
    bool IsReadable() override;
    // True: the String can always grow.
    bool IsWriteable() override;
    // Copies up to `size` bytes from the position, no further than the
    // String's end, and advances past them.
    int Read(char* data, int size) override;
    int Read(char& character) override;
    // Copies the bytes at the position, extending the String where they go
    // past its end; a gap between its end and the position fills with zero
    // bytes.
    int Write(const char* data, int size) override;
    // From the start (origin below 0) to a position that is not negative;
    // from the position (origin 0) when the result is not negative; from the
    // end (origin above 0) to Size minus the offset when that is not
    // negative. Anything else keeps the position, which is answered.
    int Seek(int offset, int origin) override;

  private:
    String* Text;
  };

  // The specifier the next read or write handles; -1 after a failure.
  int Index = 0;
  // The scanning state kept between reads: the bytes read from the String
  // and not yet consumed, with their stream position, line and column.
  System::Token Token;

  // Parses the format in the mode; nothing is attached.
  FormatStream(const char* format, FormatMode mode);
  FormatStream(const FormatStream&) = delete;
  FormatStream& operator=(const FormatStream&) = delete;
  // Completes a printout that stopped short (see above), then deletes the
  // attached stream.
  ~FormatStream() override;

  // Replaces the attached stream by one over the String at position 0.
  // Index and Token stay.
  void Attach(String& string);

  // Write the value for the specifier at Index; answer the characters
  // written.
  int WriteField(const FormatValue& value);
  // Reads the value for the specifier at Index into `value`, which should
  // be fresh; answers the characters consumed.
  int ReadField(FormatValue& value);

  using StreamAdapter::Read;
  using StreamAdapter::Write;
  // Typed writes through WriteField: a number from the int or double, a
  // text of the String or of the one character. As a Writer, a
  // FormatStream therefore writes a single character through its format.
  int Write(int value);
  int Write(double value);
  int Write(const String& value);
  int Write(char value) override;

  // Typed reads through ReadField; each answers the characters consumed.
  // A number gives its value converted, text read by a c or s specifier
  // the decimal integer or real it spells, a p specifier its Pointer;
  // nothing read gives 0. A String receives the characters read (empty when
  // nothing was read), a character the first of them (0 when none).
  int Scan(int& value);
  int Scan(double& value);
  int Scan(String& value);
  int Scan(char& value);

  // The literal text before / after the specifier: from the end of the
  // previous specifier (or the start of the format) to its start / from its
  // end to the start of the next (or the end of the format). Empty for an
  // index outside the specifiers.
  Substring Before(int index) const;
  Substring After(int index) const;

  // Writes the text to the attached stream as it is, outside the format;
  // answers the count written. Index stays.
  int WriteText(const Sequence& text);

  // The count of characters that the text matches at the scanning state,
  // or 0. Nothing is consumed: the next read starts where it would have.
  int Accept(const Sequence& text);

private:
  // Writes the text unless it is empty; false when it went short.
  bool WriteLiteral(const Substring& text);

  StringStream* Attached = nullptr;
};

// Attach the String and parse the format again for printing / scanning;
// answer the FormatStream.
FormatStream& PrintInto(String& string, FormatStream& stream);
FormatStream& ScanFrom(String& string, FormatStream& stream);

} // namespace Sorrel::System
