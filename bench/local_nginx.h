#pragma once

// What the benchmarks that measure against nginx share: child processes,
// fixture files, free ports, and an nginx of their own on 127.0.0.1 (a
// configuration in a temporary folder, never the system's service).

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace Bench {

// Starts the program (found on the path), its output streams quiet or
// kept; -1 when it did not start.
pid_t Spawn(const std::vector<std::string>& arguments, bool quiet);
// Runs the program quietly; true when it exited with 0.
bool Run(const std::vector<std::string>& arguments);
// A file of the size filled with a fixed pattern.
void WriteFile(const std::string& path, size_t size);
// A port of 127.0.0.1 that nothing listens on now; 0 when none was found.
int FreePort();

class LocalNginx {
public:
  LocalNginx() = default;
  ~LocalNginx() { Stop(); }
  LocalNginx(const LocalNginx&) = delete;
  LocalNginx& operator=(const LocalNginx&) = delete;

  // nginx's program, or empty when it is not installed.
  static std::string Program();

  // Writes a configuration into the folder (which also takes nginx's pid,
  // error log and temporary files) and starts nginx in the foreground on a
  // free port, serving root with the workers and the lines added to its
  // "http" block; true once it accepts connections. Its workers run as the
  // invoking user, so they read what that user reads.
  bool Start(const std::string& folder, const std::string& root, int workers,
             const std::string& settings);
  // Ends nginx and waits for it.
  void Stop();

  int Port() const { return ListenPort; }
  // "http://127.0.0.1:<port>/" followed by the name.
  std::string Url(const std::string& name) const;

private:
  pid_t Child = -1;
  int ListenPort = 0;
};

} // namespace Bench
