// TFrmHervonder: the updater window. Page "Ophalen" downloads and installs (log, progress,
// "Nieuwe AU", the hidden service code field); page "Update" shows the levels and runs the
// database scripts and one-off scripts. The work itself is TUpdater's; the window shows it and
// asks the questions. Components keep their designer names as objectName.
//
// Closing waits for the work under way: the main program starts once, when the window closes
// after all file and database work has ended.
//
// | work under way                  | closing the window                                    |
// |---------------------------------|-------------------------------------------------------|
// | none                            | closes: database closed, counters saved, main program |
// |                                 | started                                               |
// | a download                      | asks whether to stop it; Yes stops it, No goes on     |
// | a download that stops, scripts  | closes once the work has ended                        |
#pragma once

#include <QWidget>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "updater/Updater.h"

class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;

class TFrmHervonder : public QWidget, public TUpdaterView {
  Q_OBJECT

 public:
  // FormCreate: `parameters` are the command line's (endpoints 1 and 2, alias 3). Raises when
  // no database can be opened.
  TFrmHervonder(THervonderSettings settings, const std::vector<std::string>& parameters,
                QWidget* parent = nullptr);
  ~TFrmHervonder() override;

  // The service code of a day: its day number times a factor plus an offset.
  static int ServiceCode(TDateTime day);
  // True when `Text` is today's service code.
  static bool CheckServiceCode(const QString& text);

  TUpdater& Updater() { return *updater_; }

  QTabWidget* PgCtrlUpdate;
  QWidget* TsDownload;
  QFrame* Panel2;
  QProgressBar* Gauge1;
  QFrame* Panel3;
  QPlainTextEdit* Memo1;
  QFrame* Panel1;
  QPushButton* BtnDownload;
  QPushButton* BtnNewAU;
  QPushButton* BtnClose;
  QLineEdit* EdPassword;
  QStatusBar* StsBarZarAdode;
  QLabel* StsBarZarAdodePanel[2];
  QWidget* TsUpdate;
  QFrame* Panel5;
  QLabel* LblEXE;
  QLabel* LblDB;
  QLabel* LblUSql;
  QLabel* LblDbSql;
  QLabel* LblVersie;
  QLabel* LblUpdate;
  QPushButton* BtnUpdate;
  QPushButton* BtnClose2;
  QLineEdit* EdPwd;
  QToolButton* SpdBtnLoad;
  QFrame* Panel4;
  QPlainTextEdit* Memo2;
  QStatusBar* StatusBar1;
  QLabel* StatusBar1Panel[2];
  QFileDialog* OpenDialog1;

  void FormShow();
  void BtnDownloadClick();
  void BtnNewAUClick();
  void BtnCloseClick();
  void Panel1DblClick();
  void BtnUpdateClick();
  void LblDbSqlDblClick();
  void SpdBtnLoadClick();

  // TUpdaterView
  void StatementStarting(TScriptKind kind, int number, const std::string& text) override;
  void Log(const std::string& line) override;
  void ProcessMessages() override;
  void Inform(const std::string& text) override;
  void Failed(const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool Ask(TQuestion question) override;
  void LevelsChanged(const TLevels& levels, bool update_enabled) override;
  void WorkBegin(int64_t total) override;
  void Work(int64_t count) override;
  void WorkEnd() override;
  void ShowUpdatePage() override;
  void CloseRequested() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildDownloadPage();
  void BuildUpdatePage();
  // What runs in the window's click handlers.
  enum TWork { wkNone, wkDownload, wkScripts };
  // Runs `work` as `kind`; a close asked meanwhile happens once it has ended.
  template <typename F>
  void RunWork(TWork kind, F work);

  std::unique_ptr<TUpdater> updater_;
  bool shown_ = false;                                // FormShow ran
  bool finished_ = false;                             // FormClose ran
  TWork work_ = wkNone;                               // the work under way
  bool close_pending_ = false;                        // close once the work has ended
  std::chrono::steady_clock::time_point work_start_;  // WorkBegin's time
  int64_t gauge_max_ = 0;                             // expected total of the download
};
