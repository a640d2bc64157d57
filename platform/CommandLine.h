// Command-line checks shared by the window programs. Qt's application object takes some options
// for itself (-platform NAME, -style NAME, -reverse ...); a program that refuses every other
// unknown argument must let those through, and must do so before it opens a display.
#pragma once

#include <string>
#include <vector>

#include "platform/Exception.h"

namespace kvl {

// How many values follow Qt's own option `argument` (0 or 1), or -1 when it is not one of them.
int QtOptionValues(const std::string& argument);

// The arguments (without the program name) less Qt's own options and their values.
std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& arguments);

// A wrong command line: the message names the argument; the program prints it with its usage on
// standard error and ends with status 2.
KVL_EXCEPTION(EUsage, Exception);

}  // namespace kvl
