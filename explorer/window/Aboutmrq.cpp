/*
 * Builds the about box: a raised panel with the program's icon beside a column holding the
 * product's name and the version, and an OK button below it that accepts the dialog. The owner's
 * window title is the product's name. Format places it both in the caption "About %s" and in the
 * ProductName label's design text.
 */
#include "explorer/window/Aboutmrq.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <string>

#include "platform/Format.h"

TAboutDbExplorer::TAboutDbExplorer(QWidget* owner) : QDialog(owner) {
  setObjectName("AboutDbExplorer");
  setAttribute(Qt::WA_DeleteOnClose);
  // An owner that is no window, or none at all, leaves the product empty, so the caption reads
  // "About " alone.
  std::string product = owner && owner->isWindow() ? owner->windowTitle().toStdString() : "";
  setWindowTitle(QString::fromStdString(Format("About %s", {TVariant(product)})));
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel");
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  auto* panel_layout = new QHBoxLayout(panel);
  auto* icon = new QLabel(panel);
  icon->setObjectName("ProgramIcon");
  QIcon program_icon = QApplication::windowIcon();
  // Without an application icon, the style's computer icon is shown in its place.
  if (program_icon.isNull()) program_icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  icon->setPixmap(program_icon.pixmap(32, 32));
  panel_layout->addWidget(icon);
  auto* texts = new QVBoxLayout();
  ProductName = new QLabel("%s", panel);
  ProductName->setObjectName("ProductName");
  // Plain text keeps a title holding markup from being drawn as rich text.
  ProductName->setTextFormat(Qt::PlainText);
  ProductName->setAlignment(Qt::AlignCenter);
  ProductName->setFixedWidth(220);
  ProductName->setText(
      QString::fromStdString(Format(ProductName->text().toStdString(), {TVariant(product)})));
  Version = new QLabel("Version 4.00", panel);
  Version->setObjectName("Version");
  Version->setAlignment(Qt::AlignCenter);
  texts->addWidget(ProductName);
  texts->addWidget(Version);
  panel_layout->addLayout(texts);
  column->addWidget(panel);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  column->addWidget(OKBtn, 0, Qt::AlignCenter);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}
