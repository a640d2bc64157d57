// TPyQuery: the query of all the updater's database work, a TQuery made on the updater's
// database; CloseQuery ends a query's cursor and statement before its text is changed.
#pragma once

#include <string>

#include "zde/data/Query.h"

class TPyQuery : public TQuery {
  KVL_CLASS(TPyQuery, TQuery)
 public:
  // A query on the database named `database_name`, with the statement `sql`.
  TPyQuery(const std::string& database_name, const std::string& sql);
};

// Closes `query` when it is open and unprepares it when it is prepared.
void CloseQuery(TQuery& query);
