// INI reading with line-exact errors, the entry rule, atomic writing and the writers' lock.
#include "zde/config/ConfigFile.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "zde/DbiErrors.h"

namespace zde {
namespace {

// Only skipped at the very start of the text, before the first line is cut.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Counting '\r' as a blank lets files with CRLF line ends read the same as LF files, because Trim
// drops the '\r'.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

[[noreturn]] void Damaged(const std::string& path, int line, const std::string& problem) {
  RaiseEngine(DBIERR_CFGDAMAGED, "The configuration file " + path + " is damaged at line " +
                                     std::to_string(line) + ": " + problem);
}

// The value as it stands in the file: in double quotes when the bare form would not read back.
std::string EncodeValue(const std::string& value) {
  // Quotes a value that begins or ends with a blank, or that has '"' at both ends. " x " is
  // written as "" x "", and "a" is written as ""a"", so DecodeValue strips one layer back. A lone
  // '"' is left bare, because decoding needs at least two characters.
  bool quote =
      !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                         (value.size() > 1 && value.front() == '"' && value.back() == '"'));
  return quote ? '"' + value + '"' : value;
}

// Trimming comes before unquoting, so blanks outside the quotes are dropped and blanks inside them
// are kept.
std::string DecodeValue(std::string_view text) {
  text = Trim(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return std::string(text);
}

// The text with its control characters written as escapes, fit to be shown in a message.
std::string Printable(std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (IsControl(c)) {
      // Each other control byte is shown as two hex digits; byte 27 becomes \x1B.
      static constexpr char kDigits[] = "0123456789ABCDEF";
      unsigned char byte = static_cast<unsigned char>(c);
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

// A platform file error as an engine error: the engine's context above the system's reason.
[[noreturn]] void RaiseFileError(const Exception& error, DBIResult code, const std::string& what) {
  // The system's message becomes the base error, and the engine's own text is added as context
  // above it under the same code.
  throw EDBEngineError(code, error.Message()).WithContext(code, what);
}

}  // namespace

bool IsValidEntryName(std::string_view name) {
  // Only ' ' is tested at the ends, because a tab or other control character is already refused by
  // the loop below.
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  if (name.front() == ';' || name.front() == '#') return false;
  for (char c : name)
    if (c == '[' || c == ']' || c == '=' || IsControl(c)) return false;
  return true;
}

bool IsValidEntryValue(std::string_view value) {
  // The explicit length of 3 keeps the NUL in the set; a plain literal would end at it.
  return value.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

void CheckEntry(std::string_view name, std::string_view value) {
  if (!IsValidEntryName(name))
    RaiseEngine(DBIERR_INVALIDPARAM,
                "Invalid parameter name \"" + Printable(name) +
                    "\": a name is not blank, has no blank at either end, does not begin with ';' "
                    "or '#' and holds no '[', ']', '=' or control character");
  if (!IsValidEntryValue(value))
    RaiseEngine(DBIERR_INVALIDPARAM, "Invalid value of parameter " + Printable(name) +
                                         ": a value holds no line break or NUL character");
}

std::vector<TConfigSection> ParseConfigText(std::string_view text, const std::string& path) {
  std::vector<TConfigSection> sections;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  int line = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // The last line is read even when it has no closing newline.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line;
    std::string_view row = Trim(raw);
    // A comment must start its line; a ';' after '=' stays part of the value.
    if (row.empty() || row[0] == ';' || row[0] == '#') continue;
    if (row[0] == '[') {
      if (row.back() != ']') Damaged(path, line, "a section header without ']'");
      // For [ALIAS DEMO], inner is ALIAS DEMO, kind is ALIAS and name is DEMO. Only a space
      // separates them, so a tab there counts as no separator.
      std::string_view inner = Trim(row.substr(1, row.size() - 2));
      size_t blank = inner.find(' ');
      if (blank == std::string_view::npos)
        Damaged(path, line, "a section header without a kind and a name");
      TConfigSection section;
      section.kind = AsciiUpperCase(inner.substr(0, blank));
      section.name = std::string(Trim(inner.substr(blank + 1)));
      section.line = line;
      if (section.kind != "ALIAS" && section.kind != "DRIVER")
        Damaged(path, line, "an unknown section kind \"" + section.kind + "\"");
      if (section.name.empty()) Damaged(path, line, "a section without a name");
      // Kinds are compared exactly after upper-casing, names without regard to case, so [ALIAS
      // demo] after [ALIAS DEMO] is refused.
      for (const TConfigSection& s : sections)
        if (s.kind == section.kind && EqualsIgnoreCase(s.name, section.name))
          Damaged(path, line, "a second section [" + std::string(inner) + "]");
      sections.push_back(std::move(section));
      continue;
    }
    // The first '=' splits the line, so a value may itself hold '='.
    size_t eq = row.find('=');
    if (eq == std::string_view::npos) Damaged(path, line, "a line without '='");
    if (sections.empty()) Damaged(path, line, "an entry before the first section");
    std::string name(Trim(row.substr(0, eq)));
    if (name.empty()) Damaged(path, line, "an entry without a name");
    if (!IsValidEntryName(name))
      Damaged(path, line, "an invalid entry name \"" + Printable(name) + "\"");
    if (sections.back().values.Has(name))
      Damaged(path, line, "a second entry \"" + name + "\" in one section");
    // An entry belongs to the most recent section header above it.
    sections.back().values.Set(name, DecodeValue(row.substr(eq + 1)));
  }
  return sections;
}

std::string ConfigText(const std::vector<TConfigSection>& sections) {
  // The header comment and the blank line before each section are both skipped on reading.
  std::string text = "; ZDE engine configuration: drivers and database aliases.\n";
  for (const TConfigSection& s : sections) {
    text += "\n[" + s.kind + ' ' + s.name + "]\n";
    for (const auto& [name, value] : s.values.Items())
      text += name + '=' + EncodeValue(value) + '\n';
  }
  return text;
}

std::vector<TConfigSection> ReadConfigFile(const std::string& path) {
  struct stat info {};
  // Only a file that does not exist gives no sections; any other stat failure falls through to the
  // read, which reports the reason.
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return {};
  std::string text;
  try {
    text = ReadFileBytes(path);
  } catch (const EFOpenError& e) {
    RaiseFileError(e, DBIERR_CFGREAD, "Cannot read the configuration file " + path);
  }
  return ParseConfigText(text, path);
}

void WriteConfigFile(const std::string& path, const std::vector<TConfigSection>& sections) {
  try {
    // The folder is made beside the link's target, which is where the file is written.
    ForceDirectories(ParentFolder(FollowLinks(path)));
    WriteFileBytes(path, ConfigText(sections));
  } catch (const Exception& e) {
    RaiseFileError(e, DBIERR_CFGWRITE, "Cannot write the configuration file " + path);
  }
}

TConfigLock::TConfigLock(const std::string& path) {
  try {
    const std::string target = FollowLinks(path);
    ForceDirectories(ParentFolder(target));
    // The lock file sits beside the target, so paths that reach one file through different links
    // share one lock.
    lock_ = std::make_unique<TFileLock>(target + ".lock");
  } catch (const Exception& e) {
    RaiseFileError(e, DBIERR_CFGWRITE, "Cannot lock the configuration file " + path);
  }
}

// Defined here, where TFileLock is a complete type, so that the unique_ptr can destroy it.
TConfigLock::~TConfigLock() = default;

}  // namespace zde
