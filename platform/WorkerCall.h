// WorkerCall: TWorkerCall runs one call on a thread of its own, so that the thread that started
// it stays free: it waits for the call in slices (and shows a busy indicator after the first
// one), asks it to stop through a cancel function, and gets the call's exception back.
//
// Typical use on a window's thread:
//
//   TWorkerCall call([&] { query.Open(); }, [&] { database.Cancel(); });
//   if (!call.WaitFor(500ms)) { show the busy indicator; keep repainting until Done() }
//   call.Finish();  // rethrows what the call raised, here
//
// Rules:
//  1. The call runs on the worker thread; everything it touches belongs to it until it ends, so
//     the starting thread touches none of it before WaitFor or Done has said so.
//  2. Cancel runs the cancel function on the caller's thread while the call runs; the function
//     must be safe to run beside the call (TDatabase::Cancel is). After the end it does nothing.
//  3. The member functions are for the thread that made the object.
//  4. The destructor cancels a call that still runs and waits for its end; an exception the
//     call raised and Finish never took is dropped then.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TWorkerCall {
 public:
  // Starts call on a new thread. cancel (may be empty: then Cancel does nothing) asks the call
  // to stop; on_done, when given, runs on the worker thread right after the call ended, for a
  // caller that wants a wake-up (a window posts itself an event) rather than to wait.
  explicit TWorkerCall(std::function<void()> call, std::function<void()> cancel = {},
                       std::function<void()> on_done = {});
  ~TWorkerCall();
  TWorkerCall(const TWorkerCall&) = delete;
  TWorkerCall& operator=(const TWorkerCall&) = delete;

  // Waits at most timeout for the call to end; true when it has ended.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Whether the call has ended, without waiting.
  bool Done() const;
  // Runs the cancel function unless the call has ended (rule 2).
  void Cancel();
  // Whether Cancel was asked while the call ran.
  bool Cancelled() const;
  // Waits for the end, then raises the call's exception here, if it raised one (once).
  void Finish();

 private:
  void Run(const std::function<void()>& call, const std::function<void()>& on_done);

  std::function<void()> cancel_;
  mutable std::mutex mutex_;       // guards done_, cancelled_ and error_
  std::condition_variable ended_;  // signalled when done_ becomes true
  bool done_ = false;              // the call has returned or raised
  bool cancelled_ = false;         // Cancel ran the cancel function
  std::exception_ptr error_;       // what the call raised, until Finish takes it
  std::thread thread_;             // the worker; started last, joined by the destructor
};
