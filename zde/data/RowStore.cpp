// Encoded storage of fetched rows.
#include "zde/data/RowStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zde {
namespace {

const char* GetVarint(const char* p, std::uint64_t& v) {
  // Seven bits per byte, low group first; a set high bit means more bytes follow. Bytes 0xAC 0x02
  // give 44 + 2 × 128 = 300.
  v = 0;
  for (int shift = 0;; shift += 7) {
    std::uint8_t b = static_cast<std::uint8_t>(*p++);
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (b < 0x80) return p;
  }
}

}  // namespace

void TRowStore::TFree::operator()(char* p) const {
  std::free(p);
}

void TRowStore::Clear() {
  blocks_.clear();
  block_sizes_.clear();
  chunks_.clear();
  size_ = 0;
  row_ = p_ = end_ = nullptr;
}

void TRowStore::NewChunk() {
  constexpr std::size_t kAlign = alignof(std::uint64_t);
  p_ = row_;
  Room(kChunkSize * sizeof(std::uint64_t) + kAlign - 1);
  const auto at = reinterpret_cast<std::uintptr_t>(p_);
  // Pads up to the next multiple of 8: an address with remainder 3 gets 5 bytes, and an aligned
  // one gets none.
  char* chunk = p_ + ((kAlign - at % kAlign) % kAlign);
  chunks_.push_back(reinterpret_cast<std::uint64_t*>(chunk));
  // Row data continues after the chunk's kChunkSize position slots.
  row_ = p_ = chunk + kChunkSize * sizeof(std::uint64_t);
}

// A new block, twice the last one, takes the row begun so far; the rest of the old block stays
// unused.
void TRowStore::Grow(std::size_t need) {
  const std::size_t begun = static_cast<std::size_t>(p_ - row_);
  // Each block doubles the last, up to kMaxBlock, but is always at least large enough for the
  // begun row plus need.
  std::size_t size = blocks_.empty() ? kFirstBlock : std::min(block_sizes_.back() * 2, kMaxBlock);
  size = std::max(size, begun + need);
  char* block;
  if (size >= kHugeBlock) {
    // The size is rounded up to a whole multiple of kHugeBlock, which aligned_alloc requires of
    // the size.
    size = (size + kHugeBlock - 1) / kHugeBlock * kHugeBlock;
    block = static_cast<char*>(std::aligned_alloc(kHugeBlock, size));
    if (block) madvise(block, size, MADV_HUGEPAGE);
  } else {
    block = static_cast<char*>(std::malloc(size));
  }
  if (!block) throw std::bad_alloc();
  blocks_.emplace_back(block);
  block_sizes_.push_back(size);
  // The partly written row moves to the new block, so a row is never split across blocks.
  if (begun > 0) std::memcpy(block, row_, begun);
  row_ = block;
  p_ = block + begun;
  end_ = block + size;
}

void TRowStore::Append(const TRow& row) {
  PutRow(row);
  KeepRow();
}

void TRowStore::Insert(int index, const TRow& row) {
  PutRow(row);
  const std::uint64_t position = Keep();
  PushPosition(position);
  // The new position is pushed at the end, then the entries from index on are shifted up one
  // place.
  for (int i = size_ - 1; i > index; --i) Position(i) = Position(i - 1);
  Position(index) = position;
}

void TRowStore::Replace(int index, const TRow& row) {
  PutRow(row);
  // The old encoding stays in its block unused; only the position changes.
  Position(index) = Keep();
}

void TRowStore::Erase(int index) {
  // Only the position is removed; the encoded bytes stay until Clear.
  for (int i = index; i + 1 < size_; ++i) Position(i) = Position(i + 1);
  --size_;
}

void TRowStore::Get(int index, TRow& row) const {
  std::uint64_t position = Position(index);
  // The high 32 bits select the block and the low 32 bits give the offset: 0x0000000300000010
  // means block 3, offset 16.
  const char* p = blocks_[position >> 32].get() + (position & 0xFFFFFFFFu);
  std::uint16_t count;
  std::memcpy(&count, p, 2);
  p += 2;
  row.resize(count);
  for (TValue& v : row) {
    v.kind = static_cast<TValueKind>(*p++);
    std::uint64_t n;
    switch (v.kind) {
      case TValueKind::kNull:
        break;
      case TValueKind::kInt:
        p = GetVarint(p, n);
        // Zigzag decoding: n = 4 gives 2, and n = 5 gives 2 ^ -1 = -3.
        v.i = static_cast<std::int64_t>((n >> 1) ^ (~(n & 1) + 1));
        break;
      case TValueKind::kText:
      case TValueKind::kBytes:
        p = GetVarint(p, n);
        v.s.assign(p, n);
        p += n;
        break;
      default:
        // All other kinds are stored as 8 raw bytes copied into f.
        std::memcpy(&v.f, p, 8);
        p += 8;
    }
  }
}

}  // namespace zde
