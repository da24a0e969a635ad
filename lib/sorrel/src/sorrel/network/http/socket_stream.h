#pragma once

// SocketStream: a Reader and a Writer over one Socket, for what reads or
// writes a stream (the stream scanner that parses a request from a socket).
//
//   SocketStream stream(socket);
//   StreamScanner scanner(stream);
//
// Each read waits for the whole amount asked (Socket::ReceiveAll, 30000 ms)
// and each write sends it all (Socket::SendAll, 30000 ms): a short read means
// that the peer closed or the time ran out, which a stream scanner takes for
// the end of the stream.

#include "sorrel/system/stream.h"

namespace Sorrel::Network {

class Socket;

class SocketStream : public System::Reader, public System::Writer {
public:
  // Milliseconds each read or write may take.
  static constexpr int Timeout = 30000;

  // The socket is not owned and must outlive the stream.
  explicit SocketStream(Socket& socket) : Source(socket) {}
  ~SocketStream() override = default;

  // While the socket reports so (Socket::IsReadable / IsWriteable without a
  // wait).
  bool IsReadable() override;
  bool IsWriteable() override;

  using Reader::Read;
  using Writer::Write;
  // The bytes received or sent.
  int Read(char* data, int size) override;
  int Write(const char* data, int size) override;

private:
  Socket& Source;
};

} // namespace Sorrel::Network
