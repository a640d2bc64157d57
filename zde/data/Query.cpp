// Queries: preparing, binding, running and reading one statement.
#include "zde/data/Query.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>

#include "zde/Dbi.h"
#include "zde/DbiErrors.h"
#include "zde/EngineObjects.h"
#include "zde/LongCalls.h"
#include "zde/NameValues.h"
#include "zde/data/Database.h"
#include "zde/data/RowWriter.h"

KVL_CLASS_IMPL(TQuery)

TQuery::TQuery() {
  // Every edit to the list runs QueryChanged, which reparses the parameters and drops any prepared
  // statement.
  sql_.OnChange = [this](TStringList&) { QueryChanged(); };
}

TQuery::~TQuery() {
  try {
    // Errors from Close are swallowed so the destructor does not throw; the statement is still
    // freed afterwards.
    Close();
  } catch (...) {
  }
  UnPrepare();
}

void TQuery::SetParamCheck(bool value) {
  // An unchanged setting returns early and so keeps the open cursor and the prepared statement.
  if (value == param_check_) return;
  param_check_ = value;
  QueryChanged();
}

void TQuery::QueryChanged() {
  // The statement belongs to the old text, so the query closes and unprepares before the
  // parameters are rebuilt.
  if (Active()) Close();
  UnPrepare();
  TParams fresh;
  param_order_.clear();
  if (param_check_) {
    TParsedSql parsed = ParseSqlParams(sql_.Text());
    for (const std::string& name : parsed.names) fresh.CreateParam(ftUnknown, name, ptInput);
    param_order_ = parsed.names;
  }
  // Names that survive the edit take their old type and, when bound, their old value; vanished
  // names are dropped and new ones start unbound. When ParamCheck is off, no names are parsed and
  // the list ends up empty.
  fresh.AssignValues(params_);
  params_.Clear();
  for (int i = 0; i < fresh.Count(); ++i) {
    TParam& p = params_.CreateParam(fresh[i].DataType(), fresh[i].Name(), fresh[i].ParamType());
    // The value is copied only when bound, so a parameter that was cleared to null keeps binding
    // as null.
    if (fresh[i].Bound()) p.SetValue(fresh[i].Value());
  }
}

hDBIStmt TQuery::StmtHandle() const {
  return statement_;
}

void TQuery::PrepareStatement(bool automatic) {
  // An existing statement is reused as it stands, without reading the text again.
  if (statement_) return;
  std::string text = sql_.Text();
  // Text that is empty or whitespace only is rejected before the database or the server is
  // touched.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos)
    throw EDatabaseError("No SQL statement available");
  // The flag is set before preparing and reset when preparation fails, so on return it is set only
  // if the statement exists.
  SetDBFlag(dbfPrepared, true);
  try {
    TDatabase& db = *Database();
    zde::TConnection& connection = db.Connection();
    std::string sql = ServerSql(connection);
    statement_ = new zde::TDbiStatement(db.Engine(), connection.Prepare(sql));
    // Decides whether CloseCursor and RunExecSQL free the statement afterwards; a statement from
    // Prepare survives them.
    auto_prepared_ = automatic;
  } catch (...) {
    SetDBFlag(dbfPrepared, false);
    throw;
  }
}

std::string TQuery::ServerSql(zde::TConnection& connection) {
  std::string text = sql_.Text();
  // The line end that the list puts after its last line is no part of the statement: a server
  // that keeps a statement's text (SQLite keeps an index's up to its end) keeps it as written.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!param_check_) {
    // With checking off, nothing is bound, so a ":name" in the text reaches the server unchanged.
    param_order_.clear();
    return text;
  }
  TParsedSql parsed = ParseSqlParams(text);
  // Parameter n of the statement is param_order_[n - 1]: ":a, :b, :a" becomes Placeholder(1),
  // Placeholder(2), Placeholder(1), with two values bound.
  param_order_ = parsed.names;
  return parsed.Build([&](int n) { return connection.Placeholder(n); });
}

void TQuery::Prepare() {
  CheckInactive();
  PrepareStatement(false);
}

void TQuery::UnPrepare() {
  if (!statement_) return;
  hDBIStmt h = statement_;
  // The member is cleared first, and then the handle is freed through a local copy.
  statement_ = nullptr;
  DbiQFree(&h);
  auto_prepared_ = false;
  SetDBFlag(dbfPrepared, false);
}

void TQuery::BindParams() {
  zde::TStatement& st = *statement_->statement;
  for (size_t i = 0; i < param_order_.size(); ++i) {
    // Binding follows param_order_, so each distinct name is bound once, however often it occurs
    // in the text.
    TParam& p = params_.ParamByName(param_order_[i]);
    // An unassigned parameter raises before any value is sent; Clear counts as assigned.
    if (!p.Bound()) throw EDatabaseError("No value for parameter '" + p.Name() + "'");
    st.Bind(static_cast<int>(i) + 1, p.BindValue(), p.DataType());
  }
}

void TQuery::SetRequestLive(bool value) {
  CheckInactive();
  request_live_ = value;
}

namespace {

// Whether the statement reads one table: one FROM at the top level naming one table (with an
// optional alias), no join, no set operation. Result metadata alone cannot tell a self-join.
bool IsSingleTableSelect(const std::string& sql) {
  std::vector<std::string> words;  // top-level words and punctuation, upper case
  int depth = 0;
  for (size_t i = 0; i < sql.size();) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      size_t end = sql.find(c, i + 1);
      // A quoted item at the top level becomes the single word NAME, so its contents never match a
      // keyword.
      if (depth == 0) words.push_back("NAME");
      i = end == std::string::npos ? sql.size() : end + 1;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      size_t end = sql.find('\n', i);
      i = end == std::string::npos ? sql.size() : end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? sql.size() : end + 2;
    } else if (c == '(' || c == ')') {
      depth += c == '(' ? 1 : -1;
      // Only a closing parenthesis at depth 0 is recorded, so "FROM (SELECT ...) t" shows FROM
      // followed by "(", which the FROM check rejects.
      if (depth == 0 && c == ')') words.push_back("(");
      ++i;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' ||
               static_cast<unsigned char>(c) >= 0x80) {
      size_t start = i;
      while (i < sql.size() &&
             (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' || sql[i] == '.' ||
              sql[i] == '$' || static_cast<unsigned char>(sql[i]) >= 0x80))
        ++i;
      // '.' belongs to a word, so "schema.orders" counts as one word.
      if (depth == 0) words.push_back(AsciiUpperCase(sql.substr(start, i - start)));
    } else {
      // Among punctuation only top-level commas are kept, so "FROM a, b" is rejected.
      if (depth == 0 && c == ',') words.push_back(",");
      ++i;
    }
  }
  static const char* const kEnds[] = {"WHERE",  "GROUP",  "ORDER", "LIMIT", "HAVING",
                                      "WINDOW", "OFFSET", "FETCH", "FOR"};
  int froms = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // A set operation or a JOIN anywhere at the top level rules out a live result, even before
    // FROM.
    if (w == "UNION" || w == "INTERSECT" || w == "EXCEPT" || w == "JOIN") return false;
    if (w != "FROM") continue;
    ++froms;
    size_t n = 0;
    for (size_t j = i + 1; j < words.size(); ++j) {
      if (std::find(std::begin(kEnds), std::end(kEnds), words[j]) != std::end(kEnds)) break;
      if (words[j] == "," || words[j] == "(") return false;
      ++n;
    }
    // Allows 1 to 3 words: "t", "t x" or "t AS x"; for "FROM orders o WHERE ..." n is 2.
    if (n < 1 || n > 3) return false;
  }
  // FROMs inside parentheses are not counted, so a subquery in the select list does not block a
  // live result.
  return froms == 1;
}

zde::TIsolation IsolationOf(TTransIsolation level) {
  // Every other level, read committed included, maps to read committed.
  return level == tiDirtyRead        ? zde::TIsolation::kDirtyRead
         : level == tiRepeatableRead ? zde::TIsolation::kRepeatableRead
                                     : zde::TIsolation::kReadCommitted;
}

}  // namespace

void TQuery::PrepareLive() {
  // Any earlier writer is dropped first, so every early return below leaves the result read-only.
  SetRowWriter(nullptr);
  if (!IsSingleTableSelect(sql_.Text())) return;
  std::vector<zde::TColumn> columns = statement_->statement->DescribeResult();
  if (columns.empty() || columns[0].base_table.empty()) return;
  for (const zde::TColumn& c : columns)
    if (c.base_column.empty() || !EqualsIgnoreCase(c.base_table, columns[0].base_table)) return;
  const zde::TTableInfo* info;
  try {
    info = &Database()->Engine().TableInfo(columns[0].base_table);
  } catch (const EDBEngineError&) {
    // A table the engine cannot describe makes the result read-only, without error.
    return;
  }
  std::vector<zde::TRowWriter::TCell> cells;
  for (const zde::TColumn& c : columns) {
    TFieldType type = c.type;
    for (const zde::TColumn& t : info->columns)
      if (t.name == c.base_column) type = t.type;
    cells.push_back({c.base_column, type});
  }
  std::vector<int> keys;
  for (const zde::TIndexInfo& index : info->indexes) {
    if (!index.primary) continue;
    for (const std::string& f : index.fields) {
      int found = -1;
      for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].column == f) found = static_cast<int>(i);
      // Every field of the primary index must be among the selected columns, otherwise the result
      // is read-only.
      if (found < 0) return;
      keys.push_back(found);
    }
  }
  // A table without a primary index gives no writer.
  if (keys.empty()) return;
  SetRowWriter(std::make_unique<zde::TRowWriter>(Database()->Connection(), info->name,
                                                 std::move(cells), std::move(keys), "", -1));
}

bool TQuery::SourceCanModify() const {
  // A result is editable exactly when PrepareLive built a writer.
  return RowWriter() != nullptr;
}

hDBICur TQuery::CreateHandle() {
  zde::TConnection& connection = OpenedDatabase().Connection();
  // Preparing, binding, describing and executing all run as one long call on the connection.
  std::unique_ptr<zde::TCursor> cursor = zde::RunLongCall(connection, [this] {
    PrepareStatement(true);
    BindParams();
    // Described before the statement runs: a streaming cursor keeps the connection busy.
    if (request_live_) PrepareLive();
    zde::TStatement& st = *statement_->statement;
    std::unique_ptr<zde::TCursor> result = st.Execute();
    rows_affected_ = st.RowsAffected();
    return result;
  });
  // A statement that returns no rows gives no cursor handle.
  if (!cursor) return nullptr;
  auto* handle = new zde::TDbiCursor(statement_->db, std::move(cursor));
  handle->uni_directional = UniDirectional();
  return handle;
}

void TQuery::CloseCursor() {
  TDBDataSet::CloseCursor();
  // Only a statement prepared by the open is freed; one from Prepare stays for the next open.
  if (auto_prepared_) UnPrepare();
}

void TQuery::ExecSQL() {
  RunExecSQL(false);
}

void TQuery::ExecSQLInOwnTransaction() {
  RunExecSQL(true);
}

void TQuery::RunExecSQL(bool own_transaction) {
  CheckInactive();
  // The flag is cleared on both success and failure, below.
  SetDBFlag(dbfExecSQL, true);
  try {
    TDatabase& db = *Database();
    zde::RunLongCall(db.Connection(), [&] {
      // The direct path is tried first; preparation happens only when it declines.
      if (ExecDirect(own_transaction)) return;
      PrepareStatement(true);
      // The transaction starts after preparing, so a failure to prepare leaves no transaction
      // open.
      if (own_transaction) db.StartTransaction();
      try {
        BindParams();
        zde::TStatement& st = *statement_->statement;
        st.Execute();
        rows_affected_ = st.RowsAffected();
        if (own_transaction) db.Commit();
      } catch (...) {
        // The rollback happens only while a transaction is still open, and the original error is
        // rethrown.
        if (own_transaction && db.InTransaction()) db.Rollback();
        throw;
      }
    });
  } catch (...) {
    // An auto-prepared statement is freed whatever the outcome, so the next run reads the text
    // again.
    if (auto_prepared_) UnPrepare();
    SetDBFlag(dbfExecSQL, false);
    throw;
  }
  if (auto_prepared_) UnPrepare();
  SetDBFlag(dbfExecSQL, false);
}

bool TQuery::ExecDirect(bool own_transaction) {
  // Once a statement has been prepared, it is always run through the prepared path.
  if (statement_) return false;
  // Blank text takes the prepared path, where PrepareStatement raises "No SQL statement
  // available".
  if (sql_.Text().find_first_not_of(" \t\r\n") == std::string::npos) return false;
  TDatabase& db = *Database();
  zde::TConnection& connection = db.Connection();
  std::string sql = ServerSql(connection);
  // ServerSql also refreshes param_order_; any parameter forces the prepared path so that values
  // are bound.
  if (!param_order_.empty()) return false;
  std::optional<zde::TIsolation> isolation;
  if (own_transaction) isolation = IsolationOf(db.TransIsolation());
  std::optional<std::int64_t> rows = connection.ExecuteDirect(sql, isolation);
  // An empty result from the driver means it could not run the text directly.
  if (!rows) return false;
  rows_affected_ = *rows;
  return true;
}

void TQuery::DescribeSource() {
  // A statement prepared only to describe the result is freed afterwards, on success and on
  // failure alike.
  bool was_prepared = Prepared();
  PrepareStatement(true);
  std::vector<zde::TColumn> columns;
  try {
    columns = statement_->statement->DescribeResult();
  } catch (...) {
    if (!was_prepared) UnPrepare();
    throw;
  }
  if (!was_prepared) UnPrepare();
  TFieldDefs& defs = FieldDefs();
  defs.Clear();
  for (const zde::TColumn& c : columns) {
    // BCD columns carry their scale as the size; other types carry their size.
    TFieldDef& def = defs.Add(c.name, c.type, c.type == ftBCD ? c.scale : c.size);
    def.SetTypeName(c.type_name);
    def.SetPhysicalType(c.physical_type);
  }
}
