// Memo files of dBASE tables.
#include "zde/drivers/standard/DbfMemo.h"

#include <algorithm>

#include "zde/DbiErrors.h"
#include "zde/drivers/standard/FileBytes.h"

namespace zde::standard {

// The constructor reads the whole file and then its header. FoxPro stores the next free block and
// the block size big-endian at offsets 0 and 6. dBASE stores the next block little-endian at 0.
// dBASE IV takes its block size from offset 20, while dBASE III always uses 512.
TDbfMemo::TDbfMemo(const std::string& path, TKind kind)
    : path_(path), kind_(kind), data_(ReadWholeFile(path)) {
  TByteView view(data_, path_);
  if (kind_ == TKind::kFoxPro) {
    next_block_ = view.U32BE(0, "the memo header");
    block_size_ = view.U16BE(6, "the memo header");
  } else {
    next_block_ = view.U32(0, "the memo header");
    if (kind_ == TKind::kDbase4) block_size_ = view.U16(20, "the memo header");
    // A dBASE file whose block size reads 0 falls back to 512, so the check below can only trip
    // for FoxPro.
    if (block_size_ == 0 || kind_ == TKind::kDbase3) block_size_ = 512;
  }
  if (block_size_ == 0) RaiseCorrupt(path_, "a memo block size of 0");
}

void TDbfMemo::Create(const std::string& path, TKind kind) {
  std::string header(512, '\0');
  if (kind == TKind::kFoxPro) {
    // The header's next free block is 8 because 8 blocks of 64 bytes fill the 512-byte header.
    PutU32BE(header, 0, 8);  // 8 blocks of 64 bytes hold the header
    header[6] = 0;
    header[7] = 64;
  } else {
    // With 512-byte blocks the header fills block 0, so the first free block is 1.
    PutU32(header, 0, 1);
    if (kind == TKind::kDbase4) PutU16(header, 20, 512);
  }
  ReplaceFile(path, header);
}

// Block n starts at byte n * block size. Example: dBASE IV block 3 of 512 bytes lies at 1536. If
// it starts with 0x0008FFFF and gives a length of 108, the value is the next 100 bytes, because
// the length counts the 8-byte header.
std::string TDbfMemo::Read(std::uint32_t block) const {
  TByteView view(data_, path_);
  std::size_t at = static_cast<std::size_t>(block) * block_size_;
  if (block == 0) RaiseCorrupt(path_, "a memo refers to the header block");
  switch (kind_) {
    case TKind::kFoxPro: {
      std::uint32_t length = view.U32BE(at + 4, "a memo block header");
      return std::string(view.Slice(at + 8, length, "a memo value"));
    }
    case TKind::kDbase4:
      // A dBASE IV block without the length marker is read like dBASE III text.
      if (view.U32(at, "a memo block header") == 0x0008FFFF) {
        std::uint32_t length = view.U32(at + 4, "a memo block header");
        if (length < 8) RaiseCorrupt(path_, "a memo block shorter than its header");
        return std::string(view.Slice(at + 8, length - 8, "a memo value"));
      }
      [[fallthrough]];
    case TKind::kDbase3: {
      // Needs at least the first byte to lie inside the file. The text then runs up to the first
      // 0x1A, or to the end of the file.
      view.Need(at, 1, "a memo block");
      std::size_t end = data_.find('\x1A', at);
      if (end == std::string::npos) end = data_.size();
      return data_.substr(at, end - at);
    }
  }
  return std::string();
}

// Appends the value at the current next free block, padded to whole blocks, and advances the
// header's next-block number. Example: a 1000-byte dBASE III text plus its two 0x1A bytes is 1002
// bytes, which takes 2 blocks of 512 (1024 bytes).
std::uint32_t TDbfMemo::Append(std::string_view value, bool text) {
  std::string block;
  switch (kind_) {
    case TKind::kFoxPro:
      block.assign(8, '\0');
      // The FoxPro block type word is 1 for text and 0 for binary values.
      PutU32BE(block, 0, text ? 1 : 0);
      PutU32BE(block, 4, static_cast<std::uint32_t>(value.size()));
      block.append(value);
      break;
    case TKind::kDbase4:
      block.assign(8, '\0');
      PutU32(block, 0, 0x0008FFFF);
      PutU32(block, 4, static_cast<std::uint32_t>(value.size() + 8));
      block.append(value);
      break;
    case TKind::kDbase3:
      if (value.find('\x1A') != std::string_view::npos)
        RaiseEngine(DBIERR_INVALIDPARAM,
                    "A dBASE III memo cannot hold the character 0x1A; the value is refused");
      block.assign(value);
      block += "\x1A\x1A";
      break;
  }
  std::size_t blocks = (block.size() + block_size_ - 1) / block_size_;
  block.resize(blocks * block_size_, '\0');
  std::uint32_t first = next_block_;
  std::size_t at = static_cast<std::size_t>(first) * block_size_;
  // A file shorter than the block's start is zero-filled up to it. The replace then overwrites
  // whatever lies there and extends the copy past its end.
  if (data_.size() < at) data_.resize(at, '\0');
  data_.replace(at, std::min(block.size(), data_.size() - at), block);
  next_block_ = static_cast<std::uint32_t>(first + blocks);
  std::string header(4, '\0');
  if (kind_ == TKind::kFoxPro)
    PutU32BE(header, 0, next_block_);
  else
    PutU32(header, 0, next_block_);
  data_.replace(0, 4, header);
  // The in-memory copy and the file get the same bytes: first the new blocks, then the header that
  // now points past them.
  WriteAt(path_, at, block);
  WriteAt(path_, 0, header);
  return first;
}

}  // namespace zde::standard
