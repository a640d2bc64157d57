// The node pool: slots that do not overlap, empty slabs kept up to the pool's limit and given
// back beyond it, large sizes left to the general heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "explorer/model/NodePool.h"

namespace {

struct TBlockCheck {
  unsigned char* memory;
  std::size_t size;
  unsigned char fill;
};

bool Intact(const TBlockCheck& block) {
  return std::all_of(block.memory, block.memory + block.size,
                     [&](unsigned char c) { return c == block.fill; });
}

// Sizes of several classes, large ones among them, freed in a shuffled order while more are
// made: every block keeps what was written into it, and all slabs but the kept ones go back.
TEST(NodePoolTest, BlocksStayApartThroughMixedUse) {
  TNodePool pool(4);
  const std::size_t sizes[] = {8, 24, 280, 408, 409, 1024, 1025, 5000};
  std::mt19937 random(7);
  std::vector<TBlockCheck> live;
  unsigned char fill = 1;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 800; ++i) {
      std::size_t size = sizes[random() % std::size(sizes)];
      auto* memory = static_cast<unsigned char*>(pool.Allocate(size));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 8, 0u);
      std::memset(memory, fill, size);
      live.push_back({memory, size, fill});
      fill = static_cast<unsigned char>(fill % 250 + 1);
    }
    std::shuffle(live.begin(), live.end(), random);
    for (std::size_t i = 0; i < live.size() / 2; ++i) {
      ASSERT_TRUE(Intact(live.back()));
      pool.Deallocate(live.back().memory, live.back().size);
      live.pop_back();
    }
  }
  for (const TBlockCheck& block : live) {
    ASSERT_TRUE(Intact(block));
    pool.Deallocate(block.memory, block.size);
  }
  EXPECT_EQ(pool.SlabCount(), 4);
}

TEST(NodePoolTest, AnEmptySlabGoesBackAndAFreedSlotIsReused) {
  TNodePool pool(1);
  std::vector<void*> nodes;
  for (int i = 0; i < 2000; ++i) nodes.push_back(pool.Allocate(400));
  EXPECT_GE(pool.SlabCount(), 2000 * 400 / static_cast<int>(TNodePool::kSlabSize));
  void* middle = nodes[1000];
  pool.Deallocate(middle, 400);
  EXPECT_EQ(pool.Allocate(400), middle);
  for (void* node : nodes) pool.Deallocate(node, 400);
  EXPECT_EQ(pool.SlabCount(), 1);
  // The kept slab serves the next node without a new slab.
  void* again = pool.Allocate(400);
  EXPECT_EQ(pool.SlabCount(), 1);
  pool.Deallocate(again, 400);
}

// A set's nodes freed and the next set's made: the kept slabs serve nodes of another size, and
// what is written into them stays apart.
TEST(NodePoolTest, KeptSlabsServeNodesOfAnySize) {
  TNodePool pool(2);
  std::vector<void*> large;
  for (int i = 0; i < 2000; ++i) large.push_back(pool.Allocate(400));
  for (void* node : large) pool.Deallocate(node, 400);
  EXPECT_EQ(pool.SlabCount(), 2);
  std::vector<TBlockCheck> small;
  for (int i = 0; i < 3000; ++i) {
    auto* memory = static_cast<unsigned char*>(pool.Allocate(24));
    auto fill = static_cast<unsigned char>(i % 250 + 1);
    std::memset(memory, fill, 24);
    small.push_back({memory, 24, fill});
  }
  // 3,000 slots of 32 bytes fill two slabs' worth: the kept ones.
  EXPECT_EQ(pool.SlabCount(), 2);
  for (const TBlockCheck& block : small) {
    ASSERT_TRUE(Intact(block));
    pool.Deallocate(block.memory, block.size);
  }
  EXPECT_EQ(pool.SlabCount(), 2);
}

TEST(NodePoolTest, LargeSizesUseTheGeneralHeap) {
  TNodePool pool;
  void* large = pool.Allocate(TNodePool::kLargestSlot + 1);
  EXPECT_EQ(pool.SlabCount(), 0);
  std::memset(large, 0x5A, TNodePool::kLargestSlot + 1);
  pool.Deallocate(large, TNodePool::kLargestSlot + 1);
  EXPECT_EQ(pool.SlabCount(), 0);
}

}  // namespace
