#include "corvane/runtime_ports.h"

#include "corvane/json.h"

#include "sorrel/system/characters.h"
#include "sorrel/system/console.h"
#include "sorrel/system/sequences.h"

namespace Corvane::Desktop {

using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::System::Characters;
using Sorrel::System::Sequence;
using Sorrel::System::Sequences;
using Sorrel::System::String;
using Sorrel::System::Substring;

namespace {

// What a SurveyClient's reply datagram begins with.
const char REPLY_TOKEN[] = "SURVEYKTHXBAI\r\n";

// The characters of a text for "%.*s"; never null.
const char* Chars(const Sequence& text) { return text.Data ? text.Data : ""; }

// The port a number's leading digits write; 0 unless it is 1 to 65535.
int32_t PortNumber(const String& number) {
  int digits = 0;
  while (digits < number.Size && Characters::IsNumeric(number.Data[digits]))
    ++digits;
  // Five digits at most, so the value cannot wrap into the range.
  if (digits == 0 || digits > 5)
    return 0;
  const int64_t port = Sequences::Decimal(number.Data, digits);
  return port >= 1 && port <= 65535 ? static_cast<int32_t>(port) : 0;
}

// The port of the reply's first desktop service over WebSocket; 0 when
// there is none or its port is not one.
int32_t PortOf(JsonObject& reply) {
  JsonArray* services = reply.AsArray("services");
  if (!services)
    return 0;
  for (int index = 0; index < services->Elements.Size; ++index) {
    JsonObject* service = services->Elements.Data[index]->AsObject();
    if (!service)
      continue;
    JsonString* name = service->AsString("name");
    JsonString* protocol = service->AsString("protocol");
    JsonNumber* port = service->AsNumber("port");
    if (name && protocol && port && name->Content.Is("desktop") && protocol->Content.Is("ws"))
      return PortNumber(port->Content);
  }
  return 0;
}

} // namespace

void RuntimePorts::Receive(List<String>& replies) {
  for (Iterand<String> reply = replies.Forward(); reply; reply.Next())
    Record(reply.Reference());
}

void RuntimePorts::Record(const String& datagram) {
  const int token = datagram.StartsWith(REPLY_TOKEN) ? int(sizeof(REPLY_TOKEN)) - 1 : 0;
  Json reply(datagram.Slice(token));
  JsonObject* root = reply.Root ? reply.Root->AsObject() : nullptr;
  if (!root) {
    SORREL_ERROR("Connection::LaunchAndConnect - Invalid JSON for survey response: %.*s\n",
                 datagram.Size, Chars(datagram));
    return;
  }
  const int32_t port = PortOf(*root);
  if (port == 0)
    return;
  const auto map = [&](const String& key) {
    if (Ports.Select(key))
      SORREL_WARNING(
          "Connection::LaunchAndConnect - Duplicate version number: %.*s in survey response: %.*s\n",
          key.Size, Chars(key), datagram.Size, Chars(datagram));
    Ports.Update(key, port);
  };
  if (JsonArray* aliases = root->AsArray("aliases"))
    for (int index = 0; index < aliases->Elements.Size; ++index)
      if (JsonString* alias = aliases->Elements.Data[index]->AsString())
        map(alias->Content);
  if (JsonString* version = root->AsString("version"))
    map(version->Content);
}

bool RuntimePorts::PortFor(const String& version, int32_t& port) {
  Iterand<Sorrel::Structure::Mapped<String, int32_t>> found = Ports.Select(version);
  if (!found)
    return false;
  port = found.Reference().Value.Value();
  return true;
}

} // namespace Corvane::Desktop
