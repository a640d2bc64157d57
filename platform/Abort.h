// The run time's silent exception: EAbort ends an operation without a message, and whoever
// reports errors to the user passes it by.
#pragma once

#include "platform/Exception.h"

class EAbort : public Exception {
 public:
  EAbort() : Exception(std::string()) {}
  const char* ClassName() const override { return "EAbort"; }
};

// Raises EAbort.
[[noreturn]] inline void Abort() { throw EAbort(); }
