/*
 * Binds each query to a named database with its statement; CloseQuery closes, then unprepares,
 * only when needed.
 */
#include "updater/PyQuery.h"

KVL_CLASS_IMPL(TPyQuery)

TPyQuery::TPyQuery(const std::string& database_name, const std::string& sql) {
  SetDatabaseName(database_name);
  SQL().SetText(sql);
}

void CloseQuery(TQuery& query) {
  if (query.Active()) query.Close();
  if (query.Prepared()) query.UnPrepare();
}
