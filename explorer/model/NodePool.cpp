#include "explorer/model/NodePool.h"

#include <cstdlib>
#include <new>

#include "platform/Assert.h"

// A slab: this header, then slots of one size. Each slot starts with the address of its slab, so
// that a freed node finds its slab; the node's memory follows. Slots handed out and given back
// form the slab's free list (linked through the node's memory); slots never handed out lie
// beyond `fresh`.
struct TNodePool::TSlot {
  TSlab* slab;  // the slab holding this slot
  TSlot* next;  // next free slot, while the slot is free
};

struct TNodePool::TSlab {
  TSlab* prev = nullptr;  // neighbours in its class's list of open slabs
  TSlab* next = nullptr;
  TSlot* free = nullptr;  // slots given back
  std::byte* fresh;       // the first slot never handed out
  std::byte* end;         // the end of the slab's slots
  std::size_t slot_size;  // bytes per slot, its header included
  std::size_t size_class;
  std::uint32_t used = 0;  // slots handed out and not given back
  bool listed = false;     // in its class's open list
};

namespace {

constexpr std::size_t kSlotHeader = sizeof(void*);  // the slab pointer

}  // namespace

TNodePool::~TNodePool() {
  for (TSizeClass& size_class : classes_) {
    while (TSlab* slab = size_class.open) {
      KVL_ASSERT(slab->used == 0, "a node pool ends after its nodes");
      Unlink(size_class, slab);
      ReleaseSlab(slab);
    }
  }
  while (TSlab* slab = kept_) {
    kept_ = slab->next;
    ReleaseSlab(slab);
  }
}

TNodePool::TSlab* TNodePool::NewSlab(std::size_t size_class) {
  TSizeClass& entry = classes_[size_class];
  TSlab* slab = kept_;
  if (slab) {
    kept_ = slab->next;
    --kept_count_;
  } else {
    void* memory = std::malloc(kSlabSize);
    if (!memory) throw std::bad_alloc();
    ++slab_count_;
    slab = new (memory) TSlab;
    slab->end = static_cast<std::byte*>(memory) + kSlabSize;
  }
  slab->slot_size = (size_class + 1) * kGranule + kSlotHeader;
  slab->size_class = size_class;
  slab->fresh = reinterpret_cast<std::byte*>(slab + 1);
  slab->free = nullptr;
  slab->prev = nullptr;
  slab->next = entry.open;
  if (entry.open) entry.open->prev = slab;
  entry.open = slab;
  slab->listed = true;
  return slab;
}

void TNodePool::Unlink(TSizeClass& size_class, TSlab* slab) {
  if (slab->prev) {
    slab->prev->next = slab->next;
  } else {
    size_class.open = slab->next;
  }
  if (slab->next) slab->next->prev = slab->prev;
  slab->prev = slab->next = nullptr;
  slab->listed = false;
}

void TNodePool::ReleaseSlab(TSlab* slab) {
  --slab_count_;
  slab->~TSlab();
  std::free(slab);
}

void* TNodePool::Allocate(std::size_t size) {
  if (size == 0 || size > kLargestSlot) return ::operator new(size);
  std::size_t size_class = (size - 1) / kGranule;
  TSizeClass& entry = classes_[size_class];
  TSlab* slab = entry.open ? entry.open : NewSlab(size_class);
  TSlot* slot = slab->free;
  if (slot) {
    slab->free = slot->next;
  } else {
    slot = reinterpret_cast<TSlot*>(slab->fresh);
    slab->fresh += slab->slot_size;
    slot->slab = slab;
  }
  ++slab->used;
  if (!slab->free && slab->end - slab->fresh < static_cast<std::ptrdiff_t>(slab->slot_size)) {
    Unlink(entry, slab);
  }
  return reinterpret_cast<std::byte*>(slot) + kSlotHeader;
}

void TNodePool::Deallocate(void* memory, std::size_t size) {
  if (!memory) return;
  if (size == 0 || size > kLargestSlot) {
    ::operator delete(memory);
    return;
  }
  auto* slot = reinterpret_cast<TSlot*>(static_cast<std::byte*>(memory) - kSlotHeader);
  TSlab* slab = slot->slab;
  KVL_ASSERT(slab->size_class == (size - 1) / kGranule, "a node goes back to its own pool slot");
  TSizeClass& entry = classes_[slab->size_class];
  slot->next = slab->free;
  slab->free = slot;
  if (--slab->used == 0) {
    if (slab->listed) Unlink(entry, slab);
    if (kept_count_ < kept_limit_) {
      slab->next = kept_;
      kept_ = slab;
      ++kept_count_;
    } else {
      ReleaseSlab(slab);
    }
    return;
  }
  if (!slab->listed) {
    slab->prev = nullptr;
    slab->next = entry.open;
    if (entry.open) entry.open->prev = slab;
    entry.open = slab;
    slab->listed = true;
  }
}

TNodePool& NodePool() {
  static TNodePool* pool = new TNodePool;
  return *pool;
}
