// PgInternal: the classes of the POSTGRESQL driver shared by its sources: connection,
// statement, cursor, the type mapping, the owning handle of a libpq result and the one function
// that builds its errors.
//
// One libpq connection runs one command at a time. A cursor reads its rows in single-row mode
// straight from the connection; before the connection runs anything else, the cursor still
// reading is detached: it buffers its remaining rows (Detach), so both stay correct.
//
// A connection whose link to the server broke stays broken: every call raises
// DBIERR_CONNECTIONLOST with the server's (or libpq's) message, and Connected() is false, so that
// the database reconnects when it is opened next.
#pragma once

#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "zde/Driver.h"

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace zde::pg {

using PGconn = pg_conn;
using PGresult = pg_result;
using PGcancel = pg_cancel;

class TPgConnection;

// Frees a libpq result (PQclear).
struct TPgResultFree {
  void operator()(PGresult* result) const;
};
// A libpq result, cleared when its owner lets go of it.
using TPgResult = std::unique_ptr<PGresult, TPgResultFree>;

// What the connection was doing when a call failed.
enum class TPgStage {
  kConnecting,  // logging in: a failure is DBIERR_CONNECTFAILED
  kConnected,   // running commands: a broken link is DBIERR_CONNECTIONLOST
};

// Raises the engine error for a failed result (or, without one, the connection's error).
[[noreturn]] void RaisePg(PGconn* conn, const PGresult* result,
                          TPgStage stage = TPgStage::kConnected);

// The driver's table, field and index types (PgMetadata.cpp).
std::vector<TMetaTableType> PgTableTypes();
std::vector<TMetaFieldType> PgFieldTypes();
std::vector<TMetaIndexType> PgIndexTypes();

// The logical column of a PostgreSQL type (oid) and type modifier.
TColumn ColumnOfType(const std::string& name, unsigned oid, int typmod);

// How a column's text is turned into a cell.
enum class TDecode : unsigned char {
  kText,
  kInt,
  kFloat,
  kBool,
  kBytes,
  kDate,
  kTime,
  kDateTime,
  kMoney
};
TDecode DecodeOf(TFieldType type, unsigned oid);
void DecodeCell(TDecode how, const char* text, int length, TValue& cell);

class TPgCursor : public TCursor {
 public:
  // first is the first single-row result, already read.
  TPgCursor(TPgConnection& connection, TPgResult first, bool streaming, bool cancelable);
  ~TPgCursor() override;
  const std::vector<TColumn>& Columns() const override { return columns_; }
  bool Fetch(TRow& row) override;
  // Reads the rest of the rows from the connection into the cursor.
  void Detach();

 private:
  // Reads the next result from the connection while streaming; null at the end.
  TPgResult ReadNext();
  void Finish(bool discard);

  TPgConnection& connection_;
  std::vector<TColumn> columns_;
  std::vector<TDecode> decode_;
  std::deque<TPgResult> pending_;  // results read but not handed out; null marks error_
  bool streaming_;                 // rows still arrive on the connection
  bool cancelable_;                // a plain query: it can be cancelled when left unread
  std::exception_ptr error_;       // the failure met while detaching, raised after the rows
};

class TPgStatement : public TStatement {
 public:
  TPgStatement(TPgConnection& connection, const std::string& sql);
  ~TPgStatement() override;
  int ParamCount() const override { return static_cast<int>(values_.size()); }
  void Bind(int index, const TValue& value, TFieldType hint) override;
  std::vector<TColumn> DescribeResult() override;
  std::unique_ptr<TCursor> Execute() override;
  std::int64_t RowsAffected() const override { return rows_affected_; }

 private:
  TPgConnection& connection_;
  std::string name_;                     // server-side name of the prepared statement
  std::vector<std::string> values_;      // parameter texts (or bytes)
  std::vector<bool> nulls_;              // parameter is null
  std::vector<int> formats_;             // 0 text, 1 binary
  std::vector<TColumn> result_columns_;  // from the server's description
  std::vector<unsigned> base_oids_;      // per result column: its table's oid, 0 when none
  std::vector<int> base_attnums_;        // per result column: its column number there
  bool bases_named_ = false;             // base_table and base_column are filled in
  bool cancelable_;                      // SELECT, VALUES or TABLE
  std::int64_t rows_affected_ = -1;
};

class TPgConnection : public TConnection {
 public:
  explicit TPgConnection(const TNameValues& params);
  ~TPgConnection() override;
  std::unique_ptr<TStatement> Prepare(const std::string& sql) override;
  std::string Placeholder(int index) const override { return "$" + std::to_string(index); }
  std::string QuoteName(std::string_view name) const override;
  void StartTransaction(TIsolation isolation) override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() override;
  bool Connected() const override;
  std::string UserName() override;
  std::vector<std::string> TableNames(bool system_tables) override;
  TTableInfo DescribeTable(const std::string& name) override;
  std::string RowIdColumn() const override { return "ctid"; }
  void FlushSchemaCache(const std::string&) override {}
  std::optional<TPropValue> Property(std::uint32_t prop) override;
  // Sends the statement unprepared; in a transaction of its own, BEGIN, the statement, COMMIT
  // and a sync travel together and one answer comes back.
  std::optional<std::int64_t> ExecuteDirect(const std::string& sql,
                                            std::optional<TIsolation> own_transaction) override;

  // Metadata (PgMetadata.cpp).
  std::vector<TMetaTable> MetaTables(bool system_tables) override;
  std::vector<TMetaProcedure> MetaProcedures(bool system_procedures) override;
  std::vector<TMetaProcParam> MetaProcParams(const std::string& procedure, int overload) override;
  std::vector<TMetaCheck> MetaChecks(const std::string& table, const std::string&) override;
  std::vector<TMetaForeignKey> MetaForeignKeys(const std::string& table,
                                               const std::string&) override;
  std::vector<TMetaSecurity> MetaSecurity(const std::string& table, const std::string&) override;
  std::vector<TMetaFamilyMember> MetaFamily(const std::string& table, const std::string&) override;
  // Sends the server a cancel request for this connection's backend.
  bool Cancel() override;

  PGconn* Handle() const { return conn_; }
  // Makes the connection free for a new command: the streaming cursor buffers its rows.
  void Detach();
  void SetStreaming(TPgCursor* cursor) { streaming_ = cursor; }
  TPgCursor* Streaming() const { return streaming_; }
  std::string NextStatementName();
  // Runs a command without parameters and raises on failure.
  void Exec(const std::string& sql);
  // Runs a catalog query with text parameters and raises on failure.
  TPgResult Query(const std::string& sql, const std::vector<std::string>& params);

 private:
  // Ends a transaction that a failed direct statement left open.
  void RollBackLeftover();

  PGconn* conn_ = nullptr;
  // What a cancel request needs, made once after log-in: unlike the connection, it may be used
  // from another thread while the connection runs a command.
  PGcancel* cancel_ = nullptr;
  TPgCursor* streaming_ = nullptr;  // the cursor reading from the connection, if any
  unsigned statement_counter_ = 0;
  bool in_transaction_ = false;  // last known transaction state
};

}  // namespace zde::pg
