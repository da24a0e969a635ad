#include "sorrel/system/regex.h"

#include "sorrel/system/parser.h"
#include "sorrel/system/regex_pattern.h"
#include "sorrel/system/regex_state.h"

namespace Sorrel::System {

namespace {

// `size` characters at `offset` of the text, without arithmetic on a null
// text.
Substring View(const char* data, int offset, int size) {
  return data == nullptr ? Substring() : Substring(data + offset, size);
}

} // namespace

void Matcher::Reset() { Matches.Destroy(); }

Regex::Regex(const char* data, int size) {
  Construct(data, size);
  Reset();
}

int Regex::Match(int limit, const char* data, int size) {
  Reset();
  RegexPattern pattern;
  pattern.Compile(Data, Data == nullptr ? 0 : Size, RegexOptions{});
  RegexState state;
  // Every match's start and end, then those of each group, before the list
  // is built: its storage is then allocated once, at its size.
  const int entries = pattern.HighestGroup() + 1;
  Structure::Array<int> spans;
  int count = 0;
  RegexResult result = pattern.Match(data, size, 0, &state);
  while (result.IsMatched()) {
    for (int group = 0; group < entries; ++group) {
      spans.Append(result.GroupStart(group));
      spans.Append(result.GroupEnd(group));
    }
    ++count;
    const int next = result.End() == result.Start() ? result.End() + 1 : result.End();
    if (next >= size || (limit > 0 && count >= limit))
      break;
    result = pattern.Match(data, size, next, &state);
  }
  if (count > 0)
    Matches.Reallocate(count);
  for (int index = 0; index < count; ++index) {
    Matches.Insert(Structure::Array<Substring>());
    Structure::Array<Substring>& match = Matches.Data[Matches.Size - 1];
    match.Reallocate(entries);
    const int* span = spans.Data + 2 * entries * index;
    // A group without capture is an empty Substring with no data.
    for (int group = 0; group < entries; ++group, span += 2)
      match.Append(span[0] < 0 ? Substring() : View(data, span[0], span[1] - span[0]));
  }
  return count;
}

int Sequence::Match(int index, const char* data, int size) const {
  Regex regex(data, size);
  return Match(index, regex);
}

int Sequence::Match(int index, Regex& regex) const {
  if (!Resolve(index))
    return -1;
  if (regex.Match(1, Data == nullptr ? nullptr : Data + index, Size - index) == 0)
    return -1;
  const Substring& match = regex.Matches.Data[0].Data[0];
  return match.Data == nullptr ? 0 : static_cast<int>(match.Data - Data);
}

String& String::Replace(int limit, Regex& regex, const char* replacement, int replacementSize) {
  const int found = regex.Match(limit > 0 ? limit + 1 : 0, Data, Size);
  const int used = limit > 0 && limit < found ? limit : found;
  // Offsets, not views: the text is rebuilt from its original characters, so
  // a group is read where it was found even when it lies inside an earlier,
  // already replaced match. Per match its entries, each an offset and a size.
  Structure::Array<int> spans;
  for (int index = 0; index < used; ++index) {
    const Structure::Array<Substring>& match = regex.Matches.Data[index];
    spans.Append(match.Size);
    for (int entry = 0; entry < match.Size; ++entry) {
      const Substring& piece = match.Data[entry];
      spans.Append(piece.Data == nullptr ? 0 : static_cast<int>(piece.Data - Data));
      spans.Append(piece.Data == nullptr ? 0 : piece.Size);
    }
  }
  regex.Reset();
  if (used == 0)
    return *this;
  if (replacement == nullptr || replacementSize < 0)
    replacementSize = 0;
  String result;
  const auto copy = [this, &result](int offset, int size) {
    if (size > 0)
      result.Append(Data + offset, size);
  };
  int copied = 0;
  for (int index = 0, at = 0; index < used; ++index) {
    const int entries = spans.Data[at];
    const int* span = spans.Data + at + 1;
    at += 1 + 2 * entries;
    copy(copied, span[0] - copied);
    StringParser parser(replacement, replacementSize);
    while (!parser.Eof()) {
      if (parser.ParseUntil("\\", 1))
        result.Append(parser.Marked);
      if (!parser.Next() || !parser.ParseDigits())
        continue;
      const int64_t group = parser.Marked.Integer();
      if (group > 0 && group < entries)
        copy(span[2 * group], span[2 * group + 1]);
      else
        result.Append(parser.Marked);
    }
    copied = span[0] + span[1];
  }
  copy(copied, Size - copied);
  return Construct(result);
}

} // namespace Sorrel::System
