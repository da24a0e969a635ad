/*
 * Shrinks a range inward to 2 MiB boundaries and advises huge pages for the rest.
 */
#include "sorrel/platform/native/native_memory.h"

#include <stdint.h>
#include <sys/mman.h>

namespace Sorrel::Platform::Native {

namespace {

constexpr uintptr_t LargePage = uintptr_t{2} << 20;

} // namespace

bool NativeAdviseLargePages(void* data, size_t size) {
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + LargePage - 1) & ~(LargePage - 1);
  const uintptr_t end = (start + size) & ~(LargePage - 1);
  // 2 MiB starting at 1 MiB puts both bounds at 2 MiB: nothing to advise.
  if (start + size < start || end <= first)
    return false;
  return madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) == 0;
}

} // namespace Sorrel::Platform::Native
