// OdbcInternal: the classes of the ODBC driver shared by its sources: the driver manager's
// environment, connection, statement, cursor, the type mapping and the one function that builds
// its errors. ODBC handles appear here as void* (what SQLHANDLE is); the vendor headers stay in
// the sources.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zde/Driver.h"

namespace zde::odbc {

using THandle = void*;

// Handle kinds, as SQLGetDiagRec takes them (SQL_HANDLE_ENV ... SQL_HANDLE_STMT).
enum class THandleKind : short { kEnv = 1, kDbc = 2, kStmt = 3 };

// The driver manager's environment of the process (ODBC 3), made on first use, never freed.
THandle Environment();

// Raises the engine error for a failed call: every diagnostic record of the handle becomes an
// entry with its native code, SQLSTATE and message. connecting makes a lost link
// DBIERR_CONNECTFAILED rather than DBIERR_CONNECTIONLOST.
[[noreturn]] void RaiseOdbc(THandleKind kind, THandle handle, short rc,
                            const std::string& context = std::string(), bool connecting = false);
// Whether the driver reports the connection's link dead.
bool ConnectionDead(THandle dbc);
// Inside a catch block of an engine error: raises it again, with DBIERR_CONNECTIONLOST on top
// when the connection's link died.
[[noreturn]] void RethrowOnConnection(THandle dbc);

// Raises through RaiseOdbc unless rc is SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
void CheckOdbc(THandleKind kind, THandle handle, short rc, const std::string& context = {});

// The logical column of an ODBC SQL type with its size and decimal digits.
TColumn ColumnOfSqlType(const std::string& name, int sql_type, const std::string& type_name,
                        long long size, int digits);
// The driver's field types: the ODBC SQL types.
std::vector<TMetaFieldType> OdbcFieldTypes();

// The statement handle of a connection that is inside SQLExecute or SQLFetch, for a cancel
// from another thread; shared by the connection and its statements.
struct TRunning {
  std::mutex mutex;        // held while stmt changes and while a cancel uses it
  THandle stmt = nullptr;  // the handle running now, null when none
};

// Marks a statement handle as running while it lives.
class TRunningCall {
 public:
  TRunningCall(TRunning& running, THandle stmt);
  TRunningCall(const TRunningCall&) = delete;
  TRunningCall& operator=(const TRunningCall&) = delete;
  ~TRunningCall();

 private:
  TRunning& running_;
};

// A statement handle with its execution counter, shared by a statement and its cursors, so
// that a cursor can tell when its statement has moved on.
struct TStmtState {
  THandle dbc = nullptr;              // the connection, not owned
  std::shared_ptr<TRunning> running;  // the connection's running call
  THandle stmt = nullptr;             // owned, freed on destruction
  unsigned generation = 0;            // execution counter
  ~TStmtState();
};

// A statement run inside the driver for catalog calls, freed when it goes.
class TCatalogStatement {
 public:
  explicit TCatalogStatement(THandle dbc);
  TCatalogStatement(const TCatalogStatement&) = delete;
  TCatalogStatement& operator=(const TCatalogStatement&) = delete;
  ~TCatalogStatement();
  THandle Handle() const { return stmt_; }
  // Raises for a failed catalog call.
  void Check(short rc, const std::string& context);
  // The next row; false at the end.
  bool Fetch();
  // A column of the current row as text; empty for NULL.
  std::string Text(int column);
  // A column as a number; fallback for NULL. Columns of a row are read in ascending order.
  long long Int(int column, long long fallback = 0);

 private:
  THandle stmt_ = nullptr;
};

class TOdbcCursor : public TCursor {
 public:
  TOdbcCursor(std::shared_ptr<TStmtState> state, std::vector<TColumn> columns);
  const std::vector<TColumn>& Columns() const override { return columns_; }
  bool Fetch(TRow& row) override;

 private:
  bool FetchRow(TRow& row);

  std::shared_ptr<TStmtState> state_;
  std::vector<TColumn> columns_;
  std::vector<int> sql_types_;  // per column: its ODBC SQL type, which picks the read
  unsigned generation_;         // the execution this cursor reads
  bool done_ = false;           // the statement reported its end
};

class TOdbcStatement : public TStatement {
 public:
  TOdbcStatement(THandle dbc, std::shared_ptr<TRunning> running, const std::string& sql);
  int ParamCount() const override { return param_count_; }
  void Bind(int index, const TValue& value, TFieldType hint) override;
  std::vector<TColumn> DescribeResult() override;
  std::unique_ptr<TCursor> Execute() override;
  std::int64_t RowsAffected() const override { return rows_affected_; }

 private:
  // One bound value, kept alive until the next execution.
  struct TBound {
    TValue value;                 // the value
    TFieldType hint = ftUnknown;  // the type the caller declared
    bool set = false;             // Bind was called
  };
  void BindAll();
  // Execute without the check of the connection's link.
  std::unique_ptr<TCursor> Run();

  std::shared_ptr<TStmtState> state_;
  std::vector<int> markers_;          // per "?" in the text sent: the parameter's number
  int param_count_ = 0;               // distinct parameters
  std::vector<TBound> values_;        // per parameter number - 1
  std::vector<std::string> buffers_;  // the bytes each marker's binding points at
  std::vector<long> indicators_;      // the length or NULL indicator of each marker
  std::int64_t rows_affected_ = -1;
};

class TOdbcConnection : public TConnection {
 public:
  explicit TOdbcConnection(const TNameValues& params);
  ~TOdbcConnection() override;
  std::unique_ptr<TStatement> Prepare(const std::string& sql) override;
  std::string Placeholder(int index) const override { return "?" + std::to_string(index); }
  std::string QuoteName(std::string_view name) const override;
  void StartTransaction(TIsolation isolation) override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() override { return in_transaction_; }
  // False once the driver reports the link to the data source dead.
  bool Connected() const override;
  std::string UserName() override;
  std::vector<std::string> TableNames(bool system_tables) override;
  TTableInfo DescribeTable(const std::string& name) override;
  std::string RowIdColumn() const override { return row_id_; }
  void FlushSchemaCache(const std::string&) override {}
  std::optional<TPropValue> Property(std::uint32_t prop) override;
  // Metadata (OdbcMetadata.cpp).
  std::vector<TMetaTable> MetaTables(bool system_tables) override;
  std::vector<TMetaProcedure> MetaProcedures(bool system_procedures) override;
  std::vector<TMetaProcParam> MetaProcParams(const std::string& procedure, int overload) override;
  std::vector<TMetaCheck> MetaChecks(const std::string& table, const std::string&) override;
  std::vector<TMetaForeignKey> MetaForeignKeys(const std::string& table,
                                               const std::string&) override;
  std::vector<TMetaSecurity> MetaSecurity(const std::string& table, const std::string&) override;
  std::vector<TMetaFamilyMember> MetaFamily(const std::string& table, const std::string&) override;
  // Cancels the statement inside SQLExecute or SQLFetch (SQLCancel).
  bool Cancel() override;

  THandle Handle() const { return dbc_; }
  // The schema and table parts of a table name, the schema empty when not given.
  std::pair<std::string, std::string> SplitTable(const std::string& name) const;
  // A name as a catalog search pattern that matches only itself.
  std::string Escaped(const std::string& text) const;
  // The schema and name of the table as the catalog spells them, or raises
  // DBIERR_TABLENOTFOUND.
  std::pair<std::string, std::string> ResolveTable(const std::string& name);

 private:
  // A text of SQLGetInfo.
  std::string Info(unsigned short info);
  void EndTransaction(bool commit);
  // Makes the integer columns that the server numbers itself auto-increment ones.
  void MarkAutoIncrement(TTableInfo& info);

  THandle dbc_ = nullptr;
  std::string quote_;   // the identifier quote character, empty when none
  std::string escape_;  // the search pattern escape, empty when none
  std::string row_id_;  // the server's hidden row identifier, empty when not known
  bool in_transaction_ = false;
  std::shared_ptr<TRunning> running_ = std::make_shared<TRunning>();  // for Cancel
};

}  // namespace zde::odbc
