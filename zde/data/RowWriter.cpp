// Writing rows back to a table with bound values.
#include "zde/data/RowWriter.h"

#include "platform/DateTime.h"
#include "zde/DbiErrors.h"
#include "zde/LongCalls.h"
#include "zde/data/ValueConvert.h"

namespace zde {

// The cell indexes in key_cells and row_id_cell index both cells and the rows passed later;
// row_id_cell is -1 when rows carry no row id.
TRowWriter::TRowWriter(TConnection& connection, std::string table, std::vector<TCell> cells,
                       std::vector<int> key_cells, std::string row_id, int row_id_cell)
    : connection_(connection),
      table_(std::move(table)),
      cells_(std::move(cells)),
      key_cells_(std::move(key_cells)),
      row_id_(std::move(row_id)),
      row_id_cell_(row_id_cell) {}

// Lists the columns in cell order, then the row id text as given (not quoted) when there is a row
// id cell, so a returned row lines up with the dataset's row: columns a and b with a row id give
// the two quoted names followed by the row id text.
std::string TRowWriter::ReturningList() const {
  std::string list;
  for (const TCell& cell : cells_) {
    if (!list.empty()) list += ", ";
    list += connection_.QuoteName(cell.column);
  }
  if (row_id_cell_ >= 0) list += ", " + row_id_;
  return list;
}

// Appends to binds and types rather than starting them, so its placeholders continue the numbering
// of those already there: after two SET values, two key cells get placeholders 3 and 4. A row id,
// when there is one, is the whole condition; otherwise each key cell is compared and the
// comparisons are joined with AND.
std::string TRowWriter::KeyCondition(const TRow& row, std::vector<TValue>& binds,
                                     std::vector<TFieldType>& types) {
  if (row_id_cell_ >= 0) {
    binds.push_back(row[row_id_cell_]);
    // The row id has no field type of its own, so it is bound as ftUnknown.
    types.push_back(ftUnknown);
    return row_id_ + " = " + connection_.Placeholder(static_cast<int>(binds.size()));
  }
  // Neither a row id nor a key: no row can be named, so this raises DBIERR_NOUPDATEKEY.
  if (key_cells_.empty())
    RaiseEngine(DBIERR_NOUPDATEKEY, "The table " + table_ + " has no key to change its rows by");
  std::string cond;
  for (int cell : key_cells_) {
    if (!cond.empty()) cond += " AND ";
    binds.push_back(row[cell]);
    types.push_back(cells_[cell].type);
    cond += connection_.QuoteName(cells_[cell].column) + " = " +
            connection_.Placeholder(static_cast<int>(binds.size()));
  }
  return cond;
}

void TRowWriter::RunReturning(const std::string& sql, const std::vector<TValue>& binds,
                              const std::vector<TFieldType>& types, TRow& row) {
  TRow stored;
  // Only the first row is kept. A statement that gives no cursor, or no row at all, means the key
  // matched nothing, and that becomes DBIERR_RECCHANGED.
  bool found = RunLongCall(connection_, [&] {
    std::unique_ptr<TStatement> statement = connection_.Prepare(sql);
    for (size_t i = 0; i < binds.size(); ++i)
      statement->Bind(static_cast<int>(i) + 1, binds[i], types[i]);
    std::unique_ptr<TCursor> cursor = statement->Execute();
    if (!cursor || !cursor->Fetch(stored)) return false;
    TRow rest;
    // Any further rows are read and dropped.
    while (cursor->Fetch(rest)) {
    }
    return true;
  });
  if (!found)
    RaiseEngine(DBIERR_RECCHANGED, "The record was changed or deleted by another user: " + table_);
  // Values come back in the table's own forms; dates given as text are read as dates.
  for (size_t i = 0; i < stored.size() && i < cells_.size(); ++i) {
    TValue& v = stored[i];
    if (v.kind == TValueKind::kText && IsDateTimeType(cells_[i].type))
      if (auto d = TryStrToDateTime(v.s)) v.SetDateTime(*d);
  }
  // Gives the returned row the caller's width, dropping extra cells or adding empty ones, before
  // it replaces row.
  stored.resize(row.size());
  row = std::move(stored);
}

// Names only the assigned cells, so the table fills the rest itself. For cells a, b, c assigned
// {true, false, true}, this names a and c with placeholders 1 and 2. With nothing assigned, it
// uses DEFAULT VALUES.
void TRowWriter::Insert(TRow& row, const std::vector<bool>& assigned) {
  std::vector<TValue> binds;
  std::vector<TFieldType> types;
  std::string names, values;
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (!assigned[i]) continue;
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    binds.push_back(row[i]);
    types.push_back(cells_[i].type);
    names += connection_.QuoteName(cells_[i].column);
    values += connection_.Placeholder(static_cast<int>(binds.size()));
  }
  std::string sql =
      "INSERT INTO " + connection_.QuoteName(table_) +
      (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + values + ")") +
      " RETURNING " + ReturningList();
  RunReturning(sql, binds, types, row);
}

// The SET values are bound first and the key follows them. The key is taken from old_row, so a row
// whose key cells were changed is still found by the key it had. With no assigned cell this
// returns before anything is run, and row is left unchanged.
void TRowWriter::Update(const TRow& old_row, TRow& row, const std::vector<bool>& assigned) {
  std::vector<TValue> binds;
  std::vector<TFieldType> types;
  std::string sets;
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (!assigned[i]) continue;
    if (!sets.empty()) sets += ", ";
    binds.push_back(row[i]);
    types.push_back(cells_[i].type);
    sets += connection_.QuoteName(cells_[i].column) + " = " +
            connection_.Placeholder(static_cast<int>(binds.size()));
  }
  if (sets.empty()) return;
  std::string sql = "UPDATE " + connection_.QuoteName(table_) + " SET " + sets + " WHERE " +
                    KeyCondition(old_row, binds, types) + " RETURNING " + ReturningList();
  RunReturning(sql, binds, types, row);
}

void TRowWriter::Delete(const TRow& row) {
  std::vector<TValue> binds;
  std::vector<TFieldType> types;
  std::string sql =
      "DELETE FROM " + connection_.QuoteName(table_) + " WHERE " + KeyCondition(row, binds, types);
  std::int64_t deleted = RunLongCall(connection_, [&] {
    std::unique_ptr<TStatement> statement = connection_.Prepare(sql);
    for (size_t i = 0; i < binds.size(); ++i)
      statement->Bind(static_cast<int>(i) + 1, binds[i], types[i]);
    statement->Execute();
    return statement->RowsAffected();
  });
  // Only a count of zero is taken as a lost row.
  if (deleted == 0)
    RaiseEngine(DBIERR_RECCHANGED, "The record was changed or deleted by another user: " + table_);
}

// Each identity value is written as a character from its kind's number, then its text, then the
// 0x1F separator. This way an integer and a text with the same digits give different keys, and the
// values of a compound key cannot run into each other.
std::string TRowWriter::KeyText(const TRow& row) const {
  std::string key;
  auto add = [&](int cell) {
    const TValue& v = row[cell];
    key += static_cast<char>('0' + static_cast<int>(v.kind));
    key += ValueToText(v, ftUnknown);
    key += '\x1f';
  };
  if (row_id_cell_ >= 0)
    add(row_id_cell_);
  else
    for (int cell : key_cells_) add(cell);
  return key;
}

void TRowWriter::Post(bool inserting, const TRow& old_row, TRow& row,
                      const std::vector<bool>& assigned) {
  if (inserting) {
    Insert(row, assigned);
  } else {
    Update(old_row, row, assigned);
  }
  // The identity is taken from row after Insert or Update has replaced it with the stored row, so
  // a key or row id that the table generated is the one remembered.
  posted_keys_.insert(KeyText(row));
}

bool TRowWriter::Posted(const TRow& row) const {
  // When nothing was posted, this skips building key text for every fetched row.
  return !posted_keys_.empty() && posted_keys_.count(KeyText(row)) != 0;
}

}  // namespace zde
