/*
 * Finds the per-user config, data and temporary folders from XDG and TMPDIR variables, falling
 * back to the home folder, and offers path joining, existence tests and creation of folders and
 * temporary files. An environment value is used only when it is an absolute path, so an empty or
 * relative setting falls back to the default. Creation failures raise EFCreateError with the
 * system's reason.
 */
#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"
#include "platform/Numbers.h"

namespace {

// An environment variable holding an absolute path, else nullopt.
std::optional<std::string> AbsoluteFromEnv(const char* name) {
  const char* value = std::getenv(name);
  // An empty or relative value is ignored.
  if (value && value[0] == '/') return std::string(value);
  return std::nullopt;
}

std::string HomeFolder() {
  if (auto home = AbsoluteFromEnv("HOME")) return *home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  // The root folder is the last resort when neither HOME nor the password database gives a home
  // folder.
  return "/";
}

}  // namespace

std::string ConfigHome() {
  return AbsoluteFromEnv("XDG_CONFIG_HOME").value_or(JoinPath(HomeFolder(), ".config"));
}

std::string DataHome() {
  return AbsoluteFromEnv("XDG_DATA_HOME").value_or(JoinPath(HomeFolder(), ".local/share"));
}

std::string TempFolder() {
  return AbsoluteFromEnv("TMPDIR").value_or("/tmp");
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  // With no folder, the name is returned as it is.
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  if (path.back() != '/') path += '/';
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return path + std::string(name);
}

std::string ParentFolder(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // "/x" gives "/"; "x" without any slash gives ".".
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // True for anything that exists and is not a folder, devices and FIFOs included.
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void ForceDirectories(const std::string& path) {
  if (path.empty() || DirectoryExists(path)) return;
  // The search starts before the last character, so a trailing slash is ignored: "/a/b/" finds the
  // slash at 2 and creates "/a" first.
  size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  // slash > 0 stops the recursion at the root.
  if (slash != std::string::npos && slash > 0) ForceDirectories(path.substr(0, slash));
  // EEXIST is accepted because another process may create the same folder between the check and
  // mkdir.
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    throw EFCreateError("Cannot create folder \"" + path + "\". " + std::strerror(errno));
  }
}

std::optional<std::string> FindFileIgnoringCase(const std::string& folder, std::string_view name) {
  std::string exact = JoinPath(folder, name);
  struct stat info {};
  // The exact name is tried first, with lstat, so a dangling link still counts as found.
  if (::lstat(exact.c_str(), &info) == 0) return exact;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    // The first matching entry wins, in whatever order readdir returns entries.
    if (EqualsIgnoreCase(entry->d_name, name)) {
      found = JoinPath(folder, entry->d_name);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

std::string CreateTempFile(std::string_view prefix, const std::string& folder) {
  std::string path = JoinPath(folder, std::string(prefix) + "XXXXXX");
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
  ::close(fd);
  return path;
}

std::string CreateTempFolder(std::string_view prefix, const std::string& folder) {
  std::string path = JoinPath(folder, std::string(prefix) + "XXXXXX");
  if (!::mkdtemp(path.data())) {
    throw EFCreateError("Cannot create folder \"" + path + "\". " + std::strerror(errno));
  }
  return path;
}
