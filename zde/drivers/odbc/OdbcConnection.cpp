// ODBC connections: log-in to a data source, transactions, and table names and descriptions
// from the catalog functions (SQLTables, SQLColumns, SQLPrimaryKeys, SQLStatistics).
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <map>

#include "zde/DbiErrors.h"
#include "zde/SqlNames.h"
#include "zde/drivers/odbc/OdbcInternal.h"

namespace zde::odbc {
namespace {

// The pointer points into the string's own buffer, so the string must outlive the ODBC call that
// uses it.
SQLCHAR* Chars(std::string& text) {
  return reinterpret_cast<SQLCHAR*>(text.data());
}

// A catalog argument: null for "any" when empty.
SQLCHAR* Pattern(std::string& text) {
  return text.empty() ? nullptr : Chars(text);
}

// An empty text gives 0, the length that goes with Pattern's null pointer.
SQLSMALLINT Length(const std::string& text) {
  return text.empty() ? 0 : static_cast<SQLSMALLINT>(text.size());
}

}  // namespace

TOdbcConnection::TOdbcConnection(const TNameValues& params) {
  std::string dsn = params.Get("ODBC DSN");
  // This raises before any handle is allocated, so there is nothing to free yet.
  if (dsn.empty()) RaiseEngine(DBIERR_INVALIDPARAM, "The ODBC database has no ODBC DSN");
  std::string user = params.Get("USER NAME");
  std::string password = params.Get("PASSWORD");
  THandle env = Environment();
  SQLHDBC h = SQL_NULL_HDBC;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env, &h);
  if (!SQL_SUCCEEDED(rc)) RaiseOdbc(THandleKind::kEnv, env, rc, "", true);
  dbc_ = h;
  long long timeout = params.GetInt("LOGIN TIMEOUT", 0);
  // Only a positive timeout is set; zero leaves the driver's default. A failure to set it is
  // ignored.
  if (timeout > 0)
    SQLSetConnectAttr(h, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0);
  // An empty user or password is passed as null with length 0.
  rc = SQLConnect(h, Chars(dsn), static_cast<SQLSMALLINT>(dsn.size()), Pattern(user), Length(user),
                  Pattern(password), Length(password));
  if (!SQL_SUCCEEDED(rc)) {
    // The handle is freed and dbc_ cleared before the error propagates, because the destructor
    // never runs for a constructor that throws.
    try {
      RaiseOdbc(THandleKind::kDbc, h, rc, "Cannot connect to the ODBC data source " + dsn, true);
    } catch (...) {
      SQLFreeHandle(SQL_HANDLE_DBC, h);
      dbc_ = nullptr;
      throw;
    }
  }
  quote_ = Info(SQL_IDENTIFIER_QUOTE_CHAR);
  // A single space means the source supports no identifier quoting, so it is cleared and QuoteName
  // leaves names bare.
  if (quote_ == " ") quote_.clear();
  // This escape character makes names literal when they are passed as catalog search patterns (see
  // Escaped).
  escape_ = Info(SQL_SEARCH_PATTERN_ESCAPE);
  // ODBC names no row identifier; the servers whose hidden one is known get it.
  std::string dbms = AsciiUpperCase(Info(SQL_DBMS_NAME));
  // The DBMS name is compared in upper case, and other servers keep an empty row id.
  if (dbms == "POSTGRESQL")
    row_id_ = "ctid";
  else if (dbms == "SQLITE")
    row_id_ = "rowid";
}

TOdbcConnection::~TOdbcConnection() {
  // An open transaction is rolled back before disconnecting.
  if (in_transaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

bool TOdbcConnection::Connected() const {
  return !ConnectionDead(dbc_);
}

// The value is limited to the 256-byte buffer, and a failed call yields an empty string.
std::string TOdbcConnection::Info(unsigned short info) {
  SQLCHAR text[256] = {0};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetInfo(dbc_, info, text, sizeof text, &length);
  if (!SQL_SUCCEEDED(rc)) return std::string();
  return reinterpret_cast<const char*>(text);
}

std::unique_ptr<TStatement> TOdbcConnection::Prepare(const std::string& sql) {
  // Every statement shares running_, which is how Cancel can reach whichever statement is
  // executing.
  return std::make_unique<TOdbcStatement>(dbc_, running_, sql);
}

bool TOdbcConnection::Cancel() {
  std::lock_guard<std::mutex> lock(running_->mutex);
  // With nothing running, this returns true without calling the driver.
  return !running_->stmt || SQL_SUCCEEDED(SQLCancel(running_->stmt));
}

// Each dotted part is quoted separately, and quote characters inside a part are doubled. With a
// quote of ", the name a.b"c becomes "a"."b""c".
std::string TOdbcConnection::QuoteName(std::string_view name) const {
  std::string out;
  for (const std::string& part : SplitSqlName(name)) {
    if (!out.empty()) out += '.';
    if (quote_.empty()) {
      out += part;
      continue;
    }
    out += quote_;
    for (char c : part) {
      out += c;
      if (std::string(1, c) == quote_) out += c;
    }
    out += quote_;
  }
  return out;
}

void TOdbcConnection::StartTransaction(TIsolation isolation) {
  if (in_transaction_) RaiseEngine(DBIERR_ACTIVETRAN);
  // Any isolation other than dirty read or repeatable read maps to read committed.
  SQLULEN level = isolation == TIsolation::kDirtyRead        ? SQL_TXN_READ_UNCOMMITTED
                  : isolation == TIsolation::kRepeatableRead ? SQL_TXN_REPEATABLE_READ
                                                             : SQL_TXN_READ_COMMITTED;
  // A driver that offers fewer levels keeps its own; the transaction still begins.
  SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(level), 0);
  // If autocommit cannot be turned off, this raises and in_transaction_ stays false.
  CheckOdbc(THandleKind::kDbc, dbc_,
            SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
  in_transaction_ = true;
}

void TOdbcConnection::EndTransaction(bool commit) {
  if (!in_transaction_) RaiseEngine(DBIERR_NOACTIVETRAN);
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
  // On failure, a failed commit is rolled back, the flag is cleared and autocommit is restored,
  // and then the original error is rethrown.
  if (!SQL_SUCCEEDED(rc)) {
    try {
      RaiseOdbc(THandleKind::kDbc, dbc_, rc);
    } catch (...) {
      if (commit) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      in_transaction_ = false;
      SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                        0);
      throw;
    }
  }
  // The flag is cleared before autocommit is restored, so an error there does not leave the
  // transaction marked active.
  in_transaction_ = false;
  CheckOdbc(THandleKind::kDbc, dbc_,
            SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0));
}

void TOdbcConnection::Commit() {
  EndTransaction(true);
}

void TOdbcConnection::Rollback() {
  EndTransaction(false);
}

std::string TOdbcConnection::UserName() {
  return Info(SQL_USER_NAME);
}

std::vector<std::string> TOdbcConnection::TableNames(bool system_tables) {
  std::vector<std::string> names;
  for (const TMetaTable& t : MetaTables(system_tables)) names.push_back(t.name);
  std::sort(names.begin(), names.end());
  // Duplicates are removed, because the same table name can appear in several schemas.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::pair<std::string, std::string> TOdbcConnection::SplitTable(const std::string& name) const {
  std::vector<std::string> parts = SplitSqlName(name);
  // A name must have one or two parts. Any other count raises DBIERR_TABLENOTFOUND.
  if (parts.size() == 2) return {parts[0], parts[1]};
  if (parts.size() == 1) return {std::string(), parts[0]};
  RaiseEngine(DBIERR_TABLENOTFOUND, "Table does not exist: " + name);
}

std::pair<std::string, std::string> TOdbcConnection::ResolveTable(const std::string& name) {
  auto [schema, table] = SplitTable(name);
  // The name as spelled first, then in lower and upper case, as servers fold plain names.
  std::string lower = table, upper = AsciiUpperCase(table);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // For example, Orders is tried as Orders, then orders, then ORDERS. The first exact match
  // returns with the schema where it was found.
  for (const std::string& candidate : {table, lower, upper}) {
    TCatalogStatement q(dbc_);
    std::string s = Escaped(schema), t = Escaped(candidate), types = "TABLE,VIEW,SYSTEM TABLE";
    q.Check(SQLTables(q.Handle(), nullptr, 0, Pattern(s), Length(s), Chars(t), Length(t),
                      Chars(types), Length(types)),
            "SQLTables");
    while (q.Fetch()) {
      // Columns are fetched in ascending order, as SQLGetData may require, so unused columns are
      // still read.
      q.Text(1);
      std::string found_schema = q.Text(2);
      if (q.Text(3) == candidate) return {found_schema, candidate};
    }
  }
  RaiseEngine(DBIERR_TABLENOTFOUND, "Table does not exist: " + name);
}

std::string TOdbcConnection::Escaped(const std::string& text) const {
  // With an escape of \, my_tab becomes my\_tab, so _ and % match only themselves. With no escape,
  // the text passes unchanged.
  if (escape_.empty()) return text;
  std::string out;
  for (char c : text) {
    if (c == '_' || c == '%' || std::string(1, c) == escape_) out += escape_;
    out += c;
  }
  return out;
}

TTableInfo TOdbcConnection::DescribeTable(const std::string& name) {
  // A schema is named in the result only when the caller gave one.
  bool qualified = !SplitTable(name).first.empty();
  auto [schema, table] = ResolveTable(name);
  TTableInfo info;
  info.name = qualified ? SqlNamePart(schema) + "." + SqlNamePart(table) : SqlNamePart(table);
  std::string schema_pattern = Escaped(schema), table_pattern = Escaped(table);
  {
    TCatalogStatement q(dbc_);
    std::string types = "TABLE,VIEW,SYSTEM TABLE";
    q.Check(SQLTables(q.Handle(), nullptr, 0, Pattern(schema_pattern), Length(schema_pattern),
                      Chars(table_pattern), Length(table_pattern), Chars(types), Length(types)),
            "SQLTables");
    // The type defaults to TABLE; only a first row of type VIEW changes it.
    info.table_type = "TABLE";
    if (q.Fetch()) {
      q.Text(1);
      q.Text(2);
      q.Text(3);
      info.table_type = AsciiUpperCase(q.Text(4)) == "VIEW" ? "VIEW" : "TABLE";
    }
  }
  {
    TCatalogStatement q(dbc_);
    q.Check(SQLColumns(q.Handle(), nullptr, 0, Pattern(schema_pattern), Length(schema_pattern),
                       Chars(table_pattern), Length(table_pattern), nullptr, 0),
            "SQLColumns");
    while (q.Fetch()) {
      q.Text(1);
      // Rows for other tables are skipped by exact comparison, since the pattern may still match
      // more than one.
      if (q.Text(2) != schema || q.Text(3) != table) continue;
      std::string column = q.Text(4);
      auto sql_type = static_cast<int>(q.Int(5));
      std::string type_name = q.Text(6);
      long long size = q.Int(7);
      q.Int(8);
      auto digits = static_cast<int>(q.Int(9));
      q.Int(10);
      // A null NULLABLE value counts as unknown, so only an explicit SQL_NO_NULLS makes the column
      // required.
      auto nullable = q.Int(11, SQL_NULLABLE_UNKNOWN);
      TColumn c = ColumnOfSqlType(column, sql_type, type_name, size, digits);
      c.required = nullable == SQL_NO_NULLS;
      info.columns.push_back(std::move(c));
    }
  }
  // This must follow the column reads, because it matches columns by position.
  MarkAutoIncrement(info);
  std::vector<std::string> primary;
  std::string primary_name;
  {
    TCatalogStatement q(dbc_);
    // SQLPrimaryKeys takes plain names, not patterns, so the unescaped names are passed.
    q.Check(SQLPrimaryKeys(q.Handle(), nullptr, 0, Pattern(schema), Length(schema), Chars(table),
                           static_cast<SQLSMALLINT>(table.size())),
            "SQLPrimaryKeys");
    std::vector<std::pair<long long, std::string>> keys;
    while (q.Fetch()) {
      q.Text(1);
      q.Text(2);
      q.Text(3);
      std::string column = q.Text(4);
      long long seq = q.Int(5);
      primary_name = q.Text(6);
      keys.emplace_back(seq, column);
    }
    // Sorting by KEY_SEQ puts the key columns in key order. primary_name keeps the value from the
    // last row.
    std::sort(keys.begin(), keys.end());
    for (const auto& [seq, column] : keys) primary.push_back(column);
  }
  std::vector<TIndexInfo> indexes;
  {
    TCatalogStatement q(dbc_);
    q.Check(SQLStatistics(q.Handle(), nullptr, 0, Pattern(schema), Length(schema), Chars(table),
                          static_cast<SQLSMALLINT>(table.size()), SQL_INDEX_ALL, SQL_QUICK),
            "SQLStatistics");
    std::map<std::string, size_t> by_name;
    while (q.Fetch()) {
      q.Text(1);
      q.Text(2);
      q.Text(3);
      long long non_unique = q.Int(4);
      q.Text(5);
      std::string index = q.Text(6);
      long long type = q.Int(7);
      q.Int(8);
      std::string column = q.Text(9);
      std::string order = q.Text(10);
      // Table-statistics rows and rows without an index name are skipped.
      if (type == SQL_TABLE_STAT || index.empty()) continue;
      auto it = by_name.find(index);
      if (it == by_name.end()) {
        // Indexes are grouped by name in first-seen order, and each row appends one column.
        // Uniqueness comes from the first row.
        it = by_name.emplace(index, indexes.size()).first;
        TIndexInfo i;
        i.name = index;
        i.unique = non_unique == SQL_FALSE;
        indexes.push_back(std::move(i));
      }
      indexes[it->second].fields.push_back(column);
      indexes[it->second].descending.push_back(order == "D");
    }
  }
  bool primary_found = false;
  // The first unique index whose name or exact field list matches the primary key becomes the
  // primary.
  for (TIndexInfo& index : indexes)
    if (!primary.empty() && !primary_found && index.unique &&
        (index.name == primary_name || index.fields == primary)) {
      index.primary = primary_found = true;
    }
  // If no index matches, a primary index is added with all its fields ascending.
  if (!primary.empty() && !primary_found) {
    TIndexInfo index;
    index.name = primary_name;
    index.primary = index.unique = true;
    index.fields = primary;
    index.descending.assign(primary.size(), false);
    indexes.push_back(std::move(index));
  }
  // Primary indexes move to the front; the stable partition keeps the others in their order.
  std::stable_partition(indexes.begin(), indexes.end(),
                        [](const TIndexInfo& i) { return i.primary; });
  info.indexes = std::move(indexes);
  return info;
}

void TOdbcConnection::MarkAutoIncrement(TTableInfo& info) {
  // The catalog does not tell; the description of a query on the table does.
  TCatalogStatement q(dbc_);
  // The condition returns no rows; only the result's column description is used.
  std::string sql = "SELECT * FROM " + QuoteName(info.name) + " WHERE 1 = 0";
  q.Check(SQLPrepare(q.Handle(), Chars(sql), static_cast<SQLINTEGER>(sql.size())), "SQLPrepare");
  SQLSMALLINT count = 0;
  q.Check(SQLNumResultCols(q.Handle(), &count), "SQLNumResultCols");
  // A column count that differs from the description would misalign positions, so nothing is
  // marked.
  if (count != static_cast<SQLSMALLINT>(info.columns.size())) return;
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLLEN automatic = SQL_FALSE;
    if (!SQL_SUCCEEDED(SQLColAttribute(q.Handle(), static_cast<SQLUSMALLINT>(i),
                                       SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr,
                                       &automatic)))
      continue;
    TColumn& c = info.columns[i - 1];
    // Only integer columns that the source reports as auto-unique become ftAutoInc.
    if (automatic == SQL_TRUE &&
        (c.type == ftInteger || c.type == ftSmallint || c.type == ftLargeint))
      c.type = ftAutoInc;
  }
}

std::optional<TPropValue> TOdbcConnection::Property(std::uint32_t prop) {
  // The version text is the DBMS name and version separated by a space. Every other property is
  // left unanswered.
  if (prop == dbSERVERVERSIONTEXT) return Info(SQL_DBMS_NAME) + " " + Info(SQL_DBMS_VER);
  return std::nullopt;
}

}  // namespace zde::odbc
