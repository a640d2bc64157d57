// Records: the raw records the engine and its callers exchange byte for byte. A caller that
// describes a record through the columns of a list cursor computes each column's byte position
// as the sum of the sizes of the columns before it, so a record has no padding between or after
// its members, and its columns, in order, cover every byte of it. Each layout below is given as
// an offset/size table and checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zde/ListRecords.h"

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
// The index and validity-check records are those of the index and validity-check lists
// (ListRecords.h): a list row can be given back to DbiCreateTable or DbiAddIndex as it is.

// Table creation record (DbiCreateTable). Passed by pointer only, so its layout is the
// compiler's; the arrays it points to are the caller's.
struct CRTblDesc {
  char szTblName[260];           // table name, with or without extension
  char szTblType[32];            // "PARADOX" or "DBASE"; empty: by extension or the alias default
  char szLangDriver[32];         // symbolic language driver; empty: the default
  std::uint16_t iFldCount;       // fields
  const DBIFieldDesc* pFldDesc;  // the fields, iFldCount of them
  std::uint16_t iIdxCount;       // indexes
  const DBIIndexDesc* pIdxDesc;    // the indexes, iIdxCount of them
  std::uint16_t iValChkCount;    // validity checks
  const DBIVchkDesc* pVchkDesc;  // the checks, iValChkCount of them
  std::uint16_t iRintCount;      // referential integrity records: none are supported
  const void* pRintDesc;         // unused
  std::uint16_t iSecCount;       // security records: none are supported
  const void* pSecDesc;          // unused
};
