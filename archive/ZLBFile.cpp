#include "archive/ZLBFile.h"

#include "archive/ZLBCrc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

[[noreturn]] void ThrowErrno(const char* What) {
  throw std::system_error(errno, std::generic_category(), What);
}

}  // namespace

TZLBFile::~TZLBFile() {
  Close();
}

bool TZLBFile::OpenRead(const std::string& FileName) {
  return OpenExisting(FileName, O_RDONLY, false);
}

bool TZLBFile::OpenReadWrite(const std::string& FileName) {
  return OpenExisting(FileName, O_RDWR, true);
}

bool TZLBFile::OpenExisting(const std::string& FileName, int Access, bool AtEnd) {
  Close();
  const int fd = ::open(FileName.c_str(), Access | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  position_ = AtEnd ? st.st_size : 0;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return true;
}

bool TZLBFile::CreateNewAt(int Folder, const std::string& Name) {
  Close();
  const int fd =
      ::openat(Folder, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
  tracking_ = false;
}

int64_t TZLBFile::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) ThrowErrno("fstat");
  return st.st_size;
}

size_t TZLBFile::Read(void* Buffer, size_t Count) {
  const size_t done = ReadAt(position_, Buffer, Count);
  position_ += static_cast<int64_t>(done);
  return done;
}

size_t TZLBFile::ReadAt(int64_t Offset, void* Buffer, size_t Count) const {
  if (Offset < 0) return 0;
  auto* out = static_cast<char*>(Buffer);
  size_t done = 0;
  while (done < Count) {
    const ssize_t n = ::pread(fd_, out + done, Count - done, Offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("read");
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void TZLBFile::Write(const void* Buffer, size_t Count) {
  const auto* in = static_cast<const char*>(Buffer);
  const bool sequential = tracking_ && position_ == tracked_;
  tracking_ = false;
  size_t done = 0;
  while (done < Count) {
    const ssize_t n = ::pwrite(fd_, in + done, Count - done, position_);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("write");
    }
    done += static_cast<size_t>(n);
    position_ += n;
  }
  if (sequential) {
    crc_ = ZLBCrc32(crc_, in, Count);
    tracked_ += static_cast<int64_t>(Count);
    tracking_ = true;
  }
}

void TZLBFile::Truncate(int64_t Size) {
  if (Size != tracked_) tracking_ = false;
  if (::ftruncate(fd_, Size) != 0) ThrowErrno("ftruncate");
  position_ = Size;
}

void TZLBFile::TrackCRC() {
  tracking_ = Size() == 0;
  crc_ = 0;
  tracked_ = 0;
}

bool TZLBFile::TrackedCRC(uint32_t& Crc, int64_t& Length) const {
  if (!tracking_) return false;
  Crc = crc_;
  Length = tracked_;
  return true;
}

bool TZLBFile::IsSameFileAt(int Folder, const std::string& Name) const {
  struct stat other;
  return fd_ >= 0 && ::fstatat(Folder, Name.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0 &&
         other.st_dev == device_ && other.st_ino == inode_;
}

void TZLBFile::SetMode(unsigned Mode) {
  if (::fchmod(fd_, Mode) != 0) ThrowErrno("fchmod");
}
