/*
 * Runs surveys through the C service functions, one server per pass. Survey takes a server through
 * its whole life on the calling thread, and the two loops repeat it for ever. The responder loop
 * first starts the clients whose replies SurveyVersionReply builds.
 */
#include "test/console/survey_loop.h"

#include "corvane/corvane.h"

#include "sorrel/platform/thread.h"
#include "sorrel/system/random.h"
#include "sorrel/system/string.h"

#include <cstdint>

using Sorrel::System::Random;
using Sorrel::System::String;
using Sorrel::System::Thread;

namespace Corvane::Test {

namespace {

// The pause between two surveys.
constexpr int32_t SURVEY_PAUSE = 1000;

// One survey on its own server; `timeout` (milliseconds) replaces the
// server's 1000 when above 0.
void Survey(int32_t timeout) {
  corvane_service* server = corvane_service_survey_server(nullptr, &SurveyReceiver, nullptr);
  corvane_service_init(server);
  // Set between init and start, so the survey starts with it; 0 leaves the server's own value.
  if (timeout > 0)
    corvane_service_set(server, 0, 0, nullptr, &timeout, sizeof timeout);
  corvane_service_start(server);
  // Waits for the survey to end before the server is torn down.
  corvane_service_join(server);
  corvane_service_term(server);
  corvane_service_destroy(server);
  Thread::Sleep(SURVEY_PAUSE);
}

} // namespace

void SurveyServerLoop() {
  for (;;)
    Survey(0);
}

int SurveyReceiver(void*, const char* data, int length) {
  const String reply(data, data != nullptr && length > 0 ? length : 0);
  return 0;
}

void SurveyResponderLoop() {
  // The handles are not kept, since the clients run until the process ends.
  for (int responder = 0; responder < 2; ++responder) {
    corvane_service* client = corvane_service_survey_client(nullptr, &SurveyVersionReply, nullptr);
    corvane_service_init(client);
    corvane_service_start(client);
  }
  for (;;)
    Survey(5000);
}

int SurveyVersionReply(void*, const char** data, int* length) {
  thread_local String reply;
  // The mask keeps the remainder from being negative: a random -1 becomes 255 and gives 5, where
  // -1 % 10 would give -1.
  const int digit = static_cast<int>(static_cast<uint32_t>(Random::Next()) & 0xFFu) % 10;
  reply.Format("{\"version\": \"3.0.0.%d\", \"aliases\": [\"3.0.1.0\",\"latest\",\"v29\"]}", digit);
  *data = reply.Data;
  *length = reply.Size;
  return 0;
}

} // namespace Corvane::Test
