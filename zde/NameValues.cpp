// Case-insensitive name=value lists.
#include "zde/NameValues.h"

#include <algorithm>
#include <charconv>

#include "zde/DbiErrors.h"

namespace zde {

bool TNameValues::Has(std::string_view name) const {
  return std::any_of(items_.begin(), items_.end(),
                     [&](const TItem& i) { return EqualsIgnoreCase(i.first, name); });
}

// Returns the value of the first item whose name matches regardless of case. A name that is
// missing and a name whose value is empty both give `fallback`.
std::string TNameValues::Get(std::string_view name, std::string_view fallback) const {
  for (const TItem& i : items_)
    if (EqualsIgnoreCase(i.first, name)) return i.second;
  return std::string(fallback);
}

// The '+' is removed first because std::from_chars accepts a leading '-' but not a '+'. Examples:
// "+42" gives 42, "+" becomes empty and gives nothing, "42x" stops at 'x' so end falls short and
// gives nothing, and a number too large for a long long fails with an error.
std::optional<long long> ParseWholeNumber(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  long long number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || error != std::errc() || end != value.data() + value.size())
    return std::nullopt;
  return number;
}

long long TNameValues::GetInt(std::string_view name, long long fallback) const {
  std::string value = Get(name);
  // A missing name and an empty value both give `fallback`, so setting a name to "" restores its
  // default.
  if (value.empty()) return fallback;
  std::optional<long long> number = ParseWholeNumber(value);
  if (!number)
    RaiseEngine(DBIERR_INVALIDPARAM, "Parameter " + std::string(name) +
                                         " must be a whole number, not \"" + value + "\"");
  return *number;
}

int TNameValues::GetIntInRange(std::string_view name, int fallback, int low, int high) const {
  // The fallback is checked against the range too. With low 1, high 10 and "20", the value 20 is
  // above 10, so the call raises. The range check also guarantees that the cast to int below keeps
  // the value unchanged.
  long long value = GetInt(name, fallback);
  if (value < low || value > high)
    RaiseEngine(DBIERR_INVALIDPARAM, "Parameter " + std::string(name) + " must be between " +
                                         std::to_string(low) + " and " + std::to_string(high) +
                                         ", not \"" + Get(name) + "\"");
  return static_cast<int>(value);
}

// Only the first match is updated, and the name keeps its original spelling. A new name is
// appended at the end.
void TNameValues::Set(std::string_view name, std::string_view value) {
  for (TItem& i : items_)
    if (EqualsIgnoreCase(i.first, name)) {
      i.second = value;
      return;
    }
  items_.emplace_back(std::string(name), std::string(value));
}

// Erases every item whose name matches regardless of case, not only the first.
void TNameValues::Remove(std::string_view name) {
  std::erase_if(items_, [&](const TItem& i) { return EqualsIgnoreCase(i.first, name); });
}

}  // namespace zde
