/*
 * Tests the acknowledgement record, the waiter that completes it and the callback adapter. A
 * waiter starts a watch when it is made; Complete adds the status to its flags, stops the watch
 * and hands the waiter itself to its handler. The tests read the results from a recording handler
 * or, for the plain function, from file-local variables.
 */
#include "corvane/ack.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace Corvane::Desktop;
using Sorrel::System::Sequence;
using Sorrel::System::String;
using Sorrel::Test::Text;

namespace {

// The printed text without its timestamp, which depends on the clock.
std::string Printed(const Ack& ack) {
  // Print has to replace what the string holds; a leftover would show up in the comparisons.
  String out("stale text");
  ack.Print(out);
  std::string text = Text(out);
  const size_t stamp = text.find(", timestamp: ");
  EXPECT_NE(stamp, std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 3), " }\n") << text;
  return text.substr(0, stamp);
}

// Records the last call. Record points at the caller's object and is only good while that lives.
struct Told : AckHandler {
  int Calls = 0;
  Ack* Record = nullptr;
  std::string Payload;
  void OnAck(Ack& ack, const Sequence& payload) override {
    ++Calls;
    Record = &ack;
    Payload = Text(payload);
  }
};

} // namespace

TEST(Ack, PrintsTheSetFlagsInBitOrder) {
  struct Case {
    int32_t Flags;
    int64_t Sequence;
    const char* Expected;
  } cases[] = {
      {0, 0, "ack: { code: , sequence: 0"},
      {ACK_PENDING | ACK_SUCCESS | ACK_ACTION, 7, "ack: { code: ACK_PENDING|ACK_SUCCESS|ACK_ACTION, sequence: 7"},
      {127, -1,
       "ack: { code: ACK_PENDING|ACK_IGNORED|ACK_SUCCESS|ACK_FAILURE|ACK_ACTION|ACK_REGISTER|ACK_UNREGISTER, "
       "sequence: -1"},
      {ACK_UNREGISTER, INT64_C(-2147483648), "ack: { code: ACK_UNREGISTER, sequence: -2147483648"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Printed(Ack(c.Flags, c.Sequence)), c.Expected) << c.Flags;
  // The flags are single bits: 1 + 4 + 16 = 21.
  EXPECT_EQ(ACK_PENDING | ACK_SUCCESS | ACK_ACTION, 21);
}

// A status of zero or less must leave the flags alone. Taken as bits, -3 has every bit but the
// second set, so adding it would turn on nearly all flags.
TEST(AckWaiter, CompleteAddsAPositiveStatusStopsTheWatchAndTellsTheHandlerOnce) {
  struct Case {
    int32_t Status;
    int32_t Expected;
  } cases[] = {{ACK_SUCCESS, ACK_PENDING | ACK_ACTION | ACK_SUCCESS},
               {0, ACK_PENDING | ACK_ACTION},
               {-3, ACK_PENDING | ACK_ACTION}};
  for (const Case& c : cases) {
    Told told;
    AckWaiter waiter(&told, ACK_PENDING | ACK_ACTION, 7);
    waiter.Complete(c.Status, String("{\"a\":1}"));
    EXPECT_EQ(waiter.Flags, c.Expected) << c.Status;
    EXPECT_TRUE(waiter.Watch.IsStopped());
    EXPECT_EQ(told.Calls, 1);
    // The handler gets the waiter itself, not a copy.
    EXPECT_EQ(told.Record, &waiter);
    EXPECT_EQ(told.Payload, "{\"a\":1}");
  }
}

TEST(AckWaiter, StartsPendingAndCompletesSilentlyWithoutAHandler) {
  AckWaiter waiter;
  EXPECT_EQ(waiter.Flags, ACK_PENDING);
  EXPECT_EQ(waiter.SequenceId, 0);
  EXPECT_EQ(waiter.Handler, nullptr);
  EXPECT_TRUE(waiter.Watch.IsStarted());
  waiter.Complete(ACK_FAILURE, String());
  EXPECT_EQ(waiter.Flags, ACK_PENDING | ACK_FAILURE);
}

TEST(AckWaiter, ACopyKeepsTheHandlerAndMeasuresTheSameInterval) {
  Told told;
  AckWaiter waiter(&told, ACK_PENDING | ACK_REGISTER, 3);
  // Stops the watch. Only a stopped watch must give the same reading twice, which lets the copies
  // be compared exactly.
  waiter.Complete(ACK_SUCCESS, String());
  const double stamp = waiter.Watch.ElapsedMilliseconds();
  EXPECT_EQ(waiter.Watch.ElapsedMilliseconds(), stamp);

  AckWaiter copy(waiter);
  EXPECT_EQ(copy.Watch.ElapsedMilliseconds(), stamp);
  EXPECT_EQ(copy.Handler, &told);
  EXPECT_EQ(Printed(copy), Printed(waiter));
  AckWaiter assigned;
  assigned = waiter;
  EXPECT_EQ(assigned.Watch.ElapsedMilliseconds(), stamp);
  EXPECT_EQ(assigned.SequenceId, 3);
}

namespace {

int CallbackCalls = 0;
int64_t CallbackSequence = 0;

// A plain function has no object to record into, so it leaves its findings in the variables above,
// which the test resets first.
void Remember(Ack& ack, const Sequence& payload) {
  ++CallbackCalls;
  CallbackSequence = ack.SequenceId;
  EXPECT_EQ(Text(payload), "{}");
}

} // namespace

TEST(AckCallback, CallsTheStoredCallbackOnlyWhenSet) {
  CallbackCalls = 0;
  AckWaiter waiter(nullptr, ACK_PENDING | ACK_ACTION, 9);
  AckCallback empty;
  // Without a stored function the call must do nothing.
  empty.OnAck(waiter, String("{}"));
  EXPECT_EQ(CallbackCalls, 0);

  AckCallback told{AckCallback::Function(&Remember)};
  waiter.Handler = &told;
  waiter.Complete(ACK_SUCCESS, String("{}"));
  EXPECT_EQ(CallbackCalls, 1);
  EXPECT_EQ(CallbackSequence, 9);
}
