#pragma once

// A test fixture: a connection that is READY on a stand-in runtime, without
// the authorisation (the transport is opened and the status set), so that
// message ids start at 1. Header only, as it is the adapter's.
//
//   class WindowOnRuntime : public Corvane::Test::ReadyRuntime {
//   protected:
//     Window window{&connection, String("u"), String("n")};
//   };
//
// Providers that a derived fixture declares are destroyed after TearDown
// has stopped the listen thread, and before the connection.

#include "corvane/connection.h"

#include "support/runtime/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvane::Test {

// Opens the connection's transport to the runtime and sets READY; false
// when the runtime does not run or the client does not arrive.
inline bool MakeReady(Desktop::Connection& connection, const Runtime& runtime) {
  if (!runtime.IsRunning() || !connection.Transport.Connect("127.0.0.1", runtime.Port(), 0))
    return false;
  connection.SetStatus(Desktop::Connection::READY);
  return runtime.WaitForClients(1);
}

class ReadyRuntime : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(MakeReady(connection, runtime)); }
  void TearDown() override {
    connection.Stop();
    connection.Join();
  }

  // The texts the runtime received with the action, in arrival order.
  std::vector<std::string> Received(const std::string& action) const {
    std::vector<std::string> texts;
    for (const std::string& text : runtime.Received())
      if (Runtime::Action(text) == action)
        texts.push_back(text);
    return texts;
  }

  Runtime runtime;
  Desktop::Connection connection{Sorrel::System::String("app"), Sorrel::System::String(), 0};
};

} // namespace Corvane::Test
