#pragma once

// StreamEnumerator: cuts the bytes of a Reader into tokens at separator
// texts, an Enumerator (sorrel/system/enumerator.h) of String tokens.
//
//   StreamEnumerator lines(reader);
//   lines.Separators.Append(new Path("\r"));
//   lines.Separators.Append(new Path("\n"));
//   for (lines.First(); lines.Has(); lines.Move())
//     use(lines.Reference());
//
// Separators. The children of Separators, in the order they were appended,
// added before the first First; empty ones are passed over. A token runs
// up to the earliest separator in the rest of the stream (among separators
// found at the same place, the first appended) and the separator is part of
// no token, so two separators in a row give an empty token, present with no
// characters: a CR LF line end with CR and LF as separators gives the line,
// then an empty token. Without separators there are no tokens.
//
// Reading. The reader is read on demand, up to 256 bytes at a time, and is
// not owned. A separator found within the longest separator's length of the
// end of the bytes read waits for more of them: a longer separator may begin
// at or before it. The stream ends when the reader stops being readable or a read
// brings nothing; the bytes then left form the last token.
//
// Steps. First starts an enumeration at the first token not yet read, which
// becomes current with index 1; it does not rewind the reader, and bytes read
// ahead by an earlier enumeration are dropped. Move steps one token whatever
// the amount, backwards for a negative one. One token behind and one ahead
// are held, so one step back and forth again reads nothing; a step back
// beyond the token held writes "StreamEnumerator::Last - Method not
// supported.\n" and leaves no token current. Last is not supported: it writes
// "StreamEnumerator::Last - Method not implemented.\n" and answers false.

#include "sorrel/system/enumerator.h"
#include "sorrel/system/path.h"
#include "sorrel/system/stream.h"

namespace Sorrel::System {

class StreamEnumerator : public Enumerator<String> {
public:
  // Reads from the reader, which must outlive the enumerator.
  explicit StreamEnumerator(Reader& reader) : Source(&reader) {}
  StreamEnumerator(const StreamEnumerator&) = delete;
  StreamEnumerator& operator=(const StreamEnumerator&) = delete;
  ~StreamEnumerator() override = default;

  // The separator texts: the children appended to it (owned by it).
  Path Separators;

  // A token is current: one with characters, or an empty one.
  bool Has() override { return Item.Data != nullptr; }
  bool Move() override { return Move(1); }
  // One step forwards for a positive amount, backwards for a negative one;
  // nothing moves for 0, or before First.
  bool Move(int amount) override;
  bool First() override;
  bool Last() override;
  // The current token's index: 1 for the first token after First.
  int Index() override { return Position; }
  // The current token, a copy of its own; null when there is none.
  String* Pointer() override { return Has() ? &Item : nullptr; }
  // The current token; an assertion line and an empty String when there is
  // none.
  String& Reference() override;
  String& Current() override { return Reference(); }

  // The separator that ended the token read last, a view into the buffer
  // valid until the next step; empty when that token ended with the stream.
  const Substring& Separator() const { return Ending; }

private:
  // The next token of the stream, a view into the buffer; null when the
  // stream has ended or there are no separators.
  Substring ReadNext();
  // There is no going back in a stream: writes its line, answers null.
  Substring ReadPrevious();
  // The current token goes into `passed`; the next one in the direction is
  // the one `held`, or else is read.
  void Step(String& passed, String& held, bool forwards);
  // Reads up to 256 bytes onto the end of the buffer.
  void Fill();
  // The reader can still give bytes.
  bool IsReadable();

  Reader* Source;
  String Item;
  Substring Ending;
  // The bytes read and not yet cut into tokens, after the Consumed bytes of
  // the token read last and its separator.
  String Buffer;
  int Consumed = 0;
  // A block read brought nothing: the stream has ended.
  bool Exhausted = false;
  // 0 before First, then +1.
  int Direction = 0;
  int Position = 0;
  // Null when not held.
  String Ahead;
  String Behind;
};

} // namespace Sorrel::System
