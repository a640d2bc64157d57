// mrq: the explorer package libmrq100 without a window. It creates the root the way the window's
// host does and prints what lies below it: the tree of explore objects below a path, or a node's
// properties. Extra packages given with --load register their explorers before the root is made.
#include <dlfcn.h>

#include <charconv>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/mrq/Listing.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"
#include "explorer/model/Mrqroot.h"
#include "explorer/model/Mrqunits.h"
#include "platform/Format.h"

namespace {

constexpr char kUsage[] =
    "Usage: mrq [--load LIBRARY]... COMMAND [ARGUMENTS]\n"
    "\n"
    "Explores databases through the explorer package libmrq100 without a window.\n"
    "\n"
    "Commands:\n"
    "  tree [PATH] [--depth N]  print the explore objects below PATH (default \"/\", the root)\n"
    "                           down to N levels (default 1): name, object class, category\n"
    "                           and attribute letters of each\n"
    "  props PATH               print the properties of the object at PATH: name, title,\n"
    "                           value text and attribute letters of each, tab-separated\n"
    "\n"
    "Options:\n"
    "  --load LIBRARY           load an extra package that registers explorers\n"
    "  -h, --help               show this help and exit\n"
    "\n"
    "Paths: \"/\" is the root, \"/Name\" its child Name, \"/Name/Child\" one level further;\n"
    "names with special characters are written in double quotes.\n"
    "Attribute letters: A data, T text, O open, F refresh, E edit text, N new, D delete,\n"
    "M modify, R rename, S save, C cancel.\n"
    "\n"
    "Exit status: 0 on success, 1 when the command fails, 2 for a wrong command line.\n";

// A wrong command line: the message is shown with a hint to --help, exit status 2.
struct TUsageError {
  std::string message;
};

struct TCommandLine {
  bool help = false;
  std::vector<std::string> libraries;  // --load
  std::string command;
  std::vector<std::string> arguments;  // positional arguments after the command
  int depth = 1;
  bool depthGiven = false;
};

int ParseDepth(const std::string& text) {
  int depth = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), depth);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || depth < 0)
    throw TUsageError{"--depth needs a number of levels (0 or more), not '" + text + "'"};
  return depth;
}

TCommandLine Parse(int argc, char** argv) {
  TCommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const std::string& option) {
      std::string text;
      if (arg.size() > option.size()) {
        text = arg.substr(option.size() + 1);
      } else if (i + 1 < argc) {
        text = argv[++i];
      }
      if (text.empty()) throw TUsageError{option + " needs a value"};
      return text;
    };
    auto is = [&](const std::string& option) {
      return arg == option || arg.rfind(option + "=", 0) == 0;
    };
    if (arg == "-h" || arg == "--help") {
      line.help = true;
    } else if (is("--load")) {
      line.libraries.push_back(value("--load"));
    } else if (is("--depth")) {
      line.depth = ParseDepth(value("--depth"));
      line.depthGiven = true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      throw TUsageError{"unknown option '" + arg + "'"};
    } else if (arg == "--") {
      for (++i; i < argc; ++i) {
        if (line.command.empty()) {
          line.command = argv[i];
        } else {
          line.arguments.push_back(argv[i]);
        }
      }
    } else if (line.command.empty()) {
      line.command = arg;
    } else {
      line.arguments.push_back(arg);
    }
  }
  if (line.help) return line;
  if (line.command.empty()) throw TUsageError{"no command given"};
  if (line.command == "tree") {
    if (line.arguments.size() > 1) throw TUsageError{"tree takes at most one PATH"};
  } else if (line.command == "props") {
    if (line.arguments.size() != 1) throw TUsageError{"props takes one PATH"};
    if (line.depthGiven) throw TUsageError{"--depth belongs to the tree command"};
  } else {
    throw TUsageError{"unknown command '" + line.command + "'"};
  }
  return line;
}

// Loads an extra package; its units register what they contribute as it loads. Packages stay
// loaded until the program ends.
void LoadLibrary(const std::string& library) {
  if (!dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
    const char* reason = dlerror();
    throw std::runtime_error("cannot load " + library + ": " + (reason ? reason : "unknown error"));
  }
}

int Run(const TCommandLine& line) {
  if (!MrqPackageStarted()) throw std::runtime_error(MrqStartupError());
  for (const std::string& library : line.libraries) LoadLibrary(library);
  std::unique_ptr<TMrqRoot, TFreeNode> root(TExploreObject::Create<TMrqRoot>(nullptr));
  std::string path = line.arguments.empty() ? std::string("/") : line.arguments[0];
  TExploreObject* node = root->Find(path);
  if (!node) MrqErrorFmt(SErrorNoObject, {path});
  if (line.command == "tree") {
    PrintTree(std::cout, *node, line.depth);
  } else {
    PrintProperties(std::cout, *node);
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    TCommandLine line = Parse(argc, argv);
    if (line.help) {
      std::cout << kUsage;
      return 0;
    }
    return Run(line);
  } catch (const TUsageError& e) {
    std::cerr << "mrq: " << e.message << "\nTry 'mrq --help' for more information.\n";
    return 2;
  } catch (const EAbort&) {
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "mrq: " << e.what() << '\n';
    return 1;
  }
}
