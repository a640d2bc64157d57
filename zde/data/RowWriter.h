// RowWriter: writes changed rows of a dataset back to one table of an SQL database: an INSERT
// or UPDATE that returns the stored row, or a DELETE, with every value bound and every name
// quoted by the driver. Rows are found by the table's primary key, or by the driver's row id
// when the table has none. Used by TTable and by live query results.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/FieldTypes.h"
#include "zde/Driver.h"

namespace zde {

class TRowWriter {
 public:
  struct TCell {
    std::string column;  // the table column this cell of a row holds
    TFieldType type;     // its field type
  };

  // cells: one per cell of a row, in row order. key_cells: the cells of the primary key.
  // row_id_cell: the cell holding the driver's row id (row_id names it), or -1.
  TRowWriter(TConnection& connection, std::string table, std::vector<TCell> cells,
             std::vector<int> key_cells, std::string row_id, int row_id_cell);

  // Whether rows can be found again: a key or a row id.
  bool CanWrite() const { return !key_cells_.empty() || row_id_cell_ >= 0; }
  // Adds a row from the assigned cells; row receives what the table stored.
  void Insert(TRow& row, const std::vector<bool>& assigned);
  // Changes the assigned cells of the row old_row was; row receives what the table stored.
  void Update(const TRow& old_row, TRow& row, const std::vector<bool>& assigned);
  void Delete(const TRow& row);
  // The identity of a row (its key or row id) as text, to recognise it when read again.
  std::string KeyText(const TRow& row) const;
  // Inserts or updates the row and remembers its identity, so that the cursor still being read
  // can pass it by when it comes to it (Posted).
  void Post(bool inserting, const TRow& old_row, TRow& row, const std::vector<bool>& assigned);
  // Whether a row read from the cursor is one that Post wrote.
  bool Posted(const TRow& row) const;
  // Forgets the posted rows, for a cursor opened anew.
  void ForgetPosted() { posted_keys_.clear(); }

 private:
  std::string KeyCondition(const TRow& row, std::vector<TValue>& binds,
                           std::vector<TFieldType>& types);
  std::string ReturningList() const;
  void RunReturning(const std::string& sql, const std::vector<TValue>& binds,
                    const std::vector<TFieldType>& types, TRow& row);

  TConnection& connection_;
  std::string table_;
  std::vector<TCell> cells_;
  std::vector<int> key_cells_;
  std::string row_id_;
  int row_id_cell_;
  std::set<std::string> posted_keys_;  // identities of the rows Post wrote
};

}  // namespace zde
