/*
 * Implements the archive's file handle on POSIX descriptors, keeping its own position and doing
 * every read and write with pread or pwrite at that position. Interrupted calls are retried, and
 * any other failure raises std::system_error. Opening checks that the file is regular and records
 * its device and inode, which IsSameFileAt compares later. TrackCRC must be called on an empty
 * file before its first write; from then on, each Write that starts exactly at the end of the
 * covered bytes extends a running CRC-32, and any other write or truncation drops it.
 */
#include "archive/ZLBFile.h"

#include "archive/ZLBCrc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TZLBFile::~TZLBFile() {
  Close();
}

bool TZLBFile::OpenRead(const std::string& file_name) {
  return OpenExisting(file_name, O_RDONLY, false);
}

bool TZLBFile::OpenReadWrite(const std::string& file_name) {
  return OpenExisting(file_name, O_RDWR, true);
}

bool TZLBFile::OpenExisting(const std::string& file_name, int access, bool at_end) {
  Close();
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer before fstat can reject it.
  const int fd = ::open(file_name.c_str(), access | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // OpenReadWrite starts at the end so that writes append; e.g. a 1000-byte file gives position
  // 1000.
  position_ = at_end ? st.st_size : 0;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return true;
}

bool TZLBFile::CreateNewAt(int folder, const std::string& name) {
  Close();
  const int fd =
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  fd_ = fd;
  position_ = 0;
  device_ = 0;
  inode_ = 0;
  return true;
}

void TZLBFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = 0;
  // Closing also ends CRC tracking, so a reopened file cannot report a stale checksum.
  tracking_ = false;
}

int64_t TZLBFile::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) ThrowErrno("fstat");
  return st.st_size;
}

size_t TZLBFile::Read(void* buffer, size_t count) {
  const size_t done = ReadAt(position_, buffer, count);
  position_ += static_cast<int64_t>(done);
  return done;
}

size_t TZLBFile::ReadAt(int64_t offset, void* buffer, size_t count) const {
  if (offset < 0) return 0;
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, count - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("read");
    }
    // A return of 0 is the end of the file, so a short count tells the caller where the file
    // ended.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void TZLBFile::Write(const void* buffer, size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  // tracking_ is cleared before writing, so a throw below leaves it off.
  const bool sequential = tracking_ && position_ == tracked_;
  tracking_ = false;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, count - done, position_);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("write");
    }
    done += static_cast<size_t>(n);
    // The position advances with each partial write, so a retry continues where the last one
    // stopped.
    position_ += n;
  }
  if (sequential) {
    // e.g. tracked_ 100 and a 50-byte write at position 100 leaves tracked_ at 150 with crc_
    // covering all 150 bytes.
    crc_ = ZLBCrc32(crc_, in, count);
    tracked_ += static_cast<int64_t>(count);
    tracking_ = true;
  }
}

void TZLBFile::Truncate(int64_t size) {
  // Cutting to exactly the covered length keeps the CRC valid: with tracked_ 150, Truncate(150)
  // keeps it and Truncate(100) drops it.
  if (size != tracked_) tracking_ = false;
  if (::ftruncate(fd_, size) != 0) ThrowErrno("ftruncate");
  position_ = size;
}

void TZLBFile::TrackCRC() {
  // Only an empty file can be tracked, because bytes already present are not in crc_; 0 is zlib's
  // starting value.
  tracking_ = Size() == 0;
  crc_ = 0;
  tracked_ = 0;
}

bool TZLBFile::TrackedCRC(uint32_t& crc, int64_t& length) const {
  if (!tracking_) return false;
  crc = crc_;
  length = tracked_;
  return true;
}

bool TZLBFile::IsSameFileAt(int folder, const std::string& name) const {
  struct stat other;
  return fd_ >= 0 && ::fstatat(folder, name.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0 &&
         other.st_dev == device_ && other.st_ino == inode_;
}

void TZLBFile::SetMode(unsigned mode) {
  if (::fchmod(fd_, mode) != 0) ThrowErrno("fchmod");
}
