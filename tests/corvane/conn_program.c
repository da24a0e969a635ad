/* A C caller of the connection family: proves that corvane.h compiles as
 * C99 and that the library serves a C program. Run by a test with the port
 * of a stand-in runtime as its argument; exits 0 when every check held, and
 * names the first that failed on the error stream otherwise. */

#include "corvane/corvane.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* What the callbacks saw; they run on the library's threads. */
struct record {
  int statuses[8];
  int count;
  int contexts_intact;
  int received;
};

static struct record seen;

static int on_status(corvane_conn* conn, int status) {
  int at = __atomic_load_n(&seen.count, __ATOMIC_SEQ_CST);
  if (corvane_conn_context(conn) != &seen)
    __atomic_store_n(&seen.contexts_intact, 0, __ATOMIC_SEQ_CST);
  if (at < 8)
    seen.statuses[at] = status;
  __atomic_store_n(&seen.count, at + 1, __ATOMIC_SEQ_CST);
  return 0;
}

static int on_traffic(corvane_conn* conn, int direction, const char* bytes, int length) {
  (void)bytes;
  if (corvane_conn_context(conn) != &seen)
    __atomic_store_n(&seen.contexts_intact, 0, __ATOMIC_SEQ_CST);
  if (direction == CORVANE_CONN_RECEIVED && length > 0)
    __atomic_add_fetch(&seen.received, 1, __ATOMIC_SEQ_CST);
  return 1;
}

static int fail(const char* what) {
  fprintf(stderr, "conn_program: %s\n", what);
  return 1;
}

int main(int argc, char** argv) {
  corvane_conn* conn;
  time_t deadline;
  uintptr_t value;
  if (argc != 2)
    return fail("usage: conn_program PORT");

  seen.contexts_intact = 1;
  conn = corvane_conn_create("c-program", NULL, atoi(argv[1]), &seen);
  if (corvane_conn_context(conn) != &seen)
    return fail("the context came back changed");
  if (corvane_conn_status(conn, on_status) != conn || corvane_conn_listen(conn, on_traffic) != conn)
    return fail("setting a callback did not answer the handle");
  if (corvane_conn_connect(conn) != 0)
    return fail("connect did not answer 0");

  /* Polling at once must not take the authorisation's replies. */
  deadline = time(NULL) + 10;
  while (__atomic_load_n(&seen.count, __ATOMIC_SEQ_CST) < 2 && time(NULL) < deadline)
    corvane_conn_poll(conn);
  if (__atomic_load_n(&seen.count, __ATOMIC_SEQ_CST) != 2 ||
      seen.statuses[0] != CORVANE_CONN_CONNECT || seen.statuses[1] != CORVANE_CONN_READY)
    return fail("the statuses were not CONNECT, then READY");
  if (__atomic_load_n(&seen.received, __ATOMIC_SEQ_CST) != 0)
    return fail("a poll took an authorisation reply");

  if (corvane_conn_start(conn) != 0 || corvane_conn_stop(conn) != 0 || corvane_conn_join(conn) != 0)
    return fail("the listen thread calls did not answer 0");
  if (!__atomic_load_n(&seen.contexts_intact, __ATOMIC_SEQ_CST))
    return fail("a callback got a handle with a changed context");
  value = (uintptr_t)conn;
  if (corvane_conn_destroy(conn) != value)
    return fail("destroy did not answer the handle's value");
  if (corvane_conn_destroy(NULL) != 0 || corvane_conn_context(NULL) != NULL)
    return fail("a null handle was not answered with 0");
  return 0;
}
