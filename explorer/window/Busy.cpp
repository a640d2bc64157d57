// The window's runner of long engine calls and its busy indicator.
#include "explorer/window/Busy.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "platform/WorkerCall.h"

TBusyDialog::TBusyDialog(QWidget* parent, std::function<void()> on_cancel)
    : QDialog(parent), on_cancel_(std::move(on_cancel)) {
  setObjectName("BusyDialog");
  setWindowModality(Qt::ApplicationModal);
  if (parent) setWindowTitle(parent->windowTitle());
  auto* column = new QVBoxLayout(this);
  BusyMessage = new QLabel(TBusyRunner::kBusyText, this);
  BusyMessage->setObjectName("BusyMessage");
  column->addWidget(BusyMessage);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  BusyCancel = new QPushButton("Cancel", this);
  BusyCancel->setObjectName("BusyCancel");
  row->addWidget(BusyCancel);
  column->addLayout(row);
  connect(BusyCancel, &QPushButton::clicked, this, &TBusyDialog::CancelClicked);
}

void TBusyDialog::reject() {
  CancelClicked();
}

void TBusyDialog::CancelClicked() {
  // A request that reached the server before the statement did is lost: pressing again repeats it.
  BusyMessage->setText(TBusyRunner::kCancellingText);
  on_cancel_();
}

TBusyRunner::TBusyRunner(QWidget* window) : QObject(window), window_(window) {
  // The filter sees the window's Close events, which eventFilter refuses while the busy dialog
  // exists.
  window_->installEventFilter(this);
  // Long calls of this thread reach Run through this scope while installation_ lives, and it ends
  // with the runner.
  installation_ = std::make_unique<zde::TLongCallScope>(
      [this](const std::function<void()>& call, const std::function<void()>& cancel) {
        Run(call, cancel);
      });
}

TBusyRunner::~TBusyRunner() = default;

bool TBusyRunner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close && dialog_) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void TBusyRunner::BeginCommand() {
  // Only the outermost command records its start; nested ones only count, so their quiet wait is
  // measured from that start.
  if (command_depth_++ == 0) command_start_ = std::chrono::steady_clock::now();
}

void TBusyRunner::EndCommand() {
  // A dialog that a call showed inside commands stays up until the outermost one ends, and is
  // hidden then.
  if (--command_depth_ == 0) HideDialog();
}

void TBusyRunner::ShowDialog() {
  if (dialog_) return;
  // Cancel reads running_ when pressed: between the calls of a command it is nullptr, and a press
  // does nothing.
  dialog_ = std::make_unique<TBusyDialog>(window_, [this] {
    if (running_) running_->Cancel();
  });
  QApplication::setOverrideCursor(Qt::WaitCursor);
  dialog_->show();
}

void TBusyRunner::HideDialog() {
  if (!dialog_) return;
  dialog_->hide();
  QApplication::restoreOverrideCursor();
  dialog_.reset();
}

void TBusyRunner::Run(const std::function<void()>& call, const std::function<void()>& cancel) {
  QEventLoop loop;
  // The end of the call wakes the local loop; the loop outlives the worker, which joins first.
  TWorkerCall worker(call, cancel, [&loop] {
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  // Example: inside a command begun 300 ms ago the call waits 200 ms more; inside one begun 600 ms
  // ago, or with the dialog already shown, it waits none.
  auto quiet = kQuietWait;
  if (dialog_) {
    quiet = std::chrono::milliseconds(0);
  } else if (command_depth_ > 0) {
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - command_start_);
    quiet = spent >= kQuietWait ? std::chrono::milliseconds(0) : kQuietWait - spent;
  }
  if (!worker.WaitFor(quiet)) {
    running_ = &worker;
    ShowDialog();
    // The text may still say kCancellingText from an earlier call of the same command.
    dialog_->BusyMessage->setText(kBusyText);
    // A call that ended meanwhile needs no loop; otherwise the queued quit ends exec once the
    // worker's end reaches this thread.
    if (!worker.Done()) loop.exec();
    running_ = nullptr;
    // Inside a command the dialog stays for the next call; EndCommand hides it.
    if (command_depth_ == 0) HideDialog();
  }
  // Finish runs on both paths, after running_ is cleared and the dialog has been dealt with.
  worker.Finish();
}

TBusyCommand::TBusyCommand(TBusyRunner* runner) : runner_(runner) {
  if (runner_) runner_->BeginCommand();
}

TBusyCommand::~TBusyCommand() {
  if (runner_) runner_->EndCommand();
}
