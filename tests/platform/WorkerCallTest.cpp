// TWorkerCall: a call on a worker thread, waited for in slices, cancelled through its cancel
// function, and its exception raised again on the thread that started it.
#include "platform/WorkerCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/Exception.h"
#include "tests/support/RaisedError.h"

namespace {

using namespace std::chrono_literals;

// A call that runs until its cancel function lets it go.
struct TBlockedCall {
  std::atomic<bool> released{false};
  // Polls every millisecond; because released is atomic, the cancel function's store from another
  // thread is seen here.
  void Run() const {
    while (!released) std::this_thread::sleep_for(1ms);
  }
};

TEST(WorkerCall, RunsTheCallOnAnotherThreadAndFinishesWithoutError) {
  std::thread::id caller = std::this_thread::get_id(), worker;
  // worker is written on the worker thread and read only after Finish has waited for the call to
  // end.
  TWorkerCall call([&] { worker = std::this_thread::get_id(); });
  call.Finish();
  EXPECT_TRUE(call.Done());
  EXPECT_NE(worker, caller);
  EXPECT_FALSE(call.Cancelled());
}

TEST(WorkerCall, RaisesTheCallsExceptionOnTheCallersThreadOnce) {
  TWorkerCall call([] { throw Exception("the statement failed"); });
  EXPECT_EQ(RaisedMessage<Exception>([&] { call.Finish(); }), "the statement failed");
  // The exception was raised by the first Finish, so this second Finish must raise nothing.
  call.Finish();
}

TEST(WorkerCall, WaitsInSlicesUntilCancelStopsTheCall) {
  TBlockedCall blocked;
  TWorkerCall call([&] { blocked.Run(); }, [&] { blocked.released = true; });
  // After 10 ms the blocked call is still running, so WaitFor reports false.
  EXPECT_FALSE(call.WaitFor(10ms));
  EXPECT_FALSE(call.Done());
  call.Cancel();
  EXPECT_TRUE(call.Cancelled());
  // Waits until the worker has seen released and left Run.
  while (!call.WaitFor(10ms)) {
  }
  call.Finish();
}

TEST(WorkerCall, CancelAfterTheEndDoesNotRunTheCancelFunction) {
  int cancels = 0;
  TWorkerCall call([] {}, [&] { ++cancels; });
  call.Finish();
  call.Cancel();
  // The call had already ended, so Cancel neither runs the cancel function nor marks the call
  // cancelled.
  EXPECT_EQ(cancels, 0);
  EXPECT_FALSE(call.Cancelled());
}

TEST(WorkerCall, CallsOnDoneOnTheWorkerAfterTheCall) {
  std::atomic<bool> ran{false}, done_after{false};
  {
    // {} leaves out the cancel function. Leaving the scope waits for the worker, so done_after is
    // set by then.
    TWorkerCall call([&] { ran = true; }, {}, [&] { done_after = ran.load(); });
  }
  EXPECT_TRUE(done_after);
}

TEST(WorkerCall, DestroyingARunningCallCancelsItAndWaitsForIt) {
  TBlockedCall blocked;
  bool ended = false;
  {
    // The destructor is expected to run the cancel function and then wait, so ended is true after
    // the scope.
    TWorkerCall call(
        [&] {
          blocked.Run();
          ended = true;
        },
        [&] { blocked.released = true; });
  }
  EXPECT_TRUE(ended);
}

}  // namespace
