#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace Sorrel::Test {

// Runs `body` on a new thread whose stack is `bytes` large, and waits for it.
// False when the thread could not be started. A thread still running at the
// limit ends the process with a message: it may still use what the caller
// would free on return.
bool RunOnStack(std::size_t bytes, const std::function<void()>& body,
                std::chrono::milliseconds limit = std::chrono::milliseconds(60000));

} // namespace Sorrel::Test
