#include "sorrel/network/socket_watch.h"

#include "support/loopback.h"

#include <gtest/gtest.h>

#include <thread>

using Sorrel::Network::SELECT_READ;
using Sorrel::Network::SocketWatch;
using Sorrel::Test::LoopbackPair;

TEST(SocketWatchConcurrency, AWaitEndsWhenTheHandleIsReadyOrAWakeUpCame) {
  LoopbackPair pair;
  SocketWatch watch;
  ASSERT_TRUE(watch.IsMade());
  EXPECT_FALSE(watch.Wait(pair.Server.Handle, SELECT_READ, 0));
  EXPECT_FALSE(watch.Wait(pair.Server.Handle, SELECT_READ, 20)) << "nothing came in its time";

  // A wake-up given while nobody waits ends the next wait, and only that.
  watch.Wake();
  watch.Wake();
  EXPECT_TRUE(watch.Wait(pair.Server.Handle, SELECT_READ, 5000));
  EXPECT_FALSE(watch.Wait(pair.Server.Handle, SELECT_READ, 0));

  // One from another thread ends a wait without limit.
  std::thread waker([&watch] { watch.Wake(); });
  EXPECT_TRUE(watch.Wait(pair.Server.Handle, SELECT_READ, -1));
  waker.join();

  // The handle's readiness ends it, and stays until the bytes are read.
  ASSERT_EQ(pair.Client.Send("x", 1, 1000), 1);
  EXPECT_TRUE(watch.Wait(pair.Server.Handle, SELECT_READ, 5000));
  EXPECT_TRUE(watch.Wait(pair.Server.Handle, SELECT_READ, 0));
}
