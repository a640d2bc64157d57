// The ODBC data sources of the engine tests: a private odbcinst.ini and odbc.ini, written when
// the test program starts (before the driver manager first reads them) and named to it through
// ODBCSYSINI and ODBCINI. ZDE_SQLITE is a SQLite file through unixODBC's SQLite driver, ZDE_PG a
// database of the PostgreSQL test server through PostgreSQL's ODBC driver.
#pragma once

#include "zde/NameValues.h"

// Alias parameters of the SQLite data source over a new, empty database file.
zde::TNameValues OdbcSqliteDatabase();
// Alias parameters of the PostgreSQL data source over an emptied database of its own.
zde::TNameValues OdbcPgDatabase();
