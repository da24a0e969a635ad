#pragma once

// An event provider that sends nothing: it records each request (action and
// payload text), numbers it as a connection would (its own count, from 1,
// told to the sender's recorder) and answers that id, as if the runtime had
// it. Tests then feed the runtime's answers to OnMessage themselves; given a
// connection, it joins its filters as a provider of one's own does (see
// Events), so a receive step reaches it too. And
// Hearing, a consumer and observer that records what it hears. Header only:
// they are the adapter's, so they stay out of the support library that
// Sorrel's own tests link.
//
//   Connection connection(String("app"), String(), 0);  // never connected
//   RecordingProvider provider(&connection);
//   Task task;
//   provider.Request(task, String("restore-window"), Task());
//   task.Async();                              // provider.Sent: restore-window
//   provider.Ack(1, R"({"success":true})");    // completes it

#include "corvane/events.h"

#include "support/text.h"

#include <mutex>
#include <string>
#include <vector>

namespace Corvane::Test {

class RecordingProvider final : public Desktop::EventsProvider {
public:
  struct Sending {
    std::string Action;
    std::string Payload;
    int32_t Id;
  };

  // Without a connection: sends nothing.
  RecordingProvider() = default;
  explicit RecordingProvider(Desktop::Connection* connection) : EventsProvider(connection) {
    Attach();
  }
  ~RecordingProvider() override { Detach(); }

  using Events::Send;
  // Records the request under the next id; 0 (nothing sent, no id taken)
  // while Refuse is set.
  int32_t Send(const Sorrel::System::String& action, Desktop::Payload& payload,
               Desktop::RequestRecorder* recorder) override {
    if (Refuse || !payload.Construct())
      return 0;
    std::lock_guard<std::mutex> hold(Guard);
    const int32_t id = static_cast<int32_t>(Requests.size()) + 1;
    if (recorder)
      recorder->Record(id);
    Requests.push_back({Sorrel::Test::Text(action), Sorrel::Test::Text(payload), id});
    return id;
  }

  std::vector<Sending> Sent() const {
    std::lock_guard<std::mutex> hold(Guard);
    return Requests;
  }
  std::vector<std::string> Actions() const {
    std::vector<std::string> actions;
    for (const Sending& request : Sent())
      actions.push_back(request.Action);
    return actions;
  }

  // Feeds the runtime's "ack" of the id with the payload text (JSON); the
  // filter's verdict.
  int32_t Ack(int64_t id, const std::string& payload) {
    return Feed(R"({"action":"ack","correlationId":)" + std::to_string(id) + R"(,"payload":)" +
                payload + "}");
  }
  int32_t Feed(const std::string& text) {
    Desktop::Message message{Sorrel::Test::Of(text)};
    return OnMessage(message);
  }

  // A table of three events.
  int32_t EventCount() override { return 3; }
  int32_t EventIndex(const Sorrel::System::String& name) override {
    for (int32_t index = 0; index < EventCount(); ++index)
      if (name.Is(EventName(index), true))
        return index;
    return -1;
  }
  const char* EventName(int32_t index) override {
    static const char* const names[] = {"closed", "shown", "hidden"};
    return index >= 0 && index < EventCount() ? names[index] : nullptr;
  }
  void Register(Desktop::EventConsumer* consumer, int32_t index) override {
    if (const char* name = EventName(index)) {
      Desktop::Payload payload;
      Subscribe(Of(name), payload, consumer);
    }
  }
  void Unregister(Desktop::EventConsumer* consumer, int32_t index) override {
    if (const char* name = EventName(index)) {
      Desktop::Payload payload;
      Unsubscribe(Of(name), payload, consumer);
    }
  }
  // The event of the name for the window "w" of the application "a".
  static Desktop::Event Of(const char* name) {
    using Sorrel::System::String;
    return Desktop::Event(String("window"), String(name), String("a"), String("w"));
  }

  bool Refuse = false;

private:
  mutable std::mutex Guard;
  std::vector<Sending> Requests;
};

// Records what it hears, as lines: "register <key>", "unregister <key>",
// "event <key> <payload>".
struct Hearing : Desktop::EventConsumer, Desktop::EventObserver {
  std::vector<std::string> Heard;
  void OnRegister(const Desktop::Event& event) override {
    Heard.push_back("register " + Sorrel::Test::Text(event.Key()));
  }
  void OnUnregister(const Desktop::Event& event) override {
    Heard.push_back("unregister " + Sorrel::Test::Text(event.Key()));
  }
  void OnEvent(const Desktop::Event& event, const Sorrel::System::Sequence& payload) override {
    Heard.push_back("event " + Sorrel::Test::Text(event.Key()) + " " + Sorrel::Test::Text(payload));
  }
};

} // namespace Corvane::Test
