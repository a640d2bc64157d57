// The about box TAboutDbExplorer: the name of the window that owns it, the program's icon and
// its version. It frees itself when it closes.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutDbExplorer : public QDialog {
 public:
  // `owner`'s caption, when `owner` is a window, names the product.
  explicit TAboutDbExplorer(QWidget* owner);

  QLabel* ProductName;  // design text "%s": the product's name
  QLabel* Version;      // "Version 4.00"
  QPushButton* OKBtn;
};
