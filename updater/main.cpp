// hervonder: the updater. Without options it opens its window; the command line's first two
// parameters are the main program's notification endpoints and the third the database alias.
// With --unattended it runs without a window (see Unattended.h); --set-server-address URL
// stores the update server's address in the settings.
#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "updater/Frmhervonder.h"
#include "updater/Hervondersettings.h"
#include "updater/Unattended.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    if (arguments.size() == 2 && arguments[0] == "--set-server-address") {
      THervonderSettings::StoreServerAddress(arguments[1]);
      return 0;
    }
    if (IsUnattended(arguments))
      return RunUnattended(ParseUnattended(arguments), std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "hervonder: " << e.what() << std::endl;
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Hervonder");
  std::unique_ptr<TFrmHervonder> window;
  try {
    window = std::make_unique<TFrmHervonder>(THervonderSettings::Load(), arguments);
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Hervonder", QString::fromStdString(e.what()));
    return 1;
  }
  window->show();
  return app.exec();
}
