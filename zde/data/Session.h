// Session: TSession, the one global Session: the configuration calls in the session's mode
// (forwarded to the engine session, which owns the configuration store and the mode), the
// databases of the process, log-in and password hooks, the database event hook, and the
// procedures run when the session starts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/StringList.h"
#include "zde/DbiTypes.h"
#include "zde/config/ConfigModes.h"
#include "zde/data/Database.h"

namespace zde {
class TConfigStore;
}  // namespace zde

// Database events; the numbers are fixed: open 0, close 1, alias added 4, alias deleted 5.
enum TDatabaseEvent {
  dbOpen = 0,
  dbClose = 1,
  dbAdd = 2,
  dbRemove = 3,
  dbAddAlias = 4,
  dbDeleteAlias = 5,
};

// The parameter of a database event: the database for open and close, the alias name for
// alias added and deleted.
struct TDatabaseEventParam {
  TDatabase* Database = nullptr;
  std::string AliasName;
};

using TDatabaseNotifyEvent =
    std::function<void(TDatabaseEvent event, const TDatabaseEventParam& param)>;
// Asks the user for a password; false when cancelled.
using TPasswordEvent = std::function<bool(std::string& password)>;

class TSession : public TObject {
  KVL_CLASS(TSession, TObject)
 public:
  TSession();
  ~TSession() override;
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  hDBISes Handle();
  std::string SessionName() const { return "Default"; }
  TLocale Locale() const { return nullptr; }
  // Starts the session: runs the procedures registered with RegisterZDEInitProc once.
  void Open();
  bool Active() const { return started_; }

  // --- configuration: the engine session's store and mode ---
  TConfigModes ConfigMode() const;
  void SetConfigMode(TConfigModes modes);
  // Uses another configuration file from now on (empty: the default path).
  void SetConfigFile(const std::string& path);
  std::string ConfigFile();
  zde::TConfigStore& Config();

  void GetAliasNames(TStringList& list);
  std::string GetAliasDriverName(const std::string& alias);
  void GetAliasParams(const std::string& alias, TStringList& list);
  void GetDriverNames(TStringList& list);
  void GetDriverParams(const std::string& driver, TStringList& list);
  // name=value lines of a configuration node; path "\DRIVERS\<name>\INIT" or
  // "\DRIVERS\<name>\DB OPEN" with an optional "%s" filled by name.
  void GetConfigParams(const std::string& path, const std::string& name, TStringList& list);
  bool IsAlias(const std::string& name);
  void AddAlias(const std::string& name, const std::string& driver, const TStringList& params);
  // "NAME=" lines clear a parameter.
  void ModifyAlias(const std::string& name, const TStringList& params);
  void DeleteAlias(const std::string& name);
  void SaveConfigFile();

  // --- databases ---
  // The session's database of that name (ignoring case), or null.
  TDatabase* FindDatabase(const std::string& name) const;
  // The database of that name, opened, with one more reference; for an alias without a
  // database a temporary one is made.
  TDatabase* OpenDatabase(const std::string& name);
  // Hands a reference back; a temporary database without references and without
  // KeepConnection is freed.
  void CloseDatabase(TDatabase* database);
  int DatabaseCount() const { return static_cast<int>(databases_.size()); }
  TDatabase* Databases(int index) const { return databases_.at(index); }
  void GetDatabaseNames(TStringList& list);
  // The table names of a database (opened for the call if needed) matching pattern ('*' any
  // text, '?' one character, ignoring case; empty: all). extensions adds the file extension of
  // desktop tables; SQL databases have none.
  void GetTableNames(const std::string& database, const std::string& pattern, bool extensions,
                     bool system_tables, TStringList& list);
  // Closes and frees every temporary database and closes the others.
  void Close();
  bool KeepConnections() const { return keep_connections_; }
  void SetKeepConnections(bool value) { keep_connections_ = value; }

  // --- log-in and passwords ---
  // The log-in prompt used by databases without OnLogin; none: connect without asking.
  TLoginEvent OnLogin;
  TPasswordEvent OnPassword;
  bool GetPassword();
  void AddPassword(const std::string& password);
  void RemoveAllPasswords();

  // --- database events: one handler; read it to chain, write it to install ---
  TDatabaseNotifyEvent OnDatabaseEvent;
  void DatabaseEvent(TDatabaseEvent event, const TDatabaseEventParam& param);

 private:
  friend class TDatabase;
  void Register(TDatabase* database);
  void Unregister(TDatabase* database);

  std::vector<TDatabase*> databases_;
  std::vector<std::string> passwords_;
  bool keep_connections_ = true;
  bool started_ = false;
};

// The one session of the process.
extern TSession& Session;

// Procedures run when the session starts; one registered after the start runs at once.
void RegisterZDEInitProc(std::function<void()> procedure);
