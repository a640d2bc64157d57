// Advisory locks on desktop table files, shared within the process and kept between processes.
#include "zde/drivers/standard/TableLocks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/Files.h"
#include "zde/DbiErrors.h"

namespace zde::standard {

// The lock of one file in this process.
struct TTableLock::TEntry {
  // One descriptor per file per process holds the flock; writers and readers count the live
  // TTableLocks on it.
  int fd = -1;      // the open file that holds the lock
  ino_t inode = 0;  // the locked file
  dev_t device = 0; // and its file system
  int writers = 0;  // TTableLocks that write
  int readers = 0;  // TTableLocks that read
};

namespace {

using TKey = std::pair<dev_t, ino_t>;

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Entries are keyed by device and inode, so different paths to one file share an entry. The
// weak_ptr lets an entry end with its last TTableLock.
std::map<TKey, std::weak_ptr<TTableLock::TEntry>>& Registry() {
  static std::map<TKey, std::weak_ptr<TTableLock::TEntry>> registry;
  return registry;
}

[[noreturn]] void RaiseLocked(const std::string& path) {
  std::string holder = FileLockHolder(path);
  RaiseEngine(DBIERR_FILELOCKED,
              "Table is locked: " + path + (holder.empty() ? std::string() : " is in use by " + holder));
}

int OpenForLock(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseEngine(DBIERR_FILEOPEN, "Cannot open the file " + path);
  return fd;
}

}  // namespace

TTableLock::TTableLock(const std::string& path, TLockMode mode) : mode_(mode) {
  std::lock_guard<std::mutex> guard(RegistryMutex());
  // The file is opened before the lookup because its identity is the inode. When an entry already
  // exists, the new descriptor is closed and the held one is reused; only the first writer
  // converts it to exclusive. LOCK_NB makes a conflict raise at once instead of waiting.
  int fd = OpenForLock(path);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    RaiseEngine(DBIERR_FILEOPEN, "Cannot open the file " + path);
  }
  TKey key{st.st_dev, st.st_ino};
  auto found = Registry().find(key);
  std::shared_ptr<TEntry> entry = found == Registry().end() ? nullptr : found->second.lock();
  bool write = mode == TLockMode::kWrite;
  if (entry) {
    close(fd);
    if (write && entry->writers == 0 && flock(entry->fd, LOCK_EX | LOCK_NB) != 0) {
      // A failed conversion may have dropped the shared lock: take it back.
      flock(entry->fd, LOCK_SH | LOCK_NB);
      RaiseLocked(path);
    }
  } else {
    if (flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      close(fd);
      RaiseLocked(path);
    }
    entry = std::make_shared<TEntry>();
    entry->fd = fd;
    entry->inode = st.st_ino;
    entry->device = st.st_dev;
    Registry()[key] = entry;
  }
  (write ? entry->writers : entry->readers)++;
  entry_ = std::move(entry);
}

// The last holder's close releases the flock. When the last writer leaves but readers remain, the
// lock is downgraded to shared.
TTableLock::~TTableLock() {
  std::lock_guard<std::mutex> guard(RegistryMutex());
  (mode_ == TLockMode::kWrite ? entry_->writers : entry_->readers)--;
  if (entry_->writers + entry_->readers == 0) {
    close(entry_->fd);
    Registry().erase({entry_->device, entry_->inode});
  } else if (entry_->writers == 0) {
    flock(entry_->fd, LOCK_SH | LOCK_NB);
  }
}

void TTableLock::Replace(const std::string& temp, const std::string& path) {
  std::lock_guard<std::mutex> guard(RegistryMutex());
  // The temp file gets the same kind of lock as the one held, before the rename. The registry is
  // then rekeyed to the new inode, and closing the old descriptor drops the old lock. Every
  // TTableLock shares the entry, so all of them follow.
  int fd = OpenForLock(temp);
  struct stat st {};
  if (fstat(fd, &st) != 0 ||
      flock(fd, (entry_->writers > 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 ||
      std::rename(temp.c_str(), path.c_str()) != 0) {
    close(fd);
    RaiseEngine(DBIERR_FILEWRITE, "Cannot replace " + path);
  }
  Registry().erase({entry_->device, entry_->inode});
  close(entry_->fd);
  entry_->fd = fd;
  entry_->inode = st.st_ino;
  entry_->device = st.st_dev;
  Registry()[{st.st_dev, st.st_ino}] = entry_;
}

std::string LockHolder(const std::string& path) {
  return FileLockHolder(path);
}

}  // namespace zde::standard
