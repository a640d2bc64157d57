// Numbers and plain text in the C locale: reading integers and reals (tolerating surrounding
// spaces), writing reals in their shortest exact form, comparing and folding texts by ASCII case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

// `text` without leading and trailing spaces, tabs and line ends.
std::string_view TrimSpaces(std::string_view text);

// A decimal integer with optional sign, or hexadecimal after "$" or "0x"; nullopt when the text is
// not one or does not fit 64 bits.
std::optional<int64_t> TextToInt64(std::string_view text);
// A decimal real with optional sign, fraction and exponent ("1.5", "-2e3", ".5").
std::optional<double> TextToFloat(std::string_view text);

// EConvertError "'%s' is not a valid integer value" / "'%s' is not a valid floating point value".
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
double StrToFloat(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t fallback);

// The shortest text that reads back as the same value: "3", "1.5", "0.001", "1E20", "1.5E-7".
std::string FloatToStr(double value);
std::string FloatToStr(float value);

// Sign, significant digits and decimal exponent written as general number formatting does: fixed
// notation when -5 <= exponent < precision, else mantissa, "E" and exponent. Trailing zeros of
// `digits` are dropped.
std::string GeneralLayout(bool negative, std::string digits, int exponent, int precision);

// True when the texts are equal once ASCII letters are folded to one case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// `text` with its ASCII letters in upper case; every other byte as it is.
std::string AsciiUpperCase(std::string_view text);
