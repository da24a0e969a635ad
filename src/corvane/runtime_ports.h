#pragma once

// RuntimePorts: the WebSocket ports that started runtimes report when
// surveyed, by runtime version and alias.
//
// Each runtime answers a survey (corvane/survey.h) with a JSON object:
//
//   {"services":[{"name":"desktop","protocol":"ws","port":9697}],
//    "aliases":["latest"],"version":"3.0.0.0"}
//
// which maps "latest" and "3.0.0.0" to 9697. The runtime sends the object as
// the whole datagram; a SurveyClient sends it behind its reply token
// ("SURVEYKTHXBAI" and CR LF), which is passed over when present.
//
//   RuntimePorts ports;
//   server.ReplyReceiver = SurveyServer::ReplyCall(&ports, &RuntimePorts::Receive);
//   ... one survey ...
//   ports.PortFor(version, connection.Port);
//
// Not locked: it is filled on the survey's thread and read once the survey
// has been joined.

#include "sorrel/structure/list.h"
#include "sorrel/structure/map.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Corvane::Desktop {

class RuntimePorts {
public:
  // Records the replies in order. A reply takes the port of the first of
  // its "services" named "desktop" over protocol "ws" that has a number
  // "port", and maps to it each string of its "aliases", then its
  // "version" (when a string); a key mapped already is mapped anew, after
  // the warning line "Connection::LaunchAndConnect - Duplicate version
  // number: %s in survey response: %s\n" with the key and the datagram. A
  // reply without such a service, or whose port (the base-10 integer that
  // its leading digits write) lies outside 1 to 65535, maps nothing and
  // writes no line. A datagram that is not a
  // JSON object is passed over after the error line
  // "Connection::LaunchAndConnect - Invalid JSON for survey response: %s\n"
  // with the datagram (and the JSON parser's lines).
  void Receive(Sorrel::Structure::List<Sorrel::System::String>& replies);

  // When a port is mapped to the version (or alias), stores it in `port`
  // and answers true; otherwise answers false and leaves `port` alone.
  bool PortFor(const Sorrel::System::String& version, int32_t& port);

private:
  void Record(const Sorrel::System::String& datagram);

  Sorrel::Structure::Map<Sorrel::System::String, int32_t> Ports;
};

} // namespace Corvane::Desktop
