/*
 * Keeps a text together with a tree of sub-paths, which are views into the characters of the root.
 * The root holds the buffer, and a linked sub-path has a place in it, or a null Data when it is
 * inactive. Changes of size go up to the root's Edit, which moves the characters and then has Open
 * or Close correct the sizes and positions of the views around the change. Active siblings are
 * kept in text order without overlapping, and many loops here stop early because of that.
 * Splitting narrows views and links new ones but leaves the characters as they are.
 */
#include "sorrel/system/path.h"

#include "sorrel/system/console.h"
#include "sorrel/system/printer.h"
#include "sorrel/system/regex.h"

#include <cstdint>
#include <cstring>

namespace Sorrel::System {

namespace {

// Places are compared as integers because the two pointers may belong to different buffers, where
// comparing the pointers themselves has no defined order.
uintptr_t Address(const char* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

} // namespace

// The views of a tree are re-pointed, shifted and cut back by the functions
// below. Each takes an active path with its sub-tree; inactive paths have no
// place and are left alone (their sub-trees are inactive too).
class PathViews {
public:
  // Moves the sub-tree by `amount` characters.
  static void Shift(Path* path, int amount) {
    if (!path->IsActivated())
      return;
    path->Data += amount;
    for (Path* child = path->First(); child; child = child->Next())
      Shift(child, amount);
  }

  // Points the sub-tree at the same offsets from `to` as it had from `from`
  // (an address only: the old buffer may be gone).
  static void Rebase(Path* path, uintptr_t from, char* to) {
    if (!path->IsActivated())
      return;
    // Each path is computed from its own Data and the same two bases, so the order of parent and
    // children does not matter. With `from` 1000 and `to` 5000, a view at 1007 goes to 5007.
    for (Path* child = path->First(); child; child = child->Next())
      Rebase(child, from, to);
    path->Data = to + (Address(path->Data) - from);
  }

  // Makes the sub-tree inactive.
  static void Vacate(Path* path) {
    path->Data = nullptr;
    path->Size = 0;
    for (Path* child = path->First(); child; child = child->Next())
      Vacate(child);
  }

  // Positions of the sub-tree after `limit` move back to it.
  static void CutBack(Path* path, char* limit) {
    // With the limit at 5, a view of 2 to 8 becomes 2 to 5, and one of 6 to 8 becomes empty at 5.
    if (!path->IsActivated() || path->End() <= limit)
      return;
    if (path->Data > limit)
      path->Data = limit;
    path->Size = static_cast<int>(limit - path->Data);
    // Walking from the last child lets the loop end at the first active one that lies wholly
    // before the limit, since those before it in the list lie earlier still. Inactive children do
    // not end it, as they say nothing about position.
    for (Path* child = path->Last(); child; child = child->Prev()) {
      if (child->IsActivated() && child->End() <= limit)
        break;
      CutBack(child, limit);
    }
  }

  // Positions of the sub-tree before `limit` move up to it.
  static void CutFront(Path* path, char* limit) {
    // The mirror of CutBack: with the limit at 5, a view of 2 to 8 becomes 5 to 8, and one of 1 to
    // 3 becomes empty at 5.
    if (!path->IsActivated() || path->Data >= limit)
      return;
    char* end = path->End() > limit ? path->End() : limit;
    path->Data = limit;
    path->Size = static_cast<int>(end - limit);
    for (Path* child = path->First(); child; child = child->Next()) {
      if (child->IsActivated() && child->Data >= limit)
        break;
      CutFront(child, limit);
    }
  }

  // The positions of the sub-tree after `count` characters at `at` were
  // removed: positions inside the range go to its start, later ones back by
  // `count`.
  static void Squeeze(Path* path, char* at, int count) {
    if (!path->IsActivated() || path->End() <= at)
      return;
    if (path->Data >= at + count) {
      Shift(path, -count);
      return;
    }
    // Take 4 characters removed at 10. A view of 8 to 12 has `beyond` -2 and becomes 8 to 10. A
    // view of 12 to 20 has `beyond` 6 and becomes 10 to 16. A view of 15 to 18 was shifted above
    // to 11 to 14.
    char* start = path->Data <= at ? path->Data : at;
    const int beyond = static_cast<int>(path->End() - at) - count;
    char* end = beyond > 0 ? at + beyond : at;
    for (Path* child = path->First(); child; child = child->Next())
      Squeeze(child, at, count);
    path->Data = start;
    path->Size = static_cast<int>(end - start);
  }

  // Whether the active sub-paths follow one another in text order.
  static bool InOrder(const Path* parent) {
    // Views that touch are in order, and so are empty ones at a boundary; just a start before the
    // previous end is refused.
    const char* end = nullptr;
    for (const Path* child = parent->First(); child; child = child->Next()) {
      if (!child->IsActivated())
        continue;
      if (end && child->Data < end)
        return false;
      end = child->End();
    }
    return true;
  }

  // Appends the texts of the active sub-paths, separated, to `joined`.
  static void Join(const Path* parent, String& joined, const char* data, int size, bool deep) {
    bool first = true;
    for (const Path* child = parent->First(); child; child = child->Next()) {
      if (!child->IsActivated())
        continue;
      if (!first)
        joined.Append(data, size);
      first = false;
      // In a deep join, a child with active sub-paths contributes those instead of its own text,
      // so characters lying between them are left out.
      if (deep && child->HasActive())
        Join(child, joined, data, size, deep);
      else
        joined.Append(child->Data, child->Size);
    }
  }
};

// Construction

constinit const Identity Path::Family;

// A sub-path with Keep set survives clearing: ClearChildren and Discard make it inactive where
// they would delete another one.
Path::Path(const Sequence& text, bool keep) : String(text), Keep(keep) {}

Path::Path(const Sequence& text) : String(text) {}

// The copy takes the text through String and nothing of the tree: it starts without a parent or
// sub-paths, and the source's Keep is not carried over.
Path::Path(const Path& path) : Disposable(), String(path), Placeable() {}

Path::Path(const char* text) : String(text) {}

Path::Path(const char* data, int size) : String(data, size) {}

Path::Path(char character) : String(character) {}

Path::Path(int number) : String(number) {}

Path::Path(float number) : String(number) {}

Path::Path(double number) : String(number) {}

Path::~Path() {
  // Remove unlinks the child before deleting it, so FirstChild advances and the child's own
  // destructor finds no parent. The last step here takes a path that is deleted directly out of
  // its parent's list, which would otherwise hold a dangling pointer.
  while (FirstChild)
    Remove(FirstChild);
  if (ParentPath)
    ParentPath->Unlink(this);
}

Path& Path::operator=(const Path& path) {
  if (this != &path)
    Copy(path.Data, path.Size);
  return *this;
}

Path& Path::operator=(const Sequence& sequence) {
  if (this != &sequence)
    Copy(sequence.Data, sequence.Size);
  return *this;
}

Path& Path::operator=(const char* text) {
  Copy(text, Length(text));
  return *this;
}

void Path::Copy(const char* data, int size) {
  // The source may be one of the sub-paths that clearing deletes; its
  // characters stay in the text, and Construct copies them aside before the
  // buffer moves.
  ClearChildren(false);
  // Assigning null text to a sub-path cuts its characters out of the root's text and then makes it
  // inactive. Assign with null also makes it inactive but leaves the characters where they are.
  if (!data && ParentPath) {
    Right(-Size);
    Deactivate();
    return;
  }
  Construct(data, size);
}

const Identity& Path::Identify() const { return Family; }

// A path answers for Sequence's family too, so code that tests for text accepts it, while Identify
// still gives the path's own family.
bool Path::InstanceOf(const Identity& identity) const {
  return &identity == &Family || &identity == &Sequence::Family;
}

// Storage

bool Path::IsConstant() const { return !ParentPath && Allocated == 0; }

String& Path::Assign(const char* data, int size) {
  // On a root the old sub-paths go first, as their views lie in the text being replaced. On a
  // sub-path this copies nothing: it chooses which part of the root's text the sub-path covers.
  if (!ParentPath) {
    ClearChildren(false);
    return String::Assign(data, size);
  }
  if (!data) {
    SORREL_ASSERT(size == 0);
    Deactivate();
    return *this;
  }
  SORREL_ASSERT(size >= 0);
  // An empty range does not wake an inactive sub-path, but it can move an active one and leave it
  // empty.
  if (size < 0 || (size == 0 && !IsActivated()))
    return *this;
  const Path* root = Root();
  const bool inside = root->Data && Address(data) >= Address(root->Data) &&
                      Address(data) + static_cast<uintptr_t>(size) <= Address(root->End());
  SORREL_ASSERT_TEXT(inside, "data >= Root()->Data && data+size <= Root()->Data+Root()->Size");
  // The offset into the root turns the caller's constant pointer into a writable one.
  if (inside)
    Place(root->Data + (Address(data) - Address(root->Data)), size);
  return *this;
}

int Path::Remaining() const { return ParentPath ? 0 : String::Remaining(); }

void Path::Allocate(int amount) {
  // The request climbs to the root, which holds the buffer. On the way back each level is
  // activated after its parent, so the sub-path ends up with a place.
  if (ParentPath) {
    ParentPath->Allocate(amount);
    Activate(false);
    return;
  }
  // The old address is kept as a number because the buffer behind it may be gone after the call.
  // When the buffer has moved, the views are pointed at the same offsets in the new one.
  const uintptr_t old = Address(Data);
  String::Allocate(amount);
  if (Address(Data) == old)
    return;
  for (Path* child = FirstChild; child; child = child->NextSibling)
    PathViews::Rebase(child, old, Data);
}

void Path::Reserve(int amount) {
  if (!ParentPath)
    String::Reserve(amount);
  else if (amount != 0)
    Root()->Reserve(amount);
}

// A positive amount opens room filled with zeros before the first character, and a negative one
// removes characters from the front. Right does the same at the end.
void Path::Left(int amount) { Root()->Edit(this, Side::FRONT, amount); }

void Path::Right(int amount) { Root()->Edit(this, Side::END, amount); }

void Path::Resize(int amount) {
  if (!ParentPath) {
    if (amount < 0) {
      String::Resize(amount);
      return;
    }
    // Referred text becomes owned even when the size stays: callers write
    // the characters next.
    if (IsConstant())
      Allocate(Size);
    Right(amount - Size);
    return;
  }
  if (amount < 0) {
    SORREL_ERROR("Path::Resize - Cannot resize a negative amount.\n");
    SORREL_ASSERT(amount >= 0);
    return;
  }
  // The difference decides the direction: from a size of 5, resizing to 8 adds 3 characters at the
  // end and resizing to 2 removes the last 3.
  Right(amount - Size);
}

void Path::Terminate() {
  // The terminating zero belongs after the root's text. Written after a sub-path, it would
  // overwrite the character that follows there.
  if (ParentPath)
    Root()->Terminate();
  else
    String::Terminate();
}

void Path::Erase() {
  if (ParentPath)
    SORREL_ASSERT(!IsActivated() || Data >= ParentPath->Data);
  // The characters leave the root's text, but the sub-path stays active with a size of 0 and so
  // keeps its place.
  if (Size > 0)
    Right(-Size);
}

const char* Path::Print() const {
  // No zero follows a sub-path's text, so it is loaded into the Printer ring; the result is valid
  // for as long as that ring keeps it.
  return ParentPath ? Printer::LoadSequence(*this) : String::Print();
}

void Path::Release() { Clear(true); }

void Path::Destroy() { Discard(true); }

// Edits of the text

void Path::Edit(Path* origin, Side side, int amount) {
  // Runs on the root for `origin`, which may be the root itself. Take "abcdef" with `origin`
  // covering "cd" and 2 characters added at its end: "ef" moves from 4 to 6, places 4 and 5 are
  // zeroed, `origin` grows to 4, and later siblings shift by 2.
  if (amount == 0)
    return;
  if (amount > 0) {
    // The limit is tested by subtraction because Size + amount could overflow an int.
    if (amount > Largest - Size) {
      SORREL_ERROR("Path::%s - The text would exceed the largest size.\n",
                   side == Side::FRONT ? "Left" : "Right");
      return;
    }
    // First, so that a root without text has a buffer to place the origin in.
    Reserve(amount);
  }
  // An inactive origin gets an empty place between its active neighbours here. If the root has no
  // text to place it in, the edit ends without a change.
  origin->Activate(false);
  if (!origin->IsActivated())
    return;
  if (amount < 0) {
    // A removal is limited to the origin's own characters, so it cannot reach into a neighbour.
    if (amount < -origin->Size)
      amount = -origin->Size;
    if (amount == 0)
      return;
    // The characters are about to be moved in place, which needs a buffer of the root's own.
    if (IsConstant())
      Allocate(Size);
  }
  // The offsets are taken after Reserve and Allocate, since either may have moved the buffer and
  // the views with it.
  const int start = static_cast<int>(origin->Data - Data);
  const int end = start + origin->Size;
  if (amount > 0) {
    const int at = side == Side::FRONT ? start : end;
    std::memmove(Data + at + amount, Data + at, static_cast<size_t>(Size - at));
    std::memset(Data + at, 0, static_cast<size_t>(amount));
    // Room opened at the front pushes the origin's own sub-paths along with their characters; room
    // opened at the end leaves them where they are.
    Open(origin, amount, side == Side::FRONT ? origin->FirstChild : nullptr);
  } else {
    const int count = -amount;
    const int at = side == Side::FRONT ? start : end - count;
    std::memmove(Data + at, Data + at + count, static_cast<size_t>(Size - at - count));
    Close(origin, at, count);
  }
  Terminate();
}

void Path::Open(Path* origin, int amount, Path* from) {
  // The walk goes from the origin up to the root. Each path on the way contains the new room and
  // grows, and the siblings after it lie behind the room and shift. Earlier siblings are not
  // touched. When the origin is the root, just the children from `from` on and the root's size
  // change.
  for (Path* path = origin; path != this; path = path->ParentPath) {
    path->Size += amount;
    for (Path* sibling = path->NextSibling; sibling; sibling = sibling->NextSibling)
      PathViews::Shift(sibling, amount);
  }
  for (Path* child = from; child; child = child->NextSibling)
    PathViews::Shift(child, amount);
  Size += amount;
}

void Path::Close(Path* origin, int offset, int count) {
  // The paths on the way up keep their Data even after a removal at the front, because the
  // remaining characters have moved down to it. The origin's own sub-paths may lie partly in the
  // removed range and are squeezed.
  for (Path* path = origin; path != this; path = path->ParentPath) {
    path->Size -= count;
    for (Path* sibling = path->NextSibling; sibling; sibling = sibling->NextSibling)
      PathViews::Shift(sibling, -count);
  }
  for (Path* child = origin->FirstChild; child; child = child->NextSibling)
    PathViews::Squeeze(child, Data + offset, count);
  Size -= count;
}

// Placing a sub-path

void Path::Place(char* data, int size) {
  // The sub-paths described the old range, so they lose their place.
  for (Path* child = FirstChild; child; child = child->NextSibling)
    PathViews::Vacate(child);
  // The new position in the list must be settled before the neighbours are cut, because the loops
  // below take earlier siblings for earlier text.
  Reorder(data);
  Data = data;
  Size = size;
  char* start = data;
  char* end = data + size;
  // Say the new place is 4 to 8. An earlier sibling of 2 to 6 is cut to 2 to 4, and a later one of
  // 7 to 9 to 8 to 9. A parent of 5 to 7 is widened to 4 to 8, and its siblings are then cut in
  // the same way one level up. The walk ends at a parent that already covers the range, or below
  // the root.
  for (Path* path = this; path->ParentPath; path = path->ParentPath) {
    for (Path* sibling = path->PrevSibling; sibling; sibling = sibling->PrevSibling) {
      if (sibling->IsActivated() && sibling->End() <= start)
        break;
      PathViews::CutBack(sibling, start);
    }
    for (Path* sibling = path->NextSibling; sibling; sibling = sibling->NextSibling) {
      if (sibling->IsActivated() && sibling->Data >= end)
        break;
      PathViews::CutFront(sibling, end);
    }
    Path* parent = path->ParentPath;
    if (!parent->ParentPath)
      break;
    if (parent->IsActivated()) {
      if (parent->Data <= start && parent->End() >= end)
        break;
      // The range becomes the union with the parent's old range, so that the next round cuts the
      // parent's siblings against all that the parent now covers.
      if (parent->Data < start)
        start = parent->Data;
      if (parent->End() > end)
        end = parent->End();
    }
    parent->Data = start;
    parent->Size = static_cast<int>(end - start);
  }
}

void Path::Reorder(const char* data) {
  Path* parent = ParentPath;
  Path* before = nullptr;
  // Finds the farthest earlier sibling that starts after the new place; this path is then linked
  // before it. If there is none, the same is done towards the back. Empty and inactive siblings
  // are passed over.
  for (Path* sibling = PrevActive(true); sibling && sibling->Data > data;
       sibling = sibling->PrevActive(true))
    before = sibling;
  if (before) {
    parent->Unlink(this);
    parent->Link(this, before, PLACE_BEFORE);
    return;
  }
  Path* after = nullptr;
  for (Path* sibling = NextActive(true); sibling && sibling->Data < data;
       sibling = sibling->NextActive(true))
    after = sibling;
  if (after) {
    parent->Unlink(this);
    parent->Link(this, after, PLACE_AFTER);
  }
}

void Path::Activate(bool span) {
  if (!ParentPath || IsActivated())
    return;
  // The parents come first, since the place is derived from the parent's range. With active
  // siblings at 0 to 3 and 7 to 9 around it, the path becomes empty at 3, or covers 3 to 7 with
  // `span`.
  ParentPath->Activate(false);
  if (!ParentPath->IsActivated())
    return;
  const Path* before = PrevActive(false);
  Data = before ? before->End() : ParentPath->Data;
  Size = 0;
  if (span) {
    const Path* after = NextActive(false);
    Size = static_cast<int>((after ? after->Data : ParentPath->End()) - Data);
  }
}

void Path::Deactivate() {
  // The characters stay in the root's text. On a root this does nothing.
  if (ParentPath)
    PathViews::Vacate(this);
}

// Linking

void Path::Around(Path* place, int placement, Path*& before, Path*& after) const {
  // Without a place, PLACE_BEFORE means the front of the list and PLACE_AFTER its back. In an
  // empty list both neighbours come out null.
  if (!place)
    place = placement == PLACE_BEFORE ? FirstChild : LastChild;
  before = !place || placement == PLACE_AFTER ? place : place->PrevSibling;
  after = !place || placement == PLACE_BEFORE ? place : place->NextSibling;
}

void Path::Link(Path* path, Path* place, int placement) {
  Path* before;
  Path* after;
  Around(place, placement, before, after);
  // Changes the list alone. The caller must pass a detached path and see to it that its view fits
  // between the neighbours.
  path->ParentPath = this;
  path->PrevSibling = before;
  path->NextSibling = after;
  (before ? before->NextSibling : FirstChild) = path;
  (after ? after->PrevSibling : LastChild) = path;
  ++ChildCount;
}

void Path::Unlink(Path* path) {
  if (path->PrevSibling)
    path->PrevSibling->NextSibling = path->NextSibling;
  else
    FirstChild = path->NextSibling;
  if (path->NextSibling)
    path->NextSibling->PrevSibling = path->PrevSibling;
  else
    LastChild = path->PrevSibling;
  // Data and Size are left as they were, so the path is still a view of its former root's text.
  // Cleared links are what lets it be inserted again.
  path->NextSibling = nullptr;
  path->PrevSibling = nullptr;
  path->ParentPath = nullptr;
  --ChildCount;
}

char* Path::Slot(Path* place, int placement) const {
  if (!IsActivated())
    return nullptr;
  if (!place)
    return placement == PLACE_BEFORE ? Data : End();
  // Inactive siblings have no position, so the nearest active one from `place` onwards gives the
  // slot, or else the edge of this path.
  if (placement == PLACE_BEFORE) {
    for (Path* path = place; path; path = path->NextSibling)
      if (path->IsActivated())
        return path->Data;
    return End();
  }
  for (Path* path = place; path; path = path->PrevSibling)
    if (path->IsActivated())
      return path->End();
  return Data;
}

bool Path::Fits(const Path* path, Path* place, int placement) const {
  Path* before;
  Path* after;
  Around(place, placement, before, after);
  // Inactive neighbours cannot conflict and are passed over. Touching a neighbour is allowed,
  // overlapping it is not.
  while (before && !before->IsActivated())
    before = before->PrevSibling;
  while (after && !after->IsActivated())
    after = after->NextSibling;
  const uintptr_t start = Address(path->Data);
  const uintptr_t end = start + static_cast<uintptr_t>(path->Size);
  const bool inside = IsActivated() && start >= Address(Data) && end <= Address(End());
  SORREL_ASSERT_TEXT(inside, "path->Data >= Data && path->Data <= (Data+Size)");
  SORREL_ASSERT_TEXT(!inside || !before || start >= Address(before->End()),
                     "!path->Prev || (path->Data >= path->Prev->Data+path->Prev->Size)");
  SORREL_ASSERT_TEXT(!inside || !after || end <= Address(after->Data),
                     "!path->Next || (path->Data+path->Size <= path->Next->Data)");
  return inside && (!before || start >= Address(before->End())) &&
         (!after || end <= Address(after->Data));
}

bool Path::Accepts(const Path* path) const {
  SORREL_ASSERT_TEXT(path && path->IsDetached(),
                     "path->Next == 0 && path->Prev == 0 && path->Parent == 0");
  if (!path || !path->IsDetached())
    return false;
  SORREL_ASSERT_TEXT(path != Root(), "path != Root()");
  // A detached path can still be the root of this very tree; linking it below itself would close a
  // circle.
  return path != Root();
}

Path* Path::Insert(Path* path, Path* place, int placement) {
  SORREL_ASSERT_TEXT(!place || place->ParentPath == this, "place == 0 || place->Parent");
  if ((place && place->ParentPath != this) || !Accepts(path))
    return this;
  // A path that owns text has its characters moved into this tree's buffer. One that is a view
  // must already lie within this path, between its new neighbours. An inactive one can be linked
  // at any position. The result is this path even when the insertion was refused.
  if (path->Allocated > 0) {
    if (path->Size == 0) {
      // An owned empty text has no place in this tree.
      path->String::Destroy();
      PathViews::Vacate(path);
      Link(path, place, placement);
      return this;
    }
    char* slot = Slot(place, placement);
    Link(path, place, placement);
    Adopt(path, slot);
    return this;
  }
  if (path->IsActivated() && !Fits(path, place, placement))
    return this;
  Link(path, place, placement);
  return this;
}

void Path::Adopt(Path* path, char* slot) {
  // The path's sub-paths lie in its own buffer; they wait outside the tree
  // while the text moves, then follow it by their offsets.
  Path* first = path->FirstChild;
  Path* last = path->LastChild;
  const int count = path->ChildCount;
  path->FirstChild = path->LastChild = nullptr;
  path->ChildCount = 0;
  String text;
  text.Acquire(static_cast<String&>(*path));
  // The path takes an empty place at the slot, then Right opens the room there and corrects the
  // views around it. A null slot makes Right find a place first.
  path->Data = slot;
  path->Size = 0;
  path->Right(text.Size);
  // Right refuses a text beyond the largest size, and the path then stays empty. Its sub-paths
  // have no characters to follow in that case and become inactive.
  const bool moved = path->Size == text.Size;
  if (moved)
    std::memcpy(path->Data, text.Data, static_cast<size_t>(text.Size));
  path->FirstChild = first;
  path->LastChild = last;
  path->ChildCount = count;
  for (Path* child = first; child; child = child->NextSibling) {
    if (moved)
      PathViews::Rebase(child, Address(text.Data), path->Data);
    else
      PathViews::Vacate(child);
  }
}

Path* Path::InsertAt(Path* path, int index) {
  SORREL_ASSERT_TEXT(index >= 0 && index < ChildCount, "index >= 0 && index < Count");
  // The index must name an existing child, so ChildCount itself is refused and appending goes
  // through Insert.
  if (index < 0 || index >= ChildCount)
    return this;
  return Insert(path, Child(index), PLACE_BEFORE);
}

Path* Path::Insert(Path* path) {
  if (!Accepts(path))
    return nullptr;
  // A view that lies within this path's text is sorted in by its position. Other paths are
  // appended, and the result is null when that is refused.
  const bool inside = path->Allocated == 0 && path->IsActivated() && IsActivated() &&
                      Address(path->Data) >= Address(Data) &&
                      Address(path->End()) <= Address(End());
  if (!inside) {
    Insert(path, nullptr, PLACE_AFTER);
    return path->ParentPath;
  }
  Path* host = this;
  // Descends to the deepest sub-path that covers the range. With a child at 0 to 3, a path at 2 to
  // 3 goes below that child, and one at 4 to 5 goes after it. A range that overlaps a child in
  // part, or covers a smaller one, such as 0 to 5 over 2 to 3, is refused.
  for (Path* child = host->FirstChild; child;) {
    if (!child->IsActivated() || child->End() <= path->Data) {
      child = child->NextSibling;
      continue;
    }
    if (child->Data <= path->Data && path->End() <= child->End()) {
      host = child;
      child = host->FirstChild;
      continue;
    }
    if (child->Data >= path->End()) {
      host->Link(path, child, PLACE_BEFORE);
      return host;
    }
    SORREL_ERROR("Path::Insert - Cannot insert overlapping path.\n");
    return nullptr;
  }
  host->Link(path, nullptr, PLACE_AFTER);
  return host;
}

Path* Path::InsertSibling(Path* path, int placement) {
  SORREL_ASSERT(ParentPath);
  if (!ParentPath)
    return nullptr;
  return ParentPath->Insert(path, this, placement);
}

void Path::InsertSiblingRange(const char* data, int size, int placement) {
  SORREL_ASSERT(ParentPath);
  SORREL_ASSERT((data == 0 && size == 0) || (data != 0 && size >= 0));
  if (!ParentPath || !data || size <= 0)
    return;
  Path* root = Root();
  if (size > Largest - root->Size) {
    SORREL_ERROR("Path::InsertSiblingRange - The text would exceed the largest size.\n");
    return;
  }
  // The characters may lie in the buffer that grows.
  const String text(data, size);
  // Room is reserved and the place settled before the offset is taken, as both can change Data.
  root->Reserve(size);
  Activate(false);
  if (!IsActivated())
    return;
  const bool before = placement == PLACE_BEFORE;
  const int at = static_cast<int>((before ? Data : End()) - root->Data);
  std::memmove(root->Data + at + size, root->Data + at, static_cast<size_t>(root->Size - at));
  std::memcpy(root->Data + at, text.Data, static_cast<size_t>(size));
  // The parent is the origin, so it and its ancestors grow while this path keeps its size. With
  // "ab" and this path on "b", putting "--" before it gives "a--b": this path moves from 1 to 3,
  // and the new characters belong to the parent alone.
  root->Open(ParentPath, size, before ? this : NextSibling);
  root->Terminate();
}

void Path::Swap(Path* left, Path* right) {
  SORREL_ASSERT(left && right && left->ParentPath == this && right->ParentPath == this);
  if (!left || !right || left->ParentPath != this || right->ParentPath != this || left == right)
    return;
  // Neighbours are handled apart from others, because moving one past the other already completes
  // the exchange.
  auto exchange = [this](Path* one, Path* two) {
    if (one->NextSibling == two) {
      Unlink(one);
      Link(one, two, PLACE_AFTER);
    } else if (two->NextSibling == one) {
      Unlink(two);
      Link(two, one, PLACE_AFTER);
    } else {
      // Read before Unlink clears it. A null here means that `one` was last, and `two` then goes
      // to the end of the list.
      Path* next = one->NextSibling;
      Unlink(one);
      Link(one, two, PLACE_AFTER);
      Unlink(two);
      Link(two, next, next ? PLACE_BEFORE : PLACE_AFTER);
    }
  };
  exchange(left, right);
  // The exchange alters the list but moves no text, so swapping two active paths usually breaks
  // the text order. Repeating the exchange puts the list back as it was.
  const bool ordered = PathViews::InOrder(this);
  SORREL_ASSERT_TEXT(ordered, "active sub-paths stay in text order");
  if (!ordered)
    exchange(left, right);
}

Path* Path::Detach(Path* path) {
  SORREL_ASSERT_TEXT(path && path->ParentPath == this, "path->Parent == this");
  if (!path || path->ParentPath != this)
    return nullptr;
  // The caller takes over the path. Its view still points into this tree's text, but later edits
  // no longer correct it.
  Unlink(path);
  return path;
}

Path* Path::Detach() {
  if (!ParentPath)
    return this;
  return ParentPath->Detach(this);
}

// The path must have been made with new. For a path with another parent, Detach gives null and the
// delete does nothing.
void Path::Remove(Path* path) { delete Detach(path); }

void Path::Delete() {
  SORREL_ASSERT(ParentPath);
  if (ParentPath)
    ParentPath->Remove(this);
}

// Queries

Path* Path::Child(int index) const {
  SORREL_ASSERT_TEXT(index >= 0 && index < ChildCount, "index >= 0 && index < Count");
  if (index < 0 || index >= ChildCount)
    return nullptr;
  Path* child = FirstChild;
  while (index-- > 0)
    child = child->NextSibling;
  return child;
}

Path* Path::Root() const {
  const Path* path = this;
  while (path->ParentPath)
    path = path->ParentPath;
  return const_cast<Path*>(path);
}

int Path::ActiveCount() const {
  int count = 0;
  for (const Path* child = FirstChild; child; child = child->NextSibling)
    count += child->IsActivated() ? 1 : 0;
  return count;
}

bool Path::HasActive() const {
  for (const Path* child = FirstChild; child; child = child->NextSibling)
    if (child->IsActivated())
      return true;
  return false;
}

namespace {

// An active path of size 0 counts here unless empty ones are to be skipped.
bool Counts(const Path* path, bool skipEmpty) {
  return skipEmpty ? !path->IsEmpty() : path->IsActivated();
}

// One step along the siblings, towards the front or the back.
Path* Step(const Path* path, bool front) { return front ? path->Prev() : path->Next(); }

// The nearest sibling that counts, towards the front or the back.
Path* Near(const Path* path, bool front, bool skipEmpty) {
  for (Path* sibling = Step(path, front); sibling; sibling = Step(sibling, front))
    if (Counts(sibling, skipEmpty))
      return sibling;
  return nullptr;
}

// FirstActive (front) and LastActive.
Path* Far(const Path* path, bool front, bool skipEmpty) {
  Path* self = const_cast<Path*>(path);
  if (!skipEmpty) {
    const Path* parent = path->Parent();
    // The search runs among the path's siblings, itself included, from the outer end of the list
    // inwards. A path without a parent has itself alone to offer.
    for (Path* sibling = parent ? (front ? parent->First() : parent->Last()) : self; sibling;
         sibling = Step(sibling, !front))
      if (sibling->IsActivated())
        return sibling;
    return nullptr;
  }
  if (Path* outer = Near(path, front, true)) {
    while (Path* further = Near(outer, front, true))
      outer = further;
    return outer;
  }
  // Reached when nothing beyond the path counts. The path itself is then accepted if it is active,
  // even with a size of 0; otherwise the nearest sibling on the other side is taken.
  return path->IsActivated() ? self : Near(path, !front, true);
}

} // namespace

Path* Path::NextActive(bool skipEmpty) const { return Near(this, false, skipEmpty); }

Path* Path::PrevActive(bool skipEmpty) const { return Near(this, true, skipEmpty); }

Path* Path::FirstActive(bool skipEmpty) const { return Far(this, true, skipEmpty); }

Path* Path::LastActive(bool skipEmpty) const { return Far(this, false, skipEmpty); }

bool Path::IsWithin(const Path* path) const {
  return path && Sequence::IsWithin(path->Data, path->Size);
}

// Clearing

void Path::ClearChildren(bool release) {
  for (Path* child = FirstChild; child;) {
    // The next child is read first because Remove may delete this one.
    Path* next = child->NextSibling;
    child->Clear(release);
    // A child goes when it has no sub-paths left and no Keep. A kept path further down therefore
    // preserves all the paths above it, though they become inactive.
    if (!child->FirstChild && !child->Keep)
      Remove(child);
    child = next;
  }
}

void Path::Clear(bool release) {
  // Without `release` a root loses its sub-paths and still has its text.
  ClearChildren(release);
  Deactivate();
  if (release) {
    String::Release();
    Deactivate();
  }
}

void Path::Discard(bool release) {
  for (Path* child = FirstChild; child;) {
    Path* next = child->NextSibling;
    // Unlike ClearChildren, this looks at the direct children's Keep alone: deleting a child
    // deletes its whole sub-tree, kept paths included.
    if (child->Keep)
      child->Deactivate();
    else
      Remove(child);
    child = next;
  }
  if (!release)
    return;
  if (ParentPath)
    Deactivate();
  else
    String::Destroy();
}

// Searching, splitting and joining

Path* Path::Find(const char* data, int size, bool caseless) const {
  if (!data)
    return nullptr;
  // The children are asked before the path itself, so the result is the deepest path that contains
  // the text on the first branch that has it.
  for (const Path* child = FirstChild; child; child = child->NextSibling)
    if (Path* found = child->Find(data, size, caseless))
      return found;
  return Contains(data, size, caseless) ? const_cast<Path*>(this) : nullptr;
}

Path* Path::FindEqual(const char* data, int size, bool caseless) const {
  if (!data)
    return nullptr;
  for (Path* child = FirstChild; child; child = child->NextSibling) {
    if (!child->IsActivated())
      continue;
    // A child is tested before its own sub-paths, the reverse of Find, and the path on which this
    // was called is not tested itself.
    if (child->Equals(data, size, caseless))
      return child;
    if (Path* found = child->FindEqual(data, size, caseless))
      return found;
  }
  return nullptr;
}

Path* Path::Cover() {
  // The new child covers the same characters, so splitting it leaves this path's own range whole.
  Path* piece = new Path;
  piece->Data = Data;
  piece->Size = Size;
  Link(piece, nullptr, PLACE_AFTER);
  return piece;
}

Path* Path::Follow(Path* piece, char* data, int size) {
  Path* next = new Path;
  next->Data = data;
  next->Size = size;
  piece->ParentPath->Link(next, piece, PLACE_AFTER);
  return next;
}

int Path::SplitPiece(Path* piece, const char* data, int size, bool keep) {
  if (!piece->IsActivated())
    return 0;
  // Without `keep`, "a.b.c" split at "." becomes "a", "b" and "c", with a count of 2. With `keep`
  // the separator stays at the front of the later pieces: "a", ".b" and ".c".
  int count = 0;
  int from = keep ? size : 0;
  for (int at = piece->IndexOf(from, data, size); at >= 0; at = piece->IndexOf(from, data, size)) {
    if (keep) {
      char* rest = piece->Data + at;
      const int restSize = piece->Size - at;
      piece->Size = at;
      piece = Follow(piece, rest, restSize);
      ++count;
      // The new piece begins with the separator just found; searching from behind it avoids
      // finding the same one again.
      from = size;
    } else if (at == 0) {
      // A separator at either edge is trimmed and adds no piece. In "a..b" the first one splits
      // off "a", the second is trimmed from the rest, and the count is 1.
      piece->Data += size;
      piece->Size -= size;
    } else if (at + size == piece->Size) {
      piece->Size = at;
    } else {
      char* rest = piece->Data + at + size;
      const int restSize = piece->Size - at - size;
      piece->Size = at;
      piece = Follow(piece, rest, restSize);
      ++count;
    }
  }
  return count;
}

int Path::Split(const char* data, int size, bool keep, bool nest) {
  if (!data || size <= 0 || !IsActivated())
    return 0;
  const String separator(data, size);
  return SplitEach(&separator, 1, keep, nest);
}

int Path::SplitEach(const String* separators, int count, bool keep, bool nest) {
  // A path without active sub-paths first gets a child covering all of it, so the pieces become
  // its children. That child is not counted in the result.
  if (!HasActive())
    return SplitLeaf(Cover(), separators, count, keep);
  int added = 0;
  for (Path* child = FirstChild; child;) {
    // Pieces go in between this child and the next one.
    Path* next = child->NextActive(true);
    // Suppose "a.b c" was split at the space and is now split at ".". Without `nest` the pieces
    // are the siblings "a", "b" and "c". With `nest`, "a.b" stays and gets "a" and "b" below it,
    // and "c" gets a child that covers it.
    if (!child->IsEmpty())
      added += child->HasActive() ? child->SplitEach(separators, count, keep, nest)
                                  : SplitLeaf(nest ? child->Cover() : child, separators, count,
                                              keep);
    child = next;
  }
  return added;
}

int Path::SplitLeaf(Path* piece, const String* separators, int count, bool keep) {
  int added = 0;
  for (int index = 0; index < count; ++index) {
    // The next separator is looked for in the last piece produced so far. "a1b2c" with the
    // separators "1" and "2" is cut to "a" and "b2c", then the second one cuts "b2c" to "b" and
    // "c".
    const int pieces = SplitPiece(piece, separators[index].Data, separators[index].Size, keep);
    added += pieces;
    // Pieces follow one another after the piece that was split.
    for (int step = 0; step < pieces; ++step)
      piece = piece->NextSibling;
  }
  return added;
}

int Path::SplitAny(const char* characters, bool keep) {
  int count = 0;
  // One pass is made for each character, and later passes cut the pieces of earlier ones. "a,b;c"
  // with ",;" gives "a" and "b;c", then "a", "b" and "c", a count of 2.
  for (const char* character = characters; character && *character; ++character)
    count += Split(character, 1, keep, false);
  return count;
}

int Path::SplitAt(int index, bool keep, bool nest) {
  if (index <= 0 || index >= Size)
    return 0;
  if (!HasActive())
    Cover();
  const char* at = Data + index;
  for (Path* child = FirstChild; child; child = child->NextSibling) {
    // A child that merely starts or ends at the index is passed over: the text is already divided
    // there.
    if (!child->IsActivated() || child->Data >= at || child->End() <= at)
      continue;
    // The index counts from this path's start and must be made relative to the child before going
    // down.
    const int local = static_cast<int>(at - child->Data);
    if (child->HasActive())
      return child->SplitAt(local, keep, nest);
    return (nest ? child->Cover() : child)->SplitAt(local, keep);
  }
  return 0;
}

int Path::SplitAt(int index, bool keep) {
  // A root cannot have siblings, and a path with active sub-paths must divide one of those, so
  // both take the form that works on children. What remains is a leaf, which splits into itself
  // and a new sibling.
  if (!ParentPath || HasActive())
    return SplitAt(index, keep, false);
  if (!IsActivated() || index <= 0 || index >= Size)
    return 0;
  // Without `keep` the character at the index falls between the pieces. "a.b" at 1 gives "a" and
  // "b", or "a" and ".b" with `keep`.
  char* rest = Data + index + (keep ? 0 : 1);
  const int restSize = static_cast<int>(End() - rest);
  Size = index;
  Follow(this, rest, restSize);
  return 1;
}

namespace {

// The texts of the matches, copied before anything is split, so that no split
// reads a view into text it is cutting; empty matches split nothing and are
// left out.
Structure::Array<String> MatchTexts(Regex& regex, const char* data, int size) {
  Structure::Array<String> texts;
  const int found = regex.Match(0, data, size);
  for (int index = 0; index < found; ++index) {
    const Substring& match = regex.Matches.Data[index].Data[0];
    if (match.Size > 0)
      texts.Append(String(match));
  }
  return texts;
}

} // namespace

int Path::SplitMatches(Regex& regex, bool keep) {
  if (!ParentPath || HasActive())
    return SplitMatches(regex, keep, false);
  if (!IsActivated())
    return 0;
  // The matched texts, not their positions, serve as separators: digits matched in "a1b2c" are
  // handed on as "1" and "2".
  const Structure::Array<String> texts = MatchTexts(regex, Data, Size);
  return SplitLeaf(this, texts.Data, texts.Size, keep);
}

int Path::SplitMatches(Regex& regex, bool keep, bool nest) {
  if (!IsActivated())
    return 0;
  const Structure::Array<String> texts = MatchTexts(regex, Data, Size);
  // Returning here keeps SplitEach from adding a covering child when there is nothing to split.
  if (texts.Size == 0)
    return 0;
  return SplitEach(texts.Data, texts.Size, keep, nest);
}

void Path::Join(String& result, const char* data, int size, bool deep) const {
  // The text is put together aside, so the sub-paths have been read completely before `result`
  // changes.
  String joined;
  PathViews::Join(this, joined, data, size, deep);
  result.Acquire(joined);
}

} // namespace Sorrel::System
