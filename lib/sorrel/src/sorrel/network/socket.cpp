/*
 * Wraps one platform socket handle and keeps what is known of it as bits in State: connected,
 * listening, ready, timed out, failed. A client goes through Connect, a server through Bind,
 * Listen and Accept in that order; Bind and Connect create a TCP handle when there is none. Bytes
 * move through Transfer, which asks IsReady first; in blocking mode that leads to Select, which
 * turns the native answer into State bits through Readable and Writeable. Destroy closes the
 * handle and zeroes State, so the same object can be created again.
 */
#include "sorrel/network/socket.h"

#include "sorrel/system/console.h"

namespace Sorrel::Network {

using namespace Platform::Native;

// Select stores its flags in Wanted unconverted and tests Ready with the native constants, so the
// two sets of bits must agree.
static_assert(SELECT_READ == NativeWaitRead && SELECT_WRITE == NativeWaitWrite &&
              SELECT_EXCEPT == NativeWaitExcept);

namespace {

constexpr int Backlog = 5;

// Printed by Error (true), once as an error line and once as output.
constexpr char ErrorReport[] =
    "Socket::Error\n\tWSA Error number: %d\n\tError number: %d, Error description: %s\n";

// The dotted text of a platform address, for log lines.
const char* TextOf(const NativeSocketAddress& address) { return Address(address).Text(); }

// The second overloads' pointers; null asserts.
bool Present(const NativeSocketAddress* address) {
  SORREL_ASSERT_TEXT(address != nullptr, "address != 0");
  return address != nullptr;
}

} // namespace

Socket::Socket() : Socket(SOCKET_BLOCKING) {}

Socket::Socket(SocketMode mode) : Mode(mode) {
  // A socket made during static initialisation may come before the
  // start-up object.
  Sockets::Startup();
  SORREL_ASSERT(Sockets::Active);
}

// A copy takes the mode but not the handle, so two objects do not close the same one.
Socket::Socket(const Socket& socket) : Socket(socket.Mode) {}

// Closes the handle held here before taking the other's mode; the result has no handle until it is
// created again.
Socket& Socket::operator=(const Socket& socket) {
  Destroy();
  Mode = socket.Mode;
  return *this;
}

Socket::~Socket() {
  if (IsCreated())
    Socket::Destroy();
}

bool Socket::Create(int family, int type, int protocol) {
  Error(false);
  TimedOut(false);
  if (IsCreated() && !Destroy()) {
    SORREL_ERROR("Socket::Create - Could not re-create socket because destroy failed\n");
    return false;
  }
  // The mode goes in at creation, so a SetMode made before there was a handle takes effect here.
  Handle = NativeSocketCreate(family, type, protocol, IsNonBlocking());
  if (!IsCreated()) {
    Error(true);
    SORREL_ERROR("Socket::Create - Invalid socket\n");
    return false;
  }
  return true;
}

// Swaps the handle for a fresh, unconnected one of the same kind; without a handle there is
// nothing to do.
bool Socket::Release() {
  if (!IsCreated())
    return true;
  // These three are asked of the live handle, so they must be read before Destroy closes it.
  const int family = Family();
  const int type = Type();
  const int protocol = Protocol();
  if (!Destroy()) {
    SORREL_ERROR("Socket::Release - Could not release socket because destroy failed\n");
    return false;
  }
  return Create(family, type, protocol);
}

bool Socket::Destroy() {
  if (!IsCreated())
    return true;
  const int closed = NativeSocketClose(Handle);
  // Handle and State are reset before the result is looked at: after a failed close the object
  // still counts as not created, and the failure bit set below survives the reset.
  Handle = Sockets::SocketInvalid;
  State.Assign(0);
  if (closed != 0) {
    Error(true);
    SORREL_ERROR("Socket::Destroy - Could not close socket\n");
    return false;
  }
  return true;
}

// True means connected, or, in non-blocking mode, that the attempt is under way; IsConnected later
// finds out how it ended.
bool Socket::Connect(const NativeSocketAddress& address) {
  Error(false);
  TimedOut(false);
  // A used handle is closed and replaced below. One that is merely bound is kept, so a local
  // address chosen with Bind still holds for the connection.
  if ((IsConnected() || State.Is(SOCKET_CONNECTING)) && !Destroy()) {
    SORREL_ERROR("Socket::Connect - Could not re-connect socket because destroy failed\n");
    return false;
  }
  if (!IsCreated() && !Create(NativeFamilyInet, NativeTypeStream, NativeProtocolTcp)) {
    SORREL_ERROR("Socket::Connect - Attempt to create and connect to socket failed.\n");
    return false;
  }
  if (NativeSocketConnect(Handle, address) == 0) {
    System::PrintError("Socket::Connect - Connection successful %s\n", TextOf(address));
    Set(SOCKET_CONNECTED);
    return true;
  }
  const int error = LastError();
  if (IsNonBlocking() && NativeSocketInProgress(error)) {
    Set(SOCKET_CONNECTING);
    return true;
  }
  // A timeout sets its own bit and not SOCKET_FAILED, so a caller can tell it from a refusal. The
  // handle stays open in both cases.
  if (NativeSocketTimedOut(error)) {
    TimedOut(true);
    SORREL_ERROR("Socket::Connect - Timeout during connect\n");
    return false;
  }
  Error(true);
  SORREL_ERROR("Socket::Connect - Could not connect to %s\n", TextOf(address));
  return false;
}

bool Socket::Connect(const NativeSocketAddress* address) {
  return Present(address) && Connect(*address);
}

bool Socket::Connect(const Address& address) {
  return Connect(static_cast<const NativeSocketAddress&>(address));
}

bool Socket::Accept(Socket& destination, NativeSocketAddress& address) {
  Error(false);
  TimedOut(false);
  // Accepting into a socket in use would overwrite its handle and leave it unclosed.
  if (destination.IsCreated()) {
    SORREL_ERROR("Socket::Accept - Destination socket is already created.\n");
    return false;
  }
  if (!IsBound() || !IsListening()) {
    SORREL_ERROR(
        "Socket::Accept - Could not accept on socket that is not bound or listening.\n");
    return false;
  }
  // The new connection takes the destination's mode, not the listener's.
  destination.Handle = NativeSocketAccept(Handle, &address, destination.IsNonBlocking());
  if (!destination.IsCreated()) {
    // On a non-blocking listener, finding no connection waiting is an ordinary false and sets no
    // failure bit.
    if (!IsNonBlocking() || !NativeSocketWouldBlock(LastError())) {
      SORREL_ERROR("Socket::Accept - Invalid socket used, perhaps it didn't initialise ?\n");
      Error(true);
    }
    return false;
  }
  // The readiness Select reported is spent by this connection; a further one must be reported
  // anew.
  Clear(SOCKET_ACCEPTABLE);
  destination.Set(SOCKET_CONNECTED);
  return true;
}

bool Socket::Accept(Socket& destination, NativeSocketAddress* address) {
  return Present(address) && Accept(destination, *address);
}

bool Socket::Accept(Socket& destination, Address& address) {
  return Accept(destination, static_cast<NativeSocketAddress&>(address));
}

bool Socket::Bind(const NativeSocketAddress& address) {
  Error(false);
  TimedOut(false);
  if (!IsCreated() && !Create(NativeFamilyInet, NativeTypeStream, NativeProtocolTcp)) {
    SORREL_ERROR("Socket::Bind - Attempt to create and bind to socket failed.\n");
    return false;
  }
  if (NativeSocketBind(Handle, address) == 0) {
    Set(SOCKET_BOUND);
    return true;
  }
  Error(true);
  SORREL_ERROR("Socket::Bind - Could not bind to socket, address %s\n", TextOf(address));
  return false;
}

bool Socket::Bind(const NativeSocketAddress* address) {
  return Present(address) && Bind(*address);
}

bool Socket::Bind(const Address& address) {
  return Bind(static_cast<const NativeSocketAddress&>(address));
}

bool Socket::Disconnect() {
  if (IsConnected()) {
    // Shutdown ends the conversation before the close. If it fails, the handle stays open and the
    // caller may still call Destroy.
    if (NativeSocketShutdown(Handle) != 0) {
      Error(true);
      SORREL_ERROR("Socket::Disconnect - Could not shutdown socket\n");
      return false;
    }
    State.Assign(SOCKET_DISCONNECTED);
  }
  return Destroy();
}

bool Socket::Listen() {
  Error(false);
  TimedOut(false);
  // An unbound socket fails here without reaching the native call.
  if (IsBound() && NativeSocketListen(Handle, Backlog) == 0) {
    Set(SOCKET_LISTENING);
    return true;
  }
  SORREL_ERROR("Socket::Listen - Could not listen on socket.\n");
  Error(true);
  return false;
}

bool Socket::Select(SocketSelect flags) { return Select(flags, 0); }

// True means that the wait reported something, not that every wanted condition holds: the State
// bits tell which. Zero milliseconds makes it a poll.
bool Socket::Select(SocketSelect flags, int milliseconds) {
  if (!IsCreated()) {
    Error(false);
    Readable(false);
    Writeable(false);
    return false;
  }
  NativeSocketWaiting waiting;
  waiting.Handle = Handle;
  waiting.Wanted = flags;
  const int found = NativeSocketWait(&waiting, 1, milliseconds);
  if (found <= 0) {
    if (found < 0) {
      Error(true);
      SORREL_ERROR("Socket::Select - Could not select socket\n");
    } else {
      TimedOut(true);
      SORREL_ERROR("Socket::Select - Timeout during select\n");
    }
    // Directions not asked about keep their bits. A pending connect also stays pending after a
    // timeout, since Writeable(false) leaves SOCKET_CONNECTING set, so a later call can wait for
    // it again.
    if (flags & SELECT_READ)
      Readable(false);
    if (flags & SELECT_WRITE)
      Writeable(false);
    return false;
  }
  if (flags & SELECT_READ)
    Readable((waiting.Ready & NativeWaitRead) != 0);
  if (flags & SELECT_WRITE)
    Writeable((waiting.Ready & NativeWaitWrite) != 0);
  if (flags & SELECT_EXCEPT)
    Error((waiting.Ready & NativeWaitExcept) != 0);
  return true;
}

int Socket::Send(const char* data, int size, int milliseconds) {
  // Transfer only reads the bytes it sends.
  return Transfer(true, const_cast<char*>(data), size, milliseconds);
}

int Socket::Receive(char* data, int size, int milliseconds) {
  return Transfer(false, data, size, milliseconds);
}

// Moves at most size bytes in one native call. Zero covers bad arguments, a socket not ready in
// time, a closed direction and a failure alike; State holds the difference between a timeout and a
// closed direction.
int Socket::Transfer(bool sending, char* data, int size, int milliseconds) {
  Error(false);
  TimedOut(false);
  if (!data || size <= 0 || !(sending ? IsWriteable(milliseconds) : IsReadable(milliseconds)))
    return 0;
  SORREL_ASSERT_TEXT(IsConnected(), "IsConnected()");
  const int moved = sending ? NativeSocketSend(Handle, data, size)
                            : NativeSocketReceive(Handle, data, size);
  if (moved >= 0) {
    // Empty requests were turned away above, so zero received on a TCP stream means that the peer
    // has finished sending. The closed bit makes IsReady answer false from then on.
    if (moved == 0 && sending) {
      SORREL_WARNING("Socket::Send - Socket has entered non writable state.\n");
      Set(SOCKET_WRITE_CLOSED);
    } else if (moved == 0) {
      Set(SOCKET_READ_CLOSED);
    }
    // In blocking mode one transfer uses up the readiness, so the next must select again;
    // otherwise its native call could block beyond the time given.
    if (!IsNonBlocking())
      sending ? Writeable(false) : Readable(false);
    return moved;
  }
  if (IsNonBlocking() && NativeSocketWouldBlock(LastError()))
    return 0;
  if (sending)
    SORREL_ERROR("Socket::Send - Failed\n");
  else
    SORREL_ERROR("Socket::Receive - Failed\n");
  // Reported before Destroy, whose close could replace the platform's error number. With the
  // handle gone, later transfers return 0.
  Error(true);
  sending ? Writeable(false) : Readable(false);
  Destroy();
  return 0;
}

bool Socket::IsConnected(int milliseconds) {
  if (State.Is(SOCKET_CONNECTED))
    return true;
  // Waiting for writeability settles a pending attempt, because Select calls Writeable, which sets
  // SOCKET_CONNECTED or reports the error. Connect starts such attempts in non-blocking mode, so
  // the timed wait serves a socket switched to blocking since.
  if (State.Is(SOCKET_CONNECTING)) {
    if (IsNonBlocking())
      Select(SELECT_WRITE);
    else
      Select(SELECT_WRITE, milliseconds);
  }
  return State.Is(SOCKET_CONNECTED);
}

bool Socket::IsReadable(int milliseconds) { return IsReady(false, milliseconds); }

bool Socket::IsWriteable(int milliseconds) { return IsReady(true, milliseconds); }

bool Socket::IsReady(bool sending, int milliseconds) {
  if (State.Is(sending ? SOCKET_WRITE_CLOSED : SOCKET_READ_CLOSED))
    return false;
  const uint16_t ready = sending ? SOCKET_WRITEABLE : SOCKET_READABLE;
  // A bit already set answers without a system call. Non-blocking mode simply assumes readiness
  // and lets the native call report that it would block; milliseconds has no effect there.
  if (!State.Is(ready) && IsConnected()) {
    if (IsNonBlocking())
      sending ? Writeable(true) : Readable(true);
    else
      Select(sending ? SELECT_WRITE : SELECT_READ, milliseconds);
  }
  return State.Is(ready);
}

void Socket::Error(bool failed) {
  if (!failed) {
    Clear(SOCKET_FAILED);
    return;
  }
  Set(SOCKET_FAILED);
  // The platform has one error number; the report gives it in both places.
  const int error = LastError();
  char text[256];
  NativeSocketErrorText(error, text, sizeof(text));
  SORREL_ERROR(ErrorReport, error, error, text);
  System::PrintOutput(ErrorReport, error, error, text);
}

void Socket::TimedOut(bool timedOut) {
  if (timedOut)
    Set(SOCKET_TIMED_OUT);
  else
    Clear(SOCKET_TIMED_OUT);
}

// On a listener, readable means that a connection is waiting, which is kept under its own bit.
// Clearing leaves that bit for Accept to remove.
void Socket::Readable(bool readable) {
  if (!readable)
    Clear(SOCKET_READABLE);
  else
    Set(IsListening() ? SOCKET_ACCEPTABLE : SOCKET_READABLE);
}

void Socket::Writeable(bool writeable) {
  if (!writeable) {
    Clear(SOCKET_WRITEABLE);
    return;
  }
  if (!State.Is(SOCKET_CONNECTING)) {
    Set(SOCKET_WRITEABLE);
    return;
  }
  // Writeable also means that the attempt has ended, well or not.
  Clear(SOCKET_CONNECTING);
  // Taking the socket's pending error tells how the attempt ended: 0 is success. SOCKET_WRITEABLE
  // is not set here, so a first send checks readiness separately.
  if (NativeSocketTakeError(Handle) == 0)
    Set(SOCKET_CONNECTED);
  else
    Error(true);
}

// Without a handle the mode is just remembered and the answer is 0; otherwise it is the native
// call's result.
int Socket::SetMode(SocketMode mode) {
  Mode = mode;
  return IsCreated() ? NativeSocketSetNonBlocking(Handle, IsNonBlocking()) : 0;
}

int Socket::IntegerOption(int option) {
  int value = 0;
  int length = sizeof(value);
  return GetOption(NativeLevelSocket, option, &value, length) == 0 ? value : -1;
}

int Socket::Type() { return IntegerOption(NativeOptionType); }

int Socket::Family() { return IntegerOption(NativeOptionDomain); }

int Socket::Protocol() { return IntegerOption(NativeOptionProtocol); }

// Both option calls return the native result and leave State alone, so a failure here sets no
// failure bit.
int Socket::SetOption(int level, int option, const void* value, int length) {
  return NativeSocketSetOption(Handle, level, option, value, length);
}

int Socket::GetOption(int level, int option, void* value, int& length) {
  return NativeSocketGetOption(Handle, level, option, value, length);
}

int Socket::LastError() { return NativeSocketLastError(); }

int Socket::SendAll(const char* data, int size, int milliseconds) {
  return TransferAll(true, const_cast<char*>(data), size, milliseconds);
}

int Socket::ReceiveAll(char* data, int size, int milliseconds) {
  return TransferAll(false, data, size, milliseconds);
}

// Repeats single transfers until size is reached or one moves nothing, then returns the bytes
// moved so far. The time applies to each step: 1000 bytes arriving as 400 and 600 with 30000 ms
// may wait nearly 60000 ms in total. In non-blocking mode the first step that would block ends the
// loop.
int Socket::TransferAll(bool sending, char* data, int size, int milliseconds) {
  if (!data || size < 1)
    return 0;
  int total = 0;
  while (total < size) {
    const int moved = sending ? Send(data + total, size - total, milliseconds)
                              : Receive(data + total, size - total, milliseconds);
    if (moved <= 0)
      break;
    total += moved;
  }
  return total;
}

bool Socket::RemoteAddress(NativeSocketAddress& address) {
  return Query(NativeSocketPeerAddress, address,
               "Socket::RemoteAddress - Could not get peer address\n");
}

bool Socket::LocalAddress(NativeSocketAddress& address) {
  return Query(NativeSocketLocalAddress, address,
               "Socket::LocalAddress - Could not get socket address\n");
}

// Shared body of the two address queries, which differ in the native function passed as call and
// in the log text. The handle must exist; on success call has filled in address.
bool Socket::Query(int (*call)(int, NativeSocketAddress&), NativeSocketAddress& address,
                   const char* failure) {
  Error(false);
  TimedOut(false);
  SORREL_ASSERT_TEXT(Handle != Sockets::SocketInvalid, "Handle != Sockets::SocketInvalid");
  if (call(Handle, address) == 0)
    return true;
  Error(true);
  SORREL_ERROR("%s", failure);
  return false;
}

} // namespace Sorrel::Network
