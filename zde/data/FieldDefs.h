// FieldDefs: the description of a dataset's columns (TFieldDef, TFieldDefs), available
// before the dataset is opened (TFieldDefs::Update) and for results without rows.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FieldTypes.h"

class TDataSet;

class TFieldDef {
 public:
  TFieldDef(std::string name, TFieldType type, int size, int field_no)
      : name_(std::move(name)), data_type_(type), size_(size), field_no_(field_no) {}

  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return data_type_; }
  // Characters of a string, bytes of a byte field, scale of a BCD field, 0 otherwise.
  int Size() const { return size_; }
  // Digits of a BCD field.
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  // 1-based position in the cursor.
  int FieldNo() const { return field_no_; }
  // The driver's name of the type ("VARCHAR(20)", "int4").
  const std::string& TypeName() const { return type_name_; }
  void SetTypeName(std::string name) { type_name_ = std::move(name); }
  int PhysicalType() const { return physical_type_; }
  void SetPhysicalType(int type) { physical_type_ = type; }

 private:
  std::string name_;
  TFieldType data_type_;
  int size_;
  int field_no_;
  int precision_ = 0;
  bool required_ = false;
  std::string type_name_;
  int physical_type_ = 0;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet& dataset) : dataset_(dataset) {}

  int Count() const { return static_cast<int>(items_.size()); }
  TFieldDef& Items(int index) const { return *items_.at(index); }
  TFieldDef& operator[](int index) const { return Items(index); }
  // The definition of that name (ignoring case), or null.
  TFieldDef* Find(std::string_view name) const;
  int IndexOf(std::string_view name) const;
  TFieldDef& Add(std::string name, TFieldType type, int size);
  void Clear() { items_.clear(); }
  // Reads the definitions from the dataset's source without opening it.
  void Update();

 private:
  TDataSet& dataset_;
  std::vector<std::unique_ptr<TFieldDef>> items_;
};
