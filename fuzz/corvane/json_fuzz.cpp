// Feeds any bytes to the JSON parser and to the envelope reader above it.
// Besides the sanitizers' findings it stops on four broken promises: the
// check without a tree must agree with the parse, so must the members read
// without a tree, a parsed tree must print as JSON that reads back and
// prints the same, and a message read must be JSON or empty.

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

  // Members read without a tree are the tree's members, printed.
  Corvane::JsonParser::Member members[8];
  const int count = Corvane::JsonParser::Printed(text, members, 8);
  if (count >= 0) {
    Corvane::JsonObject* root = document.Root ? document.Root->AsObject() : nullptr;
    if (!root || root->Members.Count != count)
      std::abort();
    for (int i = 0; i < count; ++i) {
      const String name(members[i].Name, members[i].NameSize);
      Corvane::JsonValue* value = (*root)[name.Print()];
      if (!value || !value->Print().Equals(members[i].Value, members[i].ValueSize))
        std::abort();
    }
  }

  Message message(text);
  if (!message.IsEmpty() && !Json(message).Root)
    std::abort();
  return 0;
}
