// The memory of the object tree's nodes: slots of one size carved from 64 KiB slabs, so that
// making and freeing the many nodes of a loaded set costs a few instructions each instead of a
// trip through the general heap, and the nodes of one set sit together in memory. A slab that
// its last node leaves is kept for later nodes of any size, up to a limit; beyond it, it goes
// back to the heap. Reloading a large set so reuses the memory of the set it replaces instead
// of faulting in fresh pages. Like the tree itself, a pool is used by one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

class TNodePool {
 public:
  // Sizes above this come from the general heap.
  static constexpr std::size_t kLargestSlot = 1024;
  static constexpr std::size_t kSlabSize = 64 * 1024;
  // Empty slabs kept for later nodes by default: 64 MiB, the nodes of about 250,000 objects.
  static constexpr int kKeptSlabs = 1024;

  explicit TNodePool(int kept_slabs = kKeptSlabs) : kept_limit_(kept_slabs) {}
  TNodePool(const TNodePool&) = delete;
  TNodePool& operator=(const TNodePool&) = delete;
  // Gives the slabs back; every node must have been freed before.
  ~TNodePool();

  // Memory for `size` bytes, aligned to 8 bytes (a node class needs no more: Create checks it);
  // std::bad_alloc when there is none.
  void* Allocate(std::size_t size);
  // Gives back memory that Allocate(size) returned.
  void Deallocate(void* memory, std::size_t size);

  // The slabs held now, the kept empty ones included (for tests).
  int SlabCount() const { return slab_count_; }

 private:
  struct TSlab;
  struct TSlot;
  // The slabs of one slot size that have a slot free.
  struct TSizeClass {
    TSlab* open = nullptr;
  };

  static constexpr std::size_t kGranule = 8;
  static constexpr std::size_t kClassCount = kLargestSlot / kGranule;

  TSlab* NewSlab(std::size_t size_class);
  void Unlink(TSizeClass& size_class, TSlab* slab);
  void ReleaseSlab(TSlab* slab);

  TSizeClass classes_[kClassCount];
  TSlab* kept_ = nullptr;  // empty slabs kept for reuse, linked through `next`
  int kept_count_ = 0;
  int kept_limit_;
  int slab_count_ = 0;
};

// The pool of the tree's nodes.
TNodePool& NodePool();
