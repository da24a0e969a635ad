// Feeds any bytes to the JSON parser and to the envelope reader above it.
// Besides the sanitizers' findings it stops on three broken promises: the
// check without a tree must agree with the parse, a parsed tree must print
// as JSON that reads back and prints the same, and a message read must be
// JSON or empty.

#include "corvane/json.h"
#include "corvane/json_parser.h"
#include "corvane/message.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using Corvane::Json;
using Corvane::Desktop::Message;
using Sorrel::System::String;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX)
    return 0;
  const String text(reinterpret_cast<const char*>(data), static_cast<int>(size));

  Json document(text);
  if (Corvane::JsonParser::Accepts(text) != (document.Root != nullptr))
    std::abort();
  if (document.Root) {
    const String printed(document.Root->Print());
    Json again(printed);
    if (!again.Root || !again.Root->Print().Equals(printed.Data, printed.Size))
      std::abort();
  }

  Message message(text);
  if (!message.IsEmpty() && !Json(message).Root)
    std::abort();
  return 0;
}
