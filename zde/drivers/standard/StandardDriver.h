// StandardDriver: the STANDARD driver of desktop tables. An alias names a folder ("PATH"); every
// Paradox (.db) and dBASE (.dbf) file in it is a table. The driver is not SQL based: its tables
// are read and written through the native-table calls of the connection.
#pragma once

#include <memory>

#include "zde/Driver.h"

namespace zde {

std::unique_ptr<TDriver> CreateStandardDriver();

}  // namespace zde
