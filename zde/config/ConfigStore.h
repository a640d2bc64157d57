// ConfigStore: the engine's configuration: drivers with their parameter defaults and help
// texts, and aliases in the three modes. The persistent part is read from zde.cfg on first
// use and written back by Save; the session part lives in the process; the virtual part is
// holds the data sources the drivers offer (an ODBC DSN), read on first use and again after
// Reload, unless SetVirtualAliases supplied its own.
//
// Rules:
//  1. Lookups under a mode set try session, then persistent, then virtual: a session alias
//     hides a persistent or virtual one of the same name.
//  2. A new alias goes to persistent mode when the set holds it, else to session mode.
//  3. Passwords are never kept in an alias: a "PASSWORD" parameter is dropped on every change
//     and on reading, so it can never reach zde.cfg.
//  4. A zde.cfg that could not be read is never overwritten: Save then raises.
//  5. No saved change is lost to another writer. A persistent change is made at once to what
//     this store shows and kept as a pending change. Save takes the writers' lock, reads zde.cfg
//     as it is now, makes the pending changes to that, and writes it atomically; a change that
//     no longer fits (an alias added meanwhile under the same name, a changed alias deleted)
//     makes Save raise and leaves the file untouched. Reload drops the pending changes.
//  6. Parameter names and values keep the entry rule of ConfigFile.h, and the driver's number
//     parameters hold whole numbers, on every change and when an alias is opened.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zde/NameValues.h"
#include "zde/config/ConfigModes.h"

namespace zde {

class TDriver;

struct TAliasEntry {
  std::string name;                 // alias name as added
  std::string driver;               // driver name, upper case
  TNameValues params;               // alias parameters (never "PASSWORD")
  TConfigMode mode = cmPersistent;  // where the alias lives
};

// What zde.cfg holds.
struct TPersistentConfig {
  std::vector<TAliasEntry> aliases;                                   // in file order
  std::vector<std::pair<std::string, TNameValues>> driver_overrides;  // by driver name
};

class TConfigStore {
 public:
  explicit TConfigStore(std::string path);

  // $ZDE_CONFIG, else $XDG_CONFIG_HOME/zde/zde.cfg, else $HOME/.config/zde/zde.cfg.
  static std::string DefaultPath();
  const std::string& Path() const { return path_; }

  std::vector<std::string> AliasNames(TConfigModes modes);
  // The alias as the modes see it (rule 1), or nothing.
  std::optional<TAliasEntry> FindAlias(const std::string& name, TConfigModes modes);
  // The same, raising DBIERR_UNKNOWNALIAS when there is none.
  TAliasEntry Alias(const std::string& name, TConfigModes modes);
  void AddAlias(TConfigModes modes, const std::string& name, const std::string& driver,
                const TNameValues& params);
  // Sets every given parameter; an empty value removes that parameter.
  void ModifyAlias(TConfigModes modes, const std::string& name, const TNameValues& params);
  void DeleteAlias(TConfigModes modes, const std::string& name);
  // Replaces the virtual aliases until the next Reload.
  void SetVirtualAliases(std::vector<TAliasEntry> aliases);

  std::vector<std::string> DriverNames();
  // The "DB OPEN" defaults of a driver with the overrides from zde.cfg.
  TNameValues DriverParams(const std::string& driver);
  // The "INIT" settings of a driver.
  TNameValues DriverInitParams(const std::string& driver);
  // Sets persistent overrides of a driver's defaults; an empty value removes the override.
  void ModifyDriverParams(const std::string& driver, const TNameValues& params);
  // The help text of a parameter, empty when there is none.
  std::string ParamHelp(const std::string& driver, const std::string& param);
  // The parameters a connection gets: the driver's defaults with zde.cfg's overrides, then the
  // alias's own, then the given ones. Raises DBIERR_INVALIDPARAM for a number parameter that
  // holds no whole number (rule 6).
  TNameValues ConnectParams(const TDriver& driver, const TNameValues& alias_params,
                            const TNameValues& given = {});

  // Writes the persistent aliases and driver overrides to zde.cfg (rule 5).
  void Save();
  // Drops the persistent part, the pending changes and the virtual aliases; zde.cfg and the
  // data sources are read again on next use.
  void Reload();

 private:
  // A change to the persistent part, made once to what the store shows and again at Save.
  using TChange = std::function<void(TPersistentConfig&)>;
  // Where an alias was found.
  struct TFound {
    TConfigMode mode;                // the mode it lives in
    std::vector<TAliasEntry>* list;  // the list of that mode
    size_t index;                    // its position in the list
  };

  void EnsureLoaded();
  // Fills the virtual aliases from the drivers' data sources.
  void LoadDataSources();
  std::vector<TAliasEntry>& ModeList(TConfigMode mode);
  // The alias under the modes in lookup order (rule 1), the one loop every lookup goes through.
  std::optional<TFound> Locate(const std::string& name, TConfigModes modes);
  TFound LocateChangeable(const std::string& name, TConfigModes modes, const char* verb);
  void ChangePersistent(TChange change);

  std::string path_;                  // zde.cfg
  bool loaded_ = false;               // persistent_ holds the file's content
  TPersistentConfig persistent_;      // the file's content with the pending changes made
  std::vector<TChange> pending_;      // persistent changes not saved yet, in order
  std::vector<TAliasEntry> session_;  // aliases of session mode
  std::vector<TAliasEntry> virtual_;  // aliases of virtual mode
  bool virtual_loaded_ = false;       // virtual_ holds the data sources or what was set
};

// Raises DBIERR_INVALIDNAME unless name is 1 to 31 characters without control characters,
// '[', ']', ':' or '\', and without a blank at either end.
void CheckAliasName(const std::string& name);

// Raises DBIERR_INVALIDPARAM unless every number parameter of the driver among params holds a
// whole number (an empty value stands for the default).
void CheckParamValues(const TDriver& driver, const TNameValues& params);

}  // namespace zde
