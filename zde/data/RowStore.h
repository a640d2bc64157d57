// RowStore: the fetched rows of a dataset, kept encoded one after another in large blocks so
// that buffering a million rows costs neither an allocation per row nor the size of the
// decoded cells. A row is decoded again when the dataset moves back to it.
//
// Encoding of a row: the cell count as a 2-byte number, then per cell (offset/size/meaning):
//   0  1    kind (TValueKind)
//   1  1-10 kInt: the value zigzag-encoded as a varint (7 bits a byte, low bits first)
//   1  8    kFloat, kDateTime: the 8 bytes of f
//   1  1-5  kText, kBytes: length n as a varint, then n bytes
//   -  0    kNull: nothing more
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "zde/Value.h"

namespace zde {

class TRowStore {
 public:
  int Size() const { return static_cast<int>(offsets_.size()); }
  void Clear();
  void Append(const TRow& row);
  // Inserts before index (index == Size() appends).
  void Insert(int index, const TRow& row);
  // Stores a changed row in place of the one at index.
  void Replace(int index, const TRow& row);
  void Erase(int index);
  // Decodes the row at index into row, reusing its cells' storage.
  void Get(int index, TRow& row) const;

 private:
  // Encodes row at the end of the last block and gives its position.
  std::uint64_t Encode(const TRow& row);
  // Adds a block of at least `need` bytes and makes it the last.
  void NewBlock(std::size_t need);

  struct TFree {
    void operator()(char* p) const;
  };
  // Blocks start small, so that a short result costs little, and double up to kMaxBlock;
  // blocks of kHugeBlock and more are placed to allow huge pages, so that a long result costs
  // fewer page faults.
  static constexpr std::size_t kFirstBlock = 64 << 10;
  static constexpr std::size_t kHugeBlock = 2 << 20;
  static constexpr std::size_t kMaxBlock = 4 << 20;
  std::vector<std::unique_ptr<char, TFree>> blocks_;  // encoded rows; no row spans blocks
  std::vector<std::size_t> block_sizes_;              // capacity of each block
  std::size_t used_ = 0;                              // bytes used in the last block
  std::deque<std::uint64_t> offsets_;  // per row: block << 32 | offset in block; a deque, so that
                                       // a growing result never copies it
};

}  // namespace zde
