/*
 * Runs a Runtime server and one or more RawClients in one process and checks what each side sees
 * of the other. Apart from the first test, which only parses texts, a test sets how the server
 * shall behave, connects to the port it reports and compares the texts that arrive. Authorization
 * takes two requests: the first reply names a file and a token, the client writes the token into
 * that file, and the second reply carries the verdict. Both sides work asynchronously, so tests
 * wait for a count of texts, clients or pongs before they compare.
 */
#include "support/runtime/raw_client.h"
#include "support/runtime/runtime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace Corvane::Test;
using namespace std::chrono_literals;

namespace {

const char* const FIRST_REQUEST =
    R"({"action": "request-external-authorization","payload": {"uuid": "app","type": "file-token","authorizationToken": null}})";
const char* const SECOND_REQUEST =
    R"({"action": "request-authorization","payload": {"uuid": "app","type": "file-token"}})";

// The text of a string member, found by its quoted name; empty when absent.
std::string Member(const std::string& text, const std::string& name) {
  // The key takes in the value's opening quote, so only string values match: in {"token":1}
  // nothing is found and the answer is empty. Escapes are not decoded.
  const std::string key = '"' + name + R"(":")";
  const size_t start = text.find(key);
  if (start == std::string::npos)
    return {};
  const size_t from = start + key.size();
  // Without a closing quote, find gives npos and substr stops at the end of the text.
  return text.substr(from, text.find('"', from) - from);
}

// Sends the text and answers the next text the client receives.
std::string Exchange(RawClient& client, const std::string& text) {
  // Counted before sending, so that even an immediate answer lands at this index. The result is
  // the answer to this text only if no earlier answer is still on its way.
  const size_t before = client.ReceivedCount();
  client.Send(text);
  // The placeholder is no JSON, so a missing answer fails the caller's comparison with a readable
  // message.
  if (!client.WaitFor(Runtime::HasCount(before + 1)))
    return "(no answer)";
  return client.Received()[before];
}

} // namespace

TEST(Runtime, ReadsActionAndMessageIdOfTheOutermostObjectOnly) {
  // Members inside a nested object or inside a string's text must not count, and a value of the
  // wrong type is treated as absent, as is everything in an array or an empty text.
  struct Case {
    const char* Text;
    const char* Action;
    bool HasId;
    int64_t Id;
  } cases[] = {
      {R"({"action":"ack","messageId":7})", "ack", true, 7},
      {R"( { "messageId" : -3 , "action" : "x" } )", "x", true, -3},
      {R"({"payload":{"action":"inner","messageId":9}})", "", false, 0},
      {R"({"payload":"\"action\":\"quoted\"","action":"outer"})", "outer", false, 0},
      {R"({"action":5,"messageId":"5"})", "", false, 0},
      {R"({"messageId":1.5})", "", false, 0},
      {R"(["action","messageId"])", "", false, 0},
      {"", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Runtime::Action(c.Text), c.Action);
    // Cases without an id expect 0 here, so a failed read must not leave a partial value behind,
    // such as the 1 of 1.5.
    int64_t id = 0;
    EXPECT_EQ(Runtime::MessageId(c.Text, id), c.HasId);
    EXPECT_EQ(id, c.Id);
  }
}

TEST(RuntimeConcurrency, AuthorizesOnlyAClientThatWroteItsTokenIntoTheNamedFile) {
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  RawClient client;
  ASSERT_TRUE(client.Connect(runtime.Port()));
  ASSERT_TRUE(runtime.WaitForClients(1));

  // The wrong token goes first, on the same connection: a refusal must neither close it nor spoil
  // the next attempt.
  for (const bool honest : {false, true}) {
    const std::string offer = Exchange(client, FIRST_REQUEST);
    EXPECT_EQ(Runtime::Action(offer), "external-authorization-response");
    const std::string file = Member(offer, "file");
    const std::string token = Member(offer, "token");
    ASSERT_FALSE(token.empty()) << offer;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(file.rfind(runtime.Folder().string(), 0), 0u) << file;
    // The temporary stream closes at the end of the statement, so the token is in the file before
    // the second request goes out. The wrong one merely has a character too many, which a
    // comparison of prefixes would let through.
    std::ofstream(file) << (honest ? token : token + "x");
    EXPECT_EQ(Exchange(client, SECOND_REQUEST),
              std::string(R"({"action":"authorization-response","payload":{"success":)") +
                  (honest ? "true" : "false") + "}}");
  }
  // libwebsockets sends the client's origin as an http address.
  EXPECT_EQ(runtime.Handshakes(),
            (std::vector<Runtime::Handshake>{{"/", "http://origin", "default"}}));

  // A file named on request, as it stands.
  const std::string named = (runtime.Folder() / "named").string();
  // Set while the client is connected: the next offer must already use it.
  runtime.SetTokenFile(named);
  const std::string offer = Exchange(client, FIRST_REQUEST);
  EXPECT_EQ(Member(offer, "file"), named);
  std::ofstream(named) << Member(offer, "token");
  EXPECT_EQ(Exchange(client, SECOND_REQUEST),
            R"({"action":"authorization-response","payload":{"success":true}})");
  runtime.SetTokenFile("relative\\name");
  EXPECT_EQ(Member(Exchange(client, FIRST_REQUEST), "file"), "relative\\name");
}

TEST(RuntimeConcurrency, SpoilsTheAuthorizationRepliesAsTold) {
  struct Case {
    Authorization Mode;
    const char* First;  // the first reply, or a part of it
    const char* Second; // the second reply's payload
  } cases[] = {
      {Authorization::REJECT, R"("token":")", R"({"success":false})"},
      {Authorization::NO_SUCCESS, R"("token":")", "{}"},
      {Authorization::NUMERIC_TOKEN, R"("token":1})", nullptr},
      {Authorization::NOT_JSON, "external authorization refused", nullptr},
      {Authorization::NO_PAYLOAD, R"({"action":"external-authorization-response"})", nullptr},
  };
  for (const Case& c : cases) {
    Runtime runtime;
    runtime.SetAuthorization(c.Mode);
    RawClient client;
    ASSERT_TRUE(client.Connect(runtime.Port()));
    const std::string offer = Exchange(client, FIRST_REQUEST);
    EXPECT_NE(offer.find(c.First), std::string::npos) << offer;
    // Modes without a second payload give no usable file and token, so their exchange ends with
    // the first reply.
    if (c.Second) {
      // The right token is written even for REJECT, so its refusal comes from the mode and not
      // from a mismatch.
      std::ofstream(Member(offer, "file")) << Member(offer, "token");
      EXPECT_EQ(Exchange(client, SECOND_REQUEST),
                std::string(R"({"action":"authorization-response","payload":)") + c.Second + "}");
    }
  }

  // Silence shows when a later request's acknowledgement comes first.
  Runtime silent;
  silent.SetAuthorization(Authorization::SILENT);
  RawClient client;
  ASSERT_TRUE(client.Connect(silent.Port()));
  client.Send(FIRST_REQUEST);
  EXPECT_EQ(Runtime::Action(Exchange(client, R"({"action":"x","messageId":1})")), "ack");

  Runtime closing;
  closing.SetAuthorization(Authorization::CLOSE);
  RawClient closed;
  ASSERT_TRUE(closed.Connect(closing.Port()));
  closed.Send(FIRST_REQUEST);
  EXPECT_TRUE(closed.WaitForClose());
  // The client seeing the close does not prove that the server has dropped it from its count.
  EXPECT_TRUE(closing.WaitForClients(0));
}

TEST(RuntimeConcurrency, AcceptsAndThenClosesOrDropsAsTold) {
  for (const Authorization mode : {Authorization::ACCEPT_THEN_CLOSE, Authorization::ACCEPT_THEN_DROP}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Runtime runtime;
    runtime.SetAuthorization(mode);
    RawClient client;
    ASSERT_TRUE(client.Connect(runtime.Port()));
    const std::string offer = Exchange(client, FIRST_REQUEST);
    // The connection has to outlast the offer; it ends only after the acceptance below has been
    // delivered.
    EXPECT_FALSE(client.IsClosed());
    std::ofstream(Member(offer, "file")) << Member(offer, "token");
    EXPECT_EQ(Exchange(client, SECOND_REQUEST),
              R"({"action":"authorization-response","payload":{"success":true}})");
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_TRUE(runtime.WaitForClients(0));
  }
}

TEST(RuntimeConcurrency, PingsEveryClientAndCountsThePongs) {
  Runtime runtime;
  RawClient first;
  RawClient second;
  ASSERT_TRUE(first.Connect(runtime.Port()));
  ASSERT_TRUE(second.Connect(runtime.Port()));
  // A ping sent before both clients are counted could miss one of them.
  ASSERT_TRUE(runtime.WaitForClients(2));
  EXPECT_EQ(runtime.Pongs(), 0u);
  runtime.Ping();
  EXPECT_TRUE(runtime.WaitForPongs(2));
  runtime.Ping();
  // The count runs on across pings: two clients times two pings make 4.
  EXPECT_TRUE(runtime.WaitForPongs(4));
  // Pings and pongs are control frames and must not show up among the texts.
  EXPECT_EQ(first.ReceivedCount() + second.ReceivedCount(), 0u);
}

TEST(RuntimeConcurrency, AcknowledgesRequestsAsTold) {
  Runtime runtime;
  // Ids 1 and 7 have no setting and show the default, a plain success.
  runtime.SetAcknowledgement(2, Acknowledgement::Failure("busy"));
  runtime.SetAcknowledgement(3, Acknowledgement::None());
  runtime.SetAcknowledgement(4, Acknowledgement::Raw("raw text"));
  runtime.SetAcknowledgement(5, Acknowledgement::Success().After(200ms));
  runtime.SetAcknowledgement(6, Acknowledgement::Failure("").After(20ms));
  RawClient client;
  ASSERT_TRUE(client.Connect(runtime.Port()));

  // The id sits in the payload, not in the outermost object, so this request is recorded but gets
  // no acknowledgement.
  client.Send(R"({"action":"no-id","payload":{"messageId":99}})");
  for (int id = 1; id <= 7; ++id)
    client.Send(R"({"action":"x","messageId":)" + std::to_string(id) + R"(,"payload":{}})");
  // Seven requests carry an id and number 3 is told to stay silent, which leaves 6 texts.
  ASSERT_TRUE(client.WaitFor(Runtime::HasCount(6)));
  // Delayed answers do not hold up later ones: 1, 2, 4 and 7 are answered at once, then 6 after 20
  // ms and 5 after 200 ms. An empty reason is left out of the payload.
  EXPECT_EQ(client.Received(),
            (Endpoint::Texts{
                R"({"action":"ack","correlationId":1,"payload":{"success":true}})",
                R"({"action":"ack","correlationId":2,"payload":{"success":false,"reason":"busy"}})",
                "raw text",
                R"({"action":"ack","correlationId":7,"payload":{"success":true}})",
                R"({"action":"ack","correlationId":6,"payload":{"success":false}})",
                R"({"action":"ack","correlationId":5,"payload":{"success":true}})",
            }));
  EXPECT_EQ(runtime.ReceivedCount(), 8u);
}

TEST(RuntimeConcurrency, ExchangesLargeTextsWhole) {
  Runtime runtime;
  RawClient client;
  ASSERT_TRUE(client.Connect(runtime.Port()));
  ASSERT_TRUE(runtime.WaitForClients(1));

  // 65536 bytes is one more than WebSocket's 16-bit length field can tell.
  const std::string large(64 * 1024, 'a');
  const std::string fragmented(10000, 'b');
  runtime.Push(large);
  runtime.Push(fragmented, 999);
  ASSERT_TRUE(client.WaitFor(Runtime::HasCount(2)));
  EXPECT_EQ(client.Received(), (Endpoint::Texts{large, fragmented}));

  const std::string upward(100 * 1024, 'c');
  // Text that is no JSON is still recorded as received.
  client.Send(upward);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  EXPECT_EQ(runtime.Received(), Endpoint::Texts{upward});
}

TEST(RuntimeConcurrency, ClosesAfterWhatWasQueued) {
  Runtime runtime;
  RawClient client;
  ASSERT_TRUE(client.Connect(runtime.Port()));
  ASSERT_TRUE(runtime.WaitForClients(1));

  runtime.Push("one");
  runtime.Push("two");
  // Nothing waits for the pushes to arrive first: the close itself must let them out.
  runtime.Close();
  EXPECT_TRUE(client.WaitForClose());
  EXPECT_EQ(client.Received(), (Endpoint::Texts{"one", "two"}));
  EXPECT_TRUE(runtime.WaitForClients(0));
}

TEST(RuntimeConcurrency, StreamsWhileItReadsNothingAndReadsAgainInOrder) {
  Runtime runtime;
  RawClient client;
  ASSERT_TRUE(client.Connect(runtime.Port()));
  ASSERT_TRUE(runtime.WaitForClients(1));
  // Commands run in order: once the push arrives, the runtime reads
  // nothing more.
  runtime.Stall(true);
  runtime.Push("stalled");
  ASSERT_TRUE(client.WaitFor(Runtime::HasCount(1)));
  client.Send(R"({"action":"x","messageId":1})");
  client.Send(R"({"action":"x","messageId":2})");
  // Made one at a time as they go out, while the runtime reads nothing.
  runtime.Stream(1000, [](size_t n) { return std::to_string(n); });
  ASSERT_TRUE(client.WaitFor(Runtime::HasCount(1001)));
  const Runtime::Texts streamed = client.Received();
  // The text at index 0 is "stalled", so number n stands at n + 1.
  for (size_t n = 0; n < 1000; ++n)
    ASSERT_EQ(streamed[n + 1], std::to_string(n));
  // Both requests were sent before the stream began, so 0 shows that the stall held throughout.
  EXPECT_EQ(runtime.ReceivedCount(), 0u);

  // Read again, the requests come in order and are answered after the
  // stream.
  runtime.Stall(false);
  // One marker, 1000 streamed texts and two acknowledgements make 1003.
  ASSERT_TRUE(client.WaitFor(Runtime::HasCount(1003)));
  EXPECT_EQ(client.Received()[1001], R"({"action":"ack","correlationId":1,"payload":{"success":true}})");
  EXPECT_EQ(client.Received()[1002], R"({"action":"ack","correlationId":2,"payload":{"success":true}})");
  EXPECT_EQ(runtime.Received(), (Runtime::Texts{R"({"action":"x","messageId":1})",
                                                R"({"action":"x","messageId":2})"}));
}
