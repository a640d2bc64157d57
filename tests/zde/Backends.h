// The database backends the conformance suite runs on, with their connection settings and
// the few pieces of SQL that differ between them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "zde/NameValues.h"

class TDatabase;

struct TBackend {
  std::string driver;  // "SQLITE", "POSTGRESQL", "RAVELSQL"
  // Parameters of a fresh, empty database for one test.
  zde::TNameValues (*fresh_database)();
  std::string blob_type;   // column type of binary data
  std::string serial_key;  // column definition of an auto-increment primary key
  // An integer expression over column col that fails when col equals at.
  std::string (*failing_expression)(const std::string& col, int at);
  std::string one_row_from;  // appended to a SELECT without table: empty, or a one-row FROM
  std::string text_type;     // column type of long text
  std::string add_column;    // ALTER TABLE clause that adds a column
  // A name written without quotes as the server stores it (Firebird: in upper case).
  std::string (*stored_name)(const std::string& name);
  bool checks_login;  // a wrong user or password is refused (embedded Firebird trusts its caller)
  std::string name;   // the name in test names
};

const std::vector<TBackend>& Backends();
// For test names and failure messages.
inline void PrintTo(const TBackend& backend, std::ostream* out) {
  *out << backend.driver;
}
std::string BackendName(const TBackend& backend);

// Adds the session alias `alias` of `driver` over `params` and opens its database.
TDatabase* OpenTestAlias(const std::string& alias, const std::string& driver,
                         const zde::TNameValues& params);
// Frees the database OpenTestAlias opened and deletes its alias; the session sees every
// configuration mode again.
void DropTestAlias(TDatabase*& db, const std::string& alias);
