// The packer window on the offscreen platform: its parts, packing a file and a folder,
// unpacking, the file dialog and the error boxes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/ZLIBArchive.h"
#include "packer/Krimpelt.h"
#include "packer/WorkFolder.h"
#include "platform/Settings.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace zlbtest {
namespace {

namespace fs = std::filesystem;

// Answers the next modal box (or dialog) with Handler as soon as it shows, until the returned
// timer is gone.
std::unique_ptr<QTimer> WhenModalShows(std::function<void(QWidget*)> Handler) {
  // Polls every 5 ms rather than waiting for a signal, because the click that opens the box blocks
  // inside the box's own event loop, and only a timer that is already running gets to fire there.
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(5);
  QTimer* raw = timer.get();
  // The timer is stopped before Handler runs, so each timer answers exactly one modal. A second
  // box in the same click would stay open. Capturing raw is sound because the connection dies with
  // the timer.
  QObject::connect(raw, &QTimer::timeout, [raw, Handler] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      raw->stop();
      Handler(modal);
    }
  });
  timer->start();
  return timer;
}

// The next widget after From that Tab moves to.
QWidget* NextTabStop(QWidget* From) {
  // Walks the focus chain, skipping widgets without Tab focus. If no other widget takes Tab, the
  // loop ends back at From and returns it.
  QWidget* next = From->nextInFocusChain();
  while (next != From && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  return next;
}

class Krimpel : public ZlbTest {
 protected:
  // The XDG variables are set before the window is built, so its settings and its work folder fall
  // inside the test's own folder. The folder test checks this through share/KvlAdmin/Temp.
  void SetUp() override {
    ZlbTest::SetUp();
    setenv("XDG_CONFIG_HOME", PathOf("config").c_str(), 1);
    setenv("XDG_DATA_HOME", PathOf("share").c_str(), 1);
    window_ = std::make_unique<TFrmKrimpelt>();
    window_->show();
  }
  void TearDown() override {
    // The window is destroyed before the variables are cleared, so anything it does on teardown
    // still sees the test's paths.
    window_.reset();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    ZlbTest::TearDown();
  }

  // Clicks a button and returns the texts of the error boxes it showed.
  std::vector<QString> Click(QAbstractButton* Button) {
    std::vector<QString> boxes;
    // Only message boxes are answered. Each must be a critical box with a lone OK button. A click
    // that shows no box returns an empty list, which the tests use to mean success.
    std::function<void(QWidget*)> answer = [&](QWidget* Modal) {
      if (auto* box = qobject_cast<QMessageBox*>(Modal)) {
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        boxes.push_back(box->text());
        box->accept();
      }
    };
    // The watcher must outlive the click. It is destroyed on return, so it cannot answer a box
    // raised by a later click.
    const auto watch = WhenModalShows(answer);
    QTest::mouseClick(Button, Qt::LeftButton);
    return boxes;
  }

  // Opens the archive fresh and joins each entry's path text and name text, in archive order.
  std::vector<std::string> Names(const std::string& Archive) {
    TZLBArchive zlb;
    zlb.OpenArchive(Archive);
    std::vector<std::string> names;
    for (int i = 0; i < zlb.FileCount(); ++i) {
      TZLBFileEntry entry;
      zlb.GetFileInfo(i, entry);
      names.push_back(entry.PathText() + entry.NameText());
    }
    return names;
  }

  std::unique_ptr<TFrmKrimpelt> window_;
};

TEST_F(Krimpel, WindowHasItsPartsInPlace) {
  TFrmKrimpelt& w = *window_;
  EXPECT_EQ(w.objectName(), "FrmKrimpelt");
  EXPECT_EQ(w.windowTitle(), "Krimpel");
  EXPECT_EQ(w.size(), QSize(502, 216));
  EXPECT_EQ(w.font().family(), "MS Sans Serif");
  EXPECT_EQ(w.font().pointSize(), 8);
  const struct {
    const char* name;
    QRect place;
  } parts[] = {
      {"Edit1", {84, 12, 369, 21}},    {"SpeedButton1", {455, 12, 23, 22}},
      {"Gauge1", {10, 44, 469, 27}},   {"Edit2", {160, 84, 261, 21}},
      {"Button1", {142, 142, 75, 25}}, {"Button2", {270, 142, 75, 25}},
  };
  // ASSERT stops at the first missing widget, so its geometry is never read through a null
  // pointer.
  for (const auto& part : parts) {
    auto* widget = w.findChild<QWidget*>(part.name);
    ASSERT_NE(widget, nullptr) << part.name;
    EXPECT_EQ(widget->geometry(), part.place) << part.name;
  }
  EXPECT_EQ(w.findChild<QLabel*>("Label2")->text(), "Bronbestand:");
  EXPECT_EQ(w.findChild<QLabel*>("Label2")->pos(), QPoint(10, 16));
  EXPECT_EQ(w.findChild<QLabel*>("Label1")->text(), "Bestandnaam:");
  EXPECT_EQ(w.findChild<QLabel*>("Label1")->pos(), QPoint(16, 88));
  EXPECT_EQ(w.findChild<QPushButton*>("Button1")->text(), "PAK IN");
  EXPECT_EQ(w.findChild<QPushButton*>("Button2")->text(), "PAK UIT");
  EXPECT_EQ(w.findChild<QToolButton*>("SpeedButton1")->text(), "...");
  EXPECT_NE(w.findChild<QFileDialog*>("OpenDialog1"), nullptr);
  // The gauge starts at zero. Its Highlight colour is the colour of the filled part.
  EXPECT_EQ(w.Gauge1->value(), 0);
  EXPECT_EQ(w.Gauge1->palette().color(QPalette::Highlight), QColor(Qt::blue));
  // These are the archive object's defaults: maximum compression, CRC checking on, and no paths
  // when saving or extracting.
  EXPECT_EQ(w.ZLB1.CompressionLevel, fcMaximum);
  EXPECT_TRUE(w.ZLB1.CheckCRC);
  EXPECT_FALSE(w.ZLB1.SavePaths);
  EXPECT_FALSE(w.ZLB1.ExtractWithPath);
  // Tab order: Button1, Button2, Edit1, Edit2.
  EXPECT_EQ(NextTabStop(w.Button1), w.Button2);
  EXPECT_EQ(NextTabStop(w.Button2), w.Edit1);
  EXPECT_EQ(NextTabStop(w.Edit1), w.Edit2);
  EXPECT_EQ(NextTabStop(w.Edit2), w.Button1);
}

// The archive name is the file's stem in lower case plus .zlb, in the file's own folder:
// Data/Update.SQL gives Data/update.zlb.
TEST_F(Krimpel, PacksOneFileIntoALowerCaseArchiveBesideIt) {
  WriteFile(PathOf("Data/Update.SQL"), TextBytes(50000));
  window_->Edit1->setText(QString::fromStdString(PathOf("Data/Update.SQL")));
  int highest = 0;
  QObject::connect(window_->Gauge1, &QProgressBar::valueChanged,
                   [&](int Value) { highest = std::max(highest, Value); });
  EXPECT_TRUE(Click(window_->Button1).empty());
  const std::string archive = PathOf("Data/update.zlb");
  ASSERT_TRUE(fs::exists(archive));
  EXPECT_EQ(Names(archive), std::vector<std::string>{"Update.SQL"});
  // An empty ArchiveName shows the window closes the archive once packing is done.
  EXPECT_EQ(window_->ZLB1.ArchiveName(), "");
  EXPECT_GT(highest, 0);

  TZLBArchive zlb;
  zlb.OpenArchive(archive);
  TZLBFileEntry entry;
  zlb.GetFileInfo(0, entry);
  EXPECT_EQ(entry.Level, fcMaximum);

  // Packing it again fails until the archive is deleted.
  EXPECT_EQ(Click(window_->Button1), std::vector<QString>{"File already exists"});
  EXPECT_TRUE(window_->Button1->isEnabled());
  fs::remove(archive);
  EXPECT_TRUE(Click(window_->Button1).empty());
  EXPECT_TRUE(fs::exists(archive));
}

// The name is cut at the first dot, so Report.Final.txt gives report. The folder listing shows
// that nothing else is left behind.
TEST_F(Krimpel, ArchiveNameIsCutInTheFilesOwnName) {
  WriteFile(PathOf("My.Files/Report.Final.txt"), "report");
  window_->Edit1->setText(QString::fromStdString(PathOf("My.Files/Report.Final.txt")));
  EXPECT_TRUE(Click(window_->Button1).empty());
  EXPECT_TRUE(fs::exists(PathOf("My.Files/report.zlb")));
  EXPECT_EQ(ListFolder(PathOf("My.Files")),
            (std::vector<std::string>{"Report.Final.txt", "report.zlb"}));
}

// Only the .sql, .DAT and .log files directly in the folder are packed, listed by name. d.txt,
// sub/e.sql and the old Pakket.zlb are left out, and the old archive is replaced without an error
// box.
TEST_F(Krimpel, PacksTheDataFilesOfAFolderAndCleansTheWorkFolder) {
  WriteFile(PathOf("pak/b.sql"), "b");
  WriteFile(PathOf("pak/A.DAT"), "a");
  WriteFile(PathOf("pak/c.log"), "c");
  WriteFile(PathOf("pak/d.txt"), "d");
  WriteFile(PathOf("pak/sub/e.sql"), "e");
  WriteFile(PathOf("pak/Pakket.zlb"), "an old archive of that name");
  const std::string work = DefaultKrimpelWorkFolder();
  EXPECT_EQ(work, PathOf("share/KvlAdmin/Temp"));
  WriteFile(work + "/d.txt", "work copy");
  WriteFile(work + "/b.sql", "work copy");
  WriteFile(work + "/keep.me", "not from the folder");

  window_->Edit1->setText(QString::fromStdString(PathOf("pak")));
  window_->Edit2->setText("Pakket");
  EXPECT_TRUE(Click(window_->Button1).empty());
  EXPECT_EQ(Names(PathOf("pak/Pakket.zlb")), (std::vector<std::string>{"A.DAT", "b.sql", "c.log"}));
  // Work copies that share a name with a file in the folder are deleted, d.txt included, even
  // though it was not packed. keep.me matches nothing and stays.
  EXPECT_EQ(ListFolder(work), std::vector<std::string>{"keep.me"});
  // Five files in the folder (the new archive among them): the gauge ends full at 5.
  EXPECT_EQ(window_->Gauge1->maximum(), 5);
  EXPECT_EQ(window_->Gauge1->value(), 5);

  // A work folder left empty is removed; the setting chooses the folder.
  const std::string other = PathOf("elsewhere/Temp");
  // The setting is written through the settings store under XDG_CONFIG_HOME and read on the next
  // click. Pakket.zlb already exists here and is replaced again.
  TRegIniFile("Software\\Kavelon\\Krimpel").WriteString("Settings", "WorkFolder", other);
  WriteFile(other + "/c.log", "work copy");
  EXPECT_TRUE(Click(window_->Button1).empty());
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(window_->Gauge1->maximum(), 5);
}

TEST_F(Krimpel, ErrorBoxesForMissingNames) {
  // A folder needs an archive name from Edit2. With Edit2 empty, the check fires before anything
  // is written, so the folder stays empty.
  fs::create_directories(PathOf("folder"));
  window_->Edit1->setText(QString::fromStdString(PathOf("folder")));
  EXPECT_EQ(Click(window_->Button1),
            std::vector<QString>{"Vul een bestandnaam in bij het inpakken van een map."});
  EXPECT_TRUE(ListFolder(PathOf("folder")).empty());

  window_->Edit1->setText(QString::fromStdString(PathOf("nothing")));
  EXPECT_EQ(Click(window_->Button1), std::vector<QString>{"Bestand of map bestaat niet."});
  // Unpacking a path that does not exist shows no box at all.
  EXPECT_TRUE(Click(window_->Button2).empty());
}

TEST_F(Krimpel, UnpacksNextToTheArchiveOverwritingFiles) {
  WriteFile(PathOf("src/one.txt"), TextBytes(30000));
  WriteFile(PathOf("src/two.dat"), "two");
  fs::create_directories(PathOf("drop"));
  {
    TZLBArchive zlb;
    zlb.SavePaths = true;
    zlb.CreateArchive(PathOf("drop/pkg.zlb"));
    std::vector<std::string> list = {PathOf("src/one.txt"), PathOf("src/two.dat")};
    zlb.AddFiles(list);
  }
  // The old two.dat proves that extracting overwrites without asking.
  WriteFile(PathOf("drop/two.dat"), "old");
  ASSERT_EQ(Names(PathOf("drop/pkg.zlb")).size(), 2u);
  window_->Edit1->setText(QString::fromStdString(PathOf("drop/pkg.zlb")));
  int highest = 0;
  // Both buttons must be disabled at every gauge step, while the work is running.
  QObject::connect(window_->Gauge1, &QProgressBar::valueChanged, [&](int Value) {
    highest = std::max(highest, Value);
    EXPECT_FALSE(window_->Button1->isEnabled());
    EXPECT_FALSE(window_->Button2->isEnabled());
  });
  EXPECT_TRUE(Click(window_->Button2).empty());
  EXPECT_EQ(ReadFile(PathOf("drop/one.txt")), TextBytes(30000));
  EXPECT_EQ(ReadFile(PathOf("drop/two.dat")), "two");
  // Unpacking drives the gauge to 100, unlike packing, where the folder test's gauge runs from 0
  // to the number of files.
  EXPECT_EQ(highest, 100);
  // Unlike packing, the archive stays open after unpacking, and Button2 is enabled again
  // afterwards.
  EXPECT_EQ(window_->ZLB1.ArchiveName(), PathOf("drop/pkg.zlb"));  // stays open
  EXPECT_TRUE(window_->Button2->isEnabled());
}

TEST_F(Krimpel, UnpackingADamagedArchiveShowsTheError) {
  RawArchive raw;
  raw.Add("x.txt", "", "some data", false);
  std::string bytes = raw.Bytes();
  // FixArchiveCRC follows the first flip, so the error names the file at index 0. The second flip
  // is written without it, and the message changes to one about the whole archive.
  bytes[0] ^= 1;
  FixArchiveCRC(bytes);
  WriteFile(PathOf("bad.zlb"), bytes);
  window_->Edit1->setText(QString::fromStdString(PathOf("bad.zlb")));
  EXPECT_EQ(Click(window_->Button2), std::vector<QString>{"File (0) is corrupt"});
  bytes[1] ^= 1;
  WriteFile(PathOf("bad.zlb"), bytes);
  EXPECT_EQ(Click(window_->Button2),
            std::vector<QString>{"The archive file appears to be corrupted"});
}

TEST_F(Krimpel, SpeedButtonPicksAFileStartingInTheProgramsFolder) {
  WriteFile(PathOf("pick/me.zlb"), "x");
  QString start;
  // The dialog's start folder is read before a file is picked. accept() then returns the selection
  // to the window, which puts it in Edit1.
  auto watch = WhenModalShows([&](QWidget* Modal) {
    auto* dialog = qobject_cast<QFileDialog*>(Modal);
    ASSERT_NE(dialog, nullptr);
    start = dialog->directory().absolutePath();
    dialog->selectFile(QString::fromStdString(PathOf("pick/me.zlb")));
    static_cast<QDialog*>(dialog)->accept();
  });
  QTest::mouseClick(window_->SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(start, QCoreApplication::applicationDirPath());
  EXPECT_EQ(window_->Edit1->text().toStdString(), PathOf("pick/me.zlb"));

  // Assigning a new watcher destroys the first timer. Rejecting the dialog must leave Edit1 as it
  // was.
  watch = WhenModalShows([](QWidget* Modal) { qobject_cast<QDialog*>(Modal)->reject(); });
  QTest::mouseClick(window_->SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(window_->Edit1->text().toStdString(), PathOf("pick/me.zlb"));
}

}  // namespace
}  // namespace zlbtest

// The application lives for the whole run and goes before the rest of Qt does.
int main(int argc, char** argv) {
  // A platform set by the caller is kept, so a display can still be used. QApplication takes its
  // own arguments out of argv before gtest parses the rest.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
