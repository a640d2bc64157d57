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
  window_->installEventFilter(this);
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

void TBusyRunner::Run(const std::function<void()>& call, const std::function<void()>& cancel) {
  QEventLoop loop;
  // The end of the call wakes the local loop; the loop outlives the worker, which joins first.
  TWorkerCall worker(call, cancel, [&loop] {
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  if (!worker.WaitFor(kQuietWait)) {
    TBusyDialog dialog(window_, [&worker] { worker.Cancel(); });
    dialog_ = &dialog;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    dialog.show();
    if (!worker.Done()) loop.exec();
    dialog.hide();
    QApplication::restoreOverrideCursor();
    dialog_ = nullptr;
  }
  worker.Finish();
}
