/*
 * Runs child processes for the benchmarks and keeps one nginx among them. Start picks a port,
 * writes a configuration around it, spawns nginx and polls until a connection succeeds; Stop
 * signals that child and reaps it. The child's pid and the port are the state the methods share,
 * so Url names a server only after Start has chosen the port.
 */
#include "local_nginx.h"

#include "sorrel/network/address.h"
#include "sorrel/network/socket.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace Bench {

using Sorrel::Network::Address;

// The child is not waited for here: whoever gets the pid must reap it. Standard input is inherited
// even when quiet.
pid_t Spawn(const std::vector<std::string>& arguments, bool quiet) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> argv;
  // These pointers lead into the caller's strings, which outlive the spawn call; the list must end
  // in a null.
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

bool Run(const std::vector<std::string>& arguments) {
  const pid_t child = Spawn(arguments, true);
  int status = 0;
  // The check for a positive pid comes first because waitpid(-1) would wait for any child.
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void WriteFile(const std::string& path, size_t size) {
  std::ofstream file(path, std::ios::binary);
  std::string block(1024 * 1024, '\0');
  // Cut to a byte, the pattern repeats every 256 bytes: index 9 gives 279, stored as 23.
  for (size_t index = 0; index < block.size(); ++index)
    block[index] = static_cast<char>(index * 31);
  for (size_t written = 0; written < size; written += block.size())
    file.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
}

int FreePort() {
  Sorrel::Network::Socket socket;
  Sorrel::Platform::Native::NativeSocketAddress bound;
  // Port 0 lets the system choose; LocalAddress then reads the choice back.
  if (!socket.Bind(Address("127.0.0.1", 0)) || !socket.LocalAddress(bound))
    return 0;
  return Address(bound).Port();
}

std::string LocalNginx::Program() {
  // Debian keeps it in /usr/sbin, which a user's path may lack.
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/usr/local/sbin";
  std::istringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/nginx";
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

bool LocalNginx::Start(const std::string& folder, const std::string& root, int workers,
                       const std::string& settings) {
  const std::string program = Program();
  ListenPort = FreePort();
  if (program.empty() || ListenPort == 0)
    return false;
  const passwd* user = getpwuid(getuid());
  std::ofstream conf(folder + "/nginx.conf");
  // In the foreground the spawned pid stays nginx's master, the process Stop has to signal.
  conf << "daemon off;\nworker_processes " << workers << ";\npid " << folder << "/nginx.pid;\n"
       << "error_log " << folder << "/error.log;\n";
  if (getuid() == 0 && user)
    conf << "user " << user->pw_name << ";\n";
  conf << "events { worker_connections 1024; }\n"
       << "http {\n  access_log off;\n  sendfile on;\n" << settings
       << "  client_body_temp_path " << folder << "/body;\n  proxy_temp_path " << folder << "/proxy;\n"
       << "  fastcgi_temp_path " << folder << "/fastcgi;\n  uwsgi_temp_path " << folder << "/uwsgi;\n"
       << "  scgi_temp_path " << folder << "/scgi;\n"
       << "  types { application/octet-stream bin; }\n"
       << "  server {\n    listen 127.0.0.1:" << ListenPort << ";\n    root " << root
       << ";\n  }\n}\n";
  // Flushes the text to disk before nginx reads it.
  conf.close();
  Child = Spawn({program, "-p", folder, "-c", folder + "/nginx.conf"}, true);
  if (Child <= 0)
    return false;
  // Ready once it accepts.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Up to 100 tries, 50 ms apart, wait about 5 seconds. After a timeout Child stays set, so Stop
    // still ends the process.
    Sorrel::Network::Socket probe;
    if (probe.Connect(Address("127.0.0.1", static_cast<uint16_t>(ListenPort))))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void LocalNginx::Stop() {
  if (Child > 0) {
    kill(Child, SIGTERM);
    int status = 0;
    waitpid(Child, &status, 0);
    // Makes a second Stop, such as the destructor's, do nothing.
    Child = -1;
  }
}

std::string LocalNginx::Url(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(ListenPort) + "/" + name;
}

} // namespace Bench
