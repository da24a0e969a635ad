#pragma once

// SocketOperation: one queued operation on a connection, a read, a write or
// a connect, with a Timer that runs from its construction.

#include "sorrel/network/connection.h"
#include "sorrel/system/timer.h"

#include <cstdint>

namespace Sorrel::Network {

enum SocketAction : uint8_t {
  OPERATION_NONE = 0,
  OPERATION_READ = 1,
  OPERATION_WRITE = 2,
  OPERATION_CONNECT = 16,
};

class SocketOperation {
public:
  SocketAction Action = OPERATION_NONE;
  // The bytes to write, or the room to read into; not owned.
  char* Data = nullptr;
  int Size = 0;
  // The time-out of a read or write, in milliseconds.
  int Timeout = 0;
  // Started at construction.
  System::Timer Timer;

  SocketOperation() = default;
  virtual ~SocketOperation() = default;

  // Runs the operation on the connection's socket: a read or write with the
  // time-out (true when it moved bytes), or a connect to the connection's
  // address (its result). Any other action answers false.
  virtual bool Process(Connection& connection);
  // The same action.
  virtual bool Equals(const SocketOperation& other) const { return Action == other.Action; }
};

} // namespace Sorrel::Network
