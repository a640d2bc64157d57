// Leak-checker defaults of the engine test program. The embedded Firebird engine's own threads
// are still ending while a short test process exits; the leak checker's scan of their
// thread-local storage then crashes its tracer, so this program leaves thread-local storage out
// of the scan. The settings of LSAN_OPTIONS still apply on top of these.
extern "C" const char* __lsan_default_options() {  // NOLINT(readability-identifier-naming)
  return "use_tls=0";
}
