// ValueConvert: conversion between the engine's cell values and variants for a field type,
// used by fields and parameters.
#pragma once

#include <string>

#include "platform/FieldTypes.h"
#include "platform/Variant.h"
#include "zde/Value.h"

namespace zde {

bool IsBlobType(TFieldType type);
bool IsStringType(TFieldType type);
bool IsDateTimeType(TFieldType type);
// The whole-number types: small integer, integer, word, auto-increment and large integer.
bool IsIntegerType(TFieldType type);

// The variant of a cell of a field of that type. A value stored in a form the type does not
// read (text in an integer column of SQLite) comes back unchanged.
TVariant ValueToVariant(const TValue& value, TFieldType type);
// The cell for a variant assigned to a field of that type (ftUnknown: by the variant's kind).
// Raises EVariantError when the value does not convert.
TValue VariantToValue(const TVariant& value, TFieldType type);
// The text of a cell as AsString gives it.
std::string ValueToText(const TValue& value, TFieldType type);

}  // namespace zde
