// Table: TTable, a dataset over one table of a database, read in the order of an index or of
// index field names, narrowed by a range on the index fields, and edited row by row: Post
// writes an INSERT or UPDATE with bound values that returns the stored row, Delete a DELETE,
// both keyed by the primary key (or the driver's row id when the table has none). On a database
// that is not SQL based (desktop tables) the table is read through a native cursor instead,
// which orders and limits the rows itself, and rows are written by their record number.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/StringList.h"
#include "zde/Driver.h"
#include "zde/data/ZDEDataSet.h"

namespace zde {
class TDbiDatabase;
class TNativeTable;
}  // namespace zde

enum TTableType { ttDefault, ttParadox, ttDBase, ttFoxPro, ttASCII };

enum TIndexOption {
  ixPrimary,          // the primary key
  ixUnique,           // no two rows share a key
  ixDescending,       // every field descends
  ixCaseInsensitive,  // texts compare ignoring case
};
using TIndexOptions = TEnumSet<TIndexOption>;

class TIndexDef {
 public:
  TIndexDef(std::string name, std::string fields, TIndexOptions options)
      : name_(std::move(name)), fields_(std::move(fields)), options_(options) {}
  const std::string& Name() const { return name_; }
  // Field names separated by ';'.
  const std::string& Fields() const { return fields_; }
  TIndexOptions Options() const { return options_; }

 private:
  std::string name_;
  std::string fields_;
  TIndexOptions options_;
};

class TTable;

class TIndexDefs {
 public:
  explicit TIndexDefs(TTable& table) : table_(table) {}
  int Count() const { return static_cast<int>(items_.size()); }
  const TIndexDef& Items(int index) const { return items_.at(index); }
  const TIndexDef& operator[](int index) const { return Items(index); }
  // Reads the index definitions from the engine.
  void Update();
  // The index of that name (ignoring case), or null.
  const TIndexDef* Find(const std::string& name) const;
  // The index whose leading fields are the given ones (';'-separated), or null.
  const TIndexDef* GetIndexForFields(const std::string& fields, bool case_insensitive) const;

 private:
  friend class TTable;
  TTable& table_;
  std::vector<TIndexDef> items_;
};

class TTable : public TDBDataSet {
  KVL_CLASS(TTable, TDBDataSet)
 public:
  TTable();
  ~TTable() override;

  const std::string& TableName() const { return table_name_; }
  void SetTableName(const std::string& name);
  TTableType TableType() const { return table_type_; }
  void SetTableType(TTableType type);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  bool Exists();

  // --- order ---
  const std::string& IndexName() const { return index_name_; }
  // "" is the primary index. Changing it on an open table drops the range and re-reads the
  // rows; so does changing IndexFieldNames.
  void SetIndexName(const std::string& name);
  const std::string& IndexFieldNames() const { return index_field_names_; }
  // Fields separated by ';'; orders by them without a named index.
  void SetIndexFieldNames(const std::string& names);
  TIndexDefs& IndexDefs() { return index_defs_; }
  // The fields of the active order.
  int IndexFieldCount();
  TField* IndexFields(int index);
  // dBASE index files (names without folder) opened with the table.
  TStringList& IndexFiles() { return index_files_; }
  // The symbolic name of the open table's language driver; empty when the table declares none
  // or is no desktop table.
  std::string GetLanguageDriverName() const;

  // --- ranges on the active index fields ---
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  // Sets both ends at once (values for the leading index fields) and applies them.
  void SetRange(const std::vector<TVariant>& start, const std::vector<TVariant>& end);
  // Whether the range end being edited excludes its value.
  bool KeyExclusive() const;
  void SetKeyExclusive(bool value);

  int RecordCount() override;

 protected:
  hDBICur CreateHandle() override;
  void InitFieldDefsFromCursor() override;
  void DescribeSource() override;
  bool SourceCanModify() const override;
  int RowWidth() const override;
  zde::TRow* KeyRow() override;
  void CloseCursor() override;
  void PostRow(bool inserting, const zde::TRow& old_row, zde::TRow& row,
               const std::vector<bool>& assigned) override;
  void DeleteRow(const zde::TRow& row) override;

 private:
  friend class TIndexDefs;
  struct TOrder {
    std::vector<std::string> fields;  // column names
    std::vector<bool> descending;
  };
  struct TRangeEnd {
    zde::TRow values;        // one cell per column; null cells are open
    bool exclusive = false;  // excludes the value itself
  };

  const zde::TTableInfo& Info();
  TOrder ActiveOrder();
  // Reopens an open table in the order just set, dropping its range; an order that cannot be
  // applied puts the previous index name and fields back and raises.
  void ApplyOrder(const std::string& old_name, const std::string& old_fields);
  int ColumnIndex(const std::string& name) const;
  // WHERE text of the applied range, appending its values to binds.
  std::string RangeCondition(zde::TConnection& c, std::vector<zde::TValue>& binds,
                             std::vector<TFieldType>& types);
  std::string SelectList(zde::TConnection& c) const;
  void StartKeyEdit(bool end, bool clear);
  void DescribeFromInfo(const zde::TTableInfo& info);
  template <class F>
  void WithDatabase(TDBFlag flag, F body);
  // Opens the native table with the index files of IndexFiles.
  std::unique_ptr<zde::TNativeTable> OpenNative(zde::TDbiDatabase& engine, bool read_only);
  // CreateHandle of a native table.
  hDBICur CreateNativeHandle(zde::TDbiDatabase& engine);
  // The table behind the open native cursor, null for an SQL table.
  zde::TNativeTable* NativeTable() const;
  // The record number a row of a native table carries in its hidden cell.
  int RecordNumber(const zde::TRow& row) const;

  std::string table_name_;
  TTableType table_type_ = ttDefault;
  bool read_only_ = false;
  std::string index_name_;
  std::string index_field_names_;
  TIndexDefs index_defs_{*this};
  TStringList index_files_;

  std::unique_ptr<zde::TTableInfo> info_;  // description while open
  std::vector<int> key_columns_;           // primary key columns, empty when none
  int row_id_column_ = -1;                 // hidden row id cell, -1 when none
  std::string row_id_name_;                // the driver's row id column
  bool native_ = false;                    // read through a native cursor (desktop tables)

  TRangeEnd range_start_, range_end_;  // applied range
  TRangeEnd edit_start_, edit_end_;    // being edited in dsSetKey
  bool editing_end_ = false;           // dsSetKey edits the range end
};
