// Leak checking at the exit of a test program. Firebird's embedded engine leaves threads of its
// own running at exit, and LeakSanitizer's tracer, which stops every thread to scan the stacks,
// can crash on them after the test has passed. A process that loaded the engine therefore skips
// the exit-time leak check; every other test process keeps it.
#include <dlfcn.h>

extern "C" int __lsan_is_turned_off() {
  void* engine = dlopen("libEngine12.so", RTLD_NOLOAD | RTLD_LAZY);
  if (!engine) engine = dlopen("libEngine13.so", RTLD_NOLOAD | RTLD_LAZY);
  if (!engine) return 0;
  dlclose(engine);
  return 1;
}
