// Busy: TBusyRunner, the window's runner of the engine's long calls (zde/LongCalls.h), and
// TBusyDialog, the busy indicator it shows. A call runs on a worker thread (TWorkerCall) while
// the window's thread first waits for it without handling any event, so that a fast call costs
// nothing visible and events keep the order a call made on the window's thread gives them. A
// call still running after kQuietWait shows the dialog, application-modal with a Cancel button,
// and the wait cursor; the window's thread then handles events (the window repaints) in a local
// loop until the call ends. Cancel asks the call's connection to stop the statement. The call's
// failure is raised again on the window's thread, where the window's usual error handling meets
// it as if the call had run there.
//
// Rules while a call runs:
//  1. The window's thread makes no engine call: a long call raises DBIERR_ENGINEBUSY, and code
//     that reads engine objects (datasets) while painting asks zde::LongCallRunning() first
//     and shows what it read before (TDataSourceModel).
//  2. No input reaches the window: the dialog is application-modal and the window refuses to
//     close; only painting and layout run on the window's thread.
//  3. Only the engine call runs on the worker; the explore objects are not touched there.
#pragma once

#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>

#include "zde/LongCalls.h"

class QLabel;
class QPushButton;
class TBusyRunner;
class TWorkerCall;

// Brackets one command of the window for `runner` (nullptr: nothing).
class TBusyCommand {
 public:
  explicit TBusyCommand(TBusyRunner* runner);
  ~TBusyCommand();
  TBusyCommand(const TBusyCommand&) = delete;
  TBusyCommand& operator=(const TBusyCommand&) = delete;

 private:
  TBusyRunner* runner_;  // the runner told, or nullptr
};

// The busy indicator: a message, and a Cancel button that asks the running call to stop.
class TBusyDialog : public QDialog {
  Q_OBJECT

 public:
  TBusyDialog(QWidget* parent, std::function<void()> on_cancel);

  QLabel* BusyMessage;      // what the window waits for, or that it cancels
  QPushButton* BusyCancel;  // asks the call to stop; pressing again asks again

  // Escape and the title bar's close button cancel as the button does; the dialog stays until
  // the call has ended.
  void reject() override;

 private:
  void CancelClicked();

  std::function<void()> on_cancel_;  // asks the call to stop
};

// Runs the long calls of the thread that makes it, for `window`, while it lives.
class TBusyRunner : public QObject {
  Q_OBJECT

 public:
  explicit TBusyRunner(QWidget* window);
  ~TBusyRunner() override;

  // How long a call runs before the busy indicator shows.
  static constexpr std::chrono::milliseconds kQuietWait{500};
  // Message of the busy indicator.
  static constexpr const char* kBusyText = "Waiting for the database...";
  // What it says once Cancel was pressed.
  static constexpr const char* kCancellingText = "Cancelling...";

  // The busy indicator while it shows, else nullptr.
  TBusyDialog* Dialog() const { return dialog_.get(); }

  // A command of the window (an operation that ExecuteOp runs) begins or ends. While commands
  // run, a call waits quietly only for what is left of kQuietWait since the outermost command
  // began, and the indicator, once shown, stays until that command ends: a script or a load made
  // of many short calls shows it as a single long call does.
  void BeginCommand();
  void EndCommand();

 protected:
  // Refuses the window's closing while a call runs (rule 2).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Run(const std::function<void()>& call, const std::function<void()>& cancel);

  void ShowDialog();
  void HideDialog();

  QWidget* window_;                                      // the window the indicator belongs to
  std::unique_ptr<TBusyDialog> dialog_;                  // the indicator while it shows
  TWorkerCall* running_ = nullptr;                       // the call Cancel stops, while it runs
  int command_depth_ = 0;                                // commands begun and not ended
  std::chrono::steady_clock::time_point command_start_;  // when the outermost command began
  std::unique_ptr<zde::TLongCallScope> installation_;    // this runner, installed on the thread
};
