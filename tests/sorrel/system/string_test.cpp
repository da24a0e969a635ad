/*
 * Exercises the storage rules of the string types: who owns a buffer, when it grows, moves or is
 * handed over, and which calls are refused. The tests read Data, Size and Allocated directly;
 * Allocated 0 with Data set marks text that is only referred to and has to be copied before it is
 * changed. Tests of refused calls set up ConsoleCounts and ErrorCapture before the call, then
 * check the report and that the string kept its state. Comparing Data before and after a call
 * tells a reused buffer from a copy.
 */
#include "sorrel/system/string.h"

#include "sorrel/system/token.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::ExpectTerminated;
using Sorrel::Test::Text;

// Storage

TEST(String, GrowthFollowsTheQuarterRule) {
  // Even a request for 0 characters allocates: int(1.25 * 0) + 2 = 2. Repeating it is not a no-op
  // and moves Allocated to 3.
  String empty;
  empty.Allocate(0);
  EXPECT_EQ(empty.Allocated, 2);
  EXPECT_EQ(empty.Size, 0);
  empty.Allocate(0);
  EXPECT_EQ(empty.Allocated, 3);

  // Construction takes the exact fit, three characters and the terminator. Reserve(10) applies the
  // rule to the amount asked for: 12.5 is cut to 12, plus 2 gives 14.
  String abc("abc");
  EXPECT_EQ(abc.Allocated, 4);
  abc.Reserve(10);
  EXPECT_EQ(abc.Allocated, 14);
  const char* data = abc.Data;
  abc.Reserve(10);
  EXPECT_EQ(abc.Allocated, 14);
  EXPECT_EQ(abc.Data, data);
  EXPECT_EQ(Text(abc), "abc");

  // An amount of 0 trims the buffer to the text and its terminator, 3 + 1. A negative amount does
  // not trim but leaves spare room.
  abc.Reserve(0);
  EXPECT_EQ(abc.Allocated, 4);
  abc.Reserve(-5);
  EXPECT_EQ(abc.Allocated, 9);
  abc.Allocate(1);
  EXPECT_EQ(abc.Allocated, 4) << "never below the text";
  EXPECT_EQ(Text(abc), "abc");
  ExpectTerminated(abc);
}

// The inline path for a character that fits and the grown one for a
// character that does not give one text and the one growth rule.
TEST(String, AppendedCharactersGrowByTheQuarterRule) {
  // expected and allocated model the String beside it. The buffer grows only when the characters
  // and the terminator leave no free place, and its new size comes from the length before the
  // append, so Allocated runs 2, 3, 4, 5, 7, 7, 9 over the first seven characters.
  String text;
  std::string expected;
  int allocated = 0;
  for (int i = 0; i < 300; ++i) {
    const char character = static_cast<char>('a' + i % 26);
    if (allocated - static_cast<int>(expected.size()) - 1 < 1)
      allocated = static_cast<int>(1.25f * static_cast<float>(expected.size())) + 2;
    text.Append(character);
    expected += character;
    ASSERT_EQ(text.Allocated, allocated) << "after " << i + 1 << " characters";
    ExpectTerminated(text);
  }
  EXPECT_EQ(Text(text), expected);

  // Referred characters are copied before the first one is appended.
  const char shared[] = "xy";
  String view;
  view.Assign(shared, 2);
  view.Append('z');
  EXPECT_EQ(Text(view), "xyz");
  EXPECT_EQ(std::string(shared), "xy");
}

// A view claims Largest characters without any being allocated; the size
// guard must refuse every growth before a byte is read or allocated.
TEST(String, GrowthPastTheLargestSizeIsRefused) {
  static const char anywhere = 'x';
  struct Case {
    const char* name;
    std::function<void(String&)> grow;
    // The method named in the error, which need not be the one called: text and numbers go in
    // through Insert, while single characters open room with Right at the end or Left at the
    // front.
    const char* line;
  };
  const Case cases[] = {
      {"append text", [](String& s) { s.Append("y"); }, "String::Insert"},
      {"prepend text", [](String& s) { s.Prepend("y", 1); }, "String::Insert"},
      {"insert a number", [](String& s) { s.Insert(7, 0); }, "String::Insert"},
      {"append a character", [](String& s) { s.Append('y'); }, "String::Right"},
      {"prepend a character", [](String& s) { s.Prepend('y'); }, "String::Left"},
      {"resize", [](String& s) { s.Resize(String::Largest + 1); }, "String::Resize"},
  };
  for (const Case& c : cases) {
    String view;
    view.Assign(&anywhere, String::Largest);
    ConsoleCounts counts;
    ErrorCapture capture;
    c.grow(view);
    EXPECT_NE(capture.Text().find(std::string(c.line) +
                                  " - The text would exceed the largest size.\n"),
              std::string::npos)
        << c.name << ": " << capture.Text();
    // One error for each case shows that the refusal is not reported again on the way back through
    // the calling method.
    EXPECT_EQ(counts.Errors(), 1) << c.name;
    EXPECT_EQ(view.Data, &anywhere) << c.name;
    EXPECT_EQ(view.Size, String::Largest) << c.name;
    EXPECT_EQ(view.Allocated, 0) << c.name;
  }
}

TEST(String, ReferredCharactersAreNeverWritten) {
  char buffer[] = "abcdef";
  String view;
  view.Assign(buffer, 3);
  EXPECT_EQ(view.Allocated, 0);
  EXPECT_TRUE(view.IsConstant());
  // The place after the view's three characters belongs to buffer and holds 'd', so Terminate has
  // to leave it alone.
  view.Terminate();
  EXPECT_EQ(buffer[3], 'd');

  view.Resize(5);
  EXPECT_GT(view.Allocated, 0);
  EXPECT_NE(view.Data, buffer);
  EXPECT_EQ(view.Size, 5);
  // Only three characters are compared, because the test relies on no value for the two that
  // Resize opened. The terminator belongs after them, at index 5.
  EXPECT_EQ(std::string(view.Data, 3), "abc");
  EXPECT_EQ(view.Data[5], '\0');
  EXPECT_STREQ(buffer, "abcdef");

  String reversed;
  reversed.Assign(buffer, 4);
  reversed.Reverse();
  EXPECT_EQ(Text(reversed), "dcba");
  EXPECT_STREQ(buffer, "abcdef");

  // Even shortening needs a copy, because the terminator after "ab" would land on buffer[2].
  String shrunk;
  shrunk.Assign(buffer, 6);
  shrunk.Resize(2);
  EXPECT_EQ(Text(shrunk), "ab");
  ExpectTerminated(shrunk);
}

// Print returns the String's own buffer when that is already terminated. A slice of three from
// "abcdef" is followed by 'd', so its terminated text has to be elsewhere. A String without text
// gives null, which a caller must expect.
TEST(String, PrintGivesTerminatedText) {
  const String owned("abc");
  EXPECT_EQ(owned.Print(), owned.Data);

  const char abcdef[] = "abcdef";
  String slice;
  slice.Assign(abcdef, 3);
  const char* printed = slice.Print();
  EXPECT_NE(printed, abcdef);
  EXPECT_STREQ(printed, "abc");

  EXPECT_EQ(String().Print(), nullptr);
}

// A negative amount is reported first as an error that names the method and then as a failed
// assertion, and the call returns with the text and its buffer untouched.
TEST(String, ResizeRefusesANegativeAmount) {
  String text("abc");
  const char* data = text.Data;
  ConsoleCounts counts;
  ErrorCapture capture;
  text.Resize(-1);
  const std::string& lines = capture.Text();
  const size_t error = lines.find("String::Resize - Cannot resize a negative amount.\n");
  const size_t assertion = lines.find("amount >= 0\n");
  // find gives npos, the largest size_t, for a line that is absent, so comparing the positions
  // means something only once both are found.
  ASSERT_NE(error, std::string::npos);
  ASSERT_NE(assertion, std::string::npos);
  EXPECT_LT(error, assertion);
  EXPECT_EQ(counts.Errors(), 1);
  EXPECT_EQ(counts.Assertions(), 1);
  EXPECT_EQ(Text(text), "abc");
  EXPECT_EQ(text.Data, data);
}

TEST(String, CopiesAreDeep) {
  String original("abc");
  String copy(original);
  EXPECT_NE(copy.Data, original.Data);
  copy.Append('d');
  EXPECT_EQ(Text(original), "abc");

  String assigned;
  assigned = original;
  EXPECT_NE(assigned.Data, original.Data);
  EXPECT_EQ(Text(assigned), "abc");
  // Self-assignment must not free the characters before it has read them.
  assigned = assigned;
  EXPECT_EQ(Text(assigned), "abc");

  // A copy of referred text owns its characters.
  String view;
  view.Assign("xyz", 3);
  const String owned(view);
  EXPECT_GT(owned.Allocated, 0);
  EXPECT_EQ(Text(owned), "xyz");

  String moved(std::move(copy));
  EXPECT_EQ(Text(moved), "abcd");
  EXPECT_EQ(copy.Data, nullptr);
  EXPECT_EQ(copy.Allocated, 0);

  String fromText = "text";
  fromText = Substring("other");
  EXPECT_EQ(Text(fromText), "other");
  // Null text leaves no buffer at all, rather than an allocated empty text.
  fromText = static_cast<const char*>(nullptr);
  EXPECT_EQ(fromText.Data, nullptr);
}

TEST(String, SuperstringHandsItsBufferOver) {
  Superstring temporary("abc", 3);
  const char* data = temporary.Data;
  String taken(std::move(temporary));
  EXPECT_EQ(taken.Data, data);
  EXPECT_EQ(temporary.Data, nullptr);
  EXPECT_EQ(temporary.Size, 0);

  // A concatenation appends into the left temporary's buffer.
  const String directory("home"), name("file");
  Superstring left = directory + "/";
  // Without this room the appends could move the buffer and the pointer comparison would fail. The
  // finished path has 13 characters, so 16 is enough. data is read after Reserve, which can itself
  // move the text.
  left.Reserve(16);
  data = left.Data;
  const String path = std::move(left) + name + ".txt";
  EXPECT_EQ(path.Data, data);
  EXPECT_EQ(Text(path), "home/file.txt");

  EXPECT_EQ(Text(String(directory + "/" + name)), "home/file");
  EXPECT_EQ(Text(String("/" + name)), "/file");
  EXPECT_EQ(Text(String(directory + name)), "homefile");

  // Appending a temporary to an empty String takes it over; a plain String
  // is copied and keeps its text.
  Superstring more("more", 4);
  data = more.Data;
  String target;
  target.Append(std::move(more));
  EXPECT_EQ(target.Data, data);
  String source("!");
  target.Append(source);
  EXPECT_EQ(Text(source), "!");
  EXPECT_EQ(Text(target), "more!");
}

// A range runs up to but not including its second position, and positions past the six characters
// are clipped instead of refused: 4 to 10 becomes 4 to 6 and gives "ef", while 7 to 9 starts
// beyond the end and gives an empty text.
TEST(String, PartialCopiesClipToTheText) {
  const Substring abcdef("abcdef");
  struct Case {
    const char* name;
    Superstring part;
    const char* text;
  };
  const Case cases[] = {
      {"from 2", Superstring(abcdef, 2), "cdef"},
      {"from 6", Superstring(abcdef, 6), ""},
      {"from 1 to 3", Superstring(abcdef, 1, 3), "bc"},
      {"from 4 to 10", Superstring(abcdef, 4, 10), "ef"},
      {"from 3 to 3", Superstring(abcdef, 3, 3), ""},
      {"from 7 to 9", Superstring(abcdef, 7, 9), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.part), c.text) << c.name;
  EXPECT_EQ(Text(String(abcdef, 3)), "def");
  EXPECT_EQ(Text(String(abcdef, 0, 2)), "ab");
}

// Construct replaces the old text, so a source inside the same buffer could be overwritten or
// freed while it is read. The calls build on each other: "abcdef" from 2 for 3 gives "cde", and
// that from 1 for 2 gives "de".
TEST(String, ConstructFromItsOwnCharactersCopiesThemAside) {
  String text("abcdef");
  text.Construct(text.Data + 2, 3);
  EXPECT_EQ(Text(text), "cde");
  ExpectTerminated(text);

  text.Construct(text.Data + 1, 2);
  EXPECT_EQ(Text(text), "de");
  text.Construct(text);
  EXPECT_EQ(Text(text), "de");

  // A long slice, longer than the frame copy.
  String longer(std::string(200, 'x').append("tail").c_str());
  // The slice starts halfway through the 200 x's and runs to the end: 204 - 100 = 104 characters.
  longer.Construct(longer.Data + 100, 104);
  EXPECT_EQ(Text(longer), std::string(100, 'x').append("tail"));

  text.Construct('x');
  EXPECT_EQ(Text(text), "x");
  EXPECT_EQ(text.Size, 1);
  text.Construct(nullptr, 0);
  EXPECT_EQ(text.Data, nullptr);
  EXPECT_EQ(text.Allocated, 0);
}

// Assign makes the String refer to outside text and give up its own buffer, so an address within
// that buffer has to be refused, or the String would refer to memory it had freed.
TEST(String, AssignRefusesItsOwnBuffer) {
  String text("abcdef");
  // The spare room puts Data + 10, used below, inside the buffer although it lies past the six
  // characters.
  text.Reserve(20);
  const char* data = text.Data;
  const int allocated = text.Allocated;
  ConsoleCounts counts;
  {
    ErrorCapture capture;
    text.Assign(text.Data + 1, 2);
    EXPECT_NE(capture.Text().find("data+size <= Data || data >= Data+Size\n"), std::string::npos);
  }
  EXPECT_EQ(counts.Assertions(), 1);
  // Adjoining the characters, and inside the spare room: no overlap with the
  // characters, but the String still keeps its buffer.
  text.Assign(text.Data + 6, 0);
  text.Assign(text.Data + 10, 4);
  // The asserted condition covers only Data to Data + Size. Both calls start at or after Data + 6,
  // so they are refused without a further assertion.
  EXPECT_EQ(counts.Assertions(), 1);
  EXPECT_EQ(text.Data, data);
  EXPECT_EQ(text.Allocated, allocated);
  EXPECT_EQ(Text(text), "abcdef");

  static const char other[] = "other";
  text.Assign(other, 5);
  EXPECT_EQ(text.Data, other);
  EXPECT_EQ(text.Allocated, 0);
  text.Assign(Substring("again"));
  EXPECT_EQ(Text(text), "again");
}

// Acquire replaces the old buffer with the other String's text. Here that text is part of the very
// buffer to be replaced, so going ahead would leave owner with freed characters; both sides must
// stay as they were.
TEST(String, AcquireRefusesTextInsideItsBuffer) {
  String owner("abcdef");
  String view;
  view.Assign(owner.Data + 1, 2);
  ConsoleCounts counts;
  {
    ErrorCapture capture;
    owner.Acquire(view);
    EXPECT_NE(capture.Text().find("string.Data+string.Size <= Data || string.Data >= Data+Size\n"),
              std::string::npos);
  }
  EXPECT_EQ(counts.Assertions(), 1);
  EXPECT_EQ(Text(owner), "abcdef");
  EXPECT_EQ(Text(view), "bc");

  // Once owner takes this text, view refers to characters that owner no longer holds and must not
  // be read.
  String other("xyz");
  owner.Acquire(other);
  EXPECT_EQ(Text(owner), "xyz");
  EXPECT_EQ(other.Data, nullptr);
}

// Both halves of the asserted condition fail for six characters: Data + 6 is not at or before
// Data, and Data is not at or after Data + 6. Acquire must stop before it clears its source, which
// is also its target.
TEST(String, AcquireOfItselfAssertsAndChangesNothing) {
  String text("abcdef");
  const char* data = text.Data;
  ConsoleCounts counts;
  {
    ErrorCapture capture;
    text.Acquire(text);
    EXPECT_NE(capture.Text().find("string.Data+string.Size <= Data || string.Data >= Data+Size\n"),
              std::string::npos)
        << capture.Text();
  }
  EXPECT_EQ(counts.Assertions(), 1);
  EXPECT_EQ(text.Data, data);
  EXPECT_EQ(Text(text), "abcdef");

  // Assigning itself changes nothing, quietly.
  String& same = text;
  text = std::move(same);
  Superstring temporary("gh", 2);
  Superstring& alias = temporary;
  temporary = alias;
  EXPECT_EQ(counts.Assertions(), 1);
  EXPECT_EQ(Text(text), "abcdef");
  EXPECT_EQ(Text(temporary), "gh");
}

// A raw block comes with the size of the whole allocation, not of the text. Its last place becomes
// the terminator, so the four characters a to d give Allocated 4 and the text "abc". The caller's
// pointer and size are cleared, because the String owns the block from then on.
TEST(String, AcquireOwnsAHeapBlock) {
  // The sanitizer build reports a block freed twice or never.
  char* block = new char[4]{'a', 'b', 'c', 'd'};
  int size = 4;
  String text("old");
  text.Acquire(block, size);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(text.Allocated, 4);
  EXPECT_EQ(Text(text), "abc");
  ExpectTerminated(text);

  Substring other(new char[3]{'x', 'y', 'z'}, 3);
  text.Acquire(other);
  EXPECT_EQ(other.Data, nullptr);
  EXPECT_EQ(other.Size, 0);
  EXPECT_EQ(Text(text), "xy");
  text.Append("!");
  EXPECT_EQ(Text(text), "xy!");

  // A String seen as a Sequence hands its whole state over.
  String owner("kept");
  // Through the base type the String still arrives with its terminator and Allocated, so all four
  // characters survive, while a bare block loses its last one.
  Sequence& sequence = owner;
  text.Acquire(sequence);
  EXPECT_EQ(Text(text), "kept");
  EXPECT_EQ(owner.Data, nullptr);
  EXPECT_EQ(owner.Allocated, 0);

  // Three refusals follow: a block inside the buffer, a Substring inside it, and a null pointer
  // with a nonzero size. The caller's variables stay as they were, which tells it that ownership
  // did not pass.
  ConsoleCounts counts;
  {
    ErrorCapture capture;
    char* inside = text.Data + 1;
    int length = 2;
    text.Acquire(inside, length);
    Substring slice(text.Data, 2);
    text.Acquire(slice);
    char* none = nullptr;
    int wrong = 3;
    text.Acquire(none, wrong);
    const std::string& lines = capture.Text();
    EXPECT_NE(lines.find("data+size <= Data || data >= Data+Size\n"), std::string::npos);
    EXPECT_NE(lines.find("sequence.Data+sequence.Size <= Data || sequence.Data >= Data+Size\n"),
              std::string::npos);
    EXPECT_EQ(inside, text.Data + 1);
    EXPECT_EQ(slice.Data, text.Data);
    EXPECT_EQ(wrong, 3);
  }
  EXPECT_EQ(counts.Assertions(), 3);
  EXPECT_EQ(Text(text), "kept");

  // Null with size 0 is a consistent pair and is accepted as no text.
  char* nothing = nullptr;
  int zero = 0;
  text.Acquire(nothing, zero);
  EXPECT_EQ(text.Data, nullptr);
  EXPECT_EQ(text.Allocated, 0);
}

TEST(String, ReleaseKeepsTheBufferAndDestroyFreesIt) {
  String text("abc");
  const char* data = text.Data;
  text.Release();
  EXPECT_EQ(text.Data, data);
  EXPECT_EQ(text.Size, 0);
  EXPECT_EQ(text.Data[0], '\0');
  // Two characters and the terminator fit in the four places that were kept, so Data must not
  // change.
  text.Append("xy");
  text.Erase();
  EXPECT_EQ(text.Size, 0);
  EXPECT_EQ(text.Data, data);
  text.Destroy();
  EXPECT_EQ(text.Data, nullptr);
  EXPECT_EQ(text.Allocated, 0);

  // A view has no buffer of its own to keep, so Release drops the reference.
  String view;
  view.Assign("abc", 3);
  view.Release();
  EXPECT_EQ(view.Data, nullptr);

  String detached;
  detached.Assign("abc", 3);
  detached.Detach();
  EXPECT_GT(detached.Allocated, 0);
  EXPECT_EQ(Text(detached), "abc");
}

// A positive amount opens places at that end for the caller to fill, and a negative one cuts
// characters off. Left(2) moves "cd" to index 2 and Right(1) adds index 4. Data is read afresh
// after each call, since opening room can move the buffer.
TEST(String, LeftAndRightOpenAndCutRoom) {
  String text("cd");
  text.Left(2);
  text.Data[0] = 'a';
  text.Data[1] = 'b';
  text.Right(1);
  text.Data[4] = 'e';
  EXPECT_EQ(Text(text), "abcde");
  text.Left(-1);
  text.Right(-1);
  EXPECT_EQ(Text(text), "bcd");
  ExpectTerminated(text);
}

// Every text type answers the one identity of the text family, which is not
// Object's.
TEST(Object, TextTypesAreOneFamily) {
  // One object of each text type is asked about all the others and itself, 16 pairs in all, so the
  // relation has to hold in both directions. The plain Object is the outsider.
  const Substring substring("ab");
  const String string("cd");
  const Superstring superstring("ef", 2);
  const Token token("gh", 2);
  const Object object;
  const Object* texts[] = {&substring, &string, &superstring, &token};
  for (const Object* text : texts) {
    EXPECT_TRUE(text->InstanceOf(Sequence::Family));
    EXPECT_FALSE(text->InstanceOf(Object::Family));
    EXPECT_FALSE(text->InstanceOf(object));
    EXPECT_FALSE(object.InstanceOf(*text));
    for (const Object* other : texts)
      EXPECT_TRUE(text->InstanceOf(*other));
  }
}
