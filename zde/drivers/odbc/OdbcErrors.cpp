// The ODBC driver's errors: every diagnostic record of the failed handle becomes one entry with
// the driver's native code, its SQLSTATE and its message; the first record's SQLSTATE picks the
// engine code.
#include <sql.h>
#include <sqlext.h>

#include "zde/DbiErrors.h"
#include "zde/drivers/odbc/OdbcInternal.h"

namespace zde::odbc {
namespace {

DBIResult Classify(const std::string& state, bool connecting) {
  auto is = [&](const char* prefix) { return state.rfind(prefix, 0) == 0; };
  if (is("08")) return connecting ? DBIERR_CONNECTFAILED : DBIERR_CONNECTIONLOST;
  if (is("28")) return DBIERR_LOGINFAILED;
  if (is("IM")) return DBIERR_CONNECTFAILED;
  if (is("23505")) return DBIERR_KEYVIOL;
  if (is("23502")) return DBIERR_REQUIRED;
  if (is("23")) return DBIERR_CONSTRAINT;
  // 42S02 is ODBC's own state; a driver may pass the server's on (42P01 of PostgreSQL).
  if (is("42S02") || is("42P01")) return DBIERR_TABLENOTFOUND;
  if (is("42S22")) return DBIERR_FIELDNOTFOUND;
  if (is("07002") || is("07001")) return DBIERR_PARAMNOTSET;
  if (is("HYC00") || is("IM001")) return DBIERR_NOTSUPPORTED;
  // ODBC's own state of a cancelled call; a driver may pass the server's on (57014 of PostgreSQL).
  if (is("HY008") || is("57014")) return DBIERR_CANCELLED;
  return DBIERR_SERVER;
}

}  // namespace

THandle Environment() {
  static THandle env = [] {
    SQLHENV h = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
      RaiseEngine(DBIERR_CONNECTFAILED, "ODBC: the driver manager gives no environment");
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return static_cast<THandle>(h);
  }();
  return env;
}

void RaiseOdbc(THandleKind kind, THandle handle, short rc, const std::string& context,
               bool connecting) {
  std::vector<TDbiErrorEntry> entries;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {0};
    SQLSMALLINT length = 0;
    SQLRETURN r = SQLGetDiagRec(static_cast<SQLSMALLINT>(kind), handle, record, state, &native,
                                message, sizeof message, &length);
    if (!SQL_SUCCEEDED(r)) break;
    TDbiErrorEntry e;
    e.ServerState = reinterpret_cast<const char*>(state);
    e.NativeError = native;
    e.Message = "ODBC: " + std::string(reinterpret_cast<const char*>(message));
    e.ErrorCode = Classify(e.ServerState, connecting);
    entries.push_back(std::move(e));
  }
  if (entries.empty()) {
    TDbiErrorEntry e;
    e.ErrorCode = rc == SQL_INVALID_HANDLE ? DBIERR_INVALIDHNDL : DBIERR_SERVER;
    e.Message = "ODBC: the call failed with result " + std::to_string(rc) + " and no diagnostics";
    entries.push_back(std::move(e));
  }
  EDBEngineError error(std::move(entries));
  if (context.empty()) throw error;
  throw error.WithContext(error.ErrorCode(), context);
}

bool ConnectionDead(THandle dbc) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  SQLRETURN rc = SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

void RethrowOnConnection(THandle dbc) {
  try {
    throw;
  } catch (const EDBEngineError& e) {
    if (e.ErrorCode() == DBIERR_CONNECTIONLOST || !ConnectionDead(dbc)) throw;
    throw e.WithContext(DBIERR_CONNECTIONLOST, DbiErrorText(DBIERR_CONNECTIONLOST));
  }
}

void CheckOdbc(THandleKind kind, THandle handle, short rc, const std::string& context) {
  if (!SQL_SUCCEEDED(rc)) RaiseOdbc(kind, handle, rc, context);
}

}  // namespace zde::odbc
