/*
 * Hands the operation's buffer and time-out to the connection's socket and reduces the answer to a
 * bool, so moving part of the buffer already counts as success.
 */
#include "sorrel/network/socket_operation.h"

namespace Sorrel::Network {

bool SocketOperation::Process(Connection& connection) {
  switch (Action) {
  case OPERATION_READ:
    return connection.Socket.Receive(Data, Size, Timeout) != 0;
  case OPERATION_WRITE:
    return connection.Socket.Send(Data, Size, Timeout) != 0;
  case OPERATION_CONNECT:
    return connection.Socket.Connect(connection.Address);
  case OPERATION_NONE:
    break;
  }
  return false;
}

} // namespace Sorrel::Network
