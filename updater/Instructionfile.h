// TInstructionFile: the instruction file of the update server, in the INI layout: "[section]"
// lines, then one entry a line. Section names are compared ignoring ASCII case; an entry is
// "key=value" or a key alone; keys and values are trimmed; line ends may be LF or CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One entry of a section.
struct TInstructionEntry {
  std::string key;    // text before the first "=", or the whole line
  std::string value;  // text after the first "="
  bool has_value;     // the line holds "="
};

class TInstructionFile {
 public:
  explicit TInstructionFile(const std::string& path);

  // The entries of `section`, in file order; empty when it is missing.
  std::vector<TInstructionEntry> Section(std::string_view section) const;
  // The value of the first entry `key` (ignoring ASCII case) of `section`, else `fallback`.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // ReadString as a whole number; `fallback` when missing or not a number.
  int ReadInteger(std::string_view section, std::string_view key, int fallback) const;

 private:
  // One section of the file.
  struct TSection {
    std::string name;                        // as written
    std::vector<TInstructionEntry> entries;  // in file order
  };
  std::vector<TSection> sections_;  // in file order; a repeated name adds to the first
};
