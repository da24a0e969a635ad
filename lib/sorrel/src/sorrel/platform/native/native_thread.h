#pragma once

// Thread identity on POSIX. Nothing here knows Sorrel's types.

#include <cstdint>

namespace Sorrel::Platform::Native {

// The kernel's id of the calling thread; never 0.
int32_t NativeThreadCurrentId();

} // namespace Sorrel::Platform::Native
