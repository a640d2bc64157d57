// Datasets over engine cursors and their databases.
#include "zde/data/ZDEDataSet.h"

#include <utility>

#include "platform/Assert.h"
#include "zde/DbiErrors.h"
#include "zde/EngineObjects.h"
#include "zde/LongCalls.h"
#include "zde/data/Database.h"
#include "zde/data/Session.h"

// TZDEDataSet owns the one engine cursor that a subclass's CreateHandle returns. It checks that
// the handle is a live cursor, builds field definitions from the cursor's columns and runs fetches
// as long calls on the cursor's connection. TDBDataSet holds its database through a set of flags:
// setting the first flag opens the database through the session and registers the dataset, and
// clearing the last flag unregisters the dataset and closes the database. Opening a cursor sets
// dbfOpened first, and closing drops the cursor, then the row writer, then the flag.
KVL_CLASS_IMPL(TZDEDataSet)
KVL_CLASS_IMPL(TDBDataSet)

TZDEDataSet::TZDEDataSet() = default;

TZDEDataSet::~TZDEDataSet() {
  if (cursor_) DestroyHandle();
}

hDBICur TZDEDataSet::Handle() const {
  return cursor_;
}

// The dataset owns the engine cursor that CreateHandle made; deleting it takes it off its
// database's list of open cursors.
void TZDEDataSet::DestroyHandle() {
  delete std::exchange(cursor_, nullptr);
}

void TZDEDataSet::OpenCursor() {
  hDBICur h = CreateHandle();
  if (!h) throw ENoResultSet();
  // A handle that is not a live cursor object resolves to null and raises the invalid-handle
  // error.
  auto* cursor = static_cast<zde::TDbiCursor*>(TDbiObject::Live(h, TDbiKind::kCursor));
  if (!cursor) RaiseEngine(DBIERR_INVALIDHNDL);
  cursor_ = cursor;
  // UniDirectional is read once, when the cursor opens.
  cursor_->uni_directional = UniDirectional();
  InitFieldDefsFromCursor();
}

void TZDEDataSet::CloseCursor() {
  if (cursor_) DestroyHandle();
}

void TZDEDataSet::InitFieldDefsFromCursor() {
  TFieldDefs& defs = FieldDefs();
  defs.Clear();
  for (const zde::TColumn& c : cursor_->Columns()) {
    // For ftBCD and ftFMTBcd, the column's scale becomes the definition's size and the column's
    // size becomes its precision. Every other type keeps its size and gets precision 0.
    TFieldDef& def =
        defs.Add(c.name, c.type, c.type == ftBCD || c.type == ftFMTBcd ? c.scale : c.size);
    def.SetPrecision(c.type == ftBCD || c.type == ftFMTBcd ? c.size : 0);
    def.SetRequired(c.required);
    def.SetTypeName(c.type_name);
    def.SetPhysicalType(c.physical_type);
  }
}

void TZDEDataSet::OpenSource() {
  OpenCursor();
}

void TZDEDataSet::CloseSource() {
  CloseCursor();
}

bool TZDEDataSet::FetchRow(zde::TRow& row, zde::TRowSink* sink) {
  if (!cursor_) return false;
  return zde::RunLongCall(cursor_->db.Connection(), [&] {
    // With a sink, rows go to the sink through the buffered fetch; without one, a single row is
    // fetched into row.
    return sink ? cursor_->cursor->FetchBuffered(row, *sink) : cursor_->Fetch(row);
  });
}

void TZDEDataSet::RunFetches(const std::function<void()>& fetches) {
  if (!cursor_) {
    // With no cursor the fetches still run, just outside a long call.
    fetches();
    return;
  }
  zde::RunLongCall(cursor_->db.Connection(), fetches);
}

TDBDataSet::TDBDataSet() = default;

TDBDataSet::~TDBDataSet() {
  CloseCursor();
  // Flags are wiped without going through SetDBFlag, and database_ is nulled before the release,
  // so the database is removed and closed exactly once here.
  flags_ = {};
  if (database_) {
    TDatabase* db = database_;
    database_ = nullptr;
    db->RemoveDataSet(this);
    Session.CloseDatabase(db);
  }
}

void TDBDataSet::SetDatabaseName(const std::string& name) {
  if (name == database_name_) return;
  CheckInactive();
  // A held flag means the current database is referenced, so renaming it would leave the wrong
  // database held.
  if (!flags_.Empty()) throw EDatabaseError("Cannot change the database of a prepared dataset");
  database_name_ = name;
}

hDBIDb TDBDataSet::DBHandle() const {
  return database_ ? database_->Handle() : nullptr;
}

TDatabase& TDBDataSet::OpenedDatabase() {
  if (database_) {
    // A held database that has since disconnected is reopened.
    if (!database_->Connected()) database_->Open();
    return *database_;
  }
  if (database_name_.empty()) throw EDatabaseError("Missing DatabaseName property");
  TDatabase* db = Session.OpenDatabase(database_name_);
  database_ = db;
  db->AddDataSet(this);
  return *db;
}

void TDBDataSet::SetDBFlag(TDBFlag flag, bool value) {
  if (value) {
    // Only the first flag opens the database. Setting dbfPrepared and then dbfOpened opens it
    // once.
    if (flags_.Empty()) OpenedDatabase();
    flags_.Include(flag);
    return;
  }
  // Clearing a flag that is not set does nothing, so it cannot release a database that other flags
  // still hold.
  if (!flags_.Contains(flag)) return;
  flags_.Exclude(flag);
  if (!flags_.Empty() || !database_) return;
  TDatabase* db = database_;
  database_ = nullptr;
  db->RemoveDataSet(this);
  Session.CloseDatabase(db);
}

void TDBDataSet::OpenCursor() {
  SetDBFlag(dbfOpened, true);
  try {
    if (!database_->Connected()) database_->Open();
    TZDEDataSet::OpenCursor();
  } catch (...) {
    // Failure undoes the flag, so a cursor that never opened does not keep the database held.
    SetDBFlag(dbfOpened, false);
    throw;
  }
}

void TDBDataSet::CloseCursor() {
  TZDEDataSet::CloseCursor();
  writer_.reset();
  SetDBFlag(dbfOpened, false);
}

void TDBDataSet::SetRowWriter(std::unique_ptr<zde::TRowWriter> writer) {
  writer_ = std::move(writer);
}

bool TDBDataSet::FetchRow(zde::TRow& row, zde::TRowSink* sink) {
  // Rows the writer already posted are skipped, and fetching moves on to the next row.
  while (TZDEDataSet::FetchRow(row, sink)) {
    if (!writer_ || !writer_->Posted(row)) return true;
  }
  return false;
}

void TDBDataSet::PostRow(bool inserting, const zde::TRow& old_row, zde::TRow& row,
                         const std::vector<bool>& assigned) {
  KVL_ASSERT(writer_, "only an editable source, which has a writer, is posted to");
  writer_->Post(inserting, old_row, row, assigned);
}

void TDBDataSet::DeleteRow(const zde::TRow& row) {
  KVL_ASSERT(writer_, "only an editable source, which has a writer, deletes rows");
  writer_->Delete(row);
}

void TDBDataSet::DatabaseGone() {
  // Forgets the database without asking the session to close it, because it is being destroyed.
  // The base CloseCursor is then called directly so that dbfOpened is not cleared against the
  // vanished database.
  database_ = nullptr;
  flags_ = {};
  if (Active()) Close();
  TZDEDataSet::CloseCursor();
}
