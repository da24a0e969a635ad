/*
 * Wraps the system's socket calls behind integers and the header's own address type, and adds a
 * timed wait over several handles and an eventfd that can wake such a wait. A failing call goes
 * through Fail, which keeps the error in a thread-local and answers -1, so the caller asks
 * NativeSocketLastError on the same thread before making another call. Transfers and accepts run
 * inside Retrying, and waits inside Poll, so signals do not surface as errors there.
 */
#include "sorrel/platform/native/native_socket.h"

#include "sorrel/platform/native/native_clock.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

namespace Sorrel::Platform::Native {

// Raw casts between these address types, and a NativeMembership can serve as the value of a
// membership option as it stands. Both depend on equal sizes and offsets.
static_assert(sizeof(sockaddr_in) == NativeSocketAddressSize);
static_assert(offsetof(sockaddr_in, sin_family) == offsetof(NativeSocketAddress, Family));
static_assert(offsetof(sockaddr_in, sin_port) == offsetof(NativeSocketAddress, NetworkPort));
static_assert(offsetof(sockaddr_in, sin_addr) == offsetof(NativeSocketAddress, NetworkAddress));
static_assert(sizeof(ip_mreq) == sizeof(NativeMembership));
static_assert(offsetof(ip_mreq, imr_multiaddr) == offsetof(NativeMembership, Group));
static_assert(offsetof(ip_mreq, imr_interface) == offsetof(NativeMembership, Interface));

// Equal values let families, types, levels and options pass to the system without translation.
static_assert(NativeFamilyInet == AF_INET);
static_assert(NativeTypeStream == SOCK_STREAM && NativeTypeDatagram == SOCK_DGRAM);
static_assert(NativeProtocolTcp == IPPROTO_TCP && NativeProtocolUdp == IPPROTO_UDP);
static_assert(NativeLevelSocket == SOL_SOCKET && NativeLevelIp == IPPROTO_IP);
static_assert(NativeOptionReuseAddress == SO_REUSEADDR && NativeOptionType == SO_TYPE);
static_assert(NativeOptionBroadcast == SO_BROADCAST);
static_assert(NativeOptionProtocol == SO_PROTOCOL && NativeOptionDomain == SO_DOMAIN);
static_assert(NativeOptionMulticastTtl == IP_MULTICAST_TTL);
static_assert(NativeOptionAddMembership == IP_ADD_MEMBERSHIP);
static_assert(NativeOptionDropMembership == IP_DROP_MEMBERSHIP);
static_assert(NativeAddressNone == INADDR_NONE);

namespace {

// Success does not reset it, so it means something only right after a failure.
thread_local int LastError = 0;

// Records the error as the thread's last socket error; answers -1.
int Fail(int error) {
  LastError = error;
  return -1;
}

sockaddr* Raw(NativeSocketAddress& address) { return reinterpret_cast<sockaddr*>(&address); }
const sockaddr* Raw(const NativeSocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(&address);
}

// Runs a call until a signal no longer interrupts it; answers its result,
// recording the error of a failure.
template <typename Call> int Retrying(Call call) {
  for (;;) {
    // send and recv answer a wider type than int; the result still fits, because the callers'
    // sizes are ints.
    const auto result = call();
    if (result >= 0)
      return static_cast<int>(result);
    // EAGAIN is not retried: a non-blocking handle must return to its caller at once.
    if (errno != EINTR)
      return Fail(errno);
  }
}

// Setting close-on-exec while the descriptor is made leaves no moment in which another thread's
// exec could inherit it.
int Flags(bool nonBlocking) { return SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0); }

// poll() over the waitings, carried on across signals with the time left.
int Poll(pollfd* entries, int count, int milliseconds) {
  // The counter is in nanoseconds: 250 ms adds 250,000,000. Waits of 0 and -1 need no deadline, as
  // they are repeated unchanged after a signal.
  const int64_t deadline =
      milliseconds > 0 ? NativeCounter() + int64_t(milliseconds) * 1000000 : 0;
  for (;;) {
    const int result = poll(entries, static_cast<nfds_t>(count), milliseconds);
    if (result >= 0)
      return result;
    if (errno != EINTR)
      return Fail(errno);
    if (milliseconds > 0) {
      const int64_t left = deadline - NativeCounter();
      // Rounded up, so that the wait does not end early: 1,500,000 ns left becomes 2 ms, and 1 ns
      // becomes 1 ms.
      milliseconds = left > 0 ? static_cast<int>((left + 999999) / 1000000) : 0;
    }
  }
}

} // namespace

uint16_t NativeHostToNetwork16(uint16_t value) { return htons(value); }
uint16_t NativeNetworkToHost16(uint16_t value) { return ntohs(value); }

// Null gives the same value as text that does not parse, so callers have one failure to test for.
uint32_t NativeAddressParse(const char* text) { return text ? inet_addr(text) : INADDR_NONE; }

int NativeAddressText(uint32_t address, char* buffer, int size) {
  in_addr value{};
  value.s_addr = address;
  // Dotted IPv4 text always fits 16 bytes.
  if (size < INET_ADDRSTRLEN || !inet_ntop(AF_INET, &value, buffer, static_cast<socklen_t>(size)))
    return 0;
  return static_cast<int>(strlen(buffer));
}

int NativeSocketLastError() { return LastError; }

bool NativeSocketWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool NativeSocketInProgress(int error) { return error == EINPROGRESS; }

bool NativeSocketTimedOut(int error) { return error == ETIMEDOUT; }

const char* NativeSocketErrorText(int error, char* buffer, int size) {
  if (size <= 0)
    return buffer;
  // The GNU strerror_r, which may answer a static text instead of filling
  // the buffer.
  const char* text = strerror_r(error, buffer, static_cast<size_t>(size));
  if (text != buffer) {
    strncpy(buffer, text, static_cast<size_t>(size) - 1);
    // strncpy writes no terminator when the text reaches its limit.
    buffer[size - 1] = '\0';
  }
  return buffer;
}

int NativeSocketCreate(int family, int type, int protocol, bool nonBlocking) {
  const int handle = socket(family, type | Flags(nonBlocking), protocol);
  if (handle < 0)
    return Fail(errno);
  // Lets a later bind take a local address whose old connections still linger in TIME_WAIT.
  const int on = 1;
  if (setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
    const int error = errno;
    // The descriptor goes whatever close answers; the error to report is
    // setsockopt's.
    static_cast<void>(close(handle));
    return Fail(error);
  }
  return handle;
}

int NativeSocketClose(int handle) {
  // Linux frees the descriptor even when close reports an interruption, so
  // it is never tried again: the number may already belong to another file.
  return close(handle) == 0 ? 0 : Fail(errno);
}

int NativeSocketSetNonBlocking(int handle, bool nonBlocking) {
  const int flags = fcntl(handle, F_GETFL);
  if (flags < 0)
    return Fail(errno);
  // Starts from the current flags so that the others, such as O_APPEND, survive; the second call
  // is skipped when nothing changes.
  const int wanted = nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  if (wanted != flags && fcntl(handle, F_SETFL, wanted) != 0)
    return Fail(errno);
  return 0;
}

int NativeSocketConnect(int handle, const NativeSocketAddress& address) {
  if (connect(handle, Raw(address), sizeof(sockaddr_in)) == 0)
    return 0;
  // A non-blocking handle usually leaves here, with EINPROGRESS recorded for
  // NativeSocketInProgress to recognise.
  if (errno != EINTR)
    return Fail(errno);
  // An interrupted connect goes on in the background: wait for its end.
  pollfd entry{handle, POLLOUT, 0};
  if (Poll(&entry, 1, -1) < 0)
    return -1;
  // Being writeable only says that the attempt is over; SO_ERROR says how it went.
  // NativeSocketTakeError has already recorded a failure, so -1 is enough below.
  const int pending = NativeSocketTakeError(handle);
  return pending == 0 ? 0 : -1;
}

int NativeSocketBind(int handle, const NativeSocketAddress& address) {
  return bind(handle, Raw(address), sizeof(sockaddr_in)) == 0 ? 0 : Fail(errno);
}

int NativeSocketListen(int handle, int backlog) {
  return listen(handle, backlog) == 0 ? 0 : Fail(errno);
}

int NativeSocketAccept(int handle, NativeSocketAddress* address, bool nonBlocking) {
  return Retrying([&] {
    // Set anew for each try, since accept4 takes it as the room available and writes the actual
    // length back.
    socklen_t length = sizeof(sockaddr_in);
    return accept4(handle, address ? Raw(*address) : nullptr, address ? &length : nullptr,
                   Flags(nonBlocking));
  });
}

int NativeSocketShutdown(int handle) {
  // A connection that is already gone, or never was, counts as shut down.
  if (shutdown(handle, SHUT_RDWR) == 0 || errno == ENOTCONN)
    return 0;
  return Fail(errno);
}

// Answers 0, the pending error as a positive number, or -1 when the query itself fails. Reading
// SO_ERROR clears it in the system, so a second call does not see the same error again.
int NativeSocketTakeError(int handle) {
  int pending = 0;
  socklen_t length = sizeof(pending);
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
    return Fail(errno);
  if (pending != 0)
    LastError = pending;
  return pending;
}

int NativeSocketSend(int handle, const void* data, int size) {
  if (size < 0)
    return Fail(EINVAL);
  // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE that would end the
  // process. The answer may be less than size; sending the rest is up to the caller.
  return Retrying([&] { return send(handle, data, static_cast<size_t>(size), MSG_NOSIGNAL); });
}

int NativeSocketReceive(int handle, void* data, int size) {
  if (size < 0)
    return Fail(EINVAL);
  // On a stream, 0 for a non-empty buffer means that the peer has finished sending.
  return Retrying([&] { return recv(handle, data, static_cast<size_t>(size), 0); });
}

int NativeSocketSendTo(int handle, const void* data, int size,
                       const NativeSocketAddress& address) {
  if (size < 0)
    return Fail(EINVAL);
  return Retrying([&] {
    return sendto(handle, data, static_cast<size_t>(size), MSG_NOSIGNAL, Raw(address),
                  sizeof(sockaddr_in));
  });
}

int NativeSocketReceiveFrom(int handle, void* data, int size, NativeSocketAddress& address) {
  if (size < 0)
    return Fail(EINVAL);
  iovec buffer{data, static_cast<size_t>(size)};
  msghdr message{};
  // recvmsg is used because its msg_flags report a cut datagram. The header is refilled for each
  // try, as the call writes to the name length and flags.
  const int received = Retrying([&] {
    message.msg_name = Raw(address);
    message.msg_namelen = sizeof(sockaddr_in);
    message.msg_iov = &buffer;
    message.msg_iovlen = 1;
    message.msg_flags = 0;
    return recvmsg(handle, &message, 0);
  });
  // The system has dropped the rest of a datagram longer than the buffer.
  if (received >= 0 && (message.msg_flags & MSG_TRUNC))
    return Fail(EMSGSIZE);
  return received;
}

int NativeSocketGetOption(int handle, int level, int option, void* value, int& length) {
  if (length < 0)
    return Fail(EINVAL);
  // This option is answered here, without asking the system for its value: datagram sockets get
  // NativeMaxDatagram, others ENOPROTOOPT.
  if (level == NativeLevelSocket && option == NativeOptionMaxMessageSize) {
    int type = 0;
    socklen_t typeLength = sizeof(type);
    if (getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0)
      return Fail(errno);
    if (type != SOCK_DGRAM)
      return Fail(ENOPROTOOPT);
    if (length < int(sizeof(uint32_t)))
      return Fail(EINVAL);
    const uint32_t largest = NativeMaxDatagram;
    memcpy(value, &largest, sizeof(largest));
    length = sizeof(largest);
    return 0;
  }
  // length goes in as the room at value and comes out as the bytes written there.
  socklen_t size = static_cast<socklen_t>(length);
  if (getsockopt(handle, level, option, value, &size) != 0)
    return Fail(errno);
  length = static_cast<int>(size);
  return 0;
}

int NativeSocketSetOption(int handle, int level, int option, const void* value, int length) {
  if (length < 0)
    return Fail(EINVAL);
  return setsockopt(handle, level, option, value, static_cast<socklen_t>(length)) == 0
             ? 0
             : Fail(errno);
}

int NativeSocketPeerAddress(int handle, NativeSocketAddress& address) {
  socklen_t length = sizeof(sockaddr_in);
  return getpeername(handle, Raw(address), &length) == 0 ? 0 : Fail(errno);
}

int NativeSocketLocalAddress(int handle, NativeSocketAddress& address) {
  socklen_t length = sizeof(sockaddr_in);
  return getsockname(handle, Raw(address), &length) == 0 ? 0 : Fail(errno);
}

int NativeSocketWait(NativeSocketWaiting* waitings, int count, int milliseconds) {
  // -1 waits without limit and 0 looks once. The count is bounded because the poll entries sit in
  // a fixed array on the stack.
  if (milliseconds < -1 || count < 0 || count > NativeSocketWaitLargest)
    return Fail(EINVAL);
  pollfd entries[NativeSocketWaitLargest];
  for (int i = 0; i < count; ++i) {
    const int wanted = waitings[i].Wanted;
    entries[i].fd = waitings[i].Handle;
    entries[i].events = static_cast<short>(((wanted & NativeWaitRead) ? POLLIN : 0) |
                                           ((wanted & NativeWaitWrite) ? POLLOUT : 0) |
                                           ((wanted & NativeWaitExcept) ? POLLPRI : 0));
    entries[i].revents = 0;
    // Cleared first, so that a failing Poll leaves no answers from an earlier wait.
    waitings[i].Ready = 0;
  }
  // Poll keeps its own deadline across signals; this one spans the rounds of the loop, each of
  // which calls Poll afresh.
  const int64_t deadline =
      milliseconds > 0 ? NativeCounter() + int64_t(milliseconds) * 1000000 : 0;
  for (;;) {
    // poll ignores entries with a negative descriptor and zeroes their revents, so handles set
    // aside below stay quiet in later rounds.
    const int result = Poll(entries, count, milliseconds);
    if (result < 0)
      return -1;
    int ready = 0;
    for (int i = 0; i < count; ++i) {
      const short found = entries[i].revents;
      // select() refuses what is not an open descriptor; so does this.
      if (found & POLLNVAL)
        return Fail(EBADF);
      // A hang-up counts as readable because a read then returns without blocking, but not as
      // writeable. A handle waiting only to write that reports just POLLHUP therefore gets Ready 0
      // and is set aside.
      const int readable = (found & (POLLIN | POLLHUP | POLLERR)) ? NativeWaitRead : 0;
      const int writeable = (found & (POLLOUT | POLLERR)) ? NativeWaitWrite : 0;
      const int exceptional = (found & (POLLPRI | POLLHUP | POLLERR)) ? NativeWaitExcept : 0;
      waitings[i].Ready = (readable | writeable | exceptional) & waitings[i].Wanted;
      if (waitings[i].Ready != 0)
        ++ready;
      else if (found != 0)
        // A hang-up or error is reported whatever was asked, and stays: a
        // handle that it answers nothing of is set aside for the rest of the
        // wait, which would otherwise end at once, as if the time had passed.
        entries[i].fd = -1;
    }
    // Going on means that poll returned only for events nobody wanted and time remains.
    if (ready > 0 || result == 0 || milliseconds == 0)
      return ready;
    if (milliseconds > 0) {
      const int64_t left = deadline - NativeCounter();
      if (left <= 0)
        return 0;
      milliseconds = static_cast<int>((left + 999999) / 1000000);
    }
  }
}

int NativeSocketWakeCreate() {
  // The counter starts at 0, which is not readable, so a wait sleeps until the first signal. Being
  // non-blocking keeps both signal and clear from ever waiting.
  return Retrying([] { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); });
}

int NativeSocketWakeSignal(int handle) {
  const uint64_t one = 1;
  // A counter at its limit is readable already: the signal is there.
  const int result = Retrying([&] { return write(handle, &one, sizeof one); });
  // LastError is looked at only after a negative result, when Fail has just set it.
  return result >= 0 || LastError == EAGAIN ? 0 : -1;
}

int NativeSocketWakeClear(int handle) {
  uint64_t count = 0;
  // One read takes the whole count and resets it to 0, so three signals need a single clear.
  const int result = Retrying([&] { return read(handle, &count, sizeof count); });
  // EAGAIN means that no signal was pending, which is the state asked for.
  return result >= 0 || LastError == EAGAIN ? 0 : -1;
}

} // namespace Sorrel::Platform::Native
