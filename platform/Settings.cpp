/*
 * Keeps settings as INI text files below ConfigHome, one file per key path. Every call loads and
 * parses the whole file into TIniContent; a change edits that content, and Save rewrites the whole
 * file, so comments and lines that are not entries are dropped at the first write. Section and
 * entry names match ignoring ASCII case, and the first of duplicate entries is kept. Escape and
 * Unescape let any byte in names and values survive the trimming and splitting that Parse applies.
 */
#include "platform/Settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Numbers.h"

// Defines the descriptor that StaticClass returns for TRegIniFile.
KVL_CLASS_IMPL(TRegIniFile)

namespace {

struct TEntry {
  std::string name;
  std::string value;
};

struct TSection {
  std::string name;
  std::vector<TEntry> entries;
};

// The parsed content of one settings file, in file order. The section without a name always
// comes first: it holds the lines before the first header.
class TIniContent {
 public:
  TIniContent() : sections_(1) {}
  static TIniContent Parse(std::string_view text);
  std::string Render() const;

  const TSection* Find(std::string_view section) const;
  TSection& Ensure(std::string_view section);
  std::vector<TSection>& Sections() { return sections_; }
  const std::vector<TSection>& Sections() const { return sections_; }

 private:
  std::vector<TSection> sections_;
};

// True when `section` is `parent` or a subkey of it.
bool IsWithin(std::string_view section, std::string_view parent) {
  if (EqualsIgnoreCase(section, parent)) return true;
  // The character after the prefix must be a backslash, so "A\B" is within "A" but "AB" is not.
  return section.size() > parent.size() && section[parent.size()] == '\\' &&
         EqualsIgnoreCase(section.substr(0, parent.size()), parent);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash that ends the text is kept as a plain character.
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    char next = text[i + 1];
    if (next == '\\') {
      out += '\\';
    } else if (next == 'n') {
      out += '\n';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 't') {
      out += '\t';
    } else if (next == 'x' && i + 3 < text.size() && HexValue(text[i + 2]) >= 0 &&
               HexValue(text[i + 3]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 2;
    } else {
      out += c;  // not an escape: kept as written
      continue;
    }
    // Skips the character after the backslash; the \x branch has already skipped its two digits.
    ++i;
  }
  return out;
}

std::string Hex(char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  auto byte = static_cast<unsigned char>(c);
  // Two upper-case hex digits of the byte, high nibble first: byte 0x01 gives "\x01".
  return std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 15];
}

// Escapes `text` so that it reads back unchanged. `special` holds the characters that must not
// appear as they are (for names "=", for sections "]"); `edge` those that must not stand first.
std::string Escape(std::string_view text, std::string_view special, std::string_view edge) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Parse trims spaces, so a space at either end is escaped; a one-character text counts as
    // being at both ends.
    bool at_end = i == 0 || i + 1 == text.size();
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < ' ' || c == 0x7f ||
               special.find(c) != std::string_view::npos || (c == ' ' && at_end) ||
               (i == 0 && edge.find(c) != std::string_view::npos)) {
      out += Hex(c);
    } else {
      out += c;
    }
  }
  return out;
}

TIniContent TIniContent::Parse(std::string_view text) {
  TIniContent content;
  TSection* current = &content.sections_.front();
  size_t start = 0;
  while (start < text.size()) {
    // Lines end at "\n"; TrimSpaces also removes a "\r", so CRLF files read the same.
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimSpaces(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') continue;  // a damaged header: its lines go to the section before
      // A repeated header, or "[]", reopens an existing section through Ensure. current is reset
      // right away because the push_back in Ensure can move the sections it points into.
      current = &content.Ensure(Unescape(TrimSpaces(line.substr(1, line.size() - 2))));
      continue;
    }
    // Only the first "=" splits the line, so a value may contain "="; lines without one are
    // dropped.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string name = Unescape(TrimSpaces(line.substr(0, equals)));
    std::string value = Unescape(TrimSpaces(line.substr(equals + 1)));
    bool known = false;
    for (const TEntry& entry : current->entries)
      known = known || EqualsIgnoreCase(entry.name, name);
    // The first of duplicate names in a section wins.
    if (!known) current->entries.push_back(TEntry{std::move(name), std::move(value)});
  }
  return content;
}

std::string TIniContent::Render() const {
  std::string text;
  for (const TSection& section : sections_) {
    // The unnamed section is written first and without a header; later sections are separated by a
    // blank line unless nothing has been written yet.
    if (&section != &sections_.front()) {
      if (!text.empty()) text += '\n';
      text += "[" + Escape(section.name, "]", "") + "]\n";
    }
    for (const TEntry& entry : section.entries) {
      // Names escape "=" anywhere and "[", ";" or "#" in first place, which Parse would take as a
      // split, a header or a comment.
      text += Escape(entry.name, "=", "[;#") + "=" + Escape(entry.value, "", "") + "\n";
    }
  }
  return text;
}

const TSection* TIniContent::Find(std::string_view section) const {
  for (const TSection& s : sections_) {
    if (EqualsIgnoreCase(s.name, section)) return &s;
  }
  return nullptr;
}

TSection& TIniContent::Ensure(std::string_view section) {
  for (TSection& s : sections_) {
    if (EqualsIgnoreCase(s.name, section)) return s;
  }
  // New sections go at the end; the returned reference stays valid only until the next push_back.
  sections_.push_back(TSection{std::string(section), {}});
  return sections_.back();
}

// The file's content; empty when it is missing, or (for reading) when it cannot be read. Before a
// change, a file that exists but cannot be read raises EFOpenError, so that it is not replaced.
TIniContent Load(const std::string& file_name, bool for_writing) {
  try {
    return TIniContent::Parse(ReadFileBytes(file_name));
  } catch (const EFOpenError&) {
    struct stat info {};
    // A successful lstat means the file exists, so the error is rethrown rather than replacing
    // unreadable content with an empty file. A missing file, or any read failure when only
    // reading, gives empty content.
    if (for_writing && ::lstat(file_name.c_str(), &info) == 0) throw;
    return TIniContent();
  }
}

void Save(const std::string& file_name, const TIniContent& content) {
  size_t slash = file_name.rfind('/');
  // Creates the file's folders first; a slash at position 0 means the root, which needs no
  // creating.
  if (slash != std::string::npos && slash > 0) ForceDirectories(file_name.substr(0, slash));
  WriteFileBytes(file_name, content.Render());
}

const TEntry* FindEntry(const TSection* section, std::string_view name) {
  if (!section) return nullptr;
  for (const TEntry& entry : section->entries) {
    if (EqualsIgnoreCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

// One component of a key path as a file name: "." and ".." cannot leave the folder.
std::string FileComponent(std::string_view part) {
  // Example: ".." becomes "__".
  if (part == "." || part == "..") return std::string(part.size(), '_');
  return std::string(part);
}

}  // namespace

TRegIniFile::TRegIniFile(std::string_view key_path) : file_name_(FileNameOf(key_path)) {}

std::string TRegIniFile::FileNameOf(std::string_view key_path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Splits on both "\" and "/". The "<=" lets the last part be read, and empty parts from doubled
  // separators are skipped. "Software\Foo\Bar" becomes ConfigHome/Foo/Bar.ini, and an empty path
  // becomes settings.ini.
  while (start <= key_path.size()) {
    size_t end = key_path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = key_path.size();
    std::string_view part = key_path.substr(start, end - start);
    if (!part.empty()) parts.push_back(FileComponent(part));
    start = end + 1;
  }
  if (!parts.empty() && EqualsIgnoreCase(parts.front(), "Software")) parts.erase(parts.begin());
  if (parts.empty()) parts.push_back("settings");
  std::string path = ConfigHome();
  for (const std::string& part : parts) path = JoinPath(path, part);
  return path + ".ini";
}

std::string TRegIniFile::ReadString(std::string_view section, std::string_view name,
                                    std::string_view fallback) const {
  // Each read loads the file afresh, so changes by other writers show up on the next call.
  TIniContent content = Load(file_name_, false);
  const TEntry* entry = FindEntry(content.Find(section), name);
  return entry ? entry->value : std::string(fallback);
}

int TRegIniFile::ReadInteger(std::string_view section, std::string_view name, int fallback) const {
  // A missing value, one that is not an integer, or one outside int32 returns fallback.
  return StrToIntDef(ReadString(section, name, ""), fallback);
}

bool TRegIniFile::ReadBool(std::string_view section, std::string_view name, bool fallback) const {
  std::string text = ReadString(section, name, "");
  if (EqualsIgnoreCase(text, "true")) return true;
  if (EqualsIgnoreCase(text, "false")) return false;
  // Other integers count as true when nonzero: "2" is true, while "yes" returns fallback.
  if (auto value = TextToInt64(text)) return *value != 0;
  return fallback;
}

void TRegIniFile::WriteString(std::string_view section, std::string_view name,
                              std::string_view value) {
  // Loading for writing raises EFOpenError rather than overwriting a file that exists but cannot
  // be read.
  TIniContent content = Load(file_name_, true);
  TSection& target = content.Ensure(section);
  for (TEntry& entry : target.entries) {
    if (EqualsIgnoreCase(entry.name, name)) {
      // The existing name keeps its spelling; the file is saved even when the value is unchanged.
      entry.value = value;
      Save(file_name_, content);
      return;
    }
  }
  target.entries.push_back(TEntry{std::string(name), std::string(value)});
  Save(file_name_, content);
}

void TRegIniFile::WriteInteger(std::string_view section, std::string_view name, int value) {
  WriteString(section, name, std::to_string(value));
}

void TRegIniFile::WriteBool(std::string_view section, std::string_view name, bool value) {
  // Booleans are stored as "1" and "0", which ReadBool reads back through TextToInt64.
  WriteString(section, name, value ? "1" : "0");
}

void TRegIniFile::ReadSection(std::string_view section, TStringList& names) const {
  TIniContent content = Load(file_name_, false);
  // The list is cleared and refilled between BeginUpdate and EndUpdate, with names in file order.
  names.BeginUpdate();
  names.Clear();
  if (const TSection* found = content.Find(section)) {
    for (const TEntry& entry : found->entries) names.Add(entry.name);
  }
  names.EndUpdate();
}

void TRegIniFile::ReadSectionValues(std::string_view section, TStringList& lines) const {
  TIniContent content = Load(file_name_, false);
  lines.BeginUpdate();
  lines.Clear();
  if (const TSection* found = content.Find(section)) {
    for (const TEntry& entry : found->entries) {
      // Each line joins name and value with the list's own separator.
      lines.Add(entry.name + lines.NameValueSeparator() + entry.value);
    }
  }
  lines.EndUpdate();
}

void TRegIniFile::ReadSections(TStringList& sections) const {
  TIniContent content = Load(file_name_, false);
  sections.BeginUpdate();
  sections.Clear();
  for (const TSection& section : content.Sections()) {
    // The unnamed section is listed, as an empty name, only when it holds entries; named sections
    // are listed even when they are empty.
    if (!section.name.empty() || !section.entries.empty()) sections.Add(section.name);
  }
  sections.EndUpdate();
}

void TRegIniFile::EraseSection(std::string_view section) {
  TIniContent content = Load(file_name_, true);
  std::vector<TSection>& sections = content.Sections();
  if (section.empty()) {
    // The unnamed section stays first; only its values go.
    if (sections.front().entries.empty()) return;
    sections.front().entries.clear();
  } else {
    size_t before = sections.size();
    // Removes the section and all its subkeys: erasing "A" also removes "a\B". The file is
    // rewritten only when something went.
    std::erase_if(sections, [&](const TSection& s) { return IsWithin(s.name, section); });
    if (sections.size() == before) return;
  }
  Save(file_name_, content);
}

void TRegIniFile::DeleteKey(std::string_view section, std::string_view name) {
  TIniContent content = Load(file_name_, true);
  for (TSection& s : content.Sections()) {
    // Ensure keeps one section per name, so the first match is the only one; the file is rewritten
    // only when an entry was removed.
    if (!EqualsIgnoreCase(s.name, section)) continue;
    size_t before = s.entries.size();
    std::erase_if(s.entries, [&](const TEntry& e) { return EqualsIgnoreCase(e.name, name); });
    if (s.entries.size() != before) Save(file_name_, content);
    return;
  }
}

bool TRegIniFile::SectionExists(std::string_view section) const {
  TIniContent content = Load(file_name_, false);
  for (const TSection& s : content.Sections()) {
    // Subkeys count too: a file holding only "A\B" makes SectionExists("A") true, while the
    // unnamed section counts only when it has entries.
    if ((!s.name.empty() || !s.entries.empty()) && IsWithin(s.name, section)) return true;
  }
  return false;
}

bool TRegIniFile::ValueExists(std::string_view section, std::string_view name) const {
  TIniContent content = Load(file_name_, false);
  // Same lookup as ReadString, without a fallback.
  return FindEntry(content.Find(section), name) != nullptr;
}
