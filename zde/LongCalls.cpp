// The runner installed on each thread and the state of a thread toward it (see LongCalls.h).
#include "zde/LongCalls.h"

#include <thread>

#include "platform/Assert.h"
#include "zde/DbiErrors.h"
#include "zde/Driver.h"

namespace zde {
namespace {

// The latest installation of this thread, the one that serves, or null; the installations
// form a list through their earlier_ and later_ links. Plain values, so that reading them on
// every call costs no more than a load.
thread_local TLongCallScope* latest = nullptr;
thread_local bool waiting = false;  // this thread's runner runs a call now
thread_local int inside = 0;        // calls this thread runs for a runner

}  // namespace

std::atomic<int> detail::installed_runners{0};

TLongCallScope::TLongCallScope(TLongCallRunner runner)
    : runner_(std::move(runner)), earlier_(latest), thread_(std::this_thread::get_id()) {
  if (earlier_) earlier_->later_ = this;
  latest = this;
  detail::installed_runners.fetch_add(1, std::memory_order_relaxed);
}

TLongCallScope::~TLongCallScope() {
  KVL_ASSERT(thread_ == std::this_thread::get_id(),
             "a runner is removed on the thread that installed it");
  if (earlier_) earlier_->later_ = later_;
  if (later_) {
    later_->earlier_ = earlier_;
  } else {
    latest = earlier_;
  }
  detail::installed_runners.fetch_sub(1, std::memory_order_relaxed);
}

bool LongCallRunning() {
  return waiting && inside == 0;
}

bool detail::ThreadRunsInline() {
  return !latest || inside > 0;
}

void RunThroughRunner(TConnection& connection, const std::function<void()>& call) {
  KVL_ASSERT(latest, "only a served thread hands calls to a runner");
  if (waiting) RaiseEngine(DBIERR_ENGINEBUSY);
  waiting = true;
  struct TEndWait {
    ~TEndWait() { waiting = false; }
  } end_wait;
  // A copy: a call being run keeps its runner even if the installation goes meanwhile.
  TLongCallRunner runner = latest->runner_;
  runner(
      [&call] {
        ++inside;
        struct TLeave {
          ~TLeave() { --inside; }
        } leave;
        call();
      },
      [&connection] { connection.Cancel(); });
}

}  // namespace zde
