// RAVELSQL connections: attaching to (or creating) the database, transactions and table
// descriptions from the RDB$ catalog.
#include <ibase.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "zde/DbiErrors.h"
#include "zde/SqlNames.h"
#include "zde/drivers/ravelsql/RavelInternal.h"

namespace zde::ravel {
namespace {

// Where the embedded engine keeps its lock files unless FIREBIRD_LOCK says otherwise.
constexpr char kDefaultLockFolder[] = "/tmp/firebird";

// Points FIREBIRD_LOCK at a folder of the user's own when the engine's default one is closed to
// this process. The engine reads the setting once, when it starts: before the first attachment.
void UseUsableLockFolder() {
  // The engine reads FIREBIRD_LOCK only when it starts, so the folder is chosen once per process
  // and every later connection uses the same choice.
  static std::once_flag once;
  std::call_once(once, [] {
    // A value already set in the environment always wins.
    if (std::getenv("FIREBIRD_LOCK")) return;
    // The default folder counts as usable when it does not exist yet, or when this process may
    // both write into it and enter it.
    bool usable =
        access(kDefaultLockFolder, F_OK) != 0 || access(kDefaultLockFolder, W_OK | X_OK) == 0;
    std::string folder =
        EmbeddedLockFolder(usable, std::getenv("XDG_RUNTIME_DIR"), std::getenv("HOME"));
    // The result is empty when the default folder is usable, or when no runtime or home folder is
    // known. The environment then stays unchanged.
    if (folder.empty()) return;
    std::error_code error;
    // Errors are collected in error and not checked. The folder is then limited to its owner, mode
    // 0700.
    std::filesystem::create_directories(folder, error);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    // The last argument, 0, leaves any existing value in place.
    setenv("FIREBIRD_LOCK", folder.c_str(), 0);
  });
}

// Limits of the values of a created database.
constexpr int kMinPageSize = 4096;
// These are the bounds passed to GetIntInRange for PAGE SIZE, whose default is 8192.
constexpr int kMaxPageSize = 32768;

// A parameter block: a version byte followed by tagged items.
class TParamBlock {
 public:
  // A block starts with its version byte; items follow in the order they are added.
  explicit TParamBlock(char version) { bytes_.push_back(version); }
  void AddText(char tag, const std::string& name, const std::string& value) {
    // An item is its tag, a one-byte length and the bytes, so a value over 255 bytes cannot be
    // encoded. The name argument only labels the error.
    if (value.size() > 255)
      RaiseEngine(DBIERR_INVALIDPARAM, "Parameter " + name + " is longer than 255 bytes");
    bytes_.push_back(tag);
    bytes_.push_back(static_cast<char>(value.size()));
    bytes_ += value;
  }
  void AddInt(char tag, int value) {
    // The length is always 4, and the value is written low byte first: 8192 gives 4, 0x00, 0x20,
    // 0x00, 0x00 after the tag.
    bytes_.push_back(tag);
    bytes_.push_back(4);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  const char* Data() const { return bytes_.data(); }
  short Length() const { return static_cast<short>(bytes_.size()); }

 private:
  std::string bytes_;
};

// A character set name: letters, digits and underscores.
std::string CharacterSet(const TNameValues& params) {
  // An empty value falls back to UTF8, the same as a missing one. Any character other than a
  // letter, digit or underscore raises DBIERR_INVALIDPARAM before the name reaches a parameter
  // block.
  std::string name = params.Get("CHARACTER SET", "UTF8");
  if (name.empty()) name = "UTF8";
  bool valid = std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
  if (!valid) RaiseEngine(DBIERR_INVALIDPARAM, "Invalid CHARACTER SET \"" + name + "\"");
  return name;
}

// Any other kind, NULL included, reads as an empty string.
std::string Text(const TValue& v) {
  return v.kind == TValueKind::kText ? v.s : std::string();
}

// Any other kind, NULL included, reads as 0. The 64-bit value is cut down to int.
int Int(const TValue& v) {
  return v.kind == TValueKind::kInt ? static_cast<int>(v.i) : 0;
}

}  // namespace

// Prefers the runtime folder, then the home cache folder. Example: with the default folder closed
// and XDG_RUNTIME_DIR set to /run/user/1000, the result is /run/user/1000/firebird. Empty runtime
// and home values count as missing, and if both are missing the result is empty.
std::string EmbeddedLockFolder(bool default_usable, const char* runtime_dir, const char* home) {
  if (default_usable) return std::string();
  if (runtime_dir && *runtime_dir) return std::string(runtime_dir) + "/firebird";
  if (home && *home) return std::string(home) + "/.cache/zde-firebird-lock";
  return std::string();
}

TRavelConnection::TRavelConnection(const TNameValues& params) {
  std::string path = params.Get("SERVER NAME");
  if (path.empty()) RaiseEngine(DBIERR_INVALIDPARAM, "The RAVELSQL database has no SERVER NAME");
  // The mode is compared in upper case, so "read only" matches. The error message quotes the value
  // as it was given.
  std::string mode = AsciiUpperCase(params.Get("OPEN MODE", "READ/WRITE"));
  if (mode != "READ/WRITE" && mode != "READ ONLY" && mode != "CREATE")
    RaiseEngine(DBIERR_INVALIDPARAM, "Invalid OPEN MODE \"" + params.Get("OPEN MODE") +
                                         "\": use READ/WRITE, READ ONLY or CREATE");
  read_only_ = mode == "READ ONLY";
  dialect_ = params.GetIntInRange("SQL DIALECT", 3, 1, 3);
  int page_size = params.GetIntInRange("PAGE SIZE", 8192, kMinPageSize, kMaxPageSize);
  std::string charset = CharacterSet(params);
  std::string user = params.Get("USER NAME", "SYSDBA");
  if (user.empty()) user = "SYSDBA";

  // Password and role are added only when they are non-empty.
  TParamBlock dpb(isc_dpb_version1);
  dpb.AddText(isc_dpb_user_name, "USER NAME", user);
  std::string password = params.Get("PASSWORD");
  if (!password.empty()) dpb.AddText(isc_dpb_password, "PASSWORD", password);
  std::string role = params.Get("ROLE");
  if (!role.empty()) dpb.AddText(isc_dpb_sql_role_name, "ROLE", role);
  dpb.AddText(isc_dpb_lc_ctype, "CHARACTER SET", charset);

  // Must run before the first attachment, because the attachment starts the engine.
  UseUsableLockFolder();
  TStatus status = {};
  isc_db_handle db = 0;
  if (isc_attach_database(status, 0, path.c_str(), &db, dpb.Length(), dpb.Data())) {
    // Only CREATE mode with a missing file goes on to create the database. Any other failure
    // raises with the attach status.
    if (mode != "CREATE" || !FileMissing(status))
      RaiseRavel(status, "Cannot open the database " + path);
    // The create block is the attach block plus page size, dialect and the database's default
    // character set.
    TParamBlock create = dpb;
    create.AddInt(isc_dpb_page_size, page_size);
    create.AddInt(isc_dpb_sql_dialect, dialect_);
    create.AddText(isc_dpb_set_db_charset, "CHARACTER SET", charset);
    db = 0;
    if (isc_create_database(status, 0, path.c_str(), &db, create.Length(), create.Data(), 0))
      RaiseRavel(status, "Cannot create the database " + path);
  }
  // db_ must be set before the queries below, because they run through it.
  db_ = db;
  try {
    // Reads the log-in name and the engine version, then each character set's bytes per character
    // for BytesPerChar.
    std::vector<TRow> rows = Query(
        "SELECT CURRENT_USER, rdb$get_context('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE", {});
    user_ = Text(rows.at(0)[0]);
    version_ = Text(rows.at(0)[1]);
    for (const TRow& row :
         Query("SELECT RDB$CHARACTER_SET_ID, RDB$BYTES_PER_CHARACTER FROM RDB$CHARACTER_SETS", {}))
      bytes_per_char_[Int(row[0])] = Int(row[1]);
  } catch (...) {
    // A constructor that throws runs no destructor, so the attachment is closed here before the
    // error is passed on.
    Close();
    throw;
  }
}

TRavelConnection::~TRavelConnection() {
  Close();
}

// Rolls back the explicit transaction and commits the auto one, ignoring the statuses. A failed
// commit leaves auto_ set, so the rollback that follows ends it. Zeroing the handles makes a
// second call do nothing.
void TRavelConnection::Close() {
  TStatus status = {};
  if (explicit_) isc_rollback_transaction(status, &explicit_);
  if (auto_) isc_commit_transaction(status, &auto_);
  if (auto_) isc_rollback_transaction(status, &auto_);
  if (db_) isc_detach_database(status, &db_);
  explicit_ = auto_ = db_ = 0;
}

// Works on a copy of the handle, so db_ is never changed. Returns true when a running call was
// stopped or when no call was running.
bool TRavelConnection::Cancel() {
  TStatus status = {};
  isc_db_handle db = db_;
  if (!db) return false;
  // The engine refuses the request when no call runs on the attachment: nothing to stop then.
  return fb_cancel_operation(status, &db, fb_cancel_raise) == 0 ||
         status[1] == isc_nothing_to_cancel;
}

std::unique_ptr<TStatement> TRavelConnection::Prepare(const std::string& sql) {
  return std::make_unique<TRavelStatement>(*this, sql);
}

std::string TRavelConnection::QuoteName(std::string_view name) const {
  return QuoteSqlName(name);
}

int TRavelConnection::BytesPerChar(int charset) const {
  auto it = bytes_per_char_.find(charset);
  // An unknown character set, or a count that is not positive, gives 1.
  return it == bytes_per_char_.end() || it->second <= 0 ? 1 : it->second;
}

void TRavelConnection::RemoveState(TStmtState* state) {
  // Removes every occurrence of state.
  states_.erase(std::remove(states_.begin(), states_.end(), state), states_.end());
}

void TRavelConnection::Fail(const TStatusWord* status) {
  // Marks the connection as lost before RaiseRavel reports the status.
  if (ConnectionLost(status)) lost_ = true;
  RaiseRavel(status);
}

THandle* TRavelConnection::StatementTransaction() {
  // An explicit transaction comes first, then the catalog transaction that Query holds open. Only
  // otherwise is the auto transaction used. It is started on demand as read committed, waiting on
  // locks, and read-only when the connection is.
  if (explicit_) return &explicit_;
  if (catalog_) return &catalog_;
  if (!auto_) {
    char tpb[] = {isc_tpb_version3, static_cast<char>(read_only_ ? isc_tpb_read : isc_tpb_write),
                  isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    TStatus status = {};
    if (isc_start_transaction(status, &auto_, 1, &db_, static_cast<short>(sizeof tpb), tpb))
      Fail(status);
  }
  return &auto_;
}

void TRavelConnection::AutoCommit() {
  if (!auto_) return;
  TStatus status = {};
  // While cursors still read from the auto transaction, commit retaining keeps it and their
  // positions open. Otherwise the transaction is committed and ended.
  if (auto_cursors_ > 0) {
    if (isc_commit_retaining(status, &auto_)) Fail(status);
  } else if (isc_commit_transaction(status, &auto_)) {
    // A failed commit is rolled back and auto_ cleared before the error is raised, so the next
    // statement starts a fresh transaction.
    TStatus ignored = {};
    isc_rollback_transaction(ignored, &auto_);
    auto_ = 0;
    Fail(status);
  }
}

void TRavelConnection::AutoCursorClosed() {
  // Called each time a cursor on the auto transaction closes. Once the last one closes,
  // ReleaseAuto ends the transaction.
  --auto_cursors_;
  ReleaseAuto();
}

void TRavelConnection::ReleaseAuto() {
  if (auto_cursors_ > 0 || !auto_) return;
  // Every change in the transaction is committed already: committing cannot lose anything, and
  // a failure (a lost connection) is reported by the next call.
  TStatus status = {};
  // The rollback runs only when the commit failed. Either way the handle is dropped.
  if (isc_commit_transaction(status, &auto_)) isc_rollback_transaction(status, &auto_);
  auto_ = 0;
}

void TRavelConnection::StartTransaction(TIsolation isolation) {
  // Only one explicit transaction can be open at a time.
  if (explicit_) RaiseEngine(DBIERR_ACTIVETRAN);
  std::string tpb = {isc_tpb_version3, static_cast<char>(read_only_ ? isc_tpb_read : isc_tpb_write),
                     isc_tpb_wait};
  // The server has no dirty reads: the weakest isolation it offers is read committed.
  if (isolation == TIsolation::kRepeatableRead) {
    // Repeatable read maps to a snapshot (concurrency). Every other isolation gets read committed
    // with record versions.
    tpb += static_cast<char>(isc_tpb_concurrency);
  } else {
    tpb += static_cast<char>(isc_tpb_read_committed);
    tpb += static_cast<char>(isc_tpb_rec_version);
  }
  TStatus status = {};
  isc_tr_handle tr = 0;
  if (isc_start_transaction(status, &tr, 1, &db_, static_cast<short>(tpb.size()), tpb.data()))
    Fail(status);
  // Stored only after the start succeeds, so a failure leaves no explicit transaction behind.
  explicit_ = tr;
}

void TRavelConnection::EndTransaction(bool commit) {
  if (!explicit_) RaiseEngine(DBIERR_NOACTIVETRAN);
  // Cursors still reading in the transaction keep their rows: the server closes them with it.
  for (TStmtState* state : std::vector<TStmtState*>(states_)) {
    // Cursors that are closed, or that run on the auto transaction, are left alone.
    if (!state->cursor_open || state->on_auto) continue;
    if (state->reader)
      state->reader->Detach();
    else
      state->CloseCursor();
  }
  TStatus status = {};
  if (commit) {
    if (isc_commit_transaction(status, &explicit_)) Fail(status);
  } else if (isc_rollback_transaction(status, &explicit_)) {
    Fail(status);
  }
  explicit_ = 0;
}

void TRavelConnection::Commit() {
  EndTransaction(true);
}

void TRavelConnection::Rollback() {
  EndTransaction(false);
}

std::vector<TRow> TRavelConnection::Query(const std::string& sql,
                                          const std::vector<std::string>& params) {
  // Inside an explicit transaction, the query joins that transaction.
  if (explicit_) return ReadRows(sql, params);
  char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                isc_tpb_wait};
  TStatus status = {};
  // catalog_ stays open while ReadRows runs, so StatementTransaction hands it to the statement
  // instead of the auto transaction. It is read-only and read committed.
  if (isc_start_transaction(status, &catalog_, 1, &db_, static_cast<short>(sizeof tpb), tpb))
    Fail(status);
  std::vector<TRow> rows;
  try {
    rows = ReadRows(sql, params);
  } catch (...) {
    // If the read fails, the catalog transaction is rolled back and cleared before the error is
    // passed on.
    TStatus ignored = {};
    isc_rollback_transaction(ignored, &catalog_);
    catalog_ = 0;
    throw;
  }
  // A failed commit is rolled back and cleared the same way, then raised.
  if (isc_commit_transaction(status, &catalog_)) {
    TStatus ignored = {};
    isc_rollback_transaction(ignored, &catalog_);
    catalog_ = 0;
    Fail(status);
  }
  return rows;
}

std::vector<TRow> TRavelConnection::ReadRows(const std::string& sql,
                                             const std::vector<std::string>& params) {
  TRavelStatement statement(*this, sql);
  // Parameters are bound as text to positions 1, 2 and so on. The CASTs in the SQL give them their
  // types.
  for (size_t i = 0; i < params.size(); ++i)
    statement.Bind(static_cast<int>(i) + 1, TValue::Text(params[i]), ftString);
  std::unique_ptr<TCursor> cursor = statement.Execute();
  std::vector<TRow> rows;
  TRow row;
  while (cursor && cursor->Fetch(row)) rows.push_back(row);
  return rows;
}

std::vector<std::string> TRavelConnection::TableNames(bool system_tables) {
  std::vector<std::string> names;
  for (const TRow& row :
       Query("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
             "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 OR CAST(? AS INTEGER) = 1 ORDER BY 1",
             {system_tables ? "1" : "0"}))
    names.push_back(SqlNamePart(Text(row[0])));
  return names;
}

TTableInfo TRavelConnection::DescribeTable(const std::string& name) {
  std::vector<std::string> parts = SplitSqlName(name);
  // Only a one-part name can name a table; a qualified name is reported as not found.
  if (parts.size() != 1) RaiseEngine(DBIERR_TABLENOTFOUND, "Table does not exist: " + name);
  const std::string& table = parts[0];
  // Matches the name spelled exactly or in upper case, and the ORDER BY puts the exact spelling
  // first. Example: "orders" finds a table stored as orders before one stored as ORDERS.
  std::vector<TRow> rel = Query(
      "SELECT TRIM(RDB$RELATION_NAME), RDB$VIEW_BLR IS NULL FROM RDB$RELATIONS "
      "WHERE RDB$RELATION_NAME = CAST(? AS VARCHAR(63)) "
      "OR RDB$RELATION_NAME = CAST(? AS VARCHAR(63)) "
      "ORDER BY CASE WHEN RDB$RELATION_NAME = CAST(? AS VARCHAR(63)) THEN 0 ELSE 1 END",
      {table, AsciiUpperCase(table), table});
  if (rel.empty()) RaiseEngine(DBIERR_TABLENOTFOUND, "Table does not exist: " + name);
  TTableInfo info;
  const std::string stored = Text(rel[0][0]);
  info.name = SqlNamePart(stored);
  // A relation with no view BLR is a table.
  info.table_type = Int(rel[0][1]) ? "TABLE" : "VIEW";

  for (const TRow& row :
       Query("SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0), "
             "COALESCE(f.RDB$FIELD_SCALE, 0), COALESCE(f.RDB$FIELD_LENGTH, 0), "
             "COALESCE(f.RDB$FIELD_PRECISION, 0), COALESCE(f.RDB$CHARACTER_SET_ID, 0), "
             "COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), "
             "CASE WHEN rf.RDB$IDENTITY_TYPE IS NULL THEN 0 ELSE 1 END "
             "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = "
             "rf.RDB$FIELD_SOURCE "
             "WHERE rf.RDB$RELATION_NAME = CAST(? AS VARCHAR(63)) ORDER BY rf.RDB$FIELD_POSITION",
             {info.name})) {
    // Each row is one column, in position order. Its required flag is the column's own null flag,
    // else the domain's, else 0.
    TSqlType type;
    type.sqltype = SqlTypeOfCatalogType(Int(row[1]));
    type.subtype = Int(row[2]);
    type.scale = Int(row[3]);
    type.length = Int(row[4]);
    type.precision = Int(row[5]);
    if (type.sqltype == SQL_TEXT || type.sqltype == SQL_VARYING) {
      // For character columns the subtype becomes the character set id, which gives the width per
      // character.
      type.subtype = Int(row[6]);
      type.bytes_per_char = BytesPerChar(type.subtype);
    }
    TColumn c = ColumnOfSqlType(Text(row[0]), type);
    c.required = Int(row[7]) != 0;
    // Identity columns of integer types become ftAutoInc.
    if (Int(row[8]) && (c.type == ftSmallint || c.type == ftInteger || c.type == ftLargeint))
      c.type = ftAutoInc;
    info.columns.push_back(std::move(c));
  }

  // The outer join makes the table's indexes the first stream of the join: with an inner join
  // the server reads every index segment of the database for each table described. Expression
  // indexes, which have no segments, stay out as with an inner join.
  std::vector<TRow> segments = Query(
      "SELECT TRIM(i.RDB$INDEX_NAME), COALESCE(i.RDB$UNIQUE_FLAG, 0), "
      "COALESCE(i.RDB$INDEX_TYPE, 0), TRIM(s.RDB$FIELD_NAME), "
      "CASE WHEN rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' THEN 1 ELSE 0 END "
      "FROM RDB$INDICES i LEFT JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
      "LEFT JOIN RDB$RELATION_CONSTRAINTS rc ON rc.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
      "WHERE i.RDB$RELATION_NAME = CAST(? AS VARCHAR(63)) AND s.RDB$FIELD_NAME IS NOT NULL "
      "ORDER BY 5 DESC, 1, s.RDB$FIELD_POSITION",
      {stored});
  // Rows come sorted with the primary key first, then by index name and segment position, so the
  // rows of one index are consecutive. A new name opens a new index entry, and each row adds one
  // field to it.
  for (const TRow& row : segments) {
    std::string index_name = Text(row[0]);
    if (info.indexes.empty() || info.indexes.back().name != index_name) {
      TIndexInfo index;
      index.name = index_name;
      index.primary = Int(row[4]) != 0;
      // A primary key always counts as unique.
      index.unique = index.primary || Int(row[1]) != 0;
      info.indexes.push_back(std::move(index));
    }
    info.indexes.back().fields.push_back(Text(row[3]));
    // Index type 1 marks a descending index, and each field repeats that flag.
    info.indexes.back().descending.push_back(Int(row[2]) == 1);
  }
  return info;
}

std::optional<TPropValue> TRavelConnection::Property(std::uint32_t prop) {
  // Takes the major number at the start of the version text: "5.0.1" gives 5.
  if (prop == dbSERVERVERSION) return static_cast<std::int16_t>(std::atoi(version_.c_str()));
  if (prop == dbSERVERVERSIONTEXT) return "Firebird " + version_;
  return std::nullopt;
}

}  // namespace zde::ravel
