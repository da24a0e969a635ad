#pragma once

// Storage for the values of a JSON tree (corvane/json.h), which JsonValue's
// own operator new and delete use, and for the nodes of its objects' member
// maps, which their containers take through Sorrel's Storage.
//
// A parse makes many small values at once and a tree is mostly deleted
// whole, so while a JsonArena::Scope lives, the values made on its thread
// are cut one after the other from the blocks of an arena of their own
// instead of each coming from the heap. Values made with no scope open
// come from the heap one by one.
//
// Every value (and member node) is still deleted on its own, in any order
// and from any thread, and may outlive the rest of its tree: an arena gives
// its blocks back once the scope has closed and the last piece cut from it
// is given back.
// One long-lived value keeps its arena's blocks: a first block of 2 KiB,
// which holds the tree of a message of a few members with its member nodes,
// and blocks of 8 KiB after it. The blocks of freed arenas are kept for the
// next parses of the same thread, of each size up to the number the last
// arena freed there held (and at most 4,096); the rest goes back to the
// heap.
//
//   {
//     JsonArena::Scope scope;
//     root = new JsonObject;   // from the scope's arena
//   }
//   delete root;               // the arena goes with its last value

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Corvane {

class JsonArena {
public:
  // The alignment of the storage Allocate gives, which is all a JsonValue
  // needs (corvane/json.h checks that).
  static constexpr size_t Alignment = alignof(void*);

  // Storage of `size` bytes aligned to Alignment: cut from the arena of the
  // scope open on this thread, or from the heap.
  static void* Allocate(size_t size);
  // Gives back storage that Allocate gave, told by the storage alone; null
  // does nothing.
  static void Free(void* storage);
  // `storage` (null for none) made `size` bytes as Allocate would give them,
  // its first `kept` bytes copied: new storage, the old given back. A size
  // of 0 only gives `storage` back, and answers null.
  static void* Resize(void* storage, size_t kept, size_t size);

  // While it lives, Allocate on its thread cuts from an arena of its own.
  // Scopes nest: the inner one is used until it closes.
  class Scope {
  public:
    Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

  private:
    JsonArena* Arena;
    JsonArena* Outer;
  };

  // While it lives, the pieces Free gives back on its thread are counted
  // off their arena in one step for each run of pieces from the same arena,
  // instead of one step each: deleting a tree gives back many pieces of one
  // arena one after the other. The count still owed keeps that arena alive,
  // and is paid when a piece of another arena comes or the batch closes.
  // Batches nest: only the outermost one counts.
  class Batch {
  public:
    Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch();

  private:
    // Pays what is owed to the arena counted so far, and counts for `next`.
    void Switch(JsonArena* next);

    JsonArena* Arena = nullptr;
    int64_t Owed = 0;
    bool Outermost;

    friend class JsonArena;
  };

  // A block of an arena's storage (laid out in the source).
  struct Block;

private:
  // In its first block, which `first` is.
  explicit JsonArena(Block* first);
  JsonArena(const JsonArena&) = delete;
  JsonArena& operator=(const JsonArena&) = delete;
  ~JsonArena() = default;

  // Hidden, as only the library's own source calls them: a direct call,
  // not one through the library's table, for every piece.
  [[gnu::visibility("hidden")]] void* Cut(size_t size);
  // Counts out `count` pieces; with none left, the arena goes and its blocks
  // are kept for the next arenas of this thread or freed.
  [[gnu::visibility("hidden")]] void Leave(int64_t count);

  // The pieces not yet given back, plus Open while the scope lives: the
  // scope counts its pieces in Made and adds them when it closes.
  std::atomic<int64_t> Live{Open};
  int64_t Made = 0;
  // The blocks, the newest first, and the free part of the newest.
  Block* Blocks;
  char* At;
  char* End;

  static constexpr int64_t Open = int64_t{1} << 62;
};

} // namespace Corvane
