#pragma once

// DrivePath: a Path that holds the path of a file on the local disk as plain
// text. It adds nothing to Path and answers as one; unlike a FileName it is
// neither normalised nor split into parts, so it keeps exactly the text it
// is given (the HTTP server builds the paths of the files it serves in one).

#include "sorrel/system/path.h"

namespace Sorrel::System {

class DrivePath : public Path {
public:
  // Copies of the text.
  DrivePath() = default;
  DrivePath(const Sequence& text) : Path(text) {}
  DrivePath(const char* text) : Path(text) {}
  DrivePath(const char* data, int size) : Path(data, size) {}
  DrivePath(const DrivePath& path) = default;
  ~DrivePath() override = default;

  // Copies the text (after clearing the sub-paths, as Path's assignment).
  DrivePath& operator=(const DrivePath& path) = default;
  DrivePath& operator=(const Sequence& text) {
    Path::operator=(text);
    return *this;
  }
};

} // namespace Sorrel::System
