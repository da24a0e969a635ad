#include "sorrel/platform/process.h"

#include "sorrel/platform/callback_thread.h"
#include "sorrel/platform/native/native_process.h"

#include <cerrno>
#include <cstddef>
#include <memory>

namespace Sorrel::System {

using Platform::Native::NativeText;

namespace {

bool IsBlank(char character) { return character == ' ' || character == '\t'; }

size_t SizeOf(const Sequence& text) { return text.Size > 0 ? static_cast<size_t>(text.Size) : 0; }

NativeText TextOf(const Sequence& text) { return {text.Data, SizeOf(text)}; }

// The reaper's body: its context carries the process id.
void Reap(CallbackThread* thread) {
  const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(thread->Context));
  int32_t code = 0;
  // A host that reaps its own children may have taken this one already;
  // the wait then just ends, and so does the thread.
  static_cast<void>(Platform::Native::NativeProcessWait(id, code));
}

// The value of the environment variable of that name into `value`; false
// when it is not set (or cannot be, as an empty name).
bool Variable(const char* name, int size, String& value) {
  // Room for a usual value first, then as much as the environment asks for
  // (it may change between two reads).
  size_t room = 260;
  for (;;) {
    value.Resize(static_cast<int>(room));
    size_t length = 0;
    const int error = Platform::Native::NativeEnvironmentRead(
        name, static_cast<size_t>(size), value.Data, room + 1, length);
    if (error == 0) {
      value.Resize(static_cast<int>(length));
      return true;
    }
    if (error != ERANGE)
      return false;
    room = length;
  }
}

} // namespace

Structure::Array<String> Process::Split(const Sequence& line) {
  Structure::Array<String> arguments;
  const char* const text = line.Data;
  const int size = line.Size;
  int index = 0;
  for (;;) {
    while (index < size && IsBlank(text[index]))
      ++index;
    if (index >= size)
      return arguments;
    String argument;
    bool quoted = false;
    while (index < size && (quoted || !IsBlank(text[index]))) {
      const char character = text[index];
      if (character == '"') {
        quoted = !quoted;
        ++index;
      } else if (character == '\\') {
        int run = 0;
        while (index < size && text[index] == '\\') {
          ++run;
          ++index;
        }
        const bool beforeQuote = index < size && text[index] == '"';
        for (int count = beforeQuote ? run / 2 : run; count > 0; --count)
          argument.Append('\\');
        // An odd run makes the quote literal; an even one leaves it to group.
        if (beforeQuote && run % 2 == 1) {
          argument.Append('"');
          ++index;
        }
      } else {
        argument.Append(character);
        ++index;
      }
    }
    arguments.Append(argument);
  }
}

int Process::Start(const Sequence& path, const Sequence& arguments, int32_t& id) {
  const Structure::Array<String> words = Split(arguments);
  const size_t count = static_cast<size_t>(words.Size) + 1;
  const std::unique_ptr<NativeText[]> vector(new NativeText[count]);
  vector[0] = TextOf(path);
  for (int index = 0; index < words.Size; ++index)
    vector[static_cast<size_t>(index) + 1] = TextOf(words.Data[index]);
  const int error =
      Platform::Native::NativeProcessStart(path.Data, SizeOf(path), vector.get(), count, id);
  if (error == 0)
    CallbackThread::Create(&Reap, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
  return error;
}

String& Process::Expand(String& text) {
  const int size = text.Size;
  int open = text.IndexOf(0, '%');
  if (open < 0)
    return text;
  String expanded(text, 0, open);
  String value;
  while (open >= 0) {
    const int close = text.IndexOf(open + 1, '%');
    if (close < 0) {
      expanded.Append(text.Data + open, size - open);
      break;
    }
    if (Variable(text.Data + open + 1, close - open - 1, value))
      expanded.Append(value);
    else
      expanded.Append(text.Data + open, close + 1 - open);
    const int from = close + 1;
    open = text.IndexOf(from, '%');
    expanded.Append(text.Data + from, (open < 0 ? size : open) - from);
  }
  text = std::move(expanded);
  return text;
}

} // namespace Sorrel::System
