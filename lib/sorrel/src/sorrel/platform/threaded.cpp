#include "sorrel/platform/threaded.h"

#include "sorrel/system/console.h"

namespace Sorrel::System {

ThreadList::~ThreadList() {
  CriticalLock hold(&Lock);
  while (First)
    Unlink(First);
}

ThreadList::Node* ThreadList::Append(const System::Thread& thread) {
  CriticalLock hold(&Lock);
  auto* node = new Node{thread, Last, nullptr};
  (Last ? Last->Next : First) = node;
  Last = node;
  if (Count++ == 0)
    Emptied.Reset();
  return node;
}

ThreadList::Node* ThreadList::Find(int32_t id) {
  CriticalLock hold(&Lock);
  for (Node* node = First; node; node = node->Next)
    if (node->Thread.Id == id)
      return node;
  return nullptr;
}

ThreadList::Node* ThreadList::Find(const System::Thread& thread) { return Find(thread.Id); }

void ThreadList::Unlink(Node* node) {
  CriticalLock hold(&Lock);
  (node->Previous ? node->Previous->Next : First) = node->Next;
  (node->Next ? node->Next->Previous : Last) = node->Previous;
  if (--Count == 0)
    Emptied.Set();
  delete node;
}

bool ThreadList::Remove(int32_t id) {
  CriticalLock hold(&Lock);
  Node* node = Find(id);
  if (node)
    Unlink(node);
  return node != nullptr;
}

bool ThreadList::Remove(const System::Thread& thread) { return Remove(thread.Id); }

namespace {

// How long the destructor waits for its children between two reports.
constexpr int32_t ReportInterval = 1000;

} // namespace

Threaded::~Threaded() {
  Guard.Enter();
  if (ChildCount() > 0) {
    Thread::Sleep(100);
    {
      CriticalLock hold(&Children.Lock);
      for (ThreadList::Node* node = Children.First; node;) {
        ThreadList::Node* next = node->Next;
        if (node->Thread.Handle.Value() == 0)
          Children.Unlink(node);
        node = next;
      }
    }
    if (const int32_t count = ChildCount())
      SORREL_FAILURE("Threaded::~Threaded - There are still %d child threads active.\n", count);
  }
  Guard.Leave();
  // The children still running use the list as they end: wait for them rather
  // than free it under them, and say so at every step, so that a child that
  // never ends shows in the log rather than as a silent hang.
  while (Children.Emptied.Wait(ReportInterval)) {
    if (const int32_t count = ChildCount())
      SORREL_FAILURE("Threaded::~Threaded - There are still %d child threads active.\n", count);
  }
}

void Threaded::Execute(Thread* thread) {
  struct Leave {
    ThreadList& Children;
    int32_t Id;
    ~Leave() { Children.Remove(Id); }
  } leave{Children, thread->Id};
  Run(thread);
}

Thread Threaded::Spawn() {
  CriticalLock hold(&Children.Lock);
  ThreadList::Node* node = Children.Append(Thread(this));
  node->Thread.Start();
  Thread child = node->Thread;
  if (child.Handle.Value() == 0)
    Children.Unlink(node);
  return child;
}

Thread Threaded::Child(int32_t index) {
  // Shared by every miss; it gets its cell now so that copies made of it on
  // several threads never need to make one.
  static const Thread empty = [] {
    Thread thread;
    thread.Handle.Cell();
    return thread;
  }();
  CriticalLock hold(&Children.Lock);
  if (index < 0)
    index = 0;
  if (index >= Children.Count)
    return empty;
  ThreadList::Node* node = Children.First;
  for (int32_t i = 0; i < index; ++i)
    node = node->Next;
  return node->Thread;
}

int32_t Threaded::ChildCount() {
  CriticalLock hold(&Children.Lock);
  return Children.Count;
}

bool Threaded::FindChild(int32_t id, Thread& child) {
  CriticalLock hold(&Children.Lock);
  ThreadList::Node* node = Children.Find(id);
  if (!node)
    return false;
  child = node->Thread;
  return true;
}

void Threaded::JoinChild(int32_t id) {
  Thread child;
  if (FindChild(id, child))
    child.Join();
}

// Neither Terminate nor Exit takes the child off the list: it leaves it in
// Execute as its stack unwinds, and the destructor waits for that.
void Threaded::TerminateChild(int32_t id) {
  Thread child;
  if (FindChild(id, child))
    child.Terminate();
}

void Threaded::ExitChild(int32_t id) {
  Thread child;
  if (FindChild(id, child))
    child.Exit();
}

} // namespace Sorrel::System
