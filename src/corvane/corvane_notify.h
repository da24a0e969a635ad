#pragma once

// corvane_notify: the handle behind the notification family of the C
// interface (corvane/corvane.h).
//
// It owns one Notification on the connection handle's Connection and, once
// asked for, the events handle of that notification (ProviderHandle). The
// task handles its operations answer belong to the connection handle's
// TaskManager, so they may outlive the notification: run afterwards, a
// request completes with ACK_IGNORED.

#include "corvane/corvane.h"
#include "corvane/corvane_provider.h"
#include "corvane/notification.h"

struct corvane_notify : public ProviderHandle {
  // A new Notification, which sends its creation; NULL texts count as empty.
  corvane_notify(corvane_conn* conn, const char* url, const char* message, int timeout);
  // Deletes the notification (it leaves the connection's filters and stops
  // calling the adapters); the base then deletes the events handle.
  ~corvane_notify();

  // Wraps the notification's request with the message (NULL: empty), joined
  // to the given handle's task, in a new task handle of the connection
  // handle.
  corvane_task* Act(Corvane::Desktop::Task (Corvane::Desktop::Notification::*request)(
                        const Sorrel::System::String&, const Corvane::Desktop::Task&),
                    const char* message, corvane_task* given);

  Corvane::Desktop::Notification* const Notification;
};
