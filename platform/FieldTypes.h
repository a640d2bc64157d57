// Dataset field types: the enumeration, their names, their variant kinds and their sizes.
#pragma once

#include <string>
#include <string_view>

#include "platform/Variant.h"

enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
  ftFixedWideChar,
  ftWideMemo,
  ftOraTimeStamp,
  ftOraInterval,
};

constexpr int kFieldTypeCount = ftOraInterval + 1;

// The type's name: the enumerator without "ft" ("String", "SmallInt", "Largeint", ...).
std::string FieldTypeStrOf(TFieldType type);
// The type whose name equals `name` exactly; ftUnknown when none does.
TFieldType FieldTypeOf(std::string_view name);
// The variant kind that holds a value of the type: text, memo, fixed char, guid and interval
// types vtString (wide ones vtOleStr); binary and blob types vtString (bytes travel as strings);
// ftSmallint vtSmallint; ftInteger, ftAutoInc vtInteger; ftWord vtWord; ftLargeint vtInt64;
// ftBoolean vtBoolean; ftFloat, ftBCD, ftFMTBcd vtDouble; ftCurrency vtCurrency; date and time
// types vtDate; all others vtVariant (a value of any kind, kept as it is, so that converting to
// the kind never loses a value).
TVarType FieldTypeToVarType(TFieldType type);
// Bytes of a value of the type where that is fixed: 2, 4, 8 or 18 (ftBCD); 0 for all others.
int FieldTypeSize(TFieldType type);
