// Leak checking at the exit of a test program. Firebird's client library ends its threads from an
// exit handler of its own, and its embedded engine unloads there; LeakSanitizer's tracer, which
// stops every thread to scan the stacks, can crash on a thread that is ending at that moment,
// after every test has passed. So, once the tests have run:
//   1. Firebird is shut down while the process still runs normally (fb_shutdown waits until its
//      attachments and threads have ended), when the client library is in the process;
//   2. a process that used the embedded engine skips the exit-time leak check: the engine keeps
//      threads of its own. Every other test process keeps the check.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>

namespace {

// The reason that fb_shutdown is given: the program is ending.
constexpr int kShutdownAtExit = -7;
// How long fb_shutdown may wait for attachments to end, in milliseconds.
constexpr unsigned kShutdownWait = 20000;

bool embedded_engine_used = false;  // set once the tests have run

bool EmbeddedEngineLoaded() {
  constexpr std::array kEngines = {"libEngine12.so", "libEngine13.so"};
  for (const char* library : kEngines) {
    if (void* handle = dlopen(library, RTLD_NOLOAD | RTLD_LAZY)) {
      dlclose(handle);
      return true;
    }
  }
  return false;
}

class TFirebirdShutdown : public testing::Environment {
 public:
  void TearDown() override {
    embedded_engine_used = EmbeddedEngineLoaded();
    using TShutdown = int (*)(unsigned int, int);
    if (auto shutdown = reinterpret_cast<TShutdown>(dlsym(RTLD_DEFAULT, "fb_shutdown")))
      shutdown(kShutdownWait, kShutdownAtExit);
  }
};

[[maybe_unused]] testing::Environment* const kFirebirdShutdown =
    testing::AddGlobalTestEnvironment(new TFirebirdShutdown);

}  // namespace

extern "C" int __lsan_is_turned_off() {
  return embedded_engine_used || EmbeddedEngineLoaded() ? 1 : 0;
}
