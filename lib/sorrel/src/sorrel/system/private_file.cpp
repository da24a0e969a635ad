/*
 * Passes path and content to the native writer as pointer and byte count, and turns the error
 * number it returns into a bool, with an error line on failure.
 */
#include "sorrel/system/private_file.h"

#include "sorrel/platform/native/native_private_file.h"
#include "sorrel/system/console.h"
#include "sorrel/system/sequence.h"

#include <cstddef>

namespace Sorrel::System {

namespace {

// A negative Size counts as 0; the cast alone would turn -1 into an enormous byte count.
size_t SizeOf(const Sequence& text) { return text.Size > 0 ? static_cast<size_t>(text.Size) : 0; }

} // namespace

bool PrivateFile::Write(const Sequence& path, const Sequence& content) {
  const int error = Platform::Native::NativePrivateFileWrite(path.Data, SizeOf(path), content.Data,
                                                             SizeOf(content));
  if (error == 0)
    return true;
  SORREL_ERROR("PrivateFile::Write - Could not write \"%.*s\", error %d.\n",
               static_cast<int>(SizeOf(path)), path.Data ? path.Data : "", error);
  return false;
}

} // namespace Sorrel::System
