#include "explorer/model/Mrqunits.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "explorer/model/Mrqerror.h"

void TMrqUnits::Add(int order, std::string name, TUnitStep start, TUnitStep end) {
  TUnit unit{order, std::move(name), start, end};
  if (started_) {
    error_.clear();
    StartUnit(unit);
  }
  auto place =
      std::upper_bound(units_.begin(), units_.end(), unit, [](const TUnit& a, const TUnit& b) {
        return a.order != b.order ? a.order < b.order : a.name < b.name;
      });
  units_.insert(place, std::move(unit));
}

void TMrqUnits::Remove(const std::string& name) {
  auto it = std::find_if(units_.begin(), units_.end(),
                         [&](const TUnit& unit) { return unit.name == name; });
  if (it == units_.end()) return;
  EndUnit(*it);
  units_.erase(it);
}

std::vector<std::string> TMrqUnits::Names() const {
  std::vector<std::string> names;
  for (const TUnit& unit : units_) names.push_back(unit.name);
  return names;
}

bool TMrqUnits::StartUnit(TUnit& unit) {
  try {
    if (unit.start) unit.start();
    unit.started = true;
    return true;
  } catch (const EAbort&) {
    // The unit reported its message before aborting.
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  if (error_.empty()) error_ = "Unit " + unit.name + " did not start";
  return false;
}

void TMrqUnits::EndUnit(TUnit& unit) {
  if (!unit.started) return;
  unit.started = false;
  try {
    if (unit.end) unit.end();
  } catch (...) {
    // Ending goes on with the other units.
  }
}

bool TMrqUnits::Start() {
  if (started_) return true;
  error_.clear();
  for (TUnit& unit : units_) {
    if (unit.started) continue;
    if (!StartUnit(unit)) {
      for (auto it = units_.rbegin(); it != units_.rend(); ++it) EndUnit(*it);
      return false;
    }
  }
  started_ = true;
  return true;
}

void TMrqUnits::End() {
  started_ = false;
  for (auto it = units_.rbegin(); it != units_.rend(); ++it) EndUnit(*it);
}

TMrqUnits& MrqUnits() {
  // Never destroyed: the end steps may run after the library's statics are gone.
  static TMrqUnits* units = new TMrqUnits;
  return *units;
}

bool MrqPackageStarted() {
  return MrqUnits().Started();
}

const std::string& MrqStartupError() {
  return MrqUnits().StartupError();
}

void ReportStartupError(const std::string& message) {
  MrqUnits().ReportStartupError(message);
}

TMrqUnitRegistration::TMrqUnitRegistration(int order, const char* name, TUnitStep start,
                                           TUnitStep end)
    : name_(name) {
  MrqUnits().Add(order, name, start, end);
}

TMrqUnitRegistration::~TMrqUnitRegistration() {
  MrqUnits().Remove(name_);
}
