/*
 * Expands a printf-style format over a vector of variants. Run walks the format once and copies
 * literal text. For each directive it reads an optional argument index, flags, width and precision
 * into a TDirective, converts the next argument through Convert and pads the result. The cursor
 * pos_ and the argument index next_ are shared by every step, so a "*" width or precision takes
 * its argument before the value does. A bad directive or argument ends the call through Fail,
 * which raises EFormatError; reals go through std::to_chars, so the output does not depend on the
 * locale.
 */
#include "platform/Format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/Numbers.h"

namespace {

// One conversion directive after its "%".
struct TDirective {
  bool left = false;
  bool zeros = false;
  // -1 means the directive gave no width or precision; each conversion then picks its own default.
  int width = -1;
  int precision = -1;
  char type = 0;
};

class TFormatter {
 public:
  TFormatter(std::string_view format, const std::vector<TVariant>& args)
      : format_(format), args_(args) {}

  std::string Run();

 private:
  [[noreturn]] void Fail() const {
    throw EFormatError("Format '" + std::string(format_) +
                       "' invalid or incompatible with argument");
  }
  // Hands out arguments in order; a missing one, including one past an "index:" jump, raises
  // EFormatError.
  const TVariant& NextArg() {
    if (next_ >= args_.size()) Fail();
    return args_[next_++];
  }
  bool ReadNumber(int& value);
  std::optional<int> ReadCount();
  std::string Convert(const TDirective& directive, const TVariant& arg);
  int64_t IntegerArg(const TVariant& arg);
  double RealArg(const TVariant& arg);
  uint64_t UnsignedArg(const TVariant& arg);

  std::string_view format_;
  const std::vector<TVariant>& args_;
  // pos_ is the read position in format_; next_ is the index of the argument that the next value
  // or "*" takes.
  size_t pos_ = 0;
  size_t next_ = 0;
};

// Variant kinds that RealArg accepts besides integers.
bool IsRealKind(TVarType type) {
  return type == vtSingle || type == vtDouble || type == vtCurrency || type == vtDate;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ToChars(double value, std::chars_format format, int precision) {
  // 400 bytes hold the longest text Fixed can ask for: a value near 1.8E308 has 309 integer
  // digits, plus a sign, a point and at most 18 decimals.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  return std::string(buffer, static_cast<size_t>(result.ptr - buffer));
}

// Splits a scientific text from ToChars into sign, digits without point, and exponent.
void SplitScientific(const std::string& text, bool& negative, std::string& digits, int& exponent) {
  negative = !text.empty() && text[0] == '-';
  size_t e = text.find('e');
  digits.clear();
  for (size_t i = negative ? 1 : 0; i < e; ++i) {
    if (text[i] != '.') digits += text[i];
  }
  // For "-1.23e+03" the results are negative true, digits "123" and exponent 3, since atoi reads
  // the "+03".
  exponent = std::atoi(text.c_str() + e + 1);
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// Precision counts significant digits, clamped to 1..18, with 15 for none or zero; to_chars takes
// the digits after the point, hence precision - 1. Example: 1234.5 at precision 3 gives "1.23e+03"
// and then "1.23E+003".
std::string Scientific(double value, int precision) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (precision < 1) precision = 15;
  if (precision > 18) precision = 18;
  bool negative;
  std::string digits;
  int exponent;
  SplitScientific(ToChars(value, std::chars_format::scientific, precision - 1), negative, digits,
                  exponent);
  std::string text = negative ? "-" : "";
  text += digits.substr(0, 1);
  if (digits.size() > 1) text += "." + digits.substr(1);
  std::string exp = std::to_string(std::abs(exponent));
  text += exponent < 0 ? "E-" : "E+";
  // The exponent always has at least three digits: 3 becomes "003", while 123 stays as it is.
  text += std::string(exp.size() < 3 ? 3 - exp.size() : 0, '0') + exp;
  return text;
}

std::string General(double value, int precision) {
  if (!std::isfinite(value)) return NonFinite(value);
  // Unlike Scientific, a precision above 18 falls back to 15 rather than to 18.
  if (precision < 1 || precision > 18) precision = 15;
  // value == 0 also holds for -0.0, so both zeros print as "0" without a sign.
  if (value == 0) return "0";
  bool negative;
  std::string digits;
  int exponent;
  SplitScientific(ToChars(value, std::chars_format::scientific, precision - 1), negative, digits,
                  exponent);
  // Example: 0.0001 gives digits "100000000000000" and exponent -4; GeneralLayout drops the zeros
  // and, since -4 >= -5, writes "0.0001".
  return GeneralLayout(negative, std::move(digits), exponent, precision);
}

std::string Fixed(double value, int precision) {
  if (!std::isfinite(value)) return NonFinite(value);
  // Precision counts decimals: 2 when none is given, at most 18.
  if (precision < 0) precision = 2;
  if (precision > 18) precision = 18;
  // For -0.001 at 2 decimals, to_chars gives "-0.00", which the next step turns into "0.00".
  std::string text = ToChars(value, std::chars_format::fixed, precision);
  // A value that rounds to zero is written without a sign.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

// Groups the integer digits of the Fixed text by three, inserting from the point leftwards so that
// earlier positions stay valid; INF and NAN come back ungrouped.
std::string Grouped(double value, int precision) {
  std::string text = Fixed(value, precision);
  if (!std::isfinite(value)) return text;
  size_t start = text[0] == '-' ? 1 : 0;
  size_t end = text.find('.');
  if (end == std::string::npos) end = text.size();
  // For "-1234567.89": start is 1 and end is 8, so commas go in at 5 and then at 2, giving
  // "-1,234,567.89"; the loop stops once at most three digits remain after the sign.
  for (size_t i = end; i > start + 3; i -= 3) text.insert(i - 3, ",");
  return text;
}

// Letters are made upper case; 32 bytes hold any 64-bit value in base 10 or 16.
std::string Digits(uint64_t value, int base) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
  std::string text(buffer, static_cast<size_t>(result.ptr - buffer));
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Prefixes zeros up to `count` digits, after any sign.
std::string MinDigits(std::string text, int count) {
  size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  size_t digits = text.size() - start;
  // A count of -1 (no precision), or one already met, leaves the text alone; MinDigits("-42", 5)
  // gives "-00042".
  if (count > 0 && digits < static_cast<size_t>(count)) {
    text.insert(start, static_cast<size_t>(count) - digits, '0');
  }
  return text;
}

std::string TFormatter::Run() {
  std::string out;
  while (pos_ < format_.size()) {
    char c = format_[pos_++];
    if (c != '%') {
      out += c;
      continue;
    }
    // A "%" at the very end has no type and raises EFormatError.
    if (pos_ >= format_.size()) Fail();
    if (format_[pos_] == '%') {
      out += '%';
      ++pos_;
      continue;
    }
    size_t start = pos_;
    int index;
    // Digits followed by ":" are an argument index; otherwise the cursor goes back so that the
    // same digits are read again as the width. "%1:d" formats args[1], and the next directive then
    // takes args[2].
    if (ReadNumber(index) && pos_ < format_.size() && format_[pos_] == ':') {
      next_ = static_cast<size_t>(index);
      ++pos_;
    } else {
      pos_ = start;
    }
    TDirective directive;
    if (pos_ < format_.size() && format_[pos_] == '-') {
      directive.left = true;
      ++pos_;
    }
    // The "0" is only noted here, not consumed: ReadCount reads it as part of the width, so "%05d"
    // has width 5 with zeros.
    if (pos_ < format_.size() && format_[pos_] == '0') directive.zeros = true;
    if (auto width = ReadCount()) {
      // A "*" argument of -4 gives width 4, aligned left.
      if (*width < 0) directive.left = true;
      directive.width = std::abs(*width);
    }
    if (pos_ < format_.size() && format_[pos_] == '.') {
      ++pos_;
      // "." without digits is precision 0; a negative one from the arguments counts as none.
      directive.precision = ReadCount().value_or(0);
      if (directive.precision < 0) directive.precision = -1;
    }
    // A directive that ends after its width or precision has no type.
    if (pos_ >= format_.size()) Fail();
    directive.type = Lower(format_[pos_++]);
    std::string text = Convert(directive, NextArg());
    size_t width = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
    if (text.size() < width) {
      size_t pad = width - text.size();
      // Zero padding applies only to d, u, x and f results and never to NAN or INF, whose texts
      // hold "N" or "I". The zeros go after a minus sign, so -42 in "%05d" gives "-0042"; every
      // other case pads with spaces.
      bool digits =
          (directive.type == 'd' || directive.type == 'u' || directive.type == 'x' || directive.type == 'f') &&
          text.find_first_of("NI") == std::string::npos;
      if (directive.left) {
        text.append(pad, ' ');
      } else if (directive.zeros && digits) {
        text.insert(text[0] == '-' ? 1 : 0, pad, '0');
      } else {
        text.insert(0, pad, ' ');
      }
    }
    out += text;
  }
  return out;
}

// Reads decimal digits at the position; false when there are none.
bool TFormatter::ReadNumber(int& value) {
  size_t start = pos_;
  value = 0;
  while (pos_ < format_.size() && format_[pos_] >= '0' && format_[pos_] <= '9') {
    // Stopping above 100000000 keeps value * 10 + 9 below INT_MAX, so a long run of digits raises
    // EFormatError instead of overflowing.
    if (value > 100000000) Fail();
    value = value * 10 + (format_[pos_++] - '0');
  }
  return pos_ > start;
}

// A width or precision: digits, "*" (the next argument, which may be negative), or none.
std::optional<int> TFormatter::ReadCount() {
  if (pos_ < format_.size() && format_[pos_] == '*') {
    ++pos_;
    const TVariant& arg = NextArg();
    if (!VarIsIntegerType(arg.VarType())) Fail();
    // Only integer variants count, within the same bound as ReadNumber; a negative value is
    // returned as it is, and the caller reads it as left alignment or as no precision.
    int64_t count = arg.AsInt64();
    if (count > 100000000 || count < -100000000) Fail();
    return static_cast<int>(count);
  }
  int value;
  if (ReadNumber(value)) return value;
  return std::nullopt;
}

int64_t TFormatter::IntegerArg(const TVariant& arg) {
  if (!VarIsIntegerType(arg.VarType())) Fail();
  return arg.AsInt64();
}

uint64_t TFormatter::UnsignedArg(const TVariant& arg) {
  int64_t value = IntegerArg(arg);
  // Negative values show as the two's complement of their own width.
  if (value < 0 && arg.VarType() != vtInt64) return static_cast<uint32_t>(value);
  return static_cast<uint64_t>(value);
}

double TFormatter::RealArg(const TVariant& arg) {
  // Integers are accepted and converted to double, so "%f" of 3 gives "3.00".
  if (!VarIsIntegerType(arg.VarType()) && !IsRealKind(arg.VarType())) Fail();
  return arg.AsDouble();
}

std::string TFormatter::Convert(const TDirective& directive, const TVariant& arg) {
  switch (directive.type) {
    case 'd':
      return MinDigits(std::to_string(IntegerArg(arg)), directive.precision);
    case 'u':
      return MinDigits(std::to_string(UnsignedArg(arg)), directive.precision);
    case 'x':
      return MinDigits(Digits(UnsignedArg(arg), 16), directive.precision);
    case 'p':
      // The address always shows 16 digits whatever the precision: 255 gives "00000000000000FF".
      return MinDigits(Digits(static_cast<uint64_t>(IntegerArg(arg)), 16), 16);
    case 'e':
      return Scientific(RealArg(arg), directive.precision);
    case 'f':
      return Fixed(RealArg(arg), directive.precision);
    case 'g':
      return General(RealArg(arg), directive.precision);
    case 'n':
    case 'm':
      return Grouped(RealArg(arg), directive.precision);
    case 's': {
      if (arg.IsArray()) Fail();
      std::string text = arg.AsString();
      // The precision keeps at most that many bytes; -1 keeps them all.
      if (directive.precision >= 0 && text.size() > static_cast<size_t>(directive.precision)) {
        text.resize(static_cast<size_t>(directive.precision));
      }
      return text;
    }
    default:
      // Fail never returns, so no value is needed after the switch.
      Fail();
  }
}

}  // namespace

std::string Format(std::string_view format, const std::vector<TVariant>& args) {
  return TFormatter(format, args).Run();
}

// The list is copied into a vector that lives for the whole call, because TFormatter keeps only a
// reference to its arguments.
std::string Format(std::string_view format, std::initializer_list<TVariant> args) {
  return Format(format, std::vector<TVariant>(args));
}
