// schemascope: the host of the explorer package libmrq100. It calls the package in the host's
// order: set the key for the window's saved state, create the window, create the window's root
// and bind it, show the window. Errors that escape a window's own handlers are shown in a message
// box; the window stays usable.
//
// Switches: -EnableEdits (or --EnableEdits, /EnableEdits; any case) lets database objects be
// edited; -Mrq shows the raw attributes button and Refresh All. --screenshot FILE [--select PATH]
// [--query SQL] opens the window, selects the object at PATH (a path of the explore tree, such
// as /Databases/DEMO/Tables/customers), runs SQL on its "Enter SQL" page, writes a picture of
// the window to FILE and ends.
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "explorer/model/Mrqunits.h"
#include "explorer/window/Dbexplfm.h"
#include "explorer/window/Dbfmmisc.h"
#include "platform/Abort.h"
#include "platform/CommandLine.h"
#include "platform/Exception.h"

namespace {

constexpr char kUsage[] =
    "Usage: schemascope [-EnableEdits] [-Mrq] [--screenshot FILE [--select PATH] [--query SQL]]\n"
    "\n"
    "Opens the explorer window on the databases of the engine's configuration\n"
    "($ZDE_CONFIG, else $XDG_CONFIG_HOME/zde/zde.cfg).\n"
    "\n"
    "  -EnableEdits         let database objects be edited (also --EnableEdits, /EnableEdits)\n"
    "  -Mrq                 show the raw attributes button and Refresh All\n"
    "  --screenshot FILE    write a picture of the window to FILE (PNG) and end\n"
    "  --select PATH        select the object at PATH first, e.g. /Databases/DEMO/Tables/orders\n"
    "  --query SQL          then run SQL on the \"Enter SQL\" page of that object's database\n"
    "  -h, --help           show this help and exit\n";

// The key under which the window keeps its state.
constexpr char kStateKey[] = "Software\\Kavelon\\Schemascope";

// Shows what escapes an event handler in a message box instead of ending the program.
class TSchemascopeApp : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const EAbort&) {
    } catch (const Exception& error) {
      Report(QString::fromStdString(error.Message()));
    } catch (const std::exception& error) {
      Report(QString::fromUtf8(error.what()));
    }
    return false;
  }

 private:
  static void Report(const QString& message) {
    QMessageBox::critical(QApplication::activeWindow(), "Schemascope", message);
  }
};

// Expands the nodes down to the object at `path` and selects it.
void SelectPath(TDbExplorerForm& window, TMrqForm& root, const std::string& path) {
  TExploreObject* object = root.Find(path);
  if (!object) throw std::runtime_error("no object at " + path);
  std::vector<TExploreObject*> chain;
  for (TExploreObject* o = object; o && o != &root; o = o->Owner()) chain.insert(chain.begin(), o);
  for (TExploreObject* o : chain) {
    if (QTreeWidgetItem* node = TDbExplorerForm::EOToNode(o)) {
      if (o != object) node->setExpanded(true);
    }
  }
  window.Select(object);
}

// The window's switches, with or without a dash or a slash, in any case.
bool IsWindowSwitch(const std::string& argument) {
  if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) return false;
  QString rest = QString::fromStdString(argument).mid(argument.starts_with("--") ? 2 : 1);
  return rest.compare("EnableEdits", Qt::CaseInsensitive) == 0 ||
         rest.compare("Mrq", Qt::CaseInsensitive) == 0;
}

// The screenshot options; kvl::EUsage for an unknown argument or a missing value.
struct TScreenshotOptions {
  std::string file;    // where the picture goes; empty: no screenshot
  std::string select;  // the object to select first
  std::string query;   // the SQL to run on its "Enter SQL" page
};

TScreenshotOptions ParseArguments(const std::vector<std::string>& arguments) {
  TScreenshotOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (IsWindowSwitch(argument)) continue;
    std::string* value = argument == "--screenshot" ? &options.file
                         : argument == "--select"   ? &options.select
                         : argument == "--query"    ? &options.query
                                                    : nullptr;
    if (!value) throw kvl::EUsage("unknown argument: " + argument);
    if (i + 1 == arguments.size()) throw kvl::EUsage(argument + " needs a value");
    *value = arguments[++i];
  }
  if (options.file.empty() && !(options.select.empty() && options.query.empty()))
    throw kvl::EUsage("--select and --query go with --screenshot");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  for (const std::string& argument : arguments) {
    if (argument == "-h" || argument == "--help") {
      std::cout << kUsage;
      return 0;
    }
  }
  TScreenshotOptions options;
  try {
    options = ParseArguments(kvl::WithoutQtOptions(arguments));
  } catch (const kvl::EUsage& error) {
    std::cerr << "schemascope: " << error.Message() << "\n\n" << kUsage;
    return 2;
  }
  const std::string& screenshot = options.file;
  const std::string& select = options.select;
  const std::string& query = options.query;
  TSchemascopeApp app(argc, argv);
  if (!MrqPackageStarted()) {
    QMessageBox::critical(nullptr, "Schemascope", QString::fromStdString(MrqStartupError()));
    return 1;
  }
  std::unique_ptr<TMrqForm, TFreeNode> root;
  try {
    FormStateKey() = kStateKey;
    auto* window = new TDbExplorerForm();
    root.reset(TExploreObject::Create<TMrqForm>(nullptr));
    root->SetForm(window);
    window->Show();
    if (!screenshot.empty()) {
      QTimer::singleShot(0, window, [&, window] {
        int status = 0;
        try {
          if (!select.empty()) SelectPath(*window, *root, select);
          QApplication::processEvents();
          if (!query.empty()) {
            window->ShowPage(window->TabSQL);
            window->QueryMemo->setPlainText(QString::fromStdString(query));
            window->PMQExecClick();
            QApplication::processEvents();
          }
          if (!window->grab().save(QString::fromStdString(screenshot))) {
            std::cerr << "schemascope: cannot write " << screenshot << '\n';
            status = 1;
          }
        } catch (const Exception& error) {
          std::cerr << "schemascope: " << error.Message() << '\n';
          status = 1;
        } catch (const std::exception& error) {
          std::cerr << "schemascope: " << error.what() << '\n';
          status = 1;
        }
        QApplication::exit(status);
      });
    }
  } catch (const Exception& error) {
    QMessageBox::critical(nullptr, "Schemascope", QString::fromStdString(error.Message()));
    return 1;
  }
  int status = app.exec();
  return status;
}
