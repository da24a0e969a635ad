#include "sorrel/platform/native/native_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace Sorrel::Platform::Native;

namespace {

constexpr size_t LargePage = size_t{2} << 20;

// The first 2 MiB boundary from `from` on.
char* Aligned(char* from) {
  const auto address = reinterpret_cast<uintptr_t>(from);
  return from + ((LargePage - address % LargePage) % LargePage);
}

} // namespace

TEST(NativeMemory, AdvisesOnlyRangesHoldingAWholeLargePage) {
  const std::unique_ptr<char[]> block(new char[4 * LargePage]);
  char* page = Aligned(block.get() + 1);
  EXPECT_FALSE(NativeAdviseLargePages(page, LargePage - 1));
  EXPECT_FALSE(NativeAdviseLargePages(page + 1, LargePage));
  EXPECT_FALSE(NativeAdviseLargePages(page, SIZE_MAX));

  // Taken where the kernel has large pages; the memory is used the same way.
  const bool kernelHasThem = std::filesystem::exists("/sys/kernel/mm/transparent_hugepage");
  EXPECT_EQ(NativeAdviseLargePages(page - 1, LargePage + 2), kernelHasThem);
  std::memset(block.get(), 0x5a, 4 * LargePage);
  EXPECT_EQ(block[0], 0x5a);
  EXPECT_EQ(page[LargePage], 0x5a);
  EXPECT_EQ(block[4 * LargePage - 1], 0x5a);
}
