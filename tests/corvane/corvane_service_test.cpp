/*
 * Checks the C handles around the survey server and client without exchanging a survey over the
 * network. A Calls object serves as the handles' context, while Give and Take stand in for the
 * caller's provider and receiver functions. The tests reach through a handle to the C++ service
 * and invoke its provider or receiver directly, so each conversion between C buffers and strings
 * is seen alone. Other tests cover null handles, the timeout option and the shutdown of a running
 * client.
 */
#include "corvane/corvane_service.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using Corvane::SurveyClient;
using Corvane::SurveyServer;
using Sorrel::Structure::List;
using Sorrel::System::String;
using Sorrel::Test::Text;
using namespace std::chrono_literals;

// The tests that run a survey over the network live in tests/corvane/survey_ports.

namespace {

// What the caller's functions saw and what the providers give; the context
// of every handle here.
struct Calls {
  std::vector<std::string> Received;
  // What a provider points at; none leaves the pointer null.
  const char* Bytes = nullptr;
  // Handed over as it stands, so a case can make it shorter than the text or negative.
  int Length = 0;
};

// The out values must arrive as null and zero. With no Bytes both are left untouched, whatever
// Length says, which is how a provider declines; an empty text is a non-null pointer with length
// 0.
int Give(void* context, const char** text, int* length) {
  auto* calls = static_cast<Calls*>(context);
  EXPECT_EQ(*text, nullptr);
  EXPECT_EQ(*length, 0);
  if (calls->Bytes != nullptr) {
    *text = calls->Bytes;
    *length = calls->Length;
  }
  return 0;
}

// Copies by length, since the bytes may hold zeros and the pointer need not stay valid after the
// call.
int Take(void* context, const char* bytes, int length) {
  static_cast<Calls*>(context)->Received.emplace_back(bytes, static_cast<size_t>(length));
  return 0;
}

// The cast is unchecked, so pass only handles made by corvane_service_survey_server.
SurveyServer& ServerOf(corvane_service* handle) {
  return *static_cast<SurveyServer*>(handle->Service);
}

SurveyClient& ClientOf(corvane_service* handle) {
  return *static_cast<SurveyClient*>(handle->Service);
}

} // namespace

TEST(CorvaneService, NullHandlesAnswerZeroAndCreateMakesNothing) {
  EXPECT_EQ(corvane_service_create(), nullptr);
  EXPECT_STREQ(corvane_service_error_message(nullptr), "");
  // Both start with values other than zero, so the checks at the end show that get on a null
  // handle writes to neither.
  int32_t value = 5;
  int size = 4;
  EXPECT_EQ(corvane_service_destroy(nullptr), 0u);
  EXPECT_EQ(corvane_service_context(nullptr), nullptr);
  EXPECT_EQ(corvane_service_init(nullptr), 0);
  EXPECT_EQ(corvane_service_start(nullptr), 0);
  EXPECT_EQ(corvane_service_stop(nullptr), 0);
  EXPECT_EQ(corvane_service_join(nullptr), 0);
  EXPECT_EQ(corvane_service_poll(nullptr), 0);
  EXPECT_EQ(corvane_service_term(nullptr), 0);
  EXPECT_EQ(corvane_service_error(nullptr), 0);
  EXPECT_EQ(corvane_service_set(nullptr, 0, 0, "timeout", &value, size), 0);
  EXPECT_EQ(corvane_service_get(nullptr, 0, 0, "timeout", &value, &size), 0);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(size, 4);
}

TEST(CorvaneService, HandlesKeepTheirContextAndMakeTheirKindOfService) {
  int here = 0;
  corvane_service* server = corvane_service_survey_server(nullptr, nullptr, &here);
  corvane_service* client = corvane_service_survey_client(nullptr, nullptr, nullptr);
  EXPECT_EQ(corvane_service_context(server), &here);
  EXPECT_EQ(corvane_service_context(client), nullptr);
  EXPECT_NE(dynamic_cast<SurveyServer*>(server->Service), nullptr);
  EXPECT_NE(dynamic_cast<SurveyClient*>(client->Service), nullptr);
  EXPECT_EQ(server->Service->Timeout.load(), 1000);
  EXPECT_EQ(corvane_service_error(server), 0);
  EXPECT_STREQ(corvane_service_error_message(server), "");
  // Taken before the call, because the pointer must not be used once the handle is destroyed;
  // destroy returns the handle's former address as an integer.
  const auto value = reinterpret_cast<uintptr_t>(server);
  EXPECT_EQ(corvane_service_destroy(server), value);
  corvane_service_destroy(client);
}

TEST(CorvaneService, TheTimeoutRoundTripsAsAnIntegerAndAsText) {
  corvane_service* server = corvane_service_survey_server(nullptr, nullptr, nullptr);
  // As an integer: any name with the flag 0 and four bytes. The flag comes
  // second to set and first to get.
  const int32_t timeout = 2500;
  EXPECT_EQ(corvane_service_set(server, 1, 0, "anything", &timeout, 4), 0);
  EXPECT_EQ(server->Service->Timeout.load(), 2500);
  int32_t number = 0;
  int size = 4;
  // Flag 1 asks for text, and "anything" is no known option name, so number keeps its 0.
  EXPECT_EQ(corvane_service_get(server, 1, 0, "anything", &number, &size), 0);
  EXPECT_EQ(number, 0) << "flag 1 reads no integer";
  EXPECT_EQ(corvane_service_get(server, 0, 1, "anything", &number, &size), 0);
  EXPECT_EQ(number, 2500);

  // As text by its name, without a terminating zero either way.
  const char text[] = {'7', '5', '0', '0'};
  // The name matches in any case, and the length of 3 cuts the four digits to "750", so the
  // timeout becomes 750 and not 7500.
  EXPECT_EQ(corvane_service_set(server, 0, 1, "TimeOut", text, 3), 0);
  EXPECT_EQ(server->Service->Timeout.load(), 750);
  char buffer[10];
  std::memset(buffer, 'x', sizeof(buffer));
  // Size goes in as the room in the buffer, 10, and comes back as the length written, 3. The x
  // right after "750" proves that no terminator was added.
  size = sizeof(buffer);
  EXPECT_EQ(corvane_service_get(server, 1, 0, "timeout", buffer, &size), 0);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), "750xxxxxxx");
  corvane_service_destroy(server);

  // A client has no options.
  corvane_service* client = corvane_service_survey_client(nullptr, nullptr, nullptr);
  EXPECT_EQ(corvane_service_set(client, 0, 0, "timeout", &timeout, 4), 0);
  // The client keeps its own -1 although set was given 2500, and the get below leaves both buffer
  // and size alone.
  EXPECT_EQ(client->Service->Timeout.load(), -1);
  std::memset(buffer, 'x', sizeof(buffer));
  size = sizeof(buffer);
  EXPECT_EQ(corvane_service_get(client, 1, 0, "timeout", buffer, &size), 0);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), "xxxxxxxxxx");
  corvane_service_destroy(client);
}

TEST(CorvaneService, ProvidersTextsAreCopiedAndKeptWhenTheyGiveNone) {
  // Bytes and Length are what the provider gives, Text what the service must hold afterwards.
  // "who?xyz" with 4 yields "who?", a negative length yields an empty text, and a null pointer
  // keeps "before" even with length 9.
  struct Case {
    const char* Bytes;
    int Length;
    std::string Text;
  };
  // The text the service held before is "before".
  const Case cases[] = {
      {"who?", 4, "who?"},
      {"who?xyz", 4, "who?"},
      {"a\0b", 3, std::string("a\0b", 3)},
      {"", 0, ""},
      {"ignored", -5, ""},
      {nullptr, 0, "before"},
      {nullptr, 9, "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text + " " + std::to_string(c.Length));
    Calls calls;
    calls.Bytes = c.Bytes;
    calls.Length = c.Length;
    corvane_service* server = corvane_service_survey_server(&Give, nullptr, &calls);
    // The argument order differs by kind: a server takes its provider first and its receiver
    // second, a client the other way round.
    corvane_service* client = corvane_service_survey_client(nullptr, &Give, &calls);
    String text("before");
    ServerOf(server).RequestProvider.Call(text);
    EXPECT_EQ(Text(text), c.Text);
    // Reset, because the server's provider may just have replaced it, and the client must start
    // from the same text.
    text = "before";
    ClientOf(client).ReplyProvider.Call(text);
    EXPECT_EQ(Text(text), c.Text);
    corvane_service_destroy(server);
    corvane_service_destroy(client);
  }

  // Without a provider the text stays as it was.
  corvane_service* server = corvane_service_survey_server(nullptr, nullptr, nullptr);
  String text("before");
  ServerOf(server).RequestProvider.Call(text);
  EXPECT_EQ(Text(text), "before");
  corvane_service_destroy(server);
}

TEST(CorvaneService, ReceiversGetEachDatagramWholeInOrder) {
  Calls calls;
  corvane_service* server = corvane_service_survey_server(nullptr, &Take, &calls);
  List<String> replies;
  ServerOf(server).ReplyReceiver.Call(replies);
  // An empty list of replies makes no call at all, which differs from a list holding one empty
  // reply.
  EXPECT_TRUE(calls.Received.empty());
  replies.Append(String("SURVEYKTHXBAI\r\none"));
  // The explicit length carries the text past its embedded zero: 13 letters, two line-end
  // characters, the zero and "two" make 19.
  replies.Append(String("SURVEYKTHXBAI\r\n\0two", 19));
  replies.Append(String(""));
  ServerOf(server).ReplyReceiver.Call(replies);
  EXPECT_EQ(calls.Received, (std::vector<std::string>{"SURVEYKTHXBAI\r\none",
                                                      std::string("SURVEYKTHXBAI\r\n\0two", 19),
                                                      ""}));

  corvane_service* client = corvane_service_survey_client(&Take, nullptr, &calls);
  ClientOf(client).RequestReceiver.Call(String("CANIHAZSURVEY\r\n"));
  EXPECT_EQ(calls.Received.back(), "CANIHAZSURVEY\r\n");
  // Without receivers nothing is called.
  corvane_service* quiet = corvane_service_survey_client(nullptr, nullptr, &calls);
  ClientOf(quiet).RequestReceiver.Call(String("CANIHAZSURVEY\r\n"));
  // Three replies and one request make four. The quiet client shares the same context, so a stray
  // call from it would have made five.
  EXPECT_EQ(calls.Received.size(), 4u);
  corvane_service_destroy(server);
  corvane_service_destroy(client);
  corvane_service_destroy(quiet);
}

TEST(CorvaneServiceConcurrency, DestroyingAStartedClientStopsAndJoinsItQuickly) {
  // Not initialised: its sockets are bound nowhere, and it waits all the
  // same.
  corvane_service* client = corvane_service_survey_client(nullptr, nullptr, nullptr);
  corvane_service_start(client);
  // Destroying a client that never ran would be quick anyway, so the timing means something only
  // once it is running.
  ASSERT_TRUE(client->Service->IsRunning());
  const auto start = std::chrono::steady_clock::now();
  corvane_service_destroy(client);
  // Destroy returns after the running client has been stopped and joined, so the measured time
  // includes waking it from its wait.
  EXPECT_LE(std::chrono::steady_clock::now() - start, 300ms);
}
