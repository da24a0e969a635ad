#pragma once

#include <string>

namespace Sorrel::Test {

// A new, empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TemporaryFolder {
public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // The folder's path, without a trailing separator.
  const std::string& Path() const { return Folder; }
  // The path of a name inside the folder.
  std::string operator/(const std::string& name) const { return Folder + "/" + name; }
  // Creates (or replaces) a file inside the folder with the given bytes;
  // answers its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // The bytes of a file inside the folder; empty when it cannot be read.
  std::string Read(const std::string& name) const;

private:
  std::string Folder;
};

} // namespace Sorrel::Test
