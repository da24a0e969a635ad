#pragma once

// A Reader over fuzzed bytes for the fuzz targets of stream readers: the
// bytes in order, every read as long as asked until they run out. The first
// `idle` reads give nothing, as a slow source's do.

#include "sorrel/system/stream.h"

#include <algorithm>
#include <cstring>
#include <string>

class BytesReader : public Sorrel::System::Reader {
public:
  // The bytes must outlive the reader.
  explicit BytesReader(const std::string& bytes, int idle = 0) : Bytes(bytes), Idle(idle) {}

  bool IsReadable() override { return At < Bytes.size(); }
  int Read(char* data, int size) override {
    if (Idle > 0) {
      --Idle;
      return 0;
    }
    const size_t count = std::min(Bytes.size() - At, static_cast<size_t>(size < 0 ? 0 : size));
    std::memcpy(data, Bytes.data() + At, count);
    At += count;
    return static_cast<int>(count);
  }
  using Reader::Read;

private:
  const std::string& Bytes;
  size_t At = 0;
  int Idle;
};
