// Bounds-checked byte access and whole-file reading and replacing for the desktop tables.
#include "zde/drivers/standard/FileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "zde/DbiErrors.h"

namespace zde::standard {

// Every bounds failure of TByteView ends here, so a short or damaged file always surfaces as
// DBIERR_FILECORRUPT with the file's path in the message.
void RaiseCorrupt(const std::string& file, const std::string& what) {
  RaiseEngine(DBIERR_FILECORRUPT, "The table file " + file + " is damaged: " + what);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) RaiseEngine(DBIERR_FILEOPEN, "Cannot open the file " + path);
  // Testing bad() and not fail() lets the end of file, which sets eofbit, pass as a normal finish;
  // an empty file gives an empty string.
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) RaiseEngine(DBIERR_FILEOPEN, "Cannot read the file " + path);
  return data;
}

void ReplaceFile(const std::string& path, std::string_view data) {
  // The temporary file lies in the same folder as path, so the rename stays within one file
  // system.
  std::string temp = path + ".tmp~";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing before the test flushes the buffer, so a write failure that only shows at flush
    // still sets the stream's state.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      RaiseEngine(DBIERR_FILEWRITE, "Cannot write the file " + temp);
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) {
    // The temporary file is removed on the way out; the error code is reused, and the message is
    // raised whatever the removal reports.
    std::filesystem::remove(temp, error);
    RaiseEngine(DBIERR_FILEWRITE, "Cannot replace the file " + path);
  }
}

void WriteAt(const std::string& path, std::size_t offset, std::string_view data) {
  // Without O_CREAT or O_TRUNC the file must already exist, and bytes outside [offset, offset +
  // size) keep their contents.
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) RaiseEngine(DBIERR_FILEWRITE, "Cannot open the file " + path + " for writing");
  std::size_t done = 0;
  // pwrite may write fewer bytes than asked; the loop resumes at offset + done, so 512 bytes
  // written as 300 and then 212 land in order.
  while (done < data.size()) {
    ssize_t n =
        ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A zero count is treated as failure so the loop cannot spin forever.
    if (n <= 0) {
      ::close(fd);
      RaiseEngine(DBIERR_FILEWRITE, "Cannot write the file " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some write errors are only reported by close, so its result is checked too.
  if (::close(fd) != 0) RaiseEngine(DBIERR_FILEWRITE, "Cannot write the file " + path);
}

void TByteView::Need(std::size_t offset, std::size_t size, const char* what) const {
  // Testing size against bytes_.size() - offset, after offset itself, avoids offset + size
  // wrapping around; with 10 bytes, offset 8 and size 4 fail because 4 > 2.
  if (offset > bytes_.size() || size > bytes_.size() - offset)
    RaiseCorrupt(file_, std::string(what) + " lies beyond the end of the file");
}

std::string_view TByteView::Slice(std::size_t offset, std::size_t size, const char* what) const {
  Need(offset, size, what);
  // The slice points into the viewed bytes, so it is valid only while they live.
  return bytes_.substr(offset, size);
}

std::uint8_t TByteView::U8(std::size_t offset, const char* what) const {
  Need(offset, 1, what);
  return static_cast<std::uint8_t>(bytes_[offset]);
}

std::uint16_t TByteView::U16(std::size_t offset, const char* what) const {
  Need(offset, 2, what);
  // Little-endian: the bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes_[offset]) |
                                    static_cast<std::uint8_t>(bytes_[offset + 1]) << 8);
}

std::uint32_t TByteView::U32(std::size_t offset, const char* what) const {
  Need(offset, 4, what);
  std::uint32_t v = 0;
  // The loop runs from the highest byte down: bytes 78 56 34 12 give 0x12345678.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes_[offset + i]);
  return v;
}

std::uint16_t TByteView::U16BE(std::size_t offset, const char* what) const {
  Need(offset, 2, what);
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes_[offset]) << 8 |
                                    static_cast<std::uint8_t>(bytes_[offset + 1]));
}

std::uint32_t TByteView::U32BE(std::size_t offset, const char* what) const {
  Need(offset, 4, what);
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(bytes_[offset + i]);
  return v;
}

// The Put functions check no bounds; the caller sizes out beforehand.
void PutU16(std::string& out, std::size_t offset, std::uint16_t value) {
  out[offset] = static_cast<char>(value & 0xFF);
  out[offset + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& out, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

void PutU32BE(std::string& out, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<char>(value >> (8 * (3 - i)) & 0xFF);
}

}  // namespace zde::standard
