// FileBytes: bounds-checked reading of little- and big-endian numbers from the bytes of a table
// file held in memory, and the engine errors for damaged, unreadable and unwritable files.
// A reader asks for every byte range before it touches it, so a short or damaged file raises
// DBIERR_FILECORRUPT instead of reading past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zde::standard {

// Raises DBIERR_FILECORRUPT naming the file and what is wrong with it.
[[noreturn]] void RaiseCorrupt(const std::string& file, const std::string& what);

// The whole file; DBIERR_FILEOPEN when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes data to path through a file beside it that is renamed over path at the end, so that
// path holds either its old or its new contents; DBIERR_FILEWRITE on failure.
void ReplaceFile(const std::string& path, std::string_view data);
// Writes data at offset of an existing file; DBIERR_FILEWRITE on failure.
void WriteAt(const std::string& path, std::size_t offset, std::string_view data);

class TByteView {
 public:
  TByteView(std::string_view bytes, std::string file) : bytes_(bytes), file_(std::move(file)) {}

  std::size_t Size() const { return bytes_.size(); }
  const std::string& File() const { return file_; }
  // Raises DBIERR_FILECORRUPT ("what" is cut short) unless [offset, offset + size) is inside.
  void Need(std::size_t offset, std::size_t size, const char* what) const;
  std::string_view Slice(std::size_t offset, std::size_t size, const char* what) const;
  std::uint8_t U8(std::size_t offset, const char* what) const;
  std::uint16_t U16(std::size_t offset, const char* what) const;
  std::uint32_t U32(std::size_t offset, const char* what) const;
  std::uint16_t U16BE(std::size_t offset, const char* what) const;
  std::uint32_t U32BE(std::size_t offset, const char* what) const;

 private:
  std::string_view bytes_;
  std::string file_;
};

// Little-endian numbers into a byte buffer.
void PutU16(std::string& out, std::size_t offset, std::uint16_t value);
void PutU32(std::string& out, std::size_t offset, std::uint32_t value);
void PutU32BE(std::string& out, std::size_t offset, std::uint32_t value);

}  // namespace zde::standard
