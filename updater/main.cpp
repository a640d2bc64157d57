// hervonder: the updater. Without options it opens its window; the command line's first two
// parameters are the main program's notification endpoints and the third the database alias.
// With --unattended it runs without a window (see Unattended.h); --set-server-address URL
// stores the update server's address in the settings. -h or --help prints the usage; a wrong
// command line ends with status 2 before any window opens.
#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "updater/Frmhervonder.h"
#include "updater/Hervondersettings.h"
#include "updater/Unattended.h"

namespace {

constexpr char kUsage[] =
    "Usage: hervonder [WINDOW1 WINDOW2 [ALIAS]]\n"
    "       hervonder --unattended [--alias NAME] [--backup-done]\n"
    "       hervonder --set-server-address URL\n"
    "\n"
    "Brings the installation and its database up to date from the update server.\n"
    "Without --unattended it opens its window; WINDOW1 and WINDOW2 are the main program's\n"
    "notification numbers (0 for none) and ALIAS the database alias.\n"
    "\n"
    "  --unattended               update without a window; log on standard output\n"
    "  --alias NAME               the database alias of an unattended run\n"
    "  --backup-done              a backup of the database was made (unattended run)\n"
    "  --set-server-address URL   store the update server's address in the settings and exit\n"
    "  -h, --help                 show this help and exit\n";

// Refuses an option that the window does not take; positional parameters are the window's.
void CheckWindowArguments(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments)
    if (argument.starts_with("--")) throw kvl::EUsage("unknown argument: " + argument);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = kvl::WithoutQtOptions({argv + 1, argv + argc});
  for (const std::string& argument : arguments) {
    if (argument == "-h" || argument == "--help") {
      std::cout << kUsage;
      return 0;
    }
  }
  try {
    if (!arguments.empty() && arguments[0] == "--set-server-address") {
      if (arguments.size() != 2) throw kvl::EUsage("--set-server-address needs one URL");
      THervonderSettings::StoreServerAddress(arguments[1]);
      return 0;
    }
    if (IsUnattended(arguments)) {
      TUnattendedOptions options;
      try {
        options = ParseUnattended(arguments);
      } catch (const std::invalid_argument& e) {
        throw kvl::EUsage(e.what());
      }
      return RunUnattended(options, std::cout, std::cerr);
    }
    CheckWindowArguments(arguments);
  } catch (const kvl::EUsage& e) {
    std::cerr << "hervonder: " << e.Message() << "\n\n" << kUsage;
    return 2;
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
