#pragma once

// Process: starting a program from a command line written for the system
// Sorrel was first written for, and expanding "%NAME%" in a text from the
// environment.
//
//   String path("%HOME%/bin/tool");
//   Process::Expand(path);                          // "/home/me/bin/tool"
//   int32_t id = 0;
//   if (Process::Start(path, "-v --name=\"a b\"", id) == 0)
//     ...                                           // argv: path, -v, --name=a b
//
// A started program runs on by itself. Nobody waits for it but a thread
// that reaps it when it ends, so that it leaves no zombie behind while the
// program that started it lives; that thread waits for this one process id
// alone and never for any other child of the process.

#include "sorrel/structure/array.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Sorrel::System {

class Process {
public:
  // The arguments of a command line: blanks and tabs separate them; double
  // quotes group (they may begin, end or stand inside an argument) and are
  // removed, so "" is an empty argument; 2n backslashes before a double
  // quote give n backslashes and the quote groups, 2n+1 give n backslashes
  // and a literal quote; any other backslash is literal. An empty line, or
  // one of blanks, has none.
  static Structure::Array<String> Split(const Sequence& line);

  // Starts the program at the path (not searched for in PATH) with argument
  // 0 the path and the others split from `arguments` as Split does. The
  // program gets the caller's environment and current folder, and of its
  // descriptors only the standard input, output and error. Answers 0 and
  // sets id to the new process's id, or answers the platform's error number
  // (ENOENT for a missing program, EACCES for one that may not run) and sets
  // id to 0. Writes no line either way: the caller judges. A started program
  // is reaped on a thread of its own (see the top).
  static int Start(const Sequence& path, const Sequence& arguments, int32_t& id);

  // Replaces each "%NAME%" in the text by the value of the environment
  // variable NAME (its name matched exactly, case included). A name that is
  // not set (the empty one of "%%" among them) stays as written, both "%"
  // included, and the scan goes on after it; so does a "%" that no other
  // follows. Values are put in as they are, never scanned again. No limit
  // on the text's length. Answers the text.
  static String& Expand(String& text);
};

} // namespace Sorrel::System
