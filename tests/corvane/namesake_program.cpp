// A C++ host of the C interface whose own classes and functions carry the
// names of the library's internal ones: a TaskManager with DestroyAll, a
// SubscriberAdapter and a ConsumerAdapter with virtual functions, a
// ProviderHandle, and a function of the class interface's namespaces,
// Sorrel::System::PrintOutput. Each counts its calls.
//
// It makes one call of each itself, then drives the library as the C
// programs beside it do: it connects to a stand-in runtime (its port is the
// argument), hears a bus message, registers a window event, hears the
// acknowledgement of a window action and destroys everything. The library
// must reach its own definitions all along, never the host's: the host's
// counts stay at its own one call each. Exits 0 when every check held, and
// names what failed on the error stream otherwise.

#include "corvane/corvane.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Calls of the host's namesakes, by whoever made them.
struct NamesakeCalls {
  std::atomic<int> DestroyAll{0};
  std::atomic<int> SubscriberMessage{0};
  std::atomic<int> SubscriberDestroyed{0};
  std::atomic<int> ConsumerRegister{0};
  std::atomic<int> ConsumerDestroyed{0};
  std::atomic<int> ProviderDestroyed{0};
  std::atomic<int> PrintOutput{0};
};

NamesakeCalls namesakes;

} // namespace

// The host's own classes. Their members only count, so that a library that
// reached one of them with an object of its own would be seen, not crash.

struct TaskManager {
  void DestroyAll();
};

void TaskManager::DestroyAll() { ++namesakes.DestroyAll; }

class SubscriberAdapter {
public:
  virtual ~SubscriberAdapter();
  virtual void OnSubscriberAdded(const char* topic);
  virtual void OnSubscriberRemoved(const char* topic);
  virtual void OnMessage(const char* message);
};

SubscriberAdapter::~SubscriberAdapter() { ++namesakes.SubscriberDestroyed; }
void SubscriberAdapter::OnSubscriberAdded(const char*) {}
void SubscriberAdapter::OnSubscriberRemoved(const char*) {}
void SubscriberAdapter::OnMessage(const char*) { ++namesakes.SubscriberMessage; }

class ConsumerAdapter {
public:
  virtual ~ConsumerAdapter();
  virtual void OnRegister(int type);
  virtual void OnUnregister(int type);
};

ConsumerAdapter::~ConsumerAdapter() { ++namesakes.ConsumerDestroyed; }
void ConsumerAdapter::OnRegister(int) { ++namesakes.ConsumerRegister; }
void ConsumerAdapter::OnUnregister(int) {}

struct ProviderHandle {
  ~ProviderHandle();
};

ProviderHandle::~ProviderHandle() { ++namesakes.ProviderDestroyed; }

// Exported by the library too; the library prints its lines with its own.
namespace Sorrel::System {
int PrintOutput(const char* format, ...);
} // namespace Sorrel::System

int Sorrel::System::PrintOutput(const char*, ...) {
  ++namesakes.PrintOutput;
  return 0;
}

namespace {

// What the library's callbacks told. The status function runs on the
// authorisation thread, the others on this one, which polls.
struct Told {
  std::atomic<int> Status{0};
  int Messages = 0;
  int Registered = 0;
  int Done = 0;
  int DoneFlags = 0;
};

Told told;

int OnStatus(corvane_conn*, int status) {
  if (status == CORVANE_CONN_READY || status == CORVANE_CONN_ERROR)
    told.Status = status;
  return 0;
}

int OnMessage(void* context, const char* uuid, const char* topic, const char* message,
              int length) {
  if (context == &told && std::strcmp(uuid, "grid") == 0 && std::strcmp(topic, "onSelect") == 0 &&
      length == 4 && std::memcmp(message, "\"hi\"", 4) == 0)
    ++told.Messages;
  return 0;
}

int OnRegistered(corvane_event* event, const char*, int type, const char*, const char*, int flag) {
  if (corvane_event_context(event) == &told && type == WINDOW_MAXIMIZED && flag == 0)
    ++told.Registered;
  return 0;
}

int OnDone(corvane_task* task, int flags, int64_t, int64_t, const char*, int) {
  if (corvane_task_context(task) == &told) {
    ++told.Done;
    told.DoneFlags = flags;
  }
  return 0;
}

// Polls the connection until `done` answers true, for ten seconds at most.
template <typename Condition> bool PollUntil(corvane_conn* conn, Condition done) {
  const std::time_t deadline = std::time(nullptr) + 10;
  while (!done() && std::time(nullptr) < deadline)
    corvane_conn_poll(conn);
  return done();
}

// The host's one call of each namesake.
void CallTheNamesakes() {
  TaskManager manager;
  manager.DestroyAll();
  SubscriberAdapter* subscriber = new SubscriberAdapter;
  subscriber->OnMessage("own");
  delete subscriber;
  ConsumerAdapter* consumer = new ConsumerAdapter;
  consumer->OnRegister(0);
  delete consumer;
  { ProviderHandle handle; }
  Sorrel::System::PrintOutput("own\n");
}

// Connects, hears a bus message, registers a window event, hears a window
// action's acknowledgement and destroys everything: null, or what failed.
const char* Drive(int port) {
  corvane_conn* conn = corvane_conn_create("cpp-namesake", nullptr, port, nullptr);
  corvane_conn_status(conn, OnStatus);
  corvane_conn_connect(conn);
  if (!PollUntil(conn, [] { return told.Status != 0; }) || told.Status != CORVANE_CONN_READY)
    return "the connection did not become READY";

  // The runtime answers the subscription with a message on its topic.
  corvane_bus* bus = corvane_bus_create(conn, &told);
  corvane_bus_subscribe(bus, "grid", "onSelect", OnMessage);
  if (!PollUntil(conn, [] { return told.Messages > 0; }) || told.Messages != 1)
    return "the bus message did not arrive once";

  corvane_win* win = corvane_win_create(conn, "app-uuid", "main");
  corvane_event* event = corvane_event_create(corvane_win_events(win), &told);
  corvane_event_listen(event, OnRegistered);
  corvane_event_register(event, WINDOW_MAXIMIZED);
  if (!PollUntil(conn, [] { return told.Registered > 0; }) || told.Registered != 1)
    return "the window event's registration was not told once";

  corvane_task* function = corvane_task_create_ack(OnDone, &told);
  corvane_task* maximize = corvane_win_maximize(win, function);
  corvane_task_async(maximize);
  if (!PollUntil(conn, [] { return told.Done > 0; }) || told.Done != 1 ||
      told.DoneFlags != (CORVANE_ACK_ACTION | CORVANE_ACK_SUCCESS))
    return "the window action's success was not told once";

  corvane_task_destroy(maximize);
  corvane_task_destroy(function);
  corvane_win_destroy(win);
  corvane_event_destroy(event);
  corvane_bus_destroy(bus);
  corvane_conn_destroy(conn);
  return nullptr;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: namesake_program PORT\n");
    return 2;
  }
  CallTheNamesakes();
  int failures = 0;
  if (const char* failure = Drive(std::atoi(argv[1]))) {
    std::fprintf(stderr, "namesake_program: %s\n", failure);
    ++failures;
  }

  const struct {
    const char* Name;
    int Calls;
  } counts[] = {
      {"TaskManager::DestroyAll", namesakes.DestroyAll},
      {"SubscriberAdapter::OnMessage", namesakes.SubscriberMessage},
      {"SubscriberAdapter::~SubscriberAdapter", namesakes.SubscriberDestroyed},
      {"ConsumerAdapter::OnRegister", namesakes.ConsumerRegister},
      {"ConsumerAdapter::~ConsumerAdapter", namesakes.ConsumerDestroyed},
      {"ProviderHandle::~ProviderHandle", namesakes.ProviderDestroyed},
      {"Sorrel::System::PrintOutput", namesakes.PrintOutput},
  };
  for (const auto& count : counts)
    if (count.Calls != 1) {
      std::fprintf(stderr, "namesake_program: the host's %s ran %d times, not once\n", count.Name,
                   count.Calls);
      ++failures;
    }
  return failures == 0 ? 0 : 1;
}
