// TableLocks: the advisory locks that keep processes apart on one desktop table. A table open
// for writing holds an exclusive lock (flock) on its main file (.db or .dbf) for as long as it is
// open; a reader holds a shared one while it reads the files. Another process that asks for a
// lock the holder's excludes gets DBIERR_FILELOCKED, naming the holder's process when the system
// lists it (/proc/locks).
//
// Invariants:
//  1. Within one process the locks of one file are shared: every TTableLock on the same file
//     uses one open file, exclusive while any of them writes, shared while only readers hold it.
//     The processes are kept apart, not the tables of one process.
//  2. A file that is replaced by rename keeps its lock: Replace locks the new file before it is
//     renamed into place, so that the path is never unlocked while a writer holds it.
//
// | state     | event                      | next      |
// |-----------|----------------------------|-----------|
// | none      | first lock taken           | shared or exclusive |
// | shared    | a writer of the process    | exclusive (DBIERR_FILELOCKED if another reads) |
// | exclusive | its last writer ends       | shared, or none without readers |
// | any       | its last holder ends       | none      |
#pragma once

#include <memory>
#include <string>

namespace zde::standard {

enum class TLockMode { kRead, kWrite };

class TTableLock {
 public:
  // Locks the table file at path; DBIERR_FILELOCKED when another process holds a lock that
  // excludes this one, DBIERR_FILEOPEN when the file cannot be opened.
  TTableLock(const std::string& path, TLockMode mode);
  ~TTableLock();
  TTableLock(const TTableLock&) = delete;
  TTableLock& operator=(const TTableLock&) = delete;

  // Renames the new file temp over the locked file, moving the lock to the new file first;
  // DBIERR_FILEWRITE when the rename fails, and the lock stays on the old file.
  void Replace(const std::string& temp, const std::string& path);

  struct TEntry;

 private:
  std::shared_ptr<TEntry> entry_;
  TLockMode mode_;
};

// The process that holds a lock on the file at path, as "process 1234 (name)"; empty when the
// system does not list one.
std::string LockHolder(const std::string& path);

}  // namespace zde::standard
