// OdbcDriver: the ODBC driver on the unixODBC driver manager. "ODBC DSN" names the data source,
// "USER NAME" the account; a password comes only from the log-in and is never stored. Every
// data source the driver manager knows is offered as an alias in virtual mode, named like it.
// The vendor headers are included only in this folder's sources.
//
// Parameters in statements are written "?n" (n the 1-based parameter number, so a parameter may
// appear more than once); the driver sends each as the plain "?" that ODBC takes.
#pragma once

#include <memory>

#include "zde/Driver.h"

namespace zde {

std::unique_ptr<TDriver> CreateOdbcDriver();

}  // namespace zde
