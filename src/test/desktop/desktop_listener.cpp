/*
 * Reports status changes and stays silent about traffic, answering 1 to each read so that the
 * filters receive the text.
 */
#include "test/desktop/desktop_listener.h"

#include "sorrel/system/console.h"

using Sorrel::System::PrintOutput;
using Sorrel::System::String;

namespace Corvane::Test {

void DesktopListener::OnState(int32_t status) {
  PrintOutput("DesktopListener::OnState - state: %d\n", static_cast<int>(status));
}

int32_t DesktopListener::OnRead(const String&) { return 1; }

void DesktopListener::OnWrite(const String&) {}

} // namespace Corvane::Test
