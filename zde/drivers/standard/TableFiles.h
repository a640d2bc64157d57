// TableFiles: the files of a desktop table in its folder. A table is named with or without its
// extension (.db for Paradox, .dbf for dBASE); its companion files (.px, .mb, .val, .dbt, .fpt,
// .mdx) share its base name. Names are compared ignoring case, the exact base name first: a file
// whose base name differs from the table's only in case is the table's unless another table has
// that exact base name. A name that is not a plain file name (a separator, "." or "..") is
// refused, so that no name reaches outside the folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zde::standard {

enum class TTableFormat { kParadox, kDbase };

// The longest table file name (with extension) that the table lists hold whole.
constexpr std::size_t kMaxTableFileName = 127;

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
// DBIERR_INVALIDNAME for a file name longer than kMaxTableFileName.
TTableFile NewTableFile(const std::string& folder, const std::string& name,
                        const std::string& type);
// The file beside table_path with the same base name and the extension ext (".mdx"), its name
// compared ignoring case; empty when there is none.
std::string FindCompanion(const std::string& table_path, const std::string& ext);
// Every file that belongs to the table: itself and its companions that exist.
std::vector<std::string> TableFamily(const TTableFile& table);
// The format a table file's extension gives (.dbf dBASE, else Paradox).
TTableFormat TableFormatOf(const std::string& table_path);
// The files of folder that would belong to a table of that format with base name stem (its
// table file and companions), their base names compared ignoring case.
std::vector<std::string> FamilyFilesNamed(const std::string& folder, const std::string& stem,
                                          TTableFormat format);
// The table file names in folder (with extension), sorted ignoring case.
std::vector<std::string> TableFileNames(const std::string& folder);

}  // namespace zde::standard
