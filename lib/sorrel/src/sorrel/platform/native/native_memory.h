#pragma once

// Memory hints on POSIX. Nothing here knows Sorrel's types.

#include <cstddef>

namespace Sorrel::Platform::Native {

// The size from which a buffer is worth backing with large pages: below it a
// block rarely holds a whole aligned large page.
constexpr size_t NativeLargeBuffer = size_t{8} << 20;

// Asks the system to back the whole 2 MiB pages that lie inside the range
// with large pages when it first touches them, which saves a fault for every
// 4 KiB page of a big buffer that is then filled. A hint: the memory is
// used the same way without it. True when the system took the advice; false
// for a range that holds no whole large page, or where the system declines
// (large pages switched off, an older kernel).
bool NativeAdviseLargePages(void* data, size_t size);

} // namespace Sorrel::Platform::Native
