// TInstallFolder: the installation folder of the main application, the one place the updater
// writes to. Names from instruction files and archives ("sub\name", "name") are resolved below
// it: parts are separated by "\" or "/", each part is looked up without regard to case (a new
// part keeps its name as written), and anything that could lead outside the folder is refused.
//
// Refused, with EUnsafePath: an empty name, an absolute name ("/x", "\x", "C:..."), a part that
// is "..", ".", empty inside the name, holds ":" or a NUL, and an existing part that is a
// symbolic link.
#pragma once

#include <string>
#include <string_view>

#include "platform/Exception.h"

KVL_EXCEPTION(EUnsafePath, Exception);

class TInstallFolder {
 public:
  // `root` must exist; it is kept in its canonical form.
  explicit TInstallFolder(const std::string& root);

  const std::string& Root() const { return root_; }
  // The path of `relative` below the folder; a trailing separator names a folder.
  std::string Resolve(std::string_view relative) const;
  // Resolve for a folder part that may be empty (the folder itself).
  std::string ResolveFolder(std::string_view relative) const;
  // True when `relative` would be refused by Resolve.
  bool IsSafe(std::string_view relative) const;

 private:
  std::string root_;  // canonical path, no trailing "/"
};
