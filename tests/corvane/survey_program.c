/* A C caller of the service family: a survey client answers a survey
 * server in one process over the survey's ports. Proves that the family
 * serves a C99 program; exits 0 when every check held, and names the first
 * that failed on the error stream otherwise. Run by a test that holds the
 * survey's ports. */

#include "corvane/corvane.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

static const char REQUEST[] = "CANIHAZSURVEY\r\nwho is there?";
static const char REPLY[] = "SURVEYKTHXBAI\r\n{\"port\":9697}";

/* What one side's functions saw. Each is written on its service's thread
 * and read after that thread was joined. */
struct side {
  char last[128];
  int length;
  int calls;
  int contexts_intact;
};

static struct side client_side;
static struct side server_side;

static void record(struct side* side, void* context, const char* bytes, int length) {
  if (context != side)
    side->contexts_intact = 0;
  side->calls++;
  side->length = length;
  if (length > 0 && (size_t)length <= sizeof side->last)
    memcpy(side->last, bytes, (size_t)length);
}

static int provide_request(void* context, const char** text, int* length) {
  if (context != &server_side || *text != NULL || *length != 0)
    server_side.contexts_intact = 0;
  *text = "who is there?";
  *length = (int)strlen(*text);
  return 0;
}

static int receive_reply(void* context, const char* bytes, int length) {
  record(&server_side, context, bytes, length);
  return 0;
}

static int receive_request(void* context, const char* bytes, int length) {
  record(&client_side, context, bytes, length);
  return 0;
}

static int provide_reply(void* context, const char** text, int* length) {
  if (context != &client_side)
    client_side.contexts_intact = 0;
  *text = "{\"port\":9697}";
  *length = (int)strlen(*text);
  return 0;
}

static int holds(const struct side* side, const char* datagram) {
  return side->calls == 1 && side->length == (int)strlen(datagram) &&
         memcmp(side->last, datagram, strlen(datagram)) == 0;
}

static int fail(const char* what) {
  fprintf(stderr, "survey_program: %s\n", what);
  return 1;
}

int main(void) {
  corvane_service* client;
  corvane_service* server;
  int32_t timeout = 600;
  int32_t read_back = 0;
  char text[8];
  int size;
  uintptr_t value;

  client_side.contexts_intact = 1;
  server_side.contexts_intact = 1;
  client = corvane_service_survey_client(receive_request, provide_reply, &client_side);
  server = corvane_service_survey_server(provide_request, receive_reply, &server_side);
  if (corvane_service_context(client) != &client_side ||
      corvane_service_context(server) != &server_side)
    return fail("a context came back changed");

  /* The time-out as text, then as an integer: the flag is the second
   * integer to set and the first to get. */
  corvane_service_set(server, 0, 1, "timeout", "450", 3);
  size = (int)sizeof text;
  corvane_service_get(server, 1, 0, "TIMEOUT", text, &size);
  if (size != 3 || memcmp(text, "450", 3) != 0)
    return fail("the time-out did not read back as text");
  corvane_service_set(server, 0, 0, "any name", &timeout, 4);
  size = 4;
  corvane_service_get(server, 0, 0, "any name", &read_back, &size);
  if (read_back != 600)
    return fail("the time-out did not read back as an integer");

  if (corvane_service_init(client) != 0 || corvane_service_start(client) != 0)
    return fail("the client did not start with 0");
  if (corvane_service_init(server) != 0 || corvane_service_start(server) != 0 ||
      corvane_service_join(server) != 0)
    return fail("the survey did not run with 0");
  if (corvane_service_stop(client) != 0 || corvane_service_join(client) != 0)
    return fail("the client did not stop with 0");

  if (!holds(&client_side, REQUEST))
    return fail("the client did not get the request once, whole");
  if (!holds(&server_side, REPLY))
    return fail("the server did not get the reply once, whole");
  if (!client_side.contexts_intact || !server_side.contexts_intact)
    return fail("a function got a wrong context or a filled text");

  if (corvane_service_term(client) != 0 || corvane_service_term(server) != 0 ||
      corvane_service_error(server) != 0 || strcmp(corvane_service_error_message(server), "") != 0)
    return fail("term or the error calls answered other than 0 and \"\"");
  value = (uintptr_t)server;
  if (corvane_service_destroy(server) != value)
    return fail("destroy did not answer the handle's value");
  corvane_service_destroy(client);
  return 0;
}
