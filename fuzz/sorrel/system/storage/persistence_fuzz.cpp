// Reads arbitrary bytes as a Path record, into a bare path and into a
// skeleton of structural sub-paths, then uses the tree: every character of
// every view is read, the tree is written out again and edited through a
// sub-path. AddressSanitizer checks that no view the record placed lies
// outside the text, whatever the record claims.

#include "sorrel/system/storage/persistence.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace Sorrel::System;

namespace {

// A Stream that reads the input once and swallows what is written.
class Bytes : public Stream {
public:
  Bytes(const uint8_t* data, size_t size) : Data(data), Size(size) {}

  bool IsReadable() override { return At < Size; }
  bool IsWriteable() override { return true; }
  int Read(char* data, int size) override {
    const size_t count = Size - At < static_cast<size_t>(size) ? Size - At : static_cast<size_t>(size);
    std::memcpy(data, Data + At, count);
    At += count;
    return static_cast<int>(count);
  }
  int Write(const char*, int size) override { return size; }

private:
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
};

unsigned Touch(const Path& path) {
  unsigned sum = 0;
  for (int index = 0; index < path.Size; ++index)
    sum += static_cast<unsigned char>(path.Data[index]);
  for (const Path* child = path.First(); child; child = child->Next())
    sum += Touch(*child);
  return sum;
}

void Use(Path& path) {
  volatile unsigned sum = Touch(path);
  (void)sum;
  Bytes sink(nullptr, 0);
  Persistence out(sink);
  out.WritePath(path);
  if (Path* first = path.First()) {
    first->Append("xyz");
    first->Right(-1);
    path.Clear(false);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    Bytes bytes(data, size);
    Persistence in(bytes);
    Path path;
    if (in.ReadPath(path))
      Use(path);
  }
  Bytes bytes(data, size);
  Persistence in(bytes);
  Path skeleton;
  for (int part = 0; part < 8; ++part)
    skeleton.Append(new Path(true));
  if (in.ReadPath(skeleton))
    Use(skeleton);
  return 0;
}
