// The metadata manager: the definitions file "Mrq.DbI" held as sections of lines, the lookups that
// node kinds make in it (plain keys, numbered keys, a root's specific and generic sections), and
// the module-wide manager with its version check.
//
// Text format: empty lines and lines starting with ";" are skipped; "[name]" starts a section;
// every other line belongs to the current section as it stands (lines before the first section
// are dropped). A line's key is the text before its first "=", its value the text after it, both
// untrimmed. Section names and keys compare ignoring case; of two sections with one name the
// first wins. A value too long for one line is written as key1, key2, ... (up to key256).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class TStringList;

// The name of the definitions file, and of the resource that holds the same text.
inline constexpr char kMDFileName[] = "Mrq.DbI";
inline constexpr char kMDResourceName[] = "MRQDBI";
// The version the package reads.
inline constexpr char kMDVersion[] = "3.00";

// What a definition-driven root contributes to the names of its sections: lookups through a root
// read the section "<RootId(false)> <name>" first and "<RootId(true)> <name>" second.
class TMDRootIds {
 public:
  virtual ~TMDRootIds() = default;
  // The root's specific identifier (generic false) or its generic one (generic true).
  virtual std::string RootId(bool generic) const = 0;
};

class TMDManager {
 public:
  // Creates the manager and loads it (Load).
  TMDManager();
  TMDManager(const TMDManager&) = delete;
  TMDManager& operator=(const TMDManager&) = delete;

  // Fills the sections from the first source that opens: the module's resource "MRQDBI", else the
  // file "Mrq.DbI" in the module's folder. Neither is an error: the manager then stays empty.
  void Load();
  // Removes all sections.
  void Clear();
  int SectionCount() const { return static_cast<int>(sections_.size()); }

  // The value of `key` in the first section `section`; `def` when the section or key is missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& def) const;
  // The value as a number: "0x" or "0X" and hexadecimal digits, or a decimal; `def` when missing
  // or not a valid number.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // The list becomes: the keys of the section's lines / the section names / the section's lines.
  void ReadSection(std::string_view section, TStringList& list) const;
  void ReadSections(TStringList& list) const;
  void ReadSectionValues(std::string_view section, TStringList& list) const;
  // The list becomes the whole text: per section "[name]", its lines and an empty line.
  void GetStrings(TStringList& list) const;
  // Replaces the sections with those read from the lines of `list`.
  void SetStrings(const TStringList& list);
  // The list becomes the values of prefix1, prefix2, ... up to the first missing or empty one.
  void ReadStringList(std::string_view section, std::string_view prefix, TStringList& list) const;

  // "<root's id> <name>", or `name` without a root.
  static std::string GetSectionRoot(const TMDRootIds* root, bool generic, std::string_view name);
  // The lines of the root's specific section `name`, or of its generic one when that has none.
  void GetSection(const TMDRootIds* root, std::string_view name, TStringList& list) const;
  // In the specific, then the generic "Properties" section of the root: the value of `key`, or
  // the values of key1, key2, ... joined with blanks. Empty when neither section has it.
  std::string GetItem(const TMDRootIds* root, std::string_view key) const;
  // As GetItem, as a list: the value of `key` split at commas, or the values of key1, key2, ...
  // each split at commas. Empty when neither section has it.
  void GetItems(const TMDRootIds* root, std::string_view key, TStringList& list) const;

 private:
  struct TSection {
    std::string name;                // between the brackets
    std::vector<std::string> lines;  // as they stand in the text
  };

  const TSection* FindSection(std::string_view name) const;
  // The values of prefix1 ... prefix256 up to the first missing or empty one.
  std::vector<std::string> NumberedValues(std::string_view section, std::string_view prefix) const;

  std::vector<TSection> sections_;
};

// The module-wide manager: RequiresMDManager creates (and loads) it when there is none;
// MDManager returns it or nullptr. It is freed when the package unloads.
TMDManager& RequiresMDManager();
TMDManager* MDManager();
// Frees the module-wide manager (when the package unloads).
void FreeMDManager();

// The parts joined with ":".
std::string MDKey(std::initializer_list<std::string_view> parts);

// Checks that the definitions hold "MrqVersion" = "3.00" in the section "Version". Otherwise
// reports SErrorNoDbDict (no version) or SErrorBadDbDictVersion (another one) as the package's
// start-up error and aborts silently (EAbort).
void CheckMDVersion();
