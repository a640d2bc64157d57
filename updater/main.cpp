// hervonder: the updater. With --unattended it runs without a window (see Unattended.h);
// --set-server-address URL stores the update server's address in the settings.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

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
  std::cerr << "hervonder: het venster is in deze versie niet gebouwd; gebruik --unattended"
            << std::endl;
  return 2;
}
