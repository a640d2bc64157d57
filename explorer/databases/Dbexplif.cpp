/*
 * Presents the engine's database aliases as explorer nodes. TDatabases is the list node: it
 * gathers aliases from the session, persistent and virtual configuration modes, and creates one
 * TDb child per alias using a class chosen by driver through a registry. It also takes over the
 * session's database-event hook so that opened or closed databases and added or deleted aliases
 * update its children. A TDb loads an alias's parameters as properties and writes edits back as
 * create, modify, rename or delete calls, each run inside a scope that switches the configuration
 * mode. TDbObjectRef builds object references from metadata entries whose first letter selects a
 * factory.
 */
#include "explorer/databases/Dbexplif.h"

#include <algorithm>
#include <map>
#include <vector>

#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqroot.h"
#include "explorer/model/Mrqunits.h"
#include "explorer/model/Strutil.h"
#include "platform/Numbers.h"
#include "zde/Dbi.h"
#include "zde/DbiErrors.h"
#include "zde/data/Database.h"
#include "zde/data/Fields.h"
#include "zde/data/Query.h"
#include "zde/data/ZDEDataSet.h"

KVL_CLASS_IMPL(TDbAliasIdentity)
KVL_CLASS_IMPL(TDbAliasProperty)
KVL_CLASS_IMPL(TDatabases)
KVL_CLASS_IMPL(TDb)
KVL_CLASS_IMPL(TDbObject)
KVL_CLASS_IMPL(TDbObjectRef)

namespace {

constexpr char kDatabasesHint[] = "All Database Aliases";
// The longest alias name.
constexpr size_t kMaxAliasName = 31;

// Maps an upper-cased driver name to its explorer class. RegisterDbExplorer fills it and
// DbExplorerOf reads it. As a function-local static, it exists before any unit start registers
// into it.
std::map<std::string, const TExploreObject::TMeta*>& DbExplorers() {
  static std::map<std::string, const TExploreObject::TMeta*> registry;
  return registry;
}

// Maps a letter to a reference factory. CreateRefs picks the factory by the first character of
// each metadata entry.
std::map<char, TDbObjectRefClass>& ObjectRefClasses() {
  static std::map<char, TDbObjectRefClass> registry;
  return registry;
}

// Sets the session's configuration mode for its lifetime and restores the previous one.
class TModeScope {
 public:
  // Saves the whole set of modes and installs a set holding only `mode`. The destructor restores
  // the saved set, also when an exception leaves the scope.
  explicit TModeScope(TConfigMode mode) : saved_(Session.ConfigMode()) {
    Session.SetConfigMode({mode});
  }
  TModeScope(const TModeScope&) = delete;
  TModeScope& operator=(const TModeScope&) = delete;
  ~TModeScope() { Session.SetConfigMode(saved_); }

 private:
  TConfigModes saved_;  // the mode before
};

// Takes the session's database-event hook away for its lifetime.
class THookScope {
 public:
  // Moves the hook out for the lifetime of the scope, so alias changes made inside it do not reach
  // TDatabases::DbEvent. The destructor puts the hook back.
  THookScope() : saved_(std::move(Session.OnDatabaseEvent)) { Session.OnDatabaseEvent = nullptr; }
  THookScope(const THookScope&) = delete;
  THookScope& operator=(const THookScope&) = delete;
  ~THookScope() { Session.OnDatabaseEvent = std::move(saved_); }

 private:
  TDatabaseNotifyEvent saved_;  // the hook before
};

// The driver of `alias` under `mode`; empty when the mode has no such alias.
std::string DriverUnder(const std::string& alias, TConfigMode mode) {
  TModeScope scope(mode);
  DBIDatabaseDesc desc{};
  // A nonzero result means the alias is not in this mode. The engine error is cleared so the miss
  // leaves nothing pending.
  if (DbiGetDatabaseDesc(alias.c_str(), &desc) != 0) {
    DbiClearErrors();
    return std::string();
  }
  return desc.szDbType;
}

// Runs at package start. It registers the list node's class and makes 'O' the reference letter for
// TDbObjectRef.
void StartDatabases() {
  RegisterExplorer(TDatabases::StaticClass());
  RegisterObjectRef(MakeDbObjectRef<TDbObjectRef>, 'O');
}

void EndDatabases() {
  UnregisterExplorer(TDatabases::StaticClass());
}

}  // namespace

MRQ_UNIT(Dbexplif, uoDatabases, StartDatabases, EndDatabases);

// --- registries ---

void RegisterDbExplorer(const TExploreObject::TMeta& db_class, const std::string& driver) {
  // The key is upper-cased so lookups ignore case. Registering the same driver again replaces the
  // earlier class.
  DbExplorers()[AsciiUpperCase(driver)] = &db_class;
}

// Returned by reference so that callers can set it. Null makes DbExplorerOf fall back to TDb.
const TExploreObject::TMeta*& DefaultDbExplorer() {
  static const TExploreObject::TMeta* default_class = nullptr;
  return default_class;
}

// Looks up the class in order: the class registered for the driver, then the default class, then
// TDb. For example, an unregistered driver with no default set gets TDb.
const TExploreObject::TMeta& DbExplorerOf(const std::string& driver) {
  auto at = DbExplorers().find(AsciiUpperCase(driver));
  if (at != DbExplorers().end()) return *at->second;
  return DefaultDbExplorer() ? *DefaultDbExplorer() : TDb::StaticClass();
}

void RegisterObjectRef(TDbObjectRefClass ref_class, char letter) {
  ObjectRefClasses()[letter] = ref_class;
}

TDbObjectRefClass ObjectRefOf(char letter) {
  auto at = ObjectRefClasses().find(letter);
  if (at == ObjectRefClasses().end()) {
    // An unknown letter is reported through MrqErrorCxt.
    MrqErrorCxt(SErrorMapping, std::string("No reference class for the letter ") + letter);
  }
  return at->second;
}

// Walks from an object node to its root. It returns the database only when the root is a TDb whose
// database is connected, and null otherwise, including for objects that are not TEObjects.
TDatabase* DbOf(TExploreObject* object) {
  auto* node = dynamic_cast<TEObjects*>(object);
  auto* db = node ? dynamic_cast<TDb*>(node->Root()) : nullptr;
  TDatabase* database = db ? db->Database() : nullptr;
  return database && database->Connected() ? database : nullptr;
}

// Reads the current value and writes only when it differs. The old value is returned so the caller
// can restore it.
int32_t ZDESetIntProp(hDBIObj handle, uint32_t property, int32_t value) {
  int32_t old = 0;
  Check(DbiGetProp(handle, property, &old, sizeof old));
  if (old != value) Check(DbiSetProp(handle, property, value));
  return old;
}

// --- alias properties ---

TDbAliasIdentity::TDbAliasIdentity(const TCreation& creation) : TEProperty(creation) {
  SetName("Identity");
  SetTitle(SDatabaseType);
  SetTitleLevel(1);
  SetFieldType(ftString);
}

TDbAliasProperty::TDbAliasProperty(const TCreation& creation, const std::string& name)
    : TEProperty(creation) {
  SetName(name);
  SetFieldType(ftString);
  SetTitleLevel(2);
  // Makes alias parameters editable.
  SetStaticAttrs(StaticAttrs() + TEPropertyAttributes{paEditable});
}

// Reads the help text for this parameter from the engine's \DRIVERS\<driver>\DB OPEN entry. For
// the ODBC class, or an owner that is not a TDb, the object class is used as the driver. Returns
// an empty string when the lookup fails.
std::string TDbAliasProperty::GetHint() {
  TExploreObject* owner = GetProperties()->Owner();
  auto* db = dynamic_cast<TDb*>(owner);
  std::string object_class = owner->GetObjectClass();
  std::string driver = object_class == "ODBC" || !db ? object_class : db->GetDriverName();
  char help[256] = {};
  std::string path = "\\DRIVERS\\" + driver + "\\DB OPEN";
  if (DbiCfgGetHelp(path.c_str(), Name().c_str(), help, sizeof help) != 0) {
    DbiClearErrors();
    return std::string();
  }
  return help;
}

// --- TDatabases ---

TDatabases::TDatabases(const TCreation& creation) : TExploreObject(creation, "Databases") {
  ChangeStaticAttrs({eaRefresh, eaNew, eaSave, eaCancel}, {});
  // Children are ordered and matched by name through CompareText.
  Children().CompareName = CompareDb;
  Children().CompareFn = [](TExploreObject* a, TExploreObject* b) {
    return CompareDb(a->Name(), b->Name());
  };
  // The previous hook is kept: DbEvent calls it first, and the destructor restores it.
  previous_hook_ = Session.OnDatabaseEvent;
  Session.OnDatabaseEvent = [this](TDatabaseEvent event, const TDatabaseEventParam& param) {
    DbEvent(event, param);
  };
}

TDatabases::~TDatabases() {
  Session.OnDatabaseEvent = previous_hook_;
}

int TDatabases::CompareDb(std::string_view a, std::string_view b) {
  return CompareText(a, b);
}

std::string TDatabases::GetHint() {
  return kDatabasesHint;
}

// Returns the first child whose name matches by SameText. It returns null when there is none or
// when the match is not a TDb.
TDb* TDatabases::ChildNamed(const std::string& name) {
  for (TExploreObject* child : Children().Items()) {
    if (SameText(child->Name(), name)) return dynamic_cast<TDb*>(child);
  }
  return nullptr;
}

void TDatabases::DoLoadChildren() {
  hDBISes session = Session.Handle();
  // Sets the property to 1 and immediately puts back the previous value.
  int32_t previous = ZDESetIntProp(session, sesCFGNOTSETTLED, 1);
  ZDESetIntProp(session, sesCFGNOTSETTLED, previous);
  // Scans the modes in this order and skips those not in allowed_modes_. An alias that already has
  // a child is skipped, so a name present in several modes takes the first mode that lists it.
  for (TConfigMode mode : {cmSession, cmPersistent, cmVirtual}) {
    if (!allowed_modes_.Contains(mode)) continue;
    TStringList names;
    std::vector<std::pair<std::string, std::string>> found;
    {
      TModeScope scope(mode);
      Session.GetAliasNames(names);
      for (int i = 0; i < names.Count(); ++i) {
        if (!ChildNamed(names[i]))
          found.emplace_back(names[i], Session.GetAliasDriverName(names[i]));
      }
    }
    for (const auto& [name, driver] : found) LoadDb(name, driver, mode);
  }
}

TDb* TDatabases::LoadDb(const std::string& name, const std::string& driver, TConfigMode mode) {
  // The node's class depends on the driver. If a database of that name is already connected, it is
  // attached straight away.
  auto* db = static_cast<TDb*>(DbExplorerOf(driver).Create(this));
  db->SetDriverName(driver);
  db->SetMode(mode);
  db->SetName(name);
  TDatabase* database = Session.FindDatabase(name);
  if (database && database->Connected()) db->SetDatabase(database);
  return db;
}

void TDatabases::DbEvent(TDatabaseEvent event, const TDatabaseEventParam& param) {
  // The chained hook runs first, so earlier handlers still see every event.
  if (previous_hook_) previous_hook_(event, param);
  switch (event) {
    case dbOpen:
    case dbClose:
      if (param.Database) {
        if (TDb* db = ChildNamed(param.Database->DatabaseName())) {
          db->SetDatabase(event == dbOpen ? param.Database : nullptr);
        }
      }
      break;
    case dbAddAlias: {
      // Alias changes are ignored until the children are loaded. DoLoadChildren picks them up
      // later.
      if (!Children().Loaded()) break;
      TConfigMode found = cmSession;
      std::string driver;
      // Takes the first mode that knows the alias. For example, an alias that exists only in
      // persistent mode gives an empty driver for session, then a driver for persistent, so found
      // becomes cmPersistent.
      for (TConfigMode mode : {cmSession, cmPersistent, cmVirtual}) {
        driver = DriverUnder(param.AliasName, mode);
        found = mode;
        if (!driver.empty()) break;
      }
      if (driver.empty()) break;
      TDb* child = ChildNamed(param.AliasName);
      // A child under a different driver is released and replaced by a new node of the matching
      // class.
      if (child && !SameText(child->GetDriverName(), driver)) {
        child->ReleaseOwnerHold();
        child = nullptr;
      }
      if (child) {
        child->SetMode(found);
      } else {
        TDb* db = LoadDb(param.AliasName, driver, found);
        db->AdjustAttrs();
        db->Unlock(lsNone);
        Children().Sort();
      }
      break;
    }
    case dbDeleteAlias: {
      if (!Children().Loaded()) break;
      TDb* child = ChildNamed(param.AliasName);
      if (!child) break;
      std::vector<TConfigMode> lower;
      // A deleted alias may still exist in a lower mode: session falls back to persistent and then
      // virtual, and persistent falls back to virtual. If the same driver is found there, the
      // child moves to that mode and stays. A virtual child has no lower mode, so it is always
      // released.
      if (child->Mode() == cmSession) lower = {cmPersistent, cmVirtual};
      if (child->Mode() == cmPersistent) lower = {cmVirtual};
      for (TConfigMode mode : lower) {
        if (SameText(DriverUnder(param.AliasName, mode), child->GetDriverName())) {
          child->SetMode(mode);
          return;
        }
      }
      child->ReleaseOwnerHold();
      break;
    }
    default:
      break;
  }
}

void TDatabases::DoRefresh() {
  std::vector<TExploreObject*> children = Children().Items();
  // If no child is open, the whole list is cleared to load again later. Otherwise only loaded
  // children that allow refresh are refreshed.
  bool any_active = std::any_of(children.begin(), children.end(),
                                [](TExploreObject* child) { return child->GetActive(); });
  if (!any_active) {
    Children().Clear();
    return;
  }
  for (TExploreObject* child : children) {
    if (child->Children().Loaded() && child->Attributes().Contains(eaRefresh)) child->Refresh();
  }
}

// Only a TDb that is not marked deleted can be dropped here, only while this list allows new
// nodes, and always as a copy.
TEAcceptTypes TDatabases::CanAccept(TExploreObject* node) {
  auto* db = dynamic_cast<TDb*>(node);
  if (db && db->State() != esDeleted && Attributes().Contains(eaNew)) return {atCopy};
  return {};
}

void TDatabases::DoAccept(TExploreObject*& node, TEAcceptType) {
  auto* source = static_cast<TDb*>(node);
  // The copy is created through New with the source's driver, then takes over the source's
  // settings.
  auto* copy = static_cast<TDb*>(New(TVariant(source->GetDriverName())));
  node = copy;
  copy->CopyFrom(source);
}

void TDatabases::DoNew(TExploreObject*& node, const TVariant& data) {
  std::string driver = data.IsBlank() ? std::string() : data.AsString();
  // A driver is required. The new node starts with an empty name in persistent mode.
  if (driver.empty()) MrqErrorFmt(SErrorCannotCreate, {"database without a driver"});
  node = LoadDb(std::string(), driver, cmPersistent);
  TExploreObject::DoNew(node, data);
}

// --- TDb ---

TDb::TDb(const TCreation& creation) : TERoot(creation) {
  TExploreAttributes attrs{eaOpen, eaModify, eaSave, eaCancel};
  // eaNew is granted only under an owner that allows new nodes.
  if (creation.Owner() && creation.Owner()->Attributes().Contains(eaNew)) attrs.Include(eaNew);
  ChangeStaticAttrs(attrs, {});
  AdjustModeAttrs();
}

TDb::~TDb() {
  if (database_) {
    TDatabase* database = database_;
    // database_ is cleared before the close, so a SetDatabase(nullptr) reached during the close
    // finds nothing left to do.
    database_ = nullptr;
    if (!database->Temporary()) Session.CloseDatabase(database);
  }
}

// Looked up in the node's own mode and cached after the first lookup. A nameless node returns
// whatever driver was set on it.
std::string TDb::GetDriverName() {
  if (driver_name_.empty() && !Name().empty()) {
    TModeScope scope(mode_);
    driver_name_ = Session.GetAliasDriverName(Name());
  }
  return driver_name_;
}

void TDb::AdjustModeAttrs() {
  if (mode_ == cmVirtual) {
    // A virtual alias cannot be deleted or renamed.
    ChangeStaticAttrs({}, {eaDelete, eaRename});
  } else {
    ChangeStaticAttrs({eaDelete, eaRename}, {});
  }
}

void TDb::SetMode(TConfigMode mode) {
  if (mode == mode_) return;
  // An open node is closed and its properties dropped, so they reload from the new mode.
  if (GetActive()) Close();
  mode_ = mode;
  Properties().Clear();
  AdjustModeAttrs();
}

// Opening asks the session for the database by alias name and keeps the connection. Under a
// TDatabases owner the node is not attached here; DbEvent attaches it on dbOpen. If the node did
// not reach the requested state, the operation is aborted.
void TDb::SetActive(bool active) {
  if (active) {
    TDatabase* database = Session.OpenDatabase(Name());
    database->SetKeepConnection(true);
    if (!dynamic_cast<TDatabases*>(Owner())) SetDatabase(database);
  } else if (TDatabase* database = database_) {
    // A temporary database is closed through the session. Any other database is only closed, not
    // released.
    if (database->Temporary()) {
      database->SetKeepConnection(false);
      if (!dynamic_cast<TDatabases*>(Owner())) SetDatabase(nullptr);
      Session.CloseDatabase(database);
    } else {
      database->Close();
      if (!dynamic_cast<TDatabases*>(Owner())) SetDatabase(nullptr);
    }
  }
  if (GetActive() != active) AbortOp();
}

// Releases an old non-temporary database. A new non-temporary one gets an extra reference by
// opening its name again, and the session must return that same object; otherwise the reference is
// dropped and an error is raised. The properties then reload, or are cleared while loading, and
// the active state follows.
void TDb::SetDatabase(TDatabase* database) {
  if (database == database_) return;
  TDatabase* old = database_;
  database_ = database;
  if (old && !old->Temporary()) Session.CloseDatabase(old);
  if (database && !database->Temporary()) {
    TDatabase* same = Session.OpenDatabase(database->DatabaseName());
    if (same != database) {
      Session.CloseDatabase(same);
      database_ = nullptr;
      MrqErrorCxt(SErrorInternal, "Session could not find " + database->DatabaseName());
    }
  }
  if (LockState() == lsLoading || !Attributes().Contains(eaRefresh)) {
    Properties().Clear();
  } else {
    Refresh();
  }
  TERoot::SetActive(database != nullptr);
}

void TDb::SetName(const std::string& name) {
  if (name == Name()) return;
  TERoot::SetName(name);
  // Loaded children are refreshed under the new name.
  if (Children().Loaded() && Attributes().Contains(eaRefresh)) Refresh();
}

TMrqErrorPtr TDb::CheckValidName(const std::string& name) {
  // Names must have 1 to 31 characters and contain no ':' or '\'. For example, "a:b" is rejected.
  // Under the list, names must also be unique.
  if (name.empty() || name.size() > kMaxAliasName ||
      name.find_first_of(":\\") != std::string::npos) {
    return EMrq(SErrorInvalidName, {name});
  }
  if (dynamic_cast<TDatabases*>(Owner())) return CheckUniqueName(Owner(), this, name);
  return nullptr;
}

void TDb::GetPropertyEditor(TEPropertyDef* definition) {
  // Alias parameters use a static value list when the metadata defines one for that name.
  if (dynamic_cast<TDbAliasProperty*>(definition)) {
    if (TESimpleValues* values =
            GetStaticValues(this, definition->Name(), MakeValues<TESimpleValues>)) {
      definition->SetEditor(values);
      return;
    }
  }
  TERoot::GetPropertyEditor(definition);
}

// Creates the identity property first, then reads the alias parameters under ConfigOp, then sets
// the identity. The help context comes from the driver's metadata entry, falling back to the
// generic one; StrToIntDef gives 0 when the entry is missing or not a number.
void TDb::DoLoadProperties() {
  TEPropertyDef::Create<TDbAliasIdentity>(&Properties());
  ConfigOp([this] { LoadAlias(); });
  LoadIdentity();
  TMDManager& definitions = RequiresMDManager();
  std::string help = definitions.GetItem(nullptr, MDKey({GetDriverName(), "HelpContext"}));
  if (help.empty()) help = definitions.GetItem(nullptr, MDKey({"", "HelpContext"}));
  help_context_ = StrToIntDef(help, 0);
}

void TDb::ConfigOp(const std::function<void()>& procedure) {
  // Virtual aliases are handled in persistent mode, where they are written. The lock state is
  // restored on both the normal and the exception path.
  TModeScope scope(mode_ == cmVirtual ? cmPersistent : mode_);
  TELockState previous = Lock(LockState());
  try {
    procedure();
  } catch (...) {
    Unlock(previous);
    throw;
  }
  Unlock(previous);
}

// Reads in the node's own mode: a virtual alias is read where it lives, though written in
// persistent mode.
void TDb::LoadAlias() {
  TModeScope scope(mode_);
  TStringList params;
  // A new or unnamed node shows the driver's default parameters; any other node shows the alias's
  // own.
  if (State() == esNew || Name().empty()) {
    Session.GetDriverParams(GetDriverName(), params);
  } else {
    Session.GetAliasParams(Name(), params);
  }
  std::vector<std::string> lines = params.ToVector();
  // Each NAME=value line becomes one property, in CompareText order.
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  for (const std::string& line : lines) {
    auto* property = TEPropertyDef::Create<TDbAliasProperty>(&Properties(), NameOf(line));
    property->ResetValue(SToV(ValueOf(line)));
  }
}

// Only TDbAliasProperty entries count. With omit_empty false, empty values are written as "NAME=".
// Modify uses that, so cleared values reach the engine; create and rename use true.
void TDb::PropertiesToStrings(TStringList& list, bool omit_empty) {
  TEProperties& properties = Properties();
  for (int i = 0; i < properties.GetCount(); ++i) {
    auto* property = dynamic_cast<TDbAliasProperty*>(properties.GetItem(i));
    if (!property) continue;
    std::string text = property->GetText(1);
    if (!text.empty()) {
      list.SetValues(property->Name(), text);
    } else if (!omit_empty) {
      list.Add(property->Name() + "=");
    }
  }
}

void TDb::CreateAlias() {
  LogEMrq(nullptr, this, CheckValidName(Name()));
  TStringList params;
  PropertiesToStrings(params, true);
  Session.AddAlias(Name(), GetDriverName(), params);
  SaveState();
}

// A virtual alias is changed by a persistent one of the same name, made from all its parameters,
// which hides it from then on; the node then lives in persistent mode.
void TDb::ModifyAlias() {
  // Runs in the persistent mode that ConfigOp sets. When no persistent alias of this name exists,
  // one is created and the node moves to persistent mode.
  if (mode_ == cmVirtual && !Session.IsAlias(Name())) {
    TStringList params;
    PropertiesToStrings(params, true);
    Session.AddAlias(Name(), GetDriverName(), params);
    Session.SaveConfigFile();
    mode_ = cmPersistent;
    AdjustModeAttrs();
    return;
  }
  TStringList params;
  PropertiesToStrings(params, false);
  Session.ModifyAlias(Name(), params);
  SaveState();
}

void TDb::RenameAlias(const std::string& old_name, const std::string& new_name) {
  LogEMrq(nullptr, this, CheckValidName(new_name));
  TStringList params;
  PropertiesToStrings(params, true);
  std::string driver = GetDriverName();
  {
    // Keeps DbEvent from reacting to the intermediate add and delete.
    THookScope hook;
    TModeScope scope(mode_ == cmVirtual ? cmPersistent : mode_);
    // The old alias goes only once the engine has taken the new one; a new name that differs
    // only in case is the same alias, which is taken back as it was when the engine refuses it.
    if (SameText(old_name, new_name)) {
      TStringList old_params;
      Session.GetAliasParams(old_name, old_params);
      // For example, "Sales" renamed to "SALES" deletes first, then adds, and restores the old
      // parameters if the add throws.
      Session.DeleteAlias(old_name);
      try {
        Session.AddAlias(new_name, driver, params);
      } catch (...) {
        Session.AddAlias(old_name, driver, old_params);
        throw;
      }
    } else {
      // With different names, the new alias is added first and removed again if deleting the old
      // one fails.
      Session.AddAlias(new_name, driver, params);
      try {
        Session.DeleteAlias(old_name);
      } catch (...) {
        Session.DeleteAlias(new_name);
        throw;
      }
    }
  }
  // The node takes the new name and reloads its properties.
  SetName(new_name);
  Properties().Clear();
  SaveState();
}

void TDb::DeleteAlias() {
  Session.DeleteAlias(Name());
  SaveState();
}

void TDb::SaveState() {
  // Session-mode aliases are never written to the configuration file.
  if (mode_ != cmSession) Session.SaveConfigFile();
}

void TDb::DoSave() {
  THookScope hook;
  switch (State()) {
    case esModified:
      // A changed name is saved as a rename, which carries the properties. Otherwise only dirty
      // properties cause a modify; an unchanged node writes nothing.
      if (!original_name_.empty() && original_name_ != Name()) {
        std::string old_name = original_name_;
        ConfigOp([&] { RenameAlias(old_name, Name()); });
      } else if (Properties().DirtyCount() > 0) {
        ConfigOp([this] { ModifyAlias(); });
      }
      break;
    case esNew:
      ConfigOp([this] { CreateAlias(); });
      break;
    case esDeleted:
      ConfigOp([this] { DeleteAlias(); });
      break;
    default:
      break;
  }
  TERoot::DoSave();
}

void TDb::DoRename(const std::string& name) {
  // A rename on a stored node with nothing else pending goes straight to the engine and is marked
  // saved. Every other case goes through TERoot::DoRename.
  bool unchanged = State() == esModified && original_name_.empty() &&
                   Properties().DirtyCount() == 0 && Children().DirtyCount() == 0;
  if (!unchanged || Name().empty()) {
    TERoot::DoRename(name);
    return;
  }
  std::string old_name = Name();
  ConfigOp([&] { RenameAlias(old_name, name); });
  Saved();
}

void TDb::DoDelete() {
  // Only stored aliases (esOld) are deleted from the engine here. Under a TDatabases owner,
  // TERoot::DoDelete is not called.
  if (State() != esOld) {
    TERoot::DoDelete();
    return;
  }
  bool listed = dynamic_cast<TDatabases*>(Owner()) != nullptr;
  ConfigOp([this] { DeleteAlias(); });
  if (!listed) TERoot::DoDelete();
}

void TDb::DoCancel() {
  Properties().Clear();
  TERoot::DoCancel();
}

void TDb::DoNew(TExploreObject*& node, const TVariant& data) {
  // New nodes are created by the owner; a node without an owner raises NotSupported.
  if (!Owner()) NotSupported();
  node = Owner()->New(data);
}

void TDb::LoadIdentity() {
  // The OnGetIdentity hook is used only while a database is attached. Otherwise the identity text
  // is the driver name and the key is empty.
  if (database_ && OnGetIdentity) {
    OnGetIdentity(this);
  } else {
    SetIdentity(GetDriverName(), std::string());
  }
}

void TDb::SetIdentity(const std::string& text, const std::string& key) {
  // The property is updated only when the properties are loaded or loading. The key is stored in
  // every case.
  if (Properties().Loaded() || LockState() == lsLoading) {
    if (TEProperty* identity = Properties().FindProperty("Identity")) {
      identity->ResetValue(TVariant(text));
    }
  }
  identity_key_ = key;
}

std::string TDb::GetIdentityValue() {
  if (database_ && !Properties().Loaded()) LoadIdentity();
  return identity_key_;
}

std::string TDb::RootId(bool generic) const {
  // Uses the identity key unless a generic id is requested or the key is empty; otherwise falls
  // back to the object class.
  if (!generic && !identity_key_.empty()) return identity_key_;
  return const_cast<TDb*>(this)->GetObjectClass();
}

std::string TDb::SourceClassOf(TEObjectRefs& refs) {
  return refs.SourceDef() ? refs.SourceDef()->Name() : GetObjectClass();
}

void TDb::CreateRefs(TEObjectRefs& refs) {
  TStringList entries;
  // Each entry has the form "L:rest", where L picks the factory; for example, 'O' gives
  // TDbObjectRef. An entry shorter than 2 or without ':' in second place is reported as an error.
  RequiresMDManager().GetItems(this, MDKey({SourceClassOf(refs), "Objects"}), entries);
  for (int i = 0; i < entries.Count(); ++i) {
    const std::string& entry = entries[i];
    if (entry.size() < 2 || entry[1] != ':') MrqErrorCxt(SErrorMapping, "Bad reference: " + entry);
    std::string rest = entry.substr(2);
    ObjectRefOf(entry[0])(&refs, rest);
  }
}

void TDb::GetReferenceDesc(TEObjectRef* ref, const std::string& name, TStringList& list) {
  list.Clear();
  RequiresMDManager().GetItems(
      this, MDKey({SourceClassOf(*ref->Owner()), "Reference", DQuote(name)}), list);
  NormalizeReferences(ref->Owner()->SourceDef(), ref->GetTargetDef(), list);
  // An empty list after normalization aborts the operation.
  if (list.Count() == 0) AbortOp();
}

// In an explicit list, entries without '=' are paired with target keys by position; for example,
// ["CUSTNO"] with target keys ["ID"] becomes "CUSTNO=ID", and entries past the last target key get
// an empty value. An empty list pairs source and target keys up to the shorter count.
void TDb::NormalizeReferences(TEBaseObjectDef* source, TEBaseObjectDef* target, TStringList& list) {
  if (!target) return;
  const TStringList& target_keys = target->GetKeyNames();
  if (list.Count() > 0) {
    for (int i = 0; i < list.Count(); ++i) {
      if (list[i].find('=') != std::string::npos) continue;
      std::string key = i < target_keys.Count() ? target_keys[i] : std::string();
      list.SetStrings(i, list[i] + "=" + key);
    }
    return;
  }
  if (!source) return;
  const TStringList& source_keys = source->GetKeyNames();
  int count = std::min(source_keys.Count(), target_keys.Count());
  for (int i = 0; i < count; ++i) list.Add(source_keys[i] + "=" + target_keys[i]);
}

bool TDb::IsNilReference(TEProperty* property) {
  TVariant value = property->GetValue();
  if (value.IsNull()) return true;
  // Null and numeric zero count as nil. A string value never does.
  return VarClass(value) == vcNumber && value.AsDouble() == 0;
}

DBIFieldDesc TDb::GetPhysicalFLDDesc(TField& field) {
  auto* dataset = dynamic_cast<TZDEDataSet*>(field.DataSet());
  if (!dataset || !dataset->Handle())
    MrqErrorCxt(SErrorInternal, "No cursor for " + field.FieldName());
  hDBICur cursor = dataset->Handle();
  // Translation mode is set to 0 while reading and restored on both paths. FieldNo is 1-based, so
  // it is shifted to an index.
  int32_t mode = ZDESetIntProp(cursor, curXLTMODE, 0);
  DBIFieldDesc result{};
  try {
    DBICursorProps props{};
    Check(DbiGetCursorProps(cursor, &props));
    std::vector<DBIFieldDesc> descs(props.iFields);
    Check(DbiGetFieldDescs(cursor, descs.data()));
    int index = field.FieldNo() - 1;
    if (index < 0 || index >= static_cast<int>(descs.size())) {
      MrqErrorCxt(SErrorInternal, "No field descriptor for " + field.FieldName());
    }
    result = descs[index];
  } catch (...) {
    ZDESetIntProp(cursor, curXLTMODE, mode);
    throw;
  }
  ZDESetIntProp(cursor, curXLTMODE, mode);
  return result;
}

void TDb::ExecuteQuery(TQuery& query) {
  // Opens the node first and binds the query to the alias name. Statements that return no result
  // set end quietly.
  Open();
  query.SetDatabaseName(Name());
  try {
    query.Open();
  } catch (const ENoResultSet&) {
    return;
  }
}

// --- TDbObject ---

void TDbObject::DoAfterSave() {
  if (StaticAttrs().Contains(eaData)) {
    // Only data objects flush the cached schema of their connected database.
    if (TDatabase* database = DbOf(this)) database->FlushSchemaCache(Name());
  }
  TEObject::DoAfterSave();
}

// --- TDbObjectRef ---

TDbObjectRef::TDbObjectRef(TEObjectRefs* refs, std::string& definition)
    : TDbObjectRef(refs, Parse(definition)) {}

TDbObjectRef::TDbObjectRef(TEObjectRefs* refs, const TEntry& entry)
    : TEObjectRef(refs, entry.name, entry.target) {
  SetRefType(entry.type);
  SetCardinality(entry.cardinality);
  SetInverse(entry.inverse);
  SetDisallowedAttrs(entry.disallowed);
}

TDbObjectRef::TEntry TDbObjectRef::Parse(std::string& definition) {
  TEntry entry;
  // Reads five arguments in order: reference letter, cardinality, disallowed attributes, quoted
  // name and target.
  entry.type = RefOf(NextArgOf(definition));
  entry.cardinality = GetCar(NextArgOf(definition), entry.type, entry.inverse);
  entry.disallowed = GetObjectAttrs(NextArgOf(definition), {});
  entry.name = DeDQuote(NextArgOf(definition));
  entry.target = NextArgOf(definition);
  return entry;
}

TRefType TDbObjectRef::RefOf(const std::string& letter) {
  // Only a single letter is looked up. Empty gives rfUnknown, and any other letter or longer text
  // gives rfContains; for example, "X" gives rfContains.
  if (letter.empty()) return rfUnknown;
  switch (letter.size() == 1 ? letter[0] : '\0') {
    case 'O':
      return rfOwns;
    case 'P':
      return rfHasPart;
    case 'R':
      return rfRefers;
    case 'I':
      return rfIsA;
    default:
      return rfContains;
  }
}

TCardinality TDbObjectRef::GetCar(const std::string& text, TRefType type, bool& inverse) {
  inverse = false;
  if (text == "0M") return cy0M;
  if (text == "1M") return cy1M;
  if (text == "01") return cy01;
  if (text == "11") return cy11;
  // "M0" and "M1" are the inverse forms. For any other text, refers and is-a are inverse, and the
  // cardinality follows the type. For example, "" with rfRefers gives cy1M with inverse set.
  inverse = true;
  if (text == "M0") return cy0M;
  if (text == "M1") return cy1M;
  inverse = type == rfRefers || type == rfIsA;
  switch (type) {
    case rfUnknown:
      return cyUnknown;
    case rfContains:
    case rfOwns:
      return cy0M;
    default:
      return cy1M;
  }
}

bool TDbObjectRef::KeysEqual(const TStringList& keys, TExploreObject* a, TExploreObject* b) {
  // Each key has the form "A=B": a's A is compared with b's B. An empty key list is equal.
  for (int i = 0; i < keys.Count(); ++i) {
    if (!VarEqual(a->GetNameValue(NameOf(keys[i])), b->GetNameValue(ValueOf(keys[i])))) {
      return false;
    }
  }
  return true;
}

bool TDbObjectRef::IsAnyKeyNil(const TStringList& keys, TExploreObject* object) {
  for (int i = 0; i < keys.Count(); ++i) {
    // Uses the left side of each "A=B" key as a property name on the object.
    if (TDb::IsNilReference(object->Properties().ByName(NameOf(keys[i])))) return true;
  }
  return false;
}
