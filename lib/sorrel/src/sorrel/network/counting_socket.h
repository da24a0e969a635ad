#pragma once

// Sockets that watch their own traffic, each replacing Send and Receive:
// CountingSocket adds up the bytes, TimedSocket restarts a Timer whenever
// bytes move (so it measures the time since the last transfer), and
// NullSocket moves nothing at all.

#include "sorrel/network/socket.h"
#include "sorrel/system/timer.h"

namespace Sorrel::Network {

class CountingSocket : public Socket {
public:
  using Socket::Socket;

  // The totals of the non-zero results of Send and Receive.
  int Sent = 0;
  int Received = 0;

  int Send(const char* data, int size, int milliseconds) override;
  int Receive(char* data, int size, int milliseconds) override;
};

class TimedSocket : public Socket {
public:
  using Socket::Socket;

  // Restarted after every Send or Receive with a non-zero result.
  System::Timer Idle;

  int Send(const char* data, int size, int milliseconds) override;
  int Receive(char* data, int size, int milliseconds) override;
};

class NullSocket : public Socket {
public:
  using Socket::Socket;

  // 0: nothing is sent or received.
  int Send(const char* data, int size, int milliseconds) override;
  int Receive(char* data, int size, int milliseconds) override;
};

} // namespace Sorrel::Network
