#pragma once

// The debugger of the calling process, on Linux. Nothing here knows Sorrel's
// types.

namespace Sorrel::Platform::Native {

// True when a debugger (any tracer) is attached to the process.
bool NativeDebuggerAttached();

// Stops in the attached debugger, as at a breakpoint; does nothing without
// one.
void NativeDebuggerBreak();

} // namespace Sorrel::Platform::Native
