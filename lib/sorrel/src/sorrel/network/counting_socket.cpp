/*
 * Passes transfers through to the base Socket and records them afterwards: the result is returned
 * unchanged, and only the totals or the timer are touched. NullSocket does not call the base at
 * all.
 */
#include "sorrel/network/counting_socket.h"

namespace Sorrel::Network {

int CountingSocket::Send(const char* data, int size, int milliseconds) {
  const int sent = Socket::Send(data, size, milliseconds);
  Sent += sent;
  return sent;
}

int CountingSocket::Receive(char* data, int size, int milliseconds) {
  const int received = Socket::Receive(data, size, milliseconds);
  Received += received;
  return received;
}

int TimedSocket::Send(const char* data, int size, int milliseconds) {
  const int sent = Socket::Send(data, size, milliseconds);
  // A zero result leaves the timer running, so repeated empty calls do not hide a quiet
  // connection.
  if (sent != 0)
    Idle.Start();
  return sent;
}

int TimedSocket::Receive(char* data, int size, int milliseconds) {
  const int received = Socket::Receive(data, size, milliseconds);
  if (received != 0)
    Idle.Start();
  return received;
}

int NullSocket::Send(const char*, int, int) { return 0; }

int NullSocket::Receive(char*, int, int) { return 0; }

} // namespace Sorrel::Network
