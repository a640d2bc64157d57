/*
 * Qt form of the updater with two tabs: "Ophalen" holds a progress bar, a log and the download
 * buttons, and "Update" holds the version labels, the statement being run and the update buttons.
 * The constructor builds both tabs and then creates the TUpdater with the form itself and starts
 * it. The methods from StatementStarting on put the updater's progress into the widgets. Button
 * handlers wrap their updater calls in RunWork, whose work_ state lets closeEvent refuse a close
 * during work and carry it out once the outermost work ends. Hidden password fields, shown by
 * double-clicking Panel1 or LblDbSql, unlock extra actions when the typed number equals the day's
 * ServiceCode.
 */
#include "updater/Frmhervonder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>
#include <cmath>
#include <cstdio>

#include "updater/Textnum.h"

namespace {

constexpr int kServiceFactor = 37;                  // service code: day number times this
constexpr int kServiceOffset = 4711;                // plus this
constexpr const char* kFormFont = "MS Sans Serif";  // the family the form asks for

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Panel, Button and Label give each widget its object name and a parent; the parent owns the
// widget and deletes it.
QFrame* Panel(const char* name, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameShape(QFrame::StyledPanel);
  return panel;
}

QPushButton* Button(const char* name, const char* text, bool bold, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(name);
  if (bold) {
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
  }
  return button;
}

QLabel* Label(const char* name, const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  return label;
}

// A status bar with two panels of the given widths.
QStatusBar* StatusBar(const char* name, QLabel* (&panels)[2], QWidget* parent) {
  auto* bar = new QStatusBar(parent);
  bar->setObjectName(name);
  bar->setSizeGripEnabled(false);
  // Fixed pixel widths: the first panel holds the download rate, the second the remaining time or
  // the end message.
  const int widths[2] = {300, 250};
  for (int i = 0; i < 2; ++i) {
    panels[i] = new QLabel(bar);
    // Object names such as "StatusBar1Panel0" and "StatusBar1Panel1".
    panels[i]->setObjectName(QString("%1Panel%2").arg(name).arg(i));
    panels[i]->setFixedWidth(widths[i]);
    bar->addWidget(panels[i]);
  }
  return bar;
}

}  // namespace

TFrmHervonder::TFrmHervonder(THervonderSettings settings,
                             const std::vector<std::string>& parameters, QWidget* parent)
    : QWidget(parent) {
  setObjectName("FrmHervonder");
  setWindowTitle("Automatisch updaten");
  resize(441, 488);
  // The form's font is "MS Sans Serif"; where the platform has no such family, Qt substitutes the
  // first of these sans families it has.
  QFont::insertSubstitutions(kFormFont,
                             {"DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"});
  setFont(QFont(kFormFont, 8));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PgCtrlUpdate = new QTabWidget(this);
  PgCtrlUpdate->setObjectName("PgCtrlUpdate");
  layout->addWidget(PgCtrlUpdate);
  BuildDownloadPage();
  BuildUpdatePage();
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setDefaultSuffix("sql");
  OpenDialog1->setNameFilter("Eenmalige scripts (em*.sql)");
  // Centering uses rect(), so it must come after resize.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  // The updater must exist before the dialog's directory is set, because that directory comes from
  // updater_->Folder().
  updater_ = std::make_unique<TUpdater>(std::move(settings), *this);
  OpenDialog1->setDirectory(Q(updater_->Folder().Root()));
  updater_->Start(parameters);
}

TFrmHervonder::~TFrmHervonder() = default;

void TFrmHervonder::BuildDownloadPage() {
  // Created without a parent; addTab makes the tab widget its owner.
  TsDownload = new QWidget();
  TsDownload->setObjectName("TsDownload");
  PgCtrlUpdate->addTab(TsDownload, "Ophalen");
  auto* page = new QVBoxLayout(TsDownload);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  Panel2 = Panel("Panel2", TsDownload);
  Panel2->setFixedHeight(35);
  auto* top = new QVBoxLayout(Panel2);
  top->setContentsMargins(0, 0, 0, 0);
  Gauge1 = new QProgressBar(Panel2);
  Gauge1->setObjectName("Gauge1");
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  top->addWidget(Gauge1);
  page->addWidget(Panel2);

  Panel3 = Panel("Panel3", TsDownload);
  auto* middle = new QVBoxLayout(Panel3);
  middle->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(Panel3);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  middle->addWidget(Memo1);
  // Stretch 1 gives the log all the height the fixed-height panels leave.
  page->addWidget(Panel3, 1);

  Panel1 = Panel("Panel1", TsDownload);
  Panel1->setFixedHeight(73);
  // The event filter routes a double click on this panel to Panel1DblClick, which shows or hides
  // EdPassword.
  Panel1->installEventFilter(this);
  auto* buttons = new QHBoxLayout(Panel1);
  BtnDownload = Button("BtnDownload", "Ophalen", true, Panel1);
  BtnNewAU = Button("BtnNewAU", "Nieuwe AU", false, Panel1);
  EdPassword = new QLineEdit(Panel1);
  EdPassword->setObjectName("EdPassword");
  EdPassword->setEchoMode(QLineEdit::Password);
  EdPassword->setVisible(false);
  BtnClose = Button("BtnClose", "Sluiten", true, Panel1);
  buttons->addWidget(BtnDownload);
  buttons->addWidget(BtnNewAU);
  buttons->addWidget(EdPassword);
  buttons->addStretch();
  buttons->addWidget(BtnClose);
  page->addWidget(Panel1);

  StsBarZarAdode = StatusBar("StsBarZarAdode", StsBarZarAdodePanel, TsDownload);
  // The second panel is written by Work with the rate and the remaining time together.
  StsBarZarAdodePanel[0]->setText("Version 136.46");
  page->addWidget(StsBarZarAdode);

  connect(BtnDownload, &QPushButton::clicked, this, &TFrmHervonder::BtnDownloadClick);
  connect(BtnNewAU, &QPushButton::clicked, this, &TFrmHervonder::BtnNewAUClick);
  connect(BtnClose, &QPushButton::clicked, this, &TFrmHervonder::BtnCloseClick);
}

void TFrmHervonder::BuildUpdatePage() {
  TsUpdate = new QWidget();
  TsUpdate->setObjectName("TsUpdate");
  PgCtrlUpdate->addTab(TsUpdate, "Update");
  auto* page = new QVBoxLayout(TsUpdate);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  Panel5 = Panel("Panel5", TsUpdate);
  Panel5->setFixedHeight(117);
  auto* grid = new QHBoxLayout(Panel5);
  auto* labels = new QVBoxLayout();
  LblEXE = Label("LblEXE", "Versie KVL.EXE: ", Panel5);
  LblDB = Label("LblDB", "Versie KVL-database: ", Panel5);
  LblUSql = Label("LblUSql", "Versie uXXXX.sql: ", Panel5);
  LblDbSql = Label("LblDbSql", "Versie KVL-database: ", Panel5);
  LblDbSql->installEventFilter(this);
  for (QLabel* l : {LblEXE, LblDB, LblUSql, LblDbSql}) labels->addWidget(l);
  grid->addLayout(labels);
  LblVersie = Label("LblVersie", "", Panel5);
  LblUpdate = Label("LblUpdate", "", Panel5);
  for (QLabel* l : {LblVersie, LblUpdate}) {
    QFont font = l->font();
    // The two large labels show the number of the statement being run, set by StatementStarting.
    font.setPixelSize(24);
    l->setFont(font);
    grid->addWidget(l);
  }
  auto* controls = new QVBoxLayout();
  BtnUpdate = Button("BtnUpdate", "Update", true, Panel5);
  // Stays disabled until LevelsChanged enables it.
  BtnUpdate->setEnabled(false);
  BtnClose2 = Button("BtnClose2", "Sluiten", true, Panel5);
  EdPwd = new QLineEdit(Panel5);
  EdPwd->setObjectName("EdPwd");
  EdPwd->setEchoMode(QLineEdit::Password);
  EdPwd->setVisible(false);
  SpdBtnLoad = new QToolButton(Panel5);
  SpdBtnLoad->setObjectName("SpdBtnLoad");
  SpdBtnLoad->setText("...");
  SpdBtnLoad->setVisible(false);
  for (QWidget* w : std::initializer_list<QWidget*>{BtnUpdate, BtnClose2, EdPwd, SpdBtnLoad})
    controls->addWidget(w);
  grid->addLayout(controls);
  page->addWidget(Panel5);

  Panel4 = Panel("Panel4", TsUpdate);
  auto* middle = new QVBoxLayout(Panel4);
  middle->setContentsMargins(0, 0, 0, 0);
  Memo2 = new QPlainTextEdit(Panel4);
  Memo2->setObjectName("Memo2");
  Memo2->setReadOnly(true);
  middle->addWidget(Memo2);
  page->addWidget(Panel4, 1);

  StatusBar1 = StatusBar("StatusBar1", StatusBar1Panel, TsUpdate);
  page->addWidget(StatusBar1);

  connect(BtnUpdate, &QPushButton::clicked, this, &TFrmHervonder::BtnUpdateClick);
  connect(BtnClose2, &QPushButton::clicked, this, &TFrmHervonder::BtnCloseClick);
  connect(SpdBtnLoad, &QToolButton::clicked, this, &TFrmHervonder::SpdBtnLoadClick);
}

// The day is floored, so every time of a day gives the same code; for example, day 45000.6 gives
// 45000 * 37 + 4711 = 1669711.
int TFrmHervonder::ServiceCode(TDateTime day) {
  return static_cast<int>(std::floor(day)) * kServiceFactor + kServiceOffset;
}

bool TFrmHervonder::CheckServiceCode(const QString& text) {
  // Text that is not a number is read as 0 before the comparison with today's code.
  return IntOrDefault(text.toStdString(), 0) == ServiceCode(Now());
}

void TFrmHervonder::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // shown_ makes the start-up run only on the first show; the zero timer runs FormShow from the
  // event loop after this event returns, not inside it.
  if (shown_) return;
  shown_ = true;
  QTimer::singleShot(0, this, &TFrmHervonder::FormShow);
}

void TFrmHervonder::FormShow() {
  // Errors while connecting or reading versions are shown in a message box and not passed on, so
  // the form stays open.
  try {
    updater_->PrepareConnection();
    updater_->ReadVersions();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

// work_ holds the kind of the outermost work. A click let through by ProcessMessages runs nested
// and keeps the outer kind; for example, Update clicked during a download runs with work_ still
// wkDownload, and a close deferred meanwhile is done only after the download returns and work_ is
// back at wkNone.
template <typename F>
void TFrmHervonder::RunWork(TWork kind, F work) {
  // A click that message processing lets through runs inside the work under way.
  TWork outer = work_;
  work_ = outer == wkNone ? kind : outer;
  work();
  work_ = outer;
  if (work_ == wkNone && close_pending_) {
    close_pending_ = false;
    close();
  }
}

void TFrmHervonder::BtnDownloadClick() {
  // Disabled for the whole download, so a click let through by ProcessMessages cannot start a
  // second one; the lambda re-enables it also after an error.
  BtnDownload->setEnabled(false);
  RunWork(wkDownload, [this] {
    try {
      updater_->Download();
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
    BtnDownload->setEnabled(true);
  });
}

void TFrmHervonder::BtnNewAUClick() {
  if (!Ask(qNewUpdater)) return;
  RunWork(wkDownload, [this] {
    try {
      updater_->DownloadNewUpdater();
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  });
}

void TFrmHervonder::BtnCloseClick() {
  // With the password field shown, closing needs today's code and stamps the update date; a wrong
  // code leaves the form open, while a failed stamp is shown and the form still closes.
  if (EdPassword->isVisible()) {
    if (!CheckServiceCode(EdPassword->text())) {
      ShowError("Wachtwoord is niet correct");
      return;
    }
    try {
      updater_->Scripts().StampUpdateDate();
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  }
  close();
}

void TFrmHervonder::Panel1DblClick() {
  EdPassword->setVisible(!EdPassword->isVisible());
}

void TFrmHervonder::BtnUpdateClick() {
  // Both buttons stay disabled unless the outcome re-enables them: after uoNoBackup only closing
  // is possible, after uoOtherUsers both, and after the other outcomes neither. outcome keeps
  // uoFailed only if the lambda does not assign it.
  BtnUpdate->setEnabled(false);
  BtnClose2->setEnabled(false);
  TUpdateOutcome outcome = uoFailed;
  RunWork(wkScripts, [&] { outcome = updater_->RunUpdate(EdPwd->isVisible()); });
  switch (outcome) {
    case uoNoBackup:
      BtnClose2->setEnabled(true);
      break;
    case uoOtherUsers:
      BtnUpdate->setEnabled(true);
      BtnClose2->setEnabled(true);
      break;
    case uoScriptsMissing:
    case uoFailed:
    case uoDone:
      break;
  }
}

void TFrmHervonder::LblDbSqlDblClick() {
  SpdBtnLoad->setVisible(!SpdBtnLoad->isVisible());
  // The password field follows the load button, so both appear and disappear together.
  EdPwd->setVisible(SpdBtnLoad->isVisible());
}

void TFrmHervonder::SpdBtnLoadClick() {
  if (!CheckServiceCode(EdPwd->text())) {
    ShowError("Wachtwoord is niet correct");
    return;
  }
  // The dialog runs modally; a cancel or an empty selection changes nothing.
  if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return;
  std::string file = OpenDialog1->selectedFiles().first().toStdString();
  BtnUpdate->setEnabled(false);
  BtnClose2->setEnabled(false);
  RunWork(wkScripts, [&] {
    updater_->RunOneOffScript(file);
    // Only BtnClose2 comes back, and only when the script returns without an exception; BtnUpdate
    // stays disabled.
    BtnClose2->setEnabled(true);
  });
}

void TFrmHervonder::closeEvent(QCloseEvent* event) {
  // During work the close is refused. For a download the user is asked once whether to stop it;
  // answering no drops the close, while a stop already requested just defers it. Script work
  // defers the close without asking, and RunWork closes the form when the work ends.
  if (work_ != wkNone) {
    event->ignore();
    if (work_ == wkDownload && !updater_->StopRequested()) {
      if (!Ask(qStopDownload)) return;
      updater_->RequestStop();
    }
    close_pending_ = true;
    return;
  }
  // finished_ makes Finish run once even if close is reached again.
  if (!finished_) {
    finished_ = true;
    updater_->Finish(true);
  }
  event->accept();
}

bool TFrmHervonder::eventFilter(QObject* watched, QEvent* event) {
  // The double click is consumed for the two watched widgets; every other event goes to the
  // default filter.
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == Panel1) {
      Panel1DblClick();
      return true;
    }
    if (watched == LblDbSql) {
      LblDbSqlDblClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFrmHervonder::StatementStarting(TScriptKind kind, int number, const std::string& text) {
  (kind == skConversion ? LblVersie : LblUpdate)->setText(QString::number(number));
  Memo2->setPlainText(Q(text));
}

void TFrmHervonder::Log(const std::string& line) {
  Memo1->appendPlainText(Q(line));
}

void TFrmHervonder::ProcessMessages() {
  // Runs pending events, which is where clicks and close requests during work arrive.
  QCoreApplication::processEvents();
}

void TFrmHervonder::Inform(const std::string& text) {
  QMessageBox::information(this, "Hervonder", Q(text));
}

// Failures are shown like information, not as errors.
void TFrmHervonder::Failed(const std::string& text) {
  Inform(text);
}

void TFrmHervonder::ShowError(const std::string& text) {
  QMessageBox::critical(this, "Hervonder", Q(text));
}

bool TFrmHervonder::Ask(TQuestion question) {
  return QMessageBox::question(this, "Hervonder", QString::fromUtf8(QuestionText(question)),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TFrmHervonder::LevelsChanged(const TLevels& levels, bool update_enabled) {
  // LblDB and LblDbSql share the same caption but show DbVersion and UpdateLevel respectively.
  LblDB->setText("Versie KVL-database: " + QString::number(levels.DbVersion));
  LblDbSql->setText("Versie KVL-database: " + QString::number(levels.UpdateLevel));
  LblEXE->setText("Versie KVL.EXE: " + QString::number(levels.ExeVersion));
  LblUSql->setText("Versie uXXXX.sql: " + QString::number(levels.HighestUpdate));
  BtnUpdate->setEnabled(update_enabled);
}

void TFrmHervonder::WorkBegin(int64_t total) {
  work_start_ = std::chrono::steady_clock::now();
  gauge_max_ = total;
  // The gauge counts KiB: a total of 5000000 bytes gives 5000000 / 1024 + 1 = 4883, capped at
  // INT_MAX; a total of 0 or less leaves the old maximum.
  if (total > 0) Gauge1->setMaximum(static_cast<int>(std::min<int64_t>(total / 1024 + 1, INT_MAX)));
}

void TFrmHervonder::Work(int64_t count) {
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - work_start_).count();
  // Speed is in KiB per second. For example, with a total of 5000000 and 1024000 bytes read after
  // 10 s, speed is 100, and left is (3976000 / 1024 / 100) truncated to 38, plus 1, so 39 s, shown
  // as "00:00:39".
  double speed = seconds > 0 ? static_cast<double>(count) / 1024 / seconds : 0;
  QString remaining;
  if (speed > 0 && gauge_max_ > 0) {
    int64_t left = static_cast<int64_t>((gauge_max_ - count) / 1024.0 / speed) + 1;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(left / 3600),
                  static_cast<long long>(left / 60 % 60), static_cast<long long>(left % 60));
    remaining = QString(" Resterende tijd ") + text;
  }
  // The decimal point becomes a comma, as in "100,00 KB/s".
  QString rate = " Download snelheid " + QString::number(speed, 'f', 2).replace('.', ',') + " KB/s";
  StatusBar1Panel[0]->setText(rate);
  StatusBar1Panel[1]->setText(remaining);
  StsBarZarAdodePanel[1]->setText(rate + remaining);
  // Capped at the maximum, since the count can exceed a total that was reported too small.
  Gauge1->setValue(static_cast<int>(std::min<int64_t>(count / 1024, Gauge1->maximum())));
  ProcessMessages();
}

void TFrmHervonder::WorkEnd() {
  // Resetting the gauge leaves it empty for the next download.
  StatusBar1Panel[1]->setText("Downloaden is voltooid.");
  Gauge1->setValue(0);
}

void TFrmHervonder::ShowUpdatePage() {
  PgCtrlUpdate->setCurrentWidget(TsUpdate);
}

void TFrmHervonder::CloseRequested() {
  // During work the close is left to RunWork; otherwise the zero timer closes the form from the
  // event loop, after the caller has returned.
  if (work_ != wkNone) {
    close_pending_ = true;
    return;
  }
  QTimer::singleShot(0, this, &QWidget::close);
}
