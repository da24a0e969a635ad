#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Sorrel::Test {

// A python3 program run beside a test as an HTTP peer on 127.0.0.1: the
// scripted peer (tests/support/http_peer.py), which answers by the request's
// path and records every raw request it reads, or python3's own
// http.server over a folder. The port is read from the first line the
// program prints; the program is killed and waited for on destruction.
class PythonPeer {
public:
  // The scripted peer.
  PythonPeer();
  // python3's http.server serving the folder, speaking "HTTP/1.0" (one
  // answer per connection) or "HTTP/1.1" (keep-alive).
  PythonPeer(const std::string& folder, const std::string& protocol);
  ~PythonPeer();
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  // 0 when the program did not start or print its port in time.
  uint16_t Port() const { return ListenPort; }
  // "http://127.0.0.1:<port>" followed by the path.
  std::string Url(const std::string& path) const;
  // The scripted peer's raw requests, in the order it read them: those it
  // printed before the call (it prints each before answering it).
  std::vector<std::string> Requests();

private:
  void Start(const std::vector<std::string>& arguments, bool quiet);
  // Appends what the program has printed to Pending; false when nothing
  // came within the time.
  bool ReadSome(std::chrono::milliseconds limit);
  // Takes the complete lines out of Pending.
  std::vector<std::string> TakeLines();

  int Child = -1;
  int Output = -1;
  uint16_t ListenPort = 0;
  std::string Pending;
  std::vector<std::string> Recorded;
};

} // namespace Sorrel::Test
