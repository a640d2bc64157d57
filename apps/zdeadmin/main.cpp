// zdeadmin: the engine's administration command. Lists drivers and their parameters; lists,
// shows, adds, modifies and deletes aliases in a chosen configuration mode; tests an alias by
// connecting to it. Passwords are read from standard input, never from the command line.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/StringList.h"
#include "zde/Dbi.h"
#include "zde/DriverRegistry.h"
#include "zde/config/ConfigStore.h"
#include "zde/data/Database.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

// Printed whole by main when any argument is --help or -h; main checks for these before parsing
// anything else, so the help text wins even over an otherwise wrong command line.
const char* kUsage =
    "Usage: zdeadmin [--config FILE] [--mode MODE] COMMAND [ARGUMENTS]\n"
    "\n"
    "Lists and edits the drivers and database aliases of the ZDE engine.\n"
    "\n"
    "Commands:\n"
    "  drivers                      list the drivers\n"
    "  driver NAME                  show a driver's parameters, defaults and help texts\n"
    "  aliases                      list the aliases with their driver and mode\n"
    "  show ALIAS                   show an alias's driver and parameters\n"
    "  add ALIAS DRIVER [NAME=VALUE ...]\n"
    "                               add an alias; parameters not given take the driver's\n"
    "                               defaults\n"
    "  modify ALIAS NAME=VALUE ...  change parameters of an alias; NAME= removes one\n"
    "  delete ALIAS                 delete an alias\n"
    "  test ALIAS [--user NAME] [--password-stdin]\n"
    "                               connect to the alias and report the server\n"
    "\n"
    "Options:\n"
    "  --config FILE   the configuration file (default: $ZDE_CONFIG, else\n"
    "                  $XDG_CONFIG_HOME/zde/zde.cfg)\n"
    "  --mode MODE     persistent, session, virtual or all (default all; changes go to\n"
    "                  persistent mode and are saved to the file)\n"
    "  --help          show this text\n"
    "\n"
    "A password is never taken from the command line: --password-stdin reads it from the\n"
    "first line of standard input; drivers may also use their own password files.\n";

// A wrong command line: the message, then a pointer to --help; exit status 2.
KVL_EXCEPTION(EUsage, Exception);

// Filled by ParseOptions. An empty config leaves the session's configuration file as it is, modes
// start as all modes, and args keeps the command word first, followed by its arguments in their
// original order.
struct TOptions {
  std::string config;
  TConfigModes modes = AllConfigModes();
  std::vector<std::string> args;
};

// Matching ignores case through AsciiUpperCase, so "Session" becomes "SESSION" and yields
// {cmSession}. Any other word throws EUsage, which main turns into exit status 2.
TConfigModes ParseMode(const std::string& text) {
  std::string m = AsciiUpperCase(text);
  if (m == "PERSISTENT") return {cmPersistent};
  if (m == "SESSION") return {cmSession};
  if (m == "VIRTUAL") return {cmVirtual};
  if (m == "ALL") return AllConfigModes();
  throw EUsage("unknown mode \"" + text + "\": use persistent, session, virtual or all");
}

// --config and --mode take the next argv entry wherever they appear, even after the command: "show
// X --mode session" gives args {show, X} and session mode. A repeated option keeps its last value.
// Every other word, --user and --password-stdin included, goes into args so that TestAlias can
// parse its own options.
TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--config" || a == "--mode") {
      // The option is the last word on the line, so no value follows it.
      if (i + 1 >= argc) throw EUsage(a + " needs a value");
      std::string value = argv[++i];
      if (a == "--config")
        o.config = value;
      else
        o.modes = ParseMode(value);
    } else {
      o.args.push_back(a);
    }
  }
  return o;
}

// The counts include the command word itself, so "show ALIAS" needs exactly 2. Form is printed
// after "usage: zdeadmin " in the error message.
void Need(const std::vector<std::string>& args, size_t min, size_t max, const char* form) {
  if (args.size() < min || args.size() > max) throw EUsage(std::string("usage: zdeadmin ") + form);
}

// Each argument from index `from` on must hold a name before its first '='. The value may be
// empty, as in "HOST=", and the line is added unchanged. Given "Host=db1", eq is 4 and the name is
// "Host".
void ParamLines(const std::vector<std::string>& args, size_t from, TStringList& list) {
  for (size_t i = from; i < args.size(); ++i) {
    size_t eq = args[i].find('=');
    // A missing '=' is rejected, and so is eq == 0, which would be a line such as "=x" with no
    // name.
    if (eq == std::string::npos || eq == 0)
      throw EUsage("\"" + args[i] + "\" is not a NAME=VALUE parameter");
    // The PASSWORD name is refused in any letter case, so add and modify cannot put a password
    // into the configuration.
    if (EqualsIgnoreCase(args[i].substr(0, eq), "PASSWORD"))
      throw EUsage("passwords are never stored in an alias; use test --password-stdin");
    list.Add(args[i]);
  }
}

// The mode an alias is found in under the session's modes.
const char* ModeOf(const std::string& alias) {
  // The lookup uses the session's modes. When no entry is found, an empty string is returned, so
  // the mode column or line is left blank.
  auto entry = Session.Config().FindAlias(alias, Session.ConfigMode());
  return entry ? ConfigModeName(entry->mode) : "";
}

// Only writes the configuration file when the chosen modes include persistent, which the default
// of all modes does. With --mode session or --mode virtual nothing is written.
void SaveIfPersistent() {
  if (Session.ConfigMode().Contains(cmPersistent)) Session.SaveConfigFile();
}

int ListDrivers() {
  // One tab-separated line per driver: its name, then its description.
  for (zde::TDriver* d : zde::Drivers()) std::cout << d->Name() << "\t" << d->Description() << "\n";
  return 0;
}

// Each open parameter of the driver is printed with the value the configuration holds for it under
// the driver's name, followed by its help text, indented, when it has one.
int ShowDriver(const std::string& name) {
  zde::TDriver& d = zde::DriverByName(name);
  zde::TNameValues defaults = Session.Config().DriverParams(d.Name());
  std::cout << d.Name() << ": " << d.Description() << "\n";
  for (const zde::TDriverParam& p : d.OpenParams()) {
    std::cout << "  " << p.name << "=" << defaults.Get(p.name) << "\n";
    if (!p.help.empty()) std::cout << "      " << p.help << "\n";
  }
  return 0;
}

int ListAliases() {
  TStringList names;
  // The names come from the session after Run has set the mode. The driver and the mode are then
  // looked up again for each name.
  Session.GetAliasNames(names);
  for (int i = 0; i < names.Count(); ++i)
    std::cout << names[i] << "\t" << Session.GetAliasDriverName(names[i]) << "\t"
              << ModeOf(names[i]) << "\n";
  return 0;
}

int ShowAlias(const std::string& alias) {
  std::string driver = Session.GetAliasDriverName(alias);
  TStringList params;
  Session.GetAliasParams(alias, params);
  std::cout << "Alias: " << alias << "\nDriver: " << driver << "\nMode: " << ModeOf(alias) << "\n";
  for (int i = 0; i < params.Count(); ++i) std::cout << "  " << params[i] << "\n";
  return 0;
}

// Run's Need has already checked for 2 to 5 words, so at(1) is the alias. Options are read from
// index 2 on, and --user without a following word falls through to the usage error.
int TestAlias(const std::vector<std::string>& args) {
  std::string alias = args.at(1);
  std::string user;
  bool password_stdin = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--user" && i + 1 < args.size())
      user = args[++i];
    else if (args[i] == "--password-stdin")
      password_stdin = true;
    else
      throw EUsage("usage: zdeadmin test ALIAS [--user NAME] [--password-stdin]");
  }
  std::string password;
  // Only the first line of standard input is read. An empty first line still succeeds and yields
  // an empty password; only end of input without any line fails.
  if (password_stdin && !std::getline(std::cin, password))
    throw EUsage("--password-stdin: no password on standard input");
  TDatabase db;
  db.SetDatabaseName(alias);
  db.SetAliasName(alias);
  db.SetLoginPrompt(true);
  // The handler captures user, password and password_stdin by reference, so they must still exist
  // during db.Open(). An existing PASSWORD line is replaced, otherwise one is appended.
  db.OnLogin = [&](TDatabase&, TStringList& login) {
    if (!user.empty()) login.SetValues("USER NAME", user);
    if (password_stdin) {
      int i = login.IndexOfName("PASSWORD");
      std::string line = "PASSWORD=" + password;
      if (i >= 0)
        login.SetStrings(i, line);
      else
        login.Add(line);
    }
  };
  db.Open();
  // Overwrites the password's characters with zeros once Open has been called, while keeping the
  // string's length.
  password.assign(password.size(), '\0');
  char version[256] = "";
  // A return value of 0 counts as success. On any other result the driver's name is shown in place
  // of the server version.
  std::string server = DbiGetProp(db.Handle(), dbSERVERVERSIONTEXT, version, sizeof version) == 0
                           ? version
                           : Session.GetAliasDriverName(alias);
  char name[32] = "";
  // The result is ignored. Because name starts empty, a call that fails or writes nothing makes
  // the " as" part be skipped below.
  DbiGetProp(db.Handle(), dbUSERNAME, name, sizeof name);
  std::cout << "Connected to " << alias << " (" << server << ")";
  if (name[0]) std::cout << " as " << name;
  std::cout << "\n";
  db.Close();
  return 0;
}

// The config file is set before the mode, and both before any command runs, so every command sees
// them. Command words match case-sensitively, and each branch checks its word count with Need
// before doing anything.
int Run(const TOptions& o) {
  const std::vector<std::string>& a = o.args;
  if (a.empty()) throw EUsage("no command given");
  if (!o.config.empty()) Session.SetConfigFile(o.config);
  Session.SetConfigMode(o.modes);
  const std::string& cmd = a[0];
  if (cmd == "drivers") {
    Need(a, 1, 1, "drivers");
    return ListDrivers();
  }
  if (cmd == "driver") {
    Need(a, 2, 2, "driver NAME");
    return ShowDriver(a[1]);
  }
  if (cmd == "aliases") {
    Need(a, 1, 1, "aliases");
    return ListAliases();
  }
  if (cmd == "show") {
    Need(a, 2, 2, "show ALIAS");
    return ShowAlias(a[1]);
  }
  if (cmd == "add") {
    Need(a, 3, 1000, "add ALIAS DRIVER [NAME=VALUE ...]");
    TStringList params;
    // The alias starts from the driver's default parameters, and the given lines overwrite them by
    // name: "add sales PG HOST=db1" keeps every default except HOST.
    Session.GetDriverParams(a[2], params);
    TStringList given;
    ParamLines(a, 3, given);
    for (int i = 0; i < given.Count(); ++i)
      params.SetValues(given.Names(i), given.ValueFromIndex(i));
    Session.AddAlias(a[1], a[2], params);
    SaveIfPersistent();
    // ModeOf is called after AddAlias, so it reports the mode the new alias was actually found in.
    std::cout << "Added alias " << a[1] << " (" << ModeOf(a[1]) << ")\n";
    return 0;
  }
  if (cmd == "modify") {
    Need(a, 3, 1000, "modify ALIAS NAME=VALUE ...");
    TStringList changes;
    ParamLines(a, 2, changes);
    Session.ModifyAlias(a[1], changes);
    SaveIfPersistent();
    std::cout << "Modified alias " << a[1] << "\n";
    return 0;
  }
  if (cmd == "delete") {
    Need(a, 2, 2, "delete ALIAS");
    Session.DeleteAlias(a[1]);
    SaveIfPersistent();
    std::cout << "Deleted alias " << a[1] << "\n";
    return 0;
  }
  if (cmd == "test") {
    // The upper bound of 5 fits "test ALIAS --user NAME --password-stdin".
    Need(a, 2, 5, "test ALIAS [--user NAME] [--password-stdin]");
    return TestAlias(a);
  }
  throw EUsage("unknown command \"" + cmd + "\"");
}

}  // namespace

// Every argument is scanned for --help first, including option values, so "--config --help" prints
// help. Usage errors exit with status 2; engine and other errors exit with status 1, and engine
// errors also print their error code.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::cout << kUsage;
      return 0;
    }
  try {
    return Run(ParseOptions(argc, argv));
  } catch (const EUsage& e) {
    std::cerr << "zdeadmin: " << e.what() << "\nTry 'zdeadmin --help'.\n";
    return 2;
  } catch (const EDBEngineError& e) {
    std::cerr << "zdeadmin: " << e.what() << " [engine error " << e.ErrorCode() << "]\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "zdeadmin: " << e.what() << "\n";
    return 1;
  }
}
