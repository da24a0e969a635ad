#pragma once

// SocketWatch: waits for a socket handle to become ready, or for another
// thread to end the wait.
//
// The handle is any socket descriptor, also one that another library owns:
// the watch neither holds nor closes it. Wake may be called by any thread at
// any time, also while nobody waits: a wake-up given before a Wait ends that
// Wait at once, so one given after the waiter last looked at what it waits
// for is never lost. One thread waits at a time.

#include "sorrel/network/socket.h"

#include <cstdint>

namespace Sorrel::Network {

class SocketWatch {
public:
  // Makes the wake-up handle; a watch that could not make it logs
  // "SocketWatch::SocketWatch - Could not make the wake-up handle\n" and is
  // not IsMade.
  SocketWatch();
  ~SocketWatch();
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  bool IsMade() const { return Bell >= 0; }

  // Waits until the handle is ready for what `flags` ask (in the terms of
  // Socket::Select), a wake-up has come since the last Wait, or the time has
  // passed (-1: no limit). True for the first two, also when the handle
  // cannot be waited on (closed meanwhile): the waiter looks again at what
  // it waits for. False on time-out, and at once for a watch not IsMade.
  // A wake-up is used up by the Wait that it ends.
  bool Wait(int handle, SocketSelect flags, int32_t milliseconds);
  // Ends the current Wait, or the next one.
  void Wake();

private:
  int Bell = -1;
};

} // namespace Sorrel::Network
