// CellValues: the conversions between engine cell values and the numbers, texts and dates that
// the desktop table formats store, shared by the dBASE and Paradox tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zde/Value.h"

namespace zde::standard {

// Days from 1899-12-30 (the engine's date origin) back to the Julian day origin.
constexpr std::int64_t kJulianDayOfOrigin = 2415019;

// A number cell as a double or a whole number, a text cell read as one; nothing for null or an
// unreadable text. Raises DBIERR_TYPEMISMATCH for a cell that is no number at all.
std::optional<double> CellAsDouble(const TValue& value, const std::string& field);
std::optional<std::int64_t> CellAsInt(const TValue& value, const std::string& field);
// A date or date-time cell (days since 1899-12-30), a text in the engine's date form too.
std::optional<double> CellAsDateTime(const TValue& value, const std::string& field);
// A Boolean cell: 0 or 1, "T"/"F"/"Y"/"N"/"TRUE"/"FALSE" text too.
std::optional<bool> CellAsBool(const TValue& value, const std::string& field);
// A text or bytes cell as its bytes, a number as its text.
std::optional<std::string> CellAsText(const TValue& value);

}  // namespace zde::standard
