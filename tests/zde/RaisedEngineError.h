// The engine error a call raises, whole (code, entries and message), for the engine's tests; a
// call that raises none fails the test.
#pragma once

#include <optional>

#include <gtest/gtest.h>

#include "zde/DbiErrors.h"

template <class Call>
std::optional<EDBEngineError> EngineError(Call&& call) {
  try {
    call();
  } catch (const EDBEngineError& e) {
    return e;
  }
  ADD_FAILURE() << "no engine error";
  return std::nullopt;
}
