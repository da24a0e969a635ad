/*
 * Runs a python3 child whose standard output comes back through a pipe, the one channel by which
 * it reports to the test. Both constructors go through Start, which reads until a line names the
 * port. ReadSome gathers bytes in Pending and TakeLines cuts them into lines, first for Start and
 * later for Requests. Nothing here takes a lock, so calls that read the pipe must not overlap.
 */
#include "support/python_peer.h"

#include "support/process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace Sorrel::Test {

namespace {

constexpr auto StartLimit = std::chrono::seconds(20);

// The system's python3 when there is one: a version manager's launcher found
// first on the path can take seconds to start on a loaded machine.
const char* Python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Two digits make one byte, so "4745" gives "GE"; an odd last digit is dropped. In hex, a request
// with line breaks still fits on one printed line.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t index = 0; index + 1 < hex.size(); index += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(index, 2), nullptr, 16));
  return bytes;
}

} // namespace

PythonPeer::PythonPeer() {
  Start({Python(), "-u", CORVANE_TEST_SUPPORT "/http_peer.py"}, false);
}

PythonPeer::PythonPeer(const std::string& folder, const std::string& protocol) {
  // Its log of requests goes to the error stream: quiet.
  Start({Python(), "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder,
         "--protocol", protocol, "0"},
        true);
}

PythonPeer::~PythonPeer() {
  // The check matters: kill with -1 would signal every process the user may signal. The wait reaps
  // the child, and is repeated when a signal interrupts it.
  if (Child > 0) {
    kill(Child, SIGKILL);
    int status = 0;
    while (waitpid(Child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (Output >= 0)
    close(Output);
}

void PythonPeer::Start(const std::vector<std::string>& arguments, bool quiet) {
  const int child = StartProgram(arguments, quiet, Output);
  if (child < 0)
    return;
  Child = child;
  // One deadline covers all reads: each gets only the time left, so a program that prints other
  // lines first gains no extra time.
  const auto deadline = std::chrono::steady_clock::now() + StartLimit;
  while (ListenPort == 0 && std::chrono::steady_clock::now() < deadline) {
    if (!ReadSome(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now())))
      return;
    for (const std::string& line : TakeLines()) {
      // Skips the six characters of " port ", and stoi stops at the first non-digit: "x port 8123
      // y" gives 8123.
      const size_t at = line.find(" port ");
      if (ListenPort == 0 && at != std::string::npos)
        ListenPort = static_cast<uint16_t>(std::stoi(line.substr(at + 6)));
    }
  }
}

std::string PythonPeer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(ListenPort) + path;
}

std::vector<std::string> PythonPeer::Requests() {
  // A limit of zero takes what is already in the pipe without waiting. Recorded keeps growing, so
  // each call answers all requests so far.
  while (ReadSome(std::chrono::milliseconds(0))) {
  }
  const std::string prefix = "REQUEST ";
  for (const std::string& line : TakeLines())
    if (line.compare(0, prefix.size(), prefix) == 0)
      Recorded.push_back(FromHex(line.substr(prefix.size())));
  return Recorded;
}

bool PythonPeer::ReadSome(std::chrono::milliseconds limit) {
  if (Output < 0)
    return false;
  pollfd ready{Output, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(limit.count())) <= 0)
    return false;
  char buffer[65536];
  const ssize_t count = read(Output, buffer, sizeof buffer);
  // A count of 0 is the end of the output, reported just like a timeout.
  if (count <= 0)
    return false;
  Pending.append(buffer, static_cast<size_t>(count));
  return true;
}

std::vector<std::string> PythonPeer::TakeLines() {
  std::vector<std::string> lines;
  size_t end;
  // An unfinished last line stays in Pending until a later read completes it.
  while ((end = Pending.find('\n')) != std::string::npos) {
    lines.push_back(Pending.substr(0, end));
    Pending.erase(0, end + 1);
  }
  return lines;
}

} // namespace Sorrel::Test
