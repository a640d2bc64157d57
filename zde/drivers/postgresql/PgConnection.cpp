// POSTGRESQL connections: log-in, transactions and table descriptions from the catalog.
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <iterator>
#include <sstream>

#include "zde/DbiErrors.h"
#include "zde/SqlNames.h"
#include "zde/drivers/postgresql/PgInternal.h"

namespace zde::pg {
namespace {

// The seconds of a connection wait that apply unless the alias says otherwise.
constexpr int kConnectTimeout = 10;
constexpr int kKeepaliveIdle = 60;
constexpr int kKeepaliveInterval = 10;
constexpr int kKeepaliveCount = 6;
// Limits of the values: seconds given to the server in milliseconds fit its 32-bit settings; the
// keep-alive limits are those of Linux's TCP options.
constexpr int kMaxSeconds = 2147483;
constexpr int kMaxKeepalive = 32767;
constexpr int kMaxKeepaliveCount = 127;

// A catalog result with typed access to its cells.
class TResult {
 public:
  explicit TResult(TPgResult r) : r_(std::move(r)) {}
  int Rows() const { return PQntuples(r_.get()); }
  std::string Text(int row, int col) const { return PQgetvalue(r_.get(), row, col); }
  bool Bool(int row, int col) const { return Text(row, col) == "t"; }
  int Int(int row, int col) const { return std::atoi(PQgetvalue(r_.get(), row, col)); }

 private:
  TPgResult r_;
};

// What Commit reports for a transaction in which a statement failed.
constexpr const char* kRolledBackByFailure =
    "PostgreSQL: the transaction was rolled back because a statement in it failed";

std::string BeginCommand(TIsolation isolation) {
  const char* level = isolation == TIsolation::kRepeatableRead ? "REPEATABLE READ"
                      : isolation == TIsolation::kDirtyRead    ? "READ UNCOMMITTED"
                                                               : "READ COMMITTED";
  return std::string("BEGIN ISOLATION LEVEL ") + level;
}

// The first word of a statement in upper case, after blanks and comments.
std::string LeadingKeyword(const std::string& sql) {
  size_t i = 0;
  for (;;) {
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    if (sql.compare(i, 2, "--") == 0) {
      i = sql.find('\n', i);
      if (i == std::string::npos) return std::string();
    } else if (sql.compare(i, 2, "/*") == 0) {
      int depth = 0;
      while (i < sql.size()) {
        if (sql.compare(i, 2, "/*") == 0) {
          ++depth;
          i += 2;
        } else if (sql.compare(i, 2, "*/") == 0) {
          i += 2;
          if (--depth == 0) break;
        } else {
          ++i;
        }
      }
    } else {
      break;
    }
  }
  size_t end = i;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  return AsciiUpperCase(sql.substr(i, end - i));
}

// Statements that only the prepared path runs as it does: one with "$n" (there the server
// counts it as a parameter and gets null for it), COPY (it needs the copy protocol), and in a
// transaction of its own one that begins or ends a transaction (the commit after it would meet
// another state than the prepared path's Commit does).
bool NeedsPreparedPath(const std::string& sql, bool own_transaction) {
  for (size_t i = sql.find('$'); i != std::string::npos; i = sql.find('$', i + 1))
    if (i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) return true;
  static const char* const kTransactionWords[] = {
      "BEGIN", "START", "COMMIT", "END", "ABORT", "PREPARE", "ROLLBACK", "SAVEPOINT", "RELEASE"};
  std::string word = LeadingKeyword(sql);
  if (word == "COPY") return true;
  return own_transaction && std::find(std::begin(kTransactionWords), std::end(kTransactionWords),
                                      word) != std::end(kTransactionWords);
}

bool Succeeded(const PGresult* r) {
  ExecStatusType status = PQresultStatus(r);
  return r &&
         (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY);
}

// The last result of the command whose results come next (rows read one at a time and
// discarded); `rows` tells whether it returned any. Null when the connection gave none.
TPgResult LastResult(PGconn* conn, bool* rows = nullptr) {
  TPgResult last;
  while (TPgResult r{PQgetResult(conn)}) {
    if (rows && PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE) *rows = true;
    last = std::move(r);
  }
  return last;
}

// The rows a statement's last result counts, -1 when it returned rows or changed none by count.
std::int64_t RowsCounted(PGresult* r) {
  if (PQresultStatus(r) == PGRES_TUPLES_OK) return -1;
  const char* count = PQcmdTuples(r);
  return count && *count ? std::atoll(count) : -1;
}

std::vector<int> Numbers(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  int v;
  while (in >> v) out.push_back(v);
  return out;
}

}  // namespace

TPgConnection::TPgConnection(const TNameValues& params) {
  std::vector<std::pair<std::string, std::string>> settings;
  auto add = [&](const char* keyword, const std::string& value) {
    if (!value.empty()) settings.emplace_back(keyword, value);
  };
  add("host", params.Get("SERVER NAME"));
  if (!params.Get("PORT").empty())
    add("port", std::to_string(params.GetIntInRange("PORT", 5432, 1, 65535)));
  add("dbname", params.Get("DATABASE NAME"));
  add("user", params.Get("USER NAME"));
  add("password", params.Get("PASSWORD"));
  add("connect_timeout",
      std::to_string(params.GetIntInRange("CONNECT TIMEOUT", kConnectTimeout, 0, kMaxSeconds)));
  int idle = params.GetIntInRange("KEEPALIVE IDLE", kKeepaliveIdle, 0, kMaxKeepalive);
  if (idle == 0) {
    add("keepalives", "0");
  } else {
    int interval = params.GetIntInRange("KEEPALIVE INTERVAL", kKeepaliveInterval, 1, kMaxKeepalive);
    int count = params.GetIntInRange("KEEPALIVE COUNT", kKeepaliveCount, 1, kMaxKeepaliveCount);
    add("keepalives", "1");
    add("keepalives_idle", std::to_string(idle));
    add("keepalives_interval", std::to_string(interval));
    add("keepalives_count", std::to_string(count));
    // Unacknowledged data (a command sent to a server that went away) gives up as late as the
    // probes of an idle connection do.
    long long probes_ms = (idle + static_cast<long long>(interval) * count) * 1000;
    add("tcp_user_timeout", std::to_string(std::min<long long>(probes_ms, INT_MAX)));
  }
  int statement_timeout = params.GetIntInRange("STATEMENT TIMEOUT", 0, 0, kMaxSeconds);
  add("sslmode", params.Get("SSL MODE"));
  add("application_name", "zde");
  add("client_encoding", "UTF8");
  std::string options = "-c datestyle=ISO,YMD -c intervalstyle=postgres -c extra_float_digits=3";
  if (statement_timeout > 0)
    options += " -c statement_timeout=" + std::to_string(statement_timeout * 1000);
  std::string search_path = params.Get("SEARCH PATH");
  if (!search_path.empty()) {
    // libpq splits options at blanks; a backslash keeps one in the value.
    options += " -c search_path=";
    for (char c : search_path) {
      if (c == ' ' || c == '\\') options += '\\';
      options += c;
    }
  }
  add("options", options);
  std::vector<const char*> keywords, values;
  for (const auto& [k, v] : settings) {
    keywords.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keywords.data(), values.data(), 0);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    // The connection is freed before the error leaves: the destructor does not run for it.
    std::unique_ptr<PGconn, void (*)(PGconn*)> failed(conn_, PQfinish);
    conn_ = nullptr;
    RaisePg(failed.get(), nullptr, TPgStage::kConnecting);
  }
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  cancel_ = PQgetCancel(conn_);
}

TPgConnection::~TPgConnection() {
  PQfreeCancel(cancel_);
  PQfinish(conn_);
}

bool TPgConnection::Cancel() {
  if (!cancel_) return false;
  // The server ignores a request that finds its backend idle; the reason of a request that could
  // not be sent stays here: the statement then runs on and ends as it would have.
  char reason[256];
  return PQcancel(cancel_, reason, sizeof reason) == 1;
}

void TPgConnection::Detach() {
  if (streaming_) streaming_->Detach();
}

std::string TPgConnection::NextStatementName() {
  return "zde_" + std::to_string(++statement_counter_);
}

void TPgConnection::Exec(const std::string& sql) {
  Detach();
  TPgResult r(PQexec(conn_, sql.c_str()));
  ExecStatusType status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) RaisePg(conn_, r.get());
}

TPgResult TPgConnection::Query(const std::string& sql, const std::vector<std::string>& params) {
  Detach();
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  TPgResult r(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                           values.data(), nullptr, nullptr, 0));
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) RaisePg(conn_, r.get());
  return r;
}

std::unique_ptr<TStatement> TPgConnection::Prepare(const std::string& sql) {
  return std::make_unique<TPgStatement>(*this, sql);
}

std::string TPgConnection::QuoteName(std::string_view name) const {
  return QuoteSqlName(name);
}

bool TPgConnection::Connected() const {
  return PQstatus(conn_) == CONNECTION_OK;
}

bool TPgConnection::InTransaction() {
  PGTransactionStatusType status = PQtransactionStatus(conn_);
  if (status == PQTRANS_ACTIVE) return in_transaction_;
  in_transaction_ = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
  return in_transaction_;
}

void TPgConnection::StartTransaction(TIsolation isolation) {
  Detach();
  if (InTransaction()) RaiseEngine(DBIERR_ACTIVETRAN);
  Exec(BeginCommand(isolation));
  in_transaction_ = true;
}

void TPgConnection::Commit() {
  Detach();
  if (!InTransaction()) RaiseEngine(DBIERR_NOACTIVETRAN);
  if (PQtransactionStatus(conn_) == PQTRANS_INERROR) {
    // The server would answer COMMIT with a rollback; report it as the failure it is.
    Exec("ROLLBACK");
    in_transaction_ = false;
    RaiseEngine(DBIERR_SERVER, kRolledBackByFailure);
  }
  Exec("COMMIT");
  in_transaction_ = false;
}

void TPgConnection::Rollback() {
  Detach();
  if (!InTransaction()) RaiseEngine(DBIERR_NOACTIVETRAN);
  Exec("ROLLBACK");
  in_transaction_ = false;
}

std::optional<std::int64_t> TPgConnection::ExecuteDirect(
    const std::string& sql, std::optional<TIsolation> own_transaction) {
  if (NeedsPreparedPath(sql, own_transaction.has_value())) return std::nullopt;
  Detach();
  auto send = [this](const std::string& text) {
    return PQsendQueryParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  };
  if (!own_transaction) {
    if (!send(sql)) RaisePg(conn_, nullptr);
    PQsetSingleRowMode(conn_);
    bool rows = false;
    TPgResult done = LastResult(conn_, &rows);
    if (Succeeded(done.get())) return RowsCounted(done.get());
    // A failure after the first rows ends a result that the prepared path discards unread.
    if (rows && done && Connected()) return -1;
    RaisePg(conn_, done.get());
  }
  if (InTransaction()) RaiseEngine(DBIERR_ACTIVETRAN);
  // A failure skips the rest up to the sync, so the COMMIT runs only after a statement that
  // succeeded; a statement that failed leaves its transaction open and aborted.
  if (!PQenterPipelineMode(conn_)) RaisePg(conn_, nullptr);
  bool sent = send(BeginCommand(*own_transaction)) && send(sql) && send("COMMIT") &&
              PQpipelineSync(conn_) == 1;
  TPgResult begun, done, committed;
  bool rows = false;
  if (sent) {
    begun = LastResult(conn_);
    PQsetSingleRowMode(conn_);
    done = LastResult(conn_, &rows);
    committed = LastResult(conn_);
    TPgResult sync(PQgetResult(conn_));
  }
  PQexitPipelineMode(conn_);
  in_transaction_ = false;
  if (!sent) RaisePg(conn_, nullptr);
  if (!Succeeded(begun.get())) {
    RollBackLeftover();
    RaisePg(conn_, begun.get());
  }
  if (!Succeeded(done.get())) {
    RollBackLeftover();
    // As the prepared path: the failure after the first rows goes unread, and Commit finds
    // the transaction aborted.
    if (rows && done && Connected()) RaiseEngine(DBIERR_SERVER, kRolledBackByFailure);
    RaisePg(conn_, done.get());
  }
  if (!Succeeded(committed.get())) RaisePg(conn_, committed.get());
  return RowsCounted(done.get());
}

void TPgConnection::RollBackLeftover() {
  if (Connected() && PQtransactionStatus(conn_) != PQTRANS_IDLE) Exec("ROLLBACK");
}

std::string TPgConnection::UserName() {
  return PQuser(conn_);
}

std::vector<std::string> TPgConnection::TableNames(bool system_tables) {
  // The tables a user reaches by their plain name: those of the search path.
  TResult r(
      Query("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'p', 'f', 'v', 'm') AND pg_table_is_visible(c.oid) "
            "AND ($1 = 't' OR n.nspname NOT IN ('pg_catalog', 'information_schema')) ORDER BY 1",
            {system_tables ? "t" : "f"}));
  std::vector<std::string> names;
  for (int i = 0; i < r.Rows(); ++i) names.push_back(SqlNamePart(r.Text(i, 0)));
  return names;
}

TTableInfo TPgConnection::DescribeTable(const std::string& name) {
  std::vector<std::string> parts = SplitSqlName(name);
  if (parts.size() > 2) RaiseEngine(DBIERR_TABLENOTFOUND, "Table does not exist: " + name);
  bool qualified = parts.size() == 2;
  std::string schema = qualified ? parts[0] : std::string();
  const std::string& table = parts.back();
  // Each part matches its exact spelling first, else its lower-case one; an unqualified name is
  // looked up on the search path.
  TResult rel(
      Query("SELECT c.oid, n.nspname, c.relname, c.relkind FROM pg_class c "
            "JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'p', 'f', 'v', 'm') "
            "AND (c.relname = $2 OR c.relname = lower($2)) "
            "AND CASE WHEN $3 = 't' THEN n.nspname = $1 OR n.nspname = lower($1) "
            "ELSE pg_table_is_visible(c.oid) END "
            "ORDER BY c.relname = $2 DESC, n.nspname = $1 DESC LIMIT 1",
            {schema, table, qualified ? "t" : "f"}));
  if (rel.Rows() == 0) RaiseEngine(DBIERR_TABLENOTFOUND, "Table does not exist: " + name);
  std::string oid = rel.Text(0, 0);
  TTableInfo info;
  info.name = qualified ? SqlNamePart(rel.Text(0, 1)) + "." + SqlNamePart(rel.Text(0, 2))
                        : SqlNamePart(rel.Text(0, 2));
  std::string kind = rel.Text(0, 3);
  info.table_type = kind == "v" || kind == "m" ? "VIEW" : "TABLE";

  TResult cols(Query(
      "SELECT a.attnum, a.attname, a.atttypid, a.atttypmod, a.attnotnull, "
      "format_type(a.atttypid, a.atttypmod), "
      "coalesce(pg_get_expr(d.adbin, d.adrelid), ''), a.attidentity "
      "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {oid}));
  std::vector<std::pair<int, std::string>> attnums;
  for (int i = 0; i < cols.Rows(); ++i) {
    TColumn c = ColumnOfType(cols.Text(i, 1), static_cast<unsigned>(std::stoul(cols.Text(i, 2))),
                             cols.Int(i, 3));
    c.required = cols.Bool(i, 4);
    c.type_name = cols.Text(i, 5);
    bool serial = cols.Text(i, 6).rfind("nextval(", 0) == 0 || !cols.Text(i, 7).empty();
    if (serial && (c.type == ftInteger || c.type == ftSmallint || c.type == ftLargeint))
      c.type = ftAutoInc;
    attnums.emplace_back(cols.Int(i, 0), c.name);
    info.columns.push_back(std::move(c));
  }
  auto column_name = [&](int attnum) -> std::string {
    for (const auto& [num, n] : attnums)
      if (num == attnum) return n;
    return std::string();
  };
  TResult idx(
      Query("SELECT i.relname, x.indisprimary, x.indisunique, x.indkey::text, x.indoption::text "
            "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
            "WHERE x.indrelid = $1::oid ORDER BY x.indisprimary DESC, i.relname",
            {oid}));
  for (int i = 0; i < idx.Rows(); ++i) {
    TIndexInfo index;
    index.name = idx.Text(i, 0);
    index.primary = idx.Bool(i, 1);
    index.unique = idx.Bool(i, 2);
    std::vector<int> keys = Numbers(idx.Text(i, 3));
    std::vector<int> options = Numbers(idx.Text(i, 4));
    bool expression = false;
    for (size_t k = 0; k < keys.size(); ++k) {
      std::string column = column_name(keys[k]);
      if (column.empty()) expression = true;
      index.fields.push_back(column);
      index.descending.push_back(k < options.size() && (options[k] & 1));
    }
    if (!expression) info.indexes.push_back(std::move(index));
  }
  return info;
}

std::optional<TPropValue> TPgConnection::Property(std::uint32_t prop) {
  if (prop == dbSERVERVERSION) return static_cast<std::int16_t>(PQserverVersion(conn_) / 10000);
  if (prop == dbSERVERVERSIONTEXT) {
    const char* version = PQparameterStatus(conn_, "server_version");
    return std::string("PostgreSQL ") + (version ? version : "");
  }
  return std::nullopt;
}

}  // namespace zde::pg
