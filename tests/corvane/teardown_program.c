/* A C caller that tears down while a window action waits for an answer the
 * runtime never sends: once in the documented order (task handles, window
 * handle, event handles, connection), once window first. Run by a test with
 * the port of a stand-in runtime that answers no request; exits 0 when
 * every check held, and names the first that failed on the error stream
 * otherwise. Under AddressSanitizer a call into a destroyed handle stops it
 * with a report. */

#include "corvane/corvane.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* What the callbacks saw; they run on the library's threads. */
struct record {
  int ready;
  int calls;
  int flags;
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
    return 0;
  __atomic_store_n(&seen.flags, flags, __ATOMIC_SEQ_CST);
  __atomic_add_fetch(&seen.calls, 1, __ATOMIC_SEQ_CST);
  return 0;
}

static int fail(const char* what) {
  fprintf(stderr, "teardown_program: %s\n", what);
  return 1;
}

/* A window with an action that borrowed the function of `*told` and was sent
 * (no answer comes); the action's handle into `*task`. */
static corvane_win* unanswered(corvane_conn* conn, corvane_task** told, corvane_task** task) {
  corvane_win* win = corvane_win_create(conn, "app-uuid", "main");
  *told = corvane_task_create_ack(on_done, &seen);
  *task = corvane_win_maximize(win, *told);
  corvane_task_async(*task);
  return win;
}

int main(int argc, char** argv) {
  corvane_conn* conn;
  corvane_win* win;
  corvane_event* event;
  corvane_task *told, *task;
  time_t deadline;
  if (argc != 2)
    return fail("usage: teardown_program PORT");

  conn = corvane_conn_create("c-teardown", NULL, atoi(argv[1]), NULL);
  corvane_conn_status(conn, on_status);
  corvane_conn_connect(conn);
  deadline = time(NULL) + 10;
  while (!__atomic_load_n(&seen.ready, __ATOMIC_SEQ_CST) && time(NULL) < deadline)
    corvane_conn_poll(conn);
  if (!__atomic_load_n(&seen.ready, __ATOMIC_SEQ_CST))
    return fail("the connection did not become READY");
  corvane_conn_start(conn);

  /* Window first: the action fails as its window goes, and the function
   * hears it once. */
  win = unanswered(conn, &told, &task);
  if (corvane_task_wait(task, 0) != 1)
    return fail("the action was answered");
  corvane_win_destroy(win);
  if (__atomic_load_n(&seen.calls, __ATOMIC_SEQ_CST) != 1 ||
      __atomic_load_n(&seen.flags, __ATOMIC_SEQ_CST) !=
          (CORVANE_ACK_ACTION | CORVANE_ACK_FAILURE))
    return fail("destroying the window first did not tell the failure once");
  corvane_task_destroy(task);
  corvane_task_destroy(told);

  /* The documented order: the function is gone before the window fails the
   * action, and hears nothing. */
  __atomic_store_n(&seen.calls, 0, __ATOMIC_SEQ_CST);
  win = unanswered(conn, &told, &task);
  event = corvane_event_create(corvane_win_events(win), NULL);
  corvane_task_destroy(task);
  corvane_task_destroy(told);
  corvane_win_destroy(win);
  corvane_event_destroy(event);
  corvane_conn_stop(conn);
  corvane_conn_join(conn);
  corvane_conn_destroy(conn);
  if (__atomic_load_n(&seen.calls, __ATOMIC_SEQ_CST) != 0)
    return fail("a function was called after its handle was destroyed");
  return 0;
}
