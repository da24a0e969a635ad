#pragma once

// Socket: one platform socket handle and a word of state flags that tells
// what the last operations learned. Operations answer a bool or a count and
// log what went wrong; none throws.
//
//   Socket socket;
//   if (socket.Connect(Address("127.0.0.1", 9696))) {
//     socket.SendAll(request.Data, request.Size, 30000);
//     ...
//     socket.Disconnect();
//   }
//
// A socket is created lazily: Connect and Bind make a TCP socket when there
// is no handle. It blocks (the default) or not, and waits for readiness with
// a time-out in milliseconds: -1 waits without limit, 0 only tests, and any
// other negative time-out fails the wait. Any number of descriptors may be
// open in the process.
//
// Most operations (Create, Connect, Bind, Listen, Accept, Send, Receive,
// RemoteAddress, LocalAddress) first clear SOCKET_FAILED and
// SOCKET_TIMED_OUT. A failed Send or Receive closes the handle; the next
// Connect or Bind creates a new one. A failed Connect keeps the handle for the
// next attempt.
//
// A non-blocking Connect that has to wait leaves SOCKET_CONNECTING; the
// socket is connected once a wait finds it writeable with no error pending,
// and failed (SOCKET_FAILED, not connecting) when an error is pending.
//
// Sends never raise SIGPIPE: writing to a connection the peer has closed
// fails like any other send. Handles are close-on-exec, and an accepted
// socket works in its own Mode, not the listener's.
//
// Subclasses that replace Create, Destroy, Select, Send or Receive change the
// other operations too, which reach them through the virtual table. A Socket
// has no lock: one thread uses it at a time.

#include "sorrel/network/address.h"
#include "sorrel/network/sockets.h"
#include "sorrel/platform/native/native_socket.h"
#include "sorrel/system/object.h"

#include <cstdint>

namespace Sorrel::Network {

// The bits of Socket::State.
enum SocketState : uint16_t {
  SOCKET_CONNECTED = 1,
  SOCKET_CONNECTING = 2,
  // Set by Disconnect's shutdown, cleared by the close that follows.
  SOCKET_DISCONNECTED = 8,
  SOCKET_LISTENING = 16,
  // A listening socket found readable: a connection waits.
  SOCKET_ACCEPTABLE = 32,
  SOCKET_READABLE = 64,
  SOCKET_WRITEABLE = 128,
  SOCKET_BOUND = 256,
  SOCKET_FAILED = 512,
  // The peer has ended its side: a receive of 0 bytes.
  SOCKET_READ_CLOSED = 1024,
  // A send of 0 bytes.
  SOCKET_WRITE_CLOSED = 2048,
  SOCKET_TIMED_OUT = 4096,
};

enum SocketMode : int8_t { SOCKET_BLOCKING = 0, SOCKET_NONBLOCKING = 1 };

// What Socket::Select waits for.
enum SocketSelect : uint8_t { SELECT_READ = 1, SELECT_WRITE = 2, SELECT_EXCEPT = 4 };

constexpr SocketSelect operator|(SocketSelect left, SocketSelect right) {
  return static_cast<SocketSelect>(uint8_t(left) | uint8_t(right));
}

class Socket {
public:
  // SocketState bits, changed only by the socket's own operations; closing
  // the handle clears them all.
  System::Flags<uint16_t> State;
  SocketMode Mode = SOCKET_BLOCKING;
  // Sockets::SocketInvalid when there is no socket.
  int Handle = Sockets::SocketInvalid;

  // No handle yet. Both start the socket library (Sockets::Startup) before
  // they assert "Sockets::Active".
  Socket();
  explicit Socket(SocketMode mode);
  // Takes only the other's Mode: handles are never shared. Assignment first
  // closes this socket's handle.
  Socket(const Socket& socket);
  Socket& operator=(const Socket& socket);
  // Closes the handle.
  virtual ~Socket();

  // A new socket of the kind (an open one is closed first), with address
  // reuse on and in Mode. Failures: "Socket::Create - Invalid socket\n" (with
  // the error report), "Socket::Create - Could not re-create socket because
  // destroy failed\n".
  virtual bool Create(int family, int type, int protocol);
  // Closes the socket and creates a fresh one of the same family, type and
  // protocol; true without a handle. Answers whether the new one was made.
  virtual bool Release();
  // Closes the handle and clears the state; true without a handle. A close
  // the platform reports as failed still lets go of the handle (the
  // descriptor is gone either way) and answers false after the error report
  // and "Socket::Destroy - Could not close socket\n".
  virtual bool Destroy();

  // Connects; a connected or connecting socket is closed first. A blocking
  // connect waits as long as the platform's does. Success prints the plain
  // line "Socket::Connect - Connection successful %s\n"; failures log
  // "Socket::Connect - Could not connect to %s\n" (SOCKET_FAILED) or
  // "Socket::Connect - Timeout during connect\n" (SOCKET_TIMED_OUT).
  virtual bool Connect(const Platform::Native::NativeSocketAddress& address);
  // The address behind the pointer; a null pointer asserts "address != 0"
  // and answers false.
  virtual bool Connect(const Platform::Native::NativeSocketAddress* address);
  virtual bool Connect(const Address& address);
  // Accepts the next connection into a destination without a handle; fills
  // the peer's address. This socket must be bound and listening. The
  // destination becomes SOCKET_CONNECTED and keeps its own Mode. A
  // non-blocking listener with nobody waiting answers false quietly.
  virtual bool Accept(Socket& destination, Platform::Native::NativeSocketAddress& address);
  virtual bool Accept(Socket& destination, Platform::Native::NativeSocketAddress* address);
  virtual bool Accept(Socket& destination, Address& address);
  // Binds to the address (creating a TCP socket when there is none);
  // success sets SOCKET_BOUND. Failure logs "Socket::Bind - Could not bind to
  // socket, address %s\n".
  virtual bool Bind(const Platform::Native::NativeSocketAddress& address);
  virtual bool Bind(const Platform::Native::NativeSocketAddress* address);
  virtual bool Bind(const Address& address);
  // Shuts a connected socket down both ways (a failure keeps the handle and
  // answers false), then closes it; answers whether the close succeeded.
  virtual bool Disconnect();
  // Listens on a bound socket with a backlog of 5; else "Socket::Listen -
  // Could not listen on socket.\n".
  virtual bool Listen();
  // Select (flags, 0).
  virtual bool Select(SocketSelect flags);
  // Waits for what the flags ask. True when the socket was found ready for
  // any of it; each flag asked then sets or clears SOCKET_READABLE (or
  // SOCKET_ACCEPTABLE when listening), SOCKET_WRITEABLE (or connects a
  // connecting socket) and SOCKET_FAILED. A time-out sets SOCKET_TIMED_OUT and
  // logs "Socket::Select - Timeout during select\n"; a failed wait logs
  // "Socket::Select - Could not select socket\n". Both clear what was asked.
  virtual bool Select(SocketSelect flags, int milliseconds);
  // Moves up to size bytes once the socket is ready within the time; the
  // count moved, or 0. Null data or a size below 1 answers 0 at once. A
  // receive of 0 bytes sets SOCKET_READ_CLOSED, after which receives answer 0
  // at once. A failure logs "Socket::Send - Failed\n" or "Socket::Receive -
  // Failed\n" and closes the handle. A non-blocking socket that would block
  // answers 0.
  virtual int Send(const char* data, int size, int milliseconds);
  virtual int Receive(char* data, int size, int milliseconds);

  bool IsCreated() const { return Handle != Sockets::SocketInvalid; }
  // Connected; a connecting socket is first waited for: not at all when it
  // does not block, else up to the time.
  bool IsConnected(int milliseconds = 0);
  // Ready to receive (send): known already, or found so now. A connected
  // non-blocking socket counts as ready without a wait; a blocking one waits
  // up to the time. False once the peer has ended the direction.
  bool IsReadable(int milliseconds);
  bool IsWriteable(int milliseconds);
  bool IsBound() const { return State.Is(SOCKET_BOUND); }
  bool IsListening() const { return State.Is(SOCKET_LISTENING); }
  bool IsNonBlocking() const { return Mode == SOCKET_NONBLOCKING; }

  // True sets SOCKET_FAILED and prints the error report (the thread's last
  // socket error) as an error line and again on the output stream; false
  // clears the bit.
  void Error(bool failed);
  void TimedOut(bool timedOut);
  // True sets SOCKET_ACCEPTABLE on a listening socket, else SOCKET_READABLE;
  // false clears SOCKET_READABLE.
  void Readable(bool readable);
  // True turns a connecting socket into a connected one when no error is
  // pending (a pending error clears SOCKET_CONNECTING and reports through
  // Error (true)), else sets SOCKET_WRITEABLE; false clears SOCKET_WRITEABLE.
  void Writeable(bool writeable);

  // Stores the mode and applies it to the handle; the platform's result (0,
  // or -1), 0 without a handle.
  int SetMode(SocketMode mode);
  // The socket's type, address family and protocol; -1 when they cannot be
  // read.
  int Type();
  int Family();
  int Protocol();
  // The platform's option calls on the handle: 0 or -1. Levels and options
  // are the platform's numbers (see native_socket.h).
  int SetOption(int level, int option, const void* value, int length);
  int GetOption(int level, int option, void* value, int& length);
  // The calling thread's last socket error.
  static int LastError();

  // Send (Receive) the rest of the buffer until all has moved or a call moves
  // nothing; the total. Null data or a size below 1 answers 0.
  int SendAll(const char* data, int size, int milliseconds);
  int ReceiveAll(char* data, int size, int milliseconds);

  // The peer's and the socket's own address; false after an error line
  // ("Socket::RemoteAddress - Could not get peer address\n",
  // "Socket::LocalAddress - Could not get socket address\n"). Both assert
  // "Handle != Sockets::SocketInvalid".
  bool RemoteAddress(Platform::Native::NativeSocketAddress& address);
  bool LocalAddress(Platform::Native::NativeSocketAddress& address);

private:
  void Set(uint16_t bits) { State.Assign(static_cast<uint16_t>(State | bits)); }
  void Clear(uint16_t bits) { State.Assign(static_cast<uint16_t>(State & ~bits)); }
  // IsReadable and IsWriteable.
  bool IsReady(bool sending, int milliseconds);
  // Send and Receive, which differ only in direction.
  int Transfer(bool sending, char* data, int size, int milliseconds);
  // SendAll and ReceiveAll.
  int TransferAll(bool sending, char* data, int size, int milliseconds);
  // An option that holds an int; -1 when it cannot be read.
  int IntegerOption(int option);
  // RemoteAddress and LocalAddress.
  bool Query(int (*call)(int, Platform::Native::NativeSocketAddress&),
             Platform::Native::NativeSocketAddress& address, const char* failure);
};

} // namespace Sorrel::Network
