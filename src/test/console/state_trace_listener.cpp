/*
 * Prints what the connection reports and answers 0 to each read.
 */
#include "test/console/state_trace_listener.h"

#include "test/printed.h"

#include "sorrel/system/console.h"

using Corvane::Desktop::Connection;
using Sorrel::System::PrintOutput;
using Sorrel::System::String;

namespace Corvane::Test {

void StateTraceListener::OnState(int32_t status) {
  const char* name = Connection::StatusName(status);
  PrintOutput("OnState - %s\n", name != nullptr ? name : "");
}

int32_t StateTraceListener::OnRead(const String& text) {
  // SCENARIO_TEXT fills both arguments of %.*s, the length and the pointer, so the text is printed
  // by its count.
  PrintOutput("OnRead - %.*s\n", SCENARIO_TEXT(text));
  return 0;
}

void StateTraceListener::OnWrite(const String& text) {
  PrintOutput("OnWrite - %.*s\n", SCENARIO_TEXT(text));
}

} // namespace Corvane::Test
