// The registry of built-in drivers.
#include "zde/DriverRegistry.h"

#include "zde/DbiErrors.h"

namespace zde {
namespace {

struct TRegistry {
  std::vector<std::unique_ptr<TDriver>> owned = CreateBuiltinDrivers();
  std::vector<TDriver*> list;
  TRegistry() {
    for (auto& d : owned) list.push_back(d.get());
  }
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

}  // namespace

DBIResult TConnection::GetProp(std::uint32_t, void*, std::uint16_t, std::uint16_t*) {
  return DBIERR_NOSUCHPROP;
}

const std::vector<TDriver*>& Drivers() {
  return Registry().list;
}

TDriver* FindDriver(std::string_view name) {
  for (TDriver* d : Drivers())
    if (SameText(d->Name(), name)) return d;
  return nullptr;
}

TDriver& DriverByName(std::string_view name) {
  TDriver* d = FindDriver(name);
  if (!d) RaiseEngine(DBIERR_UNKNOWNDRIVER, "Unknown driver: " + std::string(name));
  return *d;
}

}  // namespace zde
