// The session: configuration calls under the session's modes, databases and events.
#include "zde/data/Session.h"

#include <algorithm>
#include <cctype>

#include "zde/DbiErrors.h"
#include "zde/DbiTables.h"
#include "zde/DriverRegistry.h"
#include "zde/EngineObjects.h"
#include "zde/config/ConfigStore.h"

KVL_CLASS_IMPL(TSession)

namespace {

// A function-local static, built on first use, so a procedure registered from another file's
// static initializer finds the list ready.
std::vector<std::function<void()>>& InitProcs() {
  static std::vector<std::function<void()>> procs;
  return procs;
}

// Built on first use for the same reason; Session is bound to it during static initialization.
TSession& DefaultSession() {
  static TSession session;
  return session;
}

// Replaces the list's contents with name=value lines in the order Items gives, inside one
// BeginUpdate/EndUpdate pair.
void ToList(const zde::TNameValues& values, TStringList& list) {
  list.BeginUpdate();
  list.Clear();
  for (const auto& [name, value] : values.Items()) list.Add(name + "=" + value);
  list.EndUpdate();
}

// Splits at the first '=', so "A=b=c" sets A to "b=c". A line without '=' sets its name to empty
// text, and empty lines are skipped.
zde::TNameValues FromList(const TStringList& list) {
  zde::TNameValues values;
  for (int i = 0; i < list.Count(); ++i) {
    const std::string& line = list[i];
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      if (!line.empty()) values.Set(line, "");
      continue;
    }
    values.Set(line.substr(0, eq), line.substr(eq + 1));
  }
  return values;
}

// "\DRIVERS\SQLITE\INIT" -> {"DRIVERS", "SQLITE", "INIT"}
std::vector<std::string> SplitPath(const std::string& path) {
  // Both separators are accepted and empty parts are dropped, so a leading, trailing or doubled
  // separator changes nothing: "\A//B\" gives {"A", "B"}.
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

TSession& Session = DefaultSession();

// The procedure is kept for the session's start either way. If the session has already started, it
// also runs now, because Open runs the list only once.
void RegisterZDEInitProc(std::function<void()> procedure) {
  InitProcs().push_back(procedure);
  if (Session.Active()) procedure();
}

TSession::TSession() = default;

// Close may throw, but a destructor must not, so its errors are swallowed. The loop moves past a
// temporary database only if deleting it takes it out of databases_. Databases that are not
// temporary are only dropped from the list and are not freed here.
TSession::~TSession() {
  try {
    Close();
  } catch (...) {
  }
  while (!databases_.empty()) {
    TDatabase* db = databases_.back();
    if (db->Temporary()) {
      delete db;
    } else {
      databases_.pop_back();
    }
  }
}

hDBISes TSession::Handle() {
  return &zde::EngineSession();
}

// started_ is set before the procedures run, so an Open made from inside one of them returns at
// once.
void TSession::Open() {
  if (started_) return;
  started_ = true;
  for (const auto& proc : InitProcs()) proc();
}

TConfigModes TSession::ConfigMode() const {
  return zde::EngineSession().config_mode;
}

void TSession::SetConfigMode(TConfigModes modes) {
  zde::EngineSession().config_mode = modes;
}

void TSession::SetConfigFile(const std::string& path) {
  zde::EngineSession().SetConfigFile(path);
}

std::string TSession::ConfigFile() {
  return Config().Path();
}

zde::TConfigStore& TSession::Config() {
  return zde::EngineSession().Config();
}

void TSession::GetAliasNames(TStringList& list) {
  std::vector<std::string> names = Config().AliasNames(ConfigMode());
  list.BeginUpdate();
  list.Clear();
  for (const std::string& n : names) list.Add(n);
  list.EndUpdate();
}

std::string TSession::GetAliasDriverName(const std::string& alias) {
  return Config().Alias(alias, ConfigMode()).driver;
}

void TSession::GetAliasParams(const std::string& alias, TStringList& list) {
  ToList(Config().Alias(alias, ConfigMode()).params, list);
}

void TSession::GetDriverNames(TStringList& list) {
  list.BeginUpdate();
  list.Clear();
  for (const std::string& n : Config().DriverNames()) list.Add(n);
  list.EndUpdate();
}

void TSession::GetDriverParams(const std::string& driver, TStringList& list) {
  ToList(Config().DriverParams(driver), list);
}

// Only the first "%s" is replaced by name. Only three parts are accepted: DRIVERS, a registered
// driver, then INIT or DB OPEN, all compared ignoring case. "\DRIVERS\%s\INIT" with name SQLITE
// reads that driver's init parameters. Any other path raises DBIERR_CFGPATHNOTFOUND with the
// filled path.
void TSession::GetConfigParams(const std::string& path, const std::string& name,
                               TStringList& list) {
  std::string filled = path;
  size_t at = filled.find("%s");
  if (at != std::string::npos) filled.replace(at, 2, name);
  std::vector<std::string> parts = SplitPath(filled);
  if (parts.size() == 3 && EqualsIgnoreCase(parts[0], "DRIVERS") && zde::FindDriver(parts[1])) {
    if (EqualsIgnoreCase(parts[2], "INIT")) {
      ToList(Config().DriverInitParams(parts[1]), list);
      return;
    }
    if (EqualsIgnoreCase(parts[2], "DB OPEN")) {
      ToList(Config().DriverParams(parts[1]), list);
      return;
    }
  }
  RaiseEngine(DBIERR_CFGPATHNOTFOUND, "Configuration path not found: " + filled);
}

bool TSession::IsAlias(const std::string& name) {
  return Config().FindAlias(name, ConfigMode()).has_value();
}

void TSession::AddAlias(const std::string& name, const std::string& driver,
                        const TStringList& params) {
  // The event fires only after the store has taken the alias, so a handler can already find it.
  // The event carries no database.
  Config().AddAlias(ConfigMode(), name, driver, FromList(params));
  DatabaseEvent(dbAddAlias, {nullptr, name});
}

void TSession::ModifyAlias(const std::string& name, const TStringList& params) {
  // Unlike adding and deleting, changing an alias fires no event.
  Config().ModifyAlias(ConfigMode(), name, FromList(params));
}

void TSession::DeleteAlias(const std::string& name) {
  Config().DeleteAlias(ConfigMode(), name);
  DatabaseEvent(dbDeleteAlias, {nullptr, name});
}

void TSession::SaveConfigFile() {
  Config().Save();
}

TDatabase* TSession::FindDatabase(const std::string& name) const {
  for (TDatabase* db : databases_)
    if (EqualsIgnoreCase(db->DatabaseName(), name)) return db;
  return nullptr;
}

// Runs the session's start procedures first. A database the session already has gets one more
// reference. A new one is made only for a known alias: it is temporary, named after the alias and
// given the session's KeepConnection. The unique_ptr frees it if Open throws; it is released to
// the caller only after a successful Open.
TDatabase* TSession::OpenDatabase(const std::string& name) {
  Open();
  TDatabase* db = FindDatabase(name);
  if (db) {
    db->Open();
    ++db->ref_count_;
    return db;
  }
  if (!IsAlias(name)) RaiseEngine(DBIERR_UNKNOWNDATABASE, "Unknown database: " + name);
  auto created = std::make_unique<TDatabase>();
  created->SetDatabaseName(name);
  created->SetAliasName(name);
  created->SetTemporary(true);
  created->SetKeepConnection(keep_connections_);
  created->Open();
  db = created.release();
  ++db->ref_count_;
  return db;
}

// Ignores null and any database the session does not list. The count stops at zero. Two
// OpenDatabase calls give a count of 2; the first CloseDatabase leaves 1, and only the second can
// free or close the database.
void TSession::CloseDatabase(TDatabase* database) {
  if (!database || std::find(databases_.begin(), databases_.end(), database) == databases_.end())
    return;
  if (database->ref_count_ > 0) --database->ref_count_;
  if (database->ref_count_ > 0 || database->KeepConnection()) return;
  if (database->Temporary())
    delete database;
  else
    database->Close();
}

void TSession::GetDatabaseNames(TStringList& list) {
  // Aliases come first. Each session database whose name matches no alias, ignoring case, is
  // added, and the result is sorted with std::sort, which is case-sensitive.
  std::vector<std::string> names = Config().AliasNames(ConfigMode());
  for (TDatabase* db : databases_)
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& n) { return EqualsIgnoreCase(n, db->DatabaseName()); }))
      names.push_back(db->DatabaseName());
  std::sort(names.begin(), names.end());
  list.BeginUpdate();
  list.Clear();
  for (const std::string& n : names) list.Add(n);
  list.EndUpdate();
}

namespace {

// '*' tries every remaining tail of text, the empty tail included, against the rest of the
// pattern. '?' takes any one character, and other characters are compared through toupper. "c*r"
// matches "Customer": the star's tails are tried until "r" is left to match the pattern's "r".
bool WildMatch(const char* text, const char* pattern) {
  for (; *pattern; ++pattern, ++text) {
    if (*pattern == '*') {
      for (const char* t = text;; ++t) {
        if (WildMatch(t, pattern + 1)) return true;
        if (!*t) return false;
      }
    }
    if (!*text) return false;
    if (*pattern != '?' && std::toupper(static_cast<unsigned char>(*pattern)) !=
                               std::toupper(static_cast<unsigned char>(*text)))
      return false;
  }
  return !*text;
}

}  // namespace

// The extensions flag is not read. The database is held only while its names are read, and it is
// handed back on error too, so a temporary one made for the call is freed again. The filtering
// runs after it is handed back.
void TSession::GetTableNames(const std::string& database, const std::string& pattern, bool,
                             bool system_tables, TStringList& list) {
  TDatabase* db = OpenDatabase(database);
  TStringList names;
  try {
    db->GetTableNames(names, system_tables);
  } catch (...) {
    CloseDatabase(db);
    throw;
  }
  CloseDatabase(db);
  list.BeginUpdate();
  list.Clear();
  for (int i = 0; i < names.Count(); ++i)
    if (pattern.empty() || WildMatch(names[i].c_str(), pattern.c_str())) list.Add(names[i]);
  list.EndUpdate();
}

void TSession::Close() {
  // Loops over a copy, so changes that deleting or closing makes to databases_ do not disturb the
  // loop. Reference counts are not touched.
  std::vector<TDatabase*> copy = databases_;
  for (TDatabase* db : copy) {
    if (db->Temporary())
      delete db;
    else
      db->Close();
  }
}

bool TSession::GetPassword() {
  // Returns false with no handler or when the handler cancels; only an accepted password is added.
  if (!OnPassword) return false;
  std::string password;
  if (!OnPassword(password)) return false;
  AddPassword(password);
  return true;
}

// passwords_ keeps each password once, but the engine is given it on every call.
void TSession::AddPassword(const std::string& password) {
  if (std::find(passwords_.begin(), passwords_.end(), password) == passwords_.end())
    passwords_.push_back(password);
  DbiAddPassword(password.c_str());
}

void TSession::RemoveAllPasswords() {
  passwords_.clear();
  DbiDropPassword(nullptr);
}

void TSession::DatabaseEvent(TDatabaseEvent event, const TDatabaseEventParam& param) {
  if (OnDatabaseEvent) OnDatabaseEvent(event, param);
}

void TSession::Register(TDatabase* database) {
  databases_.push_back(database);
}

void TSession::Unregister(TDatabase* database) {
  // Removes every occurrence of the database, not only the first.
  databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
}
