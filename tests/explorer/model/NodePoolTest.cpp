// The node pool: slots that do not overlap, slabs given back once empty, large sizes left to
// the general heap.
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
// made: every block keeps what was written into it, and all slabs but one spare per size go back.
TEST(NodePoolTest, BlocksStayApartThroughMixedUse) {
  TNodePool pool;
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
  // Six sizes come from slabs (8 to 1024): at most one spare slab is left for each.
  EXPECT_LE(pool.SlabCount(), 6);
}

TEST(NodePoolTest, AnEmptySlabGoesBackAndAFreedSlotIsReused) {
  TNodePool pool;
  std::vector<void*> nodes;
  for (int i = 0; i < 2000; ++i) nodes.push_back(pool.Allocate(400));
  EXPECT_GE(pool.SlabCount(), 2000 * 400 / static_cast<int>(TNodePool::kSlabSize));
  void* middle = nodes[1000];
  pool.Deallocate(middle, 400);
  EXPECT_EQ(pool.Allocate(400), middle);
  for (void* node : nodes) pool.Deallocate(node, 400);
  EXPECT_EQ(pool.SlabCount(), 1);
  // The spare serves the next node without a new slab.
  void* again = pool.Allocate(400);
  EXPECT_EQ(pool.SlabCount(), 1);
  pool.Deallocate(again, 400);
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
