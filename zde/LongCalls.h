// LongCalls: the one hook through which every engine call that may block for long passes:
// running a statement (with its prepare), opening a cursor up to its first rows, committing or
// rolling back, and fetching further rows. By default such a call runs where it is made. A
// program that must stay responsive meanwhile (a window) installs a runner on its thread; the
// runner receives each call with the cancel function of the connection the call works on, runs
// it where it likes (a worker thread) and returns when it has ended.
//
// Rules:
//  1. A runner serves the thread that installed it; calls made on any other thread run inline.
//  2. A call made inside a call that a runner runs, on whichever thread that is, runs inline:
//     the runner sees only the outermost call.
//  3. While a runner runs a call, the thread that waits for it (and may be handling window
//     events meanwhile) makes no other long call: one raises DBIERR_ENGINEBUSY instead of using
//     the engine beside the running call.
//  4. The runner returns only when the call has ended, raising what the call raised.
//  5. Installations stack up: of those still installed on a thread, the latest serves. They
//     may be removed in any order; a call being run keeps its runner until it ends.
//
// State of a thread:
//   | state   | a long call made in it ...             | entered by                  |
//   | plain   | runs inline                            | no runner installed         |
//   | served  | goes to the runner                     | TLongCallScope              |
//   | waiting | raises DBIERR_ENGINEBUSY (rule 3)      | the runner got a call       |
//   | inside  | runs inline (rule 2)                   | the thread runs a call      |
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace zde {

class TConnection;

// Runs `call` to its end and raises what it raised (rule 4); may call `cancel` meanwhile, from
// the thread it was given on, to ask the call to stop (TConnection::Cancel: safe beside the
// call, never raises).
using TLongCallRunner =
    std::function<void(const std::function<void()>& call, const std::function<void()>& cancel)>;

// Installs a runner on the constructing thread for its lifetime (rules 1 and 5).
class TLongCallScope {
 public:
  explicit TLongCallScope(TLongCallRunner runner);
  ~TLongCallScope();
  TLongCallScope(const TLongCallScope&) = delete;
  TLongCallScope& operator=(const TLongCallScope&) = delete;

 private:
  friend void RunThroughRunner(TConnection& connection, const std::function<void()>& call);

  TLongCallRunner runner_;           // what runs this thread's long calls
  TLongCallScope* earlier_;          // the installation made before this one, or null
  TLongCallScope* later_ = nullptr;  // the installation made after this one, or null
  std::thread::id thread_;           // the thread it serves
};

// Whether this thread waits for a call its runner runs (rule 3): engine objects the call may
// touch are not to be read meanwhile.
bool LongCallRunning();

namespace detail {
// Installations alive in the process: while there are none, every call runs inline at the cost
// of one load.
extern std::atomic<int> installed_runners;
// Whether this thread has no runner or runs a call for one (rules 1 and 2).
bool ThreadRunsInline();
}  // namespace detail

// Whether a long call made now on this thread runs inline (rules 1 and 2).
inline bool LongCallInline() {
  return detail::installed_runners.load(std::memory_order_relaxed) == 0 ||
         detail::ThreadRunsInline();
}

// Hands `call`, a long call on `connection`, to this thread's runner (rules 3 and 4).
void RunThroughRunner(TConnection& connection, const std::function<void()>& call);

// Runs `call`, which blocks on `connection` for as long as the server takes, through this
// thread's runner or inline; gives what `call` returns.
template <class F>
std::invoke_result_t<F&> RunLongCall(TConnection& connection, F&& call) {
  using TResult = std::invoke_result_t<F&>;
  if (LongCallInline()) return call();
  if constexpr (std::is_void_v<TResult>) {
    RunThroughRunner(connection, call);
  } else {
    std::optional<TResult> result;
    RunThroughRunner(connection, [&] { result.emplace(call()); });
    return std::move(*result);
  }
}

}  // namespace zde
