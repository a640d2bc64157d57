// Fields: the columns of an open dataset (TField, TFields). A field reads and writes the
// dataset's active record and converts its cell to and from variants, text and numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FieldTypes.h"
#include "platform/Object.h"
#include "platform/Variant.h"
#include "zde/Value.h"

class TDataSet;
class TFieldDef;

class TField : public TObject {
  KVL_CLASS(TField, TObject)
 public:
  TField(TDataSet& dataset, const TFieldDef& def, int index);

  const std::string& FieldName() const { return name_; }
  std::string FullName() const { return name_; }
  const std::string& DisplayLabel() const { return display_label_; }
  void SetDisplayLabel(std::string label) { display_label_ = std::move(label); }
  int DisplayWidth() const;
  void SetDisplayWidth(int width) { display_width_ = width; }
  TFieldType DataType() const { return data_type_; }
  int Size() const { return size_; }
  int FieldNo() const { return field_no_; }
  int Index() const { return index_; }
  bool Required() const { return required_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value) { visible_ = value; }
  bool IsBlob() const;
  TFieldType BlobType() const { return data_type_; }
  TDataSet* DataSet() const { return &dataset_; }

  bool IsNull() const;
  TVariant Value() const;
  void SetValue(const TVariant& value);
  // Null gives "", 0, 0.0 and false. AsString, AsLargeInt and AsFloat are inline for the
  // common cell kind of each (defined in DataSet.h, beside the record they read).
  inline std::string AsString() const;
  void SetAsString(std::string_view value);
  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t value);
  inline std::int64_t AsLargeInt() const;
  void SetAsLargeInt(std::int64_t value);
  inline double AsFloat() const;
  void SetAsFloat(double value);
  // Currency in ten-thousandths.
  std::int64_t AsCurrency() const;
  void SetAsCurrency(std::int64_t scaled);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  void Clear();
  // The text shown for the value: blobs show "(BLOB)", "(MEMO)" or "(GRAPHIC)" in capitals
  // when they hold data and in lower case when empty.
  std::string DisplayText() const;

  // The raw cell of the active record.
  inline const zde::TValue& Cell() const;

 private:
  // The conversions of AsString, AsLargeInt and AsFloat for the other cell kinds.
  std::string StringOf(const zde::TValue& cell) const;
  std::int64_t LargeIntOf(const zde::TValue& cell) const;
  double FloatOf(const zde::TValue& cell) const;
  void SetCell(zde::TValue value);
  [[noreturn]] void ConvertError(const std::string& text, const char* kind) const;

  TDataSet& dataset_;
  std::string name_;
  std::string display_label_;
  TFieldType data_type_;
  int size_;
  int field_no_;
  int index_;
  int display_width_ = 0;
  bool required_;
  bool read_only_ = false;
  bool visible_ = true;
};

class TFields {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TField* Fields(int index) const { return items_.at(index).get(); }
  TField* operator[](int index) const { return Fields(index); }
  TField* FindField(std::string_view name) const;
  void Add(std::unique_ptr<TField> field) { items_.push_back(std::move(field)); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TField>> items_;
};
