// PgDriver: the POSTGRESQL driver on libpq. "SERVER NAME", "PORT", "DATABASE NAME" and
// "USER NAME" name the server and the account; a password comes only from the log-in or from
// libpq's own password file, and is never stored by the engine.
#pragma once

#include <memory>

#include "zde/Driver.h"

namespace zde {

std::unique_ptr<TDriver> CreatePgDriver();

}  // namespace zde
