// mrq: the explorer package libmrq100 without a window. It creates the root the way the window's
// host does and prints what lies below it (the tree of explore objects below a path, or a node's
// properties), runs the nodes' operations (open, set and save, new, rename, delete) and runs SQL
// scripts on a database. Extra packages given with --load register their explorers before the
// root is made.
//
// The command runs on a worker thread while the main thread waits for it and for Ctrl-C: the
// first Ctrl-C cancels the statement running on the command's database (the command then fails
// with the server's message), a second one ends mrq at once.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/mrq/Listing.h"
#include "explorer/databases/Dbexplif.h"
#include "explorer/databases/Dbsql.h"
#include "explorer/databases/Queryscript.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"
#include "explorer/model/Mrqroot.h"
#include "explorer/model/Mrqunits.h"
#include "explorer/model/Strutil.h"
#include "platform/Format.h"
#include "platform/WorkerCall.h"
#include "zde/DbiErrors.h"
#include "zde/data/Database.h"
#include "zde/data/Session.h"

namespace {

constexpr char kUsage[] =
    "Usage: mrq [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Explores databases through the explorer package libmrq100 without a window.\n"
    "\n"
    "Commands:\n"
    "  tree [PATH] [--depth N]  print the explore objects below PATH (default \"/\", the root)\n"
    "                           down to N levels (default 1): name, object class, category\n"
    "                           and attribute letters of each; a database below PATH connects\n"
    "  props PATH               print the properties of the object at PATH: name, title,\n"
    "                           value text and attribute letters of each, tab-separated\n"
    "  open PATH                open (connect) the object at PATH\n"
    "  set PATH NAME=VALUE...   set properties of the object at PATH by their text, then save it\n"
    "  new PATH DATA NAME [NAME=VALUE...] [+SETPATH:NAME [NAME=VALUE...]]... [--text FILE|-]\n"
    "                           make a new object below PATH (for /Databases DATA is the\n"
    "                           driver), name it, set its properties; each +SETPATH:NAME\n"
    "                           makes a new member NAME (may be empty) in the set SETPATH\n"
    "                           below the new object (\"Columns\", \"Indices/PK/Fields\")\n"
    "                           and the NAME=VALUE after it set its properties; --text\n"
    "                           gives the new object the definition text of FILE (or of\n"
    "                           standard input with -); then the new object is saved with\n"
    "                           all its parts\n"
    "  rename PATH NEWNAME      rename the object at PATH and save the rename\n"
    "  delete PATH              delete the object at PATH and save the deletion\n"
    "  text PATH [--level N]    print the definition text of the object at PATH: level 0\n"
    "                           (default) its own statement, 1 the script of it and its\n"
    "                           parts (of a database: the whole schema), 2 the statements\n"
    "                           that saving its pending edits would run\n"
    "  apply PATH [FILE|-] [--dry-run] [--yes]\n"
    "                           give the object at PATH the definition text of FILE (or of\n"
    "                           standard input with -), print the statements that saving it\n"
    "                           runs, then run them (not with --dry-run)\n"
    "  script ALIAS [FILE|-]    run the SQL statements of FILE (or of standard input) on the\n"
    "                           database ALIAS: the messages of each statement with its\n"
    "                           number, then the rows of a last statement that returns rows,\n"
    "                           tab-separated with a header line; how the text is cut\n"
    "                           into statements:\n"
    "      --stmt-delimiter C   the character that ends a statement (default ';'); C is one\n"
    "                           character or #CODE (#9 a tab, #0 none)\n"
    "      --line-delimiter TEXT  a line holding only TEXT ends a statement (default\n"
    "                           \"---\"; --line-delimiter= for none)\n"
    "      --escape C           the character that makes the next one literal (default none)\n"
    "      --escaped-quotes     a doubled quote inside a quoted string stands for itself\n"
    "      --comment START[,END]  a comment style (repeatable; END empty: to the line end);\n"
    "                           the defaults \"--\" and \"/*,*/\" apply when none is given\n"
    "\n"
    "Options:\n"
    "  --config FILE            use this zde.cfg (default $ZDE_CONFIG, else\n"
    "                           $XDG_CONFIG_HOME/zde/zde.cfg)\n"
    "  --password-stdin         read the log-in password of databases from standard input\n"
    "  --load LIBRARY           load an extra package that registers explorers\n"
    "  --enable-edits           let engine-native databases (desktop tables) create, change\n"
    "                           and delete objects (the window's EnableEdits)\n"
    "  --yes                    let set, new, rename, delete and apply run a save that drops\n"
    "                           and creates objects anew, losing metadata or data; without\n"
    "                           it such a save runs nothing and exits with status 1\n"
    "  -h, --help               show this help and exit\n"
    "\n"
    "Paths: \"/\" is the root, \"/Name\" its child Name, \"/Name/Child\" one level further;\n"
    "names with special characters are written in double quotes. The aliases of the engine\n"
    "are below /Databases.\n"
    "Attribute letters: A data, T text, O open, F refresh, E edit text, N new, D delete,\n"
    "M modify, R rename, S save, C cancel.\n"
    "\n"
    "Ctrl-C stops the statement running on the server and ends mrq with the server's message;\n"
    "a second Ctrl-C ends mrq at once.\n"
    "\n"
    "Exit status: 0 on success, 1 when the command fails (for script: when a statement\n"
    "failed), 2 for a wrong command line, 130 after Ctrl-C.\n";

// The exit status after Ctrl-C: 128 + SIGINT, as shells report it.
constexpr int kInterruptedStatus = 130;

// Ctrl-C presses so far; the signal handler counts them.
std::atomic<int> interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may touch it");

extern "C" void OnInterrupt(int) {
  if (interrupts.fetch_add(1) > 0) _exit(kInterruptedStatus);
}

// The database whose running statement Ctrl-C cancels, while the command works on one.
class TCancelTarget {
 public:
  // Makes database the target until the object goes; nullptr leaves none.
  explicit TCancelTarget(TDatabase* database) { Set(database); }
  ~TCancelTarget() { Set(nullptr); }
  TCancelTarget(const TCancelTarget&) = delete;
  TCancelTarget& operator=(const TCancelTarget&) = delete;

  // Cancels the target's running statement; from the main thread while the command runs.
  static void CancelRunning() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (database_) database_->Cancel();
  }

 private:
  static void Set(TDatabase* database) {
    std::lock_guard<std::mutex> lock(mutex_);
    database_ = database;
  }

  static inline std::mutex mutex_;               // held while the target is used or changed
  static inline TDatabase* database_ = nullptr;  // the target, nullptr when none
};

// A wrong command line: the message is shown with a hint to --help, exit status 2.
struct TUsageError {
  std::string message;
};

// How the script command cuts its text into statements.
struct TScriptCutting {
  bool given = false;                 // an option below was given
  char stmt_delimit = ';';            // --stmt-delimiter
  std::string line_delimit = "---";   // --line-delimiter
  char escape = '\0';                 // --escape
  bool escape_quote = false;          // --escaped-quotes
  std::vector<std::string> comments;  // --comment, in order; empty: the defaults
};

// A one-character option: one character, or '#' and a decimal code from 0 to 255.
char ParseCharacter(const std::string& option, const std::string& text) {
  bool code = text.size() > 1 && text[0] == '#' &&
              text.find_first_not_of("0123456789", 1) == std::string::npos && text.size() <= 4;
  if (text.size() == 1) return text[0];
  if (code && std::stoi(text.substr(1)) <= 255) return StrToChar(text);
  throw TUsageError{option + " needs one character or #CODE (0 to 255), not '" + text + "'"};
}

struct TCommandLine {
  bool help = false;
  std::vector<std::string> libraries;  // --load
  std::string config;                  // --config
  bool password_stdin = false;         // --password-stdin
  std::string command;
  std::vector<std::string> arguments;  // positional arguments after the command
  int depth = 1;
  bool depthGiven = false;
  int level = 0;  // --level of text
  bool levelGiven = false;
  bool yes = false;           // --yes: saves that lose data may run
  bool dry_run = false;       // --dry-run of apply
  bool enable_edits = false;  // --enable-edits
  std::string text;           // --text of new: the file (or - for standard input) of the new text
  TScriptCutting cutting;     // how script cuts its text into statements
};

int ParseDepth(const std::string& text) {
  int depth = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), depth);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || depth < 0)
    throw TUsageError{"--depth needs a number of levels (0 or more), not '" + text + "'"};
  return depth;
}

int ParseLevel(const std::string& text) {
  if (text != "0" && text != "1" && text != "2")
    throw TUsageError{"--level needs 0, 1 or 2, not '" + text + "'"};
  return text[0] - '0';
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
    } else if (is("--config")) {
      line.config = value("--config");
    } else if (arg == "--password-stdin") {
      line.password_stdin = true;
    } else if (is("--depth")) {
      line.depth = ParseDepth(value("--depth"));
      line.depthGiven = true;
    } else if (arg == "--yes") {
      line.yes = true;
    } else if (arg == "--enable-edits") {
      line.enable_edits = true;
    } else if (arg == "--dry-run") {
      line.dry_run = true;
    } else if (is("--text")) {
      line.text = value("--text");
    } else if (is("--stmt-delimiter")) {
      line.cutting.stmt_delimit = ParseCharacter("--stmt-delimiter", value("--stmt-delimiter"));
      line.cutting.given = true;
    } else if (arg == "--line-delimiter=") {
      line.cutting.line_delimit.clear();
      line.cutting.given = true;
    } else if (is("--line-delimiter")) {
      line.cutting.line_delimit = value("--line-delimiter");
      line.cutting.given = true;
    } else if (is("--escape")) {
      line.cutting.escape = ParseCharacter("--escape", value("--escape"));
      line.cutting.given = true;
    } else if (arg == "--escaped-quotes") {
      line.cutting.escape_quote = true;
      line.cutting.given = true;
    } else if (is("--comment")) {
      line.cutting.comments.push_back(value("--comment"));
      line.cutting.given = true;
    } else if (is("--level")) {
      line.level = ParseLevel(value("--level"));
      line.levelGiven = true;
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
  struct TArity {
    const char* command;
    size_t least;
    size_t most;
    const char* usage;
  };
  static const TArity arities[] = {
      {"tree", 0, 1, "tree takes at most one PATH"},
      {"props", 1, 1, "props takes one PATH"},
      {"open", 1, 1, "open takes one PATH"},
      {"set", 2, SIZE_MAX, "set takes PATH and NAME=VALUE..."},
      {"new", 3, SIZE_MAX, "new takes PATH, DATA, NAME and NAME=VALUE..."},
      {"rename", 2, 2, "rename takes PATH and NEWNAME"},
      {"delete", 1, 1, "delete takes one PATH"},
      {"script", 1, 2, "script takes ALIAS and an optional FILE"},
      {"text", 1, 1, "text takes one PATH"},
      {"apply", 1, 2, "apply takes PATH and an optional FILE"},
  };
  const TArity* arity = nullptr;
  for (const TArity& a : arities) {
    if (line.command == a.command) arity = &a;
  }
  if (!arity) throw TUsageError{"unknown command '" + line.command + "'"};
  if (line.arguments.size() < arity->least || line.arguments.size() > arity->most) {
    throw TUsageError{arity->usage};
  }
  if (line.depthGiven && line.command != "tree") {
    throw TUsageError{"--depth belongs to the tree command"};
  }
  if (line.levelGiven && line.command != "text") {
    throw TUsageError{"--level belongs to the text command"};
  }
  if (line.dry_run && line.command != "apply") {
    throw TUsageError{"--dry-run belongs to the apply command"};
  }
  if (line.cutting.given && line.command != "script") {
    throw TUsageError{
        "--stmt-delimiter, --line-delimiter, --escape, --escaped-quotes and "
        "--comment belong to the script command"};
  }
  if (!line.text.empty() && line.command != "new") {
    throw TUsageError{"--text belongs to the new command"};
  }
  size_t first_value = line.command == "set" ? 1 : 3;
  if (line.command == "set" || line.command == "new") {
    for (size_t i = first_value; i < line.arguments.size(); ++i) {
      bool member = line.command == "new" && line.arguments[i].rfind('+', 0) == 0;
      if (member && line.arguments[i].find(':') == std::string::npos) {
        throw TUsageError{"'" + line.arguments[i] + "' is not +SETPATH:NAME"};
      }
      if (!member && line.arguments[i].find('=') == std::string::npos) {
        throw TUsageError{"'" + line.arguments[i] + "' is not NAME=VALUE"};
      }
    }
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

TExploreObject* NodeAt(TExploreObject& root, const std::string& path) {
  TExploreObject* node = root.Find(path);
  if (!node) MrqErrorFmt(SErrorNoObject, {path});
  return node;
}

// Sets each NAME=VALUE of `values` from index `first` on as the display text of a property.
void SetValues(TExploreObject& node, const std::vector<std::string>& values, size_t first) {
  for (size_t i = first; i < values.size(); ++i) {
    const std::string& pair = values[i];
    size_t eq = pair.find('=');
    node.SetNameDisplayText(pair.substr(0, eq), pair.substr(eq + 1));
  }
}

// Sets the NAME=VALUE of `values` from index `first` on to `made`; each +SETPATH:NAME makes a
// new member of the set at SETPATH below `made`, which the values after it go to.
void SetNewValues(TExploreObject& made, const std::vector<std::string>& values, size_t first) {
  TExploreObject* current = &made;
  // Ends the edit of the member being made, if any.
  auto end_member = [&] {
    TExploreObject* member = current;
    current = &made;
    if (member != &made) member->EndModifying();
  };
  try {
    for (size_t i = first; i < values.size(); ++i) {
      const std::string& arg = values[i];
      if (arg[0] != '+') {
        size_t eq = arg.find('=');
        current->SetNameDisplayText(arg.substr(0, eq), arg.substr(eq + 1));
        continue;
      }
      end_member();
      size_t colon = arg.rfind(':');
      std::string path = arg.substr(1, colon - 1);
      TExploreObject* set = made.Find(path);
      if (!set) MrqErrorFmt(SErrorNoObject, {path});
      current = set->New(TVariant());
      std::string name = arg.substr(colon + 1);
      if (!name.empty()) current->Rename(name);
    }
  } catch (...) {
    end_member();
    throw;
  }
  end_member();
}

// A save that would lose metadata or data was refused: the command ends with status 1.
struct TLossRefused {
  TEWarning warning;  // what the save would lose
};

// Saves `node`; a save that warns of a loss runs nothing unless `yes`.
void SaveGuarded(TExploreObject& node, bool yes) {
  TEWarning refused = ewNone;
  bool destroyed = false;  // saving a deletion frees the node
  TEChangeEvent previous = node.OnChange;
  node.OnChange = [&](TObject* sender, TEChangeType type, intptr_t info) {
    if (type == exWarning && sender == &node && !yes) {
      refused = static_cast<TEWarning>(info);
      AbortOp();
    }
    if (type == exDestroy && sender == &node) destroyed = true;
    if (previous) previous(sender, type, info);
  };
  try {
    node.Save();
  } catch (...) {
    if (!destroyed) node.OnChange = previous;
    throw;
  }
  if (!destroyed) node.OnChange = previous;
  if (refused != ewNone) throw TLossRefused{refused};
}

// Runs `operation` on `node`, then saves what it left unsaved, unless the node is gone.
void EditAndSave(TExploreObject& node, bool yes, const std::function<void()>& operation) {
  bool destroyed = false;
  TEChangeEvent previous = node.OnChange;
  node.OnChange = [&](TObject* sender, TEChangeType type, intptr_t info) {
    if (type == exDestroy && sender == &node) destroyed = true;
    if (previous) previous(sender, type, info);
  };
  try {
    operation();
  } catch (...) {
    if (!destroyed) node.OnChange = previous;
    throw;
  }
  if (destroyed) return;
  node.OnChange = previous;
  if (node.State() != esOld) SaveGuarded(node, yes);
}

std::string ReadInput(const std::string& file) {
  std::stringstream in;
  if (file == "-") {
    in << std::cin.rdbuf();
  } else {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw std::runtime_error("cannot read " + file);
    in << stream.rdbuf();
  }
  return in.str();
}

// Makes, names, sets and saves a new object below `node`; a new object that fails any of that
// is cancelled, so that nothing half-made stays behind.
void MakeNew(TExploreObject& node, const TCommandLine& line) {
  TExploreObject* made = node.New(TVariant(line.arguments[1]));
  bool modifying = true;
  try {
    made->Rename(line.arguments[2]);
    SetNewValues(*made, line.arguments, 3);
    if (!line.text.empty()) made->SetObjectText(0, ReadInput(line.text));
    modifying = false;
    made->EndModifying();
    SaveGuarded(*made, line.yes);
  } catch (...) {
    if (modifying) made->EndModifying();
    // The first error is the one to report; a cancel that fails as well adds nothing to it.
    try {
      if (made->State() == esNew) made->Cancel();
    } catch (...) {
    }
    throw;
  }
}

// Prints the statements that saving `node` runs, then runs them unless it is a dry run.
void Apply(TExploreObject& node, const TCommandLine& line) {
  if (line.arguments.size() > 1) node.SetObjectText(0, ReadInput(line.arguments[1]));
  std::string plan = node.GetObjectText(2);
  std::cout << plan;
  if (!plan.empty() && plan.back() != '\n') std::cout << '\n';
  std::cout.flush();
  if (line.dry_run) {
    // A dry run refuses what the real run would refuse before it runs anything.
    if (auto* object = dynamic_cast<TDbSQLObject*>(&node); object && !line.yes) {
      TDbSQLPlan plan;
      TEWarning warning = object->Plan(plan);
      if (warning != ewNone) throw TLossRefused{warning};
    }
    return;
  }
  if (node.State() == esOld) return;
  SaveGuarded(node, line.yes);
}

int RunScript(TExploreObject& root, const TCommandLine& line) {
  const std::string& alias = line.arguments[0];
  TExploreObject* databases = NodeAt(root, "/Databases");
  auto* db = dynamic_cast<TDb*>(databases->Children().FindByName(alias));
  if (!db) MrqErrorFmt(SErrorNoObject, {alias});
  std::string text;
  if (line.arguments.size() < 2 || line.arguments[1] == "-") {
    std::stringstream in;
    in << std::cin.rdbuf();
    text = in.str();
  } else {
    std::ifstream file(line.arguments[1], std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + line.arguments[1]);
    std::stringstream in;
    in << file.rdbuf();
    text = in.str();
  }
  db->Open();
  TCancelTarget target(db->Database());
  TQueryScript script;
  const TScriptCutting& cutting = line.cutting;
  TScanner& scanner = script.Scanner();
  scanner.StmtDelimit = cutting.stmt_delimit;
  scanner.LineDelimit = cutting.line_delimit;
  scanner.Escape = cutting.escape;
  scanner.EscapeQuote = cutting.escape_quote;
  TStringList comments{"--,", "/*,*/"};
  if (!cutting.comments.empty()) {
    comments.Clear();
    for (const std::string& style : cutting.comments) {
      comments.Add(style.find(',') == std::string::npos ? style + "," : style);
    }
  }
  scanner.SetComments(comments);
  TStringList messages;
  bool failed = false;
  script.Messages = &messages;
  script.OnException = [&](TObject*, const Exception& error, TExceptAction& action) {
    failed = true;
    script.AddMessage(messages, error.Message());
    action = interrupts.load() > 0 ? eaAbort : eaNone;
  };
  script.SetDatabaseName(db->Name());
  script.SQL().SetText(text);
  bool rows = true;
  try {
    script.Open();
  } catch (const ENoResultSet&) {
    rows = false;
  }
  for (int i = 0; i < messages.Count(); ++i) {
    std::cout << "statement " << TQueryScript::MessageStatement(messages, i) << ": " << messages[i]
              << '\n';
  }
  if (rows) PrintRows(std::cout, script);
  return failed ? 1 : 0;
}

int Run(const TCommandLine& line) {
  if (!MrqPackageStarted()) throw std::runtime_error(MrqStartupError());
  for (const std::string& library : line.libraries) LoadLibrary(library);
  if (!line.config.empty()) Session.SetConfigFile(line.config);
  if (line.password_stdin) {
    std::string password;
    if (!std::getline(std::cin, password)) {
      throw std::runtime_error("--password-stdin: no password on standard input");
    }
    Session.OnLogin = [password](TDatabase&, TStringList& login) {
      login.SetValues("PASSWORD", password);
    };
  }
  std::unique_ptr<TMrqRoot, TFreeNode> root(TExploreObject::Create<TMrqRoot>(nullptr));
  root->SetEnableEdits(line.enable_edits);
  if (line.command == "script") return RunScript(*root, line);
  std::string path = line.arguments.empty() ? std::string("/") : line.arguments[0];
  TExploreObject* node = NodeAt(*root, path);
  TCancelTarget target(DbOf(node));
  if (line.command == "tree") {
    PrintTree(std::cout, *node, line.depth);
  } else if (line.command == "text") {
    std::string text = node->GetObjectText(line.level);
    std::cout << text;
    if (!text.empty() && text.back() != '\n') std::cout << '\n';
  } else if (line.command == "props") {
    PrintProperties(std::cout, *node);
  } else if (line.command == "open") {
    node->Open();
  } else if (line.command == "set") {
    EditAndSave(*node, line.yes, [&] { SetValues(*node, line.arguments, 1); });
  } else if (line.command == "new") {
    MakeNew(*node, line);
  } else if (line.command == "rename") {
    EditAndSave(*node, line.yes, [&] { node->Rename(line.arguments[1]); });
  } else if (line.command == "delete") {
    EditAndSave(*node, line.yes, [&] { node->Delete(); });
  } else if (line.command == "apply") {
    Apply(*node, line);
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}

// Runs the command on a worker thread, which never takes SIGINT; the main thread waits and
// turns the first Ctrl-C into a cancel of the running statement.
int RunCancellable(const TCommandLine& line) {
  using namespace std::chrono_literals;
  sigset_t interrupt, previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
  int status = 0;
  TWorkerCall call([&] { status = Run(line); }, [] { TCancelTarget::CancelRunning(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  while (!call.WaitFor(100ms)) {
    if (interrupts.load() > 0 && !call.Cancelled()) call.Cancel();
  }
  call.Finish();
  return status;
}

int Main(int argc, char** argv) {
  try {
    TCommandLine line = Parse(argc, argv);
    if (line.help) {
      std::cout << kUsage;
      return 0;
    }
    return RunCancellable(line);
  } catch (const TUsageError& e) {
    std::cerr << "mrq: " << e.message << "\nTry 'mrq --help' for more information.\n";
    return 2;
  } catch (const EAbort&) {
    return 1;
  } catch (const TLossRefused& refused) {
    std::cerr << "mrq: saving would lose " << (refused.warning == ewDataLoss ? "data" : "metadata")
              << " (objects are dropped and created anew); nothing ran; run again with --yes\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "mrq: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int status = Main(argc, argv);
  return interrupts.load() > 0 ? kInterruptedStatus : status;
}
