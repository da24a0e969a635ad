// Reads arbitrary bytes as configuration text: once with sections into one
// Properties, once as property lines from the start, then reads every entry.
// Every reading must end (run with a short -timeout), and AddressSanitizer
// checks that no name or value is cut from outside the text, which is a
// heap copy of the input so that a read past its buffer is reported.

#include "sorrel/system/configuration.h"

#include <cstddef>
#include <cstdint>

using namespace Sorrel::System;

namespace {

unsigned Touch(Properties& properties) {
  unsigned sum = 0;
  for (auto entry = properties.Entries.Forward(); entry; entry.Next())
    for (const String* text : {&entry.Reference().Key.Value(), &entry.Reference().Value.Value()})
      for (int index = 0; index < text->Size; ++index)
        sum += static_cast<unsigned char>(text->Data[index]);
  return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const String text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  Properties sections;
  ConfigurationParser(text).Load(sections);
  Properties lines;
  ConfigurationParser parser(text);
  while (parser.ParseProperties(lines))
    parser.SkipLine();
  volatile unsigned sum = Touch(sections) + Touch(lines);
  (void)sum;
  return 0;
}
