#pragma once

namespace Sorrel::Test {

// The threads the process has at this moment. A joined thread may linger in
// the count for a moment after its join returned: compare with
// Sorrel::Test::Eventually. A sanitizer's runtime may add a thread of its own
// when the process starts its first.
int ThreadCount();

// The processor time used by every thread of the process so far, in
// seconds.
double ProcessorSeconds();

} // namespace Sorrel::Test
