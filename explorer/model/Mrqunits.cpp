#include "explorer/model/Mrqunits.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "explorer/model/Mrqerror.h"

void TMrqUnits::Add(int order, std::string name, TUnitStep start, TUnitStep end) {
  units_.push_back({order, std::move(name), start, end});
  Sort();
}

void TMrqUnits::Sort() {
  std::stable_sort(units_.begin(), units_.end(), [](const TUnit& a, const TUnit& b) {
    return a.order != b.order ? a.order < b.order : a.name < b.name;
  });
}

std::vector<std::string> TMrqUnits::Names() const {
  std::vector<std::string> names;
  for (const TUnit& unit : units_) names.push_back(unit.name);
  return names;
}

bool TMrqUnits::Start() {
  if (started_) return true;
  error_.clear();
  try {
    for (startedCount_ = 0; startedCount_ < units_.size(); ++startedCount_) {
      if (units_[startedCount_].start) units_[startedCount_].start();
    }
    started_ = true;
    return true;
  } catch (const EAbortOp&) {
    // The unit reported its message before aborting.
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  if (error_.empty()) error_ = "Unit " + units_[startedCount_].name + " did not start";
  EndFrom(startedCount_);
  return false;
}

void TMrqUnits::End() {
  if (!started_) return;
  started_ = false;
  EndFrom(units_.size());
}

void TMrqUnits::EndFrom(std::size_t count) {
  while (count > 0) {
    const TUnit& unit = units_[--count];
    try {
      if (unit.end) unit.end();
    } catch (...) {
      // Ending goes on with the other units.
    }
  }
  startedCount_ = 0;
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
                                           TUnitStep end) {
  MrqUnits().Add(order, name, start, end);
}
