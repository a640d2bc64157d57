#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Links followed before a path counts as a loop, as the system counts them.
constexpr int kMaxLinks = 40;

[[noreturn]] void OpenError(const std::string& path, const std::string& reason) {
  throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
}

[[noreturn]] void OpenError(const std::string& path, int error) {
  OpenError(path, std::strerror(error));
}

[[noreturn]] void CreateError(const std::string& path, const std::string& reason) {
  throw EFCreateError("Cannot create file \"" + path + "\". " + reason);
}

[[noreturn]] void CreateError(const std::string& path, int error) {
  CreateError(path, std::strerror(error));
}

// Why a file of this kind is refused (rule 1), empty for a regular file.
std::string Refusal(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return std::string();
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  return kNotARegularFile;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Gives the new file the owner of the one it replaces, which only a privileged writer may do; for
// anyone else the new file belongs to the writer, as every file it creates. True when kept.
bool KeepOwner(int fd, const struct stat& old) {
  return ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

}  // namespace

std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
    ssize_t size = ::readlink(current.c_str(), target.data(), target.size());
    if (size < 0) OpenError(current, errno);
    target.resize(static_cast<size_t>(size));
    if (!target.empty() && target.front() != '/') {
      size_t slash = current.rfind('/');
      if (slash != std::string::npos) target = current.substr(0, slash + 1) + target;
    }
    current = target;
  }
  OpenError(path, ELOOP);
}

std::string ReadFileBytes(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) OpenError(path, errno);
  if (std::string refusal = Refusal(info); !refusal.empty()) OpenError(path, refusal);
  // Non-blocking, so that a FIFO put in the file's place after the check cannot hang the read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) OpenError(path, errno);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    OpenError(path, kNotARegularFile);
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      OpenError(path, error);
    }
    if (count == 0) break;
    data.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return data;
}

void WriteFileBytes(const std::string& path, const std::string& data) {
  const std::string target = FollowLinks(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists) {
    if (std::string refusal = Refusal(existing); !refusal.empty()) CreateError(target, refusal);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) CreateError(target, errno);
  } else if (errno != ENOENT) {
    CreateError(target, errno);
  }
  std::string temp = target + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) CreateError(target, errno);
  // The replacement keeps the owner and permissions of the file it replaces, or gets those of a
  // new file.
  if (exists) {
    KeepOwner(fd, existing);
    ::fchmod(fd, existing.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  bool ok = WriteAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    CreateError(target, error);
  }
}

TFileLock::TFileLock(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (std::string refusal = Refusal(info); !refusal.empty()) CreateError(path, refusal);
  }
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd_ < 0) CreateError(path, errno);
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    CreateError(path, kNotARegularFile);
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    ::close(fd_);
    CreateError(path, error);
  }
}

TFileLock::~TFileLock() {
  ::close(fd_);
}
