#pragma once

#include <string>
#include <vector>

namespace Sorrel::Test {

// Whether the program runs under AddressSanitizer or ThreadSanitizer, which
// make it several times slower: a test that floods or waits on a busy
// program scales by it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool UNDER_SANITIZER = true;
#else
inline constexpr bool UNDER_SANITIZER = false;
#endif

// The threads the process has at this moment. A joined thread may linger in
// the count for a moment after its join returned: compare with
// Sorrel::Test::Eventually. A sanitizer's runtime may add a thread of its own
// when the process starts its first.
int ThreadCount();

// The bytes the process's heap blocks in use hold at this moment, as the
// allocator counts them (a sanitizer's own under a sanitizer), for checks
// that something keeps no more than it should. Freed blocks do not count,
// whatever the allocator keeps of them.
long HeapBytes();

// Starts the program (found on the path; the first argument) with its
// standard output into a pipe, and its error stream into /dev/null when
// quiet. Answers the child's process id and sets output to the pipe's
// reading end (the caller closes it); -1, output -1, when it did not start.
int StartProgram(const std::vector<std::string>& arguments, bool quiet, int& output);

// As above, with the error stream into a second pipe, whose reading end
// goes to errors (the caller closes it; -1 when the program did not start).
int StartProgram(const std::vector<std::string>& arguments, int& output, int& errors);

// As the first StartProgram, with the standard input from a pipe as well,
// whose writing end goes to input (the caller closes it, and the program
// then reads the end of its input; -1 when the program did not start).
int StartProgramWithInput(const std::vector<std::string>& arguments, bool quiet, int& input,
                          int& output);

// A program's exit status (-1 when it did not start, was killed by a signal
// or ran past its time) and what it wrote on its standard output (and on
// its error stream, when that was read).
struct ProgramRun {
  int Status = -1;
  std::string Output;
  std::string Errors;
};

// Reads a started program's output until it closes it, then waits for the
// program, all within the milliseconds; a program still running then is
// killed. Closes output.
ProgramRun FinishProgram(int child, int output, int milliseconds);
// The same, reading the error stream's pipe into Errors as well, until both
// are closed. Closes both.
ProgramRun FinishProgram(int child, int output, int errors, int milliseconds);
// Runs the program, its error stream quiet, and waits for it at most the
// milliseconds (see FinishProgram).
ProgramRun RunProgram(const std::vector<std::string>& arguments, int milliseconds);

} // namespace Sorrel::Test
