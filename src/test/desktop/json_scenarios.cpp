/*
 * Takes the JSON model both ways: fixed texts are parsed and compared with what their tree prints,
 * while payloads are filled, written with Construct and then parsed or printed. The sample texts
 * are constants, and neither routine leaves anything for the other, so they can run in either
 * order. A failed check does not end a routine, so later steps have to cope with what an earlier
 * one left behind.
 */
#include "test/desktop/json_scenarios.h"

#include "test/printed.h"

#include "corvane/json.h"
#include "corvane/message.h"

#include "sorrel/system/console.h"
#include "sorrel/system/random.h"
#include "sorrel/system/string.h"

#include <cstdint>

using Corvane::Desktop::Message;
using Corvane::Desktop::Payload;
using Corvane::Desktop::Value;
using Sorrel::System::PrintOutput;
using Sorrel::System::Random;
using Sorrel::System::String;

namespace Corvane::Test {

namespace {

// A received bus message, compact, with its member names in ascending order,
// so that printing its tree gives it back unchanged.
const char SampleMessage[] =
    R"({"action":"process-message","payload":{"message":{"now":1413113828910.0,)"
    R"("selection":[{"region":[2,2],"values":["1.48"]}]},"sourceUuid":"grid","topic":"onSelect"}})";

// The fraction makes the integer reading cope with a decimal point.
const char SampleNumber[] = "1413113828910.0";

// A trade record of 421 characters, its quotation marks escaped already, to
// stand as the value of a string member.
const char SampleTrade[] =
    R"({\"ccy\":\"EURUSD\",\"platform\":\"CorvaneTrader\",\"maturity\":\"2014-12-19\",)"
    R"(\"type\":\"SPOT\",\"size\":1000000,\"id\":\"T-000417\",\"issuer\":\"Northwind Bank\",)"
    R"(\"marketData\":\"1.2478/1.2481\",\"expirationTime\":1413113838910,\"msgId\":4711,)"
    R"(\"command\":\"quote\",\"action\":\"buy\",\"account\":\"ACC-20391\",\"coupon\":0.0125,)"
    R"(\"topic\":\"trades\",\"title\":\"EUR/USD spot, 1,000,000 for value 19 Dec 2014 at 1.2481\"})";

static_assert(sizeof SampleTrade - 1 == 421);

// The runtime's answer to a query for its applications.
const char SampleAck[] =
    R"({"action":"ack","correlationId":9,"payload":{"success":true,"data":[)"
    R"({"childWindows":[{"bottom":640,"left":120,"name":"chart","right":920,"top":140}],)"
    R"("mainWindow":{"bottom":600,"left":100,"name":"grid","right":900,"top":100},"uuid":"grid"},)"
    R"({"childWindows":[],)"
    R"("mainWindow":{"bottom":480,"left":0,"name":"blotter","right":640,"top":0},"uuid":"blotter"}]}})";

} // namespace

void JsonTest() {
  const String n(SampleNumber);
  // Needs more than 32 bits, so a reading that went through int32_t would not compare equal.
  const int64_t l = 1413113828910;
  SORREL_ASSERT(n.Integer() == l);

  const String string(SampleMessage);
  Json message(string);
  JsonValue* val = message.Root;
  if (val != nullptr)
    val->Print();
  // The && keeps a null root from being dereferenced; the check then simply fails.
  SORREL_ASSERT_TEXT(val != nullptr && string.Is(*val), "string.Is(*val)");

  Payload payload;
  payload.Set("action", Value(String("thelazyfoxjumpedoverthebrownlog")))
      .Set("payload", Value(String(SampleTrade)));
  // Must come before the parse: it writes the members set above into the text that Json reads.
  payload.Construct();
  Json written(payload);
  val = written.Root;
  SORREL_ASSERT_TEXT(val != nullptr, "val != 0");

  const Message ack{String(SampleAck)};
}

void PayloadTest() {
  Payload q;
  for (int i = 0; i < 1000; ++i) {
    // The last reset falls on i = 900, so the numbers of steps 900 to 999 are what is printed.
    if (i % 100 == 0) {
      q.Construct();
      q = Payload();
    }
    Payload copy(q);
    copy.Construct();
    q = copy;
    const int number = Random::Next();
    q.Set(String(number), Value(number));
  }
  // The last Set came after the last Construct, so the text has to be written once more.
  q.Construct();
  PrintOutput("Payload:\n\n%.*s\n\n", SCENARIO_TEXT(q));
}

} // namespace Corvane::Test
