// The registry of built-in drivers.
#include "zde/DriverRegistry.h"

#include "zde/DbiErrors.h"

namespace zde {
namespace {

struct TRegistry {
  // Members are initialized in declaration order, so owned is filled before the constructor body
  // runs and list receives non-owning pointers in the same order; they stay valid as long as
  // owned.
  std::vector<std::unique_ptr<TDriver>> owned = CreateBuiltinDrivers();
  std::vector<TDriver*> list;
  TRegistry() {
    for (auto& d : owned) list.push_back(d.get());
  }
};

TRegistry& Registry() {
  // Built on the first call, and initialized only once even under concurrent first calls.
  static TRegistry registry;
  return registry;
}

}  // namespace

std::optional<TPropValue> TConnection::Property(std::uint32_t) {
  return std::nullopt;
}

const std::vector<TDriver*>& Drivers() {
  return Registry().list;
}

TDriver* FindDriver(std::string_view name) {
  // The first match in registration order wins when two names differ only in case.
  for (TDriver* d : Drivers())
    if (EqualsIgnoreCase(d->Name(), name)) return d;
  return nullptr;
}

TDriver& DriverByName(std::string_view name) {
  TDriver* d = FindDriver(name);
  if (!d) RaiseEngine(DBIERR_UNKNOWNDRIVER, "Unknown driver: " + std::string(name));
  return *d;
}

}  // namespace zde
