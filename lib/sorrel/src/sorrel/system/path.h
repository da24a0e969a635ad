#pragma once

// Path: a String whose text carries a tree of sub-paths, named pieces of the
// text that other code reads and rewrites in place (the components of a URL,
// the parts of a file name, the lines and headers of an HTTP message).
//
//   Path url("http://host/a/b");
//   Path* host = new Path(true);            // Keep: structural
//   url.Append(host);
//   host->Assign(url.Data + 7, 4);          // "host"
//   host->Append(":80");                    // url is now "http://host:80/a/b"
//
// One buffer per tree. The topmost path (the root) owns the text, or refers to
// text it does not own (it is then constant: the first edit copies it). Every
// sub-path is a view (Data, Size) into the root's buffer and never owns text
// (Allocated 0). String operations called on a sub-path act on the root's text
// at the sub-path's place: the sub-path, its ancestors and the paths after it
// grow or shrink and move with every insertion and removal, and a reallocation
// of the root re-bases every view.
//
// States of a sub-path: active (Data set, the view lies in its parent's text),
// inactive (Data null, Size 0: it keeps its place among its siblings but has
// none in the text; an absent URL port), empty (inactive, or active with Size
// 0: an empty active path still has a position).
//
// Invariants, kept by every operation here (an operation whose arguments would
// break one asserts and changes nothing):
//  - First and Last are both set or both null; Count is the length of the
//    chain from First along Next, Prev mirrors Next, and every child names this
//    path as its Parent;
//  - an active sub-path lies inside its parent (which is then active), an
//    inactive one has only inactive sub-paths;
//  - active siblings follow one another in text order and do not overlap:
//    each begins at or after the end of the active siblings before it.
//
// Ownership: a path owns its sub-paths, which are heap objects (made with
// new); deleting a path deletes its sub-tree, and a sub-path deleted directly
// unlinks itself from its parent first. Remove and Delete unlink and delete;
// Detach only unlinks, handing the sub-path back to the caller.
//
// Keep marks structural sub-paths: Clear and Discard deactivate them instead of
// deleting them, so one object can be parsed again without new allocations.
//
// Copies copy the text only, never the sub-paths. Assigning text (operator=) to
// a path first clears its sub-paths (Keep ones stay, inactive), then copies the
// text into the path's place.
//
// The String operations all work through the storage operations below, so
// they keep the tree sound. Where they move characters inside a path
// (String::Insert at an index, Replace, the case changes) the sub-paths of
// that path keep their offsets. Trimming a path that does not own its
// characters (a sub-path, or a root that refers to text) moves its view, as
// with a String, through Assign: a sub-path's own sub-paths are deactivated
// and a root's are cleared.
//
// A path and its tree are used by one thread at a time; nothing is locked.

#include "sorrel/system/placeable.h"
#include "sorrel/system/string.h"

namespace Sorrel::System {

class Path : public String, public Placeable {
public:
  static const Identity Family;

  // Structural: Clear and Discard deactivate the path instead of deleting it.
  bool Keep = false;

  explicit Path(bool keep = false) : Keep(keep) {}
  // Copies of the text; nothing else is copied from another path.
  Path(const Sequence& text, bool keep);
  Path(const Sequence& text);
  Path(const Path& path);
  Path(const char* text);
  Path(const char* data, int size);
  // The one character, or the "%d", "%g" or "%f" text of a number.
  explicit Path(char character);
  explicit Path(int number);
  explicit Path(float number);
  explicit Path(double number);
  // Deletes the sub-tree, and unlinks the path from a parent it is still in.
  ~Path() override;

  // Clear the sub-paths (Keep ones stay, inactive), then copy the text into
  // this path's place. Text taken from the same tree is copied aside first.
  Path& operator=(const Path& path);
  Path& operator=(const Sequence& sequence);
  Path& operator=(const char* text);

  // Identity: Path's own, and InstanceOf also answers true for the text
  // family's.
  const Identity& Identify() const override;
  using String::InstanceOf;
  bool InstanceOf(const Identity& identity) const override;

  // The links. Parent is null for a root.
  int Count() const { return ChildCount; }
  Path* Parent() const { return ParentPath; }
  Path* First() const { return FirstChild; }
  Path* Last() const { return LastChild; }
  Path* Next() const { return NextSibling; }
  Path* Prev() const { return PrevSibling; }

  // The storage operations of String, replaced.

  // True only for a root that refers to text it does not own.
  bool IsConstant() const override;
  // The root, whose buffer holds a sub-path's characters.
  const String& Storage() const override { return *Root(); }

  using String::Assign;
  // A root refers to (data, size) without copying, after clearing its
  // sub-paths. A sub-path is placed over a range of the root's text: its own
  // sub-paths are deactivated; it moves among its siblings when the range
  // begins before the previous non-empty sibling or after the next non-empty
  // one; inactive ancestors are activated over the range and active ones grow
  // to hold it; and the active paths before and after it on every level are
  // cut back to the range's start and end. A range outside the root's text
  // asserts and changes nothing. Null data deactivates the sub-path; a size of
  // 0 leaves an inactive sub-path as it is.
  String& Assign(const char* data, int size) override;
  // 0 for a sub-path; the String's free room for a root.
  int Remaining() const override;
  // A root reallocates and re-bases every sub-path; a sub-path passes the
  // request to its parent and is then activated.
  void Allocate(int amount) override;
  // A root reserves as a String; a sub-path grows the root's storage for a
  // positive amount (or by -amount for a negative one) and changes nothing
  // else.
  void Reserve(int amount) override;
  // A positive amount inserts that many zero characters at the front (Left)
  // or at the end (Right) of the path, a negative one removes that many
  // (never more than Size). An inactive path is activated first, empty, after
  // the active sibling before it. Sub-paths below and after the place move
  // with the text; sub-paths inside removed characters are cut back.
  void Left(int amount) override;
  void Right(int amount) override;
  // A root resizes as a String. A sub-path calls Right(amount - Size); a
  // negative amount logs "Path::Resize - Cannot resize a negative amount.\n"
  // and changes nothing.
  void Resize(int amount) override;
  // Terminates the root's text (a sub-path's own text is not terminated).
  void Terminate() override;
  // Removes the path's characters from the text; the path stays active and
  // empty at its place.
  void Erase() override;

  using String::Print;
  // A root's text as a String gives it; a sub-path's text copied into the
  // Printer ring, since it is not terminated.
  const char* Print() const override;

  // Clear(true): the sub-paths are cleared and the text released.
  void Release() override;
  // Discard(true): the sub-paths are discarded and the text freed (a
  // sub-path is deactivated).
  void Destroy() override;

  // The tree.

  bool IsActivated() const { return Data != nullptr; }
  // Gives an inactive sub-path a place: at the end of the active sibling
  // before it, or at its parent's start, after activating an inactive parent
  // the same way. With `span` it reaches up to the next active sibling or to
  // its parent's end; without, it is empty. A root, or a sub-path whose root
  // has no text, is not changed.
  void Activate(bool span);
  // Deactivates a sub-path and its sub-tree. A root is not changed.
  void Deactivate();

  // The String insertions of text stay visible beside the tree's.
  using String::Append;
  using String::Insert;
  using String::Prepend;

  // Links a detached path (no parent, no siblings) as a sub-path and returns
  // this path: before `place` (PLACE_BEFORE) or after it (PLACE_AFTER); with
  // no place, before First or after Last. A path that refers to text must lie
  // inside this path, in text order with its new active neighbours; a path
  // that owns its text has that text moved into this path's text at the
  // place (before an active place, at its start; after one, at its end; with
  // no place, at the start or at the end of this path) and then refers to it.
  // A place that is not a sub-path of this path, a path that is not detached
  // or is this tree's root, and a range out of place assert and link nothing.
  Path* Insert(Path* path, Path* place, int placement);
  // After Last; before First; before Child(index) (asserting "index >= 0 &&
  // index < Count").
  Path* Append(Path* path) { return Insert(path, nullptr, PLACE_AFTER); }
  Path* Prepend(Path* path) { return Insert(path, nullptr, PLACE_BEFORE); }
  Path* InsertAt(Path* path, int index);
  // Places a detached path that refers to text of this path by its position:
  // inside the active sub-path that holds it (recursively), else between the
  // active sub-paths around it. Answers the path that took it in, or null
  // after the error "Path::Insert - Cannot insert overlapping path.\n" when it
  // overlaps an active sub-path without lying inside it; the caller then
  // still owns it. A path that owns its text, or refers to none, is appended.
  Path* Insert(Path* path);
  // The parent inserts the path before (PLACE_BEFORE) or after (PLACE_AFTER)
  // this sub-path; asserts "Parent" on a root.
  Path* InsertSibling(Path* path, int placement);
  // Inserts the characters into the parent's text just before or just after
  // this sub-path (activated first when inactive). The characters belong to
  // the parent only; the sub-paths after them move. Asserts "Parent" on a
  // root.
  void InsertSiblingRange(const char* data, int size, int placement);
  // Exchanges the places of two sub-paths of this path among their siblings;
  // their text does not move, so a swap that would put active sub-paths out
  // of text order asserts and changes nothing.
  void Swap(Path* left, Path* right);
  // Unlinks a sub-path of this path (nothing is deleted); Detach() unlinks
  // this path from its parent. The String operation of the same name (an
  // owned copy of referred text) is String::Detach.
  Path* Detach(Path* path);
  Path* Detach();
  // Unlinks and deletes a sub-path with its sub-tree; its characters stay in
  // the text. Delete() removes this path from its parent (a root asserts
  // "Parent" and stays).
  void Remove(Path* path);
  void Delete();

  // The sub-path at an index from First, or null after asserting "index >= 0
  // && index < Count".
  Path* Child(int index) const;
  Path* Root() const;
  int ActiveCount() const;
  bool HasActive() const;
  // The next or previous active sibling; with `skipEmpty`, the next or
  // previous non-empty one.
  Path* NextActive(bool skipEmpty) const;
  Path* PrevActive(bool skipEmpty) const;
  // Without `skipEmpty`, the first (last) active sibling, this path included.
  // With it: the earliest non-empty sibling before this path (the latest one
  // after it), else this path when it is active, else the next non-empty
  // sibling after it (the previous one before it), else null.
  Path* FirstActive(bool skipEmpty) const;
  Path* LastActive(bool skipEmpty) const;
  using Sequence::IsWithin;
  // False for null; else whether this path's range lies inside the other's.
  bool IsWithin(const Path* path) const;

  // Each sub-path is cleared in turn; one that then still has sub-paths, or
  // has Keep, is deactivated, the others are deleted. A sub-path is then
  // deactivated itself. With `release` the text is released as a String
  // (owned text keeps its buffer, emptied; referred text is dropped).
  void Clear(bool release);
  // One level: each sub-path with Keep is deactivated, every other one is
  // deleted with its sub-tree. With `release`, a sub-path is deactivated and
  // a root frees its text.
  void Discard(bool release);

  // Searching, splitting and joining.

  // The deepest, first path whose text contains (data, size): the sub-paths
  // are searched in order, then this path. Null for null data.
  Path* Find(const char* data, int size, bool caseless) const;
  // The first sub-path, depth first, whose text equals (data, size); null for
  // null data.
  Path* FindEqual(const char* data, int size, bool caseless) const;

  // Splits at every occurrence of the separator (exact) and answers the
  // number of pieces added. A path without active sub-paths first gets one
  // piece over its whole text (not counted), which is split; otherwise every
  // non-empty sub-path is split, recursively, and with `nest` a leaf gets a
  // piece over its text first, so that its pieces become its sub-paths. With
  // `keep` each piece after the first begins with its separator; without,
  // separators are dropped and leading, trailing or repeated separators add
  // no empty piece. Pieces are new sub-paths without Keep. An empty or null
  // separator splits nothing and answers 0.
  int Split(const char* data, int size, bool keep, bool nest);
  int Split(const char* separator, bool keep, bool nest) {
    return Split(separator, Length(separator), keep, nest);
  }
  // Split (without nesting) at each character of a zero-terminated set in
  // turn; the total. An empty or null set answers 0.
  int SplitAny(const char* characters, bool keep);
  // Splits the active sub-path that strictly holds the index (relative to
  // this path) in two, recursively, after giving a path without active
  // sub-paths one piece over its text; with `nest` the leaf gets a piece over
  // its own text first. The new piece takes the text from the index on
  // (without `keep`, from the character after it). Answers 1 when a piece
  // was added: never for an index outside 0 < index < Size.
  int SplitAt(int index, bool keep, bool nest);
  // Splits this sub-path itself: it keeps the text before the index and a new
  // sibling after it takes the rest, as above. A root, or a path with active
  // sub-paths, takes the three-argument form without nesting.
  int SplitAt(int index, bool keep);
  // Runs the Regex (sorrel/system/regex.h) over this path's text, then
  // splits as Split does at the text of each match in turn, searched again by
  // content: a leaf is split at the first match's text, its last piece at the
  // second's, and so on. Matches without text are passed over; when no match
  // has text nothing changes and the answer is 0. The nesting form walks the
  // sub-paths as Split does, splitting every leaf at all the texts found in
  // this path's text. The two-argument form splits this sub-path itself, its
  // pieces following it among its siblings; a root, or a path with active
  // sub-paths, takes the nesting form without nesting.
  int SplitMatches(Regex& regex, bool keep);
  int SplitMatches(Regex& regex, bool keep, bool nest);

  // The texts of the active sub-paths in order, with the separator between
  // them; with `deep`, a sub-path with active sub-paths gives their join.
  // `result` receives the text.
  void Join(String& result, const char* data, int size, bool deep) const;

private:
  friend class PathViews;

  // The end of the origin at which an edit opens or removes characters.
  enum class Side { FRONT, END };

  int ChildCount = 0;
  Path* ParentPath = nullptr;
  Path* FirstChild = nullptr;
  Path* LastChild = nullptr;
  Path* NextSibling = nullptr;
  Path* PrevSibling = nullptr;

  char* End() const { return Data + Size; }
  bool IsDetached() const { return !ParentPath && !NextSibling && !PrevSibling; }

  // Clear's first step: the sub-paths only.
  void ClearChildren(bool release);
  // Assignment of text: the sub-paths cleared, then the text copied.
  void Copy(const char* data, int size);

  // The sub-paths a path linked beside `place` (or at an end) comes between.
  void Around(Path* place, int placement, Path*& before, Path*& after) const;
  // Links a detached path beside `place` (or at an end), no checks.
  void Link(Path* path, Path* place, int placement);
  // Unlinks a sub-path, no checks.
  void Unlink(Path* path);
  // Whether a path may be inserted: detached and not this tree's root
  // (asserts otherwise).
  bool Accepts(const Path* path) const;

  // The characters of an edit at the root. Side::END inserts or removes at
  // the origin's end, Side::FRONT at its start.
  void Edit(Path* origin, Side side, int amount);
  // The tree's side of `amount` characters opened inside `origin`: origin
  // and its ancestors grow, the paths after origin move and, of origin's
  // sub-paths, those from `from` on.
  void Open(Path* origin, int amount, Path* from);
  // The tree's side of `count` characters removed at an offset of the root's
  // text, all inside `origin`: positions inside the range go to its start,
  // later ones back by count.
  void Close(Path* origin, int offset, int count);

  // Places a sub-path over a range of the root's text (Assign).
  void Place(char* data, int size);
  // Moves this sub-path among its siblings to where a range starting at
  // `data` belongs.
  void Reorder(const char* data);

  // The slot a path linked beside `place` takes in this path's text.
  char* Slot(Path* place, int placement) const;
  // Whether an active path can be linked beside `place` and stay in order.
  bool Fits(const Path* path, Path* place, int placement) const;
  // Moves an owned text into the tree at the path's slot.
  void Adopt(Path* path, char* slot);

  // A new piece over this path's whole text, appended.
  Path* Cover();
  // Splits as Split does at each separator in turn (a leaf's later
  // separators split its last piece); the number of pieces added.
  int SplitEach(const String* separators, int count, bool keep, bool nest);
  static int SplitLeaf(Path* piece, const String* separators, int count, bool keep);
  // Splits one piece at every separator; the number of pieces added.
  static int SplitPiece(Path* piece, const char* data, int size, bool keep);
  // A new piece over (data, size), inserted after `piece` in its parent.
  static Path* Follow(Path* piece, char* data, int size);
};

} // namespace Sorrel::System
