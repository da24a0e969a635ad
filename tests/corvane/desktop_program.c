/* A C caller of the window, notification, task and event families, on a
 * connection it authorises itself: a window action chain and a
 * notification end to end. Run by a test with the port of a stand-in
 * runtime as its argument; exits 0 when every check held, and names the
 * first that failed on the error stream otherwise. */

#include "corvane/corvane.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* What the callbacks saw; they run on the library's threads. */
struct record {
  int ready;
  int done;
  int done_flags;
  int registered;
  int registered_type;
  int contexts_intact;
};

static struct record seen;

static int on_status(corvane_conn* conn, int status) {
  (void)conn;
  if (status == CORVANE_CONN_READY)
    __atomic_store_n(&seen.ready, 1, __ATOMIC_SEQ_CST);
  return 0;
}

static int on_done(corvane_task* task, int flags, int64_t timestamp, int64_t sequence,
                   const char* payload, int length) {
  (void)timestamp;
  (void)sequence;
  (void)payload;
  (void)length;
  if (corvane_task_context(task) != &seen)
    __atomic_store_n(&seen.contexts_intact, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&seen.done_flags, flags, __ATOMIC_SEQ_CST);
  __atomic_add_fetch(&seen.done, 1, __ATOMIC_SEQ_CST);
  return 0;
}

static int on_registered(corvane_event* event, const char* topic, int type, const char* uuid,
                         const char* name, int flag) {
  (void)topic;
  (void)uuid;
  (void)name;
  if (corvane_event_context(event) != &seen)
    __atomic_store_n(&seen.contexts_intact, 0, __ATOMIC_SEQ_CST);
  if (flag == 0) {
    __atomic_store_n(&seen.registered_type, type, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&seen.registered, 1, __ATOMIC_SEQ_CST);
  }
  return 0;
}

static int fail(const char* what) {
  fprintf(stderr, "desktop_program: %s\n", what);
  return 1;
}

int main(int argc, char** argv) {
  corvane_conn* conn;
  corvane_win* win;
  corvane_notify* note;
  corvane_event* event;
  corvane_task *told, *restore, *maximize, *minimize, *closing;
  time_t deadline;
  if (argc != 2)
    return fail("usage: desktop_program PORT");

  seen.contexts_intact = 1;
  conn = corvane_conn_create("c-desktop", NULL, atoi(argv[1]), NULL);
  corvane_conn_status(conn, on_status);
  if (corvane_conn_connect(conn) != 0)
    return fail("connect did not answer 0");
  deadline = time(NULL) + 10;
  while (!__atomic_load_n(&seen.ready, __ATOMIC_SEQ_CST) && time(NULL) < deadline)
    corvane_conn_poll(conn);
  if (!__atomic_load_n(&seen.ready, __ATOMIC_SEQ_CST))
    return fail("the connection did not become READY");

  /* Handles are made before the listen thread runs, and destroyed after. */
  win = corvane_win_create(conn, "app-uuid", "main");
  note = corvane_notify_create(conn, "https://host/note.html", "hello", -1);
  if (!win || !note || corvane_win_create_app(conn, "app-uuid") != NULL)
    return fail("the window or notification handle was not made");
  event = corvane_event_create(corvane_notify_events(note), &seen);
  corvane_event_listen(event, on_registered);
  corvane_event_register(event, 4);
  if (__atomic_load_n(&seen.registered, __ATOMIC_SEQ_CST) != 1 ||
      __atomic_load_n(&seen.registered_type, __ATOMIC_SEQ_CST) != 4)
    return fail("a notification registration was not told at once");
  if (corvane_conn_start(conn) != 0)
    return fail("the listen thread did not start");

  /* Maximize, restore (which borrows the completion function), minimize. */
  told = corvane_task_create_ack(on_done, &seen);
  restore = corvane_win_restore(win, told);
  maximize = corvane_win_maximize(win, restore);
  minimize = corvane_win_minimize(win, maximize);
  corvane_task_sync(minimize);
  if (corvane_task_wait(minimize, 0) != 0)
    return fail("the chain did not complete");
  if (__atomic_load_n(&seen.done, __ATOMIC_SEQ_CST) != 1 ||
      __atomic_load_n(&seen.done_flags, __ATOMIC_SEQ_CST) !=
          (CORVANE_ACK_ACTION | CORVANE_ACK_SUCCESS))
    return fail("the borrowed function did not hear the restore's success once");

  closing = corvane_notify_close(note, "bye", NULL);
  corvane_task_sync(closing);
  if (corvane_task_wait(closing, 0) != 0)
    return fail("the close did not complete");

  corvane_conn_stop(conn);
  corvane_conn_join(conn);
  corvane_task_destroy(closing);
  corvane_task_destroy(minimize);
  corvane_task_destroy(maximize);
  corvane_task_destroy(restore);
  corvane_task_destroy(told);
  corvane_win_destroy(win);
  corvane_notify_destroy(note);
  corvane_event_destroy(event);
  if (!__atomic_load_n(&seen.contexts_intact, __ATOMIC_SEQ_CST))
    return fail("a callback got a handle with a changed context");
  corvane_conn_destroy(conn);
  return 0;
}
