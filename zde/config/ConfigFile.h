// ConfigFile: the INI text of zde.cfg: the one rule for what its entries may hold, reading with
// line-exact errors, atomic writing and the lock that serialises its writers. Files are read and
// written through the platform (platform/Files.h): a symbolic link is written through to its
// target, and a FIFO, device or folder in the file's place is refused, never opened.
//
// Format:
//   ; comment          (also '#'); a UTF-8 byte order mark before the first line is skipped
//   [ALIAS DEMO]       a section: a kind word, one blank, a name
//   DRIVER=SQLITE      name=value; blanks around the name and the value are dropped
//   PATH=" x "         a value in double quotes stands for what is between them: how a value
//                      that begins or ends with a blank, or with '"' at both ends, is written
//
// Entry rule, the same for the reader and the writer, so that whatever is accepted reads back
// exactly as it was given:
//  1. A name is not empty, neither begins nor ends with a blank, does not begin with ';' or '#',
//     and holds no '[', ']', '=' or control character.
//  2. A value holds no line break and no NUL character; anything else, blanks at either end
//     included, is kept.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zde/NameValues.h"

class TFileLock;

namespace zde {

struct TConfigSection {
  std::string kind;    // "ALIAS", "DRIVER"
  std::string name;    // the alias or driver name
  int line = 0;        // line of the section header, 0 for sections built in memory
  TNameValues values;  // the entries in file order
};

// Entry rules 1 and 2.
bool IsValidEntryName(std::string_view name);
bool IsValidEntryValue(std::string_view value);
// Raises EDBEngineError DBIERR_INVALIDPARAM naming the entry unless it keeps the entry rule.
void CheckEntry(std::string_view name, std::string_view value);

// The sections of a configuration text; path names the file in errors. A damaged line raises
// EDBEngineError DBIERR_CFGDAMAGED naming the file and the line.
std::vector<TConfigSection> ParseConfigText(std::string_view text, const std::string& path);
// The text of the sections, below a header comment.
std::string ConfigText(const std::vector<TConfigSection>& sections);

// Reads a configuration file. A missing file gives no sections; a file that cannot be read
// raises EDBEngineError DBIERR_CFGREAD, a damaged one DBIERR_CFGDAMAGED.
std::vector<TConfigSection> ReadConfigFile(const std::string& path);
// Writes the sections through a temporary file and a rename, creating the folder when missing.
// Raises EDBEngineError DBIERR_CFGWRITE with the system's reason; the old file is then untouched.
void WriteConfigFile(const std::string& path, const std::vector<TConfigSection>& sections);

// The writers' lock of a configuration file: an advisory lock on the file "<file>.lock" beside
// the file the path names, held while the object lives. Waits for other writers; raises
// EDBEngineError DBIERR_CFGWRITE when the lock file cannot be made.
class TConfigLock {
 public:
  explicit TConfigLock(const std::string& path);
  ~TConfigLock();
  TConfigLock(const TConfigLock&) = delete;
  TConfigLock& operator=(const TConfigLock&) = delete;

 private:
  std::unique_ptr<TFileLock> lock_;  // the platform's lock on the lock file
};

}  // namespace zde
