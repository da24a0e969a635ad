/*
 * Prints the replies a survey gathered and writes the reply a client gives.
 */
#include "test/console/surveyor.h"

#include "test/printed.h"

#include "sorrel/system/console.h"

using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::System::PrintError;
using Sorrel::System::String;

namespace Corvane::Test {

void Surveyor::Server(List<String>& replies) {
  for (Iterand<String> reply = replies.Forward(); reply; reply.Next()) {
    const String& text = reply.Reference();
    PrintError("Surveyor::Server - response: %.*s\n", SCENARIO_TEXT(text));
  }
}

void Surveyor::Client(String& reply) {
  // Port 9696 with Version "1.0" gives {9696,1.0}; a Surveyor left at its defaults gives {0,}.
  reply.Format("{%d,%.*s}", static_cast<int>(Port), SCENARIO_TEXT(Version));
}

} // namespace Corvane::Test
