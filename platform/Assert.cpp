/*
 * Reports a failed KVL_ASSERT on standard error with its file, line, condition and reason, then
 * aborts the process.
 */
#include "platform/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace kvl {

void AssertionFailed(const char* condition, const char* reason, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: internal check failed: %s (%s)\n", file, line, condition, reason);
  std::abort();
}

}  // namespace kvl
