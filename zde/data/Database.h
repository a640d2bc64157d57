// Database: TDatabase, one connection to a database through an alias or a driver with
// parameters: connect and log in, transactions, the datasets that use it, and its handle.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/StringList.h"
#include "zde/DbiTypes.h"
#include "zde/NameValues.h"

class TDBDataSet;

namespace zde {
class TDbiDatabase;
class TConnection;
}  // namespace zde

enum TTransIsolation { tiDirtyRead, tiReadCommitted, tiRepeatableRead };

class TDatabase;
// Fills "USER NAME" and "PASSWORD" of the log-in parameters.
using TLoginEvent = std::function<void(TDatabase& database, TStringList& login_params)>;

class TDatabase : public TObject {
  KVL_CLASS(TDatabase, TObject)
 public:
  TDatabase();
  ~TDatabase() override;
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const std::string& name);
  const std::string& AliasName() const { return alias_name_; }
  void SetAliasName(const std::string& name);
  const std::string& DriverName() const { return driver_name_; }
  void SetDriverName(const std::string& name);
  std::string SessionName() const { return "Default"; }
  // Connection parameters; they override the alias's. "PASSWORD" here is used at connect and
  // never stored elsewhere.
  TStringList& Params() { return params_; }

  // False also when the server lost the connection; opening then connects anew.
  bool Connected() const;
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  bool KeepConnection() const { return keep_connection_; }
  void SetKeepConnection(bool value) { keep_connection_ = value; }
  bool LoginPrompt() const { return login_prompt_; }
  void SetLoginPrompt(bool value) { login_prompt_ = value; }
  TLoginEvent OnLogin;
  // A database the session made for an alias; freed rather than closed.
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value) { temporary_ = value; }

  hDBIDb Handle() const;
  TLocale Locale() const { return nullptr; }
  bool IsSQLBased() const;

  TTransIsolation TransIsolation() const { return isolation_; }
  void SetTransIsolation(TTransIsolation value) { isolation_ = value; }
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;
  // Forgets the cached structure of a table (every table when empty).
  void FlushSchemaCache(const std::string& table_name);
  // The tables and views of the database, sorted.
  void GetTableNames(TStringList& list, bool system_tables = false);
  // Runs one statement without parameters; the number of rows it changed, or -1.
  std::int64_t Execute(const std::string& sql);
  // Asks the server to stop the statement that runs on the connection now, for a thread other
  // than the one running it (see TConnection::Cancel): the statement then raises the engine error
  // DBIERR_CANCELLED. Safe while that thread connects or disconnects; nothing happens when no
  // statement runs. False when not connected or when the driver cannot stop its statements.
  bool Cancel();

  int DataSetCount() const { return static_cast<int>(datasets_.size()); }
  TDBDataSet* DataSets(int index) const { return datasets_.at(index); }
  void CloseDataSets();

  // References taken through the session (OpenDatabase / CloseDatabase).
  int RefCount() const { return ref_count_; }

  zde::TConnection& Connection() const;
  zde::TDbiDatabase& Engine() const;

 private:
  friend class TSession;
  friend class TDBDataSet;
  void DoConnect();
  void DoDisconnect();
  void AddDataSet(TDBDataSet* dataset);
  void RemoveDataSet(TDBDataSet* dataset);
  void CheckConnected() const;

  std::string database_name_;
  std::string alias_name_;
  std::string driver_name_;
  TStringList params_;
  bool keep_connection_ = true;
  bool login_prompt_ = true;
  bool temporary_ = false;
  TTransIsolation isolation_ = tiReadCommitted;
  int ref_count_ = 0;
  zde::TDbiDatabase* handle_ = nullptr;
  // Held while handle_ changes and while Cancel uses it from another thread.
  mutable std::mutex cancel_mutex_;
  std::vector<TDBDataSet*> datasets_;
};
