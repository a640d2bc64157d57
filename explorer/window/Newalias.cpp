/*
 * A dialog that asks for a database driver name. The constructor puts a fixed drop-down list
 * inside a group box, above a Help, OK and Cancel row. Each time the dialog is shown, the list is
 * refilled from the session's driver names. The caller reads the list's current text after the
 * dialog is accepted.
 */
#include "explorer/window/Newalias.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "explorer/window/Objcmds.h"
#include "platform/StringList.h"
#include "zde/data/Session.h"

TNewAliasForm::TNewAliasForm(QWidget* parent) : QDialog(parent) {
  setObjectName("NewAliasForm");
  setWindowTitle("New Database Alias");
  setProperty("helpContext", 2030);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* column = new QVBoxLayout(this);
  auto* group = new QGroupBox("Database Driver Name", this);
  auto* group_layout = new QVBoxLayout(group);
  DriverList = new QComboBox(group);
  DriverList->setObjectName("DriverList");
  DriverList->setEditable(false);
  DriverList->setMinimumWidth(220);
  group_layout->addWidget(DriverList);
  column->addWidget(group);
  // AddDialogButtons connects Cancel to reject and Help to help context 2030, but it only makes OK
  // the default button, so OK is connected to accept below.
  TDialogButtons buttons = AddDialogButtons(this, column, 2030);
  HelpBtn = buttons.help;
  OKBtn = buttons.ok;
  CancelBtn = buttons.cancel;
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TNewAliasForm::showEvent(QShowEvent* event) {
  TStringList names;
  Session.GetDriverNames(names);
  // The list is cleared before refilling, so showing the dialog again does not add the names
  // twice.
  DriverList->clear();
  for (int i = 0; i < names.Count(); ++i) {
    DriverList->addItem(QString::fromStdString(names[i]));
  }
  // With no drivers the index is -1, so there is no selection and currentText() returns an empty
  // string.
  DriverList->setCurrentIndex(DriverList->count() > 0 ? 0 : -1);
  DriverList->setFocus();
  QDialog::showEvent(event);
}
