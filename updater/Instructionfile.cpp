/*
 * Parses the instruction file into sections of entries once, at construction, and answers every
 * lookup from that copy. Blank lines, lines starting with ";" and lines before the first section
 * header are dropped. ReadString and ReadInteger both look through Section.
 */
#include "updater/Instructionfile.h"

#include "platform/Files.h"
#include "platform/Numbers.h"
#include "updater/Textnum.h"

TInstructionFile::TInstructionFile(const std::string& path) {
  std::string text = ReadFileBytes(path);
  TSection* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = TrimSpaces(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    // "[ KVL5 ]" gives the name "KVL5". A later header equal to an earlier one, ignoring case,
    // continues it, so "[kvl5]" further down adds entries to the first "[KVL5]".
    if (line.front() == '[' && line.back() == ']') {
      std::string name(TrimSpaces(line.substr(1, line.size() - 2)));
      current = nullptr;
      for (TSection& s : sections_)
        if (EqualsIgnoreCase(s.name, name)) current = &s;
      if (!current) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    // Entries before any section header belong to no section and are skipped.
    if (!current) continue;
    size_t eq = line.find('=');
    TInstructionEntry entry;
    // "a=b=c" gives key "a" and value "b=c"; "foo" gives key "foo" with has_value false and an
    // empty value.
    entry.has_value = eq != std::string_view::npos;
    entry.key = std::string(TrimSpaces(entry.has_value ? line.substr(0, eq) : line));
    if (entry.has_value) entry.value = std::string(TrimSpaces(line.substr(eq + 1)));
    current->entries.push_back(std::move(entry));
  }
}

std::vector<TInstructionEntry> TInstructionFile::Section(std::string_view section) const {
  for (const TSection& s : sections_)
    if (EqualsIgnoreCase(s.name, section)) return s.entries;
  return {};
}

std::string TInstructionFile::ReadString(std::string_view section, std::string_view key,
                                         std::string_view fallback) const {
  for (const TInstructionEntry& entry : Section(section))
    if (entry.has_value && EqualsIgnoreCase(entry.key, key)) return entry.value;
  return std::string(fallback);
}

int TInstructionFile::ReadInteger(std::string_view section, std::string_view key,
                                  int fallback) const {
  // A missing key gives "", which IntOrDefault turns into the fallback.
  return IntOrDefault(ReadString(section, key, ""), fallback);
}
