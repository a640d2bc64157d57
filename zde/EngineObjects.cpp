// Handle registry and the engine objects behind handles.
#include "zde/EngineObjects.h"

#include <unordered_set>

#include "platform/Assert.h"
#include "zde/config/ConfigStore.h"

namespace {

// Never destroyed: objects may be freed by other static destructors at exit.
std::unordered_set<const TDbiObject*>& LiveObjects() {
  static auto* live = new std::unordered_set<const TDbiObject*>;
  return *live;
}

}  // namespace

TDbiObject::TDbiObject(TDbiKind kind) : kind(kind) {
  // insert reports false for an address already in the set, which would mean the object registered
  // twice.
  bool added = LiveObjects().insert(this).second;
  KVL_ASSERT(added, "an object registers once (ownership rule 3)");
}

TDbiObject::~TDbiObject() {
  size_t removed = LiveObjects().erase(this);
  KVL_ASSERT(removed == 1, "an object is registered until it is destroyed (ownership rule 3)");
}

TDbiObject* TDbiObject::Live(hDBIObj h, TDbiKind kind) {
  // Membership is checked before h is dereferenced, so a freed handle's memory is never read; a
  // live handle of another kind, such as a cursor passed as a database, also yields null.
  if (!h || !LiveObjects().count(h)) return nullptr;
  return h->kind == kind ? h : nullptr;
}

namespace zde {

TDbiSession::TDbiSession() : TDbiObject(TDbiKind::kSession) {}

TDbiSession::~TDbiSession() = default;

TConfigStore& TDbiSession::Config() {
  // A Config call made before any SetConfigFile opens the store at the default path.
  if (!config_) SetConfigFile(std::string());
  return *config_;
}

void TDbiSession::SetConfigFile(const std::string& path) {
  // Assigning replaces the previous store, which is destroyed, so a reference from an earlier
  // Config call no longer refers to a live store.
  config_ = std::make_unique<TConfigStore>(path.empty() ? TConfigStore::DefaultPath() : path);
}

TDbiSession& EngineSession() {
  // Never destroyed: databases closed by other static destructors at exit may still need it.
  static auto* session = new TDbiSession;
  return *session;
}

TDbiStatement::TDbiStatement(TDbiDatabase& db, std::unique_ptr<TStatement> statement)
    : TDbiObject(TDbiKind::kStatement), db(db), statement(std::move(statement)) {
  // Registering with the database lets its destructor delete this statement if it is still open.
  db.statements.insert(this);
}

TDbiStatement::~TDbiStatement() {
  // The connection is still set during this destructor because ~TDbiDatabase resets it only after
  // deleting every statement and cursor.
  KVL_ASSERT(db.connection, "a statement goes before its connection (ownership rule 1)");
  size_t removed = db.statements.erase(this);
  KVL_ASSERT(removed == 1, "a statement is its database's until destroyed (ownership rule 3)");
}

TDbiCursor::TDbiCursor(TDbiDatabase& db, std::unique_ptr<TCursor> cursor)
    : TDbiObject(TDbiKind::kCursor), db(db), cursor(std::move(cursor)) {
  KVL_ASSERT(this->cursor, "a cursor object owns a driver cursor (ownership rule 2)");
  db.cursors.insert(this);
}

TDbiCursor::~TDbiCursor() {
  KVL_ASSERT(db.connection, "a cursor goes before its connection (ownership rule 1)");
  // Freeing the driver cursor before its owning statement, and both while the connection is still
  // open, keeps lifetime rule 1.
  cursor.reset();
  statement.reset();
  size_t removed = db.cursors.erase(this);
  KVL_ASSERT(removed == 1, "a cursor is its database's until destroyed (ownership rule 3)");
}

TDbiDatabase::TDbiDatabase(TDriver& driver, std::unique_ptr<TConnection> connection,
                           std::string name)
    : TDbiObject(TDbiKind::kDatabase),
      driver(driver),
      connection(std::move(connection)),
      name(std::move(name)) {}

TDbiDatabase::~TDbiDatabase() {
  while (!cursors.empty()) delete *cursors.begin();
  while (!statements.empty()) delete *statements.begin();
  connection.reset();
}

const TTableInfo& TDbiDatabase::TableInfo(const std::string& table) {
  // The cache is keyed by the exact spelling asked for; on a miss DescribeTable runs once, and if
  // it throws, emplace is never reached and nothing is cached.
  auto it = schema_cache_.find(table);
  if (it == schema_cache_.end())
    it = schema_cache_.emplace(table, connection->DescribeTable(table)).first;
  return it->second;
}

void TDbiDatabase::FlushSchemaCache(const std::string& table) {
  // An empty name clears every entry; otherwise the match ignores case, so flushing "Emp" drops
  // both "EMP" and "emp".
  std::erase_if(schema_cache_,
                [&](const auto& entry) { return table.empty() || EqualsIgnoreCase(entry.first, table); });
}

}  // namespace zde
