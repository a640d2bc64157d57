// SQLITE statements and cursors: a cursor steps its statement one row per Fetch.
#include <sqlite3.h>

#include <cctype>
#include <cmath>

#include "platform/DateTime.h"
#include "zde/DbiErrors.h"
#include "zde/SqlNames.h"
#include "zde/drivers/sqlite/SqliteInternal.h"

namespace zde::sqlite {
namespace {

// Marks the logical types whose values ReadRow turns into TDateTime; columns of any other type are
// read by storage class alone.
bool IsDateType(TFieldType t) {
  return t == ftDate || t == ftTime || t == ftDateTime;
}

// Unix seconds or a Julian day number stored in a date column, as a TDateTime.
double NumberToDateTime(sqlite3_stmt* stmt, int col) {
  // An integer counts seconds since 1970, so 86400 gives 86400 / 86400 + 25569 = 25570. A real
  // counts Julian days, so 2415019.5 gives 1.0.
  if (sqlite3_column_type(stmt, col) == SQLITE_INTEGER)
    return static_cast<double>(sqlite3_column_int64(stmt, col)) / 86400.0 + 25569.0;
  return sqlite3_column_double(stmt, col) - 2415018.5;
}

// Formats a bound date/time by the parameter's hint. ftDate gives only the date and drops the
// time. ftTime gives only the time, and any other hint gives date, a space and time. A non-zero
// millisecond part is appended with three digits, so 250 ms adds ".250".
std::string DateTimeText(double value, TFieldType hint) {
  if (hint == ftDate) return DateToStr(value);
  int h, m, s, ms;
  DecodeTime(value, h, m, s, ms);
  std::string text = hint == ftTime ? TimeToStr(value) : DateToStr(value) + " " + TimeToStr(value);
  if (ms != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03d", ms);
    text += buf;
  }
  return text;
}

}  // namespace

// stmt stays null when preparing failed or the SQL held no statement, and sqlite3_finalize accepts
// null. Because the state is shared, this runs only after the statement and all its cursors are
// gone.
TStmtState::~TStmtState() {
  sqlite3_finalize(stmt);
}

TSqliteCursor::TSqliteCursor(std::shared_ptr<TStmtState> state, std::vector<TColumn> columns,
                             bool has_row)
    : state_(std::move(state)),
      columns_(std::move(columns)),
      generation_(state_->generation),
      has_row_(has_row) {
  for (const TColumn& c : columns_) date_column_.push_back(IsDateType(c.type));
}

bool TSqliteCursor::Step() {
  // Bind and Execute both reset the statement and bump the shared generation. A cursor from an
  // earlier execution therefore returns false here instead of reading the rows of a later one.
  if (done_ || state_->generation != generation_) return false;
  // Execute has already stepped onto the first row, so that row is handed out once without a new
  // step.
  if (has_row_) {
    has_row_ = false;
    return true;
  }
  int rc = StepCancellable(state_->stmt, *state_->cancel);
  if (rc == SQLITE_ROW) return true;
  // done_ is set before raising, so after an error or the end, later Fetch calls return false
  // without stepping again.
  done_ = true;
  if (rc != SQLITE_DONE) RaiseSqlite(state_->db, rc);
  return false;
}

template <bool kBuffered>
void TSqliteCursor::ReadRow(TRow& row, TRowSink* sink) {
  sqlite3_stmt* stmt = state_->stmt;
  const int n = static_cast<int>(columns_.size());
  row.resize(n);
  if constexpr (kBuffered) sink->BeginRow(n);
  for (int col = 0; col < n; ++col) {
    TValue& v = row[col];
    // One value lookup per cell; with the connection opened without mutex the value may be
    // read directly.
    sqlite3_value* value = sqlite3_column_value(stmt, col);
    switch (sqlite3_value_type(value)) {
      case SQLITE_INTEGER:
        // In a date column, integer and real values go through NumberToDateTime, and both the row
        // and the sink get the TDateTime.
        if (date_column_[col]) {
          v.SetDateTime(NumberToDateTime(stmt, col));
          if constexpr (kBuffered) sink->PutDateTime(v.f);
        } else {
          v.SetInt(sqlite3_value_int64(value));
          if constexpr (kBuffered) sink->PutInt(v.i);
        }
        break;
      case SQLITE_FLOAT:
        if (date_column_[col]) {
          v.SetDateTime(NumberToDateTime(stmt, col));
          if constexpr (kBuffered) sink->PutDateTime(v.f);
        } else {
          v.SetFloat(sqlite3_value_double(value));
          if constexpr (kBuffered) sink->PutFloat(v.f);
        }
        break;
      case SQLITE_TEXT: {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        std::string_view view(text, sqlite3_value_bytes(value));
        // Date-column text that TryStrToDateTime cannot parse is kept as plain text rather than
        // rejected.
        if (date_column_[col]) {
          if (auto d = TryStrToDateTime(view)) {
            v.SetDateTime(*d);
            if constexpr (kBuffered) sink->PutDateTime(v.f);
            break;
          }
        }
        v.SetText(view);
        if constexpr (kBuffered) sink->PutText(view);
        break;
      }
      case SQLITE_BLOB: {
        const char* data = static_cast<const char*>(sqlite3_value_blob(value));
        // A zero-length blob may come back as a null pointer; its length is then taken as 0.
        std::string_view view(data, data ? sqlite3_value_bytes(value) : 0);
        v.SetBytes(view);
        if constexpr (kBuffered) sink->PutBytes(view);
        break;
      }
      default:
        v.SetNull();
        if constexpr (kBuffered) sink->PutNull();
    }
  }
}

// Fetch and FetchBuffered differ only in whether ReadRow also writes each cell to the sink, and
// the template decides this at compile time.
bool TSqliteCursor::Fetch(TRow& row) {
  if (!Step()) return false;
  ReadRow<false>(row, nullptr);
  return true;
}

bool TSqliteCursor::FetchBuffered(TRow& row, TRowSink& sink) {
  if (!Step()) return false;
  ReadRow<true>(row, &sink);
  return true;
}

TSqliteStatement::TSqliteStatement(sqlite3* db, TCancelRequest& cancel, const std::string& sql)
    : state_(std::make_shared<TStmtState>()) {
  state_->db = db;
  state_->cancel = &cancel;
  const char* tail = nullptr;
  // tail ends up pointing past the first statement in sql.
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &state_->stmt, &tail);
  if (rc != SQLITE_OK) RaiseSqlite(db, rc);
  // SQL of only blanks or comments prepares with SQLITE_OK but gives no statement.
  if (!state_->stmt) RaiseEngine(DBIERR_QRYSYNTAX, "The statement is empty");
  while (tail && *tail && (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';')) ++tail;
  if (tail && *tail) RaiseEngine(DBIERR_QRYSYNTAX, "Only one statement can be prepared at a time");
  std::string word = LeadingKeyword(sql);
  counts_rows_ = word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE";
}

int TSqliteStatement::ParamCount() const {
  return sqlite3_bind_parameter_count(state_->stmt);
}

void TSqliteStatement::Bind(int index, const TValue& value, TFieldType hint) {
  sqlite3_stmt* stmt = state_->stmt;
  // The statement must be reset before it can be rebound. The generation bump ends every cursor of
  // the previous execution, and earlier bindings stay in place.
  sqlite3_reset(stmt);
  ++state_->generation;
  int rc = SQLITE_OK;
  switch (value.kind) {
    case TValueKind::kNull:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case TValueKind::kInt:
      rc = sqlite3_bind_int64(stmt, index, value.i);
      break;
    case TValueKind::kFloat:
      rc = sqlite3_bind_double(stmt, index, value.f);
      break;
    case TValueKind::kText:
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so neither value's buffer nor the local text
      // below needs to outlive the call.
      rc = sqlite3_bind_text64(stmt, index, value.s.data(), value.s.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
      break;
    case TValueKind::kBytes:
      rc = sqlite3_bind_blob64(stmt, index, value.s.data(), value.s.size(), SQLITE_TRANSIENT);
      break;
    case TValueKind::kDateTime: {
      std::string text = DateTimeText(value.f, hint);
      rc =
          sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
  }
  if (rc != SQLITE_OK) RaiseSqlite(state_->db, rc);
}

std::vector<TColumn> TSqliteStatement::DescribeResult() {
  std::vector<TColumn> columns;
  sqlite3_stmt* stmt = state_->stmt;
  int n = sqlite3_column_count(stmt);
  for (int i = 0; i < n; ++i) {
    // Expression columns have no declared type; they get "" and therefore ftString, which Execute
    // may refine from the first row.
    const char* decl = sqlite3_column_decltype(stmt, i);
    TColumn column = ColumnOfDeclType(sqlite3_column_name(stmt, i), decl ? decl : "");
    const char* table = sqlite3_column_table_name(stmt, i);
    const char* origin = sqlite3_column_origin_name(stmt, i);
    const char* database = sqlite3_column_database_name(stmt, i);
    // When table or origin is missing, as for expressions, base_table and base_column stay empty.
    // A non-main schema qualifies the table, so table t in schema aux gives "aux.t".
    if (table && origin) {
      column.base_table = database && std::string(database) != "main"
                              ? SqlNamePart(database) + "." + SqlNamePart(table)
                              : SqlNamePart(table);
      column.base_column = origin;
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

std::unique_ptr<TCursor> TSqliteStatement::Execute() {
  sqlite3_stmt* stmt = state_->stmt;
  sqlite3_reset(stmt);
  ++state_->generation;
  rows_affected_ = -1;
  int rc = StepCancellable(stmt, *state_->cancel);
  // The statement is reset before raising so that it can be executed again.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    sqlite3_reset(stmt);
    RaiseSqlite(state_->db, rc);
  }
  int n = sqlite3_column_count(stmt);
  // With no result columns there is no cursor. Only the four counting statements report
  // sqlite3_changes64, and the reset leaves the statement ready to rerun.
  if (n == 0) {
    if (counts_rows_) rows_affected_ = sqlite3_changes64(state_->db);
    sqlite3_reset(stmt);
    return nullptr;
  }
  std::vector<TColumn> columns = DescribeResult();
  // Untyped columns take the storage class of the first row's value: integer gives ftLargeint/1,
  // real gives ftFloat/2 and blob gives ftBlob/4. Text and null keep ftString.
  if (rc == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) {
      if (!columns[i].type_name.empty()) continue;
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
          columns[i].type = ftLargeint;
          columns[i].physical_type = 1;
          break;
        case SQLITE_FLOAT:
          columns[i].type = ftFloat;
          columns[i].physical_type = 2;
          break;
        case SQLITE_BLOB:
          columns[i].type = ftBlob;
          columns[i].physical_type = 4;
          break;
        default:
          break;
      }
    }
  }
  // The cursor shares state_ with this statement and starts on the already stepped row when rc is
  // SQLITE_ROW.
  return std::make_unique<TSqliteCursor>(state_, std::move(columns), rc == SQLITE_ROW);
}

}  // namespace zde::sqlite
