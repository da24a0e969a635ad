#include "sorrel/system/arguments.h"

#include "sorrel/system/console.h"
#include "sorrel/system/parser.h"
#include "sorrel/system/path_enumerator.h"

namespace Sorrel::System {

namespace {

// The tokens' separators are passed with Next, not Skip, so that the column
// of an error counts them.
void PassBlanks(Parser& parser) {
  while (parser.IsWhitespace())
    parser.Next();
}

// Passes a run of characters up to white space or the end; its end.
int PassRun(Parser& parser) {
  while (!parser.Eof() && !parser.IsWhitespace())
    parser.Next();
  return parser.Position();
}

// A new sub-path of the parent over (data, size); it stays inactive for a
// size of 0.
Path* AppendOver(Path& parent, const char* data, int size) {
  auto* path = new Path;
  parent.Append(path);
  path->Assign(data, size);
  return path;
}

} // namespace

Arguments::Arguments(int count, char** vector) {
  String line;
  for (int index = 0; index < count; ++index) {
    line.Append(vector[index]);
    line.Append(' ');
  }
  Construct(line);
}

bool Arguments::Construct(const char* data, int size) {
  Clear(false);
  String::Construct(data, size);
  StringParser parser(Data, Size);
  while (!parser.Eof()) {
    const int start = parser.Position();
    if (!parser.Is('-')) {
      const int end = PassRun(parser);
      if (end > start)
        AppendOver(*this, Data + start, end - start);
    } else {
      parser.Next();
      if (parser.Is('-'))
        parser.Next();
      const int name = parser.Position();
      if (!parser.SkipAlpha() || !(parser.Eof() || parser.IsWhitespace())) {
        Clear(false);
        SORREL_ERROR("Arguments::Construct - Invalid token in arguments at column %d.", parser.Column());
        return false;
      }
      const int nameEnd = parser.Position();
      PassBlanks(parser);
      const int value = parser.Position();
      const int valueEnd = parser.Is('-') ? value : PassRun(parser);
      Path* option = AppendOver(*this, Data + start, (valueEnd > value ? valueEnd : nameEnd) - start);
      AppendOver(*option, Data + name, nameEnd - name);
      AppendOver(*option, Data + value, valueEnd - value);
    }
    PassBlanks(parser);
  }
  return true;
}

Path* Arguments::Find(const char* name, bool caseless) {
  return Find(name, Length(name), caseless);
}

Path* Arguments::Find(const char* data, int size, bool caseless) {
  PathEnumerator nodes(*this);
  for (nodes.First(); nodes.Has(); nodes.Move()) {
    Path* node = nodes.Pointer();
    if (node->Count() == 2) {
      if (node->First()->Equals(data, size, caseless))
        return node->Last();
    } else if (node->Equals(data, size, caseless)) {
      return node;
    }
  }
  return nullptr;
}

} // namespace Sorrel::System
