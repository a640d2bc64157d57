/*
 * Carries out the destination side of extraction with POSIX descriptor calls. TZLBFolder owns one
 * folder descriptor and walks down from it with mkdirat and openat, refusing to step through a
 * symbolic link. TZLBNewFile makes a file under a random temporary name in such a folder, copies
 * the mode of the file it replaces, and renames it over the final name on Commit. A TZLBNewFile
 * holds a reference to its folder, so the folder must outlive it and stay open until Commit or
 * destruction.
 */
#include "archive/ZLBDestination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

namespace {

// O_DIRECTORY makes open fail on anything but a folder, so Open and OpenBeneath never hold a
// descriptor of a file or device.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kNameAttempts = 100;  // temporary names tried before giving up

// ".zlb" and 12 random letters and digits: a name no archive entry is likely to have, and short
// enough for any folder.
std::string TempName() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Seeded once, on the first call, and shared by every later call.
  static std::mt19937_64 random{std::random_device{}()};
  std::string name = ".zlb";
  // sizeof counts the terminating NUL, hence the minus one: the modulo picks one of the 36 letters
  // and digits.
  for (int i = 0; i < 12; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

TZLBFolder::~TZLBFolder() {
  Close();
}

// The moved-from object gets -1, so its destructor closes nothing.
TZLBFolder::TZLBFolder(TZLBFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TZLBFolder& TZLBFolder::operator=(TZLBFolder&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool TZLBFolder::Open(const std::string& name) {
  // Whatever was held before is closed first, so a failed Open leaves the object closed rather
  // than holding the old folder.
  Close();
  fd_ = ::open(name.c_str(), kFolderFlags);
  return fd_ >= 0;
}

void TZLBFolder::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

TZLBFolder::TKind TZLBFolder::KindOf(const std::string& name) const {
  struct stat st;
  // AT_SYMLINK_NOFOLLOW reports a link itself, not its target; any stat failure, not only a
  // missing name, counts as nkNone.
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return nkNone;
  if (S_ISREG(st.st_mode)) return nkFile;
  if (S_ISLNK(st.st_mode)) return nkLink;
  return nkOther;
}

TZLBFolder::TBeneath TZLBFolder::OpenBeneath(const std::vector<std::string>& parts,
                                             TZLBFolder& folder, size_t& reached) const {
  reached = 0;
  // Works on a duplicate so this folder keeps its own descriptor; Folder is replaced only on
  // success.
  TZLBFolder current(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
  if (!current.IsOpen()) return brFailed;
  for (const std::string& part : parts) {
    // An existing entry (EEXIST) is accepted whatever it is; the openat below decides whether it
    // is a usable folder.
    if (::mkdirat(current.fd_, part.c_str(), 0777) != 0 && errno != EEXIST) return brFailed;
    TZLBFolder next(::openat(current.fd_, part.c_str(), kFolderFlags | O_NOFOLLOW));
    // Only after a failure is the part examined again, to tell a link from anything else; e.g.
    // parts {"a","b"} with b a link gives Reached 1 and brLink.
    if (!next.IsOpen()) return current.KindOf(part) == nkLink ? brLink : brFailed;
    // The move assignment closes the previous level, so the walk holds at most two descriptors.
    current = std::move(next);
    ++reached;
  }
  folder = std::move(current);
  return brOpened;
}

TZLBNewFile::TZLBNewFile(const TZLBFolder& folder, std::string name)
    : folder_(folder), name_(std::move(name)) {}

// The temporary name is still set only when Commit did not rename, so an abandoned or failed write
// leaves no file.
TZLBNewFile::~TZLBNewFile() {
  file_.Close();
  if (!temp_name_.empty()) ::unlinkat(folder_.Fd(), temp_name_.c_str(), 0);
}

bool TZLBNewFile::Create() {
  // Only a name clash (EEXIST) is retried with a fresh name; any other error ends at once, keeping
  // errno from CreateNewAt.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TempName();
    if (file_.CreateNewAt(folder_.Fd(), name)) {
      temp_name_ = std::move(name);
      // The temporary name is recorded before KeepMode so the destructor removes the file even if
      // copying the mode fails.
      return KeepMode();
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool TZLBNewFile::KeepMode() {
  struct stat st;
  // With no regular file of the final name, the new file keeps its creation mode and Create still
  // succeeds.
  if (::fstatat(folder_.Fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode)) {
    return true;
  }
  try {
    // Masking with 0777 drops the set-user-ID, set-group-ID and sticky bits; SetMode's exception
    // becomes false here.
    file_.SetMode(st.st_mode & 0777);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool TZLBNewFile::Commit() {
  file_.Close();
  if (::renameat(folder_.Fd(), temp_name_.c_str(), folder_.Fd(), name_.c_str()) != 0) {
    return false;
  }
  // Cleared only after a successful rename, so the destructor never unlinks the finished file.
  temp_name_.clear();
  return true;
}
