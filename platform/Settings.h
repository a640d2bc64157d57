// TRegIniFile: the settings store. A key path such as "Software\Kavelon\Schemascope" names one INI
// file below the configuration folder (ConfigHome()/Kavelon/Schemascope.ini: a leading "Software"
// is dropped); sections stand for subkeys, "Window\Columns" being a subkey of "Window".
//
// File format: "[section]" lines, then "name=value" lines; the empty section holds the lines
// before the first header. In names, values and section names a backslash starts an escape:
// "\\", "\n", "\r", "\t" and "\xHH" (used for other control characters, for a space at either end
// of a value and for characters that would end a name or a section header early). Reading is
// tolerant: blank lines, lines starting with ";" or "#", lines without "=" and bad escapes are
// skipped or kept as written; spaces around names and values are trimmed. Names and sections are
// compared ignoring ASCII case. The file is read at every call and written at every change,
// through a temporary file renamed over it, so that instances sharing a key stay in step.
#pragma once

#include <string>
#include <string_view>

#include "platform/StringList.h"

class TRegIniFile : public TObject {
  KVL_CLASS(TRegIniFile, TObject)

 public:
  explicit TRegIniFile(std::string_view key_path);

  // The file that holds `key_path`.
  static std::string FileNameOf(std::string_view key_path);
  const std::string& FileName() const { return file_name_; }

  std::string ReadString(std::string_view section, std::string_view name,
                         std::string_view fallback) const;
  // A value that is missing or not an integer gives `fallback`.
  int ReadInteger(std::string_view section, std::string_view name, int fallback) const;
  // "1"/"0" (any integer: not 0 is true) or "true"/"false"; anything else gives `fallback`.
  bool ReadBool(std::string_view section, std::string_view name, bool fallback) const;
  // Writers raise EFCreateError when the file cannot be written, and EFOpenError when it exists
  // but cannot be read (it is then left alone).
  void WriteString(std::string_view section, std::string_view name, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view name, int value);
  void WriteBool(std::string_view section, std::string_view name, bool value);  // "1" / "0"

  // The names in `section`, in file order.
  void ReadSection(std::string_view section, TStringList& names) const;
  // The "name=value" lines of `section`.
  void ReadSectionValues(std::string_view section, TStringList& lines) const;
  // Every section name, in file order.
  void ReadSections(TStringList& sections) const;
  // Removes `section` and its subkeys ("section\..."); for the empty section, its values only.
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view name);
  // True when `section` or one of its subkeys is present.
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view name) const;

 private:
  std::string file_name_;
};
