// DriverRegistry: the drivers built into the engine. Each driver folder registers one factory
// through zde_add_driver() in its CMakeLists.txt; the build generates the list that
// CreateBuiltinDrivers() returns.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "zde/Driver.h"

namespace zde {

// Every built-in driver, in registration order.
const std::vector<TDriver*>& Drivers();
// The driver of that name (ignoring case), or null.
TDriver* FindDriver(std::string_view name);
// Like FindDriver, but raises DBIERR_UNKNOWNDRIVER.
TDriver& DriverByName(std::string_view name);

// Generated from the driver folders.
std::vector<std::unique_ptr<TDriver>> CreateBuiltinDrivers();

}  // namespace zde
