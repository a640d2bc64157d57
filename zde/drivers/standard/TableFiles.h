// TableFiles: the files of a desktop table in its folder. A table is named with or without its
// extension (.db for Paradox, .dbf for dBASE); its companion files (.px, .mb, .val, .dbt, .fpt,
// .mdx) share its base name. Names are compared ignoring case, and a name that is not a plain
// file name (a separator, "." or "..") is refused, so that no name reaches outside the folder.
#pragma once

#include <string>
#include <vector>

namespace zde::standard {

enum class TTableFormat { kParadox, kDbase };

// A table file found in (or meant for) a folder.
struct TTableFile {
  std::string path;     // full path of the .db or .dbf file
  TTableFormat format;  // by its extension
};

// DBIERR_INVALIDNAME unless name is a plain file name.
void CheckPlainName(const std::string& name);
// The table of that name in folder: by its extension when it has one, else the .db file, else
// the .dbf file. DBIERR_TABLENOTFOUND when there is none.
TTableFile FindTable(const std::string& folder, const std::string& name);
// Where a new table of that name goes: its extension, or else type ("PARADOX", "DBASE", empty
// for Paradox), chooses the format; a name without extension gets the format's.
TTableFile NewTableFile(const std::string& folder, const std::string& name,
                        const std::string& type);
// The file beside table_path with the same base name and the extension ext (".mdx"), its name
// compared ignoring case; empty when there is none.
std::string FindCompanion(const std::string& table_path, const std::string& ext);
// Every file that belongs to the table: itself and its companions that exist.
std::vector<std::string> TableFamily(const TTableFile& table);
// The table file names in folder (with extension), sorted ignoring case.
std::vector<std::string> TableFileNames(const std::string& folder);

}  // namespace zde::standard
