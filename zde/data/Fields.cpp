// Fields and field definitions.
#include "zde/data/Fields.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "zde/DbiErrors.h"
#include "zde/NameValues.h"
#include "zde/data/DataSet.h"
#include "zde/data/FieldDefs.h"
#include "zde/data/ValueConvert.h"

KVL_CLASS_IMPL(TField)

using zde::TValue;
using zde::TValueKind;

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : items_[i].get();
}

// This is a linear, case-insensitive search; when names repeat, the first match wins.
int TFieldDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (EqualsIgnoreCase(items_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size) {
  // FieldNo is the 1-based position at the time of adding, so the third definition gets 3; after
  // Clear, numbering starts again at 1.
  items_.push_back(std::make_unique<TFieldDef>(std::move(name), type, size, Count() + 1));
  return *items_.back();
}

// The search is case-insensitive, and the first of several equal names wins.
TField* TFields::FindField(std::string_view name) const {
  for (const auto& f : items_)
    if (EqualsIgnoreCase(f->FieldName(), name)) return f.get();
  return nullptr;
}

// The display label starts out as the definition's name. Of the flags, only Required comes from
// the definition; ReadOnly and Visible take their defaults.
TField::TField(TDataSet& dataset, const TFieldDef& def, int index)
    : dataset_(dataset),
      name_(def.Name()),
      display_label_(def.Name()),
      data_type_(def.DataType()),
      size_(def.Size()),
      field_no_(def.FieldNo()),
      index_(index),
      required_(def.Required()) {}

int TField::DisplayWidth() const {
  // An explicit width above zero is used as it is. Otherwise a per-type default is widened to the
  // label length; for example, a string of size 0 labelled "CustomerName" gives max(20, 12) = 20.
  if (display_width_ > 0) return display_width_;
  int width;
  switch (data_type_) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
      width = size_ > 0 ? size_ : 20;
      break;
    case ftBoolean:
      width = 5;
      break;
    case ftSmallint:
    case ftWord:
      width = 6;
      break;
    case ftInteger:
    case ftAutoInc:
      width = 11;
      break;
    case ftLargeint:
      width = 20;
      break;
    case ftDate:
    case ftTime:
      width = 10;
      break;
    case ftDateTime:
    case ftTimeStamp:
      width = 19;
      break;
    case ftGuid:
      width = 38;
      break;
    default:
      // Blob types not matched above get 10, and every other type gets 15.
      width = IsBlob() ? 10 : 15;
  }
  return std::max<int>(width, static_cast<int>(display_label_.size()));
}

bool TField::IsBlob() const {
  return zde::IsBlobType(data_type_);
}

bool TField::IsNull() const {
  return Cell().IsNull();
}

TVariant TField::Value() const {
  return zde::ValueToVariant(Cell(), data_type_);
}

// This always throws, and callers rely on [[noreturn]] to end their branch after calling it.
void TField::ConvertError(const std::string& text, const char* kind) const {
  throw EDatabaseError("'" + text + "' is not a valid " + kind + " value for field '" + name_ +
                       "'");
}

void TField::SetCell(TValue value) {
  // A read-only field still accepts a value while the dataset is in dsSetKey state.
  if (read_only_ && dataset_.State() != dsSetKey)
    throw EDatabaseError("Field '" + name_ + "' cannot be modified");
  dataset_.SetFieldCell(index_, std::move(value));
}

void TField::SetValue(const TVariant& value) {
  TValue cell;
  try {
    // A variant conversion failure is turned into a database error that names the text, the field
    // type and the field.
    cell = zde::VariantToValue(value, data_type_);
  } catch (const EVariantError&) {
    ConvertError(value.AsString(), FieldTypeStrOf(data_type_).c_str());
  }
  SetCell(std::move(cell));
}

std::string TField::StringOf(const TValue& cell) const {
  return zde::ValueToText(cell, data_type_);
}

void TField::SetAsString(std::string_view value) {
  // Empty text sets a field to null, except for string types, ftMemo and blob fields, which store
  // an empty value instead.
  if (value.empty() && !zde::IsStringType(data_type_) && data_type_ != ftMemo && !IsBlob()) {
    SetCell(TValue::Null());
    return;
  }
  if (zde::IsStringType(data_type_) || data_type_ == ftMemo || data_type_ == ftWideMemo) {
    SetCell(TValue::Text(value));
    return;
  }
  if (IsBlob() || data_type_ == ftBytes || data_type_ == ftVarBytes) {
    SetCell(TValue::Bytes(value));
    return;
  }
  if (zde::IsDateTimeType(data_type_)) {
    auto d = TryStrToDateTime(TrimSpaces(value));
    if (!d) ConvertError(std::string(value), "date and time");
    // ftDate keeps only the whole part: 45123.75 becomes 45123 through truncation toward zero.
    SetCell(TValue::DateTime(data_type_ == ftDate ? static_cast<double>(static_cast<long long>(*d))
                                                  : *d));
    return;
  }
  if (data_type_ == ftBoolean) {
    std::string u = AsciiUpperCase(TrimSpaces(value));
    // Matching is done on the trimmed, upper-cased text, so " yes " and "t" are both true;
    // anything outside both lists throws.
    if (u == "TRUE" || u == "T" || u == "YES" || u == "Y" || u == "1")
      SetCell(TValue::Int(1));
    else if (u == "FALSE" || u == "F" || u == "NO" || u == "N" || u == "0")
      SetCell(TValue::Int(0));
    else
      ConvertError(std::string(value), "Boolean");
    return;
  }
  if (zde::IsIntegerType(data_type_)) {
    // Integer text is parsed after trimming ("  12 " gives 12) and then goes through SetValue, so
    // the variant conversion handles the field's exact integer type.
    auto i = TextToInt64(TrimSpaces(value));
    if (!i) ConvertError(std::string(value), "integer");
    SetValue(TVariant(*i));
    return;
  }
  switch (data_type_) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
      auto f = TextToFloat(TrimSpaces(value));
      if (!f) ConvertError(std::string(value), "floating point");
      SetValue(TVariant(*f));
      return;
    }
    default:
      // Any remaining type stores the raw text.
      SetCell(TValue::Text(value));
  }
}

std::int64_t TField::LargeIntOf(const TValue& c) const {
  switch (c.kind) {
    case TValueKind::kNull:
      return 0;
    case TValueKind::kInt:
      return c.i;
    case TValueKind::kFloat:
    case TValueKind::kDateTime:
      // Floats and date-times round half away from zero: 2.5 gives 3 and -2.5 gives -3.
      return static_cast<std::int64_t>(c.f < 0 ? c.f - 0.5 : c.f + 0.5);
    default: {
      // Any other cell kind is trimmed and parsed as an integer, and a parse failure throws.
      auto i = TextToInt64(TrimSpaces(c.s));
      if (!i) ConvertError(c.s, "integer");
      return *i;
    }
  }
}

std::int32_t TField::AsInteger() const {
  std::int64_t v = AsLargeInt();
  // Out-of-range values throw instead of wrapping; for example, 3000000000 from AsLargeInt is
  // rejected.
  if (v < INT32_MIN || v > INT32_MAX)
    throw EDatabaseError("Value " + std::to_string(v) + " of field '" + name_ +
                         "' is out of the integer range");
  return static_cast<std::int32_t>(v);
}

void TField::SetAsInteger(std::int32_t value) {
  SetValue(TVariant(value));
}

void TField::SetAsLargeInt(std::int64_t value) {
  SetValue(TVariant(value));
}

double TField::FloatOf(const TValue& c) const {
  switch (c.kind) {
    case TValueKind::kNull:
      return 0;
    case TValueKind::kInt:
      return static_cast<double>(c.i);
    case TValueKind::kFloat:
    case TValueKind::kDateTime:
      return c.f;
    default: {
      auto f = TextToFloat(TrimSpaces(c.s));
      if (!f) ConvertError(c.s, "floating point");
      return *f;
    }
  }
}

void TField::SetAsFloat(double value) {
  SetValue(TVariant(value));
}

std::int64_t TField::AsCurrency() const {
  if (IsNull()) return 0;
  // A value of 12.34567 becomes 123456.7, which rounds to 123457 ten-thousandths; negative values
  // round away from zero.
  double f = AsFloat() * 10000.0;
  return static_cast<std::int64_t>(f < 0 ? f - 0.5 : f + 0.5);
}

void TField::SetAsCurrency(std::int64_t scaled) {
  SetValue(TVariant::FromCurrency(scaled));
}

TDateTime TField::AsDateTime() const {
  const TValue& c = Cell();
  switch (c.kind) {
    case TValueKind::kNull:
      return 0;
    case TValueKind::kDateTime:
    case TValueKind::kFloat:
      return c.f;
    case TValueKind::kInt:
      // Integer cells convert directly to the same numeric value, and text goes through the date
      // parser, which throws when parsing fails.
      return static_cast<double>(c.i);
    default: {
      auto d = TryStrToDateTime(TrimSpaces(c.s));
      if (!d) ConvertError(c.s, "date and time");
      return *d;
    }
  }
}

void TField::SetAsDateTime(TDateTime value) {
  SetValue(TVariant::FromDateTime(value));
}

bool TField::AsBoolean() const {
  const TValue& c = Cell();
  if (c.IsNull()) return false;
  // A non-zero integer is true without going through a variant. Other kinds use the variant's
  // Boolean conversion, and a failure there becomes a database error.
  if (c.kind == TValueKind::kInt) return c.i != 0;
  try {
    return Value().AsBoolean();
  } catch (const EVariantError&) {
    ConvertError(AsString(), "Boolean");
  }
}

void TField::SetAsBoolean(bool value) {
  SetValue(TVariant(value));
}

void TField::Clear() {
  SetCell(TValue::Null());
}

std::string TField::DisplayText() const {
  if (!IsBlob()) return AsString();
  // ftMemo, ftWideMemo and ftFmtMemo show MEMO, ftGraphic shows GRAPHIC, and every other blob type
  // shows BLOB.
  std::string kind = data_type_ == ftMemo || data_type_ == ftWideMemo || data_type_ == ftFmtMemo
                         ? "MEMO"
                         : (data_type_ == ftGraphic ? "GRAPHIC" : "BLOB");
  const TValue& c = Cell();
  // A null cell, or a text or byte cell with no data, counts as empty and gives the lower-case
  // form, such as "(memo)".
  bool empty =
      c.IsNull() || ((c.kind == TValueKind::kText || c.kind == TValueKind::kBytes) && c.s.empty());
  if (empty)
    for (char& ch : kind) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return "(" + kind + ")";
}
