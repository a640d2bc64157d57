// NameValues: an ordered list of name=value pairs with case-insensitive names, the form in
// which the engine passes alias, driver and connection parameters around.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Numbers.h"

namespace zde {

// `value` as a whole decimal number (an optional sign and digits, nothing else, fitting a long
// long); nothing for any other text.
std::optional<long long> ParseWholeNumber(std::string_view value);

class TNameValues {
 public:
  using TItem = std::pair<std::string, std::string>;

  bool Has(std::string_view name) const;
  std::string Get(std::string_view name, std::string_view fallback = {}) const;
  // The value as a whole decimal number, `fallback` when the name is missing or its value
  // empty. Any other text raises EDBEngineError DBIERR_INVALIDPARAM naming the parameter.
  long long GetInt(std::string_view name, long long fallback) const;
  // GetInt, also refusing a number outside [low, high].
  int GetIntInRange(std::string_view name, int fallback, int low, int high) const;
  // Sets or adds a value, keeping the position of an existing name.
  void Set(std::string_view name, std::string_view value);
  void Remove(std::string_view name);
  void Clear() { items_.clear(); }
  bool Empty() const { return items_.empty(); }
  int Count() const { return static_cast<int>(items_.size()); }
  const std::vector<TItem>& Items() const { return items_; }
  bool operator==(const TNameValues& other) const = default;

 private:
  std::vector<TItem> items_;
};

}  // namespace zde
