#include "sorrel/network/socket_watch.h"

#include "sorrel/platform/native/native_socket.h"
#include "sorrel/system/console.h"

namespace Sorrel::Network {

using namespace Platform::Native;

SocketWatch::SocketWatch() : Bell(NativeSocketWakeCreate()) {
  if (Bell < 0)
    SORREL_ERROR("SocketWatch::SocketWatch - Could not make the wake-up handle\n");
}

SocketWatch::~SocketWatch() {
  if (Bell >= 0)
    (void)NativeSocketClose(Bell);
}

bool SocketWatch::Wait(int handle, SocketSelect flags, int32_t milliseconds) {
  if (Bell < 0)
    return false;
  NativeSocketWaiting waitings[2];
  waitings[0].Handle = Bell;
  waitings[0].Wanted = NativeWaitRead;
  waitings[1].Handle = handle;
  waitings[1].Wanted = flags;
  const int found = NativeSocketWait(waitings, 2, milliseconds < 0 ? -1 : milliseconds);
  if (found == 0)
    return false;
  // Cleared after the wait, not before: a wake-up given while this thread
  // was on its way into the wait must end it.
  if (found < 0 || waitings[0].Ready != 0)
    (void)NativeSocketWakeClear(Bell);
  return true;
}

void SocketWatch::Wake() {
  if (Bell >= 0)
    (void)NativeSocketWakeSignal(Bell);
}

} // namespace Sorrel::Network
