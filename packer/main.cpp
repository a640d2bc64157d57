// Krimpel: the packer program. Shows its one window until it is closed. It takes no arguments
// besides Qt's own; -h or --help prints what it does, anything else is refused with status 2.
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "packer/Krimpelt.h"
#include "platform/CommandLine.h"

namespace {

constexpr char kUsage[] =
    "Usage: krimpel\n"
    "\n"
    "Opens the packer window: packs one file or the data files of a folder into a ZLB archive,\n"
    "or unpacks a ZLB archive next to itself. The command line `zlb` does the same without a\n"
    "window.\n"
    "\n"
    "  -h, --help   show this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = kvl::WithoutQtOptions({argv + 1, argv + argc});
  if (!arguments.empty()) {
    if (arguments[0] == "-h" || arguments[0] == "--help") {
      std::cout << kUsage;
      return 0;
    }
    std::cerr << "krimpel: unknown argument: " << arguments[0] << "\n\n" << kUsage;
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Krimpel");
  TFrmKrimpelt window;
  window.show();
  return QApplication::exec();
}
