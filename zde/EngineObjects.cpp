// Handle registry and the engine objects behind handles.
#include "zde/EngineObjects.h"

#include <unordered_set>

namespace {

// Never destroyed: objects may be freed by other static destructors at exit.
std::unordered_set<const TDbiObject*>& LiveObjects() {
  static auto* live = new std::unordered_set<const TDbiObject*>;
  return *live;
}

}  // namespace

TDbiObject::TDbiObject(TDbiKind kind) : kind(kind) {
  LiveObjects().insert(this);
}

TDbiObject::~TDbiObject() {
  LiveObjects().erase(this);
}

TDbiObject* TDbiObject::Live(hDBIObj h, TDbiKind kind) {
  if (!h || !LiveObjects().count(h)) return nullptr;
  return h->kind == kind ? h : nullptr;
}

namespace zde {

TDbiStatement::TDbiStatement(TDbiDatabase& db, std::unique_ptr<TStatement> statement)
    : TDbiObject(TDbiKind::kStatement), db(db), statement(std::move(statement)) {
  db.statements.insert(this);
}

TDbiStatement::~TDbiStatement() {
  db.statements.erase(this);
}

TDbiCursor::TDbiCursor(TDbiDatabase& db, std::unique_ptr<TCursor> cursor)
    : TDbiObject(TDbiKind::kCursor), db(db), cursor(std::move(cursor)) {
  db.cursors.insert(this);
}

TDbiCursor::~TDbiCursor() {
  cursor.reset();
  statement.reset();
  db.cursors.erase(this);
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
  auto it = schema_cache_.find(table);
  if (it == schema_cache_.end())
    it = schema_cache_.emplace(table, connection->DescribeTable(table)).first;
  return it->second;
}

void TDbiDatabase::FlushSchemaCache(const std::string& table) {
  std::erase_if(schema_cache_,
                [&](const auto& entry) { return table.empty() || SameText(entry.first, table); });
}

}  // namespace zde
