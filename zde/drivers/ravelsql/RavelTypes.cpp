// Firebird column types mapped to logical field types.
#include <ibase.h>

#include "zde/drivers/ravelsql/RavelInternal.h"

namespace zde::ravel {
namespace {

// Character sets whose texts are bytes.
constexpr int kCharsetOctets = 1;

// The digits an exact number of the type holds when the catalog does not say.
int DefaultPrecision(int sqltype) {
  // SQL_SHORT gets 4 digits, SQL_LONG 9, and every other type, SQL_INT64 among them, 18;
  // ColumnOfSqlType uses this only when the catalog precision is zero or negative.
  switch (sqltype) {
    case SQL_SHORT:
      return 4;
    case SQL_LONG:
      return 9;
    default:
      return 18;
  }
}

}  // namespace

// Turns a catalog field-type code into the matching SQL_* constant. Codes 14 and 40 both give
// SQL_TEXT. Any code not listed gives 0, which is none of the SQL_* values that ColumnOfSqlType
// handles by name.
int SqlTypeOfCatalogType(int field_type) {
  switch (field_type) {
    case 7:
      return SQL_SHORT;
    case 8:
      return SQL_LONG;
    case 16:
      return SQL_INT64;
    case 10:
      return SQL_FLOAT;
    case 27:
      return SQL_DOUBLE;
    case 11:
      return SQL_D_FLOAT;
    case 12:
      return SQL_TYPE_DATE;
    case 13:
      return SQL_TYPE_TIME;
    case 35:
      return SQL_TIMESTAMP;
    case 14:
    case 40:
      return SQL_TEXT;
    case 37:
      return SQL_VARYING;
    case 261:
      return SQL_BLOB;
    case 23:
      return SQL_BOOLEAN;
    case 9:
      return SQL_QUAD;
    default:
      return 0;
  }
}

// Fills a TColumn from the physical type. physical_type always keeps the raw sqltype. size is set
// only for exact numerics with a scale, text, bytes and QUAD. scale is set only for NUMERIC.
TColumn ColumnOfSqlType(const std::string& name, const TSqlType& type) {
  TColumn c;
  c.name = name;
  c.physical_type = type.sqltype;
  // Character length is the byte length divided by bytes per character: a VARCHAR of 40 bytes at 4
  // bytes per character gives 20. A zero or negative bytes_per_char leaves the byte length as it
  // is and avoids dividing by zero.
  int chars = type.bytes_per_char > 0 ? type.length / type.bytes_per_char : type.length;
  // A negative scale counts digits after the decimal point: scale -2 becomes c.scale 2.
  bool exact_fraction = type.scale < 0;
  int precision = type.precision > 0 ? type.precision : DefaultPrecision(type.sqltype);
  switch (type.sqltype) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      // Example: SQL_LONG with scale -2 and catalog precision 0 becomes ftBCD, size 9, scale 2,
      // "NUMERIC". With scale 0 it stays ftInteger and has no size.
      if (exact_fraction) {
        c.type = ftBCD;
        c.size = precision;
        c.scale = -type.scale;
        c.type_name = "NUMERIC";
      } else {
        c.type = type.sqltype == SQL_SHORT  ? ftSmallint
                 : type.sqltype == SQL_LONG ? ftInteger
                                            : ftLargeint;
        c.type_name = type.sqltype == SQL_SHORT  ? "SMALLINT"
                      : type.sqltype == SQL_LONG ? "INTEGER"
                                                 : "BIGINT";
      }
      break;
    case SQL_FLOAT:
      c.type = ftFloat;
      c.type_name = "FLOAT";
      break;
    case SQL_DOUBLE:
    // SQL_D_FLOAT is reported exactly like SQL_DOUBLE.
    case SQL_D_FLOAT:
      c.type = ftFloat;
      c.type_name = "DOUBLE PRECISION";
      break;
    case SQL_TYPE_DATE:
      c.type = ftDate;
      c.type_name = "DATE";
      break;
    case SQL_TYPE_TIME:
      c.type = ftTime;
      c.type_name = "TIME";
      break;
    case SQL_TIMESTAMP:
      c.type = ftDateTime;
      c.type_name = "TIMESTAMP";
      break;
    case SQL_TEXT:
      // With the octets character set the column holds raw bytes and is sized in bytes. Any other
      // character set is sized in characters.
      if (type.subtype == kCharsetOctets) {
        c.type = ftBytes;
        c.size = type.length;
      } else {
        c.type = ftFixedChar;
        c.size = chars;
      }
      c.type_name = "CHAR";
      break;
    case SQL_VARYING:
      if (type.subtype == kCharsetOctets) {
        c.type = ftVarBytes;
        c.size = type.length;
      } else {
        c.type = ftString;
        c.size = chars;
      }
      c.type_name = "VARCHAR";
      break;
    case SQL_BLOB:
      // Blob subtype 1 is text (ftMemo). Every other subtype is binary.
      c.type = type.subtype == 1 ? ftMemo : ftBlob;
      c.type_name = type.subtype == 1 ? "BLOB SUB_TYPE TEXT" : "BLOB";
      break;
    case SQL_BOOLEAN:
      c.type = ftBoolean;
      c.type_name = "BOOLEAN";
      break;
    case SQL_ARRAY:
      c.type = ftArray;
      c.type_name = "ARRAY";
      break;
    // A QUAD is always described as 8 raw bytes.
    case SQL_QUAD:
      c.type = ftBytes;
      c.size = 8;
      c.type_name = "QUAD";
      break;
    case SQL_NULL:
      c.type = ftUnknown;
      c.type_name = "NULL";
      break;
    // The 0 returned by SqlTypeOfCatalogType for an unknown code ends up here.
    default:
      c.type = ftUnknown;
      c.type_name = "UNKNOWN";
  }
  return c;
}

}  // namespace zde::ravel
