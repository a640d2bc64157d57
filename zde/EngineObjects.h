// EngineObjects: the objects behind the engine's handles: the session, a database connection, a
// statement and a cursor. Every object registers itself while alive, so that a call with a
// stale or foreign handle gets DBIERR_INVALIDHNDL instead of touching freed memory.
//
// Ownership:
//  1. A database object owns its connection and tracks its statements and cursors; closing it
//     frees them first (lifetime rule 2 of Driver.h).
//  2. A cursor owns the driver cursor and, for a table cursor, the statement it came from; it
//     frees the cursor before that statement (lifetime rule 1 of Driver.h).
//  3. Statements and cursors are registered with their database from construction to
//     destruction, and every object with the handle registry exactly once.
//  4. The engine session is one per process and lives until the process ends; it owns the
//     configuration store and the mode that limits every alias call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zde/DbiTypes.h"
#include "zde/Driver.h"
#include "zde/config/ConfigModes.h"

enum class TDbiKind { kSession, kDatabase, kStatement, kCursor };

struct TDbiObject {
  explicit TDbiObject(TDbiKind kind);
  TDbiObject(const TDbiObject&) = delete;
  TDbiObject& operator=(const TDbiObject&) = delete;
  virtual ~TDbiObject();

  // The object behind h when it is alive and of that kind, else null.
  static TDbiObject* Live(hDBIObj h, TDbiKind kind);

  const TDbiKind kind;
};

namespace zde {

class TDbiDatabase;
class TDbiCursor;
class TConfigStore;

// The engine's session: its configuration and the settings behind the session properties.
class TDbiSession : public TDbiObject {
 public:
  TDbiSession();
  ~TDbiSession() override;

  // The configuration store, opened at TConfigStore::DefaultPath on first use.
  TConfigStore& Config();
  // Uses the configuration file at path from now on (empty: the default path).
  void SetConfigFile(const std::string& path);

  TConfigModes config_mode = AllConfigModes();  // sesCFGMODE: limits every alias call
  std::int32_t not_settled = 0;                    // sesCFGNOTSETTLED: stored, no effect
  std::string dictionary_name;                     // sesDRNAME

 private:
  std::unique_ptr<TConfigStore> config_;  // created by Config or SetConfigFile
};

// The one engine session of the process (ownership rule 4).
TDbiSession& EngineSession();

class TDbiStatement : public TDbiObject {
 public:
  TDbiStatement(TDbiDatabase& db, std::unique_ptr<TStatement> statement);
  ~TDbiStatement() override;

  TDbiDatabase& db;                       // the database it was prepared on
  std::unique_ptr<TStatement> statement;  // the driver's statement
};

class TDbiCursor : public TDbiObject {
 public:
  TDbiCursor(TDbiDatabase& db, std::unique_ptr<TCursor> cursor);
  ~TDbiCursor() override;

  bool Fetch(TRow& row) { return cursor->Fetch(row); }
  const std::vector<TColumn>& Columns() const { return cursor->Columns(); }

  TDbiDatabase& db;                        // the database it reads
  std::unique_ptr<TStatement> statement;   // owned statement of a table cursor, else null
  std::unique_ptr<TCursor> cursor;         // the driver's cursor
  std::int32_t translate_mode = xltFIELD;  // curXLTMODE
  std::string table_name;                  // the table of a table cursor, else empty
  std::string table_type;                  // its type ("TABLE", "VIEW"), else empty
  bool updatable = false;                  // the dataset accepts changes through it
  bool uni_directional = false;
};

class TDbiDatabase : public TDbiObject {
 public:
  TDbiDatabase(TDriver& driver, std::unique_ptr<TConnection> connection, std::string name);
  ~TDbiDatabase() override;

  TConnection& Connection() { return *connection; }
  // The table's description, read once and kept until FlushSchemaCache. Names that differ only
  // in case may be different tables (a server with quoted names), so each spelling has its own.
  const TTableInfo& TableInfo(const std::string& table);
  // Forgets the table under every spelling of its name (every table when empty).
  void FlushSchemaCache(const std::string& table);

  TDriver& driver;                          // the driver that opened the connection
  std::unique_ptr<TConnection> connection;  // the open connection
  std::string name;                         // database (alias) name
  std::set<TDbiStatement*> statements;      // open statements on this database
  std::set<TDbiCursor*> cursors;            // open cursors on this database

 private:
  std::map<std::string, TTableInfo> schema_cache_;  // by table name as asked for
};

}  // namespace zde
