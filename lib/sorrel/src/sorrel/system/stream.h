#pragma once

// Readers and writers: the two small interfaces that every byte source and
// byte sink speaks (files, sockets, configuration and persistence streams,
// formatted output), and Stream, which joins them with a position.
//
// Each interface has one abstract block primitive and one abstract test, and
// builds the rest on them: reading into a Sequence or a growing String,
// writing a String or Sequence, one character, and the pumps that copy
// everything from a reader to a writer.
//
// Counts. Every Read and Write answers the number of bytes it moved, 0 at
// the end of the data or on failure. A block primitive never answers more
// than it was asked for. Misuse (a negative amount, a sequence without
// data) writes an assertion or error line and answers 0.
//
// Name hiding. A class that overrides one form of Read or Write hides the
// others; it brings them back with `using Reader::Read;` and
// `using Writer::Write;` (or `using Stream::Read;` and so on). A class that
// is both a String and a Writer, such as StringStream, matches both
// Read(String&) and Read(Writer&): name the form with a cast.

namespace Sorrel::System {

class Sequence;
class String;
class Writer;

class Reader {
public:
  virtual ~Reader() = default;

  // True while more bytes can be read.
  virtual bool IsReadable() = 0;

  // The pump: copies from this reader into the writer, either `amount`
  // bytes (one read and one write) or, for an amount of 0, everything this
  // reader yields, in rounds of Read(String&, 0). Answers the bytes copied;
  // when the writer takes fewer bytes than were read, 0 after the line
  // "Reader::Read - Amount read and amount written differ.\n". A negative
  // amount asserts "amount >= 0" and answers 0.
  virtual int Read(Writer& writer, int amount);

  // The text of the String becomes what is read; answers its new Size and
  // leaves it terminated.
  //  - amount > 0: one block read of up to `amount` bytes, into the String's
  //    own buffer, which is enlarged first when it holds no more than that;
  //  - amount 0: everything until a block read gives nothing, into room of
  //    the String's capacity but never less than 8192 bytes (a String that
  //    owns a tiny buffer still reads in large blocks). The room grows by
  //    the String's growth fraction whenever it fills up while the reader
  //    is still readable, and the String then receives a copy of the text;
  //  - a negative amount asserts "amount >= 0" and answers 0.
  virtual int Read(String& string, int amount);

  // One block read of `amount` bytes (the sequence's Size for 0) into the
  // sequence's existing characters; the sequence's Size stays. Without data:
  // "Reader::Read - Sequence was null.\n" and 0; an amount above Size:
  // "Reader::Read - Amount is greater than the sequence size.\n" and 0; a
  // negative amount asserts "amount >= 0" and answers 0.
  virtual int Read(Sequence& sequence, int amount);

  // The block primitive: copies up to `size` bytes to data; answers the
  // number copied, 0 at the end or on failure.
  virtual int Read(char* data, int size) = 0;

  // A block read of one byte into the character.
  virtual int Read(char& character);
};

class Writer {
public:
  virtual ~Writer() = default;

  // True while bytes can be written.
  virtual bool IsWriteable() = 0;

  // The pump in the other direction: reads from the reader and writes into
  // this writer, as Reader::Read(Writer&, amount) does; the line when the
  // counts differ is "Write::Write - Amount read and amount written
  // differ.\n".
  virtual int Write(Reader& reader, int amount);

  // One block write of the String's first `amount` characters, or of all of
  // them for an amount of 0 or above Size. A negative amount asserts
  // "amount >= 0" and answers 0.
  virtual int Write(const String& string, int amount);

  // One block write of `amount` characters of the sequence (all of them for
  // 0). Without data: "Writer::Write - Sequence was null.\n" and 0; an
  // amount above Size: "Writer::Write - Amount is greater than the sequence
  // size.\n" and 0; a negative amount asserts "amount >= 0" and answers 0.
  virtual int Write(const Sequence& sequence, int amount);

  // The block primitive: takes up to `size` bytes from data; answers how
  // many it took.
  virtual int Write(const char* data, int size) = 0;

  // A block write of the one character.
  virtual int Write(char character);
};

// A Reader and a Writer with a position: the bytes moved through the stream
// so far, or the position a Seek set. The block primitives and the two tests
// stay abstract.
class Stream : public Reader, public Writer {
public:
  // 0 at construction. It counts modulo 2^32: a stream that has moved more
  // than 2 GiB wraps round, and differences of positions stay right.
  int Position = 0;

  Stream() = default;
  ~Stream() override = default;

  // Moves to `position` counted from the start (origin below 0), from the
  // current position (origin 0) or from the end (origin above 0); answers
  // the position reached. The base class cannot seek and answers 0.
  virtual int Seek(int position, int origin);
  // True when Seek can reach any position; the base class answers true.
  virtual bool IsRandom() const;
  // True when the stream can only go forwards: the negation of IsRandom.
  virtual bool IsSequential() const;

protected:
  // Adds the amount (negative to take bytes back) to Position, wrapping
  // round as said there.
  void Advance(int amount);
};

// A Stream over another Stream that counts the bytes passing through it in
// its own Position. The wrapped stream is not owned and must outlive the
// adapter (or be replaced first).
class StreamAdapter : public Stream {
public:
  // No wrapped stream yet: tests answer false, reads, writes and seeks move
  // nothing, until a derived class sets Wrapped.
  StreamAdapter() = default;
  explicit StreamAdapter(Stream& wrapped) : Wrapped(&wrapped) {}
  ~StreamAdapter() override = default;

  using Stream::Read;
  using Stream::Write;

  // The wrapped stream's tests.
  bool IsReadable() override;
  bool IsWriteable() override;
  // Through the wrapped stream; the count moved is added to Position.
  int Read(char* data, int size) override;
  int Write(const char* data, int size) override;
  // When the wrapped stream is random, Position becomes the answer of its
  // Seek; answers Position.
  int Seek(int position, int origin) override;
  // The wrapped stream's: an adapter can seek only as far as what it wraps.
  bool IsRandom() const override;

protected:
  Stream* Wrapped = nullptr;
};

} // namespace Sorrel::System
