#include "sorrel/system/configuration.h"

#include "sorrel/system/console.h"
#include "sorrel/system/file_stream.h"
#include "sorrel/system/stream_enumerator.h"

namespace Sorrel::System {

using Structure::Iterand;

namespace {

bool IsComment(Parser& parser) {
  return parser.IsAny("#!;") || parser.Is("//");
}

// Passes characters up to one of the set or the end; the text passed, a view
// into the parser's text.
Substring TextUntil(Parser& parser, const char* set) {
  const char* start = parser.Current();
  int size = 0;
  for (; !parser.Eof() && !parser.IsAny(set); parser.Next())
    ++size;
  return Substring(start, size);
}

// Spaces and tabs: the blanks around "=" that never reach the next line.
void PassBlanks(Parser& parser) {
  while (parser.IsAny(" \t"))
    parser.Next();
}

// A value between two apostrophes or two double quotes, without them.
Substring Unquoted(const Substring& value) {
  if (value.Size >= 2 && (value.Data[0] == '\'' || value.Data[0] == '"') &&
      value.Data[value.Size - 1] == value.Data[0])
    return Substring(value.Data + 1, value.Size - 2);
  return value;
}

// The value an entry holds for its name once the pair is inserted: the one
// inserted, or the one the map already held.
String* Insert(Properties& properties, const Substring& name, const Substring& value) {
  auto entry = properties.Entries.Insert(String(name), String(value));
  return &entry.Reference().Value.Value();
}

// The line count of a file cut at "\r" and at "\n": every separator ends a
// line, except an LF that ends the empty piece after a CR.
class LineCount {
public:
  int Line = 0;

  // After the piece that the separator ended.
  void Passed(const String& piece, const Substring& separator) {
    const bool linefeed = separator.Equals("\n", 1);
    if (!separator.IsEmpty() && !(linefeed && AfterReturn && piece.IsEmpty()))
      ++Line;
    AfterReturn = separator.Equals("\r", 1);
  }

private:
  bool AfterReturn = false;
};

} // namespace

// ConfigurationParser

void ConfigurationParser::Load(Properties& properties) {
  while (!Eof()) {
    SkipWhitespace();
    if (Is('[')) {
      Next();
      const Substring name = TextUntil(*this, "]\r\n");
      if (Is(']')) {
        properties.Construct(name);
        Next();
      } else {
        SORREL_ERROR("ConfigurationParser::Load - ParseSection \"]\" after section name, line %d column %d\n",
                     Line(), Column());
        SkipLine();
      }
    }
    ParseProperties(properties);
  }
}

bool ConfigurationParser::ParseProperties(Properties& properties) {
  String* continued = nullptr;
  while (SkipWhitespace(), !Eof()) {
    if (Is('['))
      return true;
    if (continued) {
      continued->Append(TextUntil(*this, "\\\r\n"));
      if (Is('\\'))
        Next();
      else
        continued = nullptr;
      continue;
    }
    if (IsComment(*this)) {
      SkipLine();
      continue;
    }
    const Substring name = TextUntil(*this, " \t\r\n=");
    PassBlanks(*this);
    if (!Is('=')) {
      SORREL_ERROR("ConfigurationParser::ParseProperties - Missing \"=\" after attribute name, line %d column %d\n",
                   Line(), Column());
      continue;
    }
    Next();
    PassBlanks(*this);
    String* value = Insert(properties, name, Unquoted(TextUntil(*this, "\\\r\n")));
    if (Is('\\')) {
      continued = value;
      Next();
    }
  }
  return false;
}

// Configuration

Configuration::~Configuration() { Sections.Destroy(); }

bool Configuration::Load(const char* name, int size) {
  FileStream stream(name, size);
  if (!stream.IsReadable())
    return false;
  // The sections join the configuration once the whole file is read: a
  // file that a failing read cut short is no configuration.
  Configuration read;
  StreamEnumerator lines(stream);
  lines.Separators.Append(new Path("\r"));
  lines.Separators.Append(new Path("\n"));
  Properties* section = nullptr;
  String* continued = nullptr;
  LineCount count;
  for (lines.First(); lines.Has(); lines.Move()) {
    const String& line = lines.Reference();
    StringParser parser(line);
    parser.SkipWhitespace();
    if (continued) {
      continued->Append(TextUntil(parser, "\\"));
      if (!parser.Is('\\'))
        continued = nullptr;
    } else if (parser.Is('[')) {
      parser.Next();
      const Substring title = TextUntil(parser, "]");
      if (parser.Is(']')) {
        if (section)
          read.Sections.Append(section);
        section = new Properties;
        section->Construct(title);
      } else {
        SORREL_ERROR("Properties::Load - Missing \"]\" after section name, line %d column %d\n", count.Line,
                     parser.Position());
      }
    } else if (!parser.Eof() && !IsComment(parser)) {
      const Substring key = TextUntil(parser, " \t\r\n=");
      if (parser.Is('=')) {
        parser.Next();
        if (!section)
          section = new Properties;
        String* value = Insert(*section, key, TextUntil(parser, "\\"));
        if (parser.Is('\\'))
          continued = value;
      } else {
        SORREL_ERROR("Configuration::Load - Missing \"=\" after attribute name, line %d column %d\n", count.Line,
                     parser.Position());
      }
    }
    count.Passed(line, lines.Separator());
  }
  if (section)
    read.Sections.Append(section);
  if (stream.Target.HasError()) {
    SORREL_ERROR("Configuration::Load - Could not read file. \"%.*s\".\n", name ? size : 0, name ? name : "");
    return false;
  }
  for (Iterand<Properties*> entry = read.Sections.Forward(); entry; entry.Next())
    Sections.Append(entry.Reference());
  read.Sections.Clear();
  return true;
}

void Configuration::LoadProperties(File& file, Properties& properties) {
  String text;
  file.Read(text, 0);
  ConfigurationParser parser(text);
  while (parser.ParseProperties(properties))
    parser.SkipLine();
}

} // namespace Sorrel::System
