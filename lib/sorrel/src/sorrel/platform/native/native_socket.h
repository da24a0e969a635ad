#pragma once

// IPv4 sockets on POSIX. Nothing here knows Sorrel's types, and this header
// includes no system header, so the classes above may hold its records.
//
// Handles are file descriptors; NativeSocketInvalid stands for none. Every
// handle made here is close-on-exec, so a program started by the process
// inherits none of them.
//
// Failures: the calls that answer an int answer -1 (or, for the lookups, the
// code named there) and record the platform's error number as the calling
// thread's last socket error, which NativeSocketLastError reads; nothing else
// changes it, so it survives the log lines written about the failure. Calls
// interrupted by a signal are carried on, never reported.

#include <cstdint>

namespace Sorrel::Platform::Native {

constexpr int NativeSocketInvalid = -1;

// An IPv4 socket address in the platform's layout, 16 bytes.
struct NativeSocketAddress {
  uint16_t Family = 0;
  // Both in network byte order.
  uint16_t NetworkPort = 0;
  uint32_t NetworkAddress = 0;
  uint8_t Zero[8] = {};
};

constexpr int NativeSocketAddressSize = 16;
static_assert(sizeof(NativeSocketAddress) == NativeSocketAddressSize);

// The platform's numbers for socket(), for option levels and options. The
// source checks each against the platform's own definition.
constexpr int NativeFamilyInet = 2;
constexpr int NativeTypeStream = 1;
constexpr int NativeTypeDatagram = 2;
constexpr int NativeProtocolTcp = 6;
constexpr int NativeProtocolUdp = 17;

constexpr int NativeLevelSocket = 1;
constexpr int NativeLevelIp = 0;

constexpr int NativeOptionReuseAddress = 2;
constexpr int NativeOptionType = 3;
constexpr int NativeOptionBroadcast = 6;
constexpr int NativeOptionProtocol = 38;
constexpr int NativeOptionDomain = 39;
// The largest datagram a socket sends: the platform has no such option, so
// NativeSocketGetOption answers it itself, 65507 (the largest IPv4 UDP
// payload) for a datagram socket; other sockets fail with ENOPROTOOPT.
constexpr int NativeOptionMaxMessageSize = 0x2003;
constexpr uint32_t NativeMaxDatagram = 65507;

constexpr int NativeOptionMulticastTtl = 33;
constexpr int NativeOptionAddMembership = 35;
constexpr int NativeOptionDropMembership = 36;

// The value of the membership options: a group and the interface to join it
// on (0: any), both IPv4 addresses in network byte order.
struct NativeMembership {
  uint32_t Group = 0;
  uint32_t Interface = 0;
};

// The all-ones address, also what NativeAddressParse answers for text that
// is not an address.
constexpr uint32_t NativeAddressNone = 0xFFFFFFFFu;

// Byte order of ports and addresses.
uint16_t NativeHostToNetwork16(uint16_t value);
uint16_t NativeNetworkToHost16(uint16_t value);
// The address of dotted text ("127.0.0.1", also the short forms "127.1"),
// in network byte order; NativeAddressNone for anything else.
uint32_t NativeAddressParse(const char* text);
// Writes the dotted text of an address in network byte order, terminated,
// into a buffer of 16 bytes or more; answers its length.
int NativeAddressText(uint32_t address, char* buffer, int size);

// The calling thread's last socket error, 0 before any failure.
int NativeSocketLastError();
// Whether an error number means, on a socket that does not block, that a
// send, receive or accept would block, or that a connect goes on in the
// background; or that the operation timed out.
bool NativeSocketWouldBlock(int error);
bool NativeSocketInProgress(int error);
bool NativeSocketTimedOut(int error);
// Writes the platform's text for an error number, terminated, into the
// buffer; answers the buffer.
const char* NativeSocketErrorText(int error, char* buffer, int size);

// A new socket with the address-reuse option on, blocking or not; the
// handle, or -1.
[[nodiscard]] int NativeSocketCreate(int family, int type, int protocol, bool nonBlocking);
// Closes the handle: 0, or -1 when the platform reports a failure. The
// handle is gone either way and must not be closed again.
[[nodiscard]] int NativeSocketClose(int handle);
// 0 or -1.
[[nodiscard]] int NativeSocketSetNonBlocking(int handle, bool nonBlocking);

// 0 or -1. A socket that does not block answers -1 with an error for which
// NativeSocketInProgress holds while the connection is being made.
[[nodiscard]] int NativeSocketConnect(int handle, const NativeSocketAddress& address);
[[nodiscard]] int NativeSocketBind(int handle, const NativeSocketAddress& address);
[[nodiscard]] int NativeSocketListen(int handle, int backlog);
// The handle of the next connection, blocking or not as asked, or -1; fills
// the peer's address unless it is null.
[[nodiscard]] int NativeSocketAccept(int handle, NativeSocketAddress* address, bool nonBlocking);
// Ends both directions: 0 or -1. A connection that the peer has already
// ended counts as ended here too (0).
[[nodiscard]] int NativeSocketShutdown(int handle);
// Takes the socket's pending error, if any, and answers it (0 for none); it
// becomes the calling thread's last socket error. -1 when it cannot be read.
[[nodiscard]] int NativeSocketTakeError(int handle);

// The bytes moved, or -1. A send never raises SIGPIPE: a connection the peer
// has closed answers -1 (EPIPE). A negative size fails with EINVAL.
[[nodiscard]] int NativeSocketSend(int handle, const void* data, int size);
[[nodiscard]] int NativeSocketReceive(int handle, void* data, int size);
[[nodiscard]] int NativeSocketSendTo(int handle, const void* data, int size,
                                     const NativeSocketAddress& address);
// A datagram longer than the size fills the buffer and is gone all the same:
// the receive answers -1 (EMSGSIZE), so that no cut datagram passes for a
// whole one.
[[nodiscard]] int NativeSocketReceiveFrom(int handle, void* data, int size,
                                          NativeSocketAddress& address);

// The platform's option calls; length is the value's size in bytes, and the
// size written on return of NativeSocketGetOption. 0 or -1.
[[nodiscard]] int NativeSocketGetOption(int handle, int level, int option, void* value,
                                        int& length);
[[nodiscard]] int NativeSocketSetOption(int handle, int level, int option, const void* value,
                                        int length);

// The addresses at the two ends: 0 or -1.
[[nodiscard]] int NativeSocketPeerAddress(int handle, NativeSocketAddress& address);
[[nodiscard]] int NativeSocketLocalAddress(int handle, NativeSocketAddress& address);

// Readiness, in the terms of select(): a socket is readable also when the
// peer hung up or an error is pending, writeable also when an error is
// pending, and exceptional when urgent data is waiting, an error is pending
// or the connection has hung up (reset, or shut down both ways).
constexpr int NativeWaitRead = 1;
constexpr int NativeWaitWrite = 2;
constexpr int NativeWaitExcept = 4;

struct NativeSocketWaiting {
  int Handle = NativeSocketInvalid;
  // What to wait for, and on return what was found (Ready is a subset of
  // Wanted).
  int Wanted = 0;
  int Ready = 0;
};

// The most handles one NativeSocketWait takes.
constexpr int NativeSocketWaitLargest = 128;

// Waits until one of the handles is ready for what it wants or the time has
// passed: -1 waits without limit, 0 only tests, and any other negative count
// fails with EINVAL, as does a count of handles outside
// 0..NativeSocketWaitLargest. Negative handles are ignored. Answers the
// number of handles found ready, 0 only once the time has passed, or -1.
// A hang-up of a handle that wants only writing readies nothing, and that
// handle is left out of the rest of the wait. There is no limit on the
// handles' values.
[[nodiscard]] int NativeSocketWait(NativeSocketWaiting* waitings, int count, int milliseconds);

// A wake-up handle for NativeSocketWait, to end another thread's wait: it is
// readable from its first signal until it is cleared, however often it was
// signalled, so a signal given while nobody waits ends the next wait. Made
// not blocking and close-on-exec; closed with NativeSocketClose. Each
// answers the handle or 0, or -1.
[[nodiscard]] int NativeSocketWakeCreate();
[[nodiscard]] int NativeSocketWakeSignal(int handle);
[[nodiscard]] int NativeSocketWakeClear(int handle);

} // namespace Sorrel::Platform::Native
