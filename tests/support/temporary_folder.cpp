/*
 * Makes a randomly named folder for a test, writes and reads files in it as raw bytes, and deletes
 * it on destruction.
 */
#include "support/temporary_folder.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace Sorrel::Test {

TemporaryFolder::TemporaryFolder() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("sorrel-test-" + std::to_string(entropy()));
    // False means that the name already exists, so another is tried; other failures throw.
    if (std::filesystem::create_directory(candidate)) {
      Folder = candidate.string();
      return;
    }
  }
  throw std::runtime_error("TemporaryFolder: no fresh name found");
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(Folder, ignored);
}

std::string TemporaryFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = *this / name;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file)
    throw std::runtime_error("TemporaryFolder: cannot write " + path);
  return path;
}

std::string TemporaryFolder::Read(const std::string& name) const {
  std::ifstream file(*this / name, std::ios::binary);
  std::ostringstream bytes;
  // A file that did not open adds nothing, which leaves the result empty.
  bytes << file.rdbuf();
  return bytes.str();
}

} // namespace Sorrel::Test
