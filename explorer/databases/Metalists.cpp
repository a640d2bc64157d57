/*
 * Metadata list datasets wrap the engine's list cursors. Each list class opens its cursor in
 * CreateHandle through one Dbi open call, passing object and wildcard names converted to the
 * native form of the database's locale, and hands the status to Check. DescribeSource turns the
 * list's engine columns into field definitions; the table and stored-procedure lists stop early
 * when extended information is off. TMetaDataList opens and closes through either the
 * database-bound or the plain dataset base, chosen by NeedsDatabase, and reapplies a locale set
 * earlier. The description classes fill their descriptor from the engine by name when constructed.
 */
#include "explorer/databases/Metalists.h"

#include <cstring>

#include "explorer/engine/Eobjects.h"
#include "zde/Dbi.h"
#include "zde/DbiErrors.h"
#include "zde/data/Database.h"
#include "zde/data/Session.h"

KVL_CLASS_IMPL(TMetaDataList)
KVL_CLASS_IMPL(TDatabaseList)
KVL_CLASS_IMPL(TTableList)
KVL_CLASS_IMPL(TStoredProcList)
KVL_CLASS_IMPL(TDriverItems)
KVL_CLASS_IMPL(TTableTypesList)
KVL_CLASS_IMPL(TIndexTypesList)
KVL_CLASS_IMPL(TObjectItems)
KVL_CLASS_IMPL(TFieldTypesList)
KVL_CLASS_IMPL(TFieldList)
KVL_CLASS_IMPL(TIndexList)
KVL_CLASS_IMPL(TValCheckList)
KVL_CLASS_IMPL(TRIList)
KVL_CLASS_IMPL(TSecurityList)
KVL_CLASS_IMPL(TFamilyList)
KVL_CLASS_IMPL(TStoredProcParamsList)

namespace {

// The engine's Booleans: all bits set for true.
std::int16_t EngineBool(bool value) {
  // DbiTrue and DbiFalse are the engine's values, so the list flags go to the Dbi calls in its own
  // form rather than as a C++ bool.
  return value ? DbiTrue : DbiFalse;
}

// The field definitions of `columns` up to and including the column `last` (all when empty).
void DescribeColumns(TFieldDefs& defs, const std::vector<zde::TColumn>& columns,
                     const std::string& last) {
  // Cleared first so that describing the same dataset again does not append a second copy of each
  // definition.
  defs.Clear();
  for (const zde::TColumn& c : columns) {
    TFieldDef& def = defs.Add(c.name, c.type, c.size);
    def.SetTypeName(c.type_name);
    // The break comes after Add, so the column named `last` is kept and only the ones after it are
    // dropped; with "SYSTEM" the list ends at that column.
    if (c.name == last) break;
  }
}

}  // namespace

// --- TMetaDataList ---

void TMetaDataList::SetLocale(TLocale locale) {
  locale_ = locale;
  // The flag records an explicit choice, so OpenCursor reapplies only a locale that SetLocale was
  // actually given.
  locale_set_ = true;
  TZDEDataSet::SetLocale(locale);
}

void TMetaDataList::OpenCursor() {
  if (NeedsDatabase()) {
    TDBDataSet::OpenCursor();
  } else {
    TZDEDataSet::OpenCursor();
  }
  // The stored locale is set again once the cursor is open, so a locale chosen before opening also
  // holds for the open cursor.
  if (locale_set_) TZDEDataSet::SetLocale(locale_);
}

void TMetaDataList::CloseCursor() {
  // Closing must go through the same base that OpenCursor used, so both pick it by the same
  // NeedsDatabase test.
  if (NeedsDatabase()) {
    TDBDataSet::CloseCursor();
  } else {
    TZDEDataSet::CloseCursor();
  }
}

void TMetaDataList::DescribeSource() {
  DescribeColumns(FieldDefs(), zde::ListColumns(List()), std::string());
}

std::string TMetaDataList::GetNativeName(const std::string& name) const {
  TDatabase* database = Database();
  // Without an attached database object, the open database with the same name in the session
  // supplies the locale; with neither, ToNative receives a null locale.
  if (!database && !DatabaseName().empty()) database = Session.FindDatabase(DatabaseName());
  return ToNative(database ? database->Locale() : nullptr, name);
}

// --- the lists ---

hDBICur TDatabaseList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenDatabaseList(&cursor));
  return cursor;
}

hDBICur TTableList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenTableList(DBHandle(), EngineBool(ExtendedInfo), EngineBool(SystemTables),
                         GetNativeName(Wildcard).c_str(), &cursor));
  return cursor;
}

void TTableList::DescribeSource() {
  // Without extended information the field definitions end at the SYSTEM column.
  DescribeColumns(FieldDefs(), zde::ListColumns(List()), ExtendedInfo ? "" : "SYSTEM");
}

hDBICur TStoredProcList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenSPList(DBHandle(), EngineBool(ExtendedInfo), EngineBool(SystemTables),
                      GetNativeName(Wildcard).c_str(), &cursor));
  return cursor;
}

void TStoredProcList::DescribeSource() {
  // Without extended information the definitions end at the FUNCTION column.
  DescribeColumns(FieldDefs(), zde::ListColumns(List()), ExtendedInfo ? "" : "FUNCTION");
}

hDBICur TTableTypesList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenTableTypesList(GetNativeDriverName().c_str(), &cursor));
  return cursor;
}

hDBICur TIndexTypesList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenIndexTypesList(GetNativeDriverName().c_str(), &cursor));
  return cursor;
}

hDBICur TFieldTypesList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(
      DbiOpenFieldTypesList(GetNativeDriverName().c_str(), GetNativeObjectName().c_str(), &cursor));
  return cursor;
}

hDBICur TFieldList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenFieldList(DBHandle(), GetNativeObjectName().c_str(), GetNativeDriverName().c_str(),
                         EngineBool(PhysicalTypes), &cursor));
  return cursor;
}

hDBICur TIndexList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenIndexList(DBHandle(), GetNativeObjectName().c_str(), GetNativeDriverName().c_str(),
                         &cursor));
  return cursor;
}

hDBICur TValCheckList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenVchkList(DBHandle(), GetNativeObjectName().c_str(), GetNativeDriverName().c_str(),
                        &cursor));
  return cursor;
}

hDBICur TRIList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenRintList(DBHandle(), GetNativeObjectName().c_str(), GetNativeDriverName().c_str(),
                        &cursor));
  return cursor;
}

hDBICur TSecurityList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenSecurityList(DBHandle(), GetNativeObjectName().c_str(),
                            GetNativeDriverName().c_str(), &cursor));
  return cursor;
}

hDBICur TFamilyList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenFamilyList(DBHandle(), GetNativeObjectName().c_str(), GetNativeDriverName().c_str(),
                          &cursor));
  return cursor;
}

hDBICur TStoredProcParamsList::CreateHandle() {
  hDBICur cursor = nullptr;
  Check(DbiOpenSPParamList(DBHandle(), GetNativeObjectName().c_str(), EngineBool(PhysicalTypes),
                           static_cast<std::uint16_t>(Overload), &cursor));
  return cursor;
}

// --- descriptions ---

TDatabaseDesc::TDatabaseDesc(const std::string& name) {
  // The zeroed 260-byte buffer and a copy of at most 259 characters keep the last byte zero, so
  // the name stays terminated; longer names are cut short.
  char buffer[260] = {};
  std::string native = ToNative(Session.Locale(), name);
  std::strncpy(buffer, native.c_str(), sizeof buffer - 1);
  Check(DbiGetDatabaseDesc(buffer, &desc_));
}

TDriverDesc::TDriverDesc(const std::string& name) {
  // The driver name goes to the engine exactly as given, without the native conversion that the
  // database name receives.
  Check(DbiGetDriverDesc(name.c_str(), &desc_));
}
