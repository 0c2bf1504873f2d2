// Scratch text arena: a chain of blocks, emptied at each top-level statement end.
#include "base/scratch.h"

#include "base/platform/platform.h"

namespace {

struct Block {
  Block* next;
  uint32_t size;
  uint32_t used;
  // text follows
  char* data() { return reinterpret_cast<char*>(this + 1); }
};

constexpr uint32_t Block_Size = 64 * 1024;
Block* Head = nullptr;  // current block; older ones follow

Block* New_Block(uint32_t size, Block* next) {
  auto* b = static_cast<Block*>(Mem_Alloc(static_cast<uint32_t>(sizeof(Block)) + size));
  if (!b) return nullptr;
  b->next = next;
  b->size = size;
  b->used = 0;
  return b;
}

}  // namespace

char* Scratch_Alloc(uint32_t size) {
  // Rounds the request up to a multiple of 8 so each handed-out pointer stays 8-aligned within its
  // block; for example, 13 becomes 16.
  size = (size + 7u) & ~7u;
  if (!Head || Head->size - Head->used < size) {
    // A request larger than the standard 64 KiB gets a block of exactly its rounded size. Any room
    // left in the old head is abandoned until the next reset.
    uint32_t want = size > Block_Size ? size : Block_Size;
    Block* b = New_Block(want, Head);
    if (!b) return nullptr;
    Head = b;
  }
  char* p = Head->data() + Head->used;
  Head->used += size;
  return p;
}

void Scratch_Reset() {
  if (!Head) return;
  // Keep the newest standard block, free the rest.
  Block* keep = Head;
  Block* rest = Head->next;
  while (rest) {
    Block* n = rest->next;
    Mem_Free(rest, 0, 0);
    rest = n;
  }
  // Only a standard-size newest block is kept for reuse. An oversized one is freed too, leaving no
  // blocks, so the next Scratch_Alloc starts a new chain.
  if (keep->size > Block_Size) {
    Mem_Free(keep, 0, 0);
    Head = nullptr;
    return;
  }
  keep->next = nullptr;
  keep->used = 0;
}

void Scratch_Free_All() {
  while (Head) {
    Block* n = Head->next;
    Mem_Free(Head, 0, 0);
    Head = n;
  }
}

char* Scratch_Copy(const char* text, uint32_t length) {
  // One extra byte holds the terminating NUL.
  char* copy = Scratch_Alloc(length + 1);
  if (!copy) return nullptr;
  for (uint32_t i = 0; i < length; ++i) copy[i] = text[i];
  copy[length] = 0;
  return copy;
}
