#pragma once

// Application: one application of the runtime, as an event provider on a
// connection, and the options an application is described by.
//
//   Application application(&connection, String("app-uuid"));
//   application.Register(&consumer, application.EventIndex(String("crashed")));
//
// Events are subscribed under the topic "application", with the
// application's uuid and an empty name (DesktopProvider); every payload it
// sends carries "uuid". The options are filled with their defaults and kept
// for callers; nothing here reads or sends them. As for Window: it may be
// made and destroyed while the listen thread runs, and destroying it sends
// nothing.

#include "corvane/desktop_provider.h"

#include "sorrel/system/string.h"

#include <cstdint>

namespace Corvane::Desktop {

// How a window of an application looks and behaves when the runtime makes
// it; sizes and positions in pixels, -1 for no limit.
struct WindowOptions {
  Sorrel::System::String Name;
  Sorrel::System::String Icon;
  bool AlwaysOnTop = false;
  bool DefaultCentered = false;
  bool Frameless = false;
  bool Hidden = false;
  int32_t DefaultLeft = 0;
  int32_t DefaultTop = 0;
  bool Maximized = false;
  int32_t DefaultHeight = 500;
  int32_t DefaultWidth = 800;
  int32_t MinHeight = 100;
  int32_t MinWidth = 100;
  bool Minimized = false;
  bool Resizable = true;
  bool ContextMenu = false;
  int32_t MaxHeight = -1;
  int32_t MaxWidth = -1;
  int32_t CornerHeight = 0;
  int32_t CornerWidth = 0;
  bool Maximizable = true;
  bool Minimizable = true;
  double Opacity = 1.0;
  bool TaskbarIcon = true;
  int32_t ResizeEdge = 4;
  int32_t ResizeCorner = 2;
  bool WaitForPage = false;
  Sorrel::System::String TaskbarGroup;
  Sorrel::System::String State{"normal"};
  Sorrel::System::String Url{"about:blank"};
};

// An application as the runtime is asked to start it, with its main
// window's options.
struct ApplicationOptions {
  Sorrel::System::String Name;
  Sorrel::System::String Uuid;
  Sorrel::System::String Url;
  Sorrel::System::String Icon;
  Sorrel::System::String Description;
  bool Persistent = false;
  WindowOptions MainWindow;
};

class Application final : public DesktopProvider {
public:
  // Joins the connection's filters as its last step, so no receive step
  // reaches it before it is whole; the connection must outlive it. The
  // name stays empty.
  Application(Desktop::Connection* connection, const Sorrel::System::String& uuid);
  // Leaves the connection's filters first, once a receive step on another
  // thread has ended, so no step reaches a provider that is partly gone.
  ~Application() override;

  using Events::Send;
  // Sets "uuid" in the payload, then sends.
  int32_t Send(const Sorrel::System::String& action, Payload& payload,
               RequestRecorder* recorder) override;

  ApplicationOptions Options;
};

} // namespace Corvane::Desktop
