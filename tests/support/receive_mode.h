#pragma once

// Who runs a connection's receive steps in a test that runs both ways: the
// test's own thread, which polls, or the connection's listen thread. Header
// only, as it is the adapter's tests'.
//
//   class OnRuntime : public ::testing::TestWithParam<Corvane::Test::ReceiveMode> {...};
//   INSTANTIATE_TEST_SUITE_P(Modes, SuiteConcurrency,
//                            ::testing::Values(ReceiveMode::POLLING, ReceiveMode::LISTENING),
//                            Corvane::Test::ReceiveModeName);

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace Corvane::Test {

enum class ReceiveMode { POLLING, LISTENING };

// "Polling" or "Listening".
inline const char* ReceiveModeText(ReceiveMode mode) {
  return mode == ReceiveMode::POLLING ? "Polling" : "Listening";
}

// The name of a test instantiated with the mode.
inline std::string ReceiveModeName(const ::testing::TestParamInfo<ReceiveMode>& info) {
  return ReceiveModeText(info.param);
}

// GoogleTest's view of a mode, alone or in a tuple of parameters.
inline void PrintTo(ReceiveMode mode, std::ostream* out) { *out << ReceiveModeText(mode); }

} // namespace Corvane::Test
