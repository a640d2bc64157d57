// ODBC statements and cursors: "?n" parameters, binding, execution, rows read on demand with
// SQLFetch and SQLGetData, and the mapping of ODBC SQL types to field types.
#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "platform/DateTime.h"
#include "zde/DbiErrors.h"
#include "zde/drivers/odbc/OdbcInternal.h"

namespace zde::odbc {
namespace {

// Indicators are stored in a vector of long and handed to ODBC as SQLLEN, which needs the two
// types to be the same size.
static_assert(sizeof(SQLLEN) == sizeof(long), "indicators are kept as long");

// The statement text with each "?n" outside literals, quoted names and comments written as a
// plain "?", and per "?" the parameter number (a plain "?" takes the next number).
std::string Markers(const std::string& sql, std::vector<int>& markers) {
  std::string out;
  int plain = 0;
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    // A quoted literal or name is copied whole up to its closing character (']' for '['), so a '?'
    // inside it stays text; an unclosed one runs to the end of the statement.
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      size_t j = sql.find(close, i + 1);
      j = j == std::string::npos ? sql.size() : j + 1;
      out.append(sql, i, j - i);
      i = j;
    } else if (sql.compare(i, 2, "--") == 0) {
      size_t j = sql.find('\n', i);
      j = j == std::string::npos ? sql.size() : j;
      out.append(sql, i, j - i);
      i = j;
    } else if (sql.compare(i, 2, "/*") == 0) {
      size_t j = sql.find("*/", i + 2);
      j = j == std::string::npos ? sql.size() : j + 2;
      out.append(sql, i, j - i);
      i = j;
    } else if (c == '?') {
      size_t j = i + 1;
      while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9' && j - i < 6) ++j;
      // Example: "a = ?2 OR b = ?1 OR c = ?2" becomes "a = ? OR b = ? OR c = ?" with markers 2, 1,
      // 2; in "x = ? AND y = ?" the plain marks take 1 and 2 from their own counter.
      markers.push_back(j > i + 1 ? std::stoi(sql.substr(i + 1, j - i - 1)) : ++plain);
      out += '?';
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Reads a column's bytes in pieces until SQLGetData reports its end; false for NULL.
bool ReadLong(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, std::string& out) {
  out.clear();
  char piece[4096];
  // A character column's pieces each end in a terminator that is not part of the value.
  size_t terminator = c_type == SQL_C_CHAR ? 1 : 0;
  for (;;) {
    SQLLEN length = 0;
    // Each call returns the part of the value after what earlier calls already returned.
    SQLRETURN rc = SQLGetData(stmt, column, c_type, piece, sizeof piece, &length);
    // SQL_NO_DATA comes once every piece has been read, ending the value with what was collected.
    if (rc == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(rc)) RaiseOdbc(THandleKind::kStmt, stmt, rc);
    // NULL is reported through the length on the first call, before any piece.
    if (length == SQL_NULL_DATA) return false;
    // Truncated: the driver either does not know the total or the rest exceeds the buffer, so the
    // whole buffer less its terminator is kept and reading goes on. Example: a 10000-character
    // text comes as 4095, 4095, then 1810 characters, the last call reporting a length that fits.
    if (rc == SQL_SUCCESS_WITH_INFO &&
        (length == SQL_NO_TOTAL || static_cast<size_t>(length) >= sizeof piece - terminator)) {
      out.append(piece, sizeof piece - terminator);
      continue;
    }
    out.append(piece, static_cast<size_t>(length));
    return true;
  }
}

TDateTime DateOf(const SQL_DATE_STRUCT& d) {
  return EncodeDate(d.year, d.month, d.day);
}

}  // namespace

TColumn ColumnOfSqlType(const std::string& name, int sql_type, const std::string& type_name,
                        long long size, int digits) {
  TColumn c;
  c.name = name;
  c.type_name = type_name;
  c.physical_type = static_cast<std::uint16_t>(sql_type);
  // A size of 0 or less, or of 2^30 or more, becomes 0, meaning no size.
  int units = size > 0 && size < (1 << 30) ? static_cast<int>(size) : 0;
  switch (sql_type) {
    case SQL_CHAR:
    case SQL_WCHAR:
      c.type = ftFixedChar;
      c.size = units;
      break;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
      c.type = ftString;
      c.size = units;
      break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      c.type = ftMemo;
      break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      c.size = units;
      c.scale = digits;
      // Exact numbers with no decimals and at most 18 digits become integers: NUMERIC(10,0) is
      // ftLargeint, while NUMERIC(20,0), NUMERIC(10,2) and a NUMERIC whose size became 0 are
      // ftBCD.
      c.type = digits == 0 && units > 0 && units <= 18 ? ftLargeint : ftBCD;
      break;
    case SQL_TINYINT:
    case SQL_SMALLINT:
      c.type = ftSmallint;
      break;
    case SQL_INTEGER:
      c.type = ftInteger;
      break;
    case SQL_BIGINT:
      c.type = ftLargeint;
      break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      c.type = ftFloat;
      break;
    case SQL_BIT:
      c.type = ftBoolean;
      break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      c.type = ftDate;
      break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      c.type = ftTime;
      break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      c.type = ftDateTime;
      break;
    case SQL_BINARY:
      c.type = ftBytes;
      c.size = units;
      break;
    case SQL_VARBINARY:
      c.type = ftVarBytes;
      c.size = units;
      break;
    case SQL_LONGVARBINARY:
      c.type = ftBlob;
      break;
    case SQL_GUID:
      c.type = ftGuid;
      c.size = 38;
      break;
    // Any other type, an interval for example, is carried as text with its reported size.
    default:
      c.type = ftString;
      c.size = units;
      break;
  }
  return c;
}

// The handle is published under the mutex only for the length of one SQLExecute or SQLFetch, so a
// Cancel from another thread finds it only while that call runs.
TRunningCall::TRunningCall(TRunning& running, THandle stmt) : running_(running) {
  std::lock_guard<std::mutex> lock(running_.mutex);
  running_.stmt = stmt;
}

// Cleared when the call returns, so a later Cancel finds no running statement.
TRunningCall::~TRunningCall() {
  std::lock_guard<std::mutex> lock(running_.mutex);
  running_.stmt = nullptr;
}

// Runs when the last of the statement and its cursors lets go of the state, so a cursor keeps the
// handle alive after its statement is gone; the handle stays null when allocation failed.
TStmtState::~TStmtState() {
  if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

TCatalogStatement::TCatalogStatement(THandle dbc) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
  // A failed allocation reports the connection's diagnostics, as there is no statement handle yet.
  if (!SQL_SUCCEEDED(rc)) RaiseOdbc(THandleKind::kDbc, dbc, rc);
  stmt_ = h;
}

TCatalogStatement::~TCatalogStatement() {
  SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void TCatalogStatement::Check(short rc, const std::string& context) {
  CheckOdbc(THandleKind::kStmt, stmt_, rc, context);
}

bool TCatalogStatement::Fetch() {
  SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) return false;
  CheckOdbc(THandleKind::kStmt, stmt_, rc);
  return true;
}

// ReadLong leaves the text empty for NULL, so NULL and an empty string read alike.
std::string TCatalogStatement::Text(int column) {
  std::string text;
  ReadLong(stmt_, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, text);
  return text;
}

long long TCatalogStatement::Int(int column, long long fallback) {
  SQLBIGINT value = 0;
  SQLLEN length = 0;
  // The buffer length 0 is ignored because SQL_C_SBIGINT has a fixed size.
  SQLRETURN rc =
      SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT, &value, 0, &length);
  CheckOdbc(THandleKind::kStmt, stmt_, rc);
  return length == SQL_NULL_DATA ? fallback : value;
}

TOdbcCursor::TOdbcCursor(std::shared_ptr<TStmtState> state, std::vector<TColumn> columns)
    : state_(std::move(state)), columns_(std::move(columns)), generation_(state_->generation) {
  for (const TColumn& c : columns_)
    sql_types_.push_back(static_cast<std::int16_t>(c.physical_type));
}

bool TOdbcCursor::Fetch(TRow& row) {
  // A finished cursor, or one whose statement was executed again, returns false without touching
  // the handle, which may now hold another result.
  if (done_ || state_->generation != generation_) return false;
  try {
    return FetchRow(row);
  } catch (const EDBEngineError&) {
    // A failure while fetching is raised again, topped with DBIERR_CONNECTIONLOST when the driver
    // reports the link dead.
    RethrowOnConnection(state_->dbc);
  }
}

bool TOdbcCursor::FetchRow(TRow& row) {
  SQLHSTMT stmt = state_->stmt;
  SQLRETURN rc;
  {
    // Only SQLFetch is marked running; the SQLGetData calls below fall outside the window Cancel
    // can reach.
    TRunningCall running(*state_->running, stmt);
    rc = SQLFetch(stmt);
  }
  if (rc == SQL_NO_DATA) {
    done_ = true;
    // The result is closed at its end so the handle is ready for the next execution, and done_
    // stops later calls from fetching.
    SQLFreeStmt(stmt, SQL_CLOSE);
    return false;
  }
  CheckOdbc(THandleKind::kStmt, stmt, rc);
  row.resize(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) {
    TValue& cell = row[i];
    auto column = static_cast<SQLUSMALLINT>(i + 1);
    SQLLEN length = 0;
    // The read is chosen by the logical type that ColumnOfSqlType picked.
    switch (columns_[i].type) {
      case ftSmallint:
      case ftInteger:
      case ftLargeint:
      case ftBoolean: {
        SQLBIGINT v = 0;
        rc = SQLGetData(stmt, column, SQL_C_SBIGINT, &v, 0, &length);
        CheckOdbc(THandleKind::kStmt, stmt, rc);
        if (length == SQL_NULL_DATA)
          cell.SetNull();
        else
          cell.SetInt(columns_[i].type == ftBoolean ? (v != 0) : v);
        break;
      }
      case ftFloat:
      // BCD columns are read through SQL_C_DOUBLE and stored as floats, like REAL and DOUBLE ones.
      case ftBCD: {
        double v = 0;
        rc = SQLGetData(stmt, column, SQL_C_DOUBLE, &v, 0, &length);
        CheckOdbc(THandleKind::kStmt, stmt, rc);
        if (length == SQL_NULL_DATA)
          cell.SetNull();
        else
          cell.SetFloat(v);
        break;
      }
      case ftDate: {
        SQL_DATE_STRUCT d{};
        rc = SQLGetData(stmt, column, SQL_C_TYPE_DATE, &d, 0, &length);
        CheckOdbc(THandleKind::kStmt, stmt, rc);
        if (length == SQL_NULL_DATA)
          cell.SetNull();
        else
          cell.SetDateTime(DateOf(d));
        break;
      }
      case ftTime: {
        SQL_TIME_STRUCT t{};
        rc = SQLGetData(stmt, column, SQL_C_TYPE_TIME, &t, 0, &length);
        CheckOdbc(THandleKind::kStmt, stmt, rc);
        if (length == SQL_NULL_DATA)
          cell.SetNull();
        else
          cell.SetDateTime(EncodeTime(t.hour, t.minute, t.second));
        break;
      }
      case ftDateTime: {
        SQL_TIMESTAMP_STRUCT t{};
        rc = SQLGetData(stmt, column, SQL_C_TYPE_TIMESTAMP, &t, 0, &length);
        CheckOdbc(THandleKind::kStmt, stmt, rc);
        if (length == SQL_NULL_DATA)
          cell.SetNull();
        else
          cell.SetDateTime(EncodeDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second,
                                          static_cast<int>(t.fraction / 1000000)));
        break;
      }
      case ftBytes:
      case ftVarBytes:
      case ftBlob: {
        std::string bytes;
        // Binary columns of any declared size are read in pieces through ReadLong.
        if (ReadLong(stmt, column, SQL_C_BINARY, bytes))
          cell.SetBytes(bytes);
        else
          cell.SetNull();
        break;
      }
      // Text columns and every other type come back as character data read in pieces.
      default: {
        std::string text;
        if (ReadLong(stmt, column, SQL_C_CHAR, text))
          cell.SetText(text);
        else
          cell.SetNull();
        break;
      }
    }
  }
  return true;
}

TOdbcStatement::TOdbcStatement(THandle dbc, std::shared_ptr<TRunning> running,
                               const std::string& sql)
    : state_(std::make_shared<TStmtState>()) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
  if (!SQL_SUCCEEDED(rc)) RaiseOdbc(THandleKind::kDbc, dbc, rc);
  state_->stmt = h;
  state_->dbc = dbc;
  state_->running = std::move(running);
  std::string text = Markers(sql, markers_);
  // The count is the highest number used, so "?1 ... ?3" has 3 parameters even without a ?2;
  // parameter 2 can then be bound but is sent nowhere.
  for (int m : markers_) param_count_ = std::max(param_count_, m);
  values_.resize(param_count_);
  rc = SQLPrepare(h, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
  // A failed prepare raises inside a try so the error can gain DBIERR_CONNECTIONLOST when the link
  // died; the state already owns the handle, so it is freed as the constructor unwinds.
  if (!SQL_SUCCEEDED(rc)) {
    try {
      RaiseOdbc(THandleKind::kStmt, h, rc);
    } catch (const EDBEngineError&) {
      RethrowOnConnection(dbc);
    }
  }
}

// The value is copied and kept for every later execution until bound again; it reaches ODBC only
// in BindAll.
void TOdbcStatement::Bind(int index, const TValue& value, TFieldType hint) {
  if (index < 1 || index > param_count_)
    RaiseEngine(DBIERR_INVALIDPARAM, "No parameter " + std::to_string(index));
  values_[index - 1] = {value, hint, true};
}

void TOdbcStatement::BindAll() {
  SQLHSTMT stmt = state_->stmt;
  // Earlier bindings point into the previous buffers, so they are dropped before the buffers are
  // refilled.
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  // Both vectors are sized once before binding and never resized afterwards, so the addresses
  // handed to SQLBindParameter stay valid through SQLExecute.
  buffers_.assign(markers_.size(), std::string());
  indicators_.assign(markers_.size(), 0);
  for (size_t i = 0; i < markers_.size(); ++i) {
    // Each mark has its own ODBC parameter number i + 1 and its own buffer, so a repeated "?n" is
    // sent once per appearance with the same value.
    const TBound& b = values_[markers_[i] - 1];
    // Every parameter used in the text must have been bound; numbers no mark uses need not be.
    if (!b.set)
      RaiseEngine(DBIERR_PARAMNOTSET, "No value for parameter " + std::to_string(markers_[i]));
    SQLSMALLINT c_type = SQL_C_CHAR;
    SQLSMALLINT sql_type = SQL_VARCHAR;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    std::string& buffer = buffers_[i];
    SQLLEN& indicator = reinterpret_cast<SQLLEN&>(indicators_[i]);
    const TValue& v = b.value;
    switch (v.kind) {
      case TValueKind::kNull:
        indicator = SQL_NULL_DATA;
        // A NULL is declared VARCHAR of size 1 with the null indicator; its buffer stays empty.
        size = 1;
        break;
      case TValueKind::kInt: {
        SQLBIGINT n = v.i;
        buffer.assign(reinterpret_cast<const char*>(&n), sizeof n);
        c_type = SQL_C_SBIGINT;
        // The hint picks the server type of an integer: ftBoolean sends BIT, ftInteger, ftSmallint
        // and ftWord send INTEGER, any other hint BIGINT; the C value is always a 64-bit integer.
        sql_type = b.hint == ftBoolean ? SQL_BIT : SQL_BIGINT;
        if (b.hint == ftInteger || b.hint == ftSmallint || b.hint == ftWord) sql_type = SQL_INTEGER;
        indicator = sizeof n;
        break;
      }
      case TValueKind::kFloat: {
        double f = v.f;
        buffer.assign(reinterpret_cast<const char*>(&f), sizeof f);
        c_type = SQL_C_DOUBLE;
        sql_type = SQL_DOUBLE;
        indicator = sizeof f;
        break;
      }
      case TValueKind::kDateTime: {
        int y, mo, d, h, mi, s, ms;
        DecodeDate(v.f, y, mo, d);
        DecodeTime(v.f, h, mi, s, ms);
        SQL_TIMESTAMP_STRUCT t{};
        t.year = static_cast<SQLSMALLINT>(y);
        t.month = static_cast<SQLUSMALLINT>(mo);
        t.day = static_cast<SQLUSMALLINT>(d);
        t.hour = static_cast<SQLUSMALLINT>(h);
        t.minute = static_cast<SQLUSMALLINT>(mi);
        t.second = static_cast<SQLUSMALLINT>(s);
        // ODBC's fraction counts nanoseconds, so 250 milliseconds becomes 250000000.
        t.fraction = static_cast<SQLUINTEGER>(ms) * 1000000;
        buffer.assign(reinterpret_cast<const char*>(&t), sizeof t);
        c_type = SQL_C_TYPE_TIMESTAMP;
        sql_type = SQL_TYPE_TIMESTAMP;
        // Column size 23 with 3 decimal digits covers a timestamp down to milliseconds; a ftDate
        // hint sends only the date as a 10-character DATE.
        size = 23;
        digits = 3;
        if (b.hint == ftDate) {
          sql_type = SQL_TYPE_DATE;
          size = 10;
          digits = 0;
        }
        indicator = sizeof t;
        break;
      }
      case TValueKind::kText:
        buffer = v.s;
        // Text over 4000 bytes is declared LONGVARCHAR; the column size is at least 1, so an empty
        // string is declared with size 1 and sent with length 0.
        sql_type = buffer.size() > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR;
        size = std::max<SQLULEN>(buffer.size(), 1);
        indicator = static_cast<SQLLEN>(buffer.size());
        break;
      case TValueKind::kBytes:
        buffer = v.s;
        c_type = SQL_C_BINARY;
        sql_type = buffer.size() > 4000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
        size = std::max<SQLULEN>(buffer.size(), 1);
        indicator = static_cast<SQLLEN>(buffer.size());
        break;
    }
    SQLRETURN rc = SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, c_type,
                                    sql_type, size, digits, buffer.data(),
                                    static_cast<SQLLEN>(buffer.size()), &indicator);
    CheckOdbc(THandleKind::kStmt, stmt, rc);
  }
}

// Describes the prepared statement's result columns; Run also calls it after each execution to
// give the new cursor its columns.
std::vector<TColumn> TOdbcStatement::DescribeResult() {
  SQLHSTMT stmt = state_->stmt;
  SQLSMALLINT count = 0;
  CheckOdbc(THandleKind::kStmt, stmt, SQLNumResultCols(stmt, &count));
  std::vector<TColumn> columns;
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    CheckOdbc(THandleKind::kStmt, stmt,
              SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(i), name, sizeof name, &name_length,
                             &sql_type, &size, &digits, &nullable));
    SQLCHAR type_name[128] = {0};
    SQLSMALLINT type_length = 0;
    // Its result is not checked; the type name stays empty when the driver gives none.
    SQLColAttribute(stmt, static_cast<SQLUSMALLINT>(i), SQL_DESC_TYPE_NAME, type_name,
                    sizeof type_name, &type_length, nullptr);
    TColumn c = ColumnOfSqlType(reinterpret_cast<const char*>(name), sql_type,
                                reinterpret_cast<const char*>(type_name),
                                static_cast<long long>(size), digits);
    // SQL_NULLABLE_UNKNOWN counts as not required.
    c.required = nullable == SQL_NO_NULLS;
    SQLCHAR base[256] = {0};
    SQLSMALLINT base_length = 0;
    // Base table and column are optional; a failing call leaves them empty.
    if (SQL_SUCCEEDED(SQLColAttribute(stmt, static_cast<SQLUSMALLINT>(i), SQL_DESC_BASE_TABLE_NAME,
                                      base, sizeof base, &base_length, nullptr)))
      c.base_table = reinterpret_cast<const char*>(base);
    // The buffer is cleared before it is reused for the column name.
    base[0] = 0;
    // The base column is asked for only when a base table was found.
    if (!c.base_table.empty() &&
        SQL_SUCCEEDED(SQLColAttribute(stmt, static_cast<SQLUSMALLINT>(i), SQL_DESC_BASE_COLUMN_NAME,
                                      base, sizeof base, &base_length, nullptr)))
      c.base_column = reinterpret_cast<const char*>(base);
    columns.push_back(std::move(c));
  }
  return columns;
}

std::unique_ptr<TCursor> TOdbcStatement::Execute() {
  try {
    return Run();
  } catch (const EDBEngineError&) {
    RethrowOnConnection(state_->dbc);
  }
}

std::unique_ptr<TCursor> TOdbcStatement::Run() {
  SQLHSTMT stmt = state_->stmt;
  // Raising the counter first ends every cursor of the previous execution, and SQL_CLOSE drops any
  // result still open so the handle can be executed again.
  ++state_->generation;
  SQLFreeStmt(stmt, SQL_CLOSE);
  BindAll();
  // Stays -1 when execution fails or when it returns rows.
  rows_affected_ = -1;
  SQLRETURN rc;
  {
    TRunningCall running(*state_->running, stmt);
    rc = SQLExecute(stmt);
  }
  // SQL_NO_DATA is no error here: a searched UPDATE or DELETE that touches no row returns it.
  if (rc != SQL_NO_DATA) CheckOdbc(THandleKind::kStmt, stmt, rc);
  SQLSMALLINT count = 0;
  CheckOdbc(THandleKind::kStmt, stmt, SQLNumResultCols(stmt, &count));
  // A statement with result columns returns a cursor sharing this state; rows are read only as the
  // cursor is fetched, and RowsAffected stays -1.
  if (count > 0) return std::make_unique<TOdbcCursor>(state_, DescribeResult());
  SQLLEN rows = -1;
  // No row touched gives 0; otherwise the driver's count, left at -1 when SQLRowCount fails.
  if (rc == SQL_NO_DATA)
    rows = 0;
  else
    SQLRowCount(stmt, &rows);
  rows_affected_ = rows;
  // Without a result the handle is closed at once and no cursor is returned.
  SQLFreeStmt(stmt, SQL_CLOSE);
  return nullptr;
}

}  // namespace zde::odbc
