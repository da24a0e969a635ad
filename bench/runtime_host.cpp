// The stand-in runtime of the tests in a process of its own, for
// bench_connection: the clients measured there then share no processor
// time, heap or locks with the runtime they talk to, and the processor time
// of their own process is theirs alone.
//
// It prints the port it serves on, on a line of its standard output, then
// reads commands from its standard input, one a line, until the input ends:
//   push COUNT SIZE   pushes COUNT texts of SIZE bytes to the one client
//                     connected (waiting for it to be the only one), each
//                     {"action":"process-message","payload":{"message":"x…x",
//                     "sourceUuid":"bench","topic":"bench"}}
//   forget            empties the runtime's record of the texts received,
//                     which would otherwise grow over the whole run
//
//   runtime_host [--cpus=A,B,...]   pinned to those processors before the
//                                   runtime's thread starts

#include "support/runtime/runtime.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using Corvane::Test::Runtime;

// Pins the calling thread, and so every thread it starts later, to the
// processors of the list ("6,7"); false when the list is not one.
bool Pin(const std::string& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::istringstream numbers(list);
  for (std::string number; std::getline(numbers, number, ',');) {
    char* end = nullptr;
    const long cpu = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0' || cpu < 0 || cpu >= CPU_SETSIZE)
      return false;
    CPU_SET(static_cast<int>(cpu), &set);
  }
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

std::string Pushed(size_t size) {
  const std::string head = R"({"action":"process-message","payload":{"message":")";
  const std::string tail = R"(","sourceUuid":"bench","topic":"bench"}})";
  const size_t frame = head.size() + tail.size();
  return head + std::string(size > frame ? size - frame : 0, 'x') + tail;
}

} // namespace

int main(int argc, char** argv) {
  const std::string option = "--cpus=";
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument.rfind(option, 0) != 0 || !Pin(argument.substr(option.size()))) {
      std::fprintf(stderr, "runtime_host: cannot take the argument %s\n", argv[index]);
      return 2;
    }
  }
  Runtime runtime;
  if (!runtime.IsRunning()) {
    std::fprintf(stderr, "runtime_host: the stand-in runtime did not start\n");
    return 1;
  }
  std::cout << runtime.Port() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream command(line);
    std::string verb;
    command >> verb;
    size_t count = 0;
    size_t size = 0;
    if (verb == "forget") {
      runtime.Forget();
    } else if (verb == "push" && command >> count >> size) {
      if (!runtime.WaitForClients(1)) {
        std::fprintf(stderr, "runtime_host: no single client to push to\n");
        continue;
      }
      const std::string text = Pushed(size);
      for (size_t index = 0; index < count; ++index)
        runtime.Push(text);
    } else {
      std::fprintf(stderr, "runtime_host: unknown command %s\n", line.c_str());
    }
  }
  return 0;
}
