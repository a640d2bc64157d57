// ConfigFile: reading and writing the INI text of zde.cfg. Reading reports the first damaged
// line by file and line number; writing goes to a temporary file in the same folder that is
// renamed over the old one, so a failed write never leaves a half-written file.
//
// Format:
//   ; comment          (also '#')
//   [ALIAS DEMO]       a section: a kind word, one blank, a name
//   DRIVER=SQLITE      name=value; blanks around name and value are dropped
#pragma once

#include <string>
#include <vector>

#include "zde/NameValues.h"

namespace zde {

struct TConfigSection {
  std::string kind;    // "ALIAS", "DRIVER"
  std::string name;    // the alias or driver name
  int line = 0;        // line of the section header, 0 for sections built in memory
  TNameValues values;  // the entries in file order
};

// Reads a configuration file. A missing file gives no sections; a file that cannot be read or
// parsed raises EDBEngineError (DBIERR_CFGREAD, DBIERR_CFGDAMAGED) naming the file and line.
std::vector<TConfigSection> ReadConfigFile(const std::string& path);

// Writes the sections with a header comment through a temporary file and a rename.
// Raises EDBEngineError (DBIERR_CFGWRITE) on failure; the old file is then untouched.
void WriteConfigFile(const std::string& path, const std::vector<TConfigSection>& sections);

}  // namespace zde
