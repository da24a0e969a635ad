#pragma once

// The committed messages of the HTTP tests, read whole from the fixtures
// folder beside them (HTTP_FIXTURES, set by tests/CMakeLists.txt).

#include <fstream>
#include <sstream>
#include <string>

namespace Sorrel::Test {

// The bytes of fixtures/<name>; empty when the file cannot be read.
inline std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(HTTP_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

} // namespace Sorrel::Test
