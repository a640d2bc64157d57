// TFrmKrimpelt: the packer window. Packs one file, or the .dat, .sql and .log files of one
// folder, into a ZLB archive, and unpacks a ZLB archive into the folder that holds it.
#pragma once

#include <QWidget>
#include <string>

#include "archive/ZLIBArchive.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TFrmKrimpelt : public QWidget {
  Q_OBJECT

 public:
  explicit TFrmKrimpelt(QWidget* parent = nullptr);
  ~TFrmKrimpelt() override;

  QLabel* Label2;
  QLineEdit* Edit1;
  QToolButton* SpeedButton1;
  QProgressBar* Gauge1;
  QLabel* Label1;
  QLineEdit* Edit2;
  QPushButton* Button1;
  QPushButton* Button2;
  QFileDialog* OpenDialog1;
  TZLBArchive ZLB1;

  void SpeedButton1Click();
  void Button1Click();
  void Button2Click();
  void ZLB1Progress(const std::string& ps_msg, int percentage);

 private:
  // Runs one button's work with the buttons disabled, so that a click processed from the
  // progress handler cannot start a second operation inside the first; errors end the work
  // and are shown in an error box.
  void RunOperation(void (TFrmKrimpelt::*work)());
  void Pack();
  void PackFolder(const std::string& folder);
  void Unpack();
  void CleanWorkFolder(const std::string& folder);
  void ShowError(const QString& text);

  bool busy_ = false;
};
