// The engine configuration in its three modes.
#include "zde/config/ConfigStore.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Folders.h"
#include "zde/DbiErrors.h"
#include "zde/DriverRegistry.h"
#include "zde/config/ConfigFile.h"

// Gives an empty string for a value outside the three enumerators.
const char* ConfigModeName(TConfigMode mode) {
  switch (mode) {
    case cmVirtual:
      return "virtual";
    case cmPersistent:
      return "persistent";
    case cmSession:
      return "session";
  }
  return "";
}

namespace zde {
namespace {

constexpr const char* kPassword = "PASSWORD";
constexpr const char* kDriverKey = "DRIVER";

// Rule 1: session first, so a session alias hides persistent and virtual ones of the same name.
const TConfigMode kLookupOrder[] = {cmSession, cmPersistent, cmVirtual};

// Applies the entry rule of ConfigFile.h to every given parameter before anything is changed.
void CheckParams(const TNameValues& params) {
  for (const auto& [name, value] : params.Items()) CheckEntry(name, value);
}

// Names match without regard to case; the first match is returned.
std::vector<TAliasEntry>::iterator FindIn(std::vector<TAliasEntry>& list, const std::string& name) {
  return std::find_if(list.begin(), list.end(),
                      [&](const TAliasEntry& a) { return EqualsIgnoreCase(a.name, name); });
}

[[noreturn]] void UnknownAlias(const std::string& name) {
  RaiseEngine(DBIERR_UNKNOWNALIAS, "Unknown database alias: " + name);
}

// Sets the changed parameters of an alias or a driver; an empty value removes one. Passwords
// are never kept (rule 3), and an alias's driver is not one of its parameters.
void ApplyChanges(TNameValues& params, const TNameValues& changes, bool alias) {
  // With alias true, PASSWORD and DRIVER changes are ignored. For example, {PATH=/x, USER=} sets
  // PATH and removes USER.
  for (const auto& [key, value] : changes.Items()) {
    if (EqualsIgnoreCase(key, kPassword) || (alias && EqualsIgnoreCase(key, kDriverKey))) continue;
    if (value.empty())
      params.Remove(key);
    else
      params.Set(key, value);
  }
}

// Takes the sections by value so it can strip PASSWORD and DRIVER from them. Driver names are
// stored upper-cased. An alias without DRIVER is reported at its section's header line.
TPersistentConfig FromSections(std::vector<TConfigSection> sections, const std::string& path) {
  TPersistentConfig config;
  for (TConfigSection& s : sections) {
    s.values.Remove(kPassword);
    if (s.kind == "DRIVER") {
      config.driver_overrides.emplace_back(AsciiUpperCase(s.name), s.values);
      continue;
    }
    TAliasEntry alias;
    alias.name = s.name;
    alias.driver = AsciiUpperCase(s.values.Get(kDriverKey));
    if (alias.driver.empty())
      RaiseEngine(DBIERR_CFGDAMAGED, "The configuration file " + path + " is damaged at line " +
                                         std::to_string(s.line) + ": the alias \"" + s.name +
                                         "\" names no DRIVER");
    s.values.Remove(kDriverKey);
    alias.params = s.values;
    alias.mode = cmPersistent;
    config.aliases.push_back(std::move(alias));
  }
  return config;
}

// Driver sections come first, then aliases, each alias's DRIVER entry before its parameters. A
// driver whose overrides were all removed gets no section.
std::vector<TConfigSection> ToSections(const TPersistentConfig& config) {
  std::vector<TConfigSection> sections;
  for (const auto& [name, values] : config.driver_overrides) {
    if (values.Empty()) continue;
    sections.push_back({"DRIVER", name, 0, values});
  }
  for (const TAliasEntry& a : config.aliases) {
    TConfigSection s{"ALIAS", a.name, 0, {}};
    s.values.Set(kDriverKey, a.driver);
    for (const auto& [key, value] : a.params.Items())
      if (!EqualsIgnoreCase(key, kPassword)) s.values.Set(key, value);
    sections.push_back(std::move(s));
  }
  return sections;
}

}  // namespace

// The length is counted in bytes, so 31 is a byte limit. Names such as my:alias or a\b are
// refused.
void CheckAliasName(const std::string& name) {
  bool ok = !name.empty() && name.size() <= 31 && name.front() != ' ' && name.back() != ' ';
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == '[' || c == ']' || c == ':' || c == '\\')
      ok = false;
  if (!ok) RaiseEngine(DBIERR_INVALIDNAME, "\"" + name + "\" is not a valid alias name");
}

// The value GetInt reads is dropped; the call is made only for the check rule 6 asks of number
// parameters.
void CheckParamValues(const TDriver& driver, const TNameValues& params) {
  for (const TDriverParam& p : driver.OpenParams())
    if (p.kind == TParamKind::kNumber) params.GetInt(p.name, 0);
}

TConfigStore::TConfigStore(std::string path) : path_(std::move(path)) {}

// An empty ZDE_CONFIG counts as unset.
std::string TConfigStore::DefaultPath() {
  const char* explicit_path = std::getenv("ZDE_CONFIG");
  if (explicit_path && *explicit_path) return explicit_path;
  return JoinPath(ConfigHome(), "zde/zde.cfg");
}

// If reading raises, loaded_ stays false, so the next use tries the file again.
void TConfigStore::EnsureLoaded() {
  if (loaded_) return;
  persistent_ = FromSections(ReadConfigFile(path_), path_);
  loaded_ = true;
}

// Session aliases survive. virtual_ is left in place, but clearing virtual_loaded_ makes ModeList
// fill it again on next use.
void TConfigStore::Reload() {
  loaded_ = false;
  virtual_loaded_ = false;
  persistent_ = TPersistentConfig();
  pending_.clear();
}

// Loads the virtual or persistent list on first use; the session list needs no loading.
std::vector<TAliasEntry>& TConfigStore::ModeList(TConfigMode mode) {
  if (mode == cmSession) return session_;
  if (mode == cmVirtual) {
    if (!virtual_loaded_) LoadDataSources();
    return virtual_;
  }
  EnsureLoaded();
  return persistent_.aliases;
}

// TFound holds a pointer and an index into the mode's list, which stay valid only until that list
// changes.
std::optional<TConfigStore::TFound> TConfigStore::Locate(const std::string& name,
                                                         TConfigModes modes) {
  for (TConfigMode mode : kLookupOrder) {
    if (!modes.Contains(mode)) continue;
    std::vector<TAliasEntry>& list = ModeList(mode);
    auto it = FindIn(list, name);
    if (it != list.end()) return TFound{mode, &list, static_cast<size_t>(it - list.begin())};
  }
  return std::nullopt;
}

// The verb completes the message, as in "cannot be deleted in virtual mode".
TConfigStore::TFound TConfigStore::LocateChangeable(const std::string& name, TConfigModes modes,
                                                    const char* verb) {
  std::optional<TFound> found = Locate(name, modes);
  if (!found) UnknownAlias(name);
  if (found->mode == cmVirtual)
    RaiseEngine(DBIERR_ALIASREADONLY,
                "The alias " + name + " cannot be " + verb + " in virtual mode");
  return *found;
}

// The change runs on the shown state before it is queued, so a change that raises is never kept
// for Save.
void TConfigStore::ChangePersistent(TChange change) {
  EnsureLoaded();
  change(persistent_);
  pending_.push_back(std::move(change));
}

// Names are deduplicated without regard to case, and the spelling from the first mode in lookup
// order is kept. A session "demo" wins over a persistent "DEMO".
std::vector<std::string> TConfigStore::AliasNames(TConfigModes modes) {
  std::vector<std::string> names;
  for (TConfigMode mode : kLookupOrder) {
    if (!modes.Contains(mode)) continue;
    for (const TAliasEntry& a : ModeList(mode))
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string& n) { return EqualsIgnoreCase(n, a.name); }))
        names.push_back(a.name);
  }
  // Sorting compares upper-cased copies, so the order ignores case.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return AsciiUpperCase(a) < AsciiUpperCase(b);
  });
  return names;
}

std::optional<TAliasEntry> TConfigStore::FindAlias(const std::string& name, TConfigModes modes) {
  std::optional<TFound> found = Locate(name, modes);
  if (!found) return std::nullopt;
  // Returns a copy, so the caller's changes do not reach the store.
  return (*found->list)[found->index];
}

TAliasEntry TConfigStore::Alias(const std::string& name, TConfigModes modes) {
  std::optional<TAliasEntry> alias = FindAlias(name, modes);
  if (!alias) UnknownAlias(name);
  return *alias;
}

// Validates the name, the parameter entries and the driver before the target mode is chosen.
void TConfigStore::AddAlias(TConfigModes modes, const std::string& name, const std::string& driver,
                            const TNameValues& params) {
  CheckAliasName(name);
  CheckParams(params);
  TDriver& d = DriverByName(driver);
  TConfigMode target;
  // Rule 2: persistent when the set allows it, else session, else refusal.
  if (modes.Contains(cmPersistent))
    target = cmPersistent;
  else if (modes.Contains(cmSession))
    target = cmSession;
  else
    RaiseEngine(DBIERR_ALIASREADONLY, "Aliases cannot be added in virtual mode");
  TAliasEntry alias;
  alias.name = name;
  alias.driver = d.Name();
  alias.mode = target;
  // Empty values are dropped, as a change with an empty value removes a parameter.
  for (const auto& [key, value] : params.Items())
    if (!value.empty() && !EqualsIgnoreCase(key, kPassword) && !EqualsIgnoreCase(key, kDriverKey))
      alias.params.Set(key, value);
  CheckParamValues(d, alias.params);
  // Checked whenever the set holds session mode, so a persistent add is also refused when a
  // session alias of that name exists.
  if (modes.Contains(cmSession) && FindIn(session_, name) != session_.end())
    RaiseEngine(DBIERR_ALIASEXISTS, "The alias " + name + " already exists");
  if (target == cmSession) {
    session_.push_back(std::move(alias));
    return;
  }
  // The alias is captured by copy, because the same check and add run again against the file at
  // Save.
  ChangePersistent([alias](TPersistentConfig& config) {
    if (FindIn(config.aliases, alias.name) != config.aliases.end())
      RaiseEngine(DBIERR_ALIASEXISTS, "The alias " + alias.name + " already exists");
    config.aliases.push_back(alias);
  });
}

void TConfigStore::ModifyAlias(TConfigModes modes, const std::string& name,
                               const TNameValues& params) {
  // Only the given changes are checked against the driver's number rule, not the alias's merged
  // parameters.
  CheckParams(params);
  TFound found = LocateChangeable(name, modes, "changed");
  TAliasEntry& alias = (*found.list)[found.index];
  CheckParamValues(DriverByName(alias.driver), params);
  if (found.mode == cmSession) {
    ApplyChanges(alias.params, params, true);
    return;
  }
  // Captures the name as stored. If another writer has deleted the alias by Save, the change
  // raises and nothing is written.
  ChangePersistent([name = alias.name, params](TPersistentConfig& config) {
    auto it = FindIn(config.aliases, name);
    if (it == config.aliases.end()) UnknownAlias(name);
    ApplyChanges(it->params, params, true);
  });
}

void TConfigStore::DeleteAlias(TConfigModes modes, const std::string& name) {
  TFound found = LocateChangeable(name, modes, "deleted");
  if (found.mode == cmSession) {
    // The index from LocateChangeable is still valid here, because nothing has changed session_
    // since.
    session_.erase(session_.begin() + static_cast<std::ptrdiff_t>(found.index));
    return;
  }
  // Deleting an alias that another writer deleted first leaves what was asked for.
  ChangePersistent([name = (*found.list)[found.index].name](TPersistentConfig& config) {
    auto it = FindIn(config.aliases, name);
    if (it != config.aliases.end()) config.aliases.erase(it);
  });
}

void TConfigStore::LoadDataSources() {
  std::vector<TAliasEntry> aliases;
  // Drivers are walked in registry order, so the first driver to offer a name keeps it.
  for (TDriver* d : Drivers())
    for (TDataSource& source : d->DataSources()) {
      // A source whose name is no valid alias name, or that an earlier driver offers, is left
      // out rather than failing every alias call.
      try {
        CheckAliasName(source.name);
      } catch (const EDBEngineError&) {
        continue;
      }
      if (FindIn(aliases, source.name) != aliases.end()) continue;
      aliases.push_back({source.name, d->Name(), std::move(source.params), cmVirtual});
    }
  // Goes through SetVirtualAliases so PASSWORD is stripped and the mode is set the same way as for
  // supplied aliases.
  SetVirtualAliases(std::move(aliases));
}

void TConfigStore::SetVirtualAliases(std::vector<TAliasEntry> aliases) {
  virtual_loaded_ = true;
  for (TAliasEntry& a : aliases) {
    a.mode = cmVirtual;
    a.params.Remove(kPassword);
  }
  virtual_ = std::move(aliases);
}

std::vector<std::string> TConfigStore::DriverNames() {
  std::vector<std::string> names;
  for (TDriver* d : Drivers()) names.push_back(d->Name());
  return names;
}

TNameValues TConfigStore::DriverParams(const std::string& driver) {
  TDriver& d = DriverByName(driver);
  EnsureLoaded();
  TNameValues values;
  // Each open parameter's default comes first; the overrides stored under the driver's name then
  // replace them.
  for (const TDriverParam& p : d.OpenParams()) values.Set(p.name, p.default_value);
  for (const auto& [name, overrides] : persistent_.driver_overrides)
    if (name == d.Name())
      for (const auto& [key, value] : overrides.Items()) values.Set(key, value);
  return values;
}

TNameValues TConfigStore::DriverInitParams(const std::string& driver) {
  TNameValues values;
  // Init settings get no overrides from zde.cfg, only the driver's defaults.
  for (const TDriverParam& p : DriverByName(driver).InitParams())
    values.Set(p.name, p.default_value);
  return values;
}

void TConfigStore::ModifyDriverParams(const std::string& driver, const TNameValues& params) {
  CheckParams(params);
  TDriver& d = DriverByName(driver);
  CheckParamValues(d, params);
  // Captures the driver's name as the driver reports it, the key DriverParams compares against.
  ChangePersistent([name = d.Name(), params](TPersistentConfig& config) {
    auto& overrides = config.driver_overrides;
    auto it = std::find_if(overrides.begin(), overrides.end(),
                           [&](const auto& o) { return o.first == name; });
    // Creates an empty override list when the driver has none yet.
    if (it == overrides.end()) it = overrides.emplace(overrides.end(), name, TNameValues());
    ApplyChanges(it->second, params, false);
  });
}

std::string TConfigStore::ParamHelp(const std::string& driver, const std::string& param) {
  TDriver* d = FindDriver(driver);
  if (!d) return std::string();
  // Open parameters are searched before init parameters, so a name found in both gets the open
  // parameter's help; an unknown driver gives empty text instead of raising.
  for (const TDriverParam& p : d->OpenParams())
    if (EqualsIgnoreCase(p.name, param)) return p.help;
  for (const TDriverParam& p : d->InitParams())
    if (EqualsIgnoreCase(p.name, param)) return p.help;
  return std::string();
}

TNameValues TConfigStore::ConnectParams(const TDriver& driver, const TNameValues& alias_params,
                                        const TNameValues& given) {
  // Later layers win. A default PORT=0 overridden by the alias's PORT=5000 and a given PORT=6000
  // yields 6000.
  TNameValues params = DriverParams(driver.Name());
  for (const auto& [name, value] : alias_params.Items()) params.Set(name, value);
  for (const auto& [name, value] : given.Items()) params.Set(name, value);
  CheckParamValues(driver, params);
  return params;
}

void TConfigStore::Save() {
  // The lock is held until return, including when a step raises, so no other writer interleaves
  // between reading and writing.
  TConfigLock lock(path_);
  TPersistentConfig now;
  try {
    // Rule 4: a file that fails to read or parse is wrapped as DBIERR_CFGNOTLOADED and never
    // overwritten.
    now = FromSections(ReadConfigFile(path_), path_);
  } catch (const EDBEngineError& e) {
    throw e.WithContext(DBIERR_CFGNOTLOADED,
                        "The configuration file " + path_ + " is not overwritten");
  }
  // A change that no longer fits raises here, before anything is written, and leaves persistent_
  // and pending_ as they were.
  for (const TChange& change : pending_) change(now);
  // Writing comes before adopting the new state, so a failed write leaves the store's view and its
  // pending changes unchanged.
  WriteConfigFile(path_, ToSections(now));
  persistent_ = std::move(now);
  pending_.clear();
  // The state just written matches the file, so no reread is needed on next use.
  loaded_ = true;
}

}  // namespace zde
