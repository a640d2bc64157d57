// Params: query parameters (TParam, TParams) and the parsing of ":name" parameters out of
// SQL text. Parameter values are always bound to the statement, never written into its text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FieldTypes.h"
#include "platform/Object.h"
#include "platform/Variant.h"
#include "zde/Value.h"

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam : public TObject {
  KVL_CLASS(TParam, TObject)
 public:
  explicit TParam(std::string name, TFieldType type = ftUnknown, TParamType param_type = ptInput)
      : name_(std::move(name)), data_type_(type), param_type_(param_type) {}

  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  TParamType ParamType() const { return param_type_; }
  void SetParamType(TParamType type) { param_type_ = type; }
  // A value was assigned (null included, through Clear).
  bool Bound() const { return bound_; }
  void SetBound(bool value) { bound_ = value; }

  bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
  const TVariant& Value() const { return value_; }
  void SetValue(const TVariant& value);
  void Clear();

  // Each setter also sets the data type, as the name says.
  std::string AsString() const;
  void SetAsString(std::string_view value);  // ftString
  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t value);  // ftInteger
  std::int64_t AsLargeInt() const;
  void SetAsLargeInt(std::int64_t value);  // ftLargeint
  double AsFloat() const;
  void SetAsFloat(double value);  // ftFloat
  std::int64_t AsCurrency() const;
  void SetAsCurrency(std::int64_t scaled);  // ftCurrency
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);  // ftDateTime
  TDateTime AsDate() const { return AsDateTime(); }
  void SetAsDate(TDateTime value);  // ftDate (time dropped)
  TDateTime AsTime() const { return AsDateTime(); }
  void SetAsTime(TDateTime value);  // ftTime
  bool AsBoolean() const;
  void SetAsBoolean(bool value);           // ftBoolean
  void SetAsBlob(std::string_view bytes);  // ftBlob
  void SetAsMemo(std::string_view text);   // ftMemo

  // The cell bound to a statement; raises EDatabaseError when the value does not convert.
  zde::TValue BindValue() const;

 private:
  void Assign(TVariant value, TFieldType type);

  std::string name_;
  TFieldType data_type_;
  TParamType param_type_;
  TVariant value_;
  bool bound_ = false;
};

class TParams {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TParam& Items(int index) const { return *items_.at(index); }
  TParam& operator[](int index) const { return Items(index); }
  // Case-insensitive; ParamByName raises "Parameter '%s' not found".
  TParam* FindParam(std::string_view name) const;
  TParam& ParamByName(std::string_view name) const;
  TParam& CreateParam(TFieldType type, const std::string& name, TParamType param_type);
  void Clear() { items_.clear(); }
  // Keeps the values of parameters of the same name from other.
  void AssignValues(const TParams& other);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

// SQL text cut at its parameters.
struct TParsedSql {
  std::vector<std::string> parts;  // text around the parameters: one more than markers
  std::vector<int> markers;        // per parameter occurrence: 1-based index into names
  std::vector<std::string> names;  // distinct parameter names in order of appearance
  // The text with each occurrence written by placeholder(index).
  template <class F>
  std::string Build(F placeholder) const {
    std::string out = parts[0];
    for (size_t i = 0; i < markers.size(); ++i) {
      out += placeholder(markers[i]);
      out += parts[i + 1];
    }
    return out;
  }
};

// Finds ":name" and ':"quoted name"' outside strings, quoted names and comments; "::" is a
// cast, not a parameter.
TParsedSql ParseSqlParams(const std::string& sql);
