#pragma once

// Arguments: a command line as a Path whose sub-paths are its options and
// words, so that a program asks for an option by name and reads its value in
// place.
//
//   Arguments arguments(argc, argv);       // "prog --port 8080 --verbose"
//   if (Path* port = arguments.Find("port", true); port && !port->IsEmpty())
//     number = port->Integer(10);
//   bool verbose = arguments.Find("verbose", true) != nullptr;
//
// The line. Tokens are separated by white space (any run of it). A token that
// begins with one or two dashes is an option: letters only, then white space
// or the end; its value is the next token unless that begins with a dash. Any
// other token is a word. Anything but white space right after an option's
// letters ("--dry-run", "--port=8080"), or a dash without letters ("-",
// "-5"), makes the whole line invalid. Quoting is not interpreted.
//
// The tree, in the order of the line:
//  - an option: a sub-path from its first dash to the end of its value (of
//    its name when it has none), with exactly two sub-paths, the name (its
//    letters) and the value (inactive when there is none);
//  - a word: a sub-path over it, with no sub-paths.
// None of them has Keep. An Arguments answers as a Path for its kind.

#include "sorrel/system/path.h"

namespace Sorrel::System {

class Arguments : public Path {
public:
  // Joins vector[0] to vector[count - 1], each followed by one blank (the
  // program's name included; a null entry gives the blank alone), and
  // constructs the tree over that line.
  Arguments(int count, char** vector);
  ~Arguments() override = default;

  // Copies the text into this object, as its whole text, and builds the tree
  // afresh (every sub-path of an earlier line goes first). True for a valid
  // line; otherwise false after the line "Arguments::Construct - Invalid
  // token in arguments at column %d." (no line end; the column is the
  // character's index in the line), with no sub-path left and the text kept.
  bool Construct(const String& text) { return Construct(text.Data, text.Size); }
  bool Construct(const char* data, int size);

  // The value sub-path of the first option whose name equals the name, or
  // the first word that equals it, whichever comes first in the line; null
  // when there is neither. An option given without a value answers its
  // inactive value sub-path, never null, so a flag is tested against null.
  // A value is not a word: it is found only through its option.
  Path* Find(const char* name, bool caseless);
  Path* Find(const char* data, int size, bool caseless);
};

} // namespace Sorrel::System
