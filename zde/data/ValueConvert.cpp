// Cell values to variants and back.
#include "zde/data/ValueConvert.h"

#include "platform/DateTime.h"
#include "platform/Numbers.h"

namespace zde {

// Sorts field types into blob, string, integer and date-time groups and converts cells between the
// engine's TValue and variants. ValueToVariant first builds a raw variant from the cell's kind,
// then casts it to the field type's variant kind, and keeps the raw value when the cast fails.
// VariantToValue goes the other way: it picks the cell kind from the field type's group, and for
// ftUnknown or an unlisted type it uses the variant's own kind. ValueToText renders a cell
// directly, with no variant in between.
bool IsBlobType(TFieldType type) {
  switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
      return true;
    default:
      return false;
  }
}

bool IsStringType(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftGuid:
    case ftOraInterval:
      return true;
    default:
      return false;
  }
}

// A type counts as integer exactly when FieldTypeToVarType maps it to an integer variant kind.
bool IsIntegerType(TFieldType type) { return VarIsIntegerType(FieldTypeToVarType(type)); }

bool IsDateTimeType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp ||
         type == ftOraTimeStamp;
}

namespace {

TVariant RawVariant(const TValue& value) {
  switch (value.kind) {
    case TValueKind::kNull:
      return TVariant::Null();
    case TValueKind::kInt:
      return TVariant(value.i);
    case TValueKind::kFloat:
      return TVariant(value.f);
    case TValueKind::kDateTime:
      // A date-time cell keeps its value in the float member f, which the variant reads as a date.
      return TVariant::FromDateTime(value.f);
    case TValueKind::kText:
    case TValueKind::kBytes:
      return TVariant(value.s);
  }
  // Reached only when kind holds a value outside the listed enumerators.
  return TVariant::Null();
}

}  // namespace

TVariant ValueToVariant(const TValue& value, TFieldType type) {
  if (value.IsNull()) return TVariant::Null();
  TVariant raw = RawVariant(value);
  if (type == ftUnknown) return raw;
  // This is checked before any cast, so an integer cell of a boolean field reads as true for any
  // nonzero value, 2 included.
  if (type == ftBoolean && value.kind == TValueKind::kInt) return TVariant(value.i != 0);
  TVarType kind = FieldTypeToVarType(type);
  // vtVariant means the type has no fixed variant kind, so the raw value stands as it is.
  if (kind == vtVariant || raw.VarType() == kind) return raw;
  try {
    return raw.ChangeType(kind);
  } catch (const EVariantError&) {
    // A failed cast, such as the text "abc" in an integer column, returns the raw string instead
    // of raising.
    return raw;
  }
}

TValue VariantToValue(const TVariant& value, TFieldType type) {
  // Both null and empty variants store a null cell.
  if (value.IsNull() || value.IsEmpty()) return TValue::Null();
  if (type == ftUnknown) {
    switch (value.VarType()) {
      case vtSmallint:
      case vtInteger:
      case vtShortInt:
      case vtByte:
      case vtWord:
      case vtLongWord:
      case vtInt64:
        return TValue::Int(value.AsInt64());
      case vtBoolean:
        return TValue::Int(value.AsBoolean() ? 1 : 0);
      case vtSingle:
      case vtDouble:
      case vtCurrency:
        return TValue::Float(value.AsDouble());
      case vtDate:
        return TValue::DateTime(value.AsDateTime());
      default:
        return TValue::Text(value.AsString());
    }
  }
  // Memo-like types are checked here because IsStringType leaves them out. They store as text,
  // while the other blob and byte types store as bytes.
  if (IsStringType(type) || type == ftMemo || type == ftWideMemo || type == ftFmtMemo ||
      type == ftOraClob)
    return TValue::Text(value.AsString());
  if (IsBlobType(type) || type == ftBytes || type == ftVarBytes)
    return TValue::Bytes(value.AsString());
  if (IsDateTimeType(type)) {
    TDateTime d = value.AsDateTime();
    // Truncation drops the time fraction, so 45000.75 is stored as 45000.0.
    if (type == ftDate) d = static_cast<double>(static_cast<long long>(d));
    return TValue::DateTime(d);
  }
  if (IsIntegerType(type))
    return TValue::Int(type == ftLargeint ? value.AsInt64() : value.AsInteger());
  switch (type) {
    case ftBoolean:
      return TValue::Int(value.AsBoolean() ? 1 : 0);
    case ftCurrency:
      // The currency value is divided by 10000, so 123456 becomes 12.3456.
      return TValue::Float(static_cast<double>(value.AsCurrency()) / 10000.0);
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
      return TValue::Float(value.AsDouble());
    default:
      // Unlisted types are stored by the variant's own kind, as for ftUnknown.
      return VariantToValue(value, ftUnknown);
  }
}

std::string ValueToText(const TValue& value, TFieldType type) {
  switch (value.kind) {
    case TValueKind::kNull:
      return std::string();
    case TValueKind::kText:
    case TValueKind::kBytes:
      return value.s;
    case TValueKind::kInt:
      // Booleans are kept as integers, and any nonzero value prints as "True".
      if (type == ftBoolean) return value.i ? "True" : "False";
      return std::to_string(value.i);
    case TValueKind::kFloat:
      return FloatToStr(value.f);
    case TValueKind::kDateTime:
      // Only ftDate and ftTime get partial text; every other type, ftUnknown included, prints both
      // date and time.
      if (type == ftDate) return DateToStr(value.f);
      if (type == ftTime) return TimeToStr(value.f);
      return DateTimeToStr(value.f);
  }
  return std::string();
}

}  // namespace zde
