// ConfigStore: the engine's configuration: drivers with their parameter defaults and help
// texts, and aliases in the three modes. The persistent part is read from zde.cfg on first
// use and written back by Save; the session part lives in the process; the virtual part is
// filled by whoever supplies data sources (SetVirtualAliases).
//
// Rules:
//  1. Lookups under a mode set try session, then persistent, then virtual: a session alias
//     hides a persistent or virtual one of the same name.
//  2. A new alias goes to persistent mode when the set holds it, else to session mode.
//  3. Passwords are never kept in an alias: a "PASSWORD" parameter is dropped on every change
//     and on reading, so it can never reach zde.cfg.
//  4. A zde.cfg that could not be read is never overwritten: Save then raises.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zde/NameValues.h"
#include "zde/config/ConfigModes.h"

namespace zde {

struct TAliasEntry {
  std::string name;                 // alias name as added
  std::string driver;               // driver name, upper case
  TNameValues params;               // alias parameters (never "PASSWORD")
  TConfigMode mode = cmPersistent;  // where the alias lives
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
  void AddAlias(TConfigModes modes, const std::string& name, const std::string& driver,
                const TNameValues& params);
  // Sets every given parameter; an empty value removes that parameter.
  void ModifyAlias(TConfigModes modes, const std::string& name, const TNameValues& params);
  void DeleteAlias(TConfigModes modes, const std::string& name);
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

  // Writes the persistent aliases and driver overrides to zde.cfg.
  void Save();
  // Drops the persistent part and reads zde.cfg again on next use.
  void Reload();

 private:
  void EnsureLoaded();
  std::vector<TAliasEntry>& ModeList(TConfigMode mode);
  std::vector<TAliasEntry>::iterator Find(std::vector<TAliasEntry>& list, const std::string& name);

  std::string path_;
  bool loaded_ = false;
  std::vector<TAliasEntry> persistent_;
  std::vector<TAliasEntry> session_;
  std::vector<TAliasEntry> virtual_;
  std::vector<std::pair<std::string, TNameValues>> driver_overrides_;
};

// Raises DBIERR_INVALIDNAME unless name is 1 to 31 characters without control characters,
// '[', ']', ':' or '\'.
void CheckAliasName(const std::string& name);

}  // namespace zde
