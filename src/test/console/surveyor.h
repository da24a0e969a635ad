#pragma once

// Surveyor: the data of one survey reply, a port and a version, with the two
// calls a class-interface survey takes (corvane/survey.h):
//
//   Surveyor surveyor;
//   SurveyServer server;
//   server.ReplyReceiver = SurveyServer::ReplyCall(&surveyor, &Surveyor::Server);
//   SurveyClient client;
//   client.ReplyProvider = SurveyClient::ReplyCall(&surveyor, &Surveyor::Client);

#include "sorrel/structure/list.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Corvane::Test {

class Surveyor {
public:
  int32_t Port = 0;
  Sorrel::System::String Version;

  // Prints "Surveyor::Server - response: %s" on the error stream for each
  // reply, in list order.
  void Server(Sorrel::Structure::List<Sorrel::System::String>& replies);
  // Sets the reply to "{<Port>,<Version>}" (which is not JSON).
  void Client(Sorrel::System::String& reply);
};

} // namespace Corvane::Test
