// SqliteInternal: the classes of the SQLITE driver shared by its sources: connection,
// statement, cursor, the type mapping and the one function that builds its errors.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "zde/Driver.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zde::sqlite {

// The driver's table, field and index types (SqliteMetadata.cpp).
std::vector<TMetaTableType> SqliteTableTypes();
std::vector<TMetaFieldType> SqliteFieldTypes();
std::vector<TMetaIndexType> SqliteIndexTypes();

// Raises the engine error for result code rc of db, classified by its extended code.
[[noreturn]] void RaiseSqlite(sqlite3* db, int rc, const std::string& context = std::string());

// The logical column of a declared SQL type ("VARCHAR(20)", "INTEGER", "" ...).
TColumn ColumnOfDeclType(const std::string& name, const std::string& decl_type);

// A statement stepped to its end inside the driver, for catalog reads.
class TLocalQuery {
 public:
  TLocalQuery(sqlite3* db, const char* sql);
  TLocalQuery(const TLocalQuery&) = delete;
  TLocalQuery& operator=(const TLocalQuery&) = delete;
  ~TLocalQuery();
  void BindText(int index, const std::string& text);
  // The next row; false at the end.
  bool Step();
  std::string Text(int col) const;
  int Int(int col) const;
  bool IsNull(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The cancel request of a connection. The connection's progress handler stops the step that runs
// when a request comes; a request that finds no step running is dropped when the next step
// starts, so that it never stops a later statement. (sqlite3_interrupt would also stop every
// statement begun before all statements of the connection are reset: with a cursor of another
// statement still open, each statement after it.)
struct TCancelRequest {
  std::atomic<bool> stepping{false};   // a step of a statement runs
  std::atomic<bool> requested{false};  // Cancel asked to stop it
};

// sqlite3_step, stopped with SQLITE_INTERRUPT by a cancel request that comes meanwhile.
int StepCancellable(sqlite3_stmt* stmt, TCancelRequest& cancel);

// A prepared statement and the execution it belongs to; shared by a statement and the cursors
// it returned, so that a cursor can tell when its statement has moved on.
struct TStmtState {
  sqlite3* db = nullptr;             // the connection, not owned
  TCancelRequest* cancel = nullptr;  // the connection's cancel request, not owned
  sqlite3_stmt* stmt = nullptr;      // owned, finalized on destruction
  unsigned generation = 0;           // execution counter; a cursor keeps the one it belongs to
  ~TStmtState();
};

class TSqliteCursor : public TCursor {
 public:
  TSqliteCursor(std::shared_ptr<TStmtState> state, std::vector<TColumn> columns, bool has_row);
  const std::vector<TColumn>& Columns() const override { return columns_; }
  bool Fetch(TRow& row) override;
  bool FetchBuffered(TRow& row, TRowSink& sink) override;

 private:
  // Steps to the next row unless one is waiting; false at the end or when the statement moved on.
  bool Step();
  // Reads the row the statement stands on into row and, when kBuffered, writes each cell to sink
  // as well, straight from the statement's values.
  template <bool kBuffered>
  void ReadRow(TRow& row, TRowSink* sink);

  std::shared_ptr<TStmtState> state_;
  std::vector<TColumn> columns_;
  std::vector<char> date_column_;  // per column: non-zero when its values are read as dates
  unsigned generation_;            // the execution this cursor reads
  bool has_row_;                   // a row was stepped to and not handed out yet
  bool done_ = false;              // the statement reported its end
};

class TSqliteStatement : public TStatement {
 public:
  TSqliteStatement(sqlite3* db, TCancelRequest& cancel, const std::string& sql);
  int ParamCount() const override;
  void Bind(int index, const TValue& value, TFieldType hint) override;
  std::vector<TColumn> DescribeResult() override;
  std::unique_ptr<TCursor> Execute() override;
  std::int64_t RowsAffected() const override { return rows_affected_; }

 private:
  std::shared_ptr<TStmtState> state_;
  bool counts_rows_;  // an INSERT, UPDATE, DELETE or REPLACE
  std::int64_t rows_affected_ = -1;
};

class TSqliteConnection : public TConnection {
 public:
  explicit TSqliteConnection(const TNameValues& params);
  ~TSqliteConnection() override;
  std::unique_ptr<TStatement> Prepare(const std::string& sql) override;
  std::string Placeholder(int index) const override { return "?" + std::to_string(index); }
  std::string QuoteName(std::string_view name) const override;
  void StartTransaction(TIsolation isolation) override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() override;
  std::string UserName() override { return std::string(); }
  std::vector<std::string> TableNames(bool system_tables) override;
  TTableInfo DescribeTable(const std::string& name) override;
  std::string RowIdColumn() const override { return "rowid"; }
  void FlushSchemaCache(const std::string&) override {}
  std::optional<TPropValue> Property(std::uint32_t prop) override;
  // Metadata (SqliteMetadata.cpp). SQLite keeps no procedures and no rights.
  std::vector<TMetaTable> MetaTables(bool system_tables) override;
  std::vector<TMetaProcedure> MetaProcedures(bool) override { return {}; }
  std::vector<TMetaProcParam> MetaProcParams(const std::string& procedure, int) override;
  std::vector<TMetaCheck> MetaChecks(const std::string& table, const std::string&) override;
  std::vector<TMetaForeignKey> MetaForeignKeys(const std::string& table,
                                               const std::string&) override;
  std::vector<TMetaSecurity> MetaSecurity(const std::string& table, const std::string&) override;
  std::vector<TMetaFamilyMember> MetaFamily(const std::string& table, const std::string&) override;
  // Stops the step running on the connection (see TCancelRequest).
  bool Cancel() override;
  sqlite3* Handle() const { return db_; }

 private:
  void Exec(const char* sql);

  sqlite3* db_ = nullptr;
  TCancelRequest cancel_;  // read by the progress handler of db_
};

}  // namespace zde::sqlite
