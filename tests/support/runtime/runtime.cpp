/*
 * Accepts WebSocket clients, records what they send and answers it from settings the test can
 * change while it runs. Those settings are read and written under the record's lock, while work on
 * connections is posted to the service thread, which alone touches the client map. There Handle
 * takes each completed request to Answer, which picks authorisation or acknowledgement; replies go
 * into the client's channel and leave on its writable callbacks. Delayed acknowledgements wait in
 * Later until a timer callback releases them.
 */
#include "support/runtime/runtime.h"

#include <libwebsockets.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>

namespace Corvane::Test {

namespace {

constexpr size_t NOWHERE = std::string::npos;

size_t SkipSpace(const std::string& text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' ||
                              text[at] == '\r'))
    ++at;
  return at;
}

// Where the value of the member `name` of the outermost object begins, or
// NOWHERE. Strings are skipped whole (escapes included), so neither a
// member of a nested object nor a name inside a string value is taken.
size_t TopLevelValue(const std::string& text, const std::string& name) {
  // Depth 1 is the inside of the outermost object. In {"a":{"action":"x"},"action":"y"} the first
  // "action" is met at depth 2 and passed over, the second at depth 1 and taken.
  int depth = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const char character = text[at];
    if (character == '{' || character == '[') {
      ++depth;
    } else if (character == '}' || character == ']') {
      --depth;
    } else if (character == '"') {
      const size_t start = at + 1;
      size_t end = start;
      // A backslash takes the next character with it, so an escaped quote does not end the string.
      // The step may land past the end of the text, hence the >= below.
      while (end < text.size() && text[end] != '"')
        end += text[end] == '\\' ? 2 : 1;
      if (end >= text.size())
        return NOWHERE;
      const size_t colon = SkipSpace(text, end + 1);
      if (depth == 1 && colon < text.size() && text[colon] == ':' &&
          text.compare(start, end - start, name) == 0)
        return SkipSpace(text, colon + 1);
      at = end;
    }
  }
  return NOWHERE;
}

std::string RandomHex() {
  std::random_device device;
  std::ostringstream text;
  text << std::hex << ((static_cast<uint64_t>(device()) << 32) | device());
  return text.str();
}

// create_directory returns false without an error when the folder already exists, and only then is
// another name tried. A real error gives an empty path.
std::filesystem::path MakeFolder() {
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto folder = base / ("corvane-runtime-" + RandomHex());
    std::error_code error;
    if (std::filesystem::create_directory(folder, error))
      return folder;
    if (error)
      return {};
  }
}

// A header of the handshake being received; empty when it has none.
std::string Header(lws* wsi, lws_token_indexes header) {
  const int length = lws_hdr_total_length(wsi, header);
  if (length <= 0)
    return {};
  // One byte more than the header's length, because lws_hdr_copy also writes a terminating null;
  // the resize cuts it off again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int copied = lws_hdr_copy(wsi, text.data(), length + 1, header);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

bool FileHolds(const std::filesystem::path& file, const std::string& token) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream)
    return false;
  const std::string content((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
  return content == token;
}

} // namespace

Runtime::Runtime() : TokenFolder(MakeFolder()) {
  lws_context_creation_info info{};
  // Port 0 lets the system choose a free port, which is read back from the vhost once the context
  // exists.
  info.port = 0;
  info.iface = "127.0.0.1";
  info.gid = -1;
  info.uid = -1;
  // With IPv6 on, libwebsockets listens on every interface whatever the
  // iface says.
  info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
  if (Start(info))
    ListenPort = lws_get_vhost_listen_port(lws_get_vhost_by_name(ContextOf(), "default"));
}

Runtime::~Runtime() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(TokenFolder, ignored);
}

void Runtime::SetAuthorization(Authorization mode) {
  Locked([&] { Mode = mode; });
}

void Runtime::SetTokenFile(std::string path) {
  Locked([&] { TokenFile = std::move(path); });
}

void Runtime::SetAcknowledgement(const Acknowledgement& answer) {
  Locked([&] { Answers = answer; });
}

void Runtime::SetAcknowledgement(int64_t messageId, const Acknowledgement& answer) {
  Locked([&] { AnswersById[messageId] = answer; });
}

void Runtime::Push(std::string text, size_t fragment) {
  Post([this, text = std::move(text), fragment] {
    for (auto& [wsi, client] : Clients)
      client.Traffic.Queue(wsi, text, fragment);
  });
}

void Runtime::PushUnfinished(std::string text) {
  Post([this, text = std::move(text)] {
    for (auto& [wsi, client] : Clients)
      client.Traffic.QueueUnfinished(wsi, text);
  });
}

void Runtime::Stream(size_t count, std::function<std::string(size_t)> text) {
  Post([this, count, text = std::move(text)] {
    for (auto& [wsi, client] : Clients)
      client.Traffic.QueueStream(wsi, count, text);
  });
}

void Runtime::Stall(bool stalled) {
  Post([this, stalled] {
    for (auto& [wsi, client] : Clients)
      lws_rx_flow_control(wsi, stalled ? 0 : 1);
  });
}

void Runtime::Close() {
  Post([this] {
    for (auto& [wsi, client] : Clients)
      client.Traffic.QueueClose(wsi);
  });
}

void Runtime::Ping() {
  Post([this] {
    for (auto& [wsi, client] : Clients)
      client.Traffic.QueuePing(wsi);
  });
}

size_t Runtime::Pongs() const {
  size_t count = 0;
  Locked([&] { count = PongCount; });
  return count;
}

bool Runtime::WaitForPongs(size_t count, std::chrono::milliseconds limit) const {
  return Await([&] { return PongCount >= count; }, limit);
}

int Runtime::ClientCount() const {
  int count = 0;
  Locked([&] { count = Connected; });
  return count;
}

std::vector<Runtime::Handshake> Runtime::Handshakes() const {
  std::vector<Handshake> shakes;
  Locked([&] { shakes = Shakes; });
  return shakes;
}

bool Runtime::WaitForClients(int count, std::chrono::milliseconds limit) const {
  // Equality, not a minimum: with count 0 this waits until the last client has gone.
  return Await([&] { return Connected == count; }, limit);
}

std::string Runtime::Action(const std::string& text) {
  const size_t value = TopLevelValue(text, "action");
  // The value may begin at text.size() when the text ends after the colon; reading a const string
  // there yields a null character, which fails the quote test.
  if (value == NOWHERE || text[value] != '"')
    return {};
  const size_t end = text.find('"', value + 1);
  return end == NOWHERE ? std::string() : text.substr(value + 1, end - value - 1);
}

bool Runtime::MessageId(const std::string& text, int64_t& id) {
  const size_t value = TopLevelValue(text, "messageId");
  if (value == NOWHERE)
    return false;
  const char* end = text.data() + text.size();
  int64_t number = 0;
  const auto [stop, error] = std::from_chars(text.data() + value, end, number);
  // from_chars stops at the first character that is not a digit, so 12.5 and 1e3 would parse as 12
  // and 1; the character it stopped at turns them down. A quoted or out-of-range number is
  // reported as an error.
  if (error != std::errc() || (stop != end && (*stop == '.' || *stop == 'e' || *stop == 'E')))
    return false;
  id = number;
  return true;
}

Endpoint::Condition Runtime::HasAction(std::string action) {
  return [action = std::move(action)](const Texts& texts) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return Action(text) == action; });
  };
}

Endpoint::Condition Runtime::HasCount(size_t count) {
  return [count](const Texts& texts) { return texts.size() >= count; };
}

int Runtime::Handle(lws* wsi, int reason, void* in, size_t length) {
  switch (reason) {
  case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: {
    const Handshake shake{Header(wsi, WSI_TOKEN_GET_URI), Header(wsi, WSI_TOKEN_ORIGIN),
                          Header(wsi, WSI_TOKEN_PROTOCOL)};
    Locked([&] { Shakes.push_back(shake); });
    return 0;
  }
  case LWS_CALLBACK_ESTABLISHED:
    Clients[wsi];
    Locked([this] { ++Connected; });
    return 0;
  case LWS_CALLBACK_CLOSED:
    Clients.erase(wsi);
    Locked([this] { --Connected; });
    return 0;
  default:
    break;
  }
  const auto found = Clients.find(wsi);
  if (found == Clients.end())
    return 0;
  Client& client = found->second;
  switch (reason) {
  case LWS_CALLBACK_RECEIVE: {
    std::string text;
    if (!client.Traffic.Receive(wsi, in, length, text))
      return 0;
    // Recorded before the answer is queued, so a test that has seen a reply also finds the request
    // in the record.
    Record(text);
    return Answer(wsi, client, text);
  }
  case LWS_CALLBACK_SERVER_WRITEABLE:
    return client.Traffic.Write(wsi);
  case LWS_CALLBACK_RECEIVE_PONG:
    Locked([this] { ++PongCount; });
    return 0;
  case LWS_CALLBACK_TIMER:
    Release(wsi, client);
    return 0;
  default:
    return 0;
  }
}

int Runtime::Answer(lws* wsi, Client& client, const std::string& text) {
  const std::string action = Action(text);
  if (action == "request-external-authorization")
    return Authorize(wsi, client, true);
  if (action == "request-authorization")
    return Authorize(wsi, client, false);
  // An authorisation request has returned by now, so it gets no acknowledgement even when it
  // carries a messageId.
  int64_t id = 0;
  if (MessageId(text, id))
    Acknowledge(wsi, client, id);
  return 0;
}

int Runtime::Authorize(lws* wsi, Client& client, bool first) {
  Authorization mode = Authorization::ACCEPT;
  std::string named;
  Locked([&] {
    mode = Mode;
    named = TokenFile;
  });
  if (mode == Authorization::SILENT)
    return 0;
  if (mode == Authorization::CLOSE) {
    // Returning -1 closes without waiting for texts still queued, unlike QueueClose.
    lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
    return -1;
  }
  if (first) {
    if (mode == Authorization::NOT_JSON) {
      client.Traffic.Queue(wsi, "external authorization refused");
      return 0;
    }
    if (mode == Authorization::NO_PAYLOAD) {
      client.Traffic.Queue(wsi, R"({"action":"external-authorization-response"})");
      return 0;
    }
    ++TokenCount;
    client.File = named.empty() ? (TokenFolder / ("token-" + std::to_string(TokenCount))).string()
                                : named;
    client.Token = RandomHex();
    // The client's entry keeps the hex token even when a bare number such as 3 goes out in its
    // place.
    const std::string token =
        mode == Authorization::NUMERIC_TOKEN ? std::to_string(TokenCount) : '"' + client.Token + '"';
    client.Traffic.Queue(wsi, R"({"action":"external-authorization-response","payload":{"file":")" +
                                  client.File + R"(","token":)" + token + "}}");
    return 0;
  }
  const bool accepting = mode == Authorization::ACCEPT ||
                        mode == Authorization::ACCEPT_THEN_CLOSE ||
                        mode == Authorization::ACCEPT_THEN_DROP;
  // A client that sends the second request without the first has an empty token, which is refused
  // before the file is looked at; an empty file would otherwise match it.
  std::string payload;
  if (mode == Authorization::NO_SUCCESS)
    payload = "{}";
  else if (accepting && !client.Token.empty() && FileHolds(client.File, client.Token))
    payload = R"({"success":true})";
  else
    payload = R"({"success":false})";
  client.Traffic.Queue(wsi, R"({"action":"authorization-response","payload":)" + payload + "}");
  if (mode == Authorization::ACCEPT_THEN_CLOSE)
    client.Traffic.QueueClose(wsi);
  else if (mode == Authorization::ACCEPT_THEN_DROP)
    client.Traffic.QueueDrop(wsi);
  return 0;
}

void Runtime::Acknowledge(lws* wsi, Client& client, int64_t id) {
  Acknowledgement answer;
  // An answer set for this id wins over the general one. It is copied, so a setter on another
  // thread cannot change it halfway.
  Locked([&] {
    const auto found = AnswersById.find(id);
    answer = found != AnswersById.end() ? found->second : Answers;
  });
  std::string text;
  // The head leaves the outer object open and each acknowledgement closes it: id 7 gives
  // {"action":"ack","correlationId":7,"payload":{"success":true}}.
  const std::string head = R"({"action":"ack","correlationId":)" + std::to_string(id);
  switch (answer.Reply) {
  case Acknowledgement::ACK_SUCCESS:
    text = head + R"(,"payload":{"success":true}})";
    break;
  case Acknowledgement::ACK_FAILURE:
    text = head + R"(,"payload":{"success":false)" +
           (answer.Reason.empty() ? std::string() : R"(,"reason":")" + answer.Reason + '"') + "}}";
    break;
  case Acknowledgement::ACK_NONE:
    return;
  case Acknowledgement::ACK_RAW:
    text = answer.Text;
    break;
  }
  // An answer without delay goes straight to the channel and may overtake earlier ones still held
  // in Later.
  if (answer.Delay.count() <= 0) {
    client.Traffic.Queue(wsi, std::move(text));
    return;
  }
  // Release sets the timer again, as this answer may be due before the one it was set for. Entries
  // due at the same time keep their order of insertion.
  client.Later.emplace(Clock::now() + answer.Delay, std::move(text));
  Release(wsi, client);
}

void Runtime::Release(lws* wsi, Client& client) {
  // One reading of the clock serves both the loop and the wait. With answers due in 0 and 15 ms,
  // the first is queued and the timer set for 15 ms.
  const auto now = Clock::now();
  while (!client.Later.empty() && client.Later.begin()->first <= now) {
    client.Traffic.Queue(wsi, std::move(client.Later.begin()->second));
    client.Later.erase(client.Later.begin());
  }
  if (client.Later.empty())
    return;
  const auto wait =
      std::chrono::duration_cast<std::chrono::microseconds>(client.Later.begin()->first - now);
  // The cast rounds down, so a wait under a microsecond becomes 0 and is raised to 1. Should the
  // timer fire a little early, the loop queues nothing and sets it again.
  lws_set_timer_usecs(wsi, std::max<lws_usec_t>(1, wait.count()));
}

} // namespace Corvane::Test
