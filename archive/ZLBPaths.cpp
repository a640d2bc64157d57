#include "archive/ZLBPaths.h"

#include <sys/stat.h>

#include <cerrno>

namespace zlbpath {

std::string FileNamePart(std::string_view FileName) {
  const size_t slash = FileName.rfind('/');
  return std::string(slash == std::string_view::npos ? FileName : FileName.substr(slash + 1));
}

std::string FolderPart(std::string_view FileName) {
  const size_t slash = FileName.rfind('/');
  return slash == std::string_view::npos ? std::string()
                                         : std::string(FileName.substr(0, slash + 1));
}

std::string ToStored(std::string_view Name) {
  std::string out(Name);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string LowerAZ(std::string_view Text) {
  std::string out(Text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsSafeName(std::string_view Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  return Name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsSafeFolder(std::string_view Folder) {
  if (Folder.find('\0') != std::string_view::npos) return false;
  if (Folder.size() >= 2 && Folder[1] == ':' &&
      ((Folder[0] >= 'A' && Folder[0] <= 'Z') || (Folder[0] >= 'a' && Folder[0] <= 'z'))) {
    return false;
  }
  size_t start = 0;
  while (start <= Folder.size()) {
    size_t end = Folder.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = Folder.size();
    if (Folder.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string TargetFolder(std::string_view DestDir, std::string_view StoredFolder) {
  std::string text(DestDir.empty() ? std::string_view(".") : DestDir);
  text += '/';
  text += StoredFolder;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string Join(std::string_view Folder, std::string_view Name) {
  std::string out(Folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += Name;
  return out;
}

bool ForceFolders(const std::string& Folder) {
  if (IsFolder(Folder)) return true;
  for (size_t at = Folder.find('/', 1); at != std::string::npos; at = Folder.find('/', at + 1)) {
    const std::string parent = Folder.substr(0, at);
    if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  ::mkdir(Folder.c_str(), 0777);
  return IsFolder(Folder);
}

bool IsFolder(const std::string& Name) {
  struct stat st;
  return ::stat(Name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& Name) {
  struct stat st;
  return ::lstat(Name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string Printable(std::string_view Text) {
  std::string out(Text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '?';
  }
  return out;
}

}  // namespace zlbpath
