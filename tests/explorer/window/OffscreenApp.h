// What the window tests share: one application for the whole run, a shown and active top-level
// widget, and answers to modal boxes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The application of the test program, made on first use (on the offscreen platform unless the
// environment names another); it lives until the program ends.
inline void RequireApplication() {
  if (qApp) return;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "window_tests";
  static char* argv[] = {name, nullptr};
  // The environment ends the application after the last test, while the rest of Qt still runs.
  class TApplicationEnvironment : public ::testing::Environment {
   public:
    void TearDown() override { application_.reset(); }

    std::unique_ptr<QApplication> application_ =
        std::make_unique<QApplication>(argc, static_cast<char**>(argv));
  };
  ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);
}

// Shows `widget` as the active window, so that focus changes take effect.
inline void ShowActive(QWidget* widget) {
  widget->show();
  widget->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(widget));
}

// Collects the text of every message box that `action` shows and closes it.
inline std::vector<std::string> MessagesOf(const std::function<void()>& action) {
  std::vector<std::string> messages;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      messages.push_back(box->text().toStdString());
      box->accept();
    }
  });
  timer.start();
  action();
  // The activation that the closed box hands back arrives as an event.
  QApplication::processEvents();
  return messages;
}
