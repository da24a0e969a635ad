/*
 * Keeps bounded lists of socket handles and waits on two of them at once. Prepare fills Reads and
 * Writes from the listener and the connections, Select merges them into one wait, then rewrites
 * both with what was ready. Because Select overwrites its own input, Prepare has to run again
 * before each further wait.
 */
#include "sorrel/network/socket_set.h"

#include "sorrel/platform/native/native_socket.h"
#include "sorrel/system/console.h"

namespace Sorrel::Network {

using namespace Platform::Native;

// Select needs one entry per handle when the two sets share none: 2 * 63 = 126 must fit in one
// platform wait.
static_assert(2 * SocketSet::Largest <= NativeSocketWaitLargest);

bool SocketSet::Holds(int handle) const {
  for (uint32_t i = 0; i < Used; ++i)
    if (Handles[i] == handle)
      return true;
  return false;
}

void SocketSet::Append(const Socket& socket) {
  // Tested before the duplicate check, so a full set logs even for a handle it already holds.
  if (Used >= Largest) {
    SORREL_ERROR("SocketSet::Append - The socket set is full.\n");
    return;
  }
  if (!Holds(socket.Handle))
    Handles[Used++] = socket.Handle;
}

void SocketSet::Remove(const Socket& socket) {
  if (Used == 0) {
    SORREL_ERROR("SocketSet::Remove - The socket set is empty.\n");
    return;
  }
  for (uint32_t i = 0; i < Used; ++i) {
    if (Handles[i] == socket.Handle) {
      // Closes the gap to keep the order; handles are unique in a set, so the search can end here.
      for (uint32_t j = i + 1; j < Used; ++j)
        Handles[j - 1] = Handles[j];
      --Used;
      return;
    }
  }
}

bool SocketSet::Contains(const Socket& socket) const { return Holds(socket.Handle); }

SocketSelector::~SocketSelector() { delete Listener; }

bool SocketSelector::Listen(const Address& address) {
  delete Listener;
  Listener = new Socket(SOCKET_BLOCKING);
  Listener->Bind(address);
  return Listener->Listen();
}

bool SocketSelector::Prepare() {
  Reads.Clear();
  Writes.Clear();
  if (Listener) {
    // Added ahead of the connections, so it has its place whatever their number; 62 connections
    // fit beside it.
    Reads.Append(*Listener);
    Writes.Append(*Listener);
  }
  for (int i = 0; i < Connections.Size; ++i) {
    Reads.Append(Connections.Data[i]->Socket);
    Writes.Append(Connections.Data[i]->Socket);
  }
  return true;
}

bool SocketSelector::Select() {
  NativeSocketWaiting waitings[2 * SocketSet::Largest];
  int count = 0;
  // One entry per handle, wanting what the sets ask of it.
  auto want = [&](int handle, int wanted) {
    for (int i = 0; i < count; ++i) {
      if (waitings[i].Handle == handle) {
        waitings[i].Wanted |= wanted;
        return;
      }
    }
    waitings[count].Handle = handle;
    waitings[count].Wanted = wanted;
    ++count;
  };
  for (uint32_t i = 0; i < Reads.Used; ++i)
    want(Reads.Handles[i], NativeWaitRead);
  for (uint32_t i = 0; i < Writes.Used; ++i)
    want(Writes.Handles[i], NativeWaitWrite);
  const int found = NativeSocketWait(waitings, count, Wait);
  // The handles already live on in waitings, so the sets can be emptied here; a time-out or failed
  // wait then leaves both empty.
  Reads.Clear();
  Writes.Clear();
  if (found <= 0)
    return false;
  for (int i = 0; i < count; ++i) {
    if (waitings[i].Ready & NativeWaitRead)
      Reads.Handles[Reads.Used++] = waitings[i].Handle;
    if (waitings[i].Ready & NativeWaitWrite)
      Writes.Handles[Writes.Used++] = waitings[i].Handle;
  }
  return true;
}

} // namespace Sorrel::Network
