// Where extraction writes: the folders below the destination, reached one part at a time from
// the open destination folder without following a symbolic link, and each file written under a
// temporary name beside its own and renamed into place once it is complete. Nothing that stands
// in the destination (a link, a hard link, a pipe or a device) can redirect a write or block it.
// The platform's ForceDirectories and WriteFileBytes follow links in the path they are given, so
// they serve the destination folder itself (the caller's choice), not what lies below it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "archive/ZLBFile.h"

// An open folder, closed when its owner goes.
class TZLBFolder {
 public:
  TZLBFolder() = default;
  ~TZLBFolder();
  TZLBFolder(TZLBFolder&& other) noexcept;
  TZLBFolder& operator=(TZLBFolder&& other) noexcept;

  // Opens the folder Name, following links: the caller chose it. False when it is no folder.
  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  // What stands at Name in this folder, without following a link.
  enum TKind { nkNone, nkFile, nkLink, nkOther };  // nkOther: a folder, pipe, device or socket
  TKind KindOf(const std::string& name) const;

  // Opens the folder Parts (ordinary names, outermost first) below this one into Folder, making
  // the missing ones. A part that is a symbolic link is never followed: the result is
  // brLink and Reached is the number of parts before it. brFailed when a part cannot be made or
  // is no folder.
  enum TBeneath { brOpened, brLink, brFailed };
  TBeneath OpenBeneath(const std::vector<std::string>& parts, TZLBFolder& folder,
                       size_t& reached) const;

 private:
  explicit TZLBFolder(int fd) : fd_(fd) {}

  int fd_ = -1;
};

// A file written beside its final name: made under a new temporary name in the folder, renamed
// over the final name by Commit (which replaces a file or a link of that name and breaks a hard
// link), removed when it goes before Commit, so that a failure leaves no partial file. It takes
// the permission bits of the file it replaces, without the set-user-ID and set-group-ID bits.
class TZLBNewFile {
 public:
  TZLBNewFile(const TZLBFolder& folder, std::string name);
  ~TZLBNewFile();
  TZLBNewFile(const TZLBNewFile&) = delete;
  TZLBNewFile& operator=(const TZLBNewFile&) = delete;

  // Makes the temporary file; false when it cannot.
  bool Create();
  TZLBFile& File() { return file_; }
  // Closes the file and renames it to the final name; false when that fails.
  bool Commit();

 private:
  // Gives the temporary file the permission bits of a file of the final name, if there is one.
  bool KeepMode();

  const TZLBFolder& folder_;
  std::string name_;       // the final name
  std::string temp_name_;  // the temporary name while the file is written, else empty
  TZLBFile file_;
};
