// Dbi: the engine's call interface. Every function returns 0 on success and otherwise an
// error code whose entries wait on the error stack for Check (see DbiErrors.h). Texts are
// zero-terminated UTF-8; buffers are filled up to their given size and never beyond.
#pragma once

#include <cstdint>
#include <string_view>

#include "zde/DbiErrors.h"
#include "zde/DbiTypes.h"

// Reads a property of a session, database or cursor into value (max_len bytes); len, when
// given, receives the bytes written. DBIERR_NOSUCHPROP when the object has no such property.
DBIResult DbiGetProp(hDBIObj obj, std::uint32_t prop, void* value, std::uint16_t max_len,
                     std::uint16_t* len = nullptr);
// Writes an integer property.
DBIResult DbiSetProp(hDBIObj obj, std::uint32_t prop, std::intptr_t value);
// Writes a text property.
DBIResult DbiSetProp(hDBIObj obj, std::uint32_t prop, std::string_view value);

// 0 only when the alias exists under the session's configuration mode.
DBIResult DbiGetDatabaseDesc(const char* alias, DBIDatabaseDesc* desc);
// 0 only when the driver exists.
DBIResult DbiGetDriverDesc(const char* driver, DBIDriverDesc* desc);
// The help text of a parameter on the path "\DRIVERS\<driver>\DB OPEN" or "...\INIT"; an empty
// text when the engine has none.
DBIResult DbiCfgGetHelp(const char* path, const char* param, char* help,
                        std::uint16_t max_len = 256);

// Opens a database of the session by alias (under the session's mode), with the alias's
// parameters; user and password may be null. DbiCloseDatabase closes it with its cursors.
DBIResult DbiOpenDatabase(const char* alias, const char* user, const char* password, hDBIDb* db);
DBIResult DbiCloseDatabase(hDBIDb* db);

// Statements: language 2 is SQL. DbiQExec gives a cursor, or a null cursor when the statement
// returned no rows.
constexpr std::uint16_t qrylangSQL = 2;
DBIResult DbiQAlloc(hDBIDb db, std::uint16_t language, hDBIStmt* stmt);
DBIResult DbiQPrepare(hDBIStmt stmt, const char* sql);
DBIResult DbiQExec(hDBIStmt stmt, hDBICur* cursor);
DBIResult DbiQExecDirect(hDBIDb db, std::uint16_t language, const char* sql, hDBICur* cursor);
DBIResult DbiQFree(hDBIStmt* stmt);
// Rows changed by the statement's last execution, -1 when none applies.
DBIResult DbiQGetRowsAffected(hDBIStmt stmt, std::int32_t* rows);

DBIResult DbiGetCursorProps(hDBICur cursor, DBICursorProps* props);
// Fills one descriptor per field (the count of DbiGetCursorProps); physical types when the
// cursor's translate mode is xltNONE.
DBIResult DbiGetFieldDescs(hDBICur cursor, DBIFieldDesc* descs);
DBIResult DbiCloseCursor(hDBICur* cursor);
