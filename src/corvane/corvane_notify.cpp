/*
 * Runs a notification's requests for the C interface and answers each with a task handle. The C
 * functions check their handle and name a member function of Notification; Act calls it with the
 * copied message and has the connection handle's TaskManager wrap the resulting Task.
 */
#include "corvane/corvane_notify.h"

using Corvane::Desktop::Notification;
using Corvane::Desktop::Task;
using Sorrel::System::String;

namespace {

String Copy(const char* text) { return String(text ? text : ""); }

} // namespace

corvane_notify::corvane_notify(corvane_conn* conn, const char* url, const char* message,
                               int timeout)
    : ProviderHandle(conn),
      Notification(new Corvane::Desktop::Notification(conn->Connection, Copy(url), Copy(message),
                                                       timeout)) {}

corvane_notify::~corvane_notify() { delete Notification; }

corvane_task* corvane_notify::Act(Task (Notification::*request)(const String&, const Task&),
                                  const char* message, corvane_task* given) {
  // Without a given handle a default Task is passed in its place. The new handle's context is
  // null, so corvane_task_context answers null for it.
  return Conn->Create((Notification->*request)(Copy(message), given ? given->Task : Task()),
                      nullptr);
}

extern "C" {

corvane_notify* corvane_notify_create(corvane_conn* conn, const char* url, const char* message,
                                      int timeout) {
  // Checked before construction, since the constructor reads conn->Connection and builds the
  // Notification on it.
  if (!conn || !conn->Connection)
    return nullptr;
  return new corvane_notify(conn, url, message, timeout);
}

// A null handle is fine here, as delete ignores it.
void corvane_notify_destroy(corvane_notify* n) { delete n; }

corvane_events* corvane_notify_events(corvane_notify* n) {
  return n ? n->EventsOf(n->Notification) : nullptr;
}

corvane_task* corvane_notify_close(corvane_notify* n, const char* message, corvane_task* task) {
  return n ? n->Act(&Notification::Close, message, task) : nullptr;
}

corvane_task* corvane_notify_send(corvane_notify* n, const char* message, corvane_task* task) {
  return n ? n->Act(&Notification::SendMessage, message, task) : nullptr;
}

corvane_task* corvane_notify_send_to_app(corvane_notify* n, const char* message,
                                         corvane_task* task) {
  return n ? n->Act(&Notification::SendToApplication, message, task) : nullptr;
}

} // extern "C"
