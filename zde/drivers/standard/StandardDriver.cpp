// The STANDARD driver: folder connections over Paradox and dBASE tables.
#include "zde/drivers/standard/StandardDriver.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/Numbers.h"
#include "zde/DbiErrors.h"
#include "zde/DbiTables.h"
#include "zde/drivers/standard/DbfIndex.h"
#include "zde/drivers/standard/DbfTable.h"
#include "zde/drivers/standard/FileBytes.h"
#include "zde/drivers/standard/ParadoxTable.h"
#include "zde/drivers/standard/StandardMetadata.h"
#include "zde/drivers/standard/TableFiles.h"
#include "zde/drivers/standard/TableLocks.h"

namespace fs = std::filesystem;

namespace zde {
namespace {

using standard::TLockMode;
using standard::TTableFile;
using standard::TTableFormat;
using standard::TTableLock;

// Any format other than Paradox is opened as a dBASE table, and the passwords are passed only to
// Paradox.
std::unique_ptr<TNativeTable> OpenFile(const TTableFile& file, bool read_only,
                                       const std::vector<std::string>& passwords) {
  if (file.format == TTableFormat::kParadox)
    return std::make_unique<standard::TParadoxTable>(file.path, read_only, passwords);
  return std::make_unique<standard::TDbfTable>(file.path, read_only);
}

class TStandardConnection : public TConnection {
 public:
  // The error_code overload keeps is_directory from throwing, so a bad PATH becomes
  // DBIERR_CONNECTFAILED.
  explicit TStandardConnection(const TNameValues& params)
      : folder_(params.Get("PATH")), default_driver_(params.Get("DEFAULT DRIVER")) {
    std::error_code error;
    if (folder_.empty() || !fs::is_directory(folder_, error))
      RaiseEngine(DBIERR_CONNECTFAILED, "The folder of the tables does not exist: " + folder_);
  }

  // Every SQL statement is refused, whatever its text.
  std::unique_ptr<TStatement> Prepare(const std::string&) override {
    RaiseEngine(DBIERR_NOTSUPPORTED, "Desktop tables take no SQL statements");
  }
  std::string Placeholder(int) const override { return "?"; }
  std::string QuoteName(std::string_view name) const override { return std::string(name); }
  void StartTransaction(TIsolation) override {
    RaiseEngine(DBIERR_NOTSUPPORTED, "Desktop tables have no transactions");
  }
  // No transaction can ever start, so Commit and Rollback always raise.
  void Commit() override { RaiseEngine(DBIERR_NOACTIVETRAN, "No transaction is active"); }
  void Rollback() override { RaiseEngine(DBIERR_NOACTIVETRAN, "No transaction is active"); }
  bool InTransaction() override { return false; }
  std::string UserName() override { return std::string(); }
  std::vector<std::string> TableNames(bool) override { return standard::TableFileNames(folder_); }
  TTableInfo DescribeTable(const std::string& name) override {
    // The table is opened read-only. Info is copied into the returned value before the temporary
    // table is destroyed at the end of the statement.
    return OpenTable(name, true, EnginePasswords())->Info();
  }
  std::string RowIdColumn() const override { return std::string(); }
  void FlushSchemaCache(const std::string&) override {}

  std::vector<TMetaTable> MetaTables(bool) override {
    std::vector<TMetaTable> tables;
    for (const std::string& name : standard::TableFileNames(folder_))
      tables.push_back(standard::StandardTableEntry(name));
    return tables;
  }
  std::vector<TMetaProcedure> MetaProcedures(bool) override { return {}; }
  std::vector<TMetaCheck> MetaChecks(const std::string& table, const std::string&) override {
    std::vector<TMetaCheck> checks;
    // Check values that are not present become empty strings in the metadata.
    for (const TValCheckInfo& v : OpenTable(table, true, EnginePasswords())->Checks()) {
      TMetaCheck c;
      c.column = v.field;
      c.required = v.required;
      c.min_value = v.min_value.value_or(std::string());
      c.max_value = v.max_value.value_or(std::string());
      c.default_value = v.default_value.value_or(std::string());
      c.picture = v.picture.value_or(std::string());
      checks.push_back(c);
    }
    return checks;
  }
  // Desktop tables written here keep no referential integrity and no auxiliary passwords.
  std::vector<TMetaForeignKey> MetaForeignKeys(const std::string& table,
                                               const std::string&) override {
    // FindTable is called only so that an unknown table raises its error.
    standard::FindTable(folder_, table);
    return {};
  }
  std::vector<TMetaSecurity> MetaSecurity(const std::string& table, const std::string&) override {
    standard::FindTable(folder_, table);
    return {};
  }
  std::vector<TMetaFamilyMember> MetaFamily(const std::string& table, const std::string&) override {
    // FindTable raises when the table is not found; otherwise StandardFamily receives its file.
    return standard::StandardFamily(standard::FindTable(folder_, table));
  }

  std::unique_ptr<TNativeTable> OpenTable(const std::string& name, bool read_only,
                                          const std::vector<std::string>& passwords) override {
    return OpenFile(standard::FindTable(folder_, name), read_only, passwords);
  }

  void CreateTable(const TTableDef& def, bool overwrite) override {
    // A definition with no type takes the connection's DEFAULT DRIVER parameter.
    std::string type = def.type.empty() ? default_driver_ : def.type;
    TTableFile file = standard::NewTableFile(folder_, def.name, type);
    // Refused before any file is written or locked.
    if (!def.checks.empty() && file.format == TTableFormat::kDbase)
      RaiseEngine(DBIERR_NOTSUPPORTED, "dBASE tables have no validity checks");
    // The lookup uses the file name that NewTableFile chose, extension included.
    std::optional<TTableFile> old = FindExisting(fs::path(file.path).filename().string());
    if (old && !overwrite) RaiseEngine(DBIERR_TABLEEXISTS, "The table exists already: " + def.name);
    // The old table stays locked for writing until this method returns, across both its deletion
    // and the move.
    std::unique_ptr<TTableLock> old_lock =
        old ? std::make_unique<TTableLock>(old->path, TLockMode::kWrite) : nullptr;
    // A file named like the new table's family may exist only when it belongs to the old table
    // being replaced.
    CheckFamilyFree(file, old ? standard::TableFamily(*old) : std::vector<std::string>());
    // The table is written under a temporary name beside an old one and takes its place only
    // when it is complete, so that a failed creation leaves the old table as it was.
    fs::path final_path(file.path);
    std::string stem = final_path.stem().string();
    // For a final path of "orders.db", the temporary file is "~new~orders.db" in the same folder,
    // and stem is "orders".
    TTableFile temp{
        (final_path.parent_path() / ("~new~" + stem + final_path.extension().string())).string(),
        file.format};
    try {
      if (file.format == TTableFormat::kParadox) {
        // The stem is passed as the name kept inside the file, so the table does not carry the
        // "~new~" prefix.
        standard::TParadoxTable::Create(temp.path, def, stem);
      } else {
        standard::TDbfTable::Create(temp.path, def);
        std::vector<TIndexInfo> tags;
        for (const TIndexInfo& index : def.indexes) {
          TIndexInfo tag = index;
          // An unnamed dBASE tag takes the table's stem. The final file name is passed so the .mdx
          // names the final table rather than the temporary one.
          if (tag.name.empty()) tag.name = stem;
          tags.push_back(tag);
        }
        if (!tags.empty()) WriteTags(temp, tags, final_path.filename().string());
      }
    } catch (...) {
      // Every file made for the temporary table is removed, with errors ignored, before the
      // original exception is rethrown; the old table is untouched.
      for (const std::string& f : standard::TableFamily(temp)) {
        std::error_code ignored;
        fs::remove(f, ignored);
      }
      throw;
    }
    // The old files are deleted first so that their names are free when the temporary family is
    // renamed onto them.
    if (old) DeleteFiles(*old);
    MoveFamily(temp, stem);
  }

  void RenameTable(const std::string& from, const std::string& to) override {
    TTableFile file = standard::FindTable(folder_, from);
    // The target's type is taken from the source's format. A mismatch can only come from a new
    // name whose extension points to the other format.
    TTableFile target = standard::NewTableFile(
        folder_, to, file.format == TTableFormat::kParadox ? "PARADOX" : "DBASE");
    if (target.format != file.format)
      RaiseEngine(DBIERR_INVALIDNAME, "A table keeps its extension when renamed: " + to);
    if (FindExisting(fs::path(target.path).filename().string()))
      RaiseEngine(DBIERR_TABLEEXISTS, "The table exists already: " + to);
    // The lock is held until the rename has finished.
    TTableLock lock(file.path, TLockMode::kWrite);
    // The source's own files do not count as occupying the target's names.
    CheckFamilyFree(target, standard::TableFamily(file));
    MoveFamily(file, fs::path(target.path).stem().string());
  }

  void DeleteTable(const std::string& name) override {
    TTableFile file = standard::FindTable(folder_, name);
    TTableLock lock(file.path, TLockMode::kWrite);
    DeleteFiles(file);
  }

  void AddIndex(const std::string& table, const TIndexInfo& index) override {
    TTableFile file = standard::FindTable(folder_, table);
    if (file.format == TTableFormat::kParadox) {
      // A Paradox table is opened for writing through TParadoxTable, which holds its own lock
      // while open, so no lock is taken here.
      AddParadoxKey(file, index);
      return;
    }
    // A dBASE table is locked, then opened read-only only to read its current tags.
    TTableLock lock(file.path, TLockMode::kWrite);
    standard::TDbfTable dbf(file.path, true);
    std::vector<TIndexInfo> tags = dbf.Info().indexes;
    TIndexInfo tag = index;
    // An unnamed tag takes the name of its first field, or an empty name when it has no fields.
    if (tag.name.empty()) tag.name = tag.fields.empty() ? std::string() : tag.fields[0];
    for (const TIndexInfo& t : tags)
      if (EqualsIgnoreCase(t.name, tag.name))
        RaiseEngine(DBIERR_INVALIDNAME, "The index exists already: " + tag.name);
    tags.push_back(tag);
    // The whole .mdx is written again with the old tags plus the new one.
    WriteTags(file, tags);
  }

  void DeleteIndex(const std::string& table, const std::string& index,
                   const std::string& tag) override {
    TTableFile file = standard::FindTable(folder_, table);
    // A tag name, when given, takes precedence over the index name.
    std::string name = tag.empty() ? index : tag;
    if (file.format == TTableFormat::kParadox) {
      // The primary index has no name; the secondary ones have.
      standard::TParadoxTable paradox(file.path, false, EnginePasswords());
      if (!name.empty()) {
        paradox.DropSecondaryIndex(name);
        return;
      }
      // Only the first entry of indexes can be the primary one.
      if (paradox.Info().indexes.empty() || !paradox.Info().indexes[0].primary)
        RaiseEngine(DBIERR_INDEXNOTFOUND, "The table has no primary index: " + file.path);
      // A key of zero fields removes the primary key and rewrites the table without it.
      paradox.SetPrimaryKey(0);
      return;
    }
    TTableLock lock(file.path, TLockMode::kWrite);
    standard::TDbfTable dbf(file.path, true);
    std::vector<TIndexInfo> tags = dbf.Info().indexes;
    auto it = std::find_if(tags.begin(), tags.end(),
                           [&](const TIndexInfo& t) { return EqualsIgnoreCase(t.name, name); });
    if (it == tags.end()) RaiseEngine(DBIERR_INDEXNOTFOUND, "Index does not exist: " + name);
    tags.erase(it);
    std::string mdx = standard::FindCompanion(file.path, ".mdx");
    // When no tag remains, the .mdx is removed instead of being rewritten empty; removal errors
    // are ignored.
    if (tags.empty()) {
      std::error_code error;
      fs::remove(mdx, error);
      return;
    }
    WriteTags(file, tags);
  }

 private:
  // Gives a Paradox table a primary index, made of its leading fields, or a secondary index.
  void AddParadoxKey(const TTableFile& file, const TIndexInfo& index) {
    standard::TParadoxTable paradox(file.path, false, EnginePasswords());
    // Any index not marked primary is added as a secondary index.
    if (!index.primary) {
      paradox.AddSecondaryIndex(index);
      return;
    }
    const TTableInfo& info = paradox.Info();
    // Refused when the table lists any index at all.
    if (!info.indexes.empty())
      RaiseEngine(DBIERR_INVALIDPARAM, "The table has a primary index already: " + file.path);
    // Key field k must be column k. With columns ID, NAME, CITY, the key (ID, NAME) gives
    // SetPrimaryKey(2), while (NAME) is refused.
    for (std::size_t k = 0; k < index.fields.size(); ++k)
      if (k >= info.columns.size() || !EqualsIgnoreCase(index.fields[k], info.columns[k].name))
        RaiseEngine(DBIERR_INVALIDPARAM,
                    "The primary key of a Paradox table is made of its first fields, in order");
    paradox.SetPrimaryKey(static_cast<int>(index.fields.size()));
  }

  // The table file of that name (with extension) when there is one.
  std::optional<TTableFile> FindExisting(const std::string& file_name) {
    try {
      return standard::FindTable(folder_, file_name);
    } catch (const EDBEngineError& e) {
      // Only "not found" means no such table; any other engine error still propagates.
      if (e.ErrorCode() != DBIERR_TABLENOTFOUND) throw;
    }
    return std::nullopt;
  }

  // Writes the .mdx file of a dBASE table declaring tags; table_file names the table in it
  // (empty: the file's own name).
  void WriteTags(const TTableFile& file, const std::vector<TIndexInfo>& tags,
                 const std::string& table_file = std::string()) {
    // The table is opened read-only only to supply its columns to WriteMdxTags.
    standard::TDbfTable dbf(file.path, true);
    std::string mdx = standard::FindCompanion(file.path, ".mdx");
    // When no companion .mdx exists yet, one is made beside the table with the same base name.
    if (mdx.empty()) mdx = fs::path(file.path).replace_extension(".mdx").string();
    standard::WriteMdxTags(
        mdx, table_file.empty() ? fs::path(file.path).filename().string() : table_file, tags,
        dbf.Info().columns);
  }

  // Renames every file of a table to the base name stem, putting back what was moved when one
  // cannot be renamed.
  void MoveFamily(const TTableFile& file, const std::string& stem) {
    // Every target is worked out before anything moves. Only the stem changes, so "~new~orders.db"
    // and "~new~orders.px" become "orders.db" and "orders.px".
    std::vector<std::pair<std::string, std::string>> moves;
    for (const std::string& f : standard::TableFamily(file)) {
      fs::path p(f);
      moves.emplace_back(f, (p.parent_path() / (stem + p.extension().string())).string());
    }
    std::error_code error;
    for (std::size_t i = 0; i < moves.size(); ++i) {
      fs::rename(moves[i].first, moves[i].second, error);
      if (error) {
        // The renames already done are undone in order; errors from undoing them are not checked.
        for (std::size_t j = 0; j < i; ++j) fs::rename(moves[j].second, moves[j].first, error);
        RaiseEngine(DBIERR_FILEWRITE, "Cannot rename " + moves[i].first);
      }
    }
  }

  // DBIERR_TABLEEXISTS when a file that would belong to table exists and is not one of own (the
  // files that are to become or have been its own).
  void CheckFamilyFree(const TTableFile& table, const std::vector<std::string>& own) {
    // Each existing family file with the table's stem and format is checked against own.
    for (const std::string& f : standard::FamilyFilesNamed(
             folder_, fs::path(table.path).stem().string(), table.format))
      if (std::find(own.begin(), own.end(), f) == own.end())
        RaiseEngine(DBIERR_TABLEEXISTS,
                    "A file of the table " + fs::path(table.path).filename().string() +
                        " exists already: " + fs::path(f).filename().string());
  }

  // Deletes every file of a table or none: each is first renamed aside, and all are put back
  // when one cannot be; only then are they removed. A family member that is not a file (a
  // folder named like one) is refused before anything is touched.
  void DeleteFiles(const TTableFile& file) {
    std::vector<std::string> files = standard::TableFamily(file);
    for (const std::string& f : files) {
      std::error_code error;
      // symlink_status examines a link itself rather than what it points to, so a link counts as a
      // file here.
      fs::file_status status = fs::symlink_status(f, error);
      if (error || (!fs::is_regular_file(status) && !fs::is_symlink(status)))
        RaiseEngine(DBIERR_FILEWRITE, "Cannot delete " + f + ": it is not a file");
    }
    std::error_code error;
    for (std::size_t i = 0; i < files.size(); ++i) {
      // Renamed aside with a ".del~" suffix, so a failure part-way can still put every file back.
      fs::rename(files[i], files[i] + ".del~", error);
      if (error) {
        for (std::size_t j = 0; j < i; ++j) fs::rename(files[j] + ".del~", files[j], error);
        RaiseEngine(DBIERR_FILEWRITE, "Cannot delete " + files[i]);
      }
    }
    // Only after every file has been moved aside are they removed; errors from removal are
    // ignored.
    for (const std::string& f : files) fs::remove(f + ".del~", error);
  }

  std::string folder_;
  std::string default_driver_;
};

class TStandardDriver : public TDriver {
 public:
  std::string Name() const override { return "STANDARD"; }
  std::string Description() const override { return "Paradox and dBASE tables in a folder"; }
  bool IsSQLBased() const override { return false; }
  bool UsesLogin() const override { return false; }
  std::vector<TDriverParam> InitParams() const override {
    // The one init parameter marks this as a file-based driver.
    return {{"TYPE", "FILE", "Kind of driver: tables in files of a folder"}};
  }
  std::vector<TDriverParam> OpenParams() const override {
    // PATH is required by the connection; DEFAULT DRIVER is used only when a new table's
    // definition has no type.
    return {
        {"PATH", "", "Folder that holds the tables"},
        {"DEFAULT DRIVER", "PARADOX",
         "Table type of a new table named without extension: PARADOX or DBASE"},
    };
  }
  std::string PhysicalNameParam() const override { return "PATH"; }
  std::unique_ptr<TConnection> Connect(const TNameValues& params) override {
    // The connection constructor raises DBIERR_CONNECTFAILED when PATH is not an existing folder.
    return std::make_unique<TStandardConnection>(params);
  }
  std::vector<TMetaTableType> TableTypes() const override { return standard::StandardTableTypes(); }
  std::vector<TMetaFieldType> FieldTypes(const std::string& table_type) const override {
    return standard::StandardFieldTypes(table_type);
  }
  std::vector<TMetaIndexType> IndexTypes() const override { return standard::StandardIndexTypes(); }
};

}  // namespace

std::unique_ptr<TDriver> CreateStandardDriver() {
  return std::make_unique<TStandardDriver>();
}

}  // namespace zde
