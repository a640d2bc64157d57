// The dialog "New Database Alias" (TNewAliasForm): asks for the engine driver of a new database
// alias; the caller reads DriverList's text after OK.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

class TNewAliasForm : public QDialog {
 public:
  explicit TNewAliasForm(QWidget* parent);

  QComboBox* DriverList;  // the engine's driver names, a drop-down list
  QPushButton* HelpBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  // Fills DriverList with the session's driver names and selects the first.
  void showEvent(QShowEvent* event) override;
};
