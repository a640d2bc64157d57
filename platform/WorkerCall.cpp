// The worker thread of one call and the waits on it.
#include "platform/WorkerCall.h"

#include <utility>

// thread_ is declared last among the members, so mutex_, ended_ and the flags already exist when
// the worker starts and calls Run through the captured this.
TWorkerCall::TWorkerCall(std::function<void()> call, std::function<void()> cancel,
                         std::function<void()> on_done)
    : cancel_(std::move(cancel)),
      thread_(
          [this, call = std::move(call), on_done = std::move(on_done)] { Run(call, on_done); }) {}

// Cancel comes first so that join does not wait out a long call; join is needed because destroying
// a joinable std::thread calls std::terminate.
TWorkerCall::~TWorkerCall() {
  Cancel();
  thread_.join();
}

void TWorkerCall::Run(const std::function<void()>& call, const std::function<void()>& on_done) {
  std::exception_ptr error;
  try {
    call();
  } catch (...) {
    error = std::current_exception();
  }
  {
    // done_ and error_ are set together under the lock before the notify, so a waiter that sees
    // done_ also sees the error; on_done runs after that and outside the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
    done_ = true;
  }
  ended_.notify_all();
  if (on_done) on_done();
}

bool TWorkerCall::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_.wait_for(lock, timeout, [this] { return done_; });
}

bool TWorkerCall::Done() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

void TWorkerCall::Cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (done_ || !cancel_) return;
    cancelled_ = true;
  }
  cancel_();
}

bool TWorkerCall::Cancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

void TWorkerCall::Finish() {
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] { return done_; });
    // The swap leaves error_ empty, so a second Finish returns without throwing again.
    std::swap(error, error_);
  }
  if (error) std::rethrow_exception(error);
}
