// The engine configuration in its three modes.
#include "zde/config/ConfigStore.h"

#include <algorithm>
#include <cstdlib>

#include "zde/DbiErrors.h"
#include "zde/DriverRegistry.h"
#include "zde/config/ConfigFile.h"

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

void CheckParams(const TNameValues& params) {
  for (const auto& [name, value] : params.Items()) {
    bool bad_name = name.empty() || name.find_first_of("=[]\n\r") != std::string::npos;
    if (bad_name || value.find_first_of("\n\r") != std::string::npos)
      RaiseEngine(DBIERR_INVALIDPARAM, "Invalid parameter line \"" + name + "=" + value + "\"");
  }
}

const TConfigMode kLookupOrder[] = {cmSession, cmPersistent, cmVirtual};

}  // namespace

void CheckAliasName(const std::string& name) {
  bool ok = !name.empty() && name.size() <= 31 && name.front() != ' ' && name.back() != ' ';
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == '[' || c == ']' || c == ':' || c == '\\')
      ok = false;
  if (!ok) RaiseEngine(DBIERR_INVALIDNAME, "\"" + name + "\" is not a valid alias name");
}

TConfigStore::TConfigStore(std::string path) : path_(std::move(path)) {}

std::string TConfigStore::DefaultPath() {
  const char* explicit_path = std::getenv("ZDE_CONFIG");
  if (explicit_path && *explicit_path) return explicit_path;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/zde/zde.cfg";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/zde/zde.cfg";
}

void TConfigStore::EnsureLoaded() {
  if (loaded_) return;
  std::vector<TConfigSection> sections = ReadConfigFile(path_);
  std::vector<TAliasEntry> aliases;
  std::vector<std::pair<std::string, TNameValues>> overrides;
  for (TConfigSection& s : sections) {
    s.values.Remove(kPassword);
    if (s.kind == "DRIVER") {
      overrides.emplace_back(UpperCase(s.name), s.values);
      continue;
    }
    TAliasEntry alias;
    alias.name = s.name;
    alias.driver = UpperCase(s.values.Get(kDriverKey));
    if (alias.driver.empty())
      RaiseEngine(DBIERR_CFGDAMAGED, "The configuration file " + path_ + " is damaged at line " +
                                         std::to_string(s.line) + ": the alias \"" + s.name +
                                         "\" names no DRIVER");
    s.values.Remove(kDriverKey);
    alias.params = s.values;
    alias.mode = cmPersistent;
    aliases.push_back(std::move(alias));
  }
  persistent_ = std::move(aliases);
  driver_overrides_ = std::move(overrides);
  loaded_ = true;
}

void TConfigStore::Reload() {
  loaded_ = false;
  persistent_.clear();
  driver_overrides_.clear();
}

std::vector<TAliasEntry>& TConfigStore::ModeList(TConfigMode mode) {
  if (mode == cmSession) return session_;
  if (mode == cmVirtual) return virtual_;
  EnsureLoaded();
  return persistent_;
}

std::vector<TAliasEntry>::iterator TConfigStore::Find(std::vector<TAliasEntry>& list,
                                                      const std::string& name) {
  return std::find_if(list.begin(), list.end(),
                      [&](const TAliasEntry& a) { return SameText(a.name, name); });
}

std::vector<std::string> TConfigStore::AliasNames(TConfigModes modes) {
  std::vector<std::string> names;
  for (TConfigMode mode : kLookupOrder) {
    if (!modes.Contains(mode)) continue;
    for (const TAliasEntry& a : ModeList(mode))
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameText(n, a.name); }))
        names.push_back(a.name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return UpperCase(a) < UpperCase(b); });
  return names;
}

std::optional<TAliasEntry> TConfigStore::FindAlias(const std::string& name, TConfigModes modes) {
  for (TConfigMode mode : kLookupOrder) {
    if (!modes.Contains(mode)) continue;
    auto& list = ModeList(mode);
    auto it = Find(list, name);
    if (it != list.end()) return *it;
  }
  return std::nullopt;
}

void TConfigStore::AddAlias(TConfigModes modes, const std::string& name, const std::string& driver,
                            const TNameValues& params) {
  CheckAliasName(name);
  CheckParams(params);
  TDriver& d = DriverByName(driver);
  TConfigMode target;
  if (modes.Contains(cmPersistent))
    target = cmPersistent;
  else if (modes.Contains(cmSession))
    target = cmSession;
  else
    RaiseEngine(DBIERR_ALIASREADONLY, "Aliases cannot be added in virtual mode");
  auto& list = ModeList(target);
  if (Find(list, name) != list.end() ||
      (modes.Contains(cmSession) && target != cmSession && Find(session_, name) != session_.end()))
    RaiseEngine(DBIERR_ALIASEXISTS, "The alias " + name + " already exists");
  TAliasEntry alias;
  alias.name = name;
  alias.driver = d.Name();
  alias.mode = target;
  for (const auto& [key, value] : params.Items())
    if (!value.empty() && !SameText(key, kPassword) && !SameText(key, kDriverKey))
      alias.params.Set(key, value);
  list.push_back(std::move(alias));
}

void TConfigStore::ModifyAlias(TConfigModes modes, const std::string& name,
                               const TNameValues& params) {
  CheckParams(params);
  for (TConfigMode mode : kLookupOrder) {
    if (!modes.Contains(mode)) continue;
    auto& list = ModeList(mode);
    auto it = Find(list, name);
    if (it == list.end()) continue;
    if (mode == cmVirtual)
      RaiseEngine(DBIERR_ALIASREADONLY, "The alias " + name + " cannot be changed in virtual mode");
    for (const auto& [key, value] : params.Items()) {
      if (SameText(key, kPassword) || SameText(key, kDriverKey)) continue;
      if (value.empty())
        it->params.Remove(key);
      else
        it->params.Set(key, value);
    }
    return;
  }
  RaiseEngine(DBIERR_UNKNOWNALIAS, "Unknown database alias: " + name);
}

void TConfigStore::DeleteAlias(TConfigModes modes, const std::string& name) {
  for (TConfigMode mode : kLookupOrder) {
    if (!modes.Contains(mode)) continue;
    auto& list = ModeList(mode);
    auto it = Find(list, name);
    if (it == list.end()) continue;
    if (mode == cmVirtual)
      RaiseEngine(DBIERR_ALIASREADONLY, "The alias " + name + " cannot be deleted in virtual mode");
    list.erase(it);
    return;
  }
  RaiseEngine(DBIERR_UNKNOWNALIAS, "Unknown database alias: " + name);
}

void TConfigStore::SetVirtualAliases(std::vector<TAliasEntry> aliases) {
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
  for (const TDriverParam& p : d.OpenParams()) values.Set(p.name, p.default_value);
  for (const auto& [name, overrides] : driver_overrides_)
    if (name == d.Name())
      for (const auto& [key, value] : overrides.Items()) values.Set(key, value);
  return values;
}

TNameValues TConfigStore::DriverInitParams(const std::string& driver) {
  TNameValues values;
  for (const TDriverParam& p : DriverByName(driver).InitParams())
    values.Set(p.name, p.default_value);
  return values;
}

void TConfigStore::ModifyDriverParams(const std::string& driver, const TNameValues& params) {
  CheckParams(params);
  TDriver& d = DriverByName(driver);
  EnsureLoaded();
  auto it = std::find_if(driver_overrides_.begin(), driver_overrides_.end(),
                         [&](const auto& o) { return o.first == d.Name(); });
  if (it == driver_overrides_.end()) {
    driver_overrides_.emplace_back(d.Name(), TNameValues());
    it = std::prev(driver_overrides_.end());
  }
  for (const auto& [key, value] : params.Items()) {
    if (SameText(key, kPassword)) continue;
    if (value.empty())
      it->second.Remove(key);
    else
      it->second.Set(key, value);
  }
}

std::string TConfigStore::ParamHelp(const std::string& driver, const std::string& param) {
  TDriver* d = FindDriver(driver);
  if (!d) return std::string();
  for (const TDriverParam& p : d->OpenParams())
    if (SameText(p.name, param)) return p.help;
  for (const TDriverParam& p : d->InitParams())
    if (SameText(p.name, param)) return p.help;
  return std::string();
}

void TConfigStore::Save() {
  if (!loaded_) {
    try {
      EnsureLoaded();
    } catch (const EDBEngineError& e) {
      throw e.WithContext(DBIERR_CFGNOTLOADED,
                          "The configuration file " + path_ + " is not overwritten");
    }
  }
  std::vector<TConfigSection> sections;
  for (const auto& [name, values] : driver_overrides_) {
    if (values.Empty()) continue;
    sections.push_back({"DRIVER", name, 0, values});
  }
  for (const TAliasEntry& a : persistent_) {
    TConfigSection s{"ALIAS", a.name, 0, {}};
    s.values.Set(kDriverKey, a.driver);
    for (const auto& [key, value] : a.params.Items())
      if (!SameText(key, kPassword)) s.values.Set(key, value);
    sections.push_back(std::move(s));
  }
  WriteConfigFile(path_, sections);
}

}  // namespace zde
