// The engine's metadata lists as read-only datasets: TMetaDataList and one class per list call
// (databases, tables, procedures, a driver's table, field and index types, and a table's fields,
// indexes, validity checks, referential constraints, security entries and family files, a
// procedure's parameters), each opening its list cursor with the properties set on it; and the
// engine's description records of one alias (TDatabaseDesc) and of one driver (TDriverDesc).
#pragma once

#include <string>

#include "zde/DbiLists.h"
#include "zde/DbiTypes.h"
#include "zde/data/ZDEDataSet.h"

// A list cursor as a dataset; its fields are the list's columns, known also before it opens.
class TMetaDataList : public TDBDataSet {
  KVL_CLASS(TMetaDataList, TDBDataSet)

 public:
  TMetaDataList() = default;

  // The stored locale when one was set, else the dataset's own.
  TLocale GetLocale() const { return locale_set_ ? locale_ : Locale(); }
  // Stores the locale, marks it set and passes it on to the dataset.
  void SetLocale(TLocale locale);

  // Which list the class opens.
  virtual zde::TMetaList List() const = 0;

 protected:
  // Whether the list belongs to a database (the type lists of a driver need none).
  virtual bool NeedsDatabase() const { return true; }
  void OpenCursor() override;
  void CloseCursor() override;
  void DescribeSource() override;
  // `name` in the native character set of the dataset's database (or of its database name's
  // open database; no conversion without one), at least one character long as a buffer.
  std::string GetNativeName(const std::string& name) const;

 private:
  TLocale locale_ = nullptr;  // the stored locale
  bool locale_set_ = false;   // SetLocale was called
};

// The aliases of the session's configuration mode.
class TDatabaseList : public TMetaDataList {
  KVL_CLASS(TDatabaseList, TMetaDataList)

 public:
  zde::TMetaList List() const override { return zde::TMetaList::kDatabases; }

 protected:
  bool NeedsDatabase() const override { return false; }
  hDBICur CreateHandle() override;
};

// The tables of the database.
class TTableList : public TMetaDataList {
  KVL_CLASS(TTableList, TMetaDataList)

 public:
  bool ExtendedInfo = false;  // with owner and remarks
  bool SystemTables = false;  // with the server's own tables
  std::string Wildcard;       // names to list; empty: all

  zde::TMetaList List() const override { return zde::TMetaList::kTables; }

 protected:
  hDBICur CreateHandle() override;
  void DescribeSource() override;
};

// The stored procedures of the database.
class TStoredProcList : public TMetaDataList {
  KVL_CLASS(TStoredProcList, TMetaDataList)

 public:
  bool ExtendedInfo = false;  // with owner, system flag and remarks
  bool SystemTables = false;  // with the server's own procedures
  std::string Wildcard;       // names to list; empty: all

  zde::TMetaList List() const override { return zde::TMetaList::kProcedures; }

 protected:
  hDBICur CreateHandle() override;
  void DescribeSource() override;
};

// A list about one driver.
class TDriverItems : public TMetaDataList {
  KVL_CLASS(TDriverItems, TMetaDataList)

 public:
  std::string DriverName;  // the driver, or a table family of it ("PARADOX")

 protected:
  // DriverName in the database's native character set.
  std::string GetNativeDriverName() const { return GetNativeName(DriverName); }
};

// The table types of the driver.
class TTableTypesList : public TDriverItems {
  KVL_CLASS(TTableTypesList, TDriverItems)

 public:
  zde::TMetaList List() const override { return zde::TMetaList::kTableTypes; }

 protected:
  bool NeedsDatabase() const override { return false; }
  hDBICur CreateHandle() override;
};

// The index types of the driver.
class TIndexTypesList : public TDriverItems {
  KVL_CLASS(TIndexTypesList, TDriverItems)

 public:
  zde::TMetaList List() const override { return zde::TMetaList::kIndexTypes; }

 protected:
  bool NeedsDatabase() const override { return false; }
  hDBICur CreateHandle() override;
};

// A list about one object (a table, a table type or a procedure) of a driver.
class TObjectItems : public TDriverItems {
  KVL_CLASS(TObjectItems, TDriverItems)

 public:
  std::string ObjectName;  // the object; an empty name is passed as an empty text

 protected:
  std::string GetNativeObjectName() const { return GetNativeName(ObjectName); }
};

// The field types of the table type ObjectName.
class TFieldTypesList : public TObjectItems {
  KVL_CLASS(TFieldTypesList, TObjectItems)

 public:
  zde::TMetaList List() const override { return zde::TMetaList::kFieldTypes; }

 protected:
  bool NeedsDatabase() const override { return false; }
  hDBICur CreateHandle() override;
};

// The fields of the table ObjectName.
class TFieldList : public TObjectItems {
  KVL_CLASS(TFieldList, TObjectItems)

 public:
  bool PhysicalTypes = false;  // the driver's own type codes instead of the logical types

  zde::TMetaList List() const override { return zde::TMetaList::kFields; }

 protected:
  hDBICur CreateHandle() override;
};

// The indexes of the table ObjectName.
class TIndexList : public TObjectItems {
  KVL_CLASS(TIndexList, TObjectItems)

 public:
  zde::TMetaList List() const override { return zde::TMetaList::kIndexes; }

 protected:
  hDBICur CreateHandle() override;
};

// The validity checks of the table ObjectName.
class TValCheckList : public TObjectItems {
  KVL_CLASS(TValCheckList, TObjectItems)

 public:
  zde::TMetaList List() const override { return zde::TMetaList::kChecks; }

 protected:
  hDBICur CreateHandle() override;
};

// The referential constraints of the table ObjectName.
class TRIList : public TObjectItems {
  KVL_CLASS(TRIList, TObjectItems)

 public:
  zde::TMetaList List() const override { return zde::TMetaList::kReferences; }

 protected:
  hDBICur CreateHandle() override;
};

// The security entries of the table ObjectName.
class TSecurityList : public TObjectItems {
  KVL_CLASS(TSecurityList, TObjectItems)

 public:
  zde::TMetaList List() const override { return zde::TMetaList::kSecurity; }

 protected:
  hDBICur CreateHandle() override;
};

// The files of the table ObjectName.
class TFamilyList : public TObjectItems {
  KVL_CLASS(TFamilyList, TObjectItems)

 public:
  zde::TMetaList List() const override { return zde::TMetaList::kFamily; }

 protected:
  hDBICur CreateHandle() override;
};

// The parameters of the procedure ObjectName.
class TStoredProcParamsList : public TObjectItems {
  KVL_CLASS(TStoredProcParamsList, TObjectItems)

 public:
  bool PhysicalTypes = false;  // the driver's own type codes instead of the logical types
  int Overload = 0;            // which of the procedure's namesakes; 0: the first

  zde::TMetaList List() const override { return zde::TMetaList::kProcParams; }

 protected:
  hDBICur CreateHandle() override;
};

// The engine's description of one alias.
class TDatabaseDesc {
 public:
  // Raises the engine error for an alias the engine does not know.
  explicit TDatabaseDesc(const std::string& name);

  const DBIDatabaseDesc& Description() const { return desc_; }

 private:
  DBIDatabaseDesc desc_{};  // as the engine gives it
};

// The engine's description of one driver.
class TDriverDesc {
 public:
  // Raises the engine error for a driver the engine does not know.
  explicit TDriverDesc(const std::string& name);

  const DBIDriverDesc& Description() const { return desc_; }

 private:
  DBIDriverDesc desc_{};  // as the engine gives it
};
