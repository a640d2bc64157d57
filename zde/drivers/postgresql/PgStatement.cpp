// POSTGRESQL statements and cursors: statements are prepared on the server; a cursor reads
// its rows in single-row mode, one result per Fetch.
#include <libpq-fe.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/DateTime.h"
#include "zde/DbiErrors.h"
#include "zde/SqlNames.h"
#include "zde/drivers/postgresql/PgInternal.h"

namespace zde::pg {
namespace {

// Reads and frees results until PQgetResult returns null, which leaves the connection idle for its
// next command.
void DrainResults(PGconn* conn) {
  while (TPgResult r{PQgetResult(conn)}) {
  }
}

// Skips leading spaces and opening parentheses, then upper-cases the letters that follow. "
// (select 1)" gives "SELECT"; a statement that opens with a comment gives "".
std::string FirstWord(const std::string& sql) {
  size_t i = 0;
  while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
  size_t e = i;
  while (e < sql.size() && std::isalpha(static_cast<unsigned char>(sql[e]))) ++e;
  return AsciiUpperCase(sql.substr(i, e - i));
}

// The milliseconds are padded to three digits: 45 ms gives ".045" after the time.
std::string DateTimeText(double value, TFieldType hint) {
  if (hint == ftDate) return DateToStr(value);
  int h, m, s, ms;
  DecodeTime(value, h, m, s, ms);
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03d", ms);
  if (hint == ftTime) return TimeToStr(value) + frac;
  return DateToStr(value) + " " + TimeToStr(value) + frac;
}

}  // namespace

// --- cursor ---

TPgCursor::TPgCursor(TPgConnection& connection, TPgResult first, bool streaming, bool cancelable)
    : connection_(connection), streaming_(streaming), cancelable_(cancelable) {
  // The columns come from the first result even when it holds no rows. Only a single-row result is
  // queued, so a PGRES_TUPLES_OK first result means the cursor is empty.
  const PGresult* r = first.get();
  int n = PQnfields(r);
  for (int i = 0; i < n; ++i) {
    columns_.push_back(ColumnOfType(PQfname(r, i), PQftype(r, i), PQfmod(r, i)));
    decode_.push_back(DecodeOf(columns_.back().type, PQftype(r, i)));
  }
  if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) pending_.push_back(std::move(first));
  // Registered so that the connection's Detach can make this cursor buffer its rows before another
  // command runs.
  if (streaming_) connection_.SetStreaming(this);
}

// Buffered rows are dropped first. A cancel that fails only means that Finish reads and discards
// every remaining row; its error text is not used.
TPgCursor::~TPgCursor() {
  pending_.clear();
  if (!streaming_) return;
  PGconn* conn = connection_.Handle();
  if (cancelable_) {
    // A plain query outside a transaction: stop the server instead of reading every row.
    if (PGcancel* cancel = PQgetCancel(conn)) {
      char error[256];
      PQcancel(cancel, error, sizeof error);
      PQfreeCancel(cancel);
    }
  }
  Finish(true);
}

// Reads until libpq returns no more results, so the connection is free afterwards; rows are kept
// only when discard is false. The connection's pointer is cleared only if it still names this
// cursor.
void TPgCursor::Finish(bool discard) {
  PGconn* conn = connection_.Handle();
  while (TPgResult r{PQgetResult(conn)}) {
    if (!discard && PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE) pending_.push_back(std::move(r));
  }
  streaming_ = false;
  if (connection_.Streaming() == this) connection_.SetStreaming(nullptr);
}

// In single-row mode each row is its own result, and a final PGRES_TUPLES_OK marks the end.
TPgResult TPgCursor::ReadNext() {
  PGconn* conn = connection_.Handle();
  TPgResult r(PQgetResult(conn));
  if (!r) {
    Finish(true);
    return nullptr;
  }
  ExecStatusType status = PQresultStatus(r.get());
  if (status == PGRES_SINGLE_TUPLE) return r;
  // Finish runs before raising, so the connection is idle again even when the statement failed.
  Finish(true);
  if (status == PGRES_TUPLES_OK) return nullptr;
  // The statement failed part way: the rows before stay, the error ends the cursor.
  RaisePg(conn, r.get());
}

// Buffers every remaining row. ReadNext has already called Finish before raising, so the loop
// cannot go on once an error is met.
void TPgCursor::Detach() {
  if (!streaming_) return;
  while (streaming_) {
    TPgResult r;
    try {
      r = ReadNext();
    } catch (...) {
      // Keep the error for the reader: it follows the rows read so far.
      pending_.push_back(nullptr);
      error_ = std::current_exception();
      return;
    }
    if (r) pending_.push_back(std::move(r));
  }
}

// Buffered rows come first, then rows still arriving on the connection; with neither left, the
// cursor is at its end.
bool TPgCursor::Fetch(TRow& row) {
  TPgResult r;
  if (!pending_.empty()) {
    r = std::move(pending_.front());
    pending_.pop_front();
    if (!r) std::rethrow_exception(error_);
  } else if (streaming_) {
    r = ReadNext();
    if (!r) return false;
  } else {
    return false;
  }
  // Each result holds exactly one row, so row 0 is read.
  const int n = static_cast<int>(columns_.size());
  row.resize(n);
  for (int i = 0; i < n; ++i) {
    if (PQgetisnull(r.get(), 0, i))
      row[i].SetNull();
    else
      DecodeCell(decode_[i], PQgetvalue(r.get(), 0, i), PQgetlength(r.get(), 0, i), row[i]);
  }
  return true;
}

// --- statement ---

TPgStatement::TPgStatement(TPgConnection& connection, const std::string& sql)
    : connection_(connection) {
  // The connection runs one command at a time, so a streaming cursor must buffer its rows before
  // the prepare is sent.
  connection_.Detach();
  PGconn* conn = connection_.Handle();
  name_ = connection_.NextStatementName();
  // No parameter types are given, so the server infers them from the statement.
  TPgResult prepared(PQprepare(conn, name_.c_str(), sql.c_str(), 0, nullptr));
  if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) RaisePg(conn, prepared.get());
  // The description gives the parameter count and the result columns. PQftable is 0 for a column
  // that is not taken straight from a table.
  TPgResult described(PQdescribePrepared(conn, name_.c_str()));
  const PGresult* d = described.get();
  if (PQresultStatus(d) != PGRES_COMMAND_OK) RaisePg(conn, d);
  int params = PQnparams(d);
  values_.resize(params);
  // Every parameter is null until it is bound.
  nulls_.assign(params, true);
  formats_.assign(params, 0);
  for (int i = 0; i < PQnfields(d); ++i) {
    result_columns_.push_back(ColumnOfType(PQfname(d, i), PQftype(d, i), PQfmod(d, i)));
    base_oids_.push_back(PQftable(d, i));
    base_attnums_.push_back(PQftablecol(d, i));
  }
  std::string word = FirstWord(sql);
  cancelable_ = word == "SELECT" || word == "VALUES" || word == "TABLE";
}

// Skipped on a broken connection. The DEALLOCATE result is freed without being checked, so a
// destructor never raises.
TPgStatement::~TPgStatement() {
  PGconn* conn = connection_.Handle();
  if (!conn || PQstatus(conn) != CONNECTION_OK) return;
  connection_.Detach();
  std::string sql = "DEALLOCATE " + name_;
  TPgResult deallocated(PQexec(conn, sql.c_str()));
}

// Filled in once, with one catalog query for all base tables, and cached afterwards.
std::vector<TColumn> TPgStatement::DescribeResult() {
  if (bases_named_) return result_columns_;
  std::string oids;
  for (unsigned oid : base_oids_)
    if (oid != 0) oids += (oids.empty() ? "" : ",") + std::to_string(oid);
  if (!oids.empty()) {
    TPgResult result = connection_.Query(
        "SELECT c.oid::text, pg_table_is_visible(c.oid), n.nspname, c.relname, a.attnum::text, "
        "a.attname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
        "WHERE c.oid = ANY($1::oid[])",
        {"{" + oids + "}"});
    const PGresult* r = result.get();
    for (int row = 0; row < PQntuples(r); ++row) {
      unsigned oid = static_cast<unsigned>(std::stoul(PQgetvalue(r, row, 0)));
      int attnum = std::atoi(PQgetvalue(r, row, 4));
      // The table as DescribeTable reads it back: qualified when the search path misses it.
      std::string table = SqlNamePart(PQgetvalue(r, row, 3));
      if (std::string(PQgetvalue(r, row, 1)) != "t")
        table = SqlNamePart(PQgetvalue(r, row, 2)) + "." + table;
      // Result columns are matched by table oid and column number; several result columns may
      // share one base column.
      for (size_t i = 0; i < result_columns_.size(); ++i)
        if (base_oids_[i] == oid && base_attnums_[i] == attnum) {
          result_columns_[i].base_table = table;
          result_columns_[i].base_column = PQgetvalue(r, row, 5);
        }
    }
  }
  bases_named_ = true;
  return result_columns_;
}

// Indexes are 1-based, like the $n placeholders.
void TPgStatement::Bind(int index, const TValue& value, TFieldType hint) {
  if (index < 1 || index > ParamCount())
    RaiseEngine(DBIERR_INVALIDPARAM, "Parameter " + std::to_string(index) + " out of range");
  std::string& text = values_[index - 1];
  nulls_[index - 1] = value.IsNull();
  formats_[index - 1] = 0;
  switch (value.kind) {
    case TValueKind::kNull:
      text.clear();
      break;
    case TValueKind::kInt:
      // An integer bound for a boolean field is sent as "true" or "false".
      text = hint == ftBoolean ? (value.i ? "true" : "false") : std::to_string(value.i);
      break;
    case TValueKind::kFloat: {
      char buf[32];
      // to_chars writes the shortest text that reads back as the same double.
      auto r = std::to_chars(buf, buf + sizeof buf, value.f);
      text.assign(buf, r.ptr);
      break;
    }
    case TValueKind::kText:
      text = value.s;
      break;
    case TValueKind::kBytes:
      text = value.s;
      // Bytes go in binary format, so libpq sends them with their length, unescaped; every other
      // value is text.
      formats_[index - 1] = 1;
      break;
    case TValueKind::kDateTime:
      text = DateTimeText(value.f, hint);
      break;
  }
}

std::unique_ptr<TCursor> TPgStatement::Execute() {
  connection_.Detach();
  PGconn* conn = connection_.Handle();
  // Taken before the command is sent. A cursor inside a transaction is never cancelled, because
  // the cancel's error would abort the transaction.
  bool in_transaction = PQtransactionStatus(conn) != PQTRANS_IDLE;
  const int n = ParamCount();
  std::vector<const char*> values(n);
  std::vector<int> lengths(n);
  for (int i = 0; i < n; ++i) {
    // A null pointer tells libpq the value is SQL NULL; lengths matter only for binary values.
    values[i] = nulls_[i] ? nullptr : values_[i].data();
    lengths[i] = static_cast<int>(values_[i].size());
  }
  rows_affected_ = -1;
  if (!PQsendQueryPrepared(conn, name_.c_str(), n, values.data(), lengths.data(), formats_.data(),
                           0))
    RaisePg(conn, nullptr);
  // Single-row mode must be set right after sending and before the first PQgetResult.
  PQsetSingleRowMode(conn);
  TPgResult r(PQgetResult(conn));
  if (!r) RaisePg(conn, nullptr);
  ExecStatusType status = PQresultStatus(r.get());
  switch (status) {
    case PGRES_SINGLE_TUPLE:
      return std::make_unique<TPgCursor>(connection_, std::move(r), true,
                                         cancelable_ && !in_transaction);
    // The statement returned no rows at all, so the cursor is empty and does not stream.
    case PGRES_TUPLES_OK:
      DrainResults(conn);
      return std::make_unique<TPgCursor>(connection_, std::move(r), false, false);
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY: {
      // PQcmdTuples is empty for commands that report no count; rows_affected_ then stays -1.
      const char* count = PQcmdTuples(r.get());
      if (count && *count) rows_affected_ = std::atoll(count);
      DrainResults(conn);
      return nullptr;
    }
    // COPY is ended on the connection first (outgoing data read and dropped, incoming data
    // refused) so that it can run commands again, and only then is the error raised.
    case PGRES_COPY_IN:
    case PGRES_COPY_OUT:
    case PGRES_COPY_BOTH: {
      r.reset();
      if (status == PGRES_COPY_OUT) {
        char* buffer = nullptr;
        while (PQgetCopyData(conn, &buffer, 0) >= 0) PQfreemem(buffer);
      } else {
        PQputCopyEnd(conn, "COPY is not supported through the engine");
      }
      DrainResults(conn);
      RaiseEngine(DBIERR_NOTSUPPORTED, "COPY is not supported through the engine");
    }
    // The results are drained before raising so the connection is idle; r still holds the failed
    // result that RaisePg reads.
    default:
      DrainResults(conn);
      RaisePg(conn, r.get());
  }
}

}  // namespace zde::pg
