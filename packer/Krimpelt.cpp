/*
 * Runs the packer window. Both packing and unpacking go through RunOperation, which sets busy_ and
 * disables the three buttons while the archive object ZLB1 works, then turns any std::exception
 * into an error box. ZLB1 reports progress through ZLB1Progress, which moves the gauge and
 * processes pending events, so the window keeps redrawing and taking clicks during long work.
 * Packing a folder archives its data files in sorted order, then removes files with the same names
 * from the work folder.
 */
#include "packer/Krimpelt.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "archive/ZLBPaths.h"
#include "packer/WorkFolder.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;

namespace {

// "*.dat;*.sql;*.log", matched without regard to case as on the system the archives come from.
bool IsDataFile(const std::string& name) {
  const std::string lower = zlbpath::LowerAZ(name);
  for (const char* extension : {".dat", ".sql", ".log"}) {
    // The name is compared after LowerAZ, so "REPORT.SQL" matches ".sql"; a bare ".log" is four
    // characters and matches too.
    if (lower.size() >= 4 && lower.ends_with(extension)) return true;
  }
  return false;
}

// The names of the ordinary files of Folder, sorted alphabetically without regard to case.
std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be read gives an empty list instead of an exception, and an entry whose
  // type cannot be read is skipped.
  for (const auto& item : fs::directory_iterator(folder, error)) {
    if (item.is_regular_file(error)) names.push_back(item.path().filename().string());
  }
  // Names that are equal after LowerAZ are ordered by their exact bytes, so the order is fixed:
  // "B.sql", "a.log" and "A.log" sort as "A.log", "a.log", "B.sql".
  std::sort(names.begin(), names.end(), [](const std::string& left, const std::string& right) {
    const std::string a = zlbpath::LowerAZ(left), b = zlbpath::LowerAZ(right);
    return a != b ? a < b : left < right;
  });
  return names;
}

// The archive for one file: its own name up to the first ".", lower-cased, with ".zlb", in the
// file's folder ("/data/My.Files/Report.txt" gives "/data/My.Files/report.zlb").
std::string ArchiveNameFor(const std::string& file_name) {
  const std::string own = zlbpath::FileNamePart(file_name);
  // A name without a dot keeps its whole stem, and ".hidden" gives an empty stem, so the result is
  // just ".zlb" in that folder.
  return zlbpath::FolderPart(file_name) + zlbpath::LowerAZ(own.substr(0, own.find('.'))) + ".zlb";
}

}  // namespace

TFrmKrimpelt::TFrmKrimpelt(QWidget* parent) : QWidget(parent) {
  setObjectName("FrmKrimpelt");
  setWindowTitle("Krimpel");
  setFont(QFont("MS Sans Serif", 8));
  resize(502, 216);

  Label2 = new QLabel("Bronbestand:", this);
  Label2->setObjectName("Label2");
  Label2->move(10, 16);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(84, 12, 369, 21);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setText("...");
  SpeedButton1->setGeometry(455, 12, 23, 22);
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName("Gauge1");
  Gauge1->setGeometry(10, 44, 469, 27);
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  QPalette gauge = Gauge1->palette();
  gauge.setColor(QPalette::Highlight, Qt::blue);
  Gauge1->setPalette(gauge);
  Label1 = new QLabel("Bestandnaam:", this);
  Label1->setObjectName("Label1");
  Label1->move(16, 88);
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName("Edit2");
  Edit2->setGeometry(160, 84, 261, 21);
  Button1 = new QPushButton("PAK IN", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(142, 142, 75, 25);
  Button2 = new QPushButton("PAK UIT", this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(270, 142, 75, 25);
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Edit1);
  setTabOrder(Edit1, Edit2);
  Button1->setFocus();

  ZLB1.CompressionLevel = fcMaximum;
  ZLB1.CheckCRC = true;
  // ZLB1 holds this callback into the window, and the destructor clears it again.
  ZLB1.OnProgress = [this](const std::string& ps_msg, int percentage) {
    ZLB1Progress(ps_msg, percentage);
  };

  connect(SpeedButton1, &QToolButton::clicked, this, &TFrmKrimpelt::SpeedButton1Click);
  connect(Button1, &QPushButton::clicked, this, &TFrmKrimpelt::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFrmKrimpelt::Button2Click);

  // The window is centred on the primary screen's free area; without a screen it stays where Qt
  // places it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = geometry();
    area.moveCenter(screen->availableGeometry().center());
    move(area.topLeft());
  }
}

TFrmKrimpelt::~TFrmKrimpelt() {
  // ZLB1 is destroyed after this body runs, so clearing the callback first means ZLB1 holds no
  // callback into the window at that point.
  ZLB1.OnProgress = nullptr;
}

void TFrmKrimpelt::SpeedButton1Click() {
  // Clicks processed during an operation can reach this handler, so the dialog is not opened while
  // busy_ is set.
  if (busy_) return;
  OpenDialog1->setDirectory(QCoreApplication::applicationDirPath());
  if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty()) {
    Edit1->setText(OpenDialog1->selectedFiles().first());
  }
}

void TFrmKrimpelt::Button1Click() {
  RunOperation(&TFrmKrimpelt::Pack);
}

void TFrmKrimpelt::Button2Click() {
  RunOperation(&TFrmKrimpelt::Unpack);
}

void TFrmKrimpelt::ZLB1Progress(const std::string& ps_msg, int percentage) {
  (void)ps_msg;
  // CleanWorkFolder can lower the maximum to a file count, so the percentage is capped to keep the
  // value within range.
  Gauge1->setValue(std::min(percentage, Gauge1->maximum()));
  QApplication::processEvents();
}

void TFrmKrimpelt::RunOperation(void (TFrmKrimpelt::*work)()) {
  if (busy_) return;
  busy_ = true;
  Button1->setEnabled(false);
  Button2->setEnabled(false);
  SpeedButton1->setEnabled(false);
  // The maximum is reset because an earlier folder pack may have left it at that folder's file
  // count.
  Gauge1->setMaximum(100);
  QString error;
  try {
    (this->*work)();
  } catch (const std::exception& e) {
    error = QString::fromStdString(e.what());
  }
  Button1->setEnabled(true);
  Button2->setEnabled(true);
  SpeedButton1->setEnabled(true);
  busy_ = false;
  // The error is shown only after busy_ is cleared and the buttons are enabled again.
  if (!error.isEmpty()) ShowError(error);
}

void TFrmKrimpelt::Pack() {
  const std::string source = Edit1->text().toStdString();
  if (FileExists(source)) {
    ZLB1.CreateArchive(ArchiveNameFor(source));
    ZLB1.AddFile(source);
    ZLB1.CloseArchive();
  } else if (DirectoryExists(source)) {
    PackFolder(source);
  } else {
    ShowError("Bestand of map bestaat niet.");
  }
}

void TFrmKrimpelt::PackFolder(const std::string& folder) {
  // A folder's archive takes its name from Edit2, so that field must not be empty.
  if (Edit2->text().isEmpty()) {
    ShowError("Vul een bestandnaam in bij het inpakken van een map.");
    return;
  }
  std::vector<std::string> names = FilesOf(folder);
  std::erase_if(names, [](const std::string& name) { return !IsDataFile(name); });
  // With Edit2 "backup", the archive becomes backup.zlb inside the packed folder itself. Any
  // existing archive of that name is removed first; a failed removal, such as when there is no old
  // archive, is ignored.
  const std::string archive = JoinPath(folder, Edit2->text().toStdString() + ".zlb");
  std::error_code error;
  fs::remove(archive, error);
  QApplication::processEvents();
  ZLB1.CreateArchive(archive);
  QApplication::processEvents();
  std::vector<std::string> list;
  for (const std::string& name : names) list.push_back(JoinPath(folder, name));
  ZLB1.AddFiles(list);
  ZLB1.CloseArchive();
  // The folder is listed again after packing, so the names include the new archive and the files
  // that were not packed.
  CleanWorkFolder(folder);
}

// Removes from the work folder the files named like the files of the packed folder, then the
// work folder itself when that left it empty.
void TFrmKrimpelt::CleanWorkFolder(const std::string& folder) {
  const std::string work = KrimpelWorkFolder();
  const std::vector<std::string> names = FilesOf(folder);
  // The gauge takes one step per name. With 3 names the maximum is 3; an empty folder still gets a
  // maximum of 1.
  Gauge1->setMaximum(std::max<int>(1, static_cast<int>(names.size())));
  Gauge1->setValue(0);
  std::error_code error;
  for (const std::string& name : names) {
    fs::remove(JoinPath(work, name), error);
    Gauge1->setValue(Gauge1->value() + 1);
  }
  QApplication::processEvents();
  fs::remove(work, error);  // only an empty folder is removed
  Gauge1->setValue(std::min(100, Gauge1->maximum()));
}

void TFrmKrimpelt::Unpack() {
  const std::string archive = Edit1->text().toStdString();
  // When the archive file does not exist, nothing happens and no message is shown.
  if (!FileExists(archive)) return;
  ZLB1.OpenArchive(archive);
  // Files are extracted into the folder that holds the archive.
  ZLB1.ExtractFiles(zlbpath::FolderPart(archive));
}

void TFrmKrimpelt::ShowError(const QString& text) {
  QMessageBox::critical(this, "Krimpel", text, QMessageBox::Ok);
}
