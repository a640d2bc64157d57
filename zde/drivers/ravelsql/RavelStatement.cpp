// RAVELSQL statements and cursors: statements are prepared on the server with XSQLDA
// descriptions; a cursor fetches one row per Fetch; blobs are read and written whole.
#include <ibase.h>

#include <cctype>
#include <cmath>
#include <cstring>

#include "zde/DbiErrors.h"
#include "zde/SqlNames.h"
#include "zde/drivers/ravelsql/RavelInternal.h"

namespace zde::ravel {
namespace {

// Days between the server's day zero (1858-11-17) and the engine's (1899-12-30).
constexpr int kDayOffset = 15018;
// Units of a server time in a day (1/10000 seconds).
constexpr double kTimeUnitsPerDay = 864000000.0;
// The longest text or byte value a parameter other than a blob takes.
constexpr std::size_t kMaxParamBytes = 32765;
// Bytes per blob segment written.
constexpr std::size_t kSegment = 32768;
// Character sets: bytes, and the two whose texts are UTF-8.
constexpr int kOctets = 1;
constexpr int kUnicodeFss = 3;
constexpr int kUtf8 = 4;

// Views the storage as an XSQLDA. The storage must come from NewSqlda so that it holds the header
// and sqln variables.
XSQLDA* Sqlda(std::vector<char>& storage) {
  return reinterpret_cast<XSQLDA*>(storage.data());
}

// Storage for an XSQLDA of n variables.
std::vector<char> NewSqlda(int n) {
  // n below 1 still gets room for one variable. sqln records how many fit; the server then sets
  // sqld to how many it has.
  std::vector<char> storage(XSQLDA_LENGTH(n < 1 ? 1 : n), 0);
  XSQLDA* da = Sqlda(storage);
  da->version = SQLDA_VERSION1;
  da->sqln = static_cast<ISC_SHORT>(n < 1 ? 1 : n);
  return storage;
}

TSqlType TypeOf(const XSQLVAR& var, const TRavelConnection& connection) {
  TSqlType t;
  // Bit 0 of sqltype is the null flag, so SQL_VARYING | 1 becomes SQL_VARYING.
  t.sqltype = var.sqltype & ~1;
  t.subtype = var.sqlsubtype;
  t.scale = var.sqlscale;
  t.length = var.sqllen;
  if (t.sqltype == SQL_TEXT || t.sqltype == SQL_VARYING)
    t.bytes_per_char = connection.BytesPerChar(t.subtype & 0xFF);
  return t;
}

// The first `chars` characters of UTF-8 text (a CHAR value padded to its byte length).
std::string_view FirstChars(std::string_view text, int chars) {
  // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx). Example: bytes C3 A9 61
  // followed by five spaces, with chars 2: the first step skips A9 to reach index 2, the second
  // reaches 3, giving the three bytes of two characters.
  std::size_t i = 0;
  for (int n = 0; n < chars && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// An exact number with `scale` digits after the point, as text.
std::string ScaledText(std::int64_t value, int scale) {
  // Works on the digits without the sign. Example: value -5 with scale 2 gives digits "5", padded
  // to "005", then "0.05", and the result is "-0.05".
  bool negative = value < 0;
  std::string digits = std::to_string(value);
  if (negative) digits.erase(0, 1);
  if (static_cast<int>(digits.size()) <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  digits.insert(digits.size() - scale, ".");
  return negative ? "-" + digits : digits;
}

// The whole text of a blob.
std::string ReadBlob(TRavelConnection& connection, THandle* tr, ISC_QUAD id) {
  // Reads segments of up to kSegment bytes until isc_segstr_eof. isc_segment marks a segment
  // longer than the buffer; its first part is still appended and the rest comes on the next call.
  // On a failure the blob is closed with its status discarded before Fail raises, which does not
  // return.
  TStatus status = {};
  isc_blob_handle blob = 0;
  if (isc_open_blob2(status, connection.Database(), tr, &blob, &id, 0, nullptr))
    connection.Fail(status);
  std::string data;
  char buffer[kSegment];
  for (;;) {
    unsigned short got = 0;
    ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof buffer, buffer);
    if (rc != 0 && rc != isc_segment) {
      if (rc == isc_segstr_eof) break;
      TStatus ignored = {};
      isc_close_blob(ignored, &blob);
      connection.Fail(status);
    }
    data.append(buffer, got);
  }
  if (isc_close_blob(status, &blob)) connection.Fail(status);
  return data;
}

// Writes the data into a new blob in transaction tr, kSegment bytes per segment; empty data leaves
// an empty blob. A failed segment cancels the blob before raising. The id returned is what the
// parameter buffer carries.
ISC_QUAD WriteBlob(TRavelConnection& connection, THandle* tr, const std::string& data) {
  TStatus status = {};
  isc_blob_handle blob = 0;
  ISC_QUAD id = {};
  if (isc_create_blob2(status, connection.Database(), tr, &blob, &id, 0, nullptr))
    connection.Fail(status);
  for (std::size_t at = 0; at < data.size(); at += kSegment) {
    std::size_t n = std::min(kSegment, data.size() - at);
    if (isc_put_segment(status, &blob, static_cast<unsigned short>(n), data.data() + at)) {
      TStatus ignored = {};
      isc_cancel_blob(ignored, &blob);
      connection.Fail(status);
    }
  }
  if (isc_close_blob(status, &blob)) connection.Fail(status);
  return id;
}

// Reads the described row of output into row.
void ReadRow(TOutput& output, TRavelConnection& connection, THandle transaction, TRow& row) {
  // Expects the XSQLDA whose sqldata and sqlind the statement constructor pointed into output.data
  // and output.nulls, filled by the last fetch or execute2.
  XSQLDA* da = Sqlda(output.sqlda);
  const int n = static_cast<int>(output.columns.size());
  row.resize(n);
  for (int i = 0; i < n; ++i) {
    TValue& v = row[i];
    const XSQLVAR& var = da->sqlvar[i];
    const TSqlType& type = output.types[i];
    if (output.nulls[i] < 0) {
      v.SetNull();
      continue;
    }
    const char* data = var.sqldata;
    switch (type.sqltype) {
      case SQL_TEXT: {
        // A CHAR value fills all sqllen bytes. Octets keep them raw, UTF-8 sets are cut to length
        // divided by bytes per character (which drops the padding), and other sets keep the
        // trailing blanks.
        std::string_view text(data, var.sqllen);
        int charset = type.subtype & 0xFF;
        if (charset == kOctets)
          v.SetBytes(text);
        else if (charset == kUtf8 || charset == kUnicodeFss)
          v.SetText(FirstChars(text, var.sqllen / type.bytes_per_char));
        else
          v.SetText(text);
        break;
      }
      case SQL_VARYING: {
        // A VARCHAR value starts with a 2-byte length; the constructor reserved sqllen plus 2
        // bytes for it.
        short length;
        std::memcpy(&length, data, sizeof length);
        std::string_view text(data + 2, length);
        if ((type.subtype & 0xFF) == kOctets)
          v.SetBytes(text);
        else
          v.SetText(text);
        break;
      }
      case SQL_SHORT:
      case SQL_LONG:
      case SQL_INT64: {
        std::int64_t value = 0;
        if (type.sqltype == SQL_SHORT) {
          ISC_SHORT s;
          std::memcpy(&s, data, sizeof s);
          value = s;
        } else if (type.sqltype == SQL_LONG) {
          ISC_LONG l;
          std::memcpy(&l, data, sizeof l);
          value = l;
        } else {
          std::memcpy(&value, data, sizeof value);
        }
        // A scaled number becomes text so its decimal digits survive. Example: 12345 at scale -2
        // gives "123.45".
        if (type.scale < 0)
          v.SetText(ScaledText(value, -type.scale));
        else
          v.SetInt(value);
        break;
      }
      case SQL_FLOAT: {
        float f;
        std::memcpy(&f, data, sizeof f);
        v.SetFloat(f);
        break;
      }
      case SQL_DOUBLE:
      case SQL_D_FLOAT: {
        double d;
        std::memcpy(&d, data, sizeof d);
        v.SetFloat(d);
        break;
      }
      case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, data, sizeof ts);
        // Example: a date of kDayOffset + 1 with time 432000000 gives 1.5, noon of the engine's
        // second day.
        v.SetDateTime(ts.timestamp_date - kDayOffset + ts.timestamp_time / kTimeUnitsPerDay);
        break;
      }
      case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, data, sizeof d);
        v.SetDateTime(d - kDayOffset);
        break;
      }
      case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, data, sizeof t);
        // A time alone becomes the fraction of a day, with day 0.
        v.SetDateTime(t / kTimeUnitsPerDay);
        break;
      }
      case SQL_BOOLEAN:
        v.SetInt(*data != 0 ? 1 : 0);
        break;
      case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        // The blob is read in the transaction of the execution. Subtype 1 becomes text and any
        // other subtype bytes.
        std::string text = ReadBlob(connection, &transaction, id);
        if (type.subtype == 1)
          v.SetText(text);
        else
          v.SetBytes(text);
        break;
      }
      case SQL_QUAD:
        v.SetBytes(std::string_view(data, 8));
        break;
      case SQL_NULL:
        v.SetNull();
        break;
      // Types not handled above raise with the column's type name and name.
      default:
        RaiseEngine(DBIERR_NOTSUPPORTED, "Values of type " + output.columns[i].type_name +
                                             " are not supported: " + output.columns[i].name);
    }
  }
}

// A server date (whole days) and time (1/10000 seconds) of an engine date and time.
void SplitDateTime(double value, ISC_DATE& date, ISC_TIME& time) {
  // Rounding can reach a whole day. Example: 0.99999999999 gives units 864000000, which rolls over
  // to the next day at time 0. floor keeps dates before the engine's day zero correct: -0.25 gives
  // day -1 and three quarters of a day.
  double days = std::floor(value);
  double units = std::round((value - days) * kTimeUnitsPerDay);
  if (units >= kTimeUnitsPerDay) {
    days += 1;
    units = 0;
  }
  date = static_cast<ISC_DATE>(days) + kDayOffset;
  time = static_cast<ISC_TIME>(units);
}

// Turns a value into text for writing a blob. A float uses %.17g so that it reads back as the same
// double, and any kind other than an integer or a float gives its s member.
std::string ValueText(const TValue& value) {
  switch (value.kind) {
    case TValueKind::kInt:
      return std::to_string(value.i);
    case TValueKind::kFloat: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.17g", value.f);
      return buf;
    }
    default:
      return value.s;
  }
}

}  // namespace

// --- statement state ---

void TStmtState::CloseCursor() {
  // DSQL_close ends the server cursor but keeps the prepared statement; its status is not checked.
  // Marking the cursor closed before AutoCursorClosed lets the connection see the right count of
  // cursors.
  if (!cursor_open) return;
  TStatus status = {};
  isc_stmt_handle handle = stmt;
  isc_dsql_free_statement(status, &handle, DSQL_close);
  cursor_open = false;
  if (on_auto) {
    on_auto = false;
    connection->AutoCursorClosed();
  }
}

// Closes, then drops the server statement and removes this state from the connection's list. The
// connection must still be alive here.
TStmtState::~TStmtState() {
  CloseCursor();
  TStatus status = {};
  isc_stmt_handle handle = stmt;
  if (handle) isc_dsql_free_statement(status, &handle, DSQL_drop);
  connection->RemoveState(this);
}

// --- cursor ---

TRavelCursor::TRavelCursor(std::shared_ptr<TStmtState> state, std::shared_ptr<TOutput> output,
                           std::deque<TRow> rows)
    : state_(std::move(state)),
      output_(std::move(output)),
      rows_(std::move(rows)),
      generation_(state_ ? state_->generation : 0) {
  // The newest cursor becomes the reader, whichever cursor held that role before.
  if (state_) state_->reader = this;
}

// Closes the server cursor only while no later Bind or Execute has raised the generation; after
// that, the open cursor belongs to the newer execution.
TRavelCursor::~TRavelCursor() {
  if (!state_) return;
  if (state_->reader == this) state_->reader = nullptr;
  if (state_->generation == generation_) state_->CloseCursor();
}

bool TRavelCursor::FetchFromServer(TRow& row) {
  // Returns false for a buffered-only cursor, one from an older execution, or one whose server
  // cursor has closed.
  if (!state_ || state_->generation != generation_ || !state_->cursor_open) return false;
  TStatus status = {};
  isc_stmt_handle handle = state_->stmt;
  ISC_STATUS rc =
      isc_dsql_fetch(status, &handle, static_cast<unsigned short>(Sqlda(output_->sqlda)->version),
                     Sqlda(output_->sqlda));
  // rc 100 is taken as the end of the rows; the server cursor is closed, so later calls return
  // false.
  if (rc == 100) {
    state_->CloseCursor();
    return false;
  }
  if (rc != 0) {
    // The failure is copied and raised only after the cursor is closed, so the server cursor and
    // the connection's count of cursors are released before Fail throws.
    TStatus copy;
    std::memcpy(copy, status, sizeof copy);
    state_->CloseCursor();
    state_->connection->Fail(copy);
  }
  // Blobs of the row are read in the transaction the execution ran in.
  ReadRow(*output_, *state_->connection, state_->transaction, row);
  return true;
}

// Moves every remaining server row into rows_ and cuts the link to the statement, so later
// executions no longer affect this cursor. A failure while reading is kept and raised only after
// the buffered rows.
void TRavelCursor::Detach() {
  if (!state_) return;
  TRow row;
  try {
    while (FetchFromServer(row)) rows_.push_back(row);
  } catch (...) {
    error_ = std::current_exception();
  }
  state_->CloseCursor();
  if (state_->reader == this) state_->reader = nullptr;
  state_.reset();
}

// Order: buffered rows first, then a kept failure raised once, then rows from the server.
bool TRavelCursor::Fetch(TRow& row) {
  if (!rows_.empty()) {
    row = std::move(rows_.front());
    rows_.pop_front();
    return true;
  }
  if (error_) {
    std::exception_ptr error = error_;
    error_ = nullptr;
    std::rethrow_exception(error);
  }
  return FetchFromServer(row);
}

// --- statement ---

TRavelStatement::TRavelStatement(TRavelConnection& connection, const std::string& sql)
    : connection_(connection),
      state_(std::make_shared<TStmtState>()),
      output_(std::make_shared<TOutput>()) {
  // The state is registered before allocation, so every exit, throwing ones included, has it on
  // the connection's list until its destructor removes it.
  state_->connection = &connection;
  connection.AddState(state_.get());
  TStatus status = {};
  isc_stmt_handle handle = 0;
  if (isc_dsql_allocate_statement(status, connection.Database(), &handle)) connection.Fail(status);
  state_->stmt = handle;
  unsigned short dialect = static_cast<unsigned short>(connection.Dialect());
  try {
    output_->sqlda = NewSqlda(1);
    // The first prepare describes into room for one column; only a statement with more columns is
    // described again with a larger XSQLDA.
    if (isc_dsql_prepare(status, connection.StatementTransaction(), &handle, 0, sql.c_str(),
                         dialect, Sqlda(output_->sqlda)))
      connection.Fail(status);
    int columns = Sqlda(output_->sqlda)->sqld;
    if (columns > 1) {
      output_->sqlda = NewSqlda(columns);
      if (isc_dsql_describe(status, &handle, dialect, Sqlda(output_->sqlda)))
        connection.Fail(status);
    }
    char item = isc_info_sql_stmt_type;
    char info[16] = {};
    if (isc_dsql_sql_info(status, &handle, 1, &item, sizeof info, info)) connection.Fail(status);
    // The reply is the item byte, a 2-byte length, then a value of that length.
    if (info[0] == isc_info_sql_stmt_type) {
      short length = static_cast<short>(isc_vax_integer(info + 1, 2));
      statement_type_ = static_cast<int>(isc_vax_integer(info + 3, length));
    }
    // Statements that start or end a transaction are rejected after preparation.
    if (statement_type_ == isc_info_sql_stmt_start_trans ||
        statement_type_ == isc_info_sql_stmt_commit ||
        statement_type_ == isc_info_sql_stmt_rollback)
      RaiseEngine(DBIERR_NOTSUPPORTED,
                  "Transactions are started and ended through the engine, not by statements");

    XSQLDA* out = Sqlda(output_->sqlda);
    output_->nulls.assign(out->sqld, 0);
    std::size_t size = 0;
    std::vector<std::size_t> offsets;
    for (int i = 0; i < out->sqld; ++i) {
      XSQLVAR& var = out->sqlvar[i];
      TSqlType type = TypeOf(var, connection);
      output_->types.push_back(type);
      TColumn c = ColumnOfSqlType(std::string(var.aliasname, var.aliasname_length), type);
      // required is read from bit 0 before that bit is forced on below.
      c.required = (var.sqltype & 1) == 0;
      if (var.relname_length > 0 && var.sqlname_length > 0) {
        c.base_table = SqlNamePart(std::string_view(var.relname, var.relname_length));
        c.base_column = std::string(var.sqlname, var.sqlname_length);
      }
      output_->columns.push_back(std::move(c));
      // Each value starts on an 8-byte boundary. Example: an INTEGER (4 bytes) sits at 0 and a
      // VARCHAR(10) at 8 taking 12 bytes, so size is 20 and data gets 28 bytes.
      size = (size + 7) & ~std::size_t{7};
      offsets.push_back(size);
      size += var.sqllen + (type.sqltype == SQL_VARYING ? 2 : 0);
    }
    output_->data.assign(size + 8, 0);
    for (int i = 0; i < out->sqld; ++i) {
      out->sqlvar[i].sqldata = output_->data.data() + offsets[i];
      out->sqlvar[i].sqlind = &output_->nulls[i];
      // Setting the null flag on every column makes the server fill its indicator even for NOT
      // NULL columns.
      out->sqlvar[i].sqltype |= 1;
    }

    std::vector<char> in = NewSqlda(1);
    if (isc_dsql_describe_bind(status, &handle, dialect, Sqlda(in))) connection.Fail(status);
    int params = Sqlda(in)->sqld;
    if (params > 1) {
      in = NewSqlda(params);
      if (isc_dsql_describe_bind(status, &handle, dialect, Sqlda(in))) connection.Fail(status);
    }
    for (int i = 0; i < params; ++i)
      param_types_.push_back(TypeOf(Sqlda(in)->sqlvar[i], connection));
    values_.resize(params);
    // A searched UPDATE or DELETE is recognised by its first keyword.
    std::string word = LeadingKeyword(sql);
    searched_change_ = word == "UPDATE" || word == "DELETE";
    hints_.assign(params, ftUnknown);
  } catch (...) {
    // Preparation ran in StatementTransaction; in the connection's own transaction it is released
    // on failure and on success alike.
    if (connection.InOwnTransaction()) connection.ReleaseAuto();
    throw;
  }
  if (connection.InOwnTransaction()) connection.ReleaseAuto();
}

void TRavelStatement::Bind(int index, const TValue& value, TFieldType hint) {
  // Parameters are numbered from 1.
  if (index < 1 || index > ParamCount())
    RaiseEngine(DBIERR_INVALIDPARAM, "Parameter " + std::to_string(index) + " out of range");
  // Raising the generation turns cursors from the previous execution stale, and their
  // FetchFromServer returns false.
  ++state_->generation;
  state_->CloseCursor();
  values_[index - 1] = value;
  hints_[index - 1] = hint;
}

std::int64_t TRavelStatement::ReadRowsAffected() {
  if (statement_type_ != isc_info_sql_stmt_insert && statement_type_ != isc_info_sql_stmt_update &&
      statement_type_ != isc_info_sql_stmt_delete)
    return -1;
  return ChangedRows();
}

// Sums the insert, update and delete counts of isc_info_sql_records; other counts in the reply are
// skipped. Example: an update count of 3 and nothing else gives 3.
std::int64_t TRavelStatement::ChangedRows() {
  TStatus status = {};
  isc_stmt_handle handle = state_->stmt;
  char item = isc_info_sql_records;
  char info[64] = {};
  if (isc_dsql_sql_info(status, &handle, 1, &item, sizeof info, info)) connection_.Fail(status);
  if (info[0] != isc_info_sql_records) return -1;
  std::int64_t count = 0;
  // Skips the item byte and its 2-byte length. Each sub-item is then a kind byte, a 2-byte length
  // and a value.
  const char* p = info + 3;
  const char* end = info + sizeof info;
  while (p < end && *p != isc_info_end) {
    char kind = *p;
    short length = static_cast<short>(isc_vax_integer(p + 1, 2));
    std::int64_t value = isc_vax_integer(p + 3, length);
    if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count ||
        kind == isc_info_req_delete_count)
      count += value;
    p += 3 + length;
  }
  return count;
}

std::unique_ptr<TCursor> TRavelStatement::Execute() {
  ++state_->generation;
  state_->CloseCursor();
  rows_affected_ = -1;
  // Whether the connection's own transaction is used is read once, so the same branch later
  // commits or releases it.
  bool own = connection_.InOwnTransaction();
  THandle* tr = connection_.StatementTransaction();
  unsigned short dialect = static_cast<unsigned short>(connection_.Dialect());
  try {
    const int n = ParamCount();
    std::vector<char> in = NewSqlda(n);
    XSQLDA* da = Sqlda(in);
    da->sqld = static_cast<ISC_SHORT>(n);
    std::vector<std::string> buffers(n);
    std::vector<short> nulls(n, 0);
    for (int i = 0; i < n; ++i) {
      XSQLVAR& var = da->sqlvar[i];
      const TValue& value = values_[i];
      const TSqlType& type = param_types_[i];
      std::string& buffer = buffers[i];
      var.sqlind = &nulls[i];
      var.sqlscale = 0;
      var.sqlsubtype = 0;
      if (value.IsNull()) {
        nulls[i] = -1;
        // A null is sent with the server's described type, or SQL_TEXT when none was described.
        // Its buffer has at least 8 bytes and at least length plus 2, enough for any of those
        // types.
        var.sqltype = (type.sqltype ? type.sqltype : SQL_TEXT) | 1;
        var.sqlsubtype = static_cast<ISC_SHORT>(type.subtype);
        var.sqlscale = static_cast<ISC_SHORT>(type.scale);
        var.sqllen = static_cast<ISC_SHORT>(type.length);
        buffer.assign(type.length + 2 > 8 ? type.length + 2 : 8, '\0');
      } else if (type.sqltype == SQL_BLOB) {
        // The value's text is first written into a new blob in the same transaction, and the
        // parameter carries the blob's id.
        ISC_QUAD id = WriteBlob(connection_, tr, ValueText(value));
        var.sqltype = SQL_BLOB | 1;
        var.sqlsubtype = static_cast<ISC_SHORT>(type.subtype);
        var.sqllen = sizeof id;
        buffer.assign(reinterpret_cast<const char*>(&id), sizeof id);
      } else {
        switch (value.kind) {
          case TValueKind::kInt:
            if (type.sqltype == SQL_BOOLEAN) {
              var.sqltype = SQL_BOOLEAN | 1;
              var.sqllen = 1;
              buffer.assign(1, value.i != 0 ? 1 : 0);
            } else {
              // Integers go as 64-bit, and the server converts them to the described type.
              var.sqltype = SQL_INT64 | 1;
              var.sqllen = sizeof(std::int64_t);
              buffer.assign(reinterpret_cast<const char*>(&value.i), sizeof value.i);
            }
            break;
          case TValueKind::kFloat:
            var.sqltype = SQL_DOUBLE | 1;
            var.sqllen = sizeof(double);
            buffer.assign(reinterpret_cast<const char*>(&value.f), sizeof value.f);
            break;
          case TValueKind::kText:
          case TValueKind::kBytes:
            if (value.s.size() > kMaxParamBytes)
              RaiseEngine(DBIERR_INVALIDPARAM, "Parameter " + std::to_string(i + 1) +
                                                   " is longer than " +
                                                   std::to_string(kMaxParamBytes) + " bytes");
            var.sqltype = SQL_TEXT | 1;
            var.sqllen = static_cast<ISC_SHORT>(value.s.size());
            // Bytes are sent as octets. Text takes the character set of a text parameter, and any
            // other parameter gets subtype 0.
            if (value.kind == TValueKind::kBytes)
              var.sqlsubtype = kOctets;
            else if (type.sqltype == SQL_TEXT || type.sqltype == SQL_VARYING)
              var.sqlsubtype = static_cast<ISC_SHORT>(type.subtype);
            buffer = value.s;
            break;
          case TValueKind::kDateTime: {
            ISC_DATE date;
            ISC_TIME time;
            SplitDateTime(value.f, date, time);
            TFieldType hint = hints_[i];
            // The described type comes first, then the hint. Example: 1.5 bound to a DATE
            // parameter sends only the date, dropping the half day; a parameter of another type
            // with hint ftTime sends only the time.
            if (type.sqltype == SQL_TYPE_DATE ||
                (type.sqltype != SQL_TYPE_TIME && hint == ftDate)) {
              var.sqltype = SQL_TYPE_DATE | 1;
              var.sqllen = sizeof date;
              buffer.assign(reinterpret_cast<const char*>(&date), sizeof date);
            } else if (type.sqltype == SQL_TYPE_TIME || hint == ftTime) {
              var.sqltype = SQL_TYPE_TIME | 1;
              var.sqllen = sizeof time;
              buffer.assign(reinterpret_cast<const char*>(&time), sizeof time);
            } else {
              ISC_TIMESTAMP ts{date, time};
              var.sqltype = SQL_TIMESTAMP | 1;
              var.sqllen = sizeof ts;
              buffer.assign(reinterpret_cast<const char*>(&ts), sizeof ts);
            }
            break;
          }
          case TValueKind::kNull:
            break;
        }
      }
      // An empty buffer gets one byte so that sqldata still points at storage.
      if (buffer.empty()) buffer.assign(1, '\0');
      var.sqldata = buffer.data();
    }

    TStatus status = {};
    isc_stmt_handle handle = state_->stmt;
    // Without parameters, no input XSQLDA is passed.
    XSQLDA* in_da = n > 0 ? da : nullptr;
    bool select = statement_type_ == isc_info_sql_stmt_select ||
                  statement_type_ == isc_info_sql_stmt_select_for_upd;
    // A SELECT leaves the server cursor open. The returned cursor reads lazily in this
    // transaction, and the own transaction stays open while such cursors count against it.
    if (select) {
      if (isc_dsql_execute(status, tr, &handle, dialect, in_da)) connection_.Fail(status);
      state_->cursor_open = true;
      state_->transaction = *tr;
      state_->on_auto = own;
      if (own) connection_.AutoCursorOpened();
      return std::make_unique<TRavelCursor>(state_, output_, std::deque<TRow>());
    }
    // A statement that is not a SELECT but has output columns (a procedure call, or a RETURNING
    // clause) gives its single row through execute2. The row is read before AutoCommit, while its
    // blobs are still readable.
    if (!output_->columns.empty()) {
      if (isc_dsql_execute2(status, tr, &handle, dialect, in_da, Sqlda(output_->sqlda)))
        connection_.Fail(status);
      // An UPDATE or DELETE that met no row still fills the output, with nulls: it returned none.
      std::deque<TRow> rows;
      // ChangedRows 0 for a searched UPDATE or DELETE gives a cursor with no rows.
      if (!searched_change_ || ChangedRows() != 0)
        ReadRow(*output_, connection_, *tr, rows.emplace_back());
      if (own) connection_.AutoCommit();
      return std::make_unique<TRavelCursor>(nullptr, output_, std::move(rows));
    }
    // Statements without output report their changed rows and return no cursor.
    if (isc_dsql_execute(status, tr, &handle, dialect, in_da)) connection_.Fail(status);
    rows_affected_ = ReadRowsAffected();
    if (own) connection_.AutoCommit();
    return nullptr;
  } catch (...) {
    // On failure, the connection's own transaction is released before the error propagates.
    if (own) connection_.ReleaseAuto();
    throw;
  }
}

}  // namespace zde::ravel
