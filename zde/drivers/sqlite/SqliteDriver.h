// SqliteDriver: the SQLITE driver on the sqlite3 library. "PATH" names the database file.
// The classes live in this folder's sources; the vendor header is included only there.
#pragma once

#include <memory>

#include "zde/Driver.h"

namespace zde {

std::unique_ptr<TDriver> CreateSqliteDriver();

}  // namespace zde
