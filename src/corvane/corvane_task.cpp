/*
 * Keeps the task handles of the C interface and passes a waiter's completion to the caller's
 * function. A handle with a Manager sits in that manager's set, and a handle made from it by
 * corvane_task_create or corvane_task_then joins the same set; one without a Manager is held by
 * the caller alone. Lock guards the set only and is left before a handle is deleted, since the
 * deletion may run a task that makes further handles.
 */
#include "corvane/corvane_task.h"

using Corvane::Desktop::Ack;
using Sorrel::Structure::Iterand;
using Sorrel::System::CriticalLock;
using Sorrel::System::Sequence;

corvane_task::corvane_task(const Corvane::Desktop::Task& task, void* context, TaskManager* manager)
    : Task(task), Context(context), Manager(manager), Function(nullptr) {}

corvane_task::corvane_task(corvane_task_fn function, void* context)
    : Task(this), Context(context), Manager(nullptr), Function(function) {}

// Has to happen in this body: the Task member is released after it, and a task run by that release
// must no longer find this handle.
corvane_task::~corvane_task() { Withdraw(); }

void corvane_task::OnAck(Ack& ack, const Sequence& payload) {
  if (!Function)
    return;
  // Whole milliseconds, truncated toward zero.
  const int64_t timestamp = ack.Watch.ElapsedNanoseconds() / 1000000;
  // Must stay the last statement, as the function may destroy this handle and its members with it.
  Function(this, ack.Flags, timestamp, ack.SequenceId, payload.Size > 0 ? payload.Data : "",
           payload.Size);
}

TaskManager::~TaskManager() { DestroyAll(); }

corvane_task* TaskManager::Create(const Corvane::Desktop::Task& task, void* context) {
  auto* handle = new corvane_task(task, context, this);
  CriticalLock hold(&Lock);
  Tasks.Insert(handle);
  return handle;
}

bool TaskManager::Destroy(corvane_task* handle) {
  {
    CriticalLock hold(&Lock);
    if (!Tasks.Remove(handle))
      return false;
  }
  delete handle;
  return true;
}

void TaskManager::DestroyAll() {
  for (;;) {
    corvane_task* handle = nullptr;
    {
      CriticalLock hold(&Lock);
      // Asks for the first handle anew each round, because the set may change during a delete
      // outside the lock.
      Iterand<corvane_task*> first = Tasks.First();
      if (!first)
        return;
      handle = first.Reference();
      Tasks.Remove(handle);
    }
    delete handle;
  }
}

extern "C" {

corvane_task* corvane_task_create_ack(corvane_task_fn function, void* context) {
  return new corvane_task(function, context);
}

corvane_task* corvane_task_create(corvane_task* task, void* context) {
  if (!task)
    return nullptr;
  // The new handle shares the task but has its own context.
  return task->Manager ? task->Manager->Create(task->Task, context)
                       : new corvane_task(task->Task, context, nullptr);
}

void corvane_task_destroy(corvane_task* task) {
  // When Destroy answers true it has already deleted the handle, so the delete below must be
  // skipped.
  if (task && !(task->Manager && task->Manager->Destroy(task)))
    delete task;
}

void* corvane_task_context(corvane_task* task) { return task ? task->Context : nullptr; }

int corvane_task_bool(corvane_task* task) { return task && task->Task.IsValid() ? 1 : 0; }

int corvane_task_sem(corvane_task* task) {
  // An invalid task and a null handle answer 0 too.
  return task && task->Task.IsValid() ? task->Task.Get()->Pending.load() : 0;
}

int corvane_task_ref(corvane_task* task) {
  return task && task->Task.IsValid() ? task->Task.Get()->Ref.load() : 0;
}

void corvane_task_async(corvane_task* task) {
  if (task)
    task->Task.Async();
}

void corvane_task_sync(corvane_task* task) {
  if (task)
    task->Task.Sync();
}

int corvane_task_wait(corvane_task* task, int milliseconds) {
  return task && task->Task.Wait(milliseconds) ? 1 : 0;
}

corvane_task* corvane_task_then(corvane_task* task, corvane_task* next) {
  if (!task || !next)
    return nullptr;
  // Neither given handle is used up: both still have to be destroyed, besides the new one.
  const Corvane::Desktop::Task tuple = task->Task.Then(next->Task);
  return task->Manager ? task->Manager->Create(tuple, nullptr)
                       : new corvane_task(tuple, nullptr, nullptr);
}

} // extern "C"
