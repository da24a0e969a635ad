#pragma once

#include "sorrel/platform/critical.h"
#include "sorrel/platform/thread.h"
#include "sorrel/platform/wait_condition.h"

#include <cstdint>

namespace Sorrel::System {

// A doubly linked list of Threads. Every operation holds the list's Lock for
// its whole run; the lock is recursive, so a caller that holds it may combine
// operations. Emptied is signalled exactly while the list is empty.
class ThreadList {
public:
  struct Node {
    // A copy that shares the child's handle cell.
    System::Thread Thread;
    Node* Previous = nullptr;
    Node* Next = nullptr;
  };

  ThreadList() = default;
  // Frees every node.
  ~ThreadList();
  ThreadList(const ThreadList&) = delete;
  ThreadList& operator=(const ThreadList&) = delete;

  // Appends a node holding a copy of the thread.
  Node* Append(const System::Thread& thread);
  // The first node whose Thread has the id, or null.
  Node* Find(int32_t id);
  // The first node whose Thread has the id of the given one, or null.
  Node* Find(const System::Thread& thread);
  // Unlinks and frees the node.
  void Unlink(Node* node);
  // Unlink of the first node found; false when there was none.
  bool Remove(int32_t id);
  bool Remove(const System::Thread& thread);

  Critical Lock;
  WaitCondition Emptied{true, true};
  Node* First = nullptr;
  Node* Last = nullptr;
  int32_t Count = 0;
};

// The base of objects that run child threads of themselves. Every child runs
// this object's Run and leaves the child list when Run returns.
//
// The owner must see every child ended before it destroys the object: Run is
// a member of the derived class, which is gone by the time ~Threaded runs.
class Threaded : public Runnable {
public:
  Threaded() = default;
  // When children are still listed after a pause of 100 ms, writes a failure
  // line with their count, then waits for them to leave the list, writing the
  // line again after every further second of waiting.
  ~Threaded() override;
  Threaded(const Threaded&) = delete;
  Threaded& operator=(const Threaded&) = delete;

  // The body of every child: Run, then leave the child list (also when Run
  // ends the thread with Exit).
  void Execute(Thread* thread) final;

  // Starts a child that runs Run and answers a copy of it; dropping the copy
  // does not affect the child. A child that could not be started is not
  // listed.
  Thread Spawn();
  // A copy of the child at the index (0 is the oldest; a negative index gives
  // the first); a copy of a shared empty Thread past the last.
  Thread Child(int32_t index);
  // The number of listed children.
  int32_t ChildCount();
  // Waits for the child with the id; it stays listed until its Run returns.
  void JoinChild(int32_t id);
  // Removes the child with the id from the list and terminates it (see
  // Thread::Terminate).
  void TerminateChild(int32_t id);
  // Removes the child with the id from the list and, called on that child's
  // own thread, ends it (see Thread::Exit).
  void ExitChild(int32_t id);

  // Enter and leave the Threaded lock, which guards the derived class's state.
  // Holding it does not keep children from leaving the list.
  void Lock() { Guard.Enter(); }
  void Unlock() { Guard.Leave(); }

protected:
  Critical Guard;
  ThreadList Children;

private:
  // Copies the child with the id out of the list and unlinks it; false when
  // there was none.
  bool TakeChild(int32_t id, Thread& child);
};

} // namespace Sorrel::System
