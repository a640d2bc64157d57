// The variant: a tagged value that is null, empty, an integer, a floating-point number, a currency
// amount, a date-time, a boolean, a string (any bytes) or an array of variants, with conversion
// between kinds and a comparison that fails for kinds that cannot be compared.
#pragma once

#include "platform/Exception.h"

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/DateTime.h"

// Kinds of variant values. vtOleStr and vtString both hold UTF-8 (or any bytes); vtArray is an
// array of variants with a lower and an upper bound.
enum TVarType {
  vtEmpty,     // unassigned
  vtNull,      // no value
  vtSmallint,  // 16-bit signed
  vtInteger,   // 32-bit signed
  vtSingle,    // 32-bit floating point
  vtDouble,    // 64-bit floating point
  vtCurrency,  // 64-bit fixed point, 4 decimals
  vtDate,      // TDateTime
  vtOleStr,    // wide string
  vtDispatch,  // automation object (no value of this kind is ever built)
  vtError,     // error code (no value of this kind is ever built)
  vtBoolean,
  vtVariant,   // any kind: converting to it keeps the value
  vtUnknown,   // interface (no value of this kind is ever built)
  vtDecimal,   // 96-bit decimal (no value of this kind is ever built)
  vtShortInt,  // 8-bit signed
  vtByte,      // 8-bit unsigned
  vtWord,      // 16-bit unsigned
  vtLongWord,  // 32-bit unsigned
  vtInt64,     // 64-bit signed
  vtString,    // 8-bit string
  vtArray,     // array of variants
};

// The kind's name as conversion errors show it: "Integer", "String", "Double", ...
std::string VarTypeAsText(TVarType type);
// True for the integer kinds, signed and unsigned, of 8 to 64 bits.
bool VarIsIntegerType(TVarType type);

// Raised when a value cannot be converted or compared, or an array is misused.
KVL_EXCEPTION(EVariantError, Exception);

template <class T>
concept KvlVariantInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> &&
    !std::is_same_v<T, wchar_t>;

class TVariant {
 public:
  // Null.
  TVariant() = default;
  TVariant(bool value) : type_(vtBoolean), int_(value ? 1 : 0) {}
  // The kind follows the C++ type: int8_t vtShortInt, uint8_t vtByte, int16_t vtSmallint,
  // uint16_t vtWord, int vtInteger, unsigned vtLongWord, 64-bit types vtInt64 (an unsigned value
  // above INT64_MAX raises EVariantError).
  template <KvlVariantInteger T>
  TVariant(T value) : type_(IntegerKind<T>()), int_(CheckedInt64(value)) {}
  TVariant(float value) : type_(vtSingle), real_(value) {}
  TVariant(double value) : type_(vtDouble), real_(value) {}
  TVariant(const char* value) : type_(vtString), str_(value ? value : "") {}
  TVariant(std::string value) : type_(vtString), str_(std::move(value)) {}
  TVariant(std::string_view value) : type_(vtString), str_(value) {}

  TVariant(const TVariant& other);
  TVariant(TVariant&& other) noexcept;
  TVariant& operator=(const TVariant& other);
  TVariant& operator=(TVariant&& other) noexcept;
  ~TVariant();

  static TVariant Null() { return TVariant(); }
  static TVariant Empty();
  // A currency amount given in ten-thousandths (12.5 is 125000).
  static TVariant FromCurrency(int64_t scaled);
  static TVariant FromDateTime(TDateTime value);
  // A string of the given kind (vtString or vtOleStr).
  static TVariant FromString(std::string value, TVarType type);

  TVarType VarType() const { return type_; }
  bool IsNull() const { return type_ == vtNull; }
  bool IsEmpty() const { return type_ == vtEmpty; }
  bool IsArray() const { return type_ == vtArray; }
  // Null, or a string that is empty.
  bool IsBlank() const;

  // Conversions; each raises EVariantError "Could not convert variant of type (%s) into type (%s)"
  // when the value does not convert, or "Overflow while converting ..." when it is out of range.
  // Null converts only to a string (the empty one); empty converts to 0, false and "".
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  int64_t AsCurrency() const;  // in ten-thousandths
  // The value converted to `type`; vtVariant keeps it as it is, vtNull and vtEmpty drop it.
  TVariant ChangeType(TVarType type) const;

  // Arrays; EVariantError "Variant is not an array" on other kinds and "Variant array index out
  // of bounds" outside LowBound..HighBound.
  int ArrayLowBound() const;
  int ArrayHighBound() const;
  int ArrayCount() const { return ArrayHighBound() - ArrayLowBound() + 1; }
  const TVariant& operator[](int index) const;
  TVariant& operator[](int index);
  // Moves the upper bound; new elements are empty.
  void ArrayRedim(int high);

 private:
  struct TVarArray;
  struct TArrayDeleter {
    void operator()(TVarArray* array) const;
  };
  friend TVariant VarArrayCreate(int low, int high);

  template <class T>
  static constexpr TVarType IntegerKind() {
    if constexpr (sizeof(T) == 8) return vtInt64;
    if constexpr (std::is_signed_v<T>) {
      return sizeof(T) == 1 ? vtShortInt : sizeof(T) == 2 ? vtSmallint : vtInteger;
    } else {
      return sizeof(T) == 1 ? vtByte : sizeof(T) == 2 ? vtWord : vtLongWord;
    }
  }
  template <class T>
  static int64_t CheckedInt64(T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) {
      if (value > static_cast<T>(INT64_MAX)) throw EVariantError("Variant overflow");
    }
    return static_cast<int64_t>(value);
  }

  std::string ToText() const;
  int64_t ToInt64(TVarType target) const;
  double ToDouble(TVarType target) const;
  int64_t ToCurrency() const;
  bool ToBoolean() const;
  TDateTime ToDate() const;
  const TVarArray& Array() const;
  TVarArray& Array();

  TVarType type_ = vtNull;
  int64_t int_ = 0;  // integer kinds, boolean (0 or 1), currency (ten-thousandths)
  double real_ = 0;  // single, double, date
  std::string str_;  // string kinds
  std::unique_ptr<TVarArray, TArrayDeleter> array_;  // vtArray
};

// An array with bounds low..high of empty elements.
TVariant VarArrayCreate(int low, int high);
// An array with bounds 0..n-1 holding `values`.
TVariant VarArrayOf(std::initializer_list<TVariant> values);
TVariant VarArrayOf(const std::vector<TVariant>& values);

// -1, 0 or 1. Null sorts before every other value and empty next; numbers compare by value
// whatever their kind (booleans as 0 and 1, date-times as days); a string against a number,
// boolean or date-time is converted to that kind first, raising EVariantError when it does not
// convert; strings compare byte by byte; arrays do not compare.
int VarCompare(const TVariant& a, const TVariant& b);
bool operator==(const TVariant& a, const TVariant& b);
bool operator<(const TVariant& a, const TVariant& b);
bool operator>(const TVariant& a, const TVariant& b);
bool operator<=(const TVariant& a, const TVariant& b);
bool operator>=(const TVariant& a, const TVariant& b);

// For test output and logs: the text of the value, "Null", "Empty" or "[a, b]".
std::ostream& operator<<(std::ostream& out, const TVariant& value);
