/*
 * Exposes a desktop window through C functions that work on a handle. Each window operation passes
 * a Window member function to Act, which calls it and wraps the resulting task in a handle made by
 * the connection handle. The functions that take a window handle accept null.
 */
#include "corvane/corvane_win.h"

using Corvane::Desktop::Task;
using Corvane::Desktop::Window;
using Sorrel::System::String;

corvane_win::corvane_win(corvane_conn* conn, const char* uuid, const char* name)
    : ProviderHandle(conn),
      Window(new Corvane::Desktop::Window(conn->Connection, String(uuid ? uuid : ""),
                                          String(name ? name : ""))) {}

corvane_win::~corvane_win() { delete Window; }

corvane_task* corvane_win::Act(Task (Window::*request)(const Task&), corvane_task* given) {
  // Without a given handle an empty Task is passed, so the request stands alone.
  return Conn->Create((Window->*request)(given ? given->Task : Task()), nullptr);
}

extern "C" {

void* corvane_win_create_app(corvane_conn*, const char*) { return nullptr; }

corvane_win* corvane_win_create(corvane_conn* conn, const char* uuid, const char* name) {
  // Tested before construction, because the constructor reads conn->Connection unchecked.
  if (!conn || !conn->Connection)
    return nullptr;
  return new corvane_win(conn, uuid, name);
}

// Deleting null does nothing, so no test is needed.
void corvane_win_destroy(corvane_win* win) { delete win; }

corvane_events* corvane_win_events(corvane_win* win) {
  return win ? win->EventsOf(win->Window) : nullptr;
}

corvane_task* corvane_win_maximize(corvane_win* win, corvane_task* task) {
  return win ? win->Act(&Window::Maximize, task) : nullptr;
}

corvane_task* corvane_win_minimize(corvane_win* win, corvane_task* task) {
  return win ? win->Act(&Window::Minimize, task) : nullptr;
}

corvane_task* corvane_win_restore(corvane_win* win, corvane_task* task) {
  return win ? win->Act(&Window::Restore, task) : nullptr;
}

corvane_task* corvane_win_bringtofront(corvane_win* win, corvane_task* task) {
  return win ? win->Act(&Window::BringToFront, task) : nullptr;
}

} // extern "C"
