/*
 * Adapts a socket to the stream interfaces: the readiness tests poll with a zero wait, and the
 * transfers loop inside the socket.
 */
#include "sorrel/network/http/socket_stream.h"

#include "sorrel/network/socket.h"

namespace Sorrel::Network {

bool SocketStream::IsReadable() { return Source.IsReadable(0); }

bool SocketStream::IsWriteable() { return Source.IsWriteable(0); }

int SocketStream::Read(char* data, int size) { return Source.ReceiveAll(data, size, Timeout); }

int SocketStream::Write(const char* data, int size) { return Source.SendAll(data, size, Timeout); }

} // namespace Sorrel::Network
