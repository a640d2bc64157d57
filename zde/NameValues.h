// NameValues: an ordered list of name=value pairs with case-insensitive names, the form in
// which the engine passes alias, driver and connection parameters around.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zde {

bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);

class TNameValues {
 public:
  using TItem = std::pair<std::string, std::string>;

  bool Has(std::string_view name) const;
  std::string Get(std::string_view name, std::string_view fallback = {}) const;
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
