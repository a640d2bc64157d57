/*
 * Converts variant values between kinds, stores variant arrays and orders variants against each
 * other. Each public As* method refuses Null and arrays, then hands off to a private To* method.
 * The To* method switches on type_ and either returns the value or throws through ConvertError or
 * OverflowError. ChangeType reuses the same To* methods to fill a new variant tagged with the
 * target kind. Array elements live in a heap TVarArray that only vtArray values own and that
 * copies duplicate. VarCompare sorts each side into a comparison kind, then compares as strings,
 * booleans, date-times or numbers; TNumber keeps currency and integer values exact in
 * ten-thousandths.
 */
#include "platform/Variant.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>
#include <utility>

#include "platform/Numbers.h"

// Element i of the array is items[i - low], so the high bound is low + size - 1 and an array with
// no elements has high bound low - 1.
struct TVariant::TVarArray {
  int low = 0;
  std::vector<TVariant> items;
};

namespace {

// Marked noreturn so that the To* switches can end a case with this call and need no return after
// it.
[[noreturn]] void ConvertError(TVarType from, TVarType to) {
  throw EVariantError("Could not convert variant of type (" + VarTypeAsText(from) +
                      ") into type (" + VarTypeAsText(to) + ")");
}

[[noreturn]] void OverflowError(TVarType from, TVarType to) {
  throw EVariantError("Overflow while converting variant of type (" + VarTypeAsText(from) +
                      ") into type (" + VarTypeAsText(to) + ")");
}

// Both string kinds keep their text in str_ and convert the same way.
bool IsStringKind(TVarType type) {
  return type == vtString || type == vtOleStr;
}

// The range of an integer kind.
void IntegerRange(TVarType type, int64_t& low, int64_t& high) {
  // Kinds not listed here, vtInt64 among them, get the full int64_t range, so the range check in
  // ToInt64 never fails for them.
  switch (type) {
    case vtShortInt:
      low = INT8_MIN, high = INT8_MAX;
      break;
    case vtByte:
      low = 0, high = UINT8_MAX;
      break;
    case vtSmallint:
      low = INT16_MIN, high = INT16_MAX;
      break;
    case vtWord:
      low = 0, high = UINT16_MAX;
      break;
    case vtInteger:
      low = INT32_MIN, high = INT32_MAX;
      break;
    case vtLongWord:
      low = 0, high = UINT32_MAX;
      break;
    default:
      low = INT64_MIN, high = INT64_MAX;
      break;
  }
}

// Rounds half to even, as every conversion from a real to an integer does.
bool RoundToInt64(double value, int64_t& out) {
  // std::nearbyint follows the current floating-point rounding mode, which rounds half to even
  // unless the mode was changed; 2.5 becomes 2 and 3.5 becomes 4.
  double rounded = std::nearbyint(value);
  // The bounds are -2^63 and 2^63; the upper one is excluded because 2^63 does not fit in int64_t.
  // A NaN fails both comparisons, so the negated test rejects it too.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return false;
  out = static_cast<int64_t>(rounded);
  return true;
}

std::string CurrencyToText(int64_t scaled) {
  bool negative = scaled < 0;
  // Negating in unsigned arithmetic keeps INT64_MIN exact, where negating it as int64_t would
  // overflow.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  // Example: -120050 has magnitude 120050, whole part "12" and fraction 50.
  std::string text = std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    // Pads the fraction to four digits before trailing zeros are cut: 50 gives "0050", then "005",
    // so -120050 prints as "-12.005" and 125000 prints as "12.5".
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return negative ? "-" + text : text;
}

// Reads a decimal text such as "-12.34567" as ten-thousandths, rounding half to even.
bool TextToCurrency(std::string_view text, int64_t& out) {
  // A sign may follow the trimmed spaces, but nothing may sit between the sign and the digits,
  // since any other character makes the function return false.
  text = TrimSpaces(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  // The accumulator is wider than int64_t so that the final range check can see values past
  // INT64_MAX and INT64_MIN.
  __int128 value = 0;
  int decimals = 0;
  bool seen_point = false, seen_digit = false;
  // round_digit is the fifth decimal, the first one dropped; sticky records a non-zero digit after
  // it, which tells a tie from a value just above the tie.
  int round_digit = -1;
  bool sticky = false;
  for (char c : text) {
    // A second point falls to the last branch and rejects the text.
    if (c == '.' && !seen_point) {
      seen_point = true;
    } else if (c >= '0' && c <= '9') {
      seen_digit = true;
      // All integer digits and at most four decimals enter value; later decimals only steer the
      // rounding.
      if (!seen_point || decimals < 4) {
        value = value * 10 + (c - '0');
        // Stops long digit strings before the accumulator could overflow; the exact range check
        // comes after scaling and rounding.
        if (value > static_cast<__int128>(INT64_MAX) * 10) return false;
        if (seen_point) ++decimals;
      } else if (round_digit < 0) {
        round_digit = c - '0';
      } else if (c != '0') {
        sticky = true;
      }
    } else {
      return false;
    }
  }
  // Rejects texts with no digit, such as "." or "-.".
  if (!seen_digit) return false;
  // Scales to ten-thousandths: "12.5" leaves value 125 with one decimal, which becomes 125000.
  for (; decimals < 4; ++decimals) value *= 10;
  // Ties go to the even neighbour: "0.00015" gives 1, which is odd, so 2; "0.00005" stays 0;
  // "0.000051" is above the tie and gives 1.
  if (round_digit > 5 || (round_digit == 5 && (sticky || value % 2 != 0))) ++value;
  // The sign is applied after rounding, so rounding works on the magnitude and "-0.00015" gives
  // -2.
  if (negative) value = -value;
  // Checked after negation, so "-922337203685477.5808" reaches INT64_MIN while the same text
  // without the sign is refused.
  if (value > INT64_MAX || value < INT64_MIN) return false;
  out = static_cast<int64_t>(value);
  return true;
}

// A number as exact ten-thousandths when it has no fraction beyond that, else as a real.
struct TNumber {
  // When true, scaled holds the value and real is not used; when false, only real holds it.
  bool exact;
  // Ten-thousandths held in __int128, so an int64_t value times 10000 cannot overflow.
  __int128 scaled;
  long double real;
};

// An exact number for comparison with a real: whole numbers exactly, fractions as the double
// nearest to them, which is what a double holding the same decimal value holds.
long double ExactAsReal(__int128 scaled) {
  // Whole amounts convert exactly, even past 2^53, as long as long double carries 64 bits of
  // mantissa.
  if (scaled % 10000 == 0) return static_cast<long double>(scaled / 10000);
  // Currency 0.1 (1000) becomes 1000 / 10000.0, the same double as the literal 0.1, so it compares
  // equal to a Double holding 0.1.
  return static_cast<double>(scaled) / 10000.0;
}

int Sign(long double d) {
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

int CompareNumbers(const TNumber& a, const TNumber& b) {
  // When both sides are exact, compares the integers with no rounding at all.
  if (a.exact && b.exact) return a.scaled < b.scaled ? -1 : a.scaled > b.scaled ? 1 : 0;
  long double x = a.exact ? ExactAsReal(a.scaled) : a.real;
  long double y = b.exact ? ExactAsReal(b.scaled) : b.real;
  // Raises EVariantError instead of returning an order, so NaN never compares equal to, less than
  // or greater than anything.
  if (std::isnan(x) || std::isnan(y)) throw EVariantError("Invalid variant operation");
  return Sign(x - y);
}

}  // namespace

// Values outside the enumeration get the same name as vtUnknown.
std::string VarTypeAsText(TVarType type) {
  switch (type) {
    case vtEmpty:
      return "Empty";
    case vtNull:
      return "Null";
    case vtSmallint:
      return "Smallint";
    case vtInteger:
      return "Integer";
    case vtSingle:
      return "Single";
    case vtDouble:
      return "Double";
    case vtCurrency:
      return "Currency";
    case vtDate:
      return "Date";
    case vtOleStr:
      return "OleStr";
    case vtDispatch:
      return "Dispatch";
    case vtError:
      return "Error";
    case vtBoolean:
      return "Boolean";
    case vtVariant:
      return "Variant";
    case vtUnknown:
      return "Unknown";
    case vtDecimal:
      return "Decimal";
    case vtShortInt:
      return "ShortInt";
    case vtByte:
      return "Byte";
    case vtWord:
      return "Word";
    case vtLongWord:
      return "LongWord";
    case vtInt64:
      return "Int64";
    case vtString:
      return "String";
    case vtArray:
      return "Array";
  }
  return "Unknown";
}

// Copies the array deeply, so the two variants never share elements; non-array values have a null
// array_ and copy nothing more.
TVariant::TVariant(const TVariant& other)
    : type_(other.type_), int_(other.int_), real_(other.real_), str_(other.str_) {
  if (other.array_) array_.reset(new TVarArray(*other.array_));
}

// Builds the copy first and then move-assigns it, so *this is left as it was when copying an array
// throws.
TVariant& TVariant::operator=(const TVariant& other) {
  if (this != &other) *this = TVariant(other);
  return *this;
}

// Defined here because the header only declares TVarArray and does not complete it.
void TVariant::TArrayDeleter::operator()(TVarArray* array) const {
  delete array;
}

TVariant::TVariant(TVariant&& other) noexcept = default;
TVariant& TVariant::operator=(TVariant&& other) noexcept = default;
TVariant::~TVariant() = default;

// A default-constructed variant is Null, so the tag is set explicitly.
TVariant TVariant::Empty() {
  TVariant value;
  value.type_ = vtEmpty;
  return value;
}

TVariant TVariant::FromCurrency(int64_t scaled) {
  TVariant value;
  value.type_ = vtCurrency;
  value.int_ = scaled;
  return value;
}

TVariant TVariant::FromDateTime(TDateTime date) {
  TVariant value;
  value.type_ = vtDate;
  value.real_ = date;
  return value;
}

// The error names vtString as the source kind, whatever kind was asked for.
TVariant TVariant::FromString(std::string text, TVarType type) {
  if (!IsStringKind(type)) ConvertError(vtString, type);
  TVariant value(std::move(text));
  value.type_ = type;
  return value;
}

// Empty is not blank, and neither is a string of spaces.
bool TVariant::IsBlank() const {
  return type_ == vtNull || (IsStringKind(type_) && str_.empty());
}

std::string TVariant::ToText() const {
  switch (type_) {
    case vtEmpty:
    case vtNull:
      return "";
    case vtBoolean:
      return int_ ? "True" : "False";
    case vtSingle:
      // Narrows to float first, so a vtSingle prints with single-precision digits.
      return FloatToStr(static_cast<float>(real_));
    case vtDouble:
      return FloatToStr(real_);
    case vtCurrency:
      return CurrencyToText(int_);
    case vtDate:
      // Turns the date formatter's EConvertError into the EVariantError that every other failed
      // conversion raises.
      try {
        return DateTimeToStr(real_);
      } catch (const EConvertError&) {
        ConvertError(type_, vtString);
      }
    case vtString:
    case vtOleStr:
      return str_;
    default:
      // Integer kinds print as plain decimals; all other kinds left over, arrays among them, raise
      // ConvertError.
      if (VarIsIntegerType(type_)) return std::to_string(int_);
      ConvertError(type_, vtString);
  }
}

// target picks the range check and names the kind in error messages; the value is computed the
// same way for every target.
int64_t TVariant::ToInt64(TVarType target) const {
  int64_t value = 0;
  switch (type_) {
    case vtEmpty:
      return 0;
    case vtBoolean:
      value = int_;
      break;
    case vtCurrency: {
      // Rounds half to even without leaving integers.
      int64_t whole = int_ / 10000, rest = int_ % 10000;
      // The C++ remainder keeps the sign of int_. For 35000, whole is 3 and rest is 5000; 3 is
      // odd, so the result is 4. For 25000 it stays 2. For -35000 it is -4.
      if (rest > 5000 || (rest == 5000 && whole % 2 != 0)) ++whole;
      if (rest < -5000 || (rest == -5000 && whole % 2 != 0)) --whole;
      value = whole;
      break;
    }
    case vtSingle:
    case vtDouble:
    case vtDate:
      if (!RoundToInt64(real_, value)) OverflowError(type_, target);
      break;
    case vtString:
    case vtOleStr: {
      // Tries integer text first, so integers above 2^53 keep every digit; text such as "2.5" goes
      // through the real branch and rounds to 2.
      if (auto parsed = TextToInt64(str_)) {
        value = *parsed;
      } else if (auto real = TextToFloat(str_)) {
        if (!RoundToInt64(*real, value)) OverflowError(type_, target);
      } else {
        ConvertError(type_, target);
      }
      break;
    }
    default:
      if (!VarIsIntegerType(type_)) ConvertError(type_, target);
      value = int_;
  }
  // Range check for the target kind, so 300 converted to vtByte raises the overflow error rather
  // than wrapping.
  int64_t low, high;
  IntegerRange(target, low, high);
  if (value < low || value > high) OverflowError(type_, target);
  return value;
}

double TVariant::ToDouble(TVarType target) const {
  switch (type_) {
    case vtEmpty:
      return 0;
    case vtSingle:
    case vtDouble:
    case vtDate:
      return real_;
    case vtCurrency:
      // For an amount past 2^53 ten-thousandths, the division drops low digits.
      return static_cast<double>(int_) / 10000.0;
    case vtBoolean:
      return static_cast<double>(int_);
    case vtString:
    case vtOleStr:
      if (auto real = TextToFloat(str_)) return *real;
      ConvertError(type_, target);
    default:
      if (VarIsIntegerType(type_)) return static_cast<double>(int_);
      ConvertError(type_, target);
  }
}

int64_t TVariant::ToCurrency() const {
  switch (type_) {
    case vtEmpty:
      return 0;
    case vtCurrency:
      return int_;
    case vtSingle:
    case vtDouble:
    case vtDate: {
      int64_t value;
      // Scales before rounding: 1.23456 becomes 12345.6 and then 12346.
      if (!RoundToInt64(real_ * 10000.0, value)) OverflowError(type_, vtCurrency);
      return value;
    }
    case vtString:
    case vtOleStr: {
      int64_t value;
      // Reads decimal text exactly first, so "0.1" becomes 1000 with no binary rounding;
      // TextToFloat is tried only for text the decimal reader refuses.
      if (TextToCurrency(str_, value)) return value;
      if (auto real = TextToFloat(str_)) {
        if (!RoundToInt64(*real * 10000.0, value)) OverflowError(type_, vtCurrency);
        return value;
      }
      ConvertError(type_, vtCurrency);
    }
    default:
      if (type_ == vtBoolean || VarIsIntegerType(type_)) {
        // Checks before multiplying, because int_ * 10000 would overflow for magnitudes past
        // 922337203685477.
        if (int_ > INT64_MAX / 10000 || int_ < INT64_MIN / 10000) OverflowError(type_, vtCurrency);
        return int_ * 10000;
      }
      ConvertError(type_, vtCurrency);
  }
}

bool TVariant::ToBoolean() const {
  switch (type_) {
    case vtEmpty:
      return false;
    case vtSingle:
    case vtDouble:
    case vtDate:
      return real_ != 0;
    case vtString:
    case vtOleStr: {
      // Text is trimmed, then matched against "true" and "false" in any case, then read as an
      // integer, then as a real; anything else raises ConvertError.
      std::string_view text = TrimSpaces(str_);
      if (EqualsIgnoreCase(text, "true")) return true;
      if (EqualsIgnoreCase(text, "false")) return false;
      if (auto parsed = TextToInt64(text)) return *parsed != 0;
      if (auto real = TextToFloat(text)) return *real != 0;
      ConvertError(type_, vtBoolean);
    }
    default:
      // Currency tests its scaled integer, so any non-zero amount, even 0.0001, is true.
      if (type_ == vtBoolean || type_ == vtCurrency || VarIsIntegerType(type_)) return int_ != 0;
      ConvertError(type_, vtBoolean);
  }
}

TDateTime TVariant::ToDate() const {
  switch (type_) {
    case vtString:
    case vtOleStr:
      // Strings must read as date-time text; a numeric string that TryStrToDateTime does not
      // accept raises ConvertError.
      if (auto date = TryStrToDateTime(str_)) return *date;
      ConvertError(type_, vtDate);
    case vtBoolean:
      ConvertError(type_, vtDate);
    default:
      // The remaining kinds convert as numbers of days, so Empty gives 0 and an integer n gives n
      // days.
      return ToDouble(vtDate);
  }
}

std::string TVariant::AsString() const {
  if (type_ == vtArray) ConvertError(type_, vtString);
  return ToText();
}

int32_t TVariant::AsInteger() const {
  // Null and arrays are refused up front; ToInt64 has already range-checked for vtInteger, so the
  // cast below never truncates.
  if (type_ == vtNull || type_ == vtArray) ConvertError(type_, vtInteger);
  return static_cast<int32_t>(ToInt64(vtInteger));
}

int64_t TVariant::AsInt64() const {
  if (type_ == vtNull || type_ == vtArray) ConvertError(type_, vtInt64);
  return ToInt64(vtInt64);
}

double TVariant::AsDouble() const {
  if (type_ == vtNull || type_ == vtArray) ConvertError(type_, vtDouble);
  return ToDouble(vtDouble);
}

bool TVariant::AsBoolean() const {
  if (type_ == vtNull || type_ == vtArray) ConvertError(type_, vtBoolean);
  return ToBoolean();
}

TDateTime TVariant::AsDateTime() const {
  if (type_ == vtNull || type_ == vtArray) ConvertError(type_, vtDate);
  return ToDate();
}

int64_t TVariant::AsCurrency() const {
  if (type_ == vtNull || type_ == vtArray) ConvertError(type_, vtCurrency);
  return ToCurrency();
}

TVariant TVariant::ChangeType(TVarType type) const {
  // Returns a copy when no conversion is needed; the order matters, because vtVariant would
  // otherwise reach the default case and fail.
  if (type == type_ || type == vtVariant) return *this;
  if (type == vtNull) return TVariant();
  if (type == vtEmpty) return Empty();
  // Null converts only to the string kinds, where ToText yields an empty string.
  if (type_ == vtArray || (type_ == vtNull && !IsStringKind(type))) ConvertError(type_, type);
  TVariant result;
  result.type_ = type;
  switch (type) {
    case vtSingle: {
      double value = ToDouble(type);
      // Only finite values beyond the float range overflow; infinities and NaN pass through to the
      // float cast.
      if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        OverflowError(type_, type);
      }
      // Stores the value already rounded to float, so the result prints and compares as a single.
      result.real_ = static_cast<float>(value);
      break;
    }
    case vtDouble:
      result.real_ = ToDouble(type);
      break;
    case vtDate:
      result.real_ = ToDate();
      break;
    case vtCurrency:
      result.int_ = ToCurrency();
      break;
    case vtBoolean:
      result.int_ = ToBoolean() ? 1 : 0;
      break;
    case vtString:
    case vtOleStr:
      result.str_ = ToText();
      break;
    default:
      // Targets outside the integer kinds, such as vtDispatch or vtError, fail here.
      if (!VarIsIntegerType(type)) ConvertError(type_, type);
      result.int_ = ToInt64(type);
  }
  return result;
}

const TVariant::TVarArray& TVariant::Array() const {
  if (type_ != vtArray) throw EVariantError("Variant is not an array");
  return *array_;
}

TVariant::TVarArray& TVariant::Array() {
  if (type_ != vtArray) throw EVariantError("Variant is not an array");
  return *array_;
}

int TVariant::ArrayLowBound() const {
  return Array().low;
}

int TVariant::ArrayHighBound() const {
  const TVarArray& array = Array();
  // For an empty array this is low - 1.
  return array.low + static_cast<int>(array.items.size()) - 1;
}

const TVariant& TVariant::operator[](int index) const {
  const TVarArray& array = Array();
  // Computed in 64 bits, so index - low cannot overflow int; with low 1, index 0 gives offset -1
  // and is refused.
  int64_t offset = static_cast<int64_t>(index) - array.low;
  if (offset < 0 || offset >= static_cast<int64_t>(array.items.size())) {
    throw EVariantError("Variant array index out of bounds");
  }
  return array.items[static_cast<size_t>(offset)];
}

TVariant& TVariant::operator[](int index) {
  // Reuses the const lookup and its bounds check; casting the const away is valid because *this is
  // not const here.
  return const_cast<TVariant&>(std::as_const(*this)[index]);
}

void TVariant::ArrayRedim(int high) {
  TVarArray& array = Array();
  // high = low - 1 empties the array; any lower value is refused.
  if (high < array.low - 1) throw EVariantError("Variant array bounds are invalid");
  // Shrinking drops elements from the end; growing fills with Empty, not Null.
  array.items.resize(static_cast<size_t>(high - array.low + 1), TVariant::Empty());
}

TVariant VarArrayCreate(int low, int high) {
  if (high < low - 1) throw EVariantError("Variant array bounds are invalid");
  TVariant value;
  value.type_ = vtArray;
  value.array_.reset(new TVariant::TVarArray());
  value.array_->low = low;
  // Example: low 1 and high 3 give three Empty elements at indices 1, 2 and 3.
  value.array_->items.resize(static_cast<size_t>(high - low + 1), TVariant::Empty());
  return value;
}

TVariant VarArrayOf(const std::vector<TVariant>& values) {
  // An empty list gives bounds 0..-1, an array with no elements.
  TVariant array = VarArrayCreate(0, static_cast<int>(values.size()) - 1);
  // Goes through operator[], so the element bounds check applies to each index.
  for (size_t i = 0; i < values.size(); ++i) array[static_cast<int>(i)] = values[i];
  return array;
}

TVariant VarArrayOf(std::initializer_list<TVariant> values) {
  return VarArrayOf(std::vector<TVariant>(values));
}

namespace {

enum class TCompareKind { kNumber, kDate, kBoolean, kString };

// Every kind other than strings, booleans and dates, Empty and currency among them, counts as a
// number; VarCompare has already dealt with Null and arrays.
TCompareKind KindOf(const TVariant& value) {
  TVarType type = value.VarType();
  if (type == vtString || type == vtOleStr) return TCompareKind::kString;
  if (type == vtBoolean) return TCompareKind::kBoolean;
  if (type == vtDate) return TCompareKind::kDate;
  return TCompareKind::kNumber;
}

TNumber NumberOf(const TVariant& value) {
  TVarType type = value.VarType();
  if (type == vtSingle || type == vtDouble || type == vtDate) {
    // Reals and dates are inexact and always compare through long double.
    return TNumber{false, 0, static_cast<long double>(value.AsDouble())};
  }
  if (type == vtCurrency) return TNumber{true, value.AsCurrency(), 0};
  if (type == vtString || type == vtOleStr) {
    // Integer text stays exact; other text goes through AsDouble and raises ConvertError when it
    // is not numeric, so "abc" against 1 throws.
    if (auto parsed = TextToInt64(value.AsString())) {
      return TNumber{true, static_cast<__int128>(*parsed) * 10000, 0};
    }
    return TNumber{false, 0, static_cast<long double>(value.AsDouble())};
  }
  // Integers, booleans (0 or 1) and Empty (0) all arrive here as exact values.
  return TNumber{true, static_cast<__int128>(value.AsInt64()) * 10000, 0};
}

}  // namespace

// The checks run in a fixed order, each one settling the cases that the later ones do not expect.
int VarCompare(const TVariant& a, const TVariant& b) {
  if (a.IsArray() || b.IsArray()) {
    throw EVariantError("Could not compare variants of type (" + VarTypeAsText(a.VarType()) +
                        ") and type (" + VarTypeAsText(b.VarType()) + ")");
  }
  // Null is below everything else, and two Nulls are equal.
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
  if (a.IsEmpty() && b.IsEmpty()) return 0;
  TCompareKind ka = KindOf(a), kb = KindOf(b);
  // std::string::compare orders bytes as unsigned char, so the result does not depend on locale or
  // case.
  if (ka == TCompareKind::kString && kb == TCompareKind::kString) {
    int c = a.AsString().compare(b.AsString());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // Empty against a string equals the empty string and is below any other string; against anything
  // else it goes on as the number 0.
  if (a.IsEmpty() || b.IsEmpty()) {
    TCompareKind kind = a.IsEmpty() ? kb : ka;
    if (kind == TCompareKind::kString) {
      return a.IsEmpty() ? (b.AsString().empty() ? 0 : -1) : (a.AsString().empty() ? 0 : 1);
    }
  }
  // A boolean against a string converts both sides to boolean, so "1" equals True and "yes" raises
  // ConvertError; against a number the boolean goes on as 0 or 1.
  if (ka == TCompareKind::kBoolean || kb == TCompareKind::kBoolean) {
    if (ka == TCompareKind::kString || kb == TCompareKind::kString) {
      int x = a.AsBoolean() ? 1 : 0, y = b.AsBoolean() ? 1 : 0;
      return x < y ? -1 : x > y ? 1 : 0;
    }
  }
  // With a date on either side, both sides convert to days; a string side must parse as a
  // date-time, and a boolean side raises ConvertError.
  if (ka == TCompareKind::kDate || kb == TCompareKind::kDate) {
    double x = a.AsDateTime(), y = b.AsDateTime();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // Example: Currency 2.5 (25000) against the string "2.5" compares 2.5 with the double 2.5 and
  // returns 0.
  return CompareNumbers(NumberOf(a), NumberOf(b));
}

bool operator==(const TVariant& a, const TVariant& b) {
  return VarCompare(a, b) == 0;
}
bool operator<(const TVariant& a, const TVariant& b) {
  return VarCompare(a, b) < 0;
}
bool operator>(const TVariant& a, const TVariant& b) {
  return VarCompare(a, b) > 0;
}
bool operator<=(const TVariant& a, const TVariant& b) {
  return VarCompare(a, b) <= 0;
}
bool operator>=(const TVariant& a, const TVariant& b) {
  return VarCompare(a, b) >= 0;
}

// Null and Empty print as words, and strings print without quotes.
std::ostream& operator<<(std::ostream& out, const TVariant& value) {
  if (value.IsNull()) return out << "Null";
  if (value.IsEmpty()) return out << "Empty";
  // Nested arrays recurse and print in brackets of their own.
  if (!value.IsArray()) return out << value.AsString();
  out << '[';
  for (int i = value.ArrayLowBound(); i <= value.ArrayHighBound(); ++i) {
    if (i > value.ArrayLowBound()) out << ", ";
    out << value[i];
  }
  return out << ']';
}

// Booleans and currency are not integer kinds, even though both keep their value in int_.
bool VarIsIntegerType(TVarType type) {
  switch (type) {
    case vtSmallint:
    case vtInteger:
    case vtShortInt:
    case vtByte:
    case vtWord:
    case vtLongWord:
    case vtInt64:
      return true;
    default:
      return false;
  }
}
