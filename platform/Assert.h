// KVL_ASSERT: internal checks of the invariants the code states in its comments. Active in debug
// builds (the dev preset); in release builds the condition is not evaluated. A failed check
// names the condition, the reason and the place on standard error and aborts, so that the
// sanitizers' stack trace shows where the invariant broke.
#pragma once

namespace kvl {
[[noreturn]] void AssertionFailed(const char* condition, const char* reason, const char* file,
                                  int line);
}

#ifdef NDEBUG
#define KVL_ASSERT(condition, reason) ((void)0)
#else
#define KVL_ASSERT(condition, reason) \
  ((condition) ? (void)0 : ::kvl::AssertionFailed(#condition, reason, __FILE__, __LINE__))
#endif
