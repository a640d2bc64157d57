// Queries: preparing, binding, running and reading one statement.
#include "zde/data/Query.h"

#include "zde/Dbi.h"
#include "zde/DbiErrors.h"
#include "zde/EngineObjects.h"
#include "zde/data/Database.h"

KVL_CLASS_IMPL(TQuery)

TQuery::TQuery() {
  sql_.OnChange = [this](TStringList&) { QueryChanged(); };
}

TQuery::~TQuery() {
  try {
    Close();
  } catch (...) {
  }
  UnPrepare();
}

void TQuery::SetParamCheck(bool value) {
  if (value == param_check_) return;
  param_check_ = value;
  QueryChanged();
}

void TQuery::QueryChanged() {
  if (Active()) Close();
  UnPrepare();
  TParams fresh;
  param_order_.clear();
  if (param_check_) {
    TParsedSql parsed = ParseSqlParams(sql_.Text());
    for (const std::string& name : parsed.names) fresh.CreateParam(ftUnknown, name, ptInput);
    param_order_ = parsed.names;
  }
  fresh.AssignValues(params_);
  params_.Clear();
  for (int i = 0; i < fresh.Count(); ++i) {
    TParam& p = params_.CreateParam(fresh[i].DataType(), fresh[i].Name(), fresh[i].ParamType());
    if (fresh[i].Bound()) p.SetValue(fresh[i].Value());
  }
}

hDBIStmt TQuery::StmtHandle() const {
  return statement_;
}

void TQuery::PrepareStatement(bool automatic) {
  if (statement_) return;
  std::string text = sql_.Text();
  if (text.find_first_not_of(" \t\r\n") == std::string::npos)
    throw EDatabaseError("No SQL statement available");
  SetDBFlag(dbfPrepared, true);
  try {
    TDatabase& db = *Database();
    zde::TConnection& connection = db.Connection();
    std::string sql = text;
    if (param_check_) {
      TParsedSql parsed = ParseSqlParams(text);
      sql = parsed.Build([&](int n) { return connection.Placeholder(n); });
      param_order_ = parsed.names;
    } else {
      param_order_.clear();
    }
    statement_ = new zde::TDbiStatement(db.Engine(), connection.Prepare(sql));
    auto_prepared_ = automatic;
  } catch (...) {
    SetDBFlag(dbfPrepared, false);
    throw;
  }
}

void TQuery::Prepare() {
  CheckInactive();
  PrepareStatement(false);
}

void TQuery::UnPrepare() {
  if (!statement_) return;
  hDBIStmt h = statement_;
  statement_ = nullptr;
  DbiQFree(&h);
  auto_prepared_ = false;
  SetDBFlag(dbfPrepared, false);
}

void TQuery::BindParams() {
  zde::TStatement& st = *statement_->statement;
  for (size_t i = 0; i < param_order_.size(); ++i) {
    TParam& p = params_.ParamByName(param_order_[i]);
    if (!p.Bound()) throw EDatabaseError("No value for parameter '" + p.Name() + "'");
    st.Bind(static_cast<int>(i) + 1, p.BindValue(), p.DataType());
  }
}

hDBICur TQuery::CreateHandle() {
  PrepareStatement(true);
  BindParams();
  zde::TStatement& st = *statement_->statement;
  std::unique_ptr<zde::TCursor> cursor = st.Execute();
  rows_affected_ = st.RowsAffected();
  if (!cursor) return nullptr;
  auto* handle = new zde::TDbiCursor(statement_->db, std::move(cursor));
  handle->uni_directional = UniDirectional();
  return handle;
}

void TQuery::CloseCursor() {
  TDBDataSet::CloseCursor();
  if (auto_prepared_) UnPrepare();
}

void TQuery::ExecSQL() {
  CheckInactive();
  SetDBFlag(dbfExecSQL, true);
  try {
    PrepareStatement(true);
    BindParams();
    zde::TStatement& st = *statement_->statement;
    st.Execute();
    rows_affected_ = st.RowsAffected();
  } catch (...) {
    if (auto_prepared_) UnPrepare();
    SetDBFlag(dbfExecSQL, false);
    throw;
  }
  if (auto_prepared_) UnPrepare();
  SetDBFlag(dbfExecSQL, false);
}

void TQuery::DescribeSource() {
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
    TFieldDef& def = defs.Add(c.name, c.type, c.type == ftBCD ? c.scale : c.size);
    def.SetTypeName(c.type_name);
    def.SetPhysicalType(c.physical_type);
  }
}
