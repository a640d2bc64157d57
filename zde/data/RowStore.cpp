// Encoded storage of fetched rows.
#include "zde/data/RowStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Assert.h"

namespace zde {
namespace {

// The most bytes a row takes besides the bytes of its texts: the count, and per cell the kind
// and at most 10 bytes of a varint or 8 of a number.
std::size_t MaxFixedSize(const TRow& row) {
  return 2 + 11 * row.size();
}

char* PutVarint(char* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

const char* GetVarint(const char* p, std::uint64_t& v) {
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
  used_ = 0;
  offsets_.clear();
}

void TRowStore::NewBlock(std::size_t need) {
  std::size_t size = blocks_.empty() ? kFirstBlock : std::min(block_sizes_.back() * 2, kMaxBlock);
  size = std::max(size, need);
  char* block;
  if (size >= kHugeBlock) {
    size = (size + kHugeBlock - 1) / kHugeBlock * kHugeBlock;
    block = static_cast<char*>(std::aligned_alloc(kHugeBlock, size));
    if (block) madvise(block, size, MADV_HUGEPAGE);
  } else {
    block = static_cast<char*>(std::malloc(size));
  }
  if (!block) throw std::bad_alloc();
  blocks_.emplace_back(block);
  block_sizes_.push_back(size);
  used_ = 0;
}

// One pass over the row: the block is known to hold the row's fixed part; a text that does not
// fit as well moves the row begun so far to a new block, leaving its start unused.
std::uint64_t TRowStore::Encode(const TRow& row) {
  const std::size_t fixed = MaxFixedSize(row);
  if (blocks_.empty() || used_ + fixed > block_sizes_.back()) NewBlock(fixed);
  char* start = blocks_.back().get() + used_;
  char* end = blocks_.back().get() + block_sizes_.back();
  std::uint16_t count = static_cast<std::uint16_t>(row.size());
  std::memcpy(start, &count, 2);
  char* p = start + 2;
  for (const TValue& v : row) {
    if ((v.kind == TValueKind::kText || v.kind == TValueKind::kBytes) &&
        static_cast<std::size_t>(end - p) < fixed + v.s.size()) {
      std::size_t done = static_cast<std::size_t>(p - start);
      char* old_start = start;
      NewBlock(done + fixed + v.s.size());
      start = blocks_.back().get();
      end = start + block_sizes_.back();
      std::memcpy(start, old_start, done);
      p = start + done;
    }
    *p++ = static_cast<char>(v.kind);
    switch (v.kind) {
      case TValueKind::kNull:
        break;
      case TValueKind::kInt:
        p = PutVarint(
            p, (static_cast<std::uint64_t>(v.i) << 1) ^ static_cast<std::uint64_t>(v.i >> 63));
        break;
      case TValueKind::kText:
      case TValueKind::kBytes:
        p = PutVarint(p, v.s.size());
        std::memcpy(p, v.s.data(), v.s.size());
        p += v.s.size();
        break;
      default:
        std::memcpy(p, &v.f, 8);
        p += 8;
    }
  }
  KVL_ASSERT(p <= end, "an encoded row stays inside its block");
  std::uint64_t position = (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) |
                           static_cast<std::size_t>(start - blocks_.back().get());
  used_ = static_cast<std::size_t>(p - blocks_.back().get());
  return position;
}

void TRowStore::Append(const TRow& row) {
  offsets_.push_back(Encode(row));
}

void TRowStore::Insert(int index, const TRow& row) {
  std::uint64_t position = Encode(row);
  offsets_.insert(offsets_.begin() + index, position);
}

void TRowStore::Replace(int index, const TRow& row) {
  offsets_[index] = Encode(row);
}

void TRowStore::Erase(int index) {
  offsets_.erase(offsets_.begin() + index);
}

void TRowStore::Get(int index, TRow& row) const {
  std::uint64_t position = offsets_[index];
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
        v.i = static_cast<std::int64_t>((n >> 1) ^ (~(n & 1) + 1));
        break;
      case TValueKind::kText:
      case TValueKind::kBytes:
        p = GetVarint(p, n);
        v.s.assign(p, n);
        p += n;
        break;
      default:
        std::memcpy(&v.f, p, 8);
        p += 8;
    }
  }
}

}  // namespace zde
