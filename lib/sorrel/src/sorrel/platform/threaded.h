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
// this object's Run and leaves the child list when its Execute ends: when Run
// returns, or once the stack has unwound after Exit or a termination. Nothing
// else takes a child off the list, so a listed child may still use this
// object, and an unlisted one never does again.
//
// The owner must see every child ended before it destroys the object: Run is
// a member of the derived class, which is gone by the time ~Threaded runs.
// ChildCount tells it, and ~Threaded waits for the list to empty, so that no
// child ever leaves the list of a freed object.
class Threaded : public Runnable {
public:
  Threaded() = default;
  // When children are still listed after a pause of 100 ms, writes a failure
  // line with their count, then waits for them to leave the list, writing the
  // line again after every further second of waiting.
  ~Threaded() override;
  Threaded(const Threaded&) = delete;
  Threaded& operator=(const Threaded&) = delete;

  // The body of every child: Run, then leave the child list (also when the
  // thread ends by Exit or a termination, as its stack unwinds).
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
  // A child that TerminateChild acted on has no handle left to wait on: the
  // call answers at once, and ChildCount tells when the child has ended.
  void JoinChild(int32_t id);
  // Terminates the child with the id (see Thread::Terminate). It stays listed
  // until its stack has unwound, so the destructor still waits for it.
  void TerminateChild(int32_t id);
  // Called on the child's own thread, ends it (see Thread::Exit); it leaves
  // the list as its stack unwinds. From any other thread, or when the child's
  // handle is closed, nothing changes: the child runs on, listed.
  void ExitChild(int32_t id);

  // Enter and leave the Threaded lock, which guards the derived class's state.
  // Holding it does not keep children from leaving the list.
  void Lock() { Guard.Enter(); }
  void Unlock() { Guard.Leave(); }

protected:
  Critical Guard;
  ThreadList Children;

private:
  // Copies the child with the id out of the list, leaving it listed; false
  // when there was none.
  bool FindChild(int32_t id, Thread& child);
};

} // namespace Sorrel::System
