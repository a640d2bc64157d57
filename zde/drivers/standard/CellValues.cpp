// Cell conversions of the desktop tables.
#include "zde/drivers/standard/CellValues.h"

#include <cmath>
#include <cstdlib>

#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "zde/DbiErrors.h"

namespace zde::standard {
namespace {

[[noreturn]] void Mismatch(const TValue& value, const std::string& field) {
  // Only a text value is quoted in the message; other kinds read "The value given".
  std::string text = value.kind == TValueKind::kText ? value.s : std::string("given");
  RaiseEngine(DBIERR_TYPEMISMATCH, "The value " + text + " does not fit the field " + field);
}

std::string Trimmed(const std::string& text) {
  // Only spaces and tabs are trimmed, and an all-blank text yields "".
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

}  // namespace

std::optional<double> CellAsDouble(const TValue& value, const std::string& field) {
  switch (value.kind) {
    case TValueKind::kNull:
      return std::nullopt;
    case TValueKind::kInt:
      return static_cast<double>(value.i);
    case TValueKind::kFloat:
    case TValueKind::kDateTime:
      return value.f;
    case TValueKind::kText: {
      std::string t = Trimmed(value.s);
      // Blank text counts as null rather than as a mismatch.
      if (t.empty()) return std::nullopt;
      char* end = nullptr;
      double d = std::strtod(t.c_str(), &end);
      // The whole trimmed text must parse and the result must be finite, so both "12abc" and
      // "1e999" raise.
      if (*end != '\0' || !std::isfinite(d)) Mismatch(value, field);
      return d;
    }
    case TValueKind::kBytes:
      break;
  }
  // Bytes reach this point, having no numeric reading.
  Mismatch(value, field);
}

std::optional<std::int64_t> CellAsInt(const TValue& value, const std::string& field) {
  // An integer returns directly, avoiding the double path that loses digits above 2^53.
  if (value.kind == TValueKind::kInt) return value.i;
  std::optional<double> d = CellAsDouble(value, field);
  if (!d) return std::nullopt;
  // Only whole numbers within 9.2e18 either way convert, inside the int64 range: "3.0" gives 3,
  // while "3.5" raises.
  if (*d != std::floor(*d) || std::fabs(*d) > 9.2e18) Mismatch(value, field);
  return static_cast<std::int64_t>(*d);
}

std::optional<double> CellAsDateTime(const TValue& value, const std::string& field) {
  if (value.kind == TValueKind::kText) {
    std::string t = Trimmed(value.s);
    if (t.empty()) return std::nullopt;
    // Text must parse as a date/time; any other kind goes through CellAsDouble.
    std::optional<TDateTime> d = TryStrToDateTime(t);
    if (!d) Mismatch(value, field);
    return *d;
  }
  return CellAsDouble(value, field);
}

std::optional<bool> CellAsBool(const TValue& value, const std::string& field) {
  if (value.kind == TValueKind::kText) {
    std::string t = AsciiUpperCase(Trimmed(value.s));
    if (t.empty()) return std::nullopt;
    // Text accepts only these words: text "2" raises, while an integer 2 gives true below.
    if (t == "T" || t == "Y" || t == "TRUE" || t == "YES" || t == "1") return true;
    if (t == "F" || t == "N" || t == "FALSE" || t == "NO" || t == "0") return false;
    Mismatch(value, field);
  }
  std::optional<double> d = CellAsDouble(value, field);
  if (!d) return std::nullopt;
  return *d != 0;
}

std::optional<std::string> CellAsText(const TValue& value) {
  switch (value.kind) {
    case TValueKind::kNull:
      return std::nullopt;
    case TValueKind::kText:
    case TValueKind::kBytes:
      return value.s;
    case TValueKind::kInt:
      return std::to_string(value.i);
    case TValueKind::kFloat:
      return FloatToStr(value.f);
    case TValueKind::kDateTime:
      return DateTimeToStr(value.f);
  }
  // Reached only for a kind not listed above.
  return std::nullopt;
}

}  // namespace zde::standard
