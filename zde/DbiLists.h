// DbiLists: the engine's metadata list calls, the table- and field-type descriptions and the
// language drivers. Each list call gives a cursor (hDBICur) that a dataset reads like any
// other: its columns are the members of the list's raw record (ListRecords.h), so a row can be
// packed into that record (PackListRecord).
//
// Rules:
//  1. A list over a database asks the database's driver (the metadata section of Driver.h):
//     fields and indexes come from the table's description, the other lists from the driver's
//     Meta... functions. A driver that does not answer a list gives DBIERR_NOTSUPPORTED.
//  2. Lists of a driver's types (table, field and index types) and the database list need no
//     database; their cursors belong to the engine and live until they are closed.
//  3. Engine Booleans in: any non-zero value is true. Texts longer than their record member
//     are cut at a character boundary.
//  4. A wildcard matches names ignoring case: '*' any run of characters, '?' one character;
//     an empty or null wildcard matches every name.
//  5. Language drivers name character sets; texts are UTF-8 throughout, so a loaded language
//     driver is a locale handle (TLocale) that tells which set a database declares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zde/DbiErrors.h"
#include "zde/DbiTypes.h"
#include "zde/Driver.h"
#include "zde/ListRecords.h"

constexpr DBIResult DBIERR_OBJNOTFOUND = DbiErrorCode(ERRCAT_NOTFOUND, 0x20);
constexpr DBIResult DBIERR_UNKNOWNTBLTYPE = DbiErrorCode(ERRCAT_NOTFOUND, 0x21);
constexpr DBIResult DBIERR_UNKNOWNFLDTYPE = DbiErrorCode(ERRCAT_NOTFOUND, 0x22);
constexpr DBIResult DBIERR_UNKNOWNLANGDRV = DbiErrorCode(ERRCAT_NOTFOUND, 0x23);
// OsLdSearchNext: no further language driver.
constexpr DBIResult DBIERR_EOF = DbiErrorCode(ERRCAT_NOTFOUND, 0x24);

// The aliases of the session's configuration mode, one DBIDatabaseDesc per row.
DBIResult DbiOpenDatabaseList(hDBICur* cursor);
// The tables of a database (DBITableDesc); extended adds OWNER and REMARKS.
DBIResult DbiOpenTableList(hDBIDb db, std::int16_t extended, std::int16_t system_tables,
                           const char* wildcard, hDBICur* cursor);
// The stored procedures of a database (DBISPDesc); extended adds OWNER, SYSTEM and REMARKS.
DBIResult DbiOpenSPList(hDBIDb db, std::int16_t extended, std::int16_t system_procs,
                        const char* wildcard, hDBICur* cursor);
// The columns of a table (DBIFieldDesc): TYPE is the driver's physical type code when
// physical, else the logical type.
DBIResult DbiOpenFieldList(hDBIDb db, const char* table, const char* driver, std::int16_t physical,
                           hDBICur* cursor);
DBIResult DbiOpenIndexList(hDBIDb db, const char* table, const char* driver, hDBICur* cursor);
DBIResult DbiOpenVchkList(hDBIDb db, const char* table, const char* driver, hDBICur* cursor);
DBIResult DbiOpenRintList(hDBIDb db, const char* table, const char* driver, hDBICur* cursor);
DBIResult DbiOpenSecurityList(hDBIDb db, const char* table, const char* driver, hDBICur* cursor);
DBIResult DbiOpenFamilyList(hDBIDb db, const char* table, const char* driver, hDBICur* cursor);
// The parameters of a procedure (DBISPParamDesc); overload 0 takes the first of its namesakes.
DBIResult DbiOpenSPParamList(hDBIDb db, const char* procedure, std::int16_t physical,
                             std::uint16_t overload, hDBICur* cursor);
// A driver's table types (DBITblType), field types of one table type (DBIFldType; an empty
// table type means the driver's first) and index types (DBIIdxType).
DBIResult DbiOpenTableTypesList(const char* driver, hDBICur* cursor);
DBIResult DbiOpenFieldTypesList(const char* driver, const char* table_type, hDBICur* cursor);
DBIResult DbiOpenIndexTypesList(const char* driver, hDBICur* cursor);
// One entry of those lists: the table type of that name, the field type of that physical code.
DBIResult DbiGetTableTypeDesc(const char* driver, const char* table_type, DBITblType* desc);
DBIResult DbiGetFieldTypeDesc(const char* driver, const char* table_type,
                              std::uint16_t physical_type, DBIFldType* desc);

// Language drivers: the character sets the engine knows by symbolic name.
using hDBILdSearch = void*;
DBIResult OsLdLoadBySymbName(const char* name, TLocale* locale);
DBIResult OsLdUnloadObj(TLocale* locale);
DBIResult OsLdSearchInit(hDBILdSearch* search);
// 0 while another language driver follows; DBIERR_EOF after the last.
DBIResult OsLdSearchNext(hDBILdSearch search, TLocale* driver);
DBIResult OsLdSearchEnd(hDBILdSearch search);
// Texts of a language driver (from OsLdSearchNext or OsLdLoadBySymbName), at most 20
// characters each; max_len bytes are written at most.
DBIResult OsLdGetDescName(TLocale driver, char* text, std::uint16_t max_len = 21);
DBIResult OsLdGetSymbName(TLocale driver, char* text, std::uint16_t max_len = 21);
DBIResult OsLdGetProductID(TLocale driver, std::uint16_t* id);
// The character set (iconv's name) of a language driver.
DBIResult OsLdGetCharSet(TLocale driver, char* text, std::uint16_t max_len);

namespace zde {

// The raw record of a list row: each column's value at the position the sizes of the columns
// before it give (see ListRecords.h). Raises DBIERR_TYPEMISMATCH for a column of a type that no
// record holds.
std::string PackListRecord(const std::vector<TColumn>& columns, const TRow& row);

// The list calls, by the record their rows fill.
enum class TMetaList {
  kDatabases,
  kTables,
  kProcedures,
  kFields,
  kIndexes,
  kChecks,
  kReferences,
  kSecurity,
  kFamily,
  kProcParams,
  kTableTypes,
  kFieldTypes,
  kIndexTypes,
};

// The columns of a list's rows, known without opening it: those with extended information for
// the table and procedure lists.
const std::vector<TColumn>& ListColumns(TMetaList list);

// Rule 4.
bool WildcardMatches(std::string_view wildcard, std::string_view name);

}  // namespace zde
