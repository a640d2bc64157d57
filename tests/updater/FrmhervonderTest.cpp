// The updater window on the offscreen platform: its buttons clicked against the nginx update
// server and an SQLite application database, its boxes answered as a user would. The program
// runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "tests/updater/Harness.h"
#include "tests/updater/VersionFiles.h"
#include "updater/Frmhervonder.h"

namespace {

// Answers every modal box as it shows: questions from `answers` (No when empty), other boxes
// with OK, the file dialog with `file`. The texts of the boxes are kept in order.
class TBoxAnswerer {
 public:
  // Polls every 5 ms. A modal box runs its own event loop, so this timer still fires while the
  // test code is blocked inside a click.
  TBoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(5);
  }
  std::vector<std::string> texts;  // texts of the boxes shown
  std::deque<bool> answers;        // answers to questions
  QString file;                    // the file to choose in a file dialog

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      texts.push_back(box->text().toStdString());
      // A box with a Yes button counts as a question. Answers are used from the front, and an
      // empty deque answers No.
      if (box->standardButtons() & QMessageBox::Yes) {
        bool yes = !answers.empty() && answers.front();
        if (!answers.empty()) answers.pop_front();
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
      } else {
        box->accept();
      }
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      dialog->selectFile(file);
      static_cast<QDialog*>(dialog)->accept();
    }
  }
  QTimer timer_;
};

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t.find(text) != std::string::npos) return true;
  return false;
}

class Frmhervonder : public UpdaterHarness {
 protected:
  void SetUp() override {
    UpdaterHarness::SetUp();
    // The script writes its argument count and first argument to a temporary file and then renames
    // it, so Started never reads a half-written started.txt.
    WriteFileBytes(Installed("start.sh"),
                   "#!/bin/sh\necho \"$#:$1\" > started.tmp\nmv started.tmp started.txt\n");
    ::chmod(Installed("start.sh").c_str(), 0755);
  }
  void TearDown() override {
    // The window is destroyed before the harness tears down what it set up.
    window_.reset();
    UpdaterHarness::TearDown();
  }
  // Opens the window as the main program starts it and lets it show; `main_program` is the
  // file whose version counts and that closing starts.
  void Open(const std::string& main_program = "start.sh") {
    THervonderSettings settings = Settings();
    settings.MainProgram = main_program;
    // Passes "0", "0" and the alias, as the main program does when it starts the updater.
    window_ = std::make_unique<TFrmHervonder>(settings, std::vector<std::string>{"0", "0", alias_});
    window_->show();
    QTest::qWait(50);
  }
  // What the main program was started with, once it ran.
  std::string Started() {
    // Waits up to 200 × 50 ms, about 10 s, for the started script to leave its file.
    for (int i = 0; i < 200 && !FileExists(Installed("started.txt")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return FileExists(Installed("started.txt")) ? ReadFileBytes(Installed("started.txt")) : "";
  }
  void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    // The short wait lets events queued by the click run before the test checks the results.
    QTest::qWait(20);
  }

  // Declared before window_, so it is destroyed after it and can still answer boxes while the
  // window is being destroyed.
  TBoxAnswerer boxes_;
  std::unique_ptr<TFrmHervonder> window_;
};

}  // namespace

TEST_P(Frmhervonder, DownloadThenUpdateThenTheMainProgramStarts) {
  // The program carries version 101 while the database is at 100, so both a file download and the
  // SQL step are due.
  WriteElfWithVersion(Installed("Kvl.exe"), VersionLines(101, "3.0.0.1"));
  Serve("supports/whatsnewGeheim42.kvl", "[KVL101]\na.txt=2\n[SQL101]\nVERSIE=101\n");
  ServeArchive("supports/kvl101/a.zlb", {{"a.txt", std::string(200000, 'a')}});
  ServeArchive("supports/101.zlb", {{"101.SQL", "UPDATE SYSPROPS SET VERSIENUMMER = 101\n;\n"}});
  Open("Kvl.exe");
  EXPECT_EQ(window_->windowTitle(), "Automatisch updaten");
  EXPECT_EQ(window_->LblDB->text(), "Versie KVL-database: 100");
  EXPECT_EQ(window_->LblEXE->text(), "Versie KVL.EXE: 101");
  EXPECT_EQ(window_->StsBarZarAdodePanel[0]->text(), "Version 136.46");
  EXPECT_TRUE(window_->BtnUpdate->isEnabled());

  Click(window_->BtnDownload);
  QString log = window_->Memo1->toPlainText();
  // The log masks the name of the whatsnew file as whatsnew****.kvl.
  EXPECT_TRUE(log.contains("Downloaded: whatsnew****.kvl")) << log.toStdString();
  EXPECT_TRUE(log.contains("Download a.zlb")) << log.toStdString();
  EXPECT_EQ(ReadFileBytes(Installed("a.txt")).size(), 200000u);
  EXPECT_TRUE(Has(boxes_.texts, "a.txt 2 2"));
  EXPECT_TRUE(Has(boxes_.texts, "Download is voltooid, start update indien nodig."));
  EXPECT_EQ(window_->PgCtrlUpdate->currentWidget(), window_->TsUpdate);
  EXPECT_EQ(window_->StatusBar1Panel[1]->text(), "Downloaden is voltooid.");
  EXPECT_TRUE(window_->BtnDownload->isEnabled());

  // The update asks one question; Yes lets it run the SQL step.
  boxes_.answers = {true};
  Click(window_->BtnUpdate);
  EXPECT_TRUE(Has(boxes_.texts, "Conversie succesvol beëindigd"));
  EXPECT_EQ(window_->LblVersie->text(), "101");
  EXPECT_EQ(Scalar("SELECT VERSIENUMMER FROM SYSPROPS"), "101");
  QTest::qWait(50);
  EXPECT_FALSE(window_->isVisible());
  // This Kvl.exe carries a version block but is no program: closing says it cannot start it.
  EXPECT_EQ(boxes_.texts.back(), "Kan Kavelon niet starten.");
  // WeHave.kvl keeps the versions of the files that were downloaded.
  EXPECT_EQ(ReadFileBytes(Installed("WeHave.kvl")), "a.txt=2\n");
}

// Closing while the second of two archives comes in slowly: the question to stop, then both old
// files stay, the commands after the downloads do not run, and the main program starts once the
// work has ended.
TEST_P(Frmhervonder, ClosingDuringADownloadAsksToStopAndStartsTheMainProgramAfterTheWork) {
  WriteFileBytes(Installed("a.txt"), "old");
  WriteFileBytes(Installed("b.txt"), "old b");
  WriteFileBytes(Installed("later.sh"), "#!/bin/sh\ntouch later.txt\n");
  ::chmod(Installed("later.sh").c_str(), 0755);
  // The seeded generator gives the same 1 MiB of random bytes on each run. Random bytes do not
  // compress, so the archive stays large and its download lasts long enough to be interrupted.
  std::mt19937 random(29);
  std::string noise(1 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  Serve("slow/supports/whatsnewGeheim42.kvl",
        "[KVL100]\nb.txt=t1\na.txt=t1\n[CMD100]\nexec$later.sh\n");
  ServeArchive("slow/supports/kvl100/b.zlb", {{"b.txt", "new b"}});
  ServeArchive("slow/supports/kvl100/a.zlb", {{"a.txt", noise}});
  // All later requests go under slow/, where the files above were served.
  address_ += "/slow";
  Open();
  bool closed_during_download = false;
  bool visible_after_close = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // Closes once, and only after the gauge has moved, so the close falls inside the download.
    if (closed_during_download || window_->Gauge1->value() == 0) return;
    closed_during_download = true;
    window_->close();
    // Read right after close(): the window must stay visible while the stop question and the
    // ongoing work are handled.
    visible_after_close = window_->isVisible();
  });
  closer.start(5);
  boxes_.answers = {true};
  Click(window_->BtnDownload);
  closer.stop();

  ASSERT_TRUE(closed_during_download);
  EXPECT_TRUE(visible_after_close);
  EXPECT_TRUE(Has(boxes_.texts, "Het ophalen is nog bezig. Wilt u het stoppen?"));
  EXPECT_TRUE(window_->Memo1->toPlainText().contains("gestopt"))
      << window_->Memo1->toPlainText().toStdString();
  QTest::qWait(50);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(Started(), "1:" + alias_ + "\n");
  EXPECT_TRUE(ReadFileBytes(Installed("a.txt")) == "old");
  EXPECT_EQ(ReadFileBytes(Installed("b.txt")), "old b");
  EXPECT_FALSE(FileExists(Installed("later.txt")));
  EXPECT_FALSE(FileExists(Installed("a.zlb")));
  EXPECT_FALSE(FileExists(Installed("b.zlb")));
  EXPECT_FALSE(FileExists(Installed("WeHave.kvl")));
  // No partial-download file may be left behind in the install folder.
  for (const auto& entry : std::filesystem::directory_iterator(install_))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".hervonder-part-"));
}

// Answering No to the stop question lets the download go on and keeps the window open.
TEST_P(Frmhervonder, ClosingDuringADownloadAndAnsweringNoFinishesTheDownload) {
  WriteFileBytes(Installed("a.txt"), "old");
  Serve("slow/supports/whatsnewGeheim42.kvl", "[KVL100]\na.txt=t1\n");
  ServeArchive("slow/supports/kvl100/a.zlb", {{"a.txt", std::string(100000, 'n')}});
  address_ += "/slow";
  Open();
  bool closed_during_download = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // Waits for the speed text, which appears once bytes are arriving.
    if (closed_during_download || window_->StatusBar1Panel[0]->text().isEmpty()) return;
    closed_during_download = true;
    window_->close();
  });
  closer.start(5);
  // No to the stop question lets the download go on to the end.
  boxes_.answers = {false};
  Click(window_->BtnDownload);
  closer.stop();
  ASSERT_TRUE(closed_during_download);
  EXPECT_TRUE(Has(boxes_.texts, "Het ophalen is nog bezig. Wilt u het stoppen?"));
  EXPECT_TRUE(ReadFileBytes(Installed("a.txt")) == std::string(100000, 'n'));
  EXPECT_TRUE(Has(boxes_.texts, "Hervonder is voltooid."));
}

TEST_P(Frmhervonder, TheServiceCodeGuardsClosingWhileItsFieldIsShown) {
  Open();
  // The double click shows the service-code field, and a wrong code then blocks closing with a
  // single box.
  QTest::mouseDClick(window_->Panel1, Qt::LeftButton);
  EXPECT_TRUE(window_->EdPassword->isVisible());
  window_->EdPassword->setText("12");
  Click(window_->BtnClose);
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{"Wachtwoord is niet correct"});
  EXPECT_TRUE(window_->isVisible());
  // The service code for the current moment is accepted, so closing goes ahead and records
  // DHERVONDER_SPP.
  window_->EdPassword->setText(QString::number(TFrmHervonder::ServiceCode(Now())));
  Click(window_->BtnClose);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_NE(Scalar("SELECT DHERVONDER_SPP FROM SYSPROPS"), "");
  EXPECT_EQ(Started(), "1:" + alias_ + "\n");
}

TEST_P(Frmhervonder, AFailingServerAsksToRetryAndEndsWithTheErrorBox) {
  Open();
  // Nothing is served, so the download fails. Yes retries once and No then gives up, which gives
  // three boxes: the question twice and then the error naming HTTP 404.
  boxes_.answers = {true, false};
  Click(window_->BtnDownload);
  ASSERT_EQ(boxes_.texts.size(), 3u);
  EXPECT_EQ(boxes_.texts[0], "Website is niet beschikbaar, wilt u het opnieuw proberen?");
  EXPECT_EQ(boxes_.texts[1], boxes_.texts[0]);
  EXPECT_NE(boxes_.texts[2].find("HTTP 404"), std::string::npos);
  EXPECT_TRUE(window_->BtnDownload->isEnabled());
  EXPECT_TRUE(window_->isVisible());
}

TEST_P(Frmhervonder, NewUpdaterIsFetchedAndTheWindowCloses) {
  Serve("public/hervonder2.exe", "new updater");
  Open();
  boxes_.answers = {true};
  Click(window_->BtnNewAU);
  // The fetch starts with a question, and the window closes once the new updater is saved.
  EXPECT_EQ(boxes_.texts[0], "Nieuwe hervonder ophalen?");
  EXPECT_TRUE(Has(boxes_.texts, "vanwege een interne update"));
  EXPECT_EQ(ReadFileBytes(Installed("hervonder2.exe")), "new updater");
  QTest::qWait(50);
  EXPECT_FALSE(window_->isVisible());
}

TEST_P(Frmhervonder, AOneOffScriptRunsAfterTheServiceCodeAndTheBackupQuestion) {
  WriteFileBytes(Installed("em_fix.sql"), "INSERT INTO LOG_TEST VALUES (9, 'eenmalig')\n;\n");
  Open();
  // The double click on LblDbSql works on the update tab and shows the load button and the code
  // field.
  window_->PgCtrlUpdate->setCurrentWidget(window_->TsUpdate);
  QTest::mouseDClick(window_->LblDbSql, Qt::LeftButton);
  EXPECT_TRUE(window_->SpdBtnLoad->isVisible());
  EXPECT_TRUE(window_->EdPwd->isVisible());
  window_->EdPwd->setText(QString::number(TFrmHervonder::ServiceCode(Now())));
  boxes_.file = QString::fromStdString(Installed("em_fix.sql"));
  // The answer goes to the backup question asked before the script runs.
  boxes_.answers = {true};
  Click(window_->SpdBtnLoad);
  EXPECT_TRUE(Has(boxes_.texts, "Script succesvol beëindigd"));
  EXPECT_EQ(Scalar("SELECT NOTE FROM LOG_TEST WHERE N = 9"), "eenmalig");
  EXPECT_TRUE(window_->BtnClose2->isEnabled());
}

// The names the one-off dialog offers in its folder, once it has read the folder.
std::set<std::string> OfferedNames(QFileDialog& dialog) {
  // The model fills the folder in the background, so this polls up to 100 × 20 ms until two reads
  // in a row match and are not empty.
  dialog.show();
  auto* view = dialog.findChild<QListView*>("listView");
  std::set<std::string> names;
  if (!view) return names;
  for (int i = 0; i < 100; ++i) {
    QTest::qWait(20);
    QAbstractItemModel* model = view->model();
    std::set<std::string> now;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
      QModelIndex index = model->index(row, 0, view->rootIndex());
      // Names the filter rejects may still be listed but disabled, so only enabled entries count
      // as offered.
      if (model->flags(index) & Qt::ItemIsEnabled)
        now.insert(index.data().toString().toStdString());
    }
    if (!now.empty() && now == names) break;
    names = now;
  }
  dialog.hide();
  return names;
}

TEST_P(Frmhervonder, TheOneOffDialogOffersEmScriptsWhateverTheCaseOfTheirNames) {
  for (const char* name : {"em_lower.sql", "EM_UPPER.SQL", "Em_Mixed.Sql", "other.sql", "em.txt"})
    WriteFileBytes(Installed(name), "SELECT 1\n;\n");
  Open();
  // Expects only em_*.sql names, in any case, to be offered; other extensions and other prefixes
  // are left out.
  std::set<std::string> offered = OfferedNames(*window_->OpenDialog1);
  for (const char* name : {"em_lower.sql", "EM_UPPER.SQL", "Em_Mixed.Sql"})
    EXPECT_EQ(offered.count(name), 1u) << name;
  for (const char* name : {"other.sql", "em.txt"}) EXPECT_EQ(offered.count(name), 0u) << name;
}

// The form asks for "MS Sans Serif" 8 pt, which Qt's font substitution maps to a sans family
// that this system has.
TEST_P(Frmhervonder, TheFormAsksForMsSansSerifThatASansFamilyStandsInFor) {
  Open();
  EXPECT_EQ(window_->font().family(), "MS Sans Serif");
  EXPECT_EQ(window_->font().pointSize(), 8);
  EXPECT_EQ(window_->BtnDownload->font().family(), "MS Sans Serif");
  const QStringList substitutes = QFont::substitutes("MS Sans Serif");
  EXPECT_TRUE(substitutes.contains("DejaVu Sans", Qt::CaseInsensitive))
      << substitutes.join(", ").toStdString();
  const QString used = QFontInfo(window_->font()).family();
  EXPECT_TRUE(substitutes.contains(used, Qt::CaseInsensitive)) << used.toStdString();
}

TEST_P(Frmhervonder, AnAliasThatCannotBeOpenedIsNamedBeforeTheDefaultIsTried) {
  // Opening the unknown alias throws, but only after a box has named it.
  EXPECT_ANY_THROW(TFrmHervonder(Settings(), {"0", "0", "NO_SUCH_ALIAS"}));
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{"Changing: NO_SUCH_ALIAS"});
}

TEST_P(Frmhervonder, ProgressShowsSpeedAndRemainingTimeOnlyWhenTheTotalIsKnown) {
  Open();
  // 10 KiB of a 1000 KiB total after 20 ms: the speed, the remaining time and a gauge value of 10
  // are expected.
  window_->WorkBegin(1000 * 1024);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  window_->Work(10 * 1024);
  QString speed = window_->StatusBar1Panel[0]->text();
  EXPECT_TRUE(speed.startsWith(" Download snelheid ")) << speed.toStdString();
  EXPECT_TRUE(speed.endsWith(" KB/s")) << speed.toStdString();
  EXPECT_TRUE(window_->StatusBar1Panel[1]->text().startsWith(" Resterende tijd "));
  EXPECT_EQ(window_->Gauge1->value(), 10);
  window_->WorkEnd();
  EXPECT_EQ(window_->StatusBar1Panel[1]->text(), "Downloaden is voltooid.");
  EXPECT_EQ(window_->Gauge1->value(), 0);
  // With a total of 0 the remaining time cannot be known, so its panel stays empty.
  window_->WorkBegin(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  window_->Work(10 * 1024);
  EXPECT_EQ(window_->StatusBar1Panel[1]->text(), "");
}

// The suite runs once, with "SQLITE" as its only parameter and the name Sqlite.
INSTANTIATE_TEST_SUITE_P(Sqlite, Frmhervonder, testing::Values("SQLITE"),
                         [](const auto&) { return std::string("Sqlite"); });

int main(int argc, char** argv) {
  // Must be set before QApplication is built, because the platform is chosen when it is built.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
