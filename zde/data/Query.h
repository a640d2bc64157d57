// Query: TQuery, a dataset over one SQL statement with ":name" parameters. Open runs the
// statement and reads its rows; a statement without rows makes Open raise ENoResultSet and
// leaves RowsAffected set; ExecSQL runs a statement that returns no rows. A statement that was
// not prepared and has no parameters to bind is run by ExecSQL in one exchange with the server
// where the driver allows it, with the same results and errors as the prepared path.
//
// The prepared statement belongs to the current SQL text: changing the text closes the query,
// drops the statement and parses the parameters again (keeping the values of names that stay).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/StringList.h"
#include "zde/data/Params.h"
#include "zde/data/ZDEDataSet.h"

namespace zde {
class TConnection;
class TDbiStatement;
}  // namespace zde

class TQuery : public TDBDataSet {
  KVL_CLASS(TQuery, TDBDataSet)
 public:
  TQuery();
  ~TQuery() override;

  TStringList& SQL() { return sql_; }
  std::string Text() const { return sql_.Text(); }
  TParams& Params() { return params_; }
  TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }
  int ParamCount() const { return params_.Count(); }
  // On (the default): ":name" tokens are parameters. Off: the text goes to the server as is.
  bool ParamCheck() const { return param_check_; }
  void SetParamCheck(bool value);
  // Asks for an editable result. The engine gives one when every column is read straight from
  // one table whose primary key is among them; otherwise the result is read-only, without
  // error. Changes are written to that table with bound values.
  bool RequestLive() const { return request_live_; }
  void SetRequestLive(bool value);

  void Prepare();
  void UnPrepare();
  bool Prepared() const { return statement_ != nullptr; }
  hDBIStmt StmtHandle() const;

  // Runs the statement; a result set it gives is discarded.
  void ExecSQL();
  // Runs the statement as ExecSQL does, in a transaction of its own at the database's
  // TransIsolation: committed when it succeeds, rolled back when it or the commit fails, and
  // the error passed on. The database must have no transaction open.
  void ExecSQLInOwnTransaction();
  // Rows changed by the last statement; -1 when none applies. Kept across SQL changes.
  std::int64_t RowsAffected() const { return rows_affected_; }

 protected:
  // Prepares the current text if needed, binds the parameters and runs it: the new cursor, or
  // null when the statement returned no rows.
  hDBICur CreateHandle() override;
  void DescribeSource() override;
  void CloseCursor() override;
  bool SourceCanModify() const override;
  // The SQL list's change handler.
  void QueryChanged();

 private:
  void BindParams();
  // Prepares the writer of a live result, when the statement's columns allow one.
  void PrepareLive();
  void PrepareStatement(bool automatic);
  // The text as the server gets it: parameters written as the connection's placeholders.
  std::string ServerSql(zde::TConnection& connection);
  // ExecSQL and ExecSQLInOwnTransaction.
  void RunExecSQL(bool own_transaction);
  // Runs the statement through the driver's direct path; false when it has to be prepared.
  bool ExecDirect(bool own_transaction);

  TStringList sql_;
  TParams params_;
  std::vector<std::string> param_order_;  // statement parameter n is param_order_[n - 1]
  bool param_check_ = true;
  bool request_live_ = false;
  zde::TDbiStatement* statement_ = nullptr;
  bool auto_prepared_ = false;  // prepared by an open or ExecSQL, not by Prepare
  std::int64_t rows_affected_ = -1;
};
