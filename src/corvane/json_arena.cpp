#include "corvane/json_arena.h"

#include <sanitizer/asan_interface.h>

#include <cstring>
#include <new>

namespace Corvane {

// An arena's storage: blocks linked newest first, each beginning with this.
// The first block of an arena is small, since most texts read are small and
// a tree may live long; the blocks after it are large.
struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) JsonArena::Block {
  Block* Next;
  bool Large;
};

namespace {

// What stands before every piece: the arena it was cut from, null for one
// from the heap. A pointer's size, which keeps the piece aligned to
// JsonArena::Alignment: the values are many and small, so a wider header
// would add much to a tree. Under AddressSanitizer it also keeps the
// piece's size, so that a piece given back is poisoned whole.
struct Header {
  JsonArena* Arena;
#if defined(__SANITIZE_ADDRESS__)
  size_t Size;
#endif
};
static_assert(sizeof(Header) % JsonArena::Alignment == 0 && alignof(Header) == JsonArena::Alignment);

constexpr size_t Rounded(size_t size) { return (size + alignof(Header) - 1) & ~(alignof(Header) - 1); }

// A piece's header and storage, rounded.
constexpr size_t Whole(size_t size) { return sizeof(Header) + Rounded(size); }

constexpr size_t SmallBlock = 2048;
constexpr size_t LargeBlock = 8192;

constexpr size_t BlockSize(bool large) { return large ? LargeBlock : SmallBlock; }
// The storage after a block's link.
char* Storage(JsonArena::Block* block) { return reinterpret_cast<char*>(block + 1); }
size_t StorageSize(const JsonArena::Block* block) { return BlockSize(block->Large) - sizeof(JsonArena::Block); }

// The arena of the innermost scope open on this thread, and the batch open
// on it.
thread_local JsonArena* Current = nullptr;
thread_local JsonArena::Batch* Batching = nullptr;

// Blocks that arenas freed on this thread gave back, kept for the next
// arenas: of each size no more than the last arena freed here held, so that
// a thread that read one large document and then only small ones keeps a
// few blocks, and never more than LargestSpare. Kept blocks spare the heap
// the work of joining and splitting the same storage for every parse, and
// the system that of taking it back and handing it out again.
class Spares {
public:
  Spares() = default;
  Spares(const Spares&) = delete;
  Spares& operator=(const Spares&) = delete;
  ~Spares();

  JsonArena::Block* Take(bool large);
  // Keeps the chain of blocks, then frees the spare ones of each size past
  // the number of that size in the chain.
  void Keep(JsonArena::Block* blocks);

private:
  JsonArena::Block* First[2] = {};
  int64_t Count[2] = {};
};

// Once this thread's spares are destroyed, blocks go straight to the heap
// (an arena may be freed by a later thread-exit destructor).
thread_local bool SparesGone = false;
thread_local Spares Spare;

constexpr int64_t LargestSpare = 4096;

JsonArena::Block* NewBlock(bool large) {
  JsonArena::Block* block = SparesGone ? nullptr : Spare.Take(large);
  if (!block) {
    block = static_cast<JsonArena::Block*>(::operator new(BlockSize(large)));
    block->Large = large;
    ASAN_POISON_MEMORY_REGION(Storage(block), StorageSize(block));
  }
  block->Next = nullptr;
  return block;
}

void FreeBlocks(JsonArena::Block* blocks) {
  while (JsonArena::Block* block = blocks) {
    blocks = block->Next;
    ASAN_UNPOISON_MEMORY_REGION(Storage(block), StorageSize(block));
    ::operator delete(block);
  }
}

Spares::~Spares() {
  SparesGone = true;
  FreeBlocks(First[0]);
  FreeBlocks(First[1]);
}

JsonArena::Block* Spares::Take(bool large) {
  JsonArena::Block* block = First[large];
  if (block) {
    First[large] = block->Next;
    --Count[large];
  }
  return block;
}

void Spares::Keep(JsonArena::Block* blocks) {
  int64_t held[2] = {};
  while (JsonArena::Block* block = blocks) {
    blocks = block->Next;
    ASAN_POISON_MEMORY_REGION(Storage(block), StorageSize(block));
    block->Next = First[block->Large];
    First[block->Large] = block;
    ++Count[block->Large];
    ++held[block->Large];
  }
  for (const bool large : {false, true}) {
    const int64_t keep = held[large] < LargestSpare ? held[large] : LargestSpare;
    while (Count[large] > keep) {
      JsonArena::Block* block = Take(large);
      block->Next = nullptr;
      FreeBlocks(block);
    }
  }
}

} // namespace

void* JsonArena::Allocate(size_t size) {
  JsonArena* arena = Current;
  if (arena && Whole(size) <= LargeBlock - sizeof(Block))
    return arena->Cut(size);
  auto* header = static_cast<Header*>(::operator new(Whole(size)));
  header->Arena = nullptr;
  return header + 1;
}

void JsonArena::Free(void* storage) {
  if (!storage)
    return;
  Header* header = static_cast<Header*>(storage) - 1;
  JsonArena* arena = header->Arena;
  if (!arena) {
    ::operator delete(header);
    return;
  }
#if defined(__SANITIZE_ADDRESS__)
  // A piece deleted again, or used after its deletion, is reported as
  // AddressSanitizer reports it on the heap.
  ASAN_POISON_MEMORY_REGION(header, Whole(header->Size));
#endif
  if (Batch* batch = Batching) {
    if (batch->Arena != arena)
      batch->Switch(arena);
    ++batch->Owed;
    return;
  }
  arena->Leave(1);
}

void* JsonArena::Resize(void* storage, size_t kept, size_t size) {
  if (size == 0) {
    Free(storage);
    return nullptr;
  }
  void* resized = Allocate(size);
  if (storage) {
    std::memcpy(resized, storage, kept < size ? kept : size);
    Free(storage);
  }
  return resized;
}

JsonArena::JsonArena(Block* first)
    : Blocks(first), At(Storage(first) + Rounded(sizeof(JsonArena))),
      End(Storage(first) + StorageSize(first)) {}

void* JsonArena::Cut(size_t size) {
  const size_t whole = Whole(size);
  if (static_cast<size_t>(End - At) < whole) {
    Block* block = NewBlock(true);
    block->Next = Blocks;
    Blocks = block;
    At = Storage(block);
    End = At + StorageSize(block);
  }
  auto* header = reinterpret_cast<Header*>(At);
  At += whole;
  ASAN_UNPOISON_MEMORY_REGION(header, whole);
  header->Arena = this;
#if defined(__SANITIZE_ADDRESS__)
  header->Size = size;
#endif
  ++Made;
  return header + 1;
}

void JsonArena::Leave(int64_t count) {
  if (Live.fetch_sub(count, std::memory_order_acq_rel) != count)
    return;
  // The arena lies in its first block, the last of the chain.
  Block* blocks = Blocks;
  this->~JsonArena();
  if (SparesGone)
    FreeBlocks(blocks);
  else
    Spare.Keep(blocks);
}

JsonArena::Scope::Scope() : Outer(Current) {
  Block* first = NewBlock(false);
  ASAN_UNPOISON_MEMORY_REGION(Storage(first), sizeof(JsonArena));
  Arena = new (Storage(first)) JsonArena(first);
  Current = Arena;
}

JsonArena::Scope::~Scope() {
  Current = Outer;
  // From now on only the pieces count.
  Arena->Leave(Open - Arena->Made);
}

JsonArena::Batch::Batch() : Outermost(Batching == nullptr) {
  if (Outermost)
    Batching = this;
}

JsonArena::Batch::~Batch() {
  if (!Outermost)
    return;
  Batching = nullptr;
  Switch(nullptr);
}

void JsonArena::Batch::Switch(JsonArena* next) {
  if (Owed > 0)
    Arena->Leave(Owed);
  Arena = next;
  Owed = 0;
}

} // namespace Corvane
