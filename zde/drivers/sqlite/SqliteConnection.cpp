// SQLITE connections: opening the file, transactions and table descriptions.
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zde/DbiErrors.h"
#include "zde/SqlNames.h"
#include "zde/drivers/sqlite/SqliteInternal.h"

namespace zde::sqlite {
namespace {

// Virtual machine instructions between two looks at the cancel request.
constexpr int kCancelCheckInterval = 1000;

// Progress handler. A nonzero return makes SQLite interrupt the running statement. It stops work
// only while StepCancellable is stepping, so Exec and TLocalQuery work is never interrupted by a
// pending request.
int StopWhenCancelled(void* request) {
  auto* cancel = static_cast<TCancelRequest*>(request);
  return cancel->stepping && cancel->requested ? 1 : 0;
}

}  // namespace

// The request flag is cleared before stepping, so a Cancel made before this call is discarded. The
// raw result code is returned unchecked, and an interrupted step shows up as SQLITE_INTERRUPT.
int StepCancellable(sqlite3_stmt* stmt, TCancelRequest& cancel) {
  cancel.requested = false;
  cancel.stepping = true;
  int rc = sqlite3_step(stmt);
  cancel.stepping = false;
  return rc;
}

TLocalQuery::TLocalQuery(sqlite3* db, const char* sql) : db_(db) {
  // Length -1 makes SQLite read the SQL up to its terminating NUL. A failed prepare raises at
  // once.
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  if (rc != SQLITE_OK) RaiseSqlite(db, rc);
}

TLocalQuery::~TLocalQuery() {
  sqlite3_finalize(stmt_);
}

void TLocalQuery::BindText(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go away before Step.
  sqlite3_bind_text(stmt_, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Returns true for each row and false once the results are done. Any other code raises.
bool TLocalQuery::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) RaiseSqlite(db_, rc);
  return false;
}

std::string TLocalQuery::Text(int col) const {
  const unsigned char* t = sqlite3_column_text(stmt_, col);
  // A NULL column reads as an empty string; IsNull tells the two apart.
  return t ? reinterpret_cast<const char*>(t) : "";
}

int TLocalQuery::Int(int col) const {
  return sqlite3_column_int(stmt_, col);
}

bool TLocalQuery::IsNull(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

TSqliteConnection::TSqliteConnection(const TNameValues& params) {
  std::string path = params.Get("PATH");
  if (path.empty()) RaiseEngine(DBIERR_INVALIDPARAM, "The SQLITE database has no PATH");
  // The mode is compared after upper-casing, so "read only" and "READ ONLY" both select read-only.
  std::string mode = AsciiUpperCase(params.Get("OPEN MODE", "READ/WRITE"));
  // NOMUTEX means SQLite does not serialize calls on this connection, so it must not be used from
  // two threads at once.
  int flags = SQLITE_OPEN_NOMUTEX;
  if (mode == "READ ONLY")
    flags |= SQLITE_OPEN_READONLY;
  else if (mode == "CREATE")
    flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  else if (mode == "READ/WRITE")
    flags |= SQLITE_OPEN_READWRITE;
  else
    RaiseEngine(DBIERR_INVALIDPARAM, "Invalid OPEN MODE \"" + params.Get("OPEN MODE") +
                                         "\": use READ/WRITE, READ ONLY or CREATE");
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string context = "Cannot open the database file " + path;
    // RaiseSqlite runs while db_ is still open so it can read the error from the handle. The catch
    // then closes the handle, because a constructor that throws never reaches the destructor.
    try {
      RaiseSqlite(db_, rc, context);
    } catch (...) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw;
    }
  }
  sqlite3_extended_result_codes(db_, 1);
  // Every 1000 virtual machine instructions, SQLite calls StopWhenCancelled with this connection's
  // cancel_ state.
  sqlite3_progress_handler(db_, kCancelCheckInterval, StopWhenCancelled, &cancel_);
  // Waits up to BUSY TIMEOUT milliseconds (default 5000) for another connection's lock before the
  // call fails as busy.
  int timeout = static_cast<int>(params.GetInt("BUSY TIMEOUT", 5000));
  sqlite3_busy_timeout(db_, timeout);
  try {
    // Reading the schema now turns a file that is no database into an error at connect.
    Exec("SELECT count(*) FROM sqlite_master");
    // Any value other than TRUE, in any case, leaves foreign key enforcement off.
    if (AsciiUpperCase(params.Get("FOREIGN KEYS", "TRUE")) == "TRUE")
      Exec("PRAGMA foreign_keys=ON");
  } catch (...) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

TSqliteConnection::~TSqliteConnection() {
  sqlite3_close_v2(db_);
}

void TSqliteConnection::Exec(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  // The error text is freed unread; RaiseSqlite reads the error from db_ instead.
  sqlite3_free(message);
  if (rc != SQLITE_OK) RaiseSqlite(db_, rc);
}

std::unique_ptr<TStatement> TSqliteConnection::Prepare(const std::string& sql) {
  // Each statement shares cancel_, which lets Cancel reach it.
  return std::make_unique<TSqliteStatement>(db_, cancel_, sql);
}

std::string TSqliteConnection::QuoteName(std::string_view name) const {
  return QuoteSqlName(name);
}

// The isolation level is ignored. A second BEGIN inside an open transaction is refused before
// SQLite sees it.
void TSqliteConnection::StartTransaction(TIsolation) {
  if (InTransaction()) RaiseEngine(DBIERR_ACTIVETRAN);
  Exec("BEGIN");
}

void TSqliteConnection::Commit() {
  if (!InTransaction()) RaiseEngine(DBIERR_NOACTIVETRAN);
  Exec("COMMIT");
}

void TSqliteConnection::Rollback() {
  if (!InTransaction()) RaiseEngine(DBIERR_NOACTIVETRAN);
  Exec("ROLLBACK");
}

// Only sets a flag. It takes effect at the next progress check inside a StepCancellable call. It
// always reports true.
bool TSqliteConnection::Cancel() {
  cancel_.requested = true;
  return true;
}

bool TSqliteConnection::InTransaction() {
  // Autocommit off means a BEGIN is open.
  return sqlite3_get_autocommit(db_) == 0;
}

std::vector<std::string> TSqliteConnection::TableNames(bool system_tables) {
  std::vector<std::string> names;
  TLocalQuery q(db_,
                "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                "UNION ALL SELECT 'sqlite_master' ORDER BY 1");
  while (q.Step()) {
    std::string name = q.Text(0);
    // Names starting with SQLITE_ in any case, sqlite_master among them, are dropped unless system
    // tables are asked for.
    if (system_tables || AsciiUpperCase(name).rfind("SQLITE_", 0) != 0)
      names.push_back(SqlNamePart(name));
  }
  return names;
}

// Example: "aux.Orders" looks in attached schema aux, and "Orders" looks in main. Three or more
// parts count as a missing table.
TTableInfo TSqliteConnection::DescribeTable(const std::string& name) {
  // A name is a table, or a schema (an attached database) and a table, read by the rule of
  // dotted SQL names.
  std::vector<std::string> parts = SplitSqlName(name);
  if (parts.empty() || parts.size() > 2)
    RaiseEngine(DBIERR_TABLENOTFOUND, "Table does not exist: " + name);
  bool qualified = parts.size() == 2;
  std::string schema = qualified ? parts[0] : std::string("main");
  std::string table = parts.back();
  TTableInfo info;
  {
    // The schema is quoted into the SQL while the table name is bound. Matching is
    // case-insensitive, and the stored spelling then replaces the given one, so "orders" finds and
    // reports "Orders".
    std::string sql = "SELECT type, name FROM " + QuoteName(SqlNamePart(schema)) +
                      ".sqlite_master WHERE type IN ('table','view') AND name = ?1 "
                      "COLLATE NOCASE";
    TLocalQuery q(db_, sql.c_str());
    q.BindText(1, table);
    if (!q.Step()) RaiseEngine(DBIERR_TABLENOTFOUND, "Table does not exist: " + name);
    info.table_type = AsciiUpperCase(q.Text(0));
    table = q.Text(1);
    info.name = qualified ? SqlNamePart(schema) + "." + SqlNamePart(table) : SqlNamePart(table);
  }
  std::vector<std::pair<int, std::string>> pk;
  {
    TLocalQuery q(db_,
                  "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1, ?2) ORDER BY cid");
    q.BindText(1, table);
    q.BindText(2, schema);
    while (q.Step()) {
      TColumn c = ColumnOfDeclType(q.Text(0), q.Text(1));
      c.required = q.Int(2) != 0;
      // pk is the column's 1-based place in the primary key and 0 for other columns.
      if (q.Int(3) > 0) pk.emplace_back(q.Int(3), c.name);
      info.columns.push_back(std::move(c));
    }
  }
  // Sorting by key position puts composite key columns in key order, not table order.
  std::sort(pk.begin(), pk.end());
  // Only a one-column key whose declared type is exactly INTEGER becomes ftAutoInc; INT or BIGINT
  // keep the type ColumnOfDeclType gave.
  if (pk.size() == 1) {
    for (TColumn& c : info.columns)
      if (c.name == pk[0].second && AsciiUpperCase(c.type_name) == "INTEGER") {
        c.type = ftAutoInc;
        c.required = true;
      }
  }
  std::vector<TIndexInfo> indexes;
  {
    TLocalQuery q(db_,
                  "SELECT name, \"unique\", origin FROM pragma_index_list(?1, ?2) ORDER BY seq");
    q.BindText(1, table);
    q.BindText(2, schema);
    while (q.Step()) {
      TIndexInfo index;
      index.name = q.Text(0);
      index.unique = q.Int(1) != 0;
      // Origin "pk" marks the index SQLite built for the primary key.
      index.primary = q.Text(2) == "pk";
      indexes.push_back(std::move(index));
    }
  }
  for (TIndexInfo& index : indexes) {
    TLocalQuery q(db_,
                  "SELECT name, \"desc\", coll FROM pragma_index_xinfo(?1, ?2) WHERE key = 1 "
                  "ORDER BY seqno");
    q.BindText(1, index.name);
    q.BindText(2, schema);
    bool nocase = true;
    while (q.Step()) {
      index.fields.push_back(q.Text(0));
      index.descending.push_back(q.Int(1) != 0);
      if (AsciiUpperCase(q.Text(2)) != "NOCASE") nocase = false;
    }
    // An index is case-insensitive only if it has columns and every one of them uses NOCASE.
    index.case_insensitive = nocase && !index.fields.empty();
  }
  bool has_pk_index = false;
  for (const TIndexInfo& index : indexes) has_pk_index = has_pk_index || index.primary;
  // When a key exists but has no index of its own, an unnamed ascending primary index is made from
  // the key columns in key order, and it goes first.
  if (!pk.empty() && !has_pk_index) {
    TIndexInfo primary;
    primary.primary = primary.unique = true;
    for (const auto& [pos, column] : pk) {
      primary.fields.push_back(column);
      primary.descending.push_back(false);
    }
    info.indexes.push_back(std::move(primary));
  }
  // A stable partition moves the primary index to the front and keeps the others in SQLite's
  // order: [a, pk, b] becomes [pk, a, b].
  std::stable_partition(indexes.begin(), indexes.end(),
                        [](const TIndexInfo& i) { return i.primary; });
  for (TIndexInfo& index : indexes) info.indexes.push_back(std::move(index));
  return info;
}

std::optional<TPropValue> TSqliteConnection::Property(std::uint32_t prop) {
  // Only the server version text is answered; every other property gives nullopt.
  if (prop == dbSERVERVERSIONTEXT) return std::string("SQLite ") + sqlite3_libversion();
  return std::nullopt;
}

}  // namespace zde::sqlite
