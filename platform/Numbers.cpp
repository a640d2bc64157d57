/*
 * Converts between text and numbers without the locale. TextToInt64 and TextToFloat parse,
 * returning nullopt on leftover text or a value out of range, and the StrTo functions turn that
 * nullopt into EConvertError or a fallback. FloatToStr takes the shortest scientific text from
 * std::to_chars, which reads back exactly, and lays it out through GeneralLayout with a cutoff of
 * 15, a routine that Format's "%g" shares. The case helpers fold only ASCII letters.
 */
#include "platform/Numbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Lays out the digits and decimal exponent of a scientific text ("1.5e+20") in fixed notation
// when the exponent is moderate, else as mantissa "E" exponent.
std::string LayOut(std::string_view scientific) {
  bool negative = !scientific.empty() && scientific[0] == '-';
  if (negative) scientific.remove_prefix(1);
  size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // For "1.5e-07": digits are "15" and the exponent is -7, which is below -5, so the result is
  // "1.5E-7".
  int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  return GeneralLayout(negative, std::move(digits), exponent, 15);
}

// For a float, to_chars yields the shortest text for the float value itself, so 0.1f prints "0.1"
// rather than the digits of its widening to double.
template <class T>
std::string RealToStr(T value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Zero of either sign returns "0"; to_chars would write -0.0 with a minus sign.
  if (value == 0) return "0";
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return LayOut(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

}  // namespace

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<int64_t> TextToInt64(std::string_view text) {
  text = TrimSpaces(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // from_chars accepts neither a sign nor a prefix, so both are removed by hand. "0x" needs at
  // least one digit after it, so "0x" alone stays decimal and fails on the "x".
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Example: "$FFFFFFFFFFFFFFFF" gives -1.
  if (base == 16 && !negative) return static_cast<int64_t>(magnitude);  // full 64-bit patterns
  if (negative) {
    // The magnitude may reach 2^63 here: "-9223372036854775808" gives INT64_MIN through the
    // unsigned negation, and "-$FF" gives -255.
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<int64_t>(0 - magnitude);
  }
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

std::optional<double> TextToFloat(std::string_view text) {
  text = TrimSpaces(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Requiring a digit or a point first rejects "inf", "nan" and a second sign, which from_chars
  // would otherwise read.
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) {
    return std::nullopt;
  }
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The sign is applied after parsing, so "-0" yields -0.0.
  return negative ? -value : value;
}

int32_t StrToInt(std::string_view text) {
  auto value = TextToInt64(text);
  // A value outside int32 raises the same message as text that is no number at all.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return static_cast<int32_t>(*value);
}

int64_t StrToInt64(std::string_view text) {
  auto value = TextToInt64(text);
  if (!value) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return *value;
}

double StrToFloat(std::string_view text) {
  auto value = TextToFloat(text);
  if (!value) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return *value;
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
  auto value = TextToInt64(text);
  return value && *value >= INT32_MIN && *value <= INT32_MAX ? static_cast<int32_t>(*value)
                                                             : fallback;
}

std::string FloatToStr(double value) {
  return RealToStr(value);
}
std::string FloatToStr(float value) {
  return RealToStr(value);
}

std::string GeneralLayout(bool negative, std::string digits, int exponent, int precision) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string text;
  // With precision 15: digits "15" with exponent 0 give "1.5", "1" with 2 gives "100", "1" with -3
  // gives "0.001", and exponent 20 gives "1E20", with no plus sign or padding.
  if (exponent >= -5 && exponent < precision) {
    if (exponent < 0) {
      text = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
      text = digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    } else {
      text = digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
             digits.substr(static_cast<size_t>(exponent) + 1);
    }
  } else {
    text = digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    text += "E" + std::to_string(exponent);
  }
  return negative ? "-" + text : text;
}

// Bytes outside A-Z, including those of multi-byte characters, must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string AsciiUpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}
