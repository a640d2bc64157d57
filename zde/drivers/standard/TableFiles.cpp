// Finding desktop tables and their companion files in a folder.
#include "zde/drivers/standard/TableFiles.h"

#include <algorithm>
#include <filesystem>

#include "platform/Numbers.h"
#include "zde/DbiErrors.h"

namespace fs = std::filesystem;

namespace zde::standard {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The entry of folder whose name equals name ignoring case; empty when none.
std::string FindEntry(const std::string& folder, const std::string& name) {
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

}  // namespace

void CheckPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    RaiseEngine(DBIERR_INVALIDNAME, "Invalid table name: " + name);
}

TTableFile FindTable(const std::string& folder, const std::string& name) {
  CheckPlainName(name);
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
  return {found, ext == ".db" ? TTableFormat::kParadox : TTableFormat::kDbase};
}

TTableFile NewTableFile(const std::string& folder, const std::string& name,
                        const std::string& type) {
  CheckPlainName(name);
  std::string ext = Lower(fs::path(name).extension().string());
  if (ext == ".db") return {(fs::path(folder) / name).string(), TTableFormat::kParadox};
  if (ext == ".dbf") return {(fs::path(folder) / name).string(), TTableFormat::kDbase};
  if (!ext.empty()) RaiseEngine(DBIERR_INVALIDNAME, "A desktop table ends in .db or .dbf: " + name);
  bool dbase = EqualsIgnoreCase(type, "DBASE");
  if (!type.empty() && !dbase && !EqualsIgnoreCase(type, "PARADOX"))
    RaiseEngine(DBIERR_NOTSUPPORTED, "Unknown table type: " + type);
  return {(fs::path(folder) / (name + (dbase ? ".dbf" : ".db"))).string(),
          dbase ? TTableFormat::kDbase : TTableFormat::kParadox};
}

std::string FindCompanion(const std::string& table_path, const std::string& ext) {
  fs::path p(table_path);
  return FindEntry(p.parent_path().string(), p.stem().string() + ext);
}

std::vector<std::string> TableFamily(const TTableFile& table) {
  std::vector<std::string> files{table.path};
  auto add = [&](const char* ext) {
    std::string f = FindCompanion(table.path, ext);
    if (!f.empty()) files.push_back(f);
  };
  if (table.format == TTableFormat::kParadox) {
    for (const char* ext : kParadoxCompanions) add(ext);
    // Secondary indexes: .Xnn and .Ynn files, .XGn and .YGn for composite ones.
    fs::path p(table.path);
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(p.parent_path(), error)) {
      std::string stem = e.path().stem().string();
      std::string x = Lower(e.path().extension().string());
      if (EqualsIgnoreCase(stem, p.stem().string()) && x.size() == 4 &&
          (x[1] == 'x' || x[1] == 'y') &&
          (x[2] == 'g' || std::isxdigit(static_cast<unsigned char>(x[2]))) &&
          std::isxdigit(static_cast<unsigned char>(x[3])))
        files.push_back(e.path().string());
    }
  } else {
    for (const char* ext : kDbaseCompanions) add(ext);
  }
  return files;
}

std::vector<std::string> TableFileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, error)) {
    std::string ext = Lower(e.path().extension().string());
    if ((ext == ".db" || ext == ".dbf") && e.is_regular_file(error))
      names.push_back(e.path().filename().string());
  }
  if (error) RaiseEngine(DBIERR_FILEOPEN, "Cannot list the folder " + folder);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  return names;
}

}  // namespace zde::standard
