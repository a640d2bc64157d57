/*
 * Asks for the new name of Object in a group holding one line edit, above the standard buttons.
 * showEvent formats the caption with the object's name and preselects that name. OKBtnClick closes
 * the dialog only after Object->ValidateName accepts the typed text, and reports a refusal in a
 * plain-text message box.
 */
#include "explorer/window/Saveas.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "explorer/model/Explobj.h"
#include "explorer/window/Objcmds.h"
#include "platform/Format.h"

TSaveAsForm::TSaveAsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SaveAsForm");
  setWindowTitle("Save %s as");
  setProperty("helpContext", 2040);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // The caption is kept with its "%s", so each showing formats it anew rather than an already
  // filled title.
  caption_format_ = windowTitle();
  auto* column = new QVBoxLayout(this);
  auto* group = new QGroupBox("New Name", this);
  auto* group_layout = new QVBoxLayout(group);
  SaveName = new QLineEdit(group);
  SaveName->setObjectName("SaveName");
  SaveName->setMinimumWidth(240);
  group_layout->addWidget(SaveName);
  column->addWidget(group);
  TDialogButtons buttons = AddDialogButtons(this, column, 2040);
  HelpBtn = buttons.help;
  OKBtn = buttons.ok;
  CancelBtn = buttons.cancel;
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  SaveName->setFocus();
}

void TSaveAsForm::showEvent(QShowEvent* event) {
  if (Object) {
    setWindowTitle(
        QString::fromStdString(Format(caption_format_.toStdString(), {TVariant(Object->Name())})));
    SaveName->setText(QString::fromStdString(Object->Name()));
    SaveName->selectAll();
  }
  SaveName->setFocus();
  QDialog::showEvent(event);
}

void TSaveAsForm::OKBtnClick() {
  std::string name = SaveName->text().toStdString();
  try {
    // Without an Object, any name is accepted.
    if (Object) Object->ValidateName(name);
  } catch (const Exception& error) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), QString::fromStdString(error.Message()),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  SaveName->setText(QString::fromStdString(name));
  accept();
}
