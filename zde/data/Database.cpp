// Databases: connecting with log-in, transactions and the datasets on a connection.
#include "zde/data/Database.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "zde/DbiErrors.h"
#include "zde/DriverRegistry.h"
#include "zde/EngineObjects.h"
#include "zde/LongCalls.h"
#include "zde/config/ConfigStore.h"
#include "zde/data/Session.h"
#include "zde/data/ZDEDataSet.h"

KVL_CLASS_IMPL(TDatabase)

namespace {

constexpr const char* kUserName = "USER NAME";
constexpr const char* kPassword = "PASSWORD";

}  // namespace

TDatabase::TDatabase() {
  Session.Register(this);
}

// Close may throw from the engine, and a destructor must not let that escape, so the error is
// swallowed and teardown goes on to notify the datasets and unregister from the Session.
TDatabase::~TDatabase() {
  try {
    Close();
  } catch (...) {
  }
  // The loop walks a copy, so any change to datasets_ while each dataset is told has no effect on
  // the iteration.
  std::vector<TDBDataSet*> copy = datasets_;
  for (TDBDataSet* ds : copy) ds->DatabaseGone();
  Session.Unregister(this);
}

// Setting the current name again does nothing, even while connected; any real change needs the
// database closed.
void TDatabase::SetDatabaseName(const std::string& name) {
  if (name == database_name_) return;
  if (Connected()) throw EDatabaseError("Cannot change the name of a connected database");
  database_name_ = name;
}

// Alias and driver exclude each other: a non-empty alias clears the driver name, and SetDriverName
// does the reverse, so after either setter at most one of them is non-empty.
void TDatabase::SetAliasName(const std::string& name) {
  if (Connected()) throw EDatabaseError("Cannot change the alias of a connected database");
  alias_name_ = name;
  if (!name.empty()) driver_name_.clear();
}

void TDatabase::SetDriverName(const std::string& name) {
  if (Connected()) throw EDatabaseError("Cannot change the driver of a connected database");
  driver_name_ = name;
  if (!name.empty()) alias_name_.clear();
}

// Having a handle is not enough: the connection itself is asked, so a link the server dropped
// reads as not connected while handle_ still exists.
bool TDatabase::Connected() const {
  return handle_ && handle_->connection->Connected();
}

// Open on a live connection returns at once. Close on a database with no handle does nothing, and
// Close with a handle runs only DoDisconnect.
void TDatabase::SetConnected(bool value) {
  if (value && Connected()) return;
  // A connection the server lost still holds its datasets: they close with it before a new one.
  if (handle_) DoDisconnect();
  if (value) DoConnect();
}

void TDatabase::DoConnect() {
  // This throws whenever both the database name and the alias are empty, even if a driver name is
  // set.
  if (database_name_.empty() && alias_name_.empty())
    throw EDatabaseError("Missing DatabaseName property");
  zde::TConfigStore& config = Session.Config();
  std::string alias = alias_name_;
  // With neither alias nor driver set, the database name is looked up as an alias; for example,
  // DatabaseName "Sales" reads the alias "Sales".
  if (alias.empty() && driver_name_.empty()) alias = database_name_;
  std::string driver_name = driver_name_;
  zde::TNameValues alias_params;
  if (!alias.empty()) {
    // An alias supplies the driver and the base parameters, replacing any driver name taken from
    // driver_name_.
    zde::TAliasEntry entry = config.Alias(alias, Session.ConfigMode());
    driver_name = entry.driver;
    alias_params = entry.params;
  }
  zde::TDriver& driver = zde::DriverByName(driver_name);
  zde::TNameValues given;
  // Each Params entry with an empty name is skipped; the others are passed on as name/value pairs.
  for (int i = 0; i < params_.Count(); ++i) {
    std::string name = params_.Names(i);
    if (name.empty()) continue;
    given.Set(name, params_.ValueFromIndex(i));
  }
  zde::TNameValues params = config.ConnectParams(driver, alias_params, given);
  // The log-in step runs only when the driver uses a log-in and LoginPrompt is on. The database's
  // own OnLogin is preferred over the session's, and with neither set the seeded values are
  // written back unchanged.
  if (driver.UsesLogin() && login_prompt_) {
    TStringList login;
    login.Add(std::string(kUserName) + "=" + params.Get(kUserName));
    login.Add(std::string(kPassword) + "=" + params.Get(kPassword));
    if (OnLogin)
      OnLogin(*this, login);
    else if (Session.OnLogin)
      Session.OnLogin(*this, login);
    params.Set(kUserName, login.Values(kUserName));
    params.Set(kPassword, login.Values(kPassword));
  }
  std::unique_ptr<zde::TConnection> connection;
  try {
    connection = driver.Connect(params);
  } catch (const EDBEngineError& e) {
    // The engine error is rethrown with the same error code and a message that names the database.
    throw e.WithContext(e.ErrorCode(), "Cannot connect to database " + database_name_);
  }
  // If building the handle throws, the unique_ptrs still free the connection; once release is
  // called, handle_ owns the handle until DoDisconnect deletes it.
  auto handle = std::make_unique<zde::TDbiDatabase>(driver, std::move(connection), database_name_);
  {
    // handle_ is published under cancel_mutex_, so a concurrent Cancel sees either null or a
    // complete handle.
    std::lock_guard<std::mutex> lock(cancel_mutex_);
    handle_ = handle.release();
  }
  // Session.Open and the dbOpen event happen only after a successful connect.
  Session.Open();
  Session.DatabaseEvent(dbOpen, {this, std::string()});
}

void TDatabase::DoDisconnect() {
  // Datasets are closed first, while the connection they use still exists.
  CloseDataSets();
  zde::TDbiDatabase* handle = nullptr;
  {
    // Once handle_ is null here, no Cancel of another thread uses the connection any more.
    std::lock_guard<std::mutex> lock(cancel_mutex_);
    std::swap(handle, handle_);
  }
  if (handle) {
    try {
      // An open transaction is rolled back before the handle is deleted. An engine error from the
      // rollback is ignored, so the handle is still freed and dbClose still fires.
      if (handle->connection->InTransaction()) handle->connection->Rollback();
    } catch (const EDBEngineError&) {
    }
    delete handle;
  }
  Session.DatabaseEvent(dbClose, {this, std::string()});
}

void TDatabase::CloseDataSets() {
  // A copy is iterated so that any change to datasets_ during Close does not disturb the loop.
  std::vector<TDBDataSet*> copy = datasets_;
  for (TDBDataSet* ds : copy)
    if (ds->Active()) ds->Close();
}

hDBIDb TDatabase::Handle() const {
  return handle_;
}

// Before connecting, the driver comes from DriverName or, failing that, from the alias (AliasName,
// else DatabaseName) in the configuration. An unknown alias or driver gives false instead of
// throwing.
bool TDatabase::IsSQLBased() const {
  if (handle_) return handle_->driver.IsSQLBased();
  std::string driver = driver_name_;
  if (driver.empty()) {
    auto entry = Session.Config().FindAlias(alias_name_.empty() ? database_name_ : alias_name_,
                                            Session.ConfigMode());
    if (entry) driver = entry->driver;
  }
  zde::TDriver* d = zde::FindDriver(driver);
  return d && d->IsSQLBased();
}

void TDatabase::CheckConnected() const {
  // This checks only that a handle exists; a connection the server dropped still passes, and the
  // error then comes from the engine call.
  if (!handle_) throw EDatabaseError("Database " + database_name_ + " is not connected");
}

zde::TConnection& TDatabase::Connection() const {
  CheckConnected();
  return *handle_->connection;
}

zde::TDbiDatabase& TDatabase::Engine() const {
  CheckConnected();
  return *handle_;
}

void TDatabase::StartTransaction() {
  // Every isolation value other than dirty read and repeatable read maps to read committed.
  zde::TIsolation level = isolation_ == tiDirtyRead        ? zde::TIsolation::kDirtyRead
                          : isolation_ == tiRepeatableRead ? zde::TIsolation::kRepeatableRead
                                                           : zde::TIsolation::kReadCommitted;
  Connection().StartTransaction(level);
}

void TDatabase::Commit() {
  zde::TConnection& connection = Connection();
  zde::RunLongCall(connection, [&] { connection.Commit(); });
}

void TDatabase::Rollback() {
  zde::TConnection& connection = Connection();
  zde::RunLongCall(connection, [&] { connection.Rollback(); });
}

bool TDatabase::InTransaction() const {
  return handle_ && handle_->connection->InTransaction();
}

void TDatabase::FlushSchemaCache(const std::string& table_name) {
  if (handle_) handle_->FlushSchemaCache(table_name);
}

void TDatabase::GetTableNames(TStringList& list, bool system_tables) {
  // If TableNames throws, the list is left untouched, because it runs before Clear; an empty
  // result still clears the list.
  std::vector<std::string> names = Connection().TableNames(system_tables);
  list.BeginUpdate();
  list.Clear();
  for (const std::string& n : names) list.Add(n);
  list.EndUpdate();
}

std::int64_t TDatabase::Execute(const std::string& sql) {
  zde::TConnection& connection = Connection();
  // The statement lives only inside the lambda, so it is destroyed before the row count is
  // returned.
  return zde::RunLongCall(connection, [&] {
    std::unique_ptr<zde::TStatement> statement = connection.Prepare(sql);
    statement->Execute();
    return statement->RowsAffected();
  });
}

bool TDatabase::Cancel() {
  // The lock pairs with the guarded swaps in DoConnect and DoDisconnect, so the handle cannot be
  // deleted while Cancel is using it.
  std::lock_guard<std::mutex> lock(cancel_mutex_);
  return handle_ && handle_->connection->Cancel();
}

void TDatabase::AddDataSet(TDBDataSet* dataset) {
  // Adding the same dataset twice keeps a single entry. RemoveDataSet erases every occurrence and
  // ignores a dataset that is not in the list.
  if (std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end())
    datasets_.push_back(dataset);
}

void TDatabase::RemoveDataSet(TDBDataSet* dataset) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), dataset), datasets_.end());
}
