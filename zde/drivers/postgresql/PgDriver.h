// PgDriver: the POSTGRESQL driver on libpq. "SERVER NAME", "PORT", "DATABASE NAME" and
// "USER NAME" name the server and the account; a password comes only from the log-in or from
// libpq's own password file, and is never stored by the engine.
//
// Waiting: "CONNECT TIMEOUT" bounds the log-in, TCP keep-alive probes ("KEEPALIVE IDLE",
// "INTERVAL", "COUNT") find a server that went away while connected, and "STATEMENT TIMEOUT"
// (none by default) lets the server cancel long statements. A lost connection is reported as
// DBIERR_CONNECTIONLOST, and the database then counts as closed until it is opened again.
//
// Table names: [schema.]table, each part written as it is or in double quotes with inner quotes
// doubled; a part that holds a dot or starts with a quote must be quoted. A part matches the name
// spelled exactly so, else spelled in lower case; a name without schema is looked up on the
// search path. Table lists give each name in this form, so a listed name opens that table.
#pragma once

#include <memory>

#include "zde/Driver.h"

namespace zde {

std::unique_ptr<TDriver> CreatePgDriver();

}  // namespace zde
