/*
 * Writes a shell script whose runs leave files beside it, and reads those files back. The
 * ".starts" file is the index: Starts takes each process id from it and opens the two files named
 * after that id.
 */
#include "support/recording_program.h"

#include "support/waiting.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Sorrel::Test {

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);)
    lines.push_back(line);
  return lines;
}

} // namespace

RecordingProgram::RecordingProgram(std::string path) : Program(std::move(path)) {
  // The script holds the path between single quotes, where a quote would end the string early.
  if (Program.find('\'') != std::string::npos)
    throw std::invalid_argument("RecordingProgram: a quote in the path " + Program);
  {
    std::ofstream script(Program, std::ios::binary | std::ios::trunc);
    // The process id keeps the files of simultaneous runs apart. The echo into ".starts" must stay
    // last, as readers take an id there to mean that its other files are complete.
    script << "#!/bin/sh\n"
           << "base='" << Program << "'\n"
           << "printf '%s\\n' \"$0\" \"$@\" > \"$base.argv.$$\"\n"
           << "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > \"$base.fds.$$\"\n"
           << "echo $$ >> \"$base.starts\"\n";
    if (!script)
      throw std::runtime_error("RecordingProgram: cannot write " + Program);
  }
  std::filesystem::permissions(Program, std::filesystem::perms(0755));
}

std::vector<RecordingProgram::Start> RecordingProgram::Starts() const {
  std::vector<Start> starts;
  for (const std::string& id : Lines(Program + ".starts")) {
    Start start;
    start.Id = std::stoi(id);
    start.Arguments = Lines(Program + ".argv." + id);
    start.Descriptors = Lines(Program + ".fds." + id);
    starts.push_back(std::move(start));
  }
  return starts;
}

std::vector<RecordingProgram::Start> RecordingProgram::WaitForStarts(
    size_t count, std::chrono::milliseconds limit) const {
  // The result of the wait is dropped: after a timeout the caller gets fewer starts than asked
  // for.
  Eventually([&] { return Lines(Program + ".starts").size() >= count; }, limit);
  return Starts();
}

} // namespace Sorrel::Test
