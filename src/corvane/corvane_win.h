#pragma once

// corvane_win: the handle behind the window family of the C interface
// (corvane/corvane.h).
//
// It owns one Window on the connection handle's Connection and, once asked
// for, the events handle of that window (ProviderHandle). The task handles
// its operations answer belong to the connection handle's TaskManager, so
// they may outlive the window: run afterwards, a request completes with
// ACK_IGNORED.

#include "corvane/corvane.h"
#include "corvane/corvane_provider.h"
#include "corvane/window.h"

struct corvane_win : public ProviderHandle {
  // A new Window; NULL texts count as empty.
  corvane_win(corvane_conn* conn, const char* uuid, const char* name);
  // Deletes the window (it leaves the connection's filters and stops
  // calling the adapters); the base then deletes the events handle.
  ~corvane_win();

  // Wraps the window's request, joined to the given handle's task, in a new
  // task handle of the connection handle.
  corvane_task* Act(Corvane::Desktop::Task (Corvane::Desktop::Window::*request)(
                        const Corvane::Desktop::Task&),
                    corvane_task* given);

  Corvane::Desktop::Window* const Window;
};
