#pragma once

// StringStream: a String that is also a Reader and a Writer, a queue of
// bytes without a stream position. Writing appends to the text; reading
// takes bytes out of it, from the front (first in, first out) or from the
// back (last in, first out), and removes them.

#include "sorrel/system/stream.h"
#include "sorrel/system/string.h"

namespace Sorrel::System {

class StringStream : public String, public Reader, public Writer {
public:
  // 0 reads from the front of the text, 1 from its back; any other value
  // reads nothing.
  int Order = 0;

  StringStream() = default;

  using Reader::Read;
  using Writer::Write;

  // True while the text holds bytes.
  bool IsReadable() override;
  // True: the text can always grow.
  bool IsWriteable() override;
  // Copies up to `size` bytes (no more than the text holds) from the front
  // or the back of the text by Order, in their order there, and removes
  // them; answers the count. Null data with a size, or a negative size,
  // asserts "(data == 0 && size == 0) || (data != 0 && size >= 0)" and
  // answers 0.
  int Read(char* data, int size) override;
  // Appends the bytes; answers the count appended.
  int Write(const char* data, int size) override;
};

} // namespace Sorrel::System
