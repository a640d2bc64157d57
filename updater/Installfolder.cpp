/*
 * Resolves names below a canonical installation root and refuses any name that could lead outside
 * it. The constructor canonicalises the root once. Resolve walks a name part by part, reuses the
 * spelling of an existing entry found without regard to case, and refuses at the first bad part or
 * symbolic link. ResolveFolder and IsSafe both wrap Resolve.
 */
#include "updater/Installfolder.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/Folders.h"

TInstallFolder::TInstallFolder(const std::string& root) {
  std::error_code error;
  // canonical resolves links and ".." and needs the path to exist, so root_ is a fixed absolute
  // path.
  auto canonical = std::filesystem::canonical(root, error);
  if (error || !std::filesystem::is_directory(canonical))
    throw EUnsafePath("De installatiemap \"" + root + "\" bestaat niet");
  root_ = canonical.string();
}

std::string TInstallFolder::Resolve(std::string_view relative) const {
  auto refuse = [&]() {
    return EUnsafePath("Pad buiten de installatiemap geweigerd: \"" + std::string(relative) + "\"");
  };
  if (relative.empty() || relative[0] == '/' || relative[0] == '\\') throw refuse();
  std::string path = root_;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view part = relative.substr(start, end - start);
    // A trailing separator ends the loop without an empty part: "sub/" passes, while "a//b" meets
    // an empty part and is refused.
    start = end + 1;
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos)
      throw refuse();
    auto existing = FindFileIgnoringCase(path, part);
    // With an existing "sub", "SUB\New.txt" gives root/sub/New.txt; a part with no match is joined
    // as written.
    path = existing ? *existing : JoinPath(path, part);
    struct stat info;
    // lstat looks at the entry itself, so a link at any depth is refused; a part that doesn't
    // exist yet passes.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) throw refuse();
  }
  return path;
}

std::string TInstallFolder::ResolveFolder(std::string_view relative) const {
  return relative.empty() ? root_ : Resolve(relative);
}

bool TInstallFolder::IsSafe(std::string_view relative) const {
  try {
    Resolve(relative);
    return true;
  } catch (const EUnsafePath&) {
    return false;
  }
}
