// Whole-file reading and writing: a regular file's bytes in, and bytes out through a temporary file
// that replaces the target only once it is complete; an advisory lock that serialises the
// programs writing one file.
//
// Rules:
//  1. Only regular files are read or written. A folder, FIFO, device or socket is refused without
//     being opened for reading or writing, so it can neither hang the caller nor be replaced.
//  2. Writing follows symbolic links: the file a link points to is replaced and the link stays.
//  3. Writing an existing file needs the right to write that file, not only its folder: a
//     read-only file is refused with the system's reason and left as it is.
#pragma once

#include "platform/Exception.h"

#include <chrono>
#include <functional>
#include <string>

// Raised when a file cannot be opened or read: "Cannot open file \"%s\". %s" (the system's reason).
KVL_EXCEPTION(EFOpenError, Exception);

// Raised when a file cannot be written: "Cannot create file \"%s\". %s".
KVL_EXCEPTION(EFCreateError, Exception);

// The reason given for a path that names no regular file (rule 1).
inline constexpr const char* kNotARegularFile = "Not a regular file";

// The bytes of the regular file `path`; EFOpenError for anything else.
std::string ReadFileBytes(const std::string& path);
// Writes `data` to a temporary file beside the file `path` names (rule 2), flushes it to disk and
// renames it over that file, so that readers see the old content or the new one, never a part.
// The new file keeps the permissions of the old one. EFCreateError when it cannot (rules 1, 3).
void WriteFileBytes(const std::string& path, const std::string& data);

// The path of the file that `path` names once the symbolic links at its end are followed: `path`
// itself when it is no link, the target of a link that points nowhere. EFOpenError for a loop.
std::string FollowLinks(const std::string& path);

// The process other than this one that holds a flock on the file `path`, as "process N (name)",
// from the system's lock table; empty when there is none or the system does not say.
std::string FileLockHolder(const std::string& path);

// How long TFileLock waits for another holder before it gives up.
inline constexpr std::chrono::milliseconds kLockWaitLimit{30000};

// Tells the user that the program waits for a lock; the text names the lock file and, where the
// system says, the process that holds it. A program sets it once at start; by default the text
// goes to standard error as a line.
using TLockWaitNotice = std::function<void(const std::string& text)>;
void SetLockWaitNotice(TLockWaitNotice notice);

// An exclusive advisory lock (flock) on the file `path`, created when missing, held from
// construction to destruction. While another process holds it, the wait notice is given once and
// the lock waits up to `limit`; then EFCreateError names the holder. EFCreateError also when the
// lock file cannot be opened or is no regular file.
class TFileLock {
 public:
  explicit TFileLock(const std::string& path, std::chrono::milliseconds limit = kLockWaitLimit);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  int fd_ = -1;  // the open lock file
};
