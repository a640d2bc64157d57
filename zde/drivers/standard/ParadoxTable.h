// ParadoxTable: a Paradox table: the .db file with its primary index (.px) and blob file (.mb),
// read and written through pxlib. Before pxlib walks the file, the header and the chain of
// data blocks are checked here, so that a damaged file raises DBIERR_FILECORRUPT instead of
// being read past its end or in circles. A table protected by a password opens only with it
// (DBIERR_NOPASSWORD otherwise).
//
// Rows are held in memory once read. A change rewrites the table: the new files are written
// beside the old ones and renamed over them at the end, so a failure leaves the table as it was.
// The renames are listed in a journal before the first of them, so that a rewrite killed between
// them is finished when the table is next opened, and the new files of one killed before are
// removed then. A writer holds the table locked (TableLocks.h) while it is open. A keyed table
// keeps its rows in key order, and the rewrite makes its primary index, its secondary indexes (ParadoxIndexes.h) and its validity checks (ParadoxChecks.h) anew. A row
// that breaks a validity check is refused.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zde/Driver.h"
#include "zde/drivers/standard/CodePages.h"
#include "zde/drivers/standard/ParadoxCells.h"
#include "zde/drivers/standard/TableLocks.h"

namespace zde::standard {

class TParadoxTable : public TNativeTable {
 public:
  TParadoxTable(const std::string& path, bool read_only, const std::vector<std::string>& passwords);

  // Writes a new empty table at path with its primary index when def has a primary key;
  // table_name is the name kept inside the file (empty: the file's base name).
  static void Create(const std::string& path, const TTableDef& def,
                     const std::string& table_name = std::string());

  const TTableInfo& Info() const override { return info_; }
  std::string TableType() const override;
  std::string LanguageDriver() const override { return page_->paradox_driver; }
  std::vector<TValCheckInfo> Checks() const override { return checks_; }
  int RecordCount() override { return static_cast<int>(rows_.size()); }
  bool Read(int recno, TRow& row) override;
  int Append(const TRow& row) override;
  int Write(int recno, const TRow& row) override;
  void Delete(int recno) override;

  // Makes the leading keys fields the primary key (0: none) and rewrites the table with its
  // primary index; DBIERR_KEYVIOL when two rows share a key, and the table stays as it was.
  void SetPrimaryKey(int keys);
  // Adds a secondary index (named after its field when it has no name) and rewrites the table
  // with its files.
  void AddSecondaryIndex(const TIndexInfo& index);
  // Drops a secondary index by name with its files; DBIERR_INDEXNOTFOUND when there is none.
  void DropSecondaryIndex(const std::string& name);

 private:
  void Load(const std::vector<std::string>& passwords);
  // Writes rows_ as the table's new contents (sorted by key when it has one).
  void Rewrite();
  int KeyCount() const;
  int PositionOf(const TRow& row) const;
  // Orders two rows by the primary key.
  int CompareKeys(const TRow& a, const TRow& b) const;
  // The primary index entry of Info(), from primary_keys_.
  void DescribeKey();

  std::string path_;
  bool read_only_;
  std::string password_;  // the password that opened it, empty when none is needed
  int file_version_ = 0;
  const TCodePage* page_ = nullptr;
  std::vector<TPxField> fields_;
  int primary_keys_ = 0;               // the leading fields that form the primary key
  std::vector<TValCheckInfo> checks_;  // the validity checks of its .val file
  std::vector<TIndexInfo> secondary_;  // its secondary indexes, by file name
  std::vector<TRow> rows_;
  TTableInfo info_;
  std::unique_ptr<TTableLock> lock_;  // held while the table is open for writing
};

}  // namespace zde::standard
