// RavelDriver: the RAVELSQL driver on libfbclient, for Firebird databases. "SERVER NAME" is the
// database: a path alone opens the file with the embedded engine (no server process), "host:path"
// or "host/port:path" reaches a server. "USER NAME" (SYSDBA by default) and the password of the
// log-in identify the account; the password is never stored. The embedded engine trusts the
// user name it is given and checks no password.
// The embedded engine needs no settings: the client library finds it in its own folder. Its lock
// files go to /tmp/firebird, or to a folder of the user's own when another user's /tmp/firebird
// is closed to the process (FIREBIRD_LOCK, when set, decides).
//
// Transactions: a transaction started through the engine covers every statement of the
// connection. Outside one, each statement runs in the connection's own read-committed
// transaction, committed after every change; a cursor read outside a transaction keeps that
// transaction open until it is read to its end or closed.
//
// Table names: a name written as it is or in double quotes with inner quotes doubled (a name that
// holds a dot or starts with a quote must be quoted) matches the table spelled exactly so, else
// spelled in upper case (the server's spelling of a name written without quotes). Table lists
// and result columns give names in this form, so a listed name opens that table.
#pragma once

#include <memory>

#include "zde/Driver.h"

namespace zde {

std::unique_ptr<TDriver> CreateRavelDriver();

}  // namespace zde
