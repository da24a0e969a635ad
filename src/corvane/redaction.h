#pragma once

// Redaction: a JSON text as it may be printed, with the value of every
// member named "token" written as "***", so that the authorisation token
// never reaches a trace line.
//
//   {"payload":{"file":"/tmp/t-1","token":"5f2a"}}
//   {"payload":{"file":"/tmp/t-1","token":"***"}}     what is printed
//
// A string value becomes "***", and so does a number or a literal (written
// between quotes); an object or an array is kept as it is, and so is
// everything else, byte for byte. A text that is no JSON is read as far as
// it goes alike.
//
// A text may come in pieces (the fragments of one message): each piece is
// redacted as it comes, with what the pieces before it left open (a hidden
// value that goes on, say), so that the redacted pieces joined are the
// whole text redacted. One Redaction follows one text at a time; Reset
// starts the next. Not locked: it belongs to the thread that prints.

#include "sorrel/system/sequence.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Corvane::Desktop {

class Redaction {
public:
  // The whole text, redacted.
  static Sorrel::System::String Of(const Sorrel::System::Sequence& text);

  // Appends the next piece of the text, redacted, to `out`.
  void Append(const char* data, int size, Sorrel::System::String& out);
  // The next piece of the text, redacted, without a copy where nothing is
  // hidden: the piece itself, or else its redacted form written into
  // `spare`, valid until `spare` changes.
  Sorrel::System::Substring Show(const char* data, int size, Sorrel::System::String& spare);
  // Forgets the text followed so far.
  void Reset();

private:
  // Reads the next piece, calling `keep(from, to)` for each run of its
  // bytes that stays, in order, and `write(text, size)` for what is
  // written in place of hidden bytes.
  template <typename Keep, typename Write>
  void Read(const char* data, int size, Keep keep, Write write);

  enum Phase : uint8_t {
    OUTSIDE,       // between strings
    STRING,        // inside a string that is kept
    AFTER_NAME,    // after the string "token", before its colon
    BEFORE_VALUE,  // after the colon of "token"
    HIDDEN_STRING, // inside the string value of "token"
    HIDDEN_SCALAR, // inside a number or literal value of "token"
  };

  Phase At = OUTSIDE;
  // A backslash came last inside a string.
  bool Escaped = false;
  // How many bytes of the string read so far match "token"; -1 once one
  // does not.
  int8_t Matched = 0;
};

} // namespace Corvane::Desktop
