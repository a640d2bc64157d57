// RavelInternal: the classes of the RAVELSQL driver shared by its sources: connection, statement,
// cursor, the type mapping and the one function that builds its errors.
//
// Handles of the client library (attachment, transaction, statement, blob) are 32-bit numbers;
// the status vector is an array of pointer-sized integers. The vendor header is included only in
// the .cpp files, which check these sizes.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zde/Driver.h"

namespace zde::ravel {

// A handle of the client library; 0 when none.
using THandle = std::uint32_t;
// An element of the client library's status vector.
using TStatusWord = std::intptr_t;
// The status vector every client call fills in.
using TStatus = TStatusWord[20];

class TRavelConnection;
class TRavelCursor;

// Raises the engine error that the status vector describes.
[[noreturn]] void RaiseRavel(const TStatusWord* status, const std::string& context = std::string());
// Whether the status vector says that the database file does not exist.
bool FileMissing(const TStatusWord* status);
// Whether the status vector says that the link to the database is gone: the network failed, or
// the database or this attachment was shut down.
bool ConnectionLost(const TStatusWord* status);

// The folder for the embedded engine's lock files when its default one (/tmp/firebird) cannot be
// used: a folder another user created first is closed to this process. Empty when the default
// is usable; else "firebird" in the user's runtime folder, or ".cache/zde-firebird-lock" in the
// home folder without one.
std::string EmbeddedLockFolder(bool default_usable, const char* runtime_dir, const char* home);

// How a result column or a parameter is described by the server.
struct TSqlType {
  int sqltype = 0;         // the SQL_ type code without its null flag
  int subtype = 0;         // blob subtype, or the character set of a text
  int scale = 0;           // negative for exact numbers with a fraction
  int length = 0;          // bytes
  int precision = 0;       // digits of an exact number; 0 when not known
  int bytes_per_char = 1;  // of the character set of a text
};

// The driver's table, field and index types (RavelMetadata.cpp).
std::vector<TMetaTableType> RavelTableTypes();
std::vector<TMetaFieldType> RavelFieldTypes();
std::vector<TMetaIndexType> RavelIndexTypes();

// The logical column of a server type.
TColumn ColumnOfSqlType(const std::string& name, const TSqlType& type);
// The SQL_ type code of a type code of the RDB$FIELDS catalog.
int SqlTypeOfCatalogType(int field_type);

// A prepared statement and its open server cursor; shared by the statement and the cursors it
// returned, so that a cursor can tell when its statement has moved on.
struct TStmtState {
  TRavelConnection* connection = nullptr;  // not owned; outlives the state
  THandle stmt = 0;                        // owned, dropped on destruction
  THandle transaction = 0;                 // the transaction of the last execution
  bool cursor_open = false;                // a server cursor is open on stmt
  bool on_auto = false;            // the open cursor reads in the connection's own transaction
  unsigned generation = 0;         // execution counter; a cursor keeps the one it reads
  TRavelCursor* reader = nullptr;  // the cursor reading the open server cursor
  // Closes the server cursor, if open, and lets go of the transaction it kept.
  void CloseCursor();
  ~TStmtState();
};

// Output buffers of a statement: the described columns and one row's worth of memory.
struct TOutput {
  std::vector<char> sqlda;       // the XSQLDA, aligned storage
  std::vector<char> data;        // the values of the row
  std::vector<short> nulls;      // per column: -1 when null
  std::vector<TColumn> columns;  // logical columns
  std::vector<TSqlType> types;   // server types
};

class TRavelCursor : public TCursor {
 public:
  // A cursor over the open server cursor of state, or (state null) over rows read already.
  TRavelCursor(std::shared_ptr<TStmtState> state, std::shared_ptr<TOutput> output,
               std::deque<TRow> rows);
  ~TRavelCursor() override;
  const std::vector<TColumn>& Columns() const override { return output_->columns; }
  bool Fetch(TRow& row) override;
  // Reads the remaining rows from the server into the cursor and closes the server cursor.
  void Detach();

 private:
  bool FetchFromServer(TRow& row);

  std::shared_ptr<TStmtState> state_;  // null once the cursor reads only buffered rows
  std::shared_ptr<TOutput> output_;    // the statement's columns and row buffers
  std::deque<TRow> rows_;              // rows read but not handed out
  std::exception_ptr error_;           // the failure met while detaching, raised after the rows
  unsigned generation_;                // the execution this cursor reads
};

class TRavelStatement : public TStatement {
 public:
  TRavelStatement(TRavelConnection& connection, const std::string& sql);
  int ParamCount() const override { return static_cast<int>(values_.size()); }
  void Bind(int index, const TValue& value, TFieldType hint) override;
  std::vector<TColumn> DescribeResult() override { return output_->columns; }
  std::unique_ptr<TCursor> Execute() override;
  std::int64_t RowsAffected() const override { return rows_affected_; }

 private:
  // Rows changed by the last execution of an INSERT, UPDATE or DELETE; -1 for other statements.
  std::int64_t ReadRowsAffected();
  // Rows the last execution inserted, updated or deleted, whatever the statement.
  std::int64_t ChangedRows();

  TRavelConnection& connection_;
  std::shared_ptr<TStmtState> state_;  // the prepared statement, shared with its cursors
  std::shared_ptr<TOutput> output_;    // result columns and row buffers, shared with its cursors
  std::vector<TSqlType> param_types_;  // as described by the server
  std::vector<TValue> values_;         // bound values
  std::vector<TFieldType> hints_;      // the types the caller declared
  int statement_type_ = 0;             // isc_info_sql_stmt_ code
  bool searched_change_ = false;       // an UPDATE or DELETE, which may meet no row
  std::int64_t rows_affected_ = -1;
};

class TRavelConnection : public TConnection {
 public:
  explicit TRavelConnection(const TNameValues& params);
  ~TRavelConnection() override;
  std::unique_ptr<TStatement> Prepare(const std::string& sql) override;
  std::string Placeholder(int) const override { return "?"; }
  std::string QuoteName(std::string_view name) const override;
  void StartTransaction(TIsolation isolation) override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() override { return explicit_ != 0; }
  std::string UserName() override { return user_; }
  std::vector<std::string> TableNames(bool system_tables) override;
  TTableInfo DescribeTable(const std::string& name) override;
  std::string RowIdColumn() const override { return "RDB$DB_KEY"; }
  void FlushSchemaCache(const std::string&) override {}
  std::optional<TPropValue> Property(std::uint32_t prop) override;
  bool Connected() const override { return !lost_; }
  // Asks the engine to stop the request running on the attachment (fb_cancel_operation).
  bool Cancel() override;

  // Raises the error of a failed call on this connection; an error that says the link is gone
  // leaves the connection no longer Connected.
  [[noreturn]] void Fail(const TStatusWord* status);
  // Metadata (RavelMetadata.cpp).
  std::vector<TMetaTable> MetaTables(bool system_tables) override;
  std::vector<TMetaProcedure> MetaProcedures(bool system_procedures) override;
  std::vector<TMetaProcParam> MetaProcParams(const std::string& procedure, int overload) override;
  std::vector<TMetaCheck> MetaChecks(const std::string& table, const std::string&) override;
  std::vector<TMetaForeignKey> MetaForeignKeys(const std::string& table,
                                               const std::string&) override;
  std::vector<TMetaSecurity> MetaSecurity(const std::string& table, const std::string&) override;
  std::vector<TMetaFamilyMember> MetaFamily(const std::string& table, const std::string&) override;

  THandle* Database() { return &db_; }
  int Dialect() const { return dialect_; }
  // The transaction a statement runs in now: the engine's, else the connection's own one.
  THandle* StatementTransaction();
  bool InOwnTransaction() const { return explicit_ == 0 && catalog_ == 0; }
  // After a statement outside an engine transaction: commit what it changed.
  void AutoCommit();
  // A cursor of the connection's own transaction opened or closed.
  void AutoCursorOpened() { ++auto_cursors_; }
  void AutoCursorClosed();
  // Ends the connection's own transaction when no cursor reads in it; it holds no changes then.
  void ReleaseAuto();
  void AddState(TStmtState* state) { states_.push_back(state); }
  void RemoveState(TStmtState* state);
  // Bytes per character of a character set id.
  int BytesPerChar(int charset) const;

 private:
  // Runs a catalog query with text parameters and reads all its rows: in the engine's
  // transaction when there is one, else in a read-only transaction of its own, whose commit
  // writes nothing (a read-write one writes its state, and waits for the disk).
  std::vector<TRow> Query(const std::string& sql, const std::vector<std::string>& params);
  std::vector<TRow> ReadRows(const std::string& sql, const std::vector<std::string>& params);
  void EndTransaction(bool commit);
  void Close();

  THandle db_ = 0;
  THandle explicit_ = 0;               // the engine's transaction, 0 when none
  THandle catalog_ = 0;                // the read-only transaction of a catalog query, 0 when none
  THandle auto_ = 0;                   // the connection's own transaction, 0 when none
  int auto_cursors_ = 0;               // open cursors reading in auto_
  int dialect_ = 3;                    // SQL dialect of the statements
  bool lost_ = false;                  // a call reported the link to the database gone
  bool read_only_ = false;             // every transaction only reads
  std::string user_;                   // the user the server knows the connection by
  std::string version_;                // the engine's version ("3.0.11")
  std::vector<TStmtState*> states_;    // statements alive on the connection
  std::map<int, int> bytes_per_char_;  // per character set id
};

}  // namespace zde::ravel
