// Engine-native databases: TDbZDE (a database whose object kinds are read through the engine's
// metadata lists: tables and procedures, a table's columns, indexes, validity checks,
// references, security entries and family files, a procedure's parameters), its classes
// TDbStandard (desktop tables, the only one that edits, and only with the edit switch on),
// TDbMSAccess and TDbODBC (every driver without a class of its own), the kinds' definitions
// (TDbZDEObjectDef and one class per kind), the record properties that know their place in the
// engine's raw list records (TDbZDERecPropDef), the objects, and the members that stand for
// the columns of an index or a reference (TDbZDEXColumn).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "explorer/databases/Dbexplif.h"
#include "explorer/databases/Metalists.h"
#include "explorer/engine/Eprops.h"
#include "zde/Driver.h"
#include "zde/ListRecords.h"

class TDbZDE;
class TDbZDETable;

// A property of a kind read from a column of its list: it knows the column's byte position in
// the engine's raw record.
class TDbZDERecPropDef : public TEPropDef {
  KVL_CLASS(TDbZDERecPropDef, TEPropDef)

 public:
  using TEPropDef::TEPropDef;

  int Position() const { return position_; }
  void SetPosition(int position) { position_ = position; }
  // The bytes the property takes in a record.
  int RecordSize() const;
  // The value at the property's position of `record` (texts from the native character set).
  TVariant ReadRecord(const std::string& record, TLocale locale) const;
  // Writes `value` at the property's position of `record` (texts zero-terminated, in the native
  // character set); bytes are left alone.
  void WriteRecord(const TVariant& value, std::string& record, TLocale locale) const;

 private:
  int position_ = 0;  // the sum of the sizes of the properties before it
};

// A kind of an engine-native database: its properties are the columns of its list.
class TDbZDEObjectDef : public TEObjectDef {
  KVL_CLASS(TDbZDEObjectDef, TEObjectDef)

 public:
  TDbZDEObjectDef(TERoot* root, std::string name);

  TDbZDE* Database() const;
  // The item named after the kind says "Dataset".
  bool IsDataset() const { return is_dataset_; }
  // The size of the kind's raw record: the sum of its record properties' sizes.
  int RecordSize() const { return record_size_; }

  // A new list dataset of the kind, not yet set up.
  virtual std::unique_ptr<TMetaDataList> CreateList() const = 0;
  // Sets up `list` for the objects below `parent`.
  virtual void SetupList(TMetaDataList& list, TEObjects* parent);
  // What the kind's objects offer when they may be edited.
  virtual TExploreAttributes EditAttrs() const { return {}; }
  // What they offer always.
  virtual TExploreAttributes ReadAttrs() const { return {eaRefresh}; }

  void Describe() override;
  TExploreAttributes AttrsInCxt(TExploreObject* node) override;

 protected:
  // Edits are possible at all: a STANDARD database with the edit switch on.
  bool CanEdit() const;

 private:
  bool is_dataset_ = false;  // see IsDataset
  int record_size_ = 0;      // see RecordSize
};

// Tables.
class TDbZDEDefTable : public TDbZDEObjectDef {
  KVL_CLASS(TDbZDEDefTable, TDbZDEObjectDef)

 public:
  TDbZDEDefTable(TERoot* root, std::string name);
  std::unique_ptr<TMetaDataList> CreateList() const override;
  void SetupList(TMetaDataList& list, TEObjects* parent) override;
  TExploreAttributes ReadAttrs() const override { return {eaRefresh, eaData}; }
  TExploreAttributes EditAttrs() const override {
    return {eaNew, eaDelete, eaModify, eaRename, eaSave, eaCancel};
  }
};

// Stored procedures.
class TDbZDEDefProcedure : public TDbZDEObjectDef {
  KVL_CLASS(TDbZDEDefProcedure, TDbZDEObjectDef)

 public:
  TDbZDEDefProcedure(TERoot* root, std::string name);
  std::unique_ptr<TMetaDataList> CreateList() const override;
  void SetupList(TMetaDataList& list, TEObjects* parent) override;
};

// The parameters of a procedure.
class TDbZDEDefFormalParameter : public TDbZDEObjectDef {
  KVL_CLASS(TDbZDEDefFormalParameter, TDbZDEObjectDef)

 public:
  TDbZDEDefFormalParameter(TERoot* root, std::string name);
  std::unique_ptr<TMetaDataList> CreateList() const override;
  void SetupList(TMetaDataList& list, TEObjects* parent) override;
};

// A kind of the parts of a table: its list is about the table's file.
class TDbZDEDefFileLink : public TDbZDEObjectDef {
  KVL_CLASS(TDbZDEDefFileLink, TDbZDEObjectDef)

 public:
  using TDbZDEObjectDef::TDbZDEObjectDef;

  void SetupList(TMetaDataList& list, TEObjects* parent) override;
  // New parts are only made (and parts only changed) in a new table.
  TExploreAttributes AttrsInCxt(TExploreObject* node) override;
  TExploreAttributes EditAttrs() const override { return {eaNew, eaDelete, eaModify}; }

 protected:
  // Which of EditAttrs an existing table keeps.
  virtual TExploreAttributes ExistingTableAttrs() const { return {}; }
};

class TDbZDEDefColumn : public TDbZDEDefFileLink {
  KVL_CLASS(TDbZDEDefColumn, TDbZDEDefFileLink)

 public:
  TDbZDEDefColumn(TERoot* root, std::string name);
  std::unique_ptr<TMetaDataList> CreateList() const override;
  void SetupList(TMetaDataList& list, TEObjects* parent) override;
  TExploreAttributes EditAttrs() const override { return {eaNew, eaDelete, eaModify, eaRename}; }
};

class TDbZDEDefIndex : public TDbZDEDefFileLink {
  KVL_CLASS(TDbZDEDefIndex, TDbZDEDefFileLink)

 public:
  TDbZDEDefIndex(TERoot* root, std::string name);
  std::unique_ptr<TMetaDataList> CreateList() const override;
  TExploreAttributes EditAttrs() const override {
    return {eaNew, eaDelete, eaModify, eaRename, eaSave, eaCancel};
  }

 protected:
  TExploreAttributes ExistingTableAttrs() const override {
    return {eaNew, eaDelete, eaModify, eaSave, eaCancel};
  }
};

class TDbZDEDefValCheck : public TDbZDEDefFileLink {
  KVL_CLASS(TDbZDEDefValCheck, TDbZDEDefFileLink)

 public:
  TDbZDEDefValCheck(TERoot* root, std::string name);
  std::unique_ptr<TMetaDataList> CreateList() const override;
};

class TDbZDEDefReference : public TDbZDEDefFileLink {
  KVL_CLASS(TDbZDEDefReference, TDbZDEDefFileLink)

 public:
  TDbZDEDefReference(TERoot* root, std::string name);
  std::unique_ptr<TMetaDataList> CreateList() const override;
};

class TDbZDEDefSecurity : public TDbZDEDefFileLink {
  KVL_CLASS(TDbZDEDefSecurity, TDbZDEDefFileLink)

 public:
  TDbZDEDefSecurity(TERoot* root, std::string name);
  std::unique_ptr<TMetaDataList> CreateList() const override;
};

class TDbZDEDefFamily : public TDbZDEDefFileLink {
  KVL_CLASS(TDbZDEDefFamily, TDbZDEDefFileLink)

 public:
  TDbZDEDefFamily(TERoot* root, std::string name);
  std::unique_ptr<TMetaDataList> CreateList() const override;
  void SetupList(TMetaDataList& list, TEObjects* parent) override;
  TExploreAttributes EditAttrs() const override { return {}; }
};

// The kind of the members that stand for columns by number: "IndexColumn", "PrimaryColumn",
// "ForeignColumn".
class TEZDEObjectDef : public TEObjectDef {
  KVL_CLASS(TEZDEObjectDef, TEObjectDef)

 public:
  TEZDEObjectDef(TERoot* root, std::string name);

  void Describe() override;
  TExploreAttributes AttrsInCxt(TExploreObject* node) override;
};

// A member's column number, shown by the column's name ("number=name" value list of the table
// the member's columns belong to).
class TDbZDEXFieldNum : public TEProp {
  KVL_CLASS(TDbZDEXFieldNum, TEProp)

 public:
  TDbZDEXFieldNum(const TCreation& creation, TEPropDef* definition);
};

// An index member's own descending flag.
class TDbZDEDescending : public TEProp {
  KVL_CLASS(TDbZDEDescending, TEProp)

 public:
  using TEProp::TEProp;
};

// The property "TABLETYPE" of a table: read from the open table the first time.
class TDbZDETableType : public TEProp {
  KVL_CLASS(TDbZDETableType, TEProp)

 public:
  using TEProp::TEProp;

  TVariant GetValue() override;
};

// An object of an engine-native database.
class TDbZDEObject : public TDbObject {
  KVL_CLASS(TDbZDEObject, TDbObject)

 public:
  using TDbObject::TDbObject;

  TDbZDE* Database() const;
};

// A table or a part of one.
class TDbZDESubObject : public TDbZDEObject {
  KVL_CLASS(TDbZDESubObject, TDbZDEObject)

 public:
  using TDbZDEObject::TDbZDEObject;

  // The table it is or belongs to, nullptr when none.
  TDbZDETable* Table();
  // The raw record of the object's kind, written through its record properties.
  std::string ToRecord();
};

// A table.
class TDbZDETable : public TDbZDESubObject {
  KVL_CLASS(TDbZDETable, TDbZDESubObject)

 public:
  using TDbZDESubObject::TDbZDESubObject;
  ~TDbZDETable() override;

  // The table's file: FILENAME and EXTENSION joined by '.'; a new or renamed table's name, with
  // the extension of its type when it has none.
  std::string TableFile();
  // "PARADOX" or "DBASE" in a STANDARD database, else the database's driver.
  std::string DriverType();
  // "TABLETYPE" in a STANDARD database, else the driver.
  std::string TableTypeName();
  // The table's columns as "number=name" lines.
  TStringList& ColumnValues();
  // The value list of the columns by number.
  TEValueMap* ColumnMap();
  // The index type records of the driver, read once.
  const std::vector<DBIIdxType>& IndexTypes();
  // The description of the table's type.
  DBITblType TableTypeDesc();
  // Opens the table (asking for a password when the engine needs one) and reads its type.
  std::string ReadTableType();
  void ResetCaches();

  // Any name free in its set: a file name has a dot but is one part.
  TMrqErrorPtr CheckValidName(const std::string& name) override;
  void DoAfterNew() override;
  void SetPropertyValue(TEProperty* property) override;
  void GetPropertyEditor(TEPropertyDef* definition) override;
  void DoBeforeSave() override;

 private:
  void CreateTable();
  // After a create or rename: named by the file as the table list names it.
  void TakeFileName();
  void ApplyTableType();

  std::vector<DBIIdxType> index_types_;     // of the driver, empty until read
  bool index_types_read_ = false;           // index_types_ holds the driver's
  TStringList column_values_;               // "number=name" per column, made on first use
  bool column_values_made_ = false;         // column_values_ holds the columns
  std::unique_ptr<TEValueMap> column_map_;  // the value list of column_values_
};

// A column.
class TDbZDEColumn : public TDbZDESubObject {
  KVL_CLASS(TDbZDEColumn, TDbZDESubObject)

 public:
  using TDbZDESubObject::TDbZDESubObject;

  void DoAfterNew() override;
  void SetPropertyValue(TEProperty* property) override;
  void GetPropertyEditor(TEPropertyDef* definition) override;
  // The field type description of its TYPE.
  DBIFldType FieldTypeDesc();
};

// An index; its key columns are the members of its set "Fields".
class TDbZDEIndex : public TDbZDESubObject {
  KVL_CLASS(TDbZDEIndex, TDbZDESubObject)

 public:
  using TDbZDESubObject::TDbZDESubObject;

  // The key field numbers and descending flags read from its list row.
  std::vector<int> key_fields;   // 1-based column numbers
  std::vector<bool> descending;  // per key field

  void LoadFromCursor(TDataSet& dataset) override;
  void DoAfterNew() override;
  void DoBeforeSave() override;
  // The index record, its key fields taken from its members.
  std::string IndexRecord();
  // Makes a new index one of that kind of its table's index types: its flags, and which of its
  // properties may be set as that type allows.
  void ApplyIndexKind(zde::TIndexKind kind);
};

// A validity check.
class TDbZDEValCheck : public TDbZDESubObject {
  KVL_CLASS(TDbZDEValCheck, TDbZDESubObject)

 public:
  using TDbZDESubObject::TDbZDESubObject;

  // Named after the column it governs.
  void LoadFromCursor(TDataSet& dataset) override;
  // Any name free in its set: no property makes it.
  TMrqErrorPtr CheckValidName(const std::string& name) override;
  void SetPropertyValue(TEProperty* property) override;
  void GetPropertyEditor(TEPropertyDef* definition) override;
  std::string CheckRecord();
};

// A referential constraint; its sets "Primary Fields" and "Foreign Fields" hold its columns.
class TDbZDEReference : public TDbZDESubObject {
  KVL_CLASS(TDbZDEReference, TDbZDESubObject)

 public:
  using TDbZDESubObject::TDbZDESubObject;

  std::vector<int> this_fields;   // this table's column numbers
  std::vector<int> other_fields;  // the other table's column numbers
  std::string other_table;        // the other table's name among the database's tables

  void LoadFromCursor(TDataSet& dataset) override;
};

class TDbZDESecurity : public TDbZDESubObject {
  KVL_CLASS(TDbZDESecurity, TDbZDESubObject)

 public:
  using TDbZDESubObject::TDbZDESubObject;
};

class TDbZDEFamily : public TDbZDESubObject {
  KVL_CLASS(TDbZDEFamily, TDbZDESubObject)

 public:
  using TDbZDESubObject::TDbZDESubObject;
};

// A member that stands for a column by its number ("FIELDNUM").
class TDbZDEXColumn : public TEObject {
  KVL_CLASS(TDbZDEXColumn, TEObject)

 public:
  using TEObject::TEObject;

  // The table whose columns the member's numbers name.
  TDbZDETable* ColumnTable();
  // Any name free in its set: it follows the column.
  TMrqErrorPtr CheckValidName(const std::string& name) override;
  void SetPropertyValue(TEProperty* property) override;
  void GetPropertyEditor(TEPropertyDef* definition) override;
};

// 'X': the members of an index's or a reference's column set, made from the numbers its owner
// read from its list row.
class TDbZDEXColumnRef : public TDbObjectRef {
  KVL_CLASS(TDbZDEXColumnRef, TDbObjectRef)

 public:
  TDbZDEXColumnRef(TEObjectRefs* refs, std::string& definition);

  void DoLoadChildren(TEObjectSet* set) override;
};

// A database whose metadata the engine describes.
class TDbZDE : public TDb {
  KVL_CLASS(TDbZDE, TDb)

 public:
  explicit TDbZDE(const TCreation& creation);
  ~TDbZDE() override;

  TEObjectDef* CreateDef(const std::string& name) override;
  std::unique_ptr<TDataSet> CreateDataset(TEObjectSet* set) override;
  // Generic definitions are those of "ZDE"; the specific ones those of the class.
  std::string RootId(bool generic) const override;
  void DoRefresh() override;

  // Reads the key fields of the index record under `dataset`'s cursor into `index`.
  void GetIndexInfo(TDataSet& dataset, TDbZDEIndex* index);
  // Reads the field numbers and the other table of the reference record under the cursor.
  void GetReferenceInfo(TDataSet& dataset, TDbZDEReference* reference);
  // Whether objects may be edited: a STANDARD database with the edit switch on.
  virtual bool CanEdit();
  // The value list of table types of `driver` ("Table" "Types" key), made once.
  TEValueMap* TableTypeValues(const std::string& driver);
  // The value list of field types of `driver`'s `table_type`, made once.
  TEValueMap* FieldTypeValues(const std::string& driver, const std::string& table_type);

 private:
  TEValueMap* CachedValues(const std::string& key, TMetaDataList& list, const std::string& value,
                           const std::string& text);

  std::vector<std::pair<std::string, std::unique_ptr<TEValueMap>>> values_;  // by key
};

// Desktop tables (driver STANDARD).
class TDbStandard : public TDbZDE {
  KVL_CLASS(TDbStandard, TDbZDE)

 public:
  using TDbZDE::TDbZDE;

  bool CanEdit() override;
};

// Microsoft Access files (driver MSACCESS).
class TDbMSAccess : public TDbZDE {
  KVL_CLASS(TDbMSAccess, TDbZDE)

 public:
  using TDbZDE::TDbZDE;
};

// Any other engine driver.
class TDbODBC : public TDbZDE {
  KVL_CLASS(TDbODBC, TDbZDE)

 public:
  using TDbZDE::TDbZDE;

  std::string GetObjectClass() override { return "ODBC"; }
};
