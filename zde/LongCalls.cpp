// The runner installed on each thread and the state of a thread toward it (see LongCalls.h).
#include "zde/LongCalls.h"

#include <algorithm>
#include <vector>

#include "platform/Assert.h"
#include "zde/DbiErrors.h"
#include "zde/Driver.h"

namespace zde {
namespace {

// The installations of this thread in the order they were made; the last one serves.
thread_local std::vector<TLongCallScope*> installed;
thread_local bool waiting = false;  // this thread's runner runs a call now
thread_local int inside = 0;        // calls this thread runs for a runner

}  // namespace

TLongCallScope::TLongCallScope(TLongCallRunner runner) : runner_(std::move(runner)) {
  installed.push_back(this);
}

TLongCallScope::~TLongCallScope() {
  auto found = std::find(installed.begin(), installed.end(), this);
  KVL_ASSERT(found != installed.end(), "a runner is removed from the thread that installed it");
  installed.erase(found);
}

bool LongCallRunning() {
  return waiting && inside == 0;
}

bool LongCallInline() {
  return installed.empty() || inside > 0;
}

void RunThroughRunner(TConnection& connection, const std::function<void()>& call) {
  KVL_ASSERT(!installed.empty(), "only a served thread hands calls to a runner");
  if (waiting) RaiseEngine(DBIERR_ENGINEBUSY);
  waiting = true;
  struct TEndWait {
    ~TEndWait() { waiting = false; }
  } end_wait;
  // A copy: a call being run keeps its runner even if the installation goes meanwhile.
  TLongCallRunner runner = installed.back()->runner_;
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
