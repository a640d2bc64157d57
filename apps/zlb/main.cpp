// zlb: lists, packs, unpacks and tests ZLB archives from the command line.
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "apps/zlb/ZlbCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  int width = 80;
  winsize size{};
  if (terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    width = size.ws_col;
  }
  return RunZlb(args, std::cout, std::cerr, terminal, width);
}
