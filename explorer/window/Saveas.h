// The dialog "Save %s as" (TSaveAsForm): asks for the name under which the object commands save
// a copy of an object, and checks it with the object's own name rules before it closes.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class TExploreObject;

class TSaveAsForm : public QDialog {
 public:
  explicit TSaveAsForm(QWidget* parent);

  TExploreObject* Object = nullptr;  // the object to save under a new name; set before showing
  QLineEdit* SaveName;               // the new name; valid after OK
  QPushButton* HelpBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The design caption, with "%s" for the object's name.
  const QString& CaptionFormat() const { return caption_format_; }

 protected:
  // The caption names the object; the name starts as the object's.
  void showEvent(QShowEvent* event) override;

 private:
  // Closes with OK once the object accepts the name; a refused name is reported and the dialog
  // stays open.
  void OKBtnClick();

  QString caption_format_;  // the design caption
};
