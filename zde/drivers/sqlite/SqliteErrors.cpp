// The SQLITE driver's errors: the extended result code is the native code, the library's
// message the text, and the code's class picks the engine code.
#include <sqlite3.h>

#include "zde/DbiErrors.h"
#include "zde/drivers/sqlite/SqliteInternal.h"

namespace zde::sqlite {
namespace {

DBIResult Classify(int extended, const std::string& message) {
  switch (extended) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
      return DBIERR_KEYVIOL;
    case SQLITE_CONSTRAINT_NOTNULL:
      return DBIERR_REQUIRED;
  }
  switch (extended & 0xFF) {
    case SQLITE_CONSTRAINT:
      return DBIERR_CONSTRAINT;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
      return DBIERR_FILEOPEN;
    case SQLITE_AUTH:
    case SQLITE_PERM:
      return DBIERR_LOGINFAILED;
    case SQLITE_INTERRUPT:
      return DBIERR_CANCELLED;
  }
  if (message.rfind("no such table", 0) == 0) return DBIERR_TABLENOTFOUND;
  return DBIERR_SERVER;
}

}  // namespace

void RaiseSqlite(sqlite3* db, int rc, const std::string& context) {
  int extended = db ? sqlite3_extended_errcode(db) : rc;
  if ((extended & 0xFF) != (rc & 0xFF)) extended = rc;
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  std::vector<TDbiErrorEntry> entries;
  DBIResult code = Classify(extended, message);
  if (!context.empty()) entries.push_back({code, 0, std::string(), context});
  entries.push_back({code, extended, std::string(), "SQLite: " + message});
  throw EDBEngineError(std::move(entries));
}

}  // namespace zde::sqlite
