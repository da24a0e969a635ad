#pragma once

#include "sorrel/generic/holder.h"

#include <cstdint>

namespace Sorrel::System {

class Thread;

// What a thread runs: the entry routine of a new thread calls Execute with the
// thread's start record.
class Runnable {
public:
  constexpr Runnable() = default;
  virtual ~Runnable() = default;

  // The work of a thread; does nothing unless overridden.
  virtual void Run(Thread* thread);
  // What the new thread calls; does nothing unless overridden.
  virtual void Execute(Thread* thread);
};

// A small copyable record of one thread: what it runs, a pointer for that,
// the platform handle shared by every copy, and the platform thread id.
//
// The handle cell is 0 while there is no thread (never started, or the start
// failed), -1 once the thread's handle has been closed (its body returned, or
// it was joined, terminated or exited), and a live handle otherwise. A live
// value leaves the cell only through a compare-exchange to -1, and the party
// whose exchange succeeds closes the handle, so each handle is closed exactly
// once whatever order Start, the new thread, Join and Terminate run in.
//
// Destroying a Thread neither joins, stops nor closes anything.
class Thread {
public:
  Thread() = default;
  explicit Thread(System::Runnable* runnable, void* data = nullptr)
      : Runnable(runnable), Data(data) {}
  // Copies share the handle cell (a Thread without one gets an empty one
  // first); Runnable, Data and Id are copied.
  Thread(const Thread&) = default;
  Thread& operator=(const Thread&) = default;
  ~Thread() = default;

  // Starts a thread that calls Runnable's Execute with a copy of this Thread,
  // unless a live handle is held (the thread runs, or has ended without
  // anybody closing its handle yet). A Thread whose handle was closed starts
  // again, with a new handle and id. A failure writes an error line and leaves
  // the Thread without a thread.
  void Start();
  // Waits without limit for the thread and closes its handle. Answers at once
  // when there is no live handle: no thread, one whose body has returned, or
  // one that another party is joining or has closed. A thread joining itself
  // does not wait.
  void Join();
  // Asks the thread to end and closes its handle; an idle Thread is only
  // marked closed. Best effort, as a thread cannot be killed safely here: the
  // request is a cancellation that takes effect at the thread's next
  // Thread::Sleep (at once when it sleeps there now), where the thread ends as
  // by Exit; a thread that never sleeps runs on. As the handle is closed, a
  // later Join answers at once, while the thread may still run or unwind:
  // what it uses must outlive it by another sign of its end (a Threaded
  // keeps a terminated child listed until its stack has unwound).
  void Terminate();
  // Called on the thread itself while its handle is live: closes the handle
  // and ends the thread at once with exit code 0; destructors on its stack
  // run, nothing else does. From any other thread, or once the handle has
  // been closed (the thread was joined or terminated), it does nothing.
  void Exit();

  // Constructs a Thread, starts it and returns a copy.
  static Thread Create(System::Runnable* runnable, void* data = nullptr);
  // Sleeps for the milliseconds (-1 without end).
  static void Sleep(int32_t milliseconds);
  // Gives up the rest of the time slice; 0.
  static int Yield();
  // The calling thread's id; never 0.
  static int32_t CurrentId();

  // What the new thread runs; nothing when null.
  System::Runnable* Runnable = nullptr;
  // For the Runnable; the Thread never interprets it.
  void* Data = nullptr;
  // The platform thread handle shared by every copy.
  Generic::Shared<intptr_t> Handle;
  // The platform thread id; 0 until started.
  int32_t Id = 0;

protected:
  // Start, answering whether a new thread was started.
  bool Launch();

private:
  // The entry routine of every thread, given its start record.
  static uint32_t Entry(void* argument);
};

// Forward to Join and Exit.
void ThreadJoin(Thread* thread);
void ThreadExit(Thread* thread);

} // namespace Sorrel::System
