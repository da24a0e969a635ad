#include "corvane/connection.h"

#include "corvane/json.h"
#include "corvane/json_parser.h"
#include "corvane/message.h"
#include "corvane/redaction.h"
#include "corvane/runtime_ports.h"
#include "corvane/survey.h"

#include "sorrel/generic/generic.h"
#include "sorrel/network/address.h"
#include "sorrel/network/socket.h"
#include "sorrel/network/url.h"
#include "sorrel/platform/process.h"
#include "sorrel/platform/thread.h"
#include "sorrel/system/console.h"
#include "sorrel/system/file.h"
#include "sorrel/system/file_status.h"
#include "sorrel/system/private_file.h"
#include "sorrel/system/timer.h"

#include <algorithm>
#include <cstring>

namespace Corvane::Desktop {

using Sorrel::Network::Address;
using Sorrel::Network::Socket;
using Sorrel::Network::Url;
using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::System::CallbackThread;
using Sorrel::System::CriticalLock;
using Sorrel::System::File;
using Sorrel::System::FileStatus;
using Sorrel::System::MonitorLock;
using Sorrel::System::PrintOutput;
using Sorrel::System::PrivateFile;
using Sorrel::System::Process;
using Sorrel::System::String;
using Sorrel::System::Superstring;
using Sorrel::System::Thread;
using Sorrel::System::Timer;
using Sorrel::System::WaitCondition;

namespace {

// Waits for the condition (true), the time or `stop` (false).
bool Await(WaitCondition* condition, WaitCondition* stop, int32_t milliseconds) {
  WaitCondition* const conditions[] = {condition, stop};
  return Sorrel::System::WaitForEvents(stop ? 2 : 1, conditions, false, milliseconds) == 0;
}

// The characters of a text for "%.*s"; never null.
const char* Chars(const String& text) { return text.Data ? text.Data : ""; }

// Calls `visit` with each member of the set, in order, while it answers
// true. The walk follows the tree's nodes and writes nothing, so a send and
// a receive step may walk the same set at once: an Iterand would open an
// iteration that the set keeps and counts, which two threads must not share.
template <typename T, typename Visit> void Walk(Sorrel::Structure::Set<T>& set, Visit visit) {
  using Nodes = typename Sorrel::Structure::Set<T>::Nodes;
  using Sorrel::Structure::WALK_INORDER;
  for (auto* node = set.FirstNode; node; node = Nodes::Successor(node, WALK_INORDER))
    if (!visit(node->Value()))
      return;
}

// Calls `visit` with each filter, in order, while it answers true; the
// caller holds the filters' lock. A filter may detach itself or others while
// it is told (`detached` counts the detachments), so after a detachment the
// next filter is found afresh: the first still attached after the last one
// told, in the set's order.
template <typename Visit>
void WalkFilters(Sorrel::Structure::Set<MessageFilter*>& filters, const std::atomic<uint64_t>& detached,
                 Visit visit) {
  using Nodes = Sorrel::Structure::Set<MessageFilter*>::Nodes;
  using Sorrel::Structure::WALK_INORDER;
  for (auto* node = filters.FirstNode; node;) {
    MessageFilter* const told = node->Value();
    const uint64_t before = detached.load();
    if (!visit(told))
      return;
    if (detached.load() == before) {
      node = Nodes::Successor(node, WALK_INORDER);
      continue;
    }
    node = filters.FirstNode;
    while (node && Sorrel::Generic::Compare<MessageFilter*>(node->Value(), told, 0) <= 0)
      node = Nodes::Successor(node, WALK_INORDER);
  }
}

// The connection whose texts the calling thread delivers now, if any.
thread_local const Connection* Receiving = nullptr;

// The connections whose change of status the calling thread tells now,
// innermost first: a link on the teller's stack for each.
struct Telling {
  const Connection* Of;
  const Telling* Outer;
};
thread_local const Telling* Tellers = nullptr;

bool IsTelling(const Connection* connection) {
  for (const Telling* telling = Tellers; telling; telling = telling->Outer)
    if (telling->Of == connection)
      return true;
  return false;
}

// Counts the calling thread as telling a change of the connection for the
// lifetime of the scope.
class TellingScope {
public:
  explicit TellingScope(const Connection* connection) : Link{connection, Tellers} { Tellers = &Link; }
  ~TellingScope() { Tellers = Link.Outer; }
  TellingScope(const TellingScope&) = delete;
  TellingScope& operator=(const TellingScope&) = delete;

private:
  Telling Link;
};

// What LaunchAndConnect's short form gives the launcher, character for
// character.
const char DEFAULT_CONFIGURATION[] = "{  \"devtools_port\" : 9090,  \"runtime\": {    "
                                     "\"arguments\": \"\",\t \"version\": \"3.0.0.0\"\t }}";
// Where a missing launcher would come from: https, which Url::Download does
// not fetch, on a host under a reserved name, so nothing leaves the machine.
const char LAUNCHER_ADDRESS[] = "https://download.tolvar.invalid/release/tolvar/latest";
// The pause between two tries of the runtime's port.
constexpr int32_t PROBE_PAUSE = 100;

// Where the value of the config argument stands in the arguments: From to
// To, inside the quotation marks when Quoted.
struct ConfigValue {
  bool Found = false;
  bool Quoted = false;
  int From = 0;
  int To = 0;
};

bool IsBlank(char character) { return character == ' ' || character == '\t'; }

int SkipBlanks(const String& text, int index) {
  while (index < text.Size && IsBlank(text.Data[index]))
    ++index;
  return index;
}

// The first "--config" (any case) that "=" follows, and the value behind it.
ConfigValue FindConfig(const String& arguments) {
  static const char OPTION[] = "--config";
  const int size = arguments.Size;
  ConfigValue value;
  for (int at = arguments.IndexOf(0, OPTION, true); at >= 0;
       at = arguments.IndexOf(at, OPTION, true)) {
    at += int(sizeof(OPTION)) - 1;
    int index = SkipBlanks(arguments, at);
    if (index >= size || arguments.Data[index] != '=')
      continue;
    index = SkipBlanks(arguments, index + 1);
    value.Found = true;
    value.Quoted = index < size && arguments.Data[index] == '"';
    if (value.Quoted)
      ++index;
    value.From = index;
    while (index < size) {
      const char character = arguments.Data[index];
      if (character == '\\') {
        index = std::min(index + 2, size);
        continue;
      }
      if (value.Quoted ? character == '"' : IsBlank(character))
        break;
      ++index;
    }
    value.To = index;
    return value;
  }
  return value;
}

// The path as a command line must write it for Process::Split to give it
// back whole: each quotation mark behind a backslash (the backslashes
// before it doubled), and the whole between quotation marks when it holds
// a blank or a tab and does not stand between them already. The path ends
// in a file name, never in a backslash that a closing mark would take.
String Written(const String& path, bool enclosed) {
  String written;
  bool blank = false;
  int backslashes = 0;
  for (int index = 0; index < path.Size; ++index) {
    const char character = path.Data[index];
    if (character == '"') {
      for (int count = backslashes + 1; count > 0; --count)
        written.Append('\\');
    }
    backslashes = character == '\\' ? backslashes + 1 : 0;
    blank = blank || IsBlank(character);
    written.Append(character);
  }
  if (blank && !enclosed) {
    written.Prepend('"');
    written.Append('"');
  }
  return written;
}

// Makes the content the whole of the file. False when the file would not
// open, or took fewer bytes, or could not write them out as it closed (a
// full disk often tells only then).
bool WriteWhole(const String& path, const String& content) {
  File file(path);
  const bool open = file.Open(Sorrel::System::MODE_WRITE | Sorrel::System::TYPE_BINARY |
                              Sorrel::System::OPTIONS_WRITE);
  const bool written = open && (content.IsEmpty() || file.Write(content.Data, content.Size) == content.Size);
  const bool closed = open && file.Close();
  if (written && closed)
    return true;
  SORREL_ERROR("Connection::LaunchAndConnect - Could not write: %.*s\n", path.Size, Chars(path));
  return false;
}

// A missing launcher is downloaded, the configuration written to
// "launch.json" beside the launcher, and the arguments made to name that
// file. False when the launcher is missing and cannot be had, or when
// either file cannot be written whole: nothing is then started.
bool PrepareLaunch(const String& path, String& arguments, const String& configuration,
                   const ConfigValue& option) {
  if (!FileStatus(path).Exists) {
    SORREL_WARNING("Connection::LaunchAndConnect - Tolvar does not exist: %.*s\n", path.Size,
                   Chars(path));
    String launcher;
    // Nothing is written unless something came: no empty launcher.
    if (!Url(LAUNCHER_ADDRESS).Download(launcher, false) || launcher.IsEmpty() ||
        !WriteWhole(path, launcher))
      return false;
  }
  String launch(path, 0, path.LastIndexOf('/') + 1);
  launch.Append("launch.json");
  if (!WriteWhole(launch, configuration))
    return false;

  const String written = Written(launch, option.Quoted);
  if (!option.Found) {
    if (!arguments.IsEmpty())
      arguments.Append(' ');
    arguments.Append("--config=");
    arguments.Append(written);
  } else {
    arguments.Replace(option.From, option.To, written);
  }
  return true;
}

// One survey of the started runtimes; the port reported for the version
// into `port`, when any.
void Discover(const String& version, int32_t& port) {
  RuntimePorts ports;
  {
    SurveyServer server;
    server.ReplyReceiver = SurveyServer::ReplyCall(&ports, &RuntimePorts::Receive);
    server.Init();
    server.Start();
    server.Join();
    server.Term();
  }
  ports.PortFor(version, port);
}

// Copies the characters to `at` and answers the place after them.
char* Copy(char* at, const char* text, int size) {
  if (size > 0)
    std::memcpy(at, text, static_cast<size_t>(size));
  return at + size;
}

template <int N> char* Copy(char* at, const char (&literal)[N]) { return Copy(at, literal, N - 1); }

// Writes the envelope of a request into `envelope`, at its size: "action",
// "messageId" (left out for -1) and "payload", in that order (the order of
// their names), with no white space. The payload is its members, written
// here, or its text; `size` is the size of either.
void Envelope(String& envelope, const String& action, int32_t id, const Payload& payload,
              bool members, int size) {
  // The decimal digits of the id, from the end.
  char digits[16];
  char* const end = digits + sizeof digits;
  char* first = end;
  if (id != -1) {
    int64_t rest = id < 0 ? -static_cast<int64_t>(id) : id;
    do {
      *--first = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest > 0);
    if (id < 0)
      *--first = '-';
  }
  const int number = static_cast<int>(end - first);
  envelope.Resize(static_cast<int>(sizeof R"({"action":"",)") - 1 + action.Size +
                  (id != -1 ? static_cast<int>(sizeof R"("messageId":,)") - 1 + number : 0) +
                  static_cast<int>(sizeof R"("payload":})") - 1 + size);
  char* at = Copy(envelope.Data, R"({"action":")");
  at = Copy(at, action.Data, action.Size);
  at = Copy(at, R"(",)");
  if (id != -1) {
    at = Copy(at, R"("messageId":)");
    at = Copy(at, first, number);
    *at++ = ',';
  }
  at = Copy(at, R"("payload":)");
  at = members ? payload.Put(at) : Copy(at, payload.Data, payload.Size);
  *at = '}';
}

} // namespace

int32_t MessageFilter::OnMessage(Message&) { return 1; }

void MessageFilter::OnEnd(int32_t) {}

void ReadyGate::Close() {
  Lock.Enter();
  Owner.Acquire();
}

void ReadyGate::Open() {
  Owner.Release();
  Lock.Leave();
}

bool ReadyGate::Wait() {
  if (!Owner.IsOwned())
    return false;
  Lock.Enter();
  Lock.Leave();
  return true;
}

const char* Connection::StatusName(int32_t status) {
  static const char* const names[] = {"NONE", "CONNECT", "READY", "CLOSED", "ERROR"};
  return status >= NONE && status <= ERROR ? names[status] : nullptr;
}

Connection::Connection(const String& name, const String& host, int32_t port)
    : Name(name), Host(host.IsEmpty() ? String("127.0.0.1") : host), Port(port),
      ListenThread(&Listen, this), AuthorizeThread(&Authorize, this) {}

Connection::~Connection() {
  Stop();
  Join();
  Transport.Close(FLUSH_LIMIT);
  Transport.Disconnect();
  AuthorizeThread.Join();
  if (const int32_t dropped = Transport.Discard(); dropped > 0)
    SORREL_WARNING("Connection::~Connection - %d requests were not sent\n", dropped);
}

bool Connection::Connect(ConnectionListener* listener, const String&) {
  if (listener)
    Listeners.Insert(listener);
  // A connect that fails tells so, whatever the status was: the caller
  // learns the outcome of every attempt from its listener.
  if (!Value::IsEscaped(Name)) {
    SORREL_ERROR("Connection::Connect - Invalid uuid: %.*s\n", Name.Size, Chars(Name));
    Update(ERROR, true);
    return false;
  }
  EndPrevious();
  if (!Transport.Connect(Host.Print(), Port, 0)) {
    SORREL_ERROR("Connection::Connect - WebSockets server not available\n");
    Update(ERROR, true);
    return false;
  }
  SetStatus(CONNECT);
  AuthorizeThread = CallbackThread(&Authorize, this);
  AuthorizeThread.Start();
  // A thread that could not start has written its line; nobody would ever
  // settle the status.
  if (AuthorizeThread.Handle.Value() == 0) {
    SetStatus(ERROR);
    return false;
  }
  return true;
}

void Connection::EndPrevious() {
  // Ending the transport releases an authorisation waiting for it, which
  // then settles the status.
  Transport.Close(FLUSH_LIMIT);
  Transport.Disconnect();
  AuthorizeThread.Join();
  Run(0);
  int32_t dropped = 0;
  {
    CriticalLock hold(&StatusLock);
    dropped = Transport.Discard();
  }
  if (dropped > 0)
    SORREL_WARNING("Connection::Connect - %d requests of the previous connection were not sent\n",
                   dropped);
  // A receive step on another thread may still tell the previous
  // connection's end; its listeners may send, and would wait for an
  // authorisation that has not started while the status were CONNECT.
  AwaitTold();
}

void Connection::Authorize(CallbackThread* thread) {
  auto* self = static_cast<Connection*>(thread->Context);
  self->Gate.Close();
  self->SetStatus(self->Exchange() ? READY : ERROR);
  self->Gate.Open();
}

bool Connection::Exchange() {
  const Timer watch;
  const int32_t limit = AuthorizationLimit;
  Json offer;
  JsonObject* payload = Ask("request-external-authorization", R"(,"authorizationToken": null)",
                            watch.Remaining(limit), offer);
  if (!payload)
    return false;
  JsonString* file = payload->AsString("file");
  JsonString* token = payload->AsString("token");
  if (!file || !token) {
    const String shown = Redaction::Of(offer);
    SORREL_ERROR("Connection::Connect - Missing payload: %.*s\n", shown.Size, Chars(shown));
    return false;
  }
  if (!PrivateFile::Write(file->Content, token->Content))
    return false;

  Json answer;
  payload = Ask("request-authorization", "", watch.Remaining(limit), answer);
  if (!payload)
    return false;
  const JsonValue* success = (*payload)["success"];
  return success && success->IsTrue();
}

JsonObject* Connection::Ask(const char* action, const char* more, int32_t milliseconds,
                            Json& reply) {
  const Timer watch;
  if (!Transport.Write(Superstring::Format(
                           R"({"action": "%s","payload": {"uuid": "%.*s","type": "file-token"%s}})",
                           action, Name.Size, Chars(Name), more),
                       milliseconds))
    return nullptr;
  String text;
  if (!Transport.Read(text, watch.Remaining(milliseconds))) {
    SORREL_ERROR("Connection::Connect - No reply to %s\n", action);
    return nullptr;
  }
  // The reply carries the token, which no printed line shows.
  const String shown = Redaction::Of(text);
  PrintOutput("Connection::Connect - Message: %.*s\n", shown.Size, Chars(shown));
  reply.Construct(text);
  JsonObject* root = reply.Root ? reply.Root->AsObject() : nullptr;
  if (!root) {
    SORREL_ERROR("Connection::Connect - Missing JSON\n");
    return nullptr;
  }
  JsonObject* payload = root->AsObject("payload");
  if (!payload)
    SORREL_ERROR("Connection::Connect - Missing payload: %.*s\n", shown.Size, Chars(shown));
  return payload;
}

void Connection::SetStatus(int32_t status) { Update(status); }

bool Connection::Update(int32_t status, bool again) {
  // A change made inside the telling of another one on the same thread is
  // told at once, within it: waiting for its turn, it would wait for itself.
  const bool nested = IsTelling(this);
  uint64_t turn = 0;
  {
    CriticalLock hold(&StatusLock);
    if (StatusCode == status && !again)
      return false;
    StatusCode = status;
    if (status == CONNECT) {
      Settled.Reset();
      Connecting.Set();
    } else {
      Connecting.Reset();
      Settled.Set();
    }
    if (!nested)
      turn = ++Made;
  }
  const TellingScope telling(this);
  // Whether the filters are still to hear of an end.
  bool ending = status == CLOSED || status == ERROR;
  if (!nested) {
    MonitorLock hold(&TellLock);
    if (ending && Told + 1 != turn) {
      // Another thread still tells an earlier change, and its listener may
      // wait for what only the end releases (an acknowledgement that will
      // not come now): the filters hear of the end before the wait.
      TellLock.Leave();
      TellEnd(status);
      TellLock.Enter();
      ending = false;
    }
    TellLock.Wait(-1, [&] { return Told + 1 == turn; });
  }
  Walk(Listeners, [&](ConnectionListener* listener) {
    listener->OnState(status);
    return true;
  });
  if (ending)
    TellEnd(status);
  if (!nested) {
    MonitorLock hold(&TellLock);
    Told = turn;
    TellLock.Notify();
  }
  return true;
}

void Connection::TellEnd(int32_t status) {
  CriticalLock hold(&FiltersLock);
  WalkFilters(Filters, Detached, [&](MessageFilter* filter) {
    filter->OnEnd(status);
    return true;
  });
}

void Connection::AwaitTold() {
  uint64_t made = 0;
  {
    CriticalLock hold(&StatusLock);
    made = Made;
  }
  MonitorLock hold(&TellLock);
  TellLock.Wait(-1, [&] { return Told >= made; });
}

void Connection::Attach(MessageFilter* filter) {
  if (!filter)
    return;
  CriticalLock hold(&FiltersLock);
  Filters.Insert(filter);
}

void Connection::Detach(MessageFilter* filter) {
  CriticalLock hold(&FiltersLock);
  if (Filters.Remove(filter))
    Detached.fetch_add(1);
}

int32_t Connection::Send(const String& action, const Payload& payload, int32_t milliseconds,
                         RequestRecorder* recorder) {
  // The envelope is printed once, straight from the members (or the text)
  // of the payload. Members are checked here, whatever the status, as
  // writing the payload always did; a text the payload's own Construct
  // wrote is JSON already, any other is read once here.
  const bool members = payload.IsEmpty();
  const int written = members ? payload.Measure() : payload.Size;
  if (written < 0)
    return 0;
  AwaitSettled();
  if (Status() != READY)
    return 0;
  if (!members && !payload.IsWritten() && !JsonParser::Accepts(payload)) {
    // The parse writes where the text fails.
    const Json failure(payload);
    SORREL_ERROR("Message::Construct - Invalid payload: %s\n", payload.Print());
    return 0;
  }
  if (!Value::IsEscaped(action)) {
    SORREL_ERROR("Payload::Construct - Invalid string value for member action\n");
    return 0;
  }
  // Room in the write queue is made sure of before the id is taken, and
  // waited for without the lock, which receive steps take too.
  WebSockets::Room room(Transport);
  if (!room.Reserve())
    return 0;
  String envelope;
  int32_t id = 0;
  uint64_t ticket = 0;
  {
    // The id is taken, recorded and queued in one step, so a request that
    // is not sent takes none, and ids reach the transport in their order.
    CriticalLock hold(&StatusLock);
    if (StatusCode != READY)
      return 0;
    id = static_cast<int32_t>(static_cast<uint32_t>(Counter + 1));
    Envelope(envelope, action, id, payload, members, written);
    ++Counter;
    if (recorder)
      recorder->Record(id);
    ticket = room.Queue(envelope);
  }
  Transport.AwaitWritten(ticket, milliseconds);
  Walk(Listeners, [&](ConnectionListener* listener) {
    listener->OnWrite(envelope);
    return true;
  });
  return id;
}

void Connection::AwaitSettled() {
  while (Status() == CONNECT) {
    // The authorisation closes the gate once its thread runs.
    if (!Gate.IsClosed())
      Thread::Sleep(100);
    Gate.Wait();
  }
}

void Connection::Run(int32_t milliseconds) { Step(milliseconds, nullptr); }

void Connection::Poll(int32_t milliseconds) {
  int32_t idle = 0;
  if (!Polling.compare_exchange_strong(idle, 1))
    return;
  Run(milliseconds);
  Polling = 0;
}

void Connection::Step(int32_t milliseconds, WaitCondition* stop) {
  const Timer watch;
  // One list for every round: a list allocates once it is first walked, and
  // a round that took nothing does not walk it.
  List<String> texts;
  for (;;) {
    int32_t status = NONE;
    int32_t state = 0;
    bool opened = false;
    {
      CriticalLock hold(&StatusLock);
      status = StatusCode;
      state = status == CONNECT ? Transport.State() : Transport.Take(texts);
      // A transport that never opened (its Connect failed) ended nothing.
      opened = Transport.IsOpened();
    }
    if (texts.Count > 0) {
      const Connection* const outer = Receiving;
      Receiving = this;
      for (Iterand<String> text = texts.Forward(); text; text.Next())
        Deliver(text.Reference());
      Receiving = outer;
    }
    const bool ended = WebSockets::IsEnded(state);
    bool told = false;
    if (status != CONNECT && ended && opened)
      told = Update(state == WebSockets::STATE_ERROR ? ERROR : CLOSED);
    if (texts.Count > 0 || told)
      return;

    const int32_t left = watch.Remaining(milliseconds);
    if (left == 0)
      return;
    bool woken = false;
    if (status == CONNECT)
      woken = Await(&Settled, stop, left);
    else if (ended)
      woken = Await(&Connecting, stop, left);
    else
      woken = Transport.Wait(left, stop ? &Listening : nullptr);
    if (!woken)
      return;
  }
}

void Connection::Deliver(String& text) {
  int32_t verdict = 1;
  Walk(Listeners, [&](ConnectionListener* listener) {
    verdict &= listener->OnRead(text);
    return verdict != 0;
  });
  if (verdict == 0)
    return;
  // The envelope takes the text over when it stands in the envelope's form.
  Message message;
  if (!message.Receive(text)) {
    SORREL_ERROR("Connection::Run - Invalid message format: %.*s\n", text.Size, Chars(text));
    return;
  }
  CriticalLock hold(&FiltersLock);
  WalkFilters(Filters, Detached, [&](MessageFilter* filter) {
    verdict &= filter->OnMessage(message);
    return verdict != 0;
  });
}

bool Connection::IsReceiving() const { return Receiving == this; }

void Connection::Start() {
  if (Listening.load())
    return;
  // A stopped thread ends within its step; a CallbackThread runs once, so
  // every start makes a fresh one.
  ListenThread.Join();
  Stopping.Reset();
  Listening = true;
  ListenThread = CallbackThread(&Listen, this);
  ListenThread.Start();
}

void Connection::Stop() {
  Listening = false;
  Stopping.Set();
  Transport.Interrupt();
}

void Connection::Join() { ListenThread.Join(); }

void Connection::Listen(CallbackThread* thread) {
  auto* self = static_cast<Connection*>(thread->Context);
  while (self->Listening.load())
    self->Step(-1, &self->Stopping);
}

int32_t Connection::Receive(int32_t milliseconds) {
  AwaitSettled();
  if (Status() != READY)
    return 0;
  String text;
  if (!Transport.Read(text, milliseconds))
    return 0;
  Message message;
  message.Receive(text);
  Walk(Listeners, [&](ConnectionListener* listener) {
    listener->OnRead(message);
    return true;
  });
  return 0;
}

bool Connection::LaunchAndConnect(String& path, String& arguments, String& configuration,
                                  ConnectionListener* listener, int32_t milliseconds) {
  Process::Expand(path);
  if (!FileStatus(path).Exists && !path.EndsWith(".exe")) {
    SORREL_ERROR("Connection::LaunchAndConnect - Executable not found: %.*s\n", path.Size,
                 Chars(path));
    return false;
  }
  const ConfigValue option = FindConfig(arguments);
  const bool given = !configuration.IsEmpty();
  if (!given && option.Found) {
    const String value(arguments, option.From, option.To);
    if (value.StartsWith("http"))
      Url(value).Download(configuration, false);
    else
      File(value).Read(configuration, 0);
  }
  configuration.Trim(" \t\n\r");
  Json parsed(configuration);
  JsonObject* root = parsed.Root ? parsed.Root->AsObject() : nullptr;
  if (!root) {
    SORREL_ERROR("Connection::LaunchAndConnect - Invalid JSON for config: %.*s\n",
                 configuration.Size, Chars(configuration));
    return false;
  }
  String version;
  if (JsonObject* runtime = root->AsObject("runtime"))
    if (JsonString* number = runtime->AsString("version"))
      version = number->Content;
  if (given && !PrepareLaunch(path, arguments, configuration, option))
    return false;
  int32_t id = 0;
  // A launcher that did not start shows as a runtime that is not found, and
  // one that listens already still connects.
  Process::Start(path, arguments, id);

  const Timer watch;
  if (!version.IsEmpty())
    Discover(version, Port);
  const Address address(Host, static_cast<uint16_t>(Port));
  for (;;) {
    if (watch.ElapsedMilliseconds() >= milliseconds)
      return false;
    Socket probe;
    if (probe.Connect(address)) {
      probe.Disconnect();
      return Connect(listener, String("file-token"));
    }
    Thread::Sleep(std::min(PROBE_PAUSE, watch.Remaining(milliseconds)));
  }
}

bool Connection::LaunchAndConnect(String& path, ConnectionListener* listener,
                                  int32_t milliseconds) {
  String arguments;
  String configuration(DEFAULT_CONFIGURATION);
  return LaunchAndConnect(path, arguments, configuration, listener, milliseconds);
}

} // namespace Corvane::Desktop
