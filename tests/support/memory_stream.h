#pragma once

#include "sorrel/system/stream.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Sorrel::Test {

// A Stream over bytes in memory, for the tests of readers, writers and what
// is built on them. Reads and writes move a cursor over Bytes; writes
// overwrite and extend them; Position follows the cursor. Knobs reach the
// short and failing paths, and every call is recorded.
class MemoryStream : public Sorrel::System::Stream {
public:
  static constexpr size_t Whole = std::string::npos;

  MemoryStream() = default;
  explicit MemoryStream(std::string bytes) : Bytes(std::move(bytes)) {}

  std::string Bytes;
  // The index of the next byte read or written.
  size_t Cursor = 0;

  // The most bytes one block read gives, or one block write takes; 0 for no
  // limit.
  int ReadChunk = 0;
  int WriteChunk = 0;
  // Bytes from this index on can be neither read nor written, though the
  // stream still answers readable: a device that fails part-way.
  size_t Broken = Whole;
  bool Writeable = true;
  // Seek moves nothing and IsRandom answers false.
  bool Sequential = false;

  // The sizes asked of each block read and write, and each seek's
  // (position, origin).
  std::vector<int> ReadsAsked;
  std::vector<int> WritesAsked;
  std::vector<std::pair<int, int>> Seeks;

  using Stream::Read;
  using Stream::Write;

  // True while the cursor is before the end of Bytes.
  bool IsReadable() override;
  bool IsWriteable() override { return Writeable; }
  int Read(char* data, int size) override;
  int Write(const char* data, int size) override;
  // Moves the cursor when the target lies within Bytes; answers the cursor.
  int Seek(int position, int origin) override;
  bool IsRandom() const override { return !Sequential; }

private:
  // The bytes a transfer of `size` may move from the cursor.
  size_t Allowed(int size, int chunk) const;
};

// `size` bytes in a pattern that tells nearby positions apart.
std::string PatternBytes(size_t size);

} // namespace Sorrel::Test
