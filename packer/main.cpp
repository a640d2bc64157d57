// Krimpel: the packer program. Shows its one window until it is closed.
#include <QApplication>

#include "packer/Krimpelt.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Krimpel");
  TFrmKrimpelt window;
  window.show();
  return QApplication::exec();
}
