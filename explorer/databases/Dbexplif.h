// The database list and the database node: TDatabases ("Databases", every alias of the engine
// in the configuration mode that holds it, following the session's database events), TDb (one
// alias: a definition-driven root whose children are the schema objects, with its connection,
// its mode, its alias parameters as properties and the alias operations), the schema object and
// reference bases TDbObject and TDbObjectRef, the registries of database classes by driver and
// of reference classes by letter, DbOf and ZDESetIntProp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "explorer/engine/Eobjdefs.h"
#include "explorer/engine/Eobject.h"
#include "explorer/engine/Eprops.h"
#include "platform/StringList.h"
#include "zde/DbiTypes.h"
#include "zde/config/ConfigModes.h"
#include "zde/data/Session.h"

class TDatabase;
class TField;
class TQuery;
class TDb;

// The property "Identity" of a database: the identity key as value, the server's own
// description as text.
class TDbAliasIdentity : public TEProperty {
  KVL_CLASS(TDbAliasIdentity, TEProperty)

 public:
  explicit TDbAliasIdentity(const TCreation& creation);
};

// One parameter of an alias; its hint is the engine's help text for the parameter.
class TDbAliasProperty : public TEProperty {
  KVL_CLASS(TDbAliasProperty, TEProperty)

 public:
  TDbAliasProperty(const TCreation& creation, const std::string& name);

  std::string GetHint() override;
};

// The list of every alias of the engine.
class TDatabases : public TExploreObject {
  KVL_CLASS(TDatabases, TExploreObject)

 public:
  // Takes over the session's database-event hook (passing every event on to the previous one).
  explicit TDatabases(const TCreation& creation);
  // Hands the hook back.
  ~TDatabases() override;

  TConfigModes AllowedModes() const { return allowed_modes_; }

  void DoLoadChildren() override;
  void DoRefresh() override;
  TEAcceptTypes CanAccept(TExploreObject* node) override;
  void DoAccept(TExploreObject*& node, TEAcceptType accept_type) override;
  // `data` names the driver of the new alias.
  void DoNew(TExploreObject*& node, const TVariant& data) override;
  std::string GetHint() override;

  // A node of the class registered for `driver` for the alias `name` found under `mode`.
  TDb* LoadDb(const std::string& name, const std::string& driver, TConfigMode mode);
  void DbEvent(TDatabaseEvent event, const TDatabaseEventParam& param);
  // Case-insensitive order of names in the system's locale.
  static int CompareDb(std::string_view a, std::string_view b);

 private:
  TDb* ChildNamed(const std::string& name);

  TDatabaseNotifyEvent previous_hook_;             // the session's hook before this list
  TConfigModes allowed_modes_ = AllConfigModes();  // always every mode
};

// One alias: a definition-driven root whose children are its schema objects.
class TDb : public TERoot {
  KVL_CLASS(TDb, TERoot)

 public:
  explicit TDb(const TCreation& creation);
  ~TDb() override;

  TDatabase* Database() const { return database_; }
  TConfigMode Mode() const { return mode_; }
  const std::string& IdentityKey() const { return identity_key_; }
  // Computes the identity of a connected database; the SQL server kinds install one.
  std::function<void(TDb* sender)> OnGetIdentity;

  // The engine's driver name, fetched once.
  std::string GetDriverName();
  void SetDriverName(const std::string& driver) { driver_name_ = driver; }
  void SetMode(TConfigMode mode);
  void SetDatabase(TDatabase* database);

  bool GetActive() override { return database_ != nullptr; }
  void SetActive(bool active) override;
  void SetName(const std::string& name) override;
  TECategory GetObjectCategory() override { return ecDatabase; }
  std::string GetObjectClass() override { return GetDriverName(); }
  TMrqErrorPtr CheckValidName(const std::string& name) override;
  void GetPropertyEditor(TEPropertyDef* definition) override;
  void DoLoadProperties() override;
  void DoNew(TExploreObject*& node, const TVariant& data) override;
  void DoRename(const std::string& name) override;
  void DoDelete() override;
  void DoSave() override;
  void DoCancel() override;

  // Runs `procedure` in the node's configuration mode (persistent for a virtual alias) under
  // its lock; the session's mode is restored also when it fails.
  void ConfigOp(const std::function<void()>& procedure);
  void LoadAlias();
  void PropertiesToStrings(TStringList& list, bool omit_empty);
  void CreateAlias();
  void ModifyAlias();
  void RenameAlias(const std::string& old_name, const std::string& new_name);
  void DeleteAlias();
  void SaveState();

  void LoadIdentity();
  void SetIdentity(const std::string& text, const std::string& key);
  std::string GetIdentityValue();
  std::string RootId(bool generic) const override;
  void CreateRefs(TEObjectRefs& refs) override;
  // The key pairs ("source=target" lines) of a reference; aborts silently when there are none.
  void GetReferenceDesc(TEObjectRef* ref, const std::string& name, TStringList& list);
  static void NormalizeReferences(TEBaseObjectDef* source, TEBaseObjectDef* target,
                                  TStringList& list);
  static bool IsNilReference(TEProperty* property);
  // The engine's physical descriptor of a field of an open dataset of this database.
  DBIFieldDesc GetPhysicalFLDDesc(TField& field);
  // Opens `query` on this database; a statement without rows is no error (its RowsAffected
  // stays readable).
  void ExecuteQuery(TQuery& query);
  int HelpContext() const { return help_context_; }

 protected:
  // The names of the objects of the source of `refs`.
  std::string SourceClassOf(TEObjectRefs& refs);

 private:
  void AdjustModeAttrs();

  TDatabase* database_ = nullptr;    // the open connection; nullptr while inactive
  std::string driver_name_;          // fetched once
  std::string identity_key_;         // the server kind and version; empty until known
  TConfigMode mode_ = cmPersistent;  // the mode that holds the alias
  int help_context_ = 0;             // from "<driver>HelpContext"
};

// A schema object of a database.
class TDbObject : public TEObject {
  KVL_CLASS(TDbObject, TEObject)

 public:
  using TEObject::TEObject;

  // An object that holds rows makes the connection forget its cached structure.
  void DoAfterSave() override;
};

// A reference read from a definition entry: type, cardinality, forbidden attributes, name and
// target class, separated by ':'.
class TDbObjectRef : public TEObjectRef {
  KVL_CLASS(TDbObjectRef, TEObjectRef)

 public:
  TDbObjectRef(TEObjectRefs* refs, std::string& definition);

  // The cardinality letters of an entry: "0M", "1M", "01", "11"; "M0" and "M1" inverse.
  static TCardinality GetCar(const std::string& text, TRefType type, bool& inverse);
  static TRefType RefOf(const std::string& letter);
  static bool KeysEqual(const TStringList& keys, TExploreObject* a, TExploreObject* b);
  static bool IsAnyKeyNil(const TStringList& keys, TExploreObject* object);

 private:
  // The parts of a definition entry.
  struct TEntry {
    TRefType type = rfUnknown;             // the first part
    TCardinality cardinality = cyUnknown;  // the second part
    bool inverse = false;                  // from the second part and the type
    TExploreAttributes disallowed;         // the third part
    std::string name;                      // the fourth part, unquoted
    std::string target;                    // the fifth part
  };

  TDbObjectRef(TEObjectRefs* refs, const TEntry& entry);
  // Takes the parts off `definition`.
  static TEntry Parse(std::string& definition);
};

// Makes a reference of one class from the rest of its definition entry.
using TDbObjectRefClass = TEObjectRef* (*)(TEObjectRefs* refs, std::string& definition);
template <class T>
TEObjectRef* MakeDbObjectRef(TEObjectRefs* refs, std::string& definition) {
  return new T(refs, definition);
}

// Registers the database class of a driver (names ignore case; a later registration wins).
void RegisterDbExplorer(const TExploreObject::TMeta& db_class, const std::string& driver);
// The class of drivers that have none registered; nullptr: TDb.
const TExploreObject::TMeta*& DefaultDbExplorer();
// The class registered for `driver`, else DefaultDbExplorer, else TDb.
const TExploreObject::TMeta& DbExplorerOf(const std::string& driver);
void RegisterObjectRef(TDbObjectRefClass ref_class, char letter);
// The reference class of `letter`; "Mapping error" for a letter without one.
TDbObjectRefClass ObjectRefOf(char letter);

// The open database of the root of `object`'s tree when that root is a TDb; else nullptr.
TDatabase* DbOf(TExploreObject* object);
// Writes the 4-byte property when it differs; the old value.
int32_t ZDESetIntProp(hDBIObj handle, uint32_t property, int32_t value);
