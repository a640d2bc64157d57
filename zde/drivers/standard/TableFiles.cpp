// Finding desktop tables and their companion files in a folder.
#include "zde/drivers/standard/TableFiles.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "platform/Numbers.h"
#include "zde/DbiErrors.h"

namespace fs = std::filesystem;

namespace zde::standard {
namespace {

std::string Lower(std::string text) {
  // Each char goes through unsigned char so that bytes above 127 do not pass a negative value to
  // tolower.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The entry of folder whose name equals name ignoring case; empty when none.
std::string FindEntry(const std::string& folder, const std::string& name) {
  // The exact name is tried first, so an exact match wins over one that differs only in case. The
  // error_code overloads make an unreadable folder yield an empty result rather than an exception.
  std::error_code error;
  if (fs::is_regular_file(fs::path(folder) / name, error))
    return (fs::path(folder) / name).string();
  for (const fs::directory_entry& e : fs::directory_iterator(folder, error)) {
    if (EqualsIgnoreCase(e.path().filename().string(), name) && e.is_regular_file(error))
      return e.path().string();
  }
  return std::string();
}

const char* const kParadoxCompanions[] = {".px", ".mb", ".val", ".tv", ".fam"};
const char* const kDbaseCompanions[] = {".dbt", ".fpt", ".mdx"};

// Whether ext (lower case) is that of a Paradox secondary index file: .Xnn and .Ynn, .XGn and
// .YGn for composite ones.
bool IsIndexExtension(const std::string& ext) {
  // The four characters include the dot, which is not itself checked: ".x0a" and ".yg1" qualify,
  // ".px" (three characters) and ".xyz" do not.
  return ext.size() == 4 && (ext[1] == 'x' || ext[1] == 'y') &&
         (ext[2] == 'g' || std::isxdigit(static_cast<unsigned char>(ext[2]))) &&
         std::isxdigit(static_cast<unsigned char>(ext[3]));
}

// Whether a file of extension ext (lower case) belongs to a table of that format.
bool IsFamilyExtension(const std::string& ext, TTableFormat format) {
  if (format == TTableFormat::kDbase)
    return ext == ".dbf" || std::find(std::begin(kDbaseCompanions), std::end(kDbaseCompanions),
                                      ext) != std::end(kDbaseCompanions);
  return ext == ".db" || IsIndexExtension(ext) ||
         std::find(std::begin(kParadoxCompanions), std::end(kParadoxCompanions), ext) !=
             std::end(kParadoxCompanions);
}

// Whether the file at path belongs to the table with base name stem: its base name is stem, or
// differs from it only in case and is no other table's (whose own base name it is exactly).
bool InFamily(const fs::path& path, const std::string& stem, TTableFormat format) {
  // Suppose the table is "orders" and the file is "ORDERS.px". The file is refused when
  // "ORDERS.db" exists, because that table claims it exactly; otherwise it is accepted. The
  // extension of each candidate is lower-cased before it is compared with ".db" or ".dbf".
  std::string other = path.stem().string();
  if (other == stem) return true;
  if (!EqualsIgnoreCase(other, stem)) return false;
  std::error_code error;
  const char* ext = format == TTableFormat::kParadox ? ".db" : ".dbf";
  for (const fs::directory_entry& e : fs::directory_iterator(path.parent_path(), error))
    if (e.path().stem().string() == other && Lower(e.path().extension().string()) == ext)
      return false;
  return true;
}

}  // namespace

void CheckPlainName(const std::string& name) {
  // Both separator styles are refused on every platform, as is an embedded NUL, so the name stays
  // one entry of the folder once joined to it.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    RaiseEngine(DBIERR_INVALIDNAME, "Invalid table name: " + name);
}

TTableFile FindTable(const std::string& folder, const std::string& name) {
  CheckPlainName(name);
  // "Orders.DB" is searched as given. "Orders" tries "Orders.db" and then "Orders.dbf", so Paradox
  // wins when both exist. "a.txt" tries "a.txt.db".
  std::string ext = Lower(fs::path(name).extension().string());
  std::string found;
  if (ext == ".db" || ext == ".dbf") {
    found = FindEntry(folder, name);
  } else {
    found = FindEntry(folder, name + ".db");
    ext = ".db";
    if (found.empty()) {
      found = FindEntry(folder, name + ".dbf");
      ext = ".dbf";
    }
  }
  if (found.empty()) RaiseEngine(DBIERR_TABLENOTFOUND, "Table does not exist: " + name);
  // ext holds the extension that was searched last, and that is the file found.
  return {found, ext == ".db" ? TTableFormat::kParadox : TTableFormat::kDbase};
}

TTableFile NewTableFile(const std::string& folder, const std::string& name,
                        const std::string& type) {
  CheckPlainName(name);
  std::string ext = Lower(fs::path(name).extension().string());
  std::string file_name = name;
  bool dbase = ext == ".dbf";
  if (ext.empty()) {
    // The type is matched whole, ignoring case: "dbase" picks dBASE, while "PARADOX 7" is neither
    // "PARADOX" nor empty and is refused.
    dbase = EqualsIgnoreCase(type, "DBASE");
    if (!type.empty() && !dbase && !EqualsIgnoreCase(type, "PARADOX"))
      RaiseEngine(DBIERR_NOTSUPPORTED, "Unknown table type: " + type);
    file_name += dbase ? ".dbf" : ".db";
  } else if (ext != ".db" && ext != ".dbf") {
    RaiseEngine(DBIERR_INVALIDNAME, "A desktop table ends in .db or .dbf: " + name);
  }
  // The limit applies after the extension is appended: a 125-character bare name plus ".db" makes
  // 128 characters and is refused. The file is neither checked nor created.
  if (file_name.size() > kMaxTableFileName)
    RaiseEngine(DBIERR_INVALIDNAME, "A table's file name has at most " +
                                        std::to_string(kMaxTableFileName) +
                                        " characters: " + file_name);
  return {(fs::path(folder) / file_name).string(),
          dbase ? TTableFormat::kDbase : TTableFormat::kParadox};
}

std::string FindCompanion(const std::string& table_path, const std::string& ext) {
  fs::path p(table_path);
  std::string stem = p.stem().string();
  std::error_code error;
  fs::path exact = p.parent_path() / (stem + ext);
  if (fs::is_regular_file(exact, error)) return exact.string();
  // A file differing only in case must also pass InFamily, so another table's exactly named
  // companion is not taken. The format used comes from table_path's extension.
  for (const fs::directory_entry& e : fs::directory_iterator(p.parent_path(), error)) {
    if (EqualsIgnoreCase(e.path().filename().string(), stem + ext) && e.is_regular_file(error) &&
        InFamily(e.path(), stem, TableFormatOf(table_path)))
      return e.path().string();
  }
  return std::string();
}

std::vector<std::string> TableFamily(const TTableFile& table) {
  // The table's own path comes first; StandardFamily marks the member equal to it as the table.
  std::vector<std::string> files{table.path};
  auto add = [&](const char* ext) {
    std::string f = FindCompanion(table.path, ext);
    if (!f.empty()) files.push_back(f);
  };
  if (table.format == TTableFormat::kParadox) {
    for (const char* ext : kParadoxCompanions) add(ext);
    fs::path p(table.path);
    std::error_code error;
    // Index names vary (.X00, .YG1, ...), so the folder is scanned for every index extension
    // instead of probing fixed names.
    for (const fs::directory_entry& e : fs::directory_iterator(p.parent_path(), error)) {
      std::string x = Lower(e.path().extension().string());
      if (IsIndexExtension(x) &&
          InFamily(e.path(), p.stem().string(), TTableFormat::kParadox))
        files.push_back(e.path().string());
    }
  } else {
    for (const char* ext : kDbaseCompanions) add(ext);
  }
  return files;
}

std::vector<std::string> FamilyFilesNamed(const std::string& folder, const std::string& stem,
                                          TTableFormat format) {
  std::vector<std::string> files;
  std::error_code error;
  // Unlike FindCompanion, any match of the base name ignoring case is taken, with no exact-name
  // precedence and no check for a regular file.
  for (const fs::directory_entry& e : fs::directory_iterator(folder, error))
    if (EqualsIgnoreCase(e.path().stem().string(), stem) &&
        IsFamilyExtension(Lower(e.path().extension().string()), format))
      files.push_back(e.path().string());
  return files;
}

TTableFormat TableFormatOf(const std::string& table_path) {
  // Any extension other than .dbf, or none at all, means Paradox.
  return Lower(fs::path(table_path).extension().string()) == ".dbf" ? TTableFormat::kDbase
                                                                     : TTableFormat::kParadox;
}

std::vector<std::string> TableFileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, error)) {
    std::string ext = Lower(e.path().extension().string());
    if ((ext == ".db" || ext == ".dbf") && e.is_regular_file(error))
      names.push_back(e.path().filename().string());
  }
  // A failure while listing ends the loop and is raised as DBIERR_FILEOPEN instead of returning a
  // partial list.
  if (error) RaiseEngine(DBIERR_FILEOPEN, "Cannot list the folder " + folder);
  // Lower-cased copies are compared; std::sort is not stable, so names that differ only in case
  // keep no fixed order between them.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  return names;
}

}  // namespace zde::standard
