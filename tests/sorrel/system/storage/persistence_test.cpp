/*
 * Checks the binary records of strings and path trees in both directions: what Persistence writes
 * is compared with bytes assembled here, and assembled records, good and damaged, are read back.
 * Int, Entry and Record build the bytes, while Draw and Shape turn a tree into text that can be
 * compared. Reads of path records go through a helper that also checks the tree's soundness,
 * whether the record was accepted or refused. RecordCheck decodes the same layout on its own and
 * supplies the expected answer for randomly damaged records.
 */
#include "sorrel/system/storage/persistence.h"

#include "support/console_capture.h"
#include "support/memory_stream.h"
#include "support/path_check.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

using namespace Sorrel::System;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::MemoryStream;
using Sorrel::Test::PathFault;
using Sorrel::Test::PathTree;
using Sorrel::Test::Text;

namespace {

// Four bytes, lowest first, whatever the byte order of the host. The unsigned copy keeps the
// shifts well defined for negative values: -2 gives FE FF FF FF.
std::string Int(int value) {
  const auto bits = static_cast<uint32_t>(value);
  return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8 & 0xFF),
          static_cast<char>(bits >> 16 & 0xFF), static_cast<char>(bits >> 24 & 0xFF)};
}

// The 13 bytes of an active sub-path: its offset within the parent's text, its size, the number of
// its own sub-paths and the Keep byte. An inactive sub-path is Int(-1) alone.
std::string Entry(int offset, int size, int count, bool keep) {
  return Int(offset) + Int(size) + Int(count) + std::string(1, keep ? '\1' : '\0');
}

// The count covers the root's direct sub-paths only; entries run depth first, each followed by
// those below it. The capacity is written as given, so a test can claim one that does not suit the
// text.
std::string Record(const std::string& text, int allocated, int count, const std::string& entries) {
  return "Path@" + Int(static_cast<int>(text.size())) + Int(allocated) + text + Int(count) + entries;
}

// The tree in PathTree's notation: active sub-paths in brackets, inactive
// ones in parentheses, drawn where the text stands after the active one
// before them; a "*" after the opening marks Keep.
void Draw(const Path& path, std::string& text) {
  // Marks the first byte not drawn yet. For "ab=cd" it moves to 2 once "ab" is met, so "=" is the
  // gap drawn before "cd". An inactive child has no place in the text and leaves it alone.
  const char* at = path.Data;
  for (const Path* child = path.First(); child; child = child->Next()) {
    if (child->IsActivated()) {
      text.append(at, static_cast<size_t>(child->Data - at));
      at = child->Data + child->Size;
    }
    text += child->IsActivated() ? '[' : '(';
    if (child->Keep)
      text += '*';
    // The child draws its own bytes, which is why the mark was moved past them beforehand.
    Draw(*child, text);
    text += child->IsActivated() ? ']' : ')';
  }
  if (path.IsActivated())
    text.append(at, static_cast<size_t>(path.Data + path.Size - at));
}

std::string Shape(const Path& path) {
  std::string text;
  Draw(path, text);
  return text;
}

// The root "ab=cd" with a Keep sub-path over "ab" and a plain one over "cd".
struct Assignment {
  Path Root{"ab=cd"};
  Assignment() {
    auto* name = new Path(true);
    Root.Append(name);
    // Assigned from the root's own buffer, so the sub-path lies inside the parent's text. Draw's
    // pointer subtraction depends on that, and the record's offset 0 here and 3 for the value
    // follow from it.
    name->Assign(Root.Data, 2);
    auto* value = new Path(false);
    Root.Append(value);
    value->Assign(Root.Data + 3, 2);
  }
};

std::string Written(const Path& path) {
  MemoryStream stream;
  Persistence out(stream);
  EXPECT_TRUE(out.WritePath(path));
  EXPECT_EQ(out.Position, static_cast<int>(stream.Bytes.size()));
  return stream.Bytes;
}

// Reads a record into the path: the answer, and the tree checked.
bool Read(const std::string& bytes, Path& path) {
  MemoryStream stream(bytes);
  Persistence in(stream);
  const bool read = in.ReadPath(path);
  // Checked after a refusal too: a damaged record must not leave a damaged tree.
  EXPECT_EQ(PathFault(path), "");
  return read;
}

// What ReadPath must answer for a record read into a root whose sub-paths
// have no sub-paths of their own: a decoder written from the record layout
// alone.
class RecordCheck {
public:
  explicit RecordCheck(const std::string& bytes) : Bytes(bytes) {}

  // A capacity is refused only when negative; one beyond LargestText is let through, unlike such a
  // size. Bytes left over after the last entry do not matter.
  bool Valid() {
    int size = 0;
    int allocated = 0;
    int count = 0;
    // The comparison is clipped to the bytes present, so a record shorter than the mark is simply
    // unequal.
    if (Bytes.compare(0, 5, "Path@") != 0)
      return false;
    At = 5;
    if (!Number(size) || !Number(allocated) || size < 0 || allocated < 0 ||
        size > Persistence::LargestText || Bytes.size() - At < static_cast<size_t>(size))
      return false;
    At += static_cast<size_t>(size);
    return Number(count) && Entries(true, 0, size, count, 0);
  }

private:
  // Moves At only on success. At never passes the end of Bytes, so the unsigned subtraction cannot
  // wrap.
  bool Number(int& value) {
    if (Bytes.size() - At < 4)
      return false;
    uint32_t bits = 0;
    // Goes from the highest byte down: 04 03 02 01 becomes 0x01020304.
    for (int i = 3; i >= 0; --i)
      bits = bits << 8 | static_cast<unsigned char>(Bytes[At + static_cast<size_t>(i)]);
    value = static_cast<int>(bits);
    At += 4;
    return true;
  }

  // Start is the parent's place in the root's text and size its length, while offsets count from
  // the parent. The 64-bit sums keep an offset of 2 with a length of 0x7FFFFFFF from wrapping to a
  // negative end that would pass as fitting. The root is at depth 0, and a path at DeepestPath may
  // have no entries.
  bool Entries(bool active, int64_t start, int64_t size, int count, int depth) {
    if (count < 0 || (count > 0 && depth >= Persistence::DeepestPath))
      return false;
    // The end of the last active sibling. The next may start there but not before: after offset 0
    // and size 2, an offset of 1 is refused.
    int64_t end = start;
    for (int i = 0; i < count; ++i) {
      int offset = 0;
      int length = 0;
      int below = 0;
      if (!Number(offset))
        return false;
      // An inactive entry stops after its offset. The count passed down is 0 because the trees
      // this checker serves have nothing below such a sub-path.
      if (offset == -1) {
        if (!Entries(false, 0, 0, 0, depth + 1))
          return false;
        continue;
      }
      if (!Number(length) || !Number(below) || At >= Bytes.size())
        return false;
      // Steps over the Keep byte, which may hold any value.
      ++At;
      if (!active || offset < 0 || length < 0 || below < 0 || offset + int64_t(length) > size ||
          start + offset < end)
        return false;
      if (!Entries(true, start + offset, length, below, depth + 1))
        return false;
      end = start + offset + length;
    }
    return true;
  }

  // Only a reference, so the record has to outlive the checker.
  const std::string& Bytes;
  size_t At = 0;
};

} // namespace

TEST(Persistence, ThePathRecordOfAnAssignment) {
  Assignment tree;
  const std::string bytes = Written(tree.Root);
  // The capacity is taken from the tree, as the test does not fix how much room a String reserves.
  EXPECT_EQ(bytes, Record("ab=cd", tree.Root.Allocated, 2, Entry(0, 2, 0, true) + Entry(3, 2, 0, false)));

  Path read;
  ASSERT_TRUE(Read(bytes, read));
  EXPECT_EQ(Shape(read), "[*ab]=[cd]");
  EXPECT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Allocated, tree.Root.Allocated);
  EXPECT_EQ(Text(*read.First()), "ab");
  EXPECT_TRUE(read.First()->Keep);
  EXPECT_FALSE(read.Last()->Keep);
}

TEST(Persistence, TreesComeBackWithTheirShape) {
  // None of these has a sub-path below an inactive one, because reading into an empty path could
  // not restore it.
  const char* trees[] = {
      "", "abc", "[ab]()", "a[b[cd]]()[e]f", "[a()[b]]", "()[x][]y", "[[[[deep]]]]",
  };
  for (const char* brackets : trees) {
    SCOPED_TRACE(brackets);
    PathTree tree(brackets);
    const std::string bytes = Written(*tree.Root);
    Path read;
    ASSERT_TRUE(Read(bytes, read));
    // Both sides go through Shape, so a changed Keep flag would show as well.
    EXPECT_EQ(Shape(read), Shape(*tree.Root));
  }
}

TEST(Persistence, AnInactiveSubPathIsMinusOne) {
  PathTree tree("ab()");
  EXPECT_EQ(Written(*tree.Root), Record("ab", tree.Root->Allocated, 1, Int(-1)));
}

TEST(Persistence, ARecordFillsTheSkeletonAPathHasAndKeepsItsStructure) {
  Path skeleton;
  Path* parts[3];
  for (Path*& part : parts)
    skeleton.Append(part = new Path(true));
  // These entries say Keep is false, yet the parts stay marked "*": a part that exists keeps its
  // own flag, and the record's flag counts only for new ones. With two entries for three parts,
  // the last part stays inactive.
  const std::string bytes = Record("k=v", 0, 2, Entry(0, 1, 0, false) + Entry(2, 1, 0, false));
  ASSERT_TRUE(Read(bytes, skeleton));
  EXPECT_EQ(Shape(skeleton), "[*k]=[*v](*)");
  EXPECT_EQ(skeleton.First(), parts[0]);
  EXPECT_EQ(skeleton.Last(), parts[2]);

  // A second record refills it; a sub-path the record adds beyond the
  // skeleton is a new one.
  skeleton.Discard(true);
  // The Discard is needed first, since a path that still has its text refuses a record. Inactive
  // entries use up a part too, so "a" lands in the second part, and the fourth entry, finding
  // none, makes a new one with Keep set.
  ASSERT_TRUE(Read(Record("abcd", 0, 4, Int(-1) + Entry(0, 1, 0, false) + Int(-1) + Entry(3, 1, 0, true)),
                   skeleton));
  EXPECT_EQ(Shape(skeleton), "(*)[*a](*)bc[*d]");
  EXPECT_EQ(skeleton.Count(), 4);

  // How many entries follow an inactive one is not stored: the tree read
  // into must have the written one's shape there.
  PathTree written("(())[x]y");
  Path shaped;
  // The record holds -1 for the inactive sub-path and another -1 for the one below it. Without
  // this shape the second -1 would be taken for the root's next entry, and the one for "x" would
  // never be reached.
  auto* inactive = new Path(true);
  shaped.Append(inactive);
  inactive->Append(new Path(true));
  ASSERT_TRUE(Read(Written(*written.Root), shaped));
  EXPECT_EQ(Shape(shaped), "(*(*))[x]y");
}

TEST(Persistence, NumbersAreLittleEndian) {
  MemoryStream stream;
  Persistence out(stream);
  EXPECT_TRUE(out.WriteInt(0x01020304));
  EXPECT_TRUE(out.WriteInt(-2));
  EXPECT_TRUE(out.WriteByte(0xFE));
  EXPECT_EQ(stream.Bytes, std::string("\x04\x03\x02\x01\xFE\xFF\xFF\xFF\xFE", 9));

  stream.Cursor = 0;
  Persistence in(stream);
  int first = 0;
  int second = 0;
  unsigned char third = 0;
  EXPECT_TRUE(in.ReadInt(first));
  EXPECT_TRUE(in.ReadInt(second));
  EXPECT_TRUE(in.ReadByte(third));
  EXPECT_EQ(first, 0x01020304);
  EXPECT_EQ(second, -2);
  EXPECT_EQ(third, 0xFE);
  // The tenth byte does not exist, and the failed read leaves Position at 9.
  EXPECT_FALSE(in.ReadByte(third));
  EXPECT_EQ(in.Position, 9);
}

TEST(Persistence, NamesEndAtTheMark) {
  struct Case {
    const char* Bytes;
    const char* Name;
    bool Read;
    size_t Consumed;
  };
  // Reading ends after a mark, or once one byte more than the name's length is taken.
  // "Path@HttpCookie@" differs at its first letter but is still consumed through its mark, 5
  // bytes; "HttpCookies@" stops at the "s", byte 11, where the mark was due.
  const Case cases[] = {
      {"HttpCookie@Path@", "HttpCookie", true, 11},
      {"Path@HttpCookie@", "HttpCookie", false, 5},
      {"HttpCookies@", "HttpCookie", false, 11},
      {"Http@", "HttpCookie", false, 5},
      {"@", "", true, 1},
      {"Pa", "Path", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    MemoryStream stream(c.Bytes);
    Persistence in(stream);
    EXPECT_EQ(in.ReadName(c.Name), c.Read);
    EXPECT_EQ(stream.Cursor, c.Consumed);
  }

  MemoryStream stream;
  Persistence out(stream);
  EXPECT_TRUE(out.WriteName("HttpCookie"));
  // False does not mean that nothing was written: the lone mark is the second "@" below.
  EXPECT_FALSE(out.WriteName(""));
  EXPECT_EQ(stream.Bytes, "HttpCookie@@");
}

TEST(Persistence, StringRecords) {
  MemoryStream stream;
  Persistence out(stream);
  String text("abc");
  EXPECT_TRUE(out.WriteString(text));
  // An empty text answers false, and its record is written all the same.
  EXPECT_FALSE(out.WriteString(String()));
  EXPECT_EQ(stream.Bytes, Int(3) + Int(text.Allocated) + "abc" + Int(0) + Int(0));

  stream.Cursor = 0;
  Persistence in(stream);
  String first;
  String second("referred");
  // Now the string refers to text it does not own, so ReadString accepts it; one that owns its
  // buffer would be refused.
  second.Assign("referred", 8);
  EXPECT_TRUE(in.ReadString(first));
  EXPECT_TRUE(in.ReadString(second));
  EXPECT_EQ(Text(first), "abc");
  EXPECT_EQ(first.Allocated, text.Allocated);
  EXPECT_EQ(second.Size, 0);
  // The record claims a capacity of 0, yet the string gets room for at least one byte.
  EXPECT_GE(second.Allocated, 1);
}

TEST(Persistence, AStringRecordGetsRoomForItsTextWhateverCapacityItClaims) {
  struct Case {
    int Allocated;
    int Capacity;
  };
  // Three characters and the closing zero need 4 bytes, so claims of 0 and 2 are raised to 4 and
  // 100 is kept. A claim beyond LargestText is ignored, not refused.
  const Case cases[] = {{0, 4}, {2, 4}, {4, 4}, {100, 100}, {Persistence::LargestText + 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Allocated);
    MemoryStream stream(Int(3) + Int(c.Allocated) + "xyz");
    Persistence in(stream);
    String text;
    ASSERT_TRUE(in.ReadString(text));
    EXPECT_EQ(Text(text), "xyz");
    EXPECT_EQ(text.Allocated, c.Capacity);
    // The zero is not in the record; reading has to add it.
    EXPECT_EQ(text.Data[3], '\0');
  }
}

TEST(Persistence, RefusedStringRecordsLeaveTheStringEmpty) {
  // In turn: a negative size, a negative capacity, a size over the limit, a text one byte short
  // and a missing capacity.
  const std::string cases[] = {
      Int(-1) + Int(0),
      Int(3) + Int(-1) + "xyz",
      Int(Persistence::LargestText + 1) + Int(0) + "xyz",
      Int(3) + Int(4) + "xy",
      Int(3),
  };
  for (const std::string& bytes : cases) {
    MemoryStream stream(bytes);
    Persistence in(stream);
    String text;
    text.Assign("left", 4);
    EXPECT_FALSE(in.ReadString(text));
    EXPECT_EQ(text.Data, nullptr);
    EXPECT_EQ(text.Size, 0);
  }
}

TEST(Persistence, AStringThatOwnsABufferIsRefused) {
  // The record itself is good, so only the state of the string can cause the refusal. The cursor
  // staying at 0 shows that this is checked before anything is read.
  MemoryStream stream(Int(3) + Int(4) + "xyz");
  Persistence in(stream);
  String owned("kept");
  ErrorCapture capture;
  EXPECT_FALSE(in.ReadString(owned));
  EXPECT_EQ(LogMessages(capture.Text()),
            std::vector<std::string>{
                "Persistence::ReadString - Buffer is already allocated, use read sequence.\n"});
  EXPECT_EQ(Text(owned), "kept");
  EXPECT_EQ(stream.Cursor, 0u);

  PathTree tree("[a]b");
  EXPECT_FALSE(Read(Record("xyz", 0, 0, ""), *tree.Root));
  EXPECT_EQ(Shape(*tree.Root), "[a]b");
}

TEST(Persistence, AWritePathTheStreamCutsShortAnswersFalse) {
  Assignment tree;
  const size_t whole = Written(tree.Root).size();
  // The cuts fall inside the mark, inside the capacity and at the very last byte, the Keep flag of
  // the second entry.
  for (size_t cut : {size_t(3), size_t(12), whole - 1}) {
    MemoryStream stream;
    stream.Broken = cut;
    Persistence out(stream);
    EXPECT_FALSE(out.WritePath(tree.Root));
  }
}

TEST(Persistence, EntriesThatDoNotFitTheTreeAreRefused) {
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  // In the parent case, offset 2 would fit the root's four bytes but not the first sub-path, which
  // has only two. In the wrapping case, a 32-bit sum of 2 and 0x7FFFFFFF would turn negative and
  // seem to fit.
  const Case cases[] = {
      {"not a path", "Pith@" + Int(0) + Int(0) + Int(0)},
      {"offset past the text", Record("abc", 0, 1, Entry(4, 0, 0, false))},
      {"end past the text", Record("abc", 0, 1, Entry(1, 3, 0, false))},
      {"negative offset", Record("abc", 0, 1, Entry(-2, 1, 0, false))},
      {"negative size", Record("abc", 0, 1, Entry(1, -1, 0, false))},
      {"an end that wraps round", Record("abc", 0, 1, Entry(2, 0x7FFFFFFF, 0, false))},
      {"overlapping siblings", Record("abc", 0, 2, Entry(0, 2, 0, false) + Entry(1, 2, 0, false))},
      {"siblings out of order", Record("abc", 0, 2, Entry(2, 1, 0, false) + Entry(0, 1, 0, false))},
      {"outside its own parent",
       Record("abcd", 0, 2, Entry(0, 2, 1, false) + Entry(2, 1, 0, false) + Entry(2, 1, 0, false))},
      {"negative count", Record("abc", 0, -1, "")},
      {"negative count below", Record("abc", 0, 1, Entry(0, 1, -1, false))},
      {"an entry cut short", Record("abc", 0, 1, Int(0) + Int(1))},
      {"an entry missing", Record("abc", 0, 2, Entry(0, 1, 0, false))},
      {"a text cut short", "Path@" + Int(5) + Int(0) + "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Path path;
    // Some records fail only after their first entry was accepted. The part filled by then must be
    // inactive again and any sub-path added must be gone, so one part that was there before has to
    // remain, alone.
    Path* kept = new Path(true);
    path.Append(kept);
    EXPECT_FALSE(Read(c.Bytes, path));
    EXPECT_EQ(path.Size, 0);
    EXPECT_EQ(path.Count(), 1);
    EXPECT_EQ(path.First(), kept);
    EXPECT_FALSE(kept->IsActivated());
  }

  // An active sub-path below an inactive one: the tree has one there.
  Path path;
  auto* inactive = new Path(true);
  path.Append(inactive);
  inactive->Append(new Path(true));
  // The -1 goes to the outer sub-path, so the next entry belongs to the one below it, which has no
  // active parent whose text it could lie in.
  EXPECT_FALSE(Read(Record("ab", 0, 1, Int(-1) + Entry(0, 1, 0, false)), path));
  EXPECT_EQ(Shape(path), "(*(*))");
}

TEST(Persistence, NestingIsLimited) {
  // A chain with one sub-path per level, all over the same single byte; the innermost has a count
  // of 0.
  auto nested = [](int levels) {
    std::string entries;
    for (int level = 1; level <= levels; ++level)
      entries += Entry(0, 1, level < levels ? 1 : 0, false);
    return Record("a", 0, 1, entries);
  };
  Path deepest;
  EXPECT_TRUE(Read(nested(Persistence::DeepestPath), deepest));
  Path deeper;
  EXPECT_FALSE(Read(nested(Persistence::DeepestPath + 1), deeper));
  // The levels read before the limit was met must not stay behind.
  EXPECT_EQ(deeper.Count(), 0);
}

TEST(Persistence, MutatedRecordsAreReadSafely) {
  Assignment assignment;
  // Five active parts and three inactive ones. The text is 46 bytes long, and the last active
  // part, at 40 with size 6, ends exactly there.
  const std::string cookie =
      Record("name=value; Domain=example.org; Path=/; Secure", 48, 8,
             Entry(0, 4, 0, true) + Entry(5, 5, 0, true) + Int(-1) + Entry(19, 11, 0, true) +
                 Int(-1) + Entry(37, 1, 0, true) + Entry(40, 6, 0, true) + Int(-1));
  const std::string seeds[] = {Written(assignment.Root), cookie};
  // The fixed seed repeats the same damage on every run of a build, so the round number in a
  // failure is enough to find it again.
  std::mt19937 random(20151015);
  int valid = 0;
  for (int round = 0; round < 10000; ++round) {
    std::string bytes = seeds[round % 2];
    const int kind = static_cast<int>(random() % 4);
    if (kind == 0) {
      // The new length is below the old one and may be 0, so the record always loses at least a
      // byte.
      bytes.resize(random() % bytes.size());
    } else if (kind == 1) {
      for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
        bytes[random() % bytes.size()] = static_cast<char>(random());
    } else {
      // A number of the record set to a value near a boundary.
      const int values[] = {-2, -1, 0, 1, 2, 3, 5, 8, 46, 47, 48, 0x7FFFFFFF, int(0x80000000)};
      // Ranges from 5 to the size less 4, so the mark stays whole and four bytes always fit. The
      // place need not be the start of a number.
      const size_t at = 5 + random() % (bytes.size() - 8);
      bytes.replace(at, 4, Int(values[random() % 13]));
      // The extra entry gives a raised count something to read.
      if (kind == 3)
        bytes += Entry(static_cast<int>(random() % 50), static_cast<int>(random() % 9), 0, false);
    }
    Path path;
    // Odd rounds use the cookie record, so half of those are read into eight ready parts. The
    // parts have no sub-paths, as RecordCheck requires.
    const bool skeleton = round % 4 == 1;
    for (int part = 0; skeleton && part < 8; ++part)
      path.Append(new Path(true));
    const bool expected = RecordCheck(bytes).Valid();
    ASSERT_EQ(Read(bytes, path), expected) << "round " << round;
    valid += expected;
    if (!expected) {
      ASSERT_EQ(path.Size, 0);
      ASSERT_EQ(path.Count(), skeleton ? 8 : 0);
    }
  }
  // Both kinds of answer were seen often.
  EXPECT_GT(valid, 1000);
  EXPECT_LT(valid, 9000);
}
