#pragma once

#include "sorrel/system/string.h"

#include <string>

namespace Sorrel::Test {

// The characters of a text as a std::string; empty without Data.
std::string Text(const System::Sequence& sequence);

// Expects an owned String terminated behind its characters.
void ExpectTerminated(const System::String& string);

} // namespace Sorrel::Test
