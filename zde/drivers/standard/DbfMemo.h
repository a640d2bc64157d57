// DbfMemo: the memo file of a dBASE table, which holds the texts and binary values of its memo
// fields in blocks: the .dbt file of dBASE III (texts ended by 0x1A in 512-byte blocks), the
// .dbt file of dBASE IV and later (blocks with a length header) and the .fpt file of FoxPro
// (big-endian block headers). A changed value is written to new blocks at the end of the file;
// the blocks it had before are left unused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zde::standard {

class TDbfMemo {
 public:
  enum class TKind { kDbase3, kDbase4, kFoxPro };

  // Opens the memo file at path; DBIERR_FILECORRUPT when its header is damaged.
  TDbfMemo(const std::string& path, TKind kind);

  // Writes an empty memo file of that kind.
  static void Create(const std::string& path, TKind kind);

  // The value stored at block; DBIERR_FILECORRUPT when the block lies outside the file.
  std::string Read(std::uint32_t block) const;
  // Stores a value in new blocks and gives the first block's number.
  std::uint32_t Append(std::string_view value, bool text);

 private:
  std::string path_;
  TKind kind_;
  std::string data_;  // the whole file
  std::uint32_t block_size_ = 512;
  std::uint32_t next_block_ = 1;
};

}  // namespace zde::standard
