// ListRecords: the rows of the engine's list cursors as raw records (DbiLists.h). Each cursor's
// columns, in order, are the members of its record: a string column of size n is a
// zero-terminated buffer of n bytes, a bytes column of size n is n raw bytes, and the other
// columns take their type's size (SmallInt, Word and Boolean 2, Integer 4). Booleans are engine
// Booleans (true is all bits set). The records follow the rules of Records.h (no padding, layouts
// checked at compile time) but are packed to 1, because some have odd sizes. The field list's rows
// are DBIFieldDesc (Records.h) and the database list's rows DBIDatabaseDesc (DbiTypes.h).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Table list (DbiOpenTableList). 300 bytes; with extended information 492, the last two
// members being present only then.
//
//   offset  size  column     meaning
//        0   128  NAME       the table's name
//      128   128  FILENAME   what opens it: a desktop table's file without extension, else NAME
//      256     8  EXTENSION  a desktop table's file extension, else empty
//      264    32  TYPE       "TABLE", "VIEW", "SYSTEM TABLE" or a desktop table type
//      296     2  VIEW       Boolean: a view
//      298     2  SYSTEM     Boolean: one of the server's own tables
//      300    64  OWNER      schema or owner (extended)
//      364   128  REMARKS    the server's comment (extended)
struct DBITableDesc {
  char szName[128];      // table name
  char szFileName[128];  // file name or table name
  char szExt[8];         // file extension
  char szType[32];       // table type
  std::int16_t bView;    // Boolean: a view
  std::int16_t bSystem;  // Boolean: a system table
  char szOwner[64];      // schema or owner
  char szRemarks[128];   // comment
};
static_assert(offsetof(DBITableDesc, szType) == 264);
static_assert(offsetof(DBITableDesc, szOwner) == 300);
static_assert(sizeof(DBITableDesc) == 492);

// Stored-procedure list (DbiOpenSPList). 132 bytes; with extended information 360.
//
//        0   128  PROCEDURE  the name a call uses
//      128     2  OVERLOAD   0 for a unique name, else its number among its namesakes
//      130     2  FUNCTION   Boolean: it returns a value
//      132    64  OWNER      schema or owner (extended)
//      196     2  SYSTEM     Boolean: one of the server's own (extended)
//      198   162  REMARKS    the server's comment (extended)
struct DBISPDesc {
  char szName[128];         // procedure name
  std::uint16_t iOverload;  // overload number
  std::int16_t bFunction;   // Boolean: returns a value
  char szOwner[64];         // schema or owner
  std::int16_t bSystem;     // Boolean: a system procedure
  char szRemarks[162];      // comment
};
static_assert(offsetof(DBISPDesc, szOwner) == 132);
static_assert(sizeof(DBISPDesc) == 360);

// Procedure parameter list (DbiOpenSPParamList). 110 bytes.
//
//        0     2  PARAMNUM   1-based position; the result of a function comes first
//        2    64  NAME       parameter name
//       66     2  DIRECTION  0 in, 1 out, 2 in and out, 3 result
//       68     2  TYPE       logical type (TFieldType ordinal) or the driver's physical type code
//       70     4  UNITS1     size or precision
//       74     4  UNITS2     scale
//       78    32  TYPENAME   the driver's name of the type
struct DBISPParamDesc {
  std::uint16_t iParamNum;   // position
  char szName[64];           // name
  std::uint16_t eDirection;  // 0 in, 1 out, 2 in and out, 3 result
  std::uint16_t iFldType;    // logical or physical type
  std::int32_t iUnits1;      // size or precision
  std::int32_t iUnits2;      // scale
  char szTypeName[32];       // the driver's type name
};
static_assert(offsetof(DBISPParamDesc, iUnits1) == 70);
static_assert(sizeof(DBISPParamDesc) == 110);

// Index list (DbiOpenIndexList). 893 bytes.
//
//        0   128  NAME             index name; empty for an unnamed primary key
//      128    32  TAGNAME          a dBASE tag's name, else empty
//      160   260  FILENAME         the file or table the index belongs to
//      420     2  INDEXID          1-based number of the index in the table
//      422     2  PRIMARY          Boolean
//      424     2  UNIQUE           Boolean
//      426     2  DESCENDING       Boolean: descending as a whole
//      428     2  AUTO             Boolean: maintained on every change
//      430     2  EXPRESSION       Boolean: the key is an expression
//      432     2  CASEINSENSITIVE  Boolean
//      434     2  KEYCOUNT         number of key fields
//      436    32  KEYFIELDS        16 key field numbers (Word, 1-based), unused ones 0
//      468    16  DESCFIELDS       16 bytes, non-zero where that key field is descending
//      484   220  KEYEXP           the key expression of an expression index
//      704   189  CONDITION        the condition of a subset index
struct DBIIndexDesc {
  char szName[128];               // index name
  char szTagName[32];             // tag name
  char szFileName[260];           // file or table
  std::uint16_t iIndexId;         // number in the table
  std::int16_t bPrimary;          // Boolean
  std::int16_t bUnique;           // Boolean
  std::int16_t bDescending;       // Boolean
  std::int16_t bMaintained;       // Boolean
  std::int16_t bExpIdx;           // Boolean
  std::int16_t bCaseInsensitive;  // Boolean
  std::uint16_t iFldsInKey;       // key field count
  std::uint16_t aiKeyFld[16];     // key field numbers
  std::uint8_t abDescending[16];  // per key field: descending
  char szKeyExp[220];             // key expression
  char szKeyCond[189];            // subset condition
};
static_assert(offsetof(DBIIndexDesc, iIndexId) == 420);
static_assert(offsetof(DBIIndexDesc, aiKeyFld) == 436);
static_assert(offsetof(DBIIndexDesc, szKeyExp) == 484);
static_assert(sizeof(DBIIndexDesc) == 893);

// Validity-check list (DbiOpenVchkList). 1219 bytes.
//
//        0     2  FIELDNUM    1-based number of the column it governs, 0 for the whole table
//        2     2  REQUIRED    Boolean: the column refuses NULL
//        4     2  HASMIN      Boolean: MINVALUE holds a value
//        6     2  HASMAX      Boolean: MAXVALUE holds a value
//        8     2  HASDEFAULT  Boolean: DEFAULT holds a value
//       10   255  MINVALUE    smallest value allowed, as text
//      265   255  MAXVALUE    largest value allowed, as text
//      520   255  DEFAULT     default value, as text
//      775    64  NAME        constraint name, empty for a column's own rules
//      839   176  PICTURE     a template the value's text must match (desktop tables)
//     1015   204  CHECK       a check constraint's condition
struct DBIVchkDesc {
  std::uint16_t iFldNum;    // column number, 0 for the table
  std::int16_t bRequired;   // Boolean
  std::int16_t bHasMinVal;  // Boolean
  std::int16_t bHasMaxVal;  // Boolean
  std::int16_t bHasDefVal;  // Boolean
  char szMinVal[255];       // minimum
  char szMaxVal[255];       // maximum
  char szDefVal[255];       // default
  char szName[64];          // constraint name
  char szPict[176];         // picture
  char szCheck[204];        // check condition
};
static_assert(offsetof(DBIVchkDesc, szMinVal) == 10);
static_assert(offsetof(DBIVchkDesc, szName) == 775);
static_assert(offsetof(DBIVchkDesc, szCheck) == 1015);
static_assert(sizeof(DBIVchkDesc) == 1219);

// Referential-integrity list (DbiOpenRintList). 373 bytes.
//
//        0     2  RINTNUM      1-based number
//        2    32  NAME         constraint name
//       34     2  TYPE         1: this table references OTHERTABLE; 2: OTHERTABLE references it
//       36   267  OTHERTABLE   the table at the other end
//      303     2  MODOP        on a key change: 0 restrict, 1 cascade, 2 set null, 3 set default,
//                              4 no action
//      305     2  DELOP        on a delete, coded as MODOP
//      307     2  FIELDCOUNT   number of key fields
//      309    32  THISFIELDS   16 field numbers (Word, 1-based) of this table
//      341    32  OTHERFIELDS  16 field numbers (Word, 1-based) of the other table
struct DBIRintDesc {
  std::uint16_t iRintNum;          // number
  char szRintName[32];             // constraint name
  std::uint16_t eType;             // 1 dependent, 2 master
  char szTblName[267];             // other table
  std::uint16_t eModOp;            // update rule
  std::uint16_t eDelOp;            // delete rule
  std::uint16_t iFldCount;         // key field count
  std::uint16_t aiThisTabFld[16];  // this table's fields
  std::uint16_t aiOthTabFld[16];   // the other table's fields
};
static_assert(offsetof(DBIRintDesc, eModOp) == 303);
static_assert(offsetof(DBIRintDesc, aiThisTabFld) == 309);
static_assert(sizeof(DBIRintDesc) == 373);

// Security list (DbiOpenSecurityList). 1064 bytes.
//
//        0     2  SECNUM       1-based number
//        2     2  TABLERIGHTS  rights on the table: 1 read, 2 insert, 4 update, 8 delete,
//                              16 references, 32 alter
//        4     2  GRANTABLE    Boolean: the holder may pass the rights on
//        6    32  PASSWORD     a desktop table's auxiliary password; servers leave it empty
//       38   512  FIELDRIGHTS  256 per-field rights (Word each, the TABLERIGHTS bits), unused 0
//      550   256  GRANTEE      who holds the rights
//      806   256  GRANTOR      who gave them
//     1062     2  FAMILYRIGHTS rights on the table's family files (desktop tables)
struct DBISecDesc {
  std::uint16_t iSecNum;           // number
  std::uint16_t iTableRights;      // rights bits
  std::int16_t bGrantable;         // Boolean
  char szPassword[32];             // auxiliary password
  std::uint16_t aiFldRights[256];  // per-field rights
  char szGrantee[256];             // holder
  char szGrantor[256];             // giver
  std::uint16_t iFamRights;        // family rights
};
static_assert(offsetof(DBISecDesc, aiFldRights) == 38);
static_assert(offsetof(DBISecDesc, szGrantee) == 550);
static_assert(sizeof(DBISecDesc) == 1064);

// Family list (DbiOpenFamilyList). 294 bytes.
//
//        0     2  ID    1-based number
//        2   260  NAME  file name with extension
//      262    32  KIND  "TABLE", "INDEX", "BLOB", "VALCHECK" ...
struct DBIFamDesc {
  std::uint16_t iId;  // number
  char szName[260];   // file name
  char szKind[32];    // what the file holds
};
static_assert(sizeof(DBIFamDesc) == 294);

// Table-type list (DbiOpenTableTypesList) and description (DbiGetTableTypeDesc). 186 bytes.
//
//        0    32  NAME            table type
//       32   128  DESCRIPTION     a readable name
//      160     8  EXTENSION       file extension of a desktop table
//      168     2  CANCREATE       Boolean
//      170     2  CANRESTRUCTURE  Boolean
//      172     2  VALCHECKS       Boolean: validity checks
//      174     2  SECURITY        Boolean
//      176     2  REFINTEGRITY    Boolean
//      178     2  PRIMARYKEYS     Boolean
//      180     2  INDEXING        Boolean
//      182     2  NEEDPRIMARY     Boolean: a table must have a primary index
//      184     2  MAXFIELDS       most columns, 0 when not limited
struct DBITblType {
  char szName[32];               // table type
  char szText[128];              // description
  char szExt[8];                 // extension
  std::int16_t bCanCreate;       // Boolean
  std::int16_t bCanRestructure;  // Boolean
  std::int16_t bValChecks;       // Boolean
  std::int16_t bSecurity;        // Boolean
  std::int16_t bRefIntegrity;    // Boolean
  std::int16_t bPrimaryKey;      // Boolean
  std::int16_t bIndexing;        // Boolean
  std::int16_t bNeedPrimary;     // Boolean
  std::uint16_t iMaxFields;      // most columns
};
static_assert(offsetof(DBITblType, bCanCreate) == 168);
static_assert(sizeof(DBITblType) == 186);

// Field-type list (DbiOpenFieldTypesList) and description (DbiGetFieldTypeDesc). 194 bytes.
//
//        0     2  PHYSICALTYPE  the driver's type code (the field list's TYPE)
//        2    32  NAME          the driver's name of the type
//       34   128  DESCRIPTION   a readable name
//      162     2  LOGICALTYPE   the dataset field type (TFieldType ordinal)
//      164     2  CANCREATE     Boolean
//      166     2  ONCEPERTABLE  Boolean: at most one column of a table
//      168     2  FIXEDSIZE     Boolean: takes no units
//      170     4  MINUNITS1     smallest size or precision
//      174     4  MAXUNITS1     largest size or precision
//      178     4  MINUNITS2     smallest scale
//      182     4  MAXUNITS2     largest scale
//      186     2  REQUIRED      Boolean: a check may make it required
//      188     2  DEFAULT       Boolean: a check may give it a default
//      190     2  MINVALUE      Boolean: a check may give it a minimum
//      192     2  MAXVALUE      Boolean: a check may give it a maximum
struct DBIFldType {
  std::uint16_t iPhysType;     // type code
  char szName[32];             // type name
  char szText[128];            // description
  std::uint16_t iLogType;      // TFieldType ordinal
  std::int16_t bCanCreate;     // Boolean
  std::int16_t bOncePerTable;  // Boolean
  std::int16_t bFixedSize;     // Boolean
  std::int32_t iMinUnits1;     // size or precision range
  std::int32_t iMaxUnits1;
  std::int32_t iMinUnits2;  // scale range
  std::int32_t iMaxUnits2;
  std::int16_t bRequired;  // Boolean
  std::int16_t bDefault;   // Boolean
  std::int16_t bMinVal;    // Boolean
  std::int16_t bMaxVal;    // Boolean
};
static_assert(offsetof(DBIFldType, iMinUnits1) == 170);
static_assert(sizeof(DBIFldType) == 194);

// Index-type list (DbiOpenIndexTypesList). 148 bytes.
//
//        0     2  ID               1-based number
//        2    32  NAME             short name
//       34    90  DESCRIPTION      a readable name
//      124     2  KIND             1 primary, 2 secondary, 3 secondary ignoring case, 4 dBASE
//                                  tag, 5 server index
//      126     2  PRIMARY          Boolean: may be primary
//      128     2  UNIQUE           Boolean: may be unique
//      130     2  MAINTAINED       Boolean
//      132     2  EXPRESSION       Boolean: the key may be an expression
//      134     2  SUBSET           Boolean: may cover the rows of a condition
//      136     2  DESCENDING       Boolean: may be descending as a whole
//      138     2  CASEINSENSITIVE  Boolean: may ignore case
//      140     2  FIELDDESCENDING  Boolean: each key field may be descending
//      142     2  SINGLEFIELD      Boolean: one key field only
//      144     2  MAXKEYFIELDS     most key fields
//      146     2  MAXKEYLENGTH     most bytes in a key, 0 when not limited
struct DBIIdxType {
  std::uint16_t iId;              // number
  char szName[32];                // name
  char szText[90];                // description
  std::uint16_t iKind;            // what it makes
  std::int16_t bPrimary;          // Boolean
  std::int16_t bUnique;           // Boolean
  std::int16_t bMaintained;       // Boolean
  std::int16_t bExpression;       // Boolean
  std::int16_t bSubset;           // Boolean
  std::int16_t bDescending;       // Boolean
  std::int16_t bCaseInsensitive;  // Boolean
  std::int16_t bFldDescending;    // Boolean
  std::int16_t bSingleField;      // Boolean
  std::uint16_t iMaxKeyFields;    // most key fields
  std::uint16_t iMaxKeyLen;       // most key bytes
};
static_assert(offsetof(DBIIdxType, iKind) == 124);
static_assert(sizeof(DBIIdxType) == 148);

#pragma pack(pop)
