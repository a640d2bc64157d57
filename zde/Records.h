// Records: the raw records the engine and its callers exchange byte for byte. A caller that
// describes a record through the columns of a list cursor computes each column's byte position
// as the sum of the sizes of the columns before it, so a record has no padding between or after
// its members, and its columns, in order, cover every byte of it. Each layout below is given as
// an offset/size table and checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 2)

// Field descriptor (DbiGetFieldDescs; one row of the field list). 78 bytes:
//
//   offset  size  column     meaning
//   ------  ----  ---------  ---------------------------------------------------------------
//        0     2  FIELDNUM   1-based field number
//        2    32  NAME       field name, zero-terminated (31 characters at most)
//       34     2  TYPE       logical type (TFieldType ordinal) or the driver's physical type code
//       36     4  UNITS1     size of a string or byte field, precision of a number
//       40     4  UNITS2     scale of a number
//       44    32  TYPENAME   the driver's name of the type, zero-terminated
//       76     2  REQUIRED   engine Boolean: NOT NULL
//
// Names take 32 bytes, the size of the engine's other name buffers; the units take 4 bytes because
// server string and binary sizes pass 32767; the 4-byte members fall on 4-byte offsets, and the
// record is packed to 2 so that an array of them has a stride of exactly 78 bytes.
struct DBIFieldDesc {
  std::uint16_t iFldNum;   // 1-based field number
  char szName[32];         // field name
  std::uint16_t iFldType;  // logical type (TFieldType ordinal) or physical type code
  std::int32_t iUnits1;    // size or precision
  std::int32_t iUnits2;    // scale
  char szTypeName[32];     // the driver's name for the type
  std::int16_t bRequired;  // engine Boolean: NOT NULL
};

#pragma pack(pop)

static_assert(offsetof(DBIFieldDesc, iFldNum) == 0);
static_assert(offsetof(DBIFieldDesc, szName) == 2);
static_assert(offsetof(DBIFieldDesc, iFldType) == 34);
static_assert(offsetof(DBIFieldDesc, iUnits1) == 36);
static_assert(offsetof(DBIFieldDesc, iUnits2) == 40);
static_assert(offsetof(DBIFieldDesc, szTypeName) == 44);
static_assert(offsetof(DBIFieldDesc, bRequired) == 76);
static_assert(sizeof(DBIFieldDesc) == 78);

// --- Records of the table calls (DbiTables.h) ---

#pragma pack(push, 2)

// Index descriptor (DbiCreateTable, DbiAddIndex; one row of the index list). 840 bytes:
//
//   offset  size  column           meaning
//   ------  ----  ---------------  ----------------------------------------------------------
//        0    32  NAME             index name; empty for a Paradox primary index
//       32    32  TAGNAME          tag name of a dBASE index
//       64   260  FILENAME         the file that holds it (CUSTOMER.MDX), empty for the default
//      324     2  PRIMARY          engine Boolean: the primary index
//      326     2  UNIQUE           engine Boolean: no two rows share a key
//      328     2  AUTO             engine Boolean: kept up to date by the engine
//      330     2  DESCENDING       engine Boolean: every field descends
//      332     2  CASEINSENSITIVE  engine Boolean: texts compare ignoring case
//      334   220  EXPRESSION       key expression of a dBASE index, empty for field keys
//      554   220  CONDITION        subset condition, empty for none
//      774     2  FIELDCOUNT       number of key fields
//      776    32  KEYFIELDS        16 1-based field numbers of the key, in order
//      808    32  KEYDESCENDING    16 engine Booleans: that key field descends
struct DBIIdxDesc {
  char szName[32];                // index name
  char szTagName[32];             // dBASE tag name
  char szFileName[260];           // index file
  std::int16_t bPrimary;          // the primary index
  std::int16_t bUnique;           // unique keys
  std::int16_t bMaintained;       // kept up to date
  std::int16_t bDescending;       // every field descends
  std::int16_t bCaseInsensitive;  // texts compare ignoring case
  char szExpression[220];         // dBASE key expression
  char szCondition[220];          // subset condition
  std::uint16_t iFldsInKey;       // key field count
  std::uint16_t aiKeyFld[16];     // key field numbers, 1-based
  std::int16_t abDescending[16];  // per key field: descends
};

// Validity check descriptor (DbiCreateTable; one row of the validity check list). 778 bytes:
//
//   offset  size  column    meaning
//   ------  ----  --------  ----------------------------------------------------------------
//        0     2  FIELDNUM  1-based number of the field checked
//        2     2  REQUIRED  engine Boolean: the field may not be empty
//        4     2  HASMIN    engine Boolean: MINVALUE holds a value
//        6     2  HASMAX    engine Boolean: MAXVALUE holds a value
//        8     2  HASDEFAULT  engine Boolean: DEFAULT holds a value
//       10   256  MINVALUE  smallest value, as text, zero-terminated
//      266   256  MAXVALUE  largest value, as text, zero-terminated
//      522   256  DEFAULT   value of a new row, as text, zero-terminated
struct DBIVchkDesc {
  std::uint16_t iFldNum;    // field checked
  std::int16_t bRequired;   // may not be empty
  std::int16_t bHasMinVal;  // aMinVal holds a value
  std::int16_t bHasMaxVal;  // aMaxVal holds a value
  std::int16_t bHasDefVal;  // aDefVal holds a value
  char aMinVal[256];        // smallest value
  char aMaxVal[256];        // largest value
  char aDefVal[256];        // default value
};

#pragma pack(pop)

static_assert(offsetof(DBIIdxDesc, bPrimary) == 324);
static_assert(offsetof(DBIIdxDesc, szExpression) == 334);
static_assert(offsetof(DBIIdxDesc, iFldsInKey) == 774);
static_assert(offsetof(DBIIdxDesc, abDescending) == 808);
static_assert(sizeof(DBIIdxDesc) == 840);
static_assert(offsetof(DBIVchkDesc, aMinVal) == 10);
static_assert(sizeof(DBIVchkDesc) == 778);

// Table creation record (DbiCreateTable). Passed by pointer only, so its layout is the
// compiler's; the arrays it points to are the caller's.
struct CRTblDesc {
  char szTblName[260];           // table name, with or without extension
  char szTblType[32];            // "PARADOX" or "DBASE"; empty: by extension or the alias default
  char szLangDriver[32];         // symbolic language driver; empty: the default
  std::uint16_t iFldCount;       // fields
  const DBIFieldDesc* pFldDesc;  // the fields, iFldCount of them
  std::uint16_t iIdxCount;       // indexes
  const DBIIdxDesc* pIdxDesc;    // the indexes, iIdxCount of them
  std::uint16_t iValChkCount;    // validity checks
  const DBIVchkDesc* pVchkDesc;  // the checks, iValChkCount of them
  std::uint16_t iRintCount;      // referential integrity records: none are supported
  const void* pRintDesc;         // unused
  std::uint16_t iSecCount;       // security records: none are supported
  const void* pSecDesc;          // unused
};
