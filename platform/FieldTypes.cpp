/*
 * Maps TFieldType values to their names, variant kinds and fixed sizes. The names sit in one array
 * indexed by enumerator value, so the array's order must follow the enumeration's, and FieldTypeOf
 * is a linear reverse lookup through the same array.
 */
#include "platform/FieldTypes.h"

namespace {

// Entry i names enumerator i; the casing here ("SmallInt", "Largeint") is the public spelling and
// may differ from the enumerator's.
const char* const kFieldTypeNames[kFieldTypeCount] = {
    "Unknown",    "String",     "SmallInt",      "Integer",     "Word",         "Boolean",
    "Float",      "Currency",   "BCD",           "Date",        "Time",         "DateTime",
    "Bytes",      "VarBytes",   "AutoInc",       "Blob",        "Memo",         "Graphic",
    "FmtMemo",    "ParadoxOle", "DBaseOle",      "TypedBinary", "Cursor",       "FixedChar",
    "WideString", "Largeint",   "ADT",           "Array",       "Reference",    "DataSet",
    "OraBlob",    "OraClob",    "Variant",       "Interface",   "IDispatch",    "Guid",
    "TimeStamp",  "FMTBcd",     "FixedWideChar", "WideMemo",    "OraTimeStamp", "OraInterval",
};

}  // namespace

std::string FieldTypeStrOf(TFieldType type) {
  // A value outside the enumeration, such as a cast integer, gives "Unknown" instead of reading
  // past the array.
  if (type < ftUnknown || type > ftOraInterval) return kFieldTypeNames[ftUnknown];
  return kFieldTypeNames[type];
}

TFieldType FieldTypeOf(std::string_view name) {
  for (int i = 0; i < kFieldTypeCount; ++i) {
    // Case-sensitive exact match, so "Smallint" gives ftUnknown.
    if (name == kFieldTypeNames[i]) return static_cast<TFieldType>(i);
  }
  return ftUnknown;
}

TVarType FieldTypeToVarType(TFieldType type) {
  switch (type) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftGuid:
    case ftOraClob:
    case ftOraInterval:
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
      // Binary and blob types share vtString with the text types.
      return vtString;
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
      return vtOleStr;
    case ftSmallint:
      return vtSmallint;
    case ftInteger:
    case ftAutoInc:
      return vtInteger;
    case ftWord:
      return vtWord;
    case ftLargeint:
      return vtInt64;
    case ftBoolean:
      return vtBoolean;
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
      return vtDouble;
    case ftCurrency:
      return vtCurrency;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
      return vtDate;
    default:
      // Reached by ftUnknown, ftCursor, ftADT, ftArray, ftReference, ftDataSet, ftVariant,
      // ftInterface and ftIDispatch.
      return vtVariant;
  }
}

int FieldTypeSize(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      // ftBoolean takes two bytes, like ftSmallint.
      return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc:
      return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
      return 8;
    case ftBCD:
      return 18;
    default:
      // Variable-length types such as ftString or ftBlob land here, as do ftLargeint, ftTimeStamp
      // and ftFMTBcd.
      return 0;
  }
}
