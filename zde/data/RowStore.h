// RowStore: the fetched rows of a dataset, kept encoded (zde/RowSink.h) one after another in
// large blocks so that buffering a million rows costs neither an allocation per row nor the size
// of the decoded cells. A row is decoded again when the dataset moves back to it.
//
// The store is the sink its rows are written to: a row is written with the TRowSink calls (by a
// cursor, or by Append, Insert and Replace from a decoded row) and kept with KeepRow. The
// positions of the rows, in row order, are kept in chunks inside the same blocks, so that a long
// result touches no memory but its blocks: on a virtual machine every page fault is dear, and
// the blocks of a long result are huge pages.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Assert.h"
#include "zde/RowSink.h"
#include "zde/Value.h"

namespace zde {

class TRowStore final : public TRowSink {
 public:
  int Size() const { return size_; }
  void Clear();
  // Appends the row written last (BeginRow and its Puts).
  void KeepRow() { PushPosition(Keep()); }
  void Append(const TRow& row);
  // Inserts before index (index == Size() appends).
  void Insert(int index, const TRow& row);
  // Stores a changed row in place of the one at index.
  void Replace(int index, const TRow& row);
  void Erase(int index);
  // Decodes the row at index into row, reusing its cells' storage.
  void Get(int index, TRow& row) const;

 protected:
  void Grow(std::size_t need) override;

 private:
  // Ends the row written last: its position, block << 32 | offset in block.
  std::uint64_t Keep();
  std::uint64_t& Position(int index) const {
    return chunks_[static_cast<unsigned>(index) >> kChunkShift][index & (kChunkSize - 1)];
  }
  // Adds a position after the last, with a new chunk when the last is full.
  void PushPosition(std::uint64_t position) {
    if (static_cast<unsigned>(size_) >> kChunkShift == chunks_.size()) NewChunk();
    Position(size_++) = position;
  }
  // Takes room for a chunk of positions from the blocks.
  void NewChunk();

  struct TFree {
    void operator()(char* p) const;
  };
  // Blocks start small, so that a short result costs little, and double up to kMaxBlock;
  // blocks of kHugeBlock and more are placed to allow huge pages, so that a long result costs
  // fewer page faults.
  static constexpr std::size_t kFirstBlock = 64 << 10;
  static constexpr std::size_t kHugeBlock = 2 << 20;
  static constexpr std::size_t kMaxBlock = 4 << 20;
  // Positions per chunk: a power of two, so that a row's chunk is a shift away.
  static constexpr unsigned kChunkShift = 10;
  static constexpr int kChunkSize = 1 << kChunkShift;
  std::vector<std::unique_ptr<char, TFree>> blocks_;  // encoded rows; no row spans blocks
  std::vector<std::size_t> block_sizes_;              // capacity of each block
  std::vector<std::uint64_t*> chunks_;  // row positions, kChunkSize a chunk, inside the blocks
  int size_ = 0;                        // rows kept
};

inline std::uint64_t TRowStore::Keep() {
  KVL_ASSERT(p_ > row_, "a row was written before it is kept");
  std::uint64_t position = (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) |
                           static_cast<std::uint64_t>(row_ - blocks_.back().get());
  row_ = p_;
  return position;
}

}  // namespace zde
