// The memory of the object tree's nodes: slots of one size carved from 64 KiB slabs, so that
// making and freeing the many nodes of a loaded set costs a few instructions each instead of a
// trip through the general heap, and the nodes of one set sit together in memory. A slab goes
// back to the heap once its last node is freed (one empty slab per size is kept for the next
// node). Like the tree itself, a pool is used by one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

class TNodePool {
 public:
  // Sizes above this come from the general heap.
  static constexpr std::size_t kLargestSlot = 1024;
  static constexpr std::size_t kSlabSize = 64 * 1024;

  TNodePool() = default;
  TNodePool(const TNodePool&) = delete;
  TNodePool& operator=(const TNodePool&) = delete;
  // Gives the slabs back; every node must have been freed before.
  ~TNodePool();

  // Memory for `size` bytes, aligned to 8 bytes (a node class needs no more: Create checks it);
  // std::bad_alloc when there is none.
  void* Allocate(std::size_t size);
  // Gives back memory that Allocate(size) returned.
  void Deallocate(void* memory, std::size_t size);

  // The slabs held now (for tests).
  int SlabCount() const { return slab_count_; }

 private:
  struct TSlab;
  struct TSlot;
  // The slabs of one slot size that have a slot free, and the empty slab kept for reuse.
  struct TSizeClass {
    TSlab* open = nullptr;
    TSlab* spare = nullptr;
  };

  static constexpr std::size_t kGranule = 8;
  static constexpr std::size_t kClassCount = kLargestSlot / kGranule;

  TSlab* NewSlab(std::size_t size_class);
  void Unlink(TSizeClass& size_class, TSlab* slab);
  void ReleaseSlab(TSlab* slab);

  TSizeClass classes_[kClassCount];
  int slab_count_ = 0;
};

// The pool of the tree's nodes.
TNodePool& NodePool();
