/*
 * Implements whole-file reading, whole-file replacement and a flock-based lock on top of POSIX
 * calls. Before opening, each operation checks the file kind with Refusal, and it checks again
 * with fstat on the opened descriptor. Failures become EFOpenError or EFCreateError through
 * helpers that append the system's reason. WriteFileBytes resolves links with FollowLinks, writes
 * a temporary file beside the target, syncs it and renames it over the target. TFileLock polls a
 * non-blocking flock, reports the wait once through the mutex-guarded notice, and names the holder
 * from the system lock table.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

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
  // An empty string means the file is accepted; callers test for emptiness.
  if (S_ISREG(info.st_mode)) return std::string();
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  return kNotARegularFile;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // write may write fewer bytes than asked, so it loops until everything is written; an
    // interrupted call is retried.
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
  // At most kMaxLinks hops; a longer chain is reported as ELOOP against the original path.
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat info {};
    // A missing path or a non-link ends the walk, so a dangling link yields its target's path.
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    // One byte more than the link's recorded size is allowed for the text readlink returns.
    std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
    ssize_t size = ::readlink(current.c_str(), target.data(), target.size());
    if (size < 0) OpenError(current, errno);
    target.resize(static_cast<size_t>(size));
    // A relative target is resolved against the link's folder: "/a/b/link" pointing to "c" becomes
    // "/a/b/c". A link path without a slash keeps its target relative to the working folder.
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
  // Checks the opened descriptor itself, so a file swapped in after the stat check is still
  // refused.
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
    // read returns 0 at end of file.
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
    // AT_EACCESS tests with the effective user and group, which is what the later rename will act
    // as (rule 3).
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) CreateError(target, errno);
  } else if (errno != ENOENT) {
    CreateError(target, errno);
  }
  // The temporary file sits in the target's own folder, so rename stays within one file system and
  // replaces the target in a single step.
  std::string temp = target + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) CreateError(target, errno);
  // The replacement keeps the owner and permissions of the file it replaces, or gets those of a
  // new file.
  if (exists) {
    KeepOwner(fd, existing);
    ::fchmod(fd, existing.st_mode & 07777);
  } else {
    // umask can only be read by setting it, so it is set and immediately restored; with a mask of
    // 022 the new file gets 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  // fsync comes before rename so that the new content is on disk before it takes the target's
  // name.
  bool ok = WriteAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
  // errno is saved before close can overwrite it.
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

namespace {

// Guards both setting and calling the notice, so notices never overlap; a notice callback must not
// call SetLockWaitNotice, because that would wait on this same mutex.
std::mutex lock_notice_mutex;
TLockWaitNotice lock_wait_notice;  // empty: standard error

void NoticeLockWait(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_notice_mutex);
  if (lock_wait_notice) {
    lock_wait_notice(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

}  // namespace

std::string FileLockHolder(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::string();
  char file_id[64];
  // Builds the "major:minor:inode" text that /proc/locks uses for a file, with the device numbers
  // in hex and the inode in decimal.
  std::snprintf(file_id, sizeof file_id, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  const std::string self = std::to_string(::getpid());
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, id;
    fields >> number >> kind;
    if (kind == "->") continue;  // a process waiting for the lock, not holding it
    fields >> mode >> access >> pid >> id;
    // Only flock entries on this very file held by another process count; this process's own lock
    // is skipped.
    if (kind != "FLOCK" || id != file_id || pid == self) continue;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    // The name comes from /proc/PID/comm and is left out when it cannot be read.
    return "process " + pid + (name.empty() ? std::string() : " (" + name + ")");
  }
  return std::string();
}

void SetLockWaitNotice(TLockWaitNotice notice) {
  std::lock_guard<std::mutex> guard(lock_notice_mutex);
  lock_wait_notice = std::move(notice);
}

TFileLock::TFileLock(const std::string& path, std::chrono::milliseconds limit) {
  struct stat info {};
  // lstat, so a symbolic link is refused as not a regular file; O_NOFOLLOW below refuses one that
  // appears later.
  if (::lstat(path.c_str(), &info) == 0) {
    if (std::string refusal = Refusal(info); !refusal.empty()) CreateError(path, refusal);
  }
  // O_NONBLOCK keeps opening a FIFO from hanging.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd_ < 0) CreateError(path, errno);
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    CreateError(path, kNotARegularFile);
  }
  using std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kPoll{50};
  const steady_clock::time_point give_up = steady_clock::now() + limit;
  bool noticed = false;
  // Non-blocking attempts repeated every kPoll (50 ms) until the lock is taken or the time limit
  // passes.
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    if (error != EWOULDBLOCK) {
      ::close(fd_);
      CreateError(path, error);
    }
    auto holder = [&path] {
      std::string process = FileLockHolder(path);
      return process.empty() ? std::string("another program") : process;
    };
    if (steady_clock::now() >= give_up) {
      std::string whom = holder();
      ::close(fd_);
      char seconds[32];
      // %g prints a limit of 30000 ms as "30".
      std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(limit.count()) / 1000);
      CreateError(path, "Locked by " + whom + " for more than " + seconds + " seconds");
    }
    // The notice is given only once per construction, however long the wait.
    if (!noticed) {
      NoticeLockWait("Waiting for the lock file " + path + ", held by " + holder());
      noticed = true;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

// Closing the descriptor releases the flock; copying is deleted so that only one object closes it.
TFileLock::~TFileLock() {
  ::close(fd_);
}
