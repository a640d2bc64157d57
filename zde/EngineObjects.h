// EngineObjects: the objects behind the engine's handles: a session, a database connection, a
// statement and a cursor. Every object registers itself while alive, so that a call with a
// stale or foreign handle gets DBIERR_INVALIDHNDL instead of touching freed memory.
//
// Ownership:
//  1. A database object owns its connection and tracks its statements and cursors; closing it
//     frees them first (lifetime rule 2 of Driver.h).
//  2. A cursor owns the driver cursor and, for a table cursor, the statement it came from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zde/DbiTypes.h"
#include "zde/Driver.h"

class TSession;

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

class TDbiSession : public TDbiObject {
 public:
  explicit TDbiSession(TSession& session) : TDbiObject(TDbiKind::kSession), session(session) {}

  TSession& session;             // the class-level session this handle belongs to
  std::int32_t not_settled = 0;  // sesCFGNOTSETTLED: stored, no effect
  std::string dictionary_name;   // sesDRNAME
};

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
