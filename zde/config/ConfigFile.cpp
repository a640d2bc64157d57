// INI reading with line-exact errors and atomic writing.
#include "zde/config/ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "zde/DbiErrors.h"

namespace zde {
namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

[[noreturn]] void Damaged(const std::string& path, int line, const std::string& problem) {
  RaiseEngine(DBIERR_CFGDAMAGED, "The configuration file " + path + " is damaged at line " +
                                     std::to_string(line) + ": " + problem);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void MakeFolders(const std::string& folder) {
  if (folder.empty() || folder == "." || folder == "/") return;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return;
  MakeFolders(FolderOf(folder));
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    RaiseEngine(DBIERR_CFGWRITE,
                "Cannot create the folder " + folder + ": " + std::strerror(errno));
}

}  // namespace

std::vector<TConfigSection> ReadConfigFile(const std::string& path) {
  std::vector<TConfigSection> sections;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return sections;
    RaiseEngine(DBIERR_CFGREAD,
                "Cannot read the configuration file " + path + ": " + std::strerror(errno));
  }
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    std::string text = Trim(raw);
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text[0] == '[') {
      if (text.back() != ']') Damaged(path, line, "a section header without ']'");
      std::string inner = Trim(text.substr(1, text.size() - 2));
      size_t blank = inner.find(' ');
      if (blank == std::string::npos)
        Damaged(path, line, "a section header without a kind and a name");
      TConfigSection section;
      section.kind = UpperCase(inner.substr(0, blank));
      section.name = Trim(inner.substr(blank + 1));
      section.line = line;
      if (section.kind != "ALIAS" && section.kind != "DRIVER")
        Damaged(path, line, "an unknown section kind \"" + section.kind + "\"");
      if (section.name.empty()) Damaged(path, line, "a section without a name");
      for (const TConfigSection& s : sections)
        if (s.kind == section.kind && SameText(s.name, section.name))
          Damaged(path, line, "a second section [" + inner + "]");
      sections.push_back(std::move(section));
      continue;
    }
    size_t eq = text.find('=');
    if (eq == std::string::npos) Damaged(path, line, "a line without '='");
    if (sections.empty()) Damaged(path, line, "an entry before the first section");
    std::string name = Trim(text.substr(0, eq));
    if (name.empty()) Damaged(path, line, "an entry without a name");
    if (sections.back().values.Has(name))
      Damaged(path, line, "a second entry \"" + name + "\" in one section");
    sections.back().values.Set(name, Trim(text.substr(eq + 1)));
  }
  if (in.bad()) RaiseEngine(DBIERR_CFGREAD, "Cannot read the configuration file " + path);
  return sections;
}

void WriteConfigFile(const std::string& path, const std::vector<TConfigSection>& sections) {
  std::ostringstream out;
  out << "; ZDE engine configuration: drivers and database aliases.\n";
  for (const TConfigSection& s : sections) {
    out << "\n[" << s.kind << ' ' << s.name << "]\n";
    for (const auto& [name, value] : s.values.Items()) out << name << '=' << value << '\n';
  }
  const std::string text = out.str();

  std::string folder = FolderOf(path);
  MakeFolders(folder);
  std::string temp = path + ".XXXXXX";
  std::vector<char> temp_name(temp.begin(), temp.end());
  temp_name.push_back('\0');
  int fd = mkstemp(temp_name.data());
  if (fd < 0)
    RaiseEngine(DBIERR_CFGWRITE,
                "Cannot write the configuration file " + path + ": " + std::strerror(errno));
  struct stat st;
  fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  int saved_errno = errno;
  if (ok && fsync(fd) != 0) {
    ok = false;
    saved_errno = errno;
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    saved_errno = errno;
  }
  if (ok && rename(temp_name.data(), path.c_str()) != 0) {
    ok = false;
    saved_errno = errno;
  }
  if (!ok) {
    unlink(temp_name.data());
    RaiseEngine(DBIERR_CFGWRITE,
                "Cannot write the configuration file " + path + ": " + std::strerror(saved_errno));
  }
}

}  // namespace zde
