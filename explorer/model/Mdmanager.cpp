/*
 * Turns the definitions text into named sections of raw lines and answers key lookups against them
 * with a linear, case-insensitive search. Load takes the embedded resource or else the file beside
 * the module, and SetStrings splits that text into sections. Every read goes through FindSection,
 * then KeyValue per line. Root-based lookups try the specific section and then the generic one,
 * and fall back from a plain key to numbered keys. The module-wide instance sits in a
 * function-local static pointer, created by the first RequiresMDManager.
 */
#include "explorer/model/Mdmanager.h"

#include <charconv>

#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"
#include "explorer/model/Mrqmodule.h"
#include "explorer/model/Mrqunits.h"
#include "explorer/model/Strutil.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/StringList.h"

namespace {

// The highest number of a numbered key.
constexpr int kMaxNumberedKey = 256;

// When `line` has a key equal to `key` (ignoring case), its value.
bool KeyValue(const std::string& line, std::string_view key, std::string& value) {
  // Only the first '=' splits the line, so a value may itself contain '='. A line without '='
  // matches no key.
  std::size_t eq = line.find('=');
  if (eq == std::string::npos || !SameText(std::string_view(line).substr(0, eq), key)) return false;
  value = line.substr(eq + 1);
  return true;
}

std::string Numbered(std::string_view prefix, int n) {
  return std::string(prefix) + std::to_string(n);
}

// A whole text as an int: an optional sign and decimal digits, or hexadecimal digits after the
// "0x" prefix.
bool ParseInteger(std::string_view text, int& result) {
  int base = 10;
  // Requiring three characters leaves "0x" alone to the decimal path, where from_chars stops at
  // 'x' and the parse fails.
  if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  } else if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    // from_chars accepts '-' but not '+', so '+' is stripped by hand. "+-5" is rejected here,
    // since it would otherwise parse as -5.
    if (!text.empty() && text[0] == '-') return false;
  }
  if (text.empty()) return false;
  if (base == 16) {
    // Parsed unsigned, then converted: with a 32-bit unsigned, "0xFFFFFFFF" yields -1. A '-' after
    // "0x" fails, because unsigned from_chars takes no sign.
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    result = static_cast<int>(value);
    return true;
  }
  // An out-of-range decimal sets result_out_of_range, so the caller falls back to its default.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result, 10);
  return ec == std::errc() && end == text.data() + text.size();
}

void SetList(TStringList& list, const std::vector<std::string>& strings) {
  list.BeginUpdate();
  list.Clear();
  list.AddStrings(strings);
  list.EndUpdate();
}

TMDManager*& Manager() {
  // A function-local static is zero-initialized before first use, whatever the order of static
  // initialization.
  static TMDManager* manager = nullptr;
  return manager;
}

}  // namespace

TMDManager::TMDManager() {
  Load();
}

void TMDManager::Load() {
  // Clearing first means a source that fails to open leaves the manager empty, not holding stale
  // sections.
  Clear();
  TStringList lines;
  if (std::optional<std::string_view> resource = FindModuleResource(kRTRCData, kMDResourceName)) {
    std::string_view text = *resource;
    // Without stripping the mark, the first header would not start with '[' and would be taken as
    // an ordinary line, then dropped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // as a file's byte order mark
    lines.SetText(text);
  } else {
    std::string folder = ModuleFolder();
    if (folder.empty()) return;
    try {
      lines.LoadFromFile(folder + kMDFileName);
    } catch (const EFOpenError&) {
      return;
    }
  }
  SetStrings(lines);
}

void TMDManager::Clear() {
  sections_.clear();
}

void TMDManager::SetStrings(const TStringList& list) {
  Clear();
  for (int i = 0; i < list.Count(); ++i) {
    const std::string& line = list[i];
    // ';' marks a comment only in the first column; an indented ';' line is kept as an ordinary
    // line.
    if (line.empty() || line[0] == ';') continue;
    // "[Version]" gives the name "Version"; "[]" gives a section with an empty name.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections_.push_back({line.substr(1, line.size() - 2), {}});
    } else if (!sections_.empty()) {
      sections_.back().lines.push_back(line);
    }
  }
}

void TMDManager::GetStrings(TStringList& list) const {
  std::vector<std::string> strings;
  for (const TSection& section : sections_) {
    strings.push_back("[" + section.name + "]");
    strings.insert(strings.end(), section.lines.begin(), section.lines.end());
    // SetStrings skips empty lines, so reading this text back yields the same sections.
    strings.emplace_back();
  }
  SetList(list, strings);
}

const TMDManager::TSection* TMDManager::FindSection(std::string_view name) const {
  for (const TSection& section : sections_) {
    if (SameText(section.name, name)) return &section;
  }
  return nullptr;
}

std::string TMDManager::ReadString(std::string_view section, std::string_view key,
                                   const std::string& def) const {
  if (const TSection* found = FindSection(section)) {
    std::string value;
    for (const std::string& line : found->lines) {
      // Within a section, the first line with the key wins.
      if (KeyValue(line, key, value)) return value;
    }
  }
  return def;
}

int TMDManager::ReadInteger(std::string_view section, std::string_view key, int def) const {
  int result = 0;
  // The empty default makes a missing key fail to parse, so `def` is returned.
  return ParseInteger(ReadString(section, key, ""), result) ? result : def;
}

bool TMDManager::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // "0" gives false and "2" gives true; "yes" does not parse, so `def` decides.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TMDManager::ReadSection(std::string_view section, TStringList& list) const {
  std::vector<std::string> keys;
  if (const TSection* found = FindSection(section)) {
    for (const std::string& line : found->lines) {
      std::size_t eq = line.find('=');
      // Duplicate keys are listed as often as they occur.
      if (eq != std::string::npos) keys.push_back(line.substr(0, eq));
    }
  }
  SetList(list, keys);
}

void TMDManager::ReadSections(TStringList& list) const {
  std::vector<std::string> names;
  for (const TSection& section : sections_) names.push_back(section.name);
  SetList(list, names);
}

void TMDManager::ReadSectionValues(std::string_view section, TStringList& list) const {
  const TSection* found = FindSection(section);
  SetList(list, found ? found->lines : std::vector<std::string>());
}

std::vector<std::string> TMDManager::NumberedValues(std::string_view section,
                                                    std::string_view prefix) const {
  std::vector<std::string> values;
  // Stops at the first gap: with key1 and key3 only, just key1's value is returned. An empty value
  // also stops the loop.
  for (int n = 1; n <= kMaxNumberedKey; ++n) {
    std::string value = ReadString(section, Numbered(prefix, n), "");
    if (value.empty()) break;
    values.push_back(std::move(value));
  }
  return values;
}

void TMDManager::ReadStringList(std::string_view section, std::string_view prefix,
                                TStringList& list) const {
  SetList(list, NumberedValues(section, prefix));
}

std::string TMDManager::GetSectionRoot(const TMDRootIds* root, bool generic,
                                       std::string_view name) {
  // Without a root both passes use the same name, so the fallbacks reread one section.
  if (!root) return std::string(name);
  return root->RootId(generic) + " " + std::string(name);
}

void TMDManager::GetSection(const TMDRootIds* root, std::string_view name,
                            TStringList& list) const {
  ReadSectionValues(GetSectionRoot(root, false, name), list);
  // The generic section is read only when the specific one is missing or has no lines.
  if (list.Count() == 0) ReadSectionValues(GetSectionRoot(root, true, name), list);
}

std::string TMDManager::GetItem(const TMDRootIds* root, std::string_view key) const {
  for (bool generic : {false, true}) {
    std::string section = GetSectionRoot(root, generic, "Properties");
    std::string value = ReadString(section, key, "");
    // Numbered parts are consulted only when the plain key is missing or empty; Desc1=a and
    // Desc2=b give "a b".
    if (value.empty()) {
      for (const std::string& part : NumberedValues(section, key)) {
        if (!value.empty()) value += ' ';
        value += part;
      }
    }
    if (!value.empty()) return value;
  }
  return std::string();
}

void TMDManager::GetItems(const TMDRootIds* root, std::string_view key, TStringList& list) const {
  const TCharSet comma(",");
  for (bool generic : {false, true}) {
    std::string section = GetSectionRoot(root, generic, "Properties");
    std::string value = ReadString(section, key, "");
    if (!value.empty()) {
      DelimList(value, comma, list);
    } else {
      std::vector<std::string> pieces;
      TStringList split;
      for (const std::string& line : NumberedValues(section, key)) {
        DelimList(line, comma, split);
        for (int i = 0; i < split.Count(); ++i) pieces.push_back(split[i]);
      }
      SetList(list, pieces);
    }
    // After an empty specific pass, the generic pass sets the list again.
    if (list.Count() > 0) return;
  }
}

TMDManager& RequiresMDManager() {
  if (!Manager()) Manager() = new TMDManager;
  return *Manager();
}

TMDManager* MDManager() {
  return Manager();
}

void FreeMDManager() {
  FreeObject(Manager());
}

// MDKey({"a", "b"}) gives "a:b"; an empty list gives "".
std::string MDKey(std::initializer_list<std::string_view> parts) {
  std::string key;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) key += ':';
    key += part;
    first = false;
  }
  return key;
}

void CheckMDVersion() {
  // The comparison is exact, so "3.0" counts as another version.
  std::string version = RequiresMDManager().ReadString("Version", "MrqVersion", "");
  if (version.empty()) {
    ReportStartupError(Format(SErrorNoDbDict, {kMDFileName}));
  } else if (version != kMDVersion) {
    ReportStartupError(Format(SErrorBadDbDictVersion, {kMDFileName, kMDVersion, version}));
  } else {
    return;
  }
  // Reached only after one of the two reports; a matching version has already returned.
  Abort();
}
