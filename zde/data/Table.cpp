// Tables: reading in index order with ranges, and writing rows back by key.
#include "zde/data/Table.h"

#include <algorithm>

#include "platform/Assert.h"
#include "platform/DateTime.h"
#include "zde/Dbi.h"
#include "zde/DbiErrors.h"
#include "zde/DbiTables.h"
#include "zde/EngineObjects.h"
#include "zde/LongCalls.h"
#include "zde/data/Database.h"
#include "zde/data/RowWriter.h"
#include "zde/data/ValueConvert.h"

KVL_CLASS_IMPL(TTable)

namespace {

// Splits at ';', trims spaces and tabs from each part, and drops parts that end up empty: " A ;
// ;B" gives {"A", "B"}.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> out;
  std::string part;
  auto flush = [&] {
    size_t b = part.find_first_not_of(" \t");
    if (b != std::string::npos) out.push_back(part.substr(b, part.find_last_not_of(" \t") - b + 1));
    part.clear();
  };
  for (char c : text) {
    if (c == ';')
      flush();
    else
      part += c;
  }
  flush();
  return out;
}

// Joins without spaces, so SplitFields returns the same names for names that hold no ';' and no
// edge whitespace.
std::string JoinFields(const std::vector<std::string>& fields) {
  std::string out;
  for (const std::string& f : fields) {
    if (!out.empty()) out += ';';
    out += f;
  }
  return out;
}

void BindAll(zde::TStatement& st, const std::vector<zde::TValue>& binds,
             const std::vector<TFieldType>& types) {
  // Positions are 1-based, matching placeholders numbered by binds.size() right after each push.
  for (size_t i = 0; i < binds.size(); ++i) st.Bind(static_cast<int>(i) + 1, binds[i], types[i]);
}

}  // namespace

// --- index definitions ---

void TIndexDefs::Update() {
  // The dbfIndexList flag is set for the whole body and cleared even when it throws.
  table_.WithDatabase(dbfIndexList, [&] {
    zde::TDbiDatabase& engine = table_.Database()->Engine();
    // The indexes of a desktop table include those of the index files opened with it.
    std::unique_ptr<zde::TNativeTable> native =
        engine.driver.IsSQLBased() || table_.table_name_.empty() ? nullptr
                                                                 : table_.OpenNative(engine, true);
    // native must outlive the loop, since info may refer into it.
    const zde::TTableInfo& info = native ? native->Info() : table_.Info();
    // Cleared only once the table's description has been obtained, so a failure keeps the old
    // list.
    items_.clear();
    for (const zde::TIndexInfo& index : info.indexes) {
      TIndexOptions options;
      if (index.primary) options.Include(ixPrimary);
      if (index.unique) options.Include(ixUnique);
      if (index.case_insensitive) options.Include(ixCaseInsensitive);
      // A descending index is marked ixDescending only when every field is descending; a mixed
      // index gets neither mark.
      if (!index.descending.empty() &&
          std::all_of(index.descending.begin(), index.descending.end(), [](bool d) { return d; }))
        options.Include(ixDescending);
      items_.emplace_back(index.name, JoinFields(index.fields), options);
    }
  });
}

const TIndexDef* TIndexDefs::Find(const std::string& name) const {
  for (const TIndexDef& d : items_)
    if (EqualsIgnoreCase(d.Name(), name)) return &d;
  return nullptr;
}

// Finds an index whose leading fields are the requested ones, in order and ignoring case, and
// whose case-insensitivity equals case_insensitive exactly. "Name" matches an index on
// "Name;City". The first match in list order wins, and an empty request gives null.
const TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields,
                                               bool case_insensitive) const {
  std::vector<std::string> wanted = SplitFields(fields);
  if (wanted.empty()) return nullptr;
  for (const TIndexDef& d : items_) {
    if (case_insensitive != (d.Options().Contains(ixCaseInsensitive))) continue;
    std::vector<std::string> have = SplitFields(d.Fields());
    if (have.size() < wanted.size()) continue;
    bool match = true;
    for (size_t i = 0; i < wanted.size() && match; ++i)
      match = EqualsIgnoreCase(have[i], wanted[i]);
    if (match) return &d;
  }
  return nullptr;
}

// --- table ---

TTable::TTable() = default;

// A destructor must not throw, so errors from Close are swallowed.
TTable::~TTable() {
  try {
    Close();
  } catch (...) {
  }
}

// Keeps flag set while body runs and clears it on both the normal and the exception path; the
// exception is then rethrown.
template <class F>
void TTable::WithDatabase(TDBFlag flag, F body) {
  SetDBFlag(flag, true);
  try {
    body();
  } catch (...) {
    SetDBFlag(flag, false);
    throw;
  }
  SetDBFlag(flag, false);
}

void TTable::SetTableName(const std::string& name) {
  // Setting the same name again is a no-op even on an open table. Any other name needs a closed
  // table and drops the index list, which described the old table.
  if (name == table_name_) return;
  CheckInactive();
  table_name_ = name;
  index_defs_.items_.clear();
}

void TTable::SetTableType(TTableType type) {
  CheckInactive();
  table_type_ = type;
}

void TTable::SetReadOnly(bool value) {
  CheckInactive();
  read_only_ = value;
}

bool TTable::Exists() {
  bool found = true;
  WithDatabase(dbfTable, [&] {
    try {
      Database()->Engine().TableInfo(table_name_);
    } catch (const EDBEngineError& e) {
      // Only "table not found" means false; every other engine error reaches the caller.
      if (e.ErrorCode() != DBIERR_TABLENOTFOUND) throw;
      found = false;
    }
  });
  return found;
}

const zde::TTableInfo& TTable::Info() {
  if (table_name_.empty()) throw EDatabaseError("Missing TableName property");
  return Database()->Engine().TableInfo(table_name_);
}

// Reads info_, so it works only while a cursor is open.
int TTable::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < info_->columns.size(); ++i)
    if (EqualsIgnoreCase(info_->columns[i].name, name)) return static_cast<int>(i);
  return -1;
}

// IndexFieldNames wins over IndexName. Each of its fields must be a column; it is taken in the
// column's own spelling and always ascending. With neither set, the first primary index gives the
// order, and a table without one gets an empty order, so there is no ORDER BY and no key. The open
// cursor's info_ is used when there is one.
TTable::TOrder TTable::ActiveOrder() {
  const zde::TTableInfo& info = info_ ? *info_ : Info();
  TOrder order;
  if (!index_field_names_.empty()) {
    for (const std::string& f : SplitFields(index_field_names_)) {
      auto it = std::find_if(info.columns.begin(), info.columns.end(),
                             [&](const zde::TColumn& c) { return EqualsIgnoreCase(c.name, f); });
      if (it == info.columns.end()) throw EDatabaseError("Field '" + f + "' not found");
      order.fields.push_back(it->name);
      order.descending.push_back(false);
    }
    return order;
  }
  const zde::TIndexInfo* chosen = nullptr;
  for (const zde::TIndexInfo& index : info.indexes) {
    if (index_name_.empty() ? index.primary : EqualsIgnoreCase(index.name, index_name_)) {
      chosen = &index;
      break;
    }
  }
  if (!chosen && !index_name_.empty())
    RaiseEngine(DBIERR_INDEXNOTFOUND, "Index does not exist: " + index_name_);
  if (chosen) {
    order.fields = chosen->fields;
    order.descending = chosen->descending;
    // Pads the descending flags with false so every field has one; RangeCondition and CreateHandle
    // index them by field.
    order.descending.resize(order.fields.size(), false);
  }
  return order;
}

// A closed table keeps the new settings unchecked. On an open table the new order is checked
// first; on failure the old settings come back before the rethrow, so the table never keeps an
// order it cannot open. Ranges are cleared because they were built for the old order's key.
void TTable::ApplyOrder(const std::string& old_name, const std::string& old_fields) {
  if (!Active()) return;
  try {
    ActiveOrder();
  } catch (...) {
    index_name_ = old_name;
    index_field_names_ = old_fields;
    throw;
  }
  CheckBrowseMode();
  edit_start_ = edit_end_ = range_start_ = range_end_ = TRangeEnd();
  Reopen();
}

void TTable::SetIndexName(const std::string& name) {
  // Setting an index name always clears IndexFieldNames, so the same name still counts as a change
  // while field names are set.
  if (name == index_name_ && index_field_names_.empty()) return;
  std::string old_name = index_name_, old_fields = index_field_names_;
  index_name_ = name;
  index_field_names_.clear();
  ApplyOrder(old_name, old_fields);
}

void TTable::SetIndexFieldNames(const std::string& names) {
  if (names == index_field_names_) return;
  std::string old_name = index_name_, old_fields = index_field_names_;
  index_field_names_ = names;
  // Only non-empty field names clear the index name; clearing them falls back to the index name
  // kept.
  if (!names.empty()) index_name_.clear();
  ApplyOrder(old_name, old_fields);
}

int TTable::IndexFieldCount() {
  CheckActive();
  return static_cast<int>(ActiveOrder().fields.size());
}

TField* TTable::IndexFields(int index) {
  TOrder order = ActiveOrder();
  // Field i is the i-th field of the active order, looked up by its column name.
  if (index < 0 || index >= static_cast<int>(order.fields.size()))
    throw EDatabaseError("Index field " + std::to_string(index) + " out of range");
  return FieldByName(order.fields[index]);
}

std::string TTable::SelectList(zde::TConnection& c) const {
  std::string list;
  for (const zde::TColumn& col : info_->columns) {
    if (!list.empty()) list += ", ";
    list += c.QuoteName(col.name);
  }
  // The row id is selected last, unquoted, at index columns.size(), where row_id_column_ points.
  if (row_id_column_ >= 0) list += ", " + row_id_name_;
  return list;
}

// Range rows are row-wide, with a value at each column's own position. For each end, the leading
// order fields that have a non-null value are used, up to the first that lacks one. The two ends
// are joined with AND. Every value is bound once for each comparison it takes part in, and binds
// and types are appended to, so the placeholders continue from those already given.
std::string TTable::RangeCondition(zde::TConnection& c, std::vector<zde::TValue>& binds,
                                   std::vector<TFieldType>& types) {
  TOrder order = ActiveOrder();
  std::string where;
  auto add_end = [&](const TRangeEnd& end, bool is_start) {
    std::vector<int> cols;
    for (const std::string& f : order.fields) {
      int col = ColumnIndex(f);
      if (col < 0 || col >= static_cast<int>(end.values.size()) || end.values[col].IsNull()) break;
      cols.push_back(col);
    }
    if (cols.empty()) return;
    // Lexicographic comparison over the leading key fields that have a value:
    // (f1 op a1) OR (f1 = a1 AND f2 op a2) OR ... with the last comparison inclusive
    // unless the range end is exclusive.
    std::string cond;
    // With order (a, b) and an inclusive start a=1, b=2, this builds (a > 1) OR (a = 1 AND b >=
    // 2).
    for (size_t j = 0; j < cols.size(); ++j) {
      std::string term;
      for (size_t i = 0; i <= j; ++i) {
        const zde::TColumn& column = info_->columns[cols[i]];
        std::string op = "=";
        if (i == j) {
          // The lower bound asks for greater values on an ascending field; a descending field
          // flips it, so the start of a descending order compares with "<".
          bool greater = is_start != static_cast<bool>(order.descending[i]);
          // Only the last comparison of the last term can include its value; an exclusive end
          // drops even that.
          bool inclusive = j + 1 == cols.size() && !end.exclusive;
          op = greater ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<");
        }
        if (!term.empty()) term += " AND ";
        binds.push_back(end.values[cols[i]]);
        types.push_back(column.type);
        term += c.QuoteName(column.name) + " " + op + " " +
                c.Placeholder(static_cast<int>(binds.size()));
      }
      if (!cond.empty()) cond += " OR ";
      cond += "(" + term + ")";
    }
    if (!where.empty()) where += " AND ";
    where += "(" + cond + ")";
  };
  add_end(range_start_, true);
  add_end(range_end_, false);
  return where;
}

hDBICur TTable::CreateNativeHandle(zde::TDbiDatabase& engine) {
  std::unique_ptr<zde::TNativeTable> table = OpenNative(engine, read_only_);
  info_ = std::make_unique<zde::TTableInfo>(table->Info());
  key_columns_.clear();
  row_id_name_.clear();
  // A native row carries its record number in the cell after the columns; RecordNumber reads it
  // there.
  row_id_column_ = static_cast<int>(info_->columns.size());
  std::vector<zde::TNativeCursor::TKeyPart> key;
  if (index_field_names_.empty()) {
    key = zde::IndexKey(*info_, index_name_);
  } else {
    TOrder order = ActiveOrder();
    for (size_t i = 0; i < order.fields.size(); ++i)
      key.push_back({ColumnIndex(order.fields[i]), order.descending[i], false});
  }
  // Range values are picked by the key's column positions, up to the first key column beyond the
  // range row. Null values are taken as they are.
  auto bound = [&](const TRangeEnd& end) {
    zde::TNativeCursor::TBound b;
    b.exclusive = end.exclusive;
    for (const zde::TNativeCursor::TKeyPart& k : key) {
      if (k.column >= static_cast<int>(end.values.size())) break;
      b.values.push_back(end.values[k.column]);
    }
    return b;
  };
  // Read before table is moved into the cursor.
  std::string type = table->TableType();
  auto cursor = std::make_unique<zde::TNativeCursor>(std::move(table), key, bound(range_start_),
                                                     bound(range_end_), true);
  auto* handle = new zde::TDbiCursor(engine, std::move(cursor));
  handle->table_name = table_name_;
  handle->table_type = type;
  handle->updatable = !read_only_;
  return handle;
}

std::string TTable::GetLanguageDriverName() const {
  zde::TNativeTable* table = NativeTable();
  return table ? table->LanguageDriver() : std::string();
}

// Opens the table with the engine's passwords, then each listed index file, so their indexes join
// the table's.
std::unique_ptr<zde::TNativeTable> TTable::OpenNative(zde::TDbiDatabase& engine, bool read_only) {
  std::unique_ptr<zde::TNativeTable> table =
      engine.Connection().OpenTable(table_name_, read_only, zde::EnginePasswords());
  for (int i = 0; i < index_files_.Count(); ++i) table->OpenIndexFile(index_files_[i]);
  return table;
}

zde::TNativeTable* TTable::NativeTable() const {
  // Null for an SQL table, a closed table, or a cursor of another kind.
  if (!native_ || !Cursor()) return nullptr;
  auto* cursor = dynamic_cast<zde::TNativeCursor*>(Cursor()->cursor.get());
  return cursor ? &cursor->Table() : nullptr;
}

int TTable::RecordNumber(const zde::TRow& row) const {
  KVL_ASSERT(row_id_column_ >= 0 && row_id_column_ < static_cast<int>(row.size()) &&
                 row[row_id_column_].kind == zde::TValueKind::kInt,
             "a row of a native table carries its record number");
  return static_cast<int>(row[row_id_column_].i);
}

// SQL tables are written through the row writer by the base class. A native table gets only the
// column cells. Append yields the new record's number, and Write yields the number the row is now
// at. The stored record is read back into the column cells when that read succeeds, and the record
// number cell is set either way.
void TTable::PostRow(bool inserting, const zde::TRow& old_row, zde::TRow& row,
                     const std::vector<bool>& assigned) {
  zde::TNativeTable* table = NativeTable();
  if (!table) {
    TDBDataSet::PostRow(inserting, old_row, row, assigned);
    return;
  }
  zde::TRow cells(row.begin(), row.begin() + static_cast<long>(info_->columns.size()));
  int recno = inserting ? table->Append(cells) : table->Write(RecordNumber(old_row), cells);
  zde::TRow stored;
  if (table->Read(recno, stored)) {
    // Fitted to the column count, so the copy fills the column cells and leaves the record number
    // cell to the next line.
    stored.resize(info_->columns.size());
    std::copy(stored.begin(), stored.end(), row.begin());
  }
  row[row_id_column_] = zde::TValue::Int(recno);
}

void TTable::DeleteRow(const zde::TRow& row) {
  zde::TNativeTable* table = NativeTable();
  if (!table) {
    TDBDataSet::DeleteRow(row);
    return;
  }
  table->Delete(RecordNumber(row));
}

hDBICur TTable::CreateHandle() {
  zde::TDbiDatabase& engine = Database()->Engine();
  // Decided again at each open, from the database's driver.
  native_ = !engine.driver.IsSQLBased();
  if (native_) return CreateNativeHandle(engine);
  zde::TConnection& c = engine.Connection();
  info_ = std::make_unique<zde::TTableInfo>(engine.TableInfo(table_name_));
  key_columns_.clear();
  // Only the first primary index supplies key columns.
  for (const zde::TIndexInfo& index : info_->indexes)
    if (index.primary) {
      for (const std::string& f : index.fields) key_columns_.push_back(ColumnIndex(f));
      break;
    }
  row_id_name_ = c.RowIdColumn();
  // A row id is used only when there is no primary key, the driver names a row id column and the
  // source is a plain TABLE. A view without a key gets neither, and its rows cannot be written.
  row_id_column_ = key_columns_.empty() && !row_id_name_.empty() && info_->table_type == "TABLE"
                       ? static_cast<int>(info_->columns.size())
                       : -1;
  std::vector<zde::TRowWriter::TCell> cells;
  for (const zde::TColumn& column : info_->columns) cells.push_back({column.name, column.type});
  // Set before the handle is built, because SourceCanModify below asks the row writer.
  SetRowWriter(std::make_unique<zde::TRowWriter>(c, info_->name, std::move(cells), key_columns_,
                                                 row_id_name_, row_id_column_));
  TOrder order = ActiveOrder();
  std::vector<zde::TValue> binds;
  std::vector<TFieldType> types;
  std::string sql = "SELECT " + SelectList(c) + " FROM " + c.QuoteName(info_->name);
  std::string where = RangeCondition(c, binds, types);
  if (!where.empty()) sql += " WHERE " + where;
  if (!order.fields.empty()) {
    sql += " ORDER BY ";
    // Order (name, id) with name descending gives ORDER BY the quoted name with DESC, then the
    // quoted id.
    for (size_t i = 0; i < order.fields.size(); ++i) {
      if (i) sql += ", ";
      sql += c.QuoteName(order.fields[i]);
      if (order.descending[i]) sql += " DESC";
    }
  }
  std::unique_ptr<zde::TStatement> statement;
  std::unique_ptr<zde::TCursor> cursor = zde::RunLongCall(c, [&] {
    // Assigned to the outer statement, so the handle holds the statement along with the cursor it
    // executed.
    statement = c.Prepare(sql);
    BindAll(*statement, binds, types);
    return statement->Execute();
  });
  if (!cursor) RaiseEngine(DBIERR_INTERNAL, "The table " + table_name_ + " gave no cursor");
  auto* handle = new zde::TDbiCursor(engine, std::move(cursor));
  handle->statement = std::move(statement);
  handle->table_name = table_name_;
  handle->table_type = info_->table_type;
  handle->updatable = SourceCanModify();
  return handle;
}

void TTable::CloseCursor() {
  TDBDataSet::CloseCursor();
  // Dropped after the base class closes. Until the next open, ActiveOrder reads a fresh
  // description instead, and ColumnIndex cannot be used.
  info_.reset();
}

void TTable::DescribeFromInfo(const zde::TTableInfo& info) {
  TFieldDefs& defs = FieldDefs();
  defs.Clear();
  for (const zde::TColumn& c : info.columns) {
    // For BCD types the size argument carries the scale and the precision is the column's size: a
    // BCD column of size 10 and scale 2 gives size 2 and precision 10. Other types get precision
    // 0.
    bool bcd = c.type == ftBCD || c.type == ftFMTBcd;
    TFieldDef& def = defs.Add(c.name, c.type, bcd ? c.scale : c.size);
    def.SetPrecision(bcd ? c.size : 0);
    def.SetRequired(c.required);
    def.SetTypeName(c.type_name);
    def.SetPhysicalType(c.physical_type);
  }
}

void TTable::InitFieldDefsFromCursor() {
  DescribeFromInfo(*info_);
}

void TTable::DescribeSource() {
  // Describes the fields from the table's description under dbfFieldList, with no cursor opened.
  WithDatabase(dbfFieldList, [&] { DescribeFromInfo(Info()); });
}

int TTable::RowWidth() const {
  // Native tables set row_id_column_ to the column count, so their rows also get the extra record
  // number cell.
  return FieldDefs().Count() + (row_id_column_ >= 0 ? 1 : 0);
}

bool TTable::SourceCanModify() const {
  if (native_) return !read_only_ && NativeTable();
  return !read_only_ && RowWriter() && RowWriter()->CanWrite();
}

int TTable::RecordCount() {
  CheckActive();
  // A native table, or an active non-empty filter, leaves counting to the base class. Otherwise
  // the database counts the rows within the range, and an empty filter text does not count as a
  // filter.
  if (native_ || (Filtered() && !Filter().empty())) return TDBDataSet::RecordCount();
  zde::TConnection& c = Database()->Connection();
  std::vector<zde::TValue> binds;
  std::vector<TFieldType> types;
  std::string sql = "SELECT count(*) FROM " + c.QuoteName(info_->name);
  std::string where = RangeCondition(c, binds, types);
  if (!where.empty()) sql += " WHERE " + where;
  zde::TRow row;
  bool counted = zde::RunLongCall(c, [&] {
    std::unique_ptr<zde::TStatement> statement = c.Prepare(sql);
    BindAll(*statement, binds, types);
    std::unique_ptr<zde::TCursor> cursor = statement->Execute();
    return cursor && cursor->Fetch(row);
  });
  // No row counts as zero. A count that is not an integer is parsed from its text, and std::stoi
  // throws when that text is not numeric.
  if (!counted || row.empty()) return 0;
  if (row[0].kind == zde::TValueKind::kInt) return static_cast<int>(row[0].i);
  return std::stoi(zde::ValueToText(row[0], ftUnknown));
}

// --- ranges ---

void TTable::StartKeyEdit(bool end, bool clear) {
  CheckBrowseMode();
  TRangeEnd& buffer = end ? edit_end_ : edit_start_;
  // Clearing, or a buffer that no longer has the row's width, resets it to empty values. Only
  // clearing resets exclusive, so the Edit calls keep both the earlier values and the flag.
  if (clear || buffer.values.size() != static_cast<size_t>(RowWidth())) {
    buffer.values.assign(RowWidth(), zde::TValue());
    if (clear) buffer.exclusive = false;
  }
  editing_end_ = end;
  // In dsSetKey, field writes go to the buffer that KeyRow returns.
  SetState(dsSetKey);
}

// The Set calls start an end afresh; the Edit calls below keep what the buffer already holds.
void TTable::SetRangeStart() {
  StartKeyEdit(false, true);
}
void TTable::SetRangeEnd() {
  StartKeyEdit(true, true);
}
void TTable::EditRangeStart() {
  StartKeyEdit(false, false);
}
void TTable::EditRangeEnd() {
  StartKeyEdit(true, false);
}

zde::TRow* TTable::KeyRow() {
  return editing_end_ ? &edit_end_.values : &edit_start_.values;
}

bool TTable::KeyExclusive() const {
  return editing_end_ ? edit_end_.exclusive : edit_start_.exclusive;
}

void TTable::SetKeyExclusive(bool value) {
  (editing_end_ ? edit_end_ : edit_start_).exclusive = value;
}

void TTable::ApplyRange() {
  CheckActive();
  // Leaves dsSetKey first, so CheckBrowseMode sees browse mode.
  if (State() == dsSetKey) SetState(dsBrowse);
  CheckBrowseMode();
  // The edited buffers become the applied range, and Reopen rebuilds the cursor with it.
  range_start_ = edit_start_;
  range_end_ = edit_end_;
  Reopen();
}

void TTable::CancelRange() {
  CheckActive();
  CheckBrowseMode();
  // Clears the edited and the applied ends alike, so a later ApplyRange starts from no range.
  edit_start_ = edit_end_ = range_start_ = range_end_ = TRangeEnd();
  Reopen();
}

// IndexFieldCount checks that the table is active, so it must be open. Extra values beyond the
// index fields are ignored, and missing ones leave later key fields null, so the range covers only
// the leading fields. Both ends are cleared, so both are inclusive. With order (name, id),
// SetRange({"A"}, {"M"}) limits name to A through M.
void TTable::SetRange(const std::vector<TVariant>& start, const std::vector<TVariant>& end) {
  auto fill = [&](const std::vector<TVariant>& values) {
    for (size_t i = 0; i < values.size() && i < static_cast<size_t>(IndexFieldCount()); ++i)
      IndexFields(static_cast<int>(i))->SetValue(values[i]);
  };
  SetRangeStart();
  fill(start);
  SetRangeEnd();
  fill(end);
  ApplyRange();
}
