// The run time's silent exception: EAbort ends an operation without a message, and whoever
// reports errors to the user passes it by.
#pragma once

#include <exception>

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return ""; }
};

// Raises EAbort.
[[noreturn]] inline void Abort() { throw EAbort(); }
