#pragma once

// corvane_task: the handle behind the task family of the C interface
// (corvane/corvane.h), and TaskManager, the set of task handles a
// connection handle made.
//
// A handle holds one reference on a task's waiter (a Task), the caller's
// context, and, when made by corvane_task_create_ack, the caller's
// completion function: such a handle is the handler of its own waiter, so
// the waiter's completion (or that of an action that borrowed the handle as
// its handler) reaches the function. The function may destroy the handle.
//
// The waiters hold the handle through a lease (AckLease): destroying the
// handle withdraws it from every one of them, waiting for a call of its
// function under way on another thread, so that no function is called with
// a destroyed handle, whatever is destroyed first.

#include "corvane/corvane.h"
#include "corvane/task.h"

#include "sorrel/platform/critical.h"
#include "sorrel/structure/set.h"

#include <atomic>

struct TaskManager;

struct corvane_task : public Corvane::Desktop::AckHandler {
  // A handle on the task (one more reference), with no function.
  corvane_task(const Corvane::Desktop::Task& task, void* context, TaskManager* manager);
  // A handle on a new plain waiter whose handler is this handle.
  corvane_task(corvane_task_fn function, void* context);
  corvane_task(const corvane_task&) = delete;
  corvane_task& operator=(const corvane_task&) = delete;
  // Withdraws the handle from the waiters that would tell it, then
  // releases the reference: a task never run is run then.
  ~corvane_task() override;

  // Calls the function, when set, with this handle and the record; the
  // handle may be gone when the function returns.
  void OnAck(Corvane::Desktop::Ack& ack, const Sorrel::System::Sequence& payload) override;

  Corvane::Desktop::Task Task;
  void* const Context;
  TaskManager* const Manager;
  const corvane_task_fn Function;
};

// The task handles made for one connection handle. Safe from any thread.
struct TaskManager {
  TaskManager() = default;
  // Deletes the handles still held (DestroyAll).
  ~TaskManager();
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

  // A new handle on the task (one more reference) with the context and this
  // manager, held in the set until destroyed.
  corvane_task* Create(const Corvane::Desktop::Task& task, void* context);
  // Takes the handle out of the set and deletes it; false, deleting nothing,
  // when the set does not hold it.
  bool Destroy(corvane_task* handle);
  // Deletes every handle still held; the set is empty afterwards, also of
  // handles made while it ran (a never-run task that runs on release may
  // complete into a function that makes more).
  void DestroyAll();

private:
  Sorrel::System::Critical Lock;
  Sorrel::Structure::Set<corvane_task*> Tasks;
};
