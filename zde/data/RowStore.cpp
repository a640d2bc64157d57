// Encoded storage of fetched rows.
#include "zde/data/RowStore.h"

#include <cstring>

namespace zde {
namespace {

std::size_t EncodedSize(const TRow& row) {
  std::size_t n = 4;
  for (const TValue& v : row) {
    switch (v.kind) {
      case TValueKind::kNull:
        n += 1;
        break;
      case TValueKind::kText:
      case TValueKind::kBytes:
        n += 5 + v.s.size();
        break;
      default:
        n += 9;
    }
  }
  return n;
}

}  // namespace

void TRowStore::Clear() {
  blocks_.clear();
  block_sizes_.clear();
  used_ = 0;
  offsets_.clear();
}

std::uint64_t TRowStore::Encode(const TRow& row) {
  std::size_t need = EncodedSize(row);
  if (blocks_.empty() || used_ + need > block_sizes_.back()) {
    std::size_t size = need > kBlockSize ? need : kBlockSize;
    blocks_.emplace_back(new char[size]);
    block_sizes_.push_back(size);
    used_ = 0;
  }
  char* p = blocks_.back().get() + used_;
  std::uint64_t position = (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | used_;
  std::uint32_t count = static_cast<std::uint32_t>(row.size());
  std::memcpy(p, &count, 4);
  p += 4;
  for (const TValue& v : row) {
    *p++ = static_cast<char>(v.kind);
    switch (v.kind) {
      case TValueKind::kNull:
        break;
      case TValueKind::kText:
      case TValueKind::kBytes: {
        std::uint32_t len = static_cast<std::uint32_t>(v.s.size());
        std::memcpy(p, &len, 4);
        std::memcpy(p + 4, v.s.data(), len);
        p += 4 + len;
        break;
      }
      default:
        std::memcpy(p, &v.i, 8);
        p += 8;
    }
  }
  used_ += need;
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
  std::uint32_t count;
  std::memcpy(&count, p, 4);
  p += 4;
  row.resize(count);
  for (TValue& v : row) {
    v.kind = static_cast<TValueKind>(*p++);
    switch (v.kind) {
      case TValueKind::kNull:
        break;
      case TValueKind::kText:
      case TValueKind::kBytes: {
        std::uint32_t len;
        std::memcpy(&len, p, 4);
        v.s.assign(p + 4, len);
        p += 4 + len;
        break;
      }
      default:
        std::memcpy(&v.i, p, 8);
        p += 8;
    }
  }
}

}  // namespace zde
