/* A C caller of the bus and task families: connects to a stand-in runtime
 * (its port is the argument), subscribes to a topic and hears the message
 * the runtime answers with, runs a chain of two tasks, and checks that every
 * function got its context back. Exits 0 when every check held, and names
 * the first that failed on the error stream otherwise. */

#include "corvane/corvane.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Set on the authorisation thread. */
static int ready;

/* The bus and task functions run on this thread (polling, or running the
 * chain). */
static int bus_context;
static int messages;
static int task_contexts[2];
static int tasks_told;

static int on_status(corvane_conn* conn, int status) {
  (void)conn;
  if (status == CORVANE_CONN_READY || status == CORVANE_CONN_ERROR)
    __atomic_store_n(&ready, status, __ATOMIC_SEQ_CST);
  return 0;
}

static int on_message(void* context, const char* uuid, const char* topic, const char* message,
                      int length) {
  if (context == &bus_context && strcmp(uuid, "grid") == 0 && strcmp(topic, "onSelect") == 0 &&
      length == 4 && memcmp(message, "\"hi\"", 4) == 0)
    ++messages;
  return 0;
}

static int on_task(corvane_task* task, int flags, int64_t timestamp, int64_t sequence,
                   const char* payload, int length) {
  (void)timestamp;
  (void)payload;
  if (tasks_told < 2 && flags == CORVANE_ACK_IGNORED && sequence == 0 && length == 0)
    task_contexts[tasks_told] = *(int*)corvane_task_context(task);
  ++tasks_told;
  return 0;
}

static int fail(const char* what) {
  fprintf(stderr, "bus_program: %s\n", what);
  return 1;
}

int main(int argc, char** argv) {
  corvane_conn* conn;
  corvane_bus* bus;
  corvane_task* first;
  corvane_task* second;
  corvane_task* chain;
  int one = 1;
  int two = 2;
  time_t deadline;
  if (argc != 2)
    return fail("usage: bus_program PORT");

  conn = corvane_conn_create("c-bus-program", NULL, atoi(argv[1]), NULL);
  corvane_conn_status(conn, on_status);
  corvane_conn_connect(conn);
  deadline = time(NULL) + 10;
  while (__atomic_load_n(&ready, __ATOMIC_SEQ_CST) == 0 && time(NULL) < deadline)
    corvane_conn_poll(conn);
  if (__atomic_load_n(&ready, __ATOMIC_SEQ_CST) != CORVANE_CONN_READY)
    return fail("the connection did not become READY");

  bus = corvane_bus_create(conn, &bus_context);
  if (corvane_bus_subscribe(bus, "grid", "onSelect", on_message) != 0)
    return fail("subscribe did not answer 0");
  deadline = time(NULL) + 10;
  while (messages == 0 && time(NULL) < deadline)
    corvane_conn_poll(conn);
  if (messages != 1)
    return fail("the message did not arrive with the bus context");
  if (corvane_bus_publish(bus, "onSelect", "{\\\"row\\\":3}", 11) != 2)
    return fail("publish did not answer the second message id");

  first = corvane_task_create_ack(on_task, &one);
  second = corvane_task_create_ack(on_task, &two);
  chain = corvane_task_then(first, second);
  if (chain == NULL || corvane_task_context(chain) != NULL)
    return fail("the chain did not come with context NULL");
  corvane_task_async(chain);
  if (corvane_task_wait(chain, 0) != 0)
    return fail("the chain did not complete");
  if (tasks_told != 2 || task_contexts[0] != 1 || task_contexts[1] != 2)
    return fail("the chained tasks were not told in order with their contexts");
  corvane_task_destroy(chain);
  corvane_task_destroy(second);
  corvane_task_destroy(first);

  corvane_bus_destroy(bus);
  corvane_conn_destroy(conn);
  return 0;
}
