// updater_bench_script ENV_FILE SCRIPT: runs an update script through the updater's script runner
// (each statement in a transaction of its own, BEGIN, the statement and COMMIT sent together) on
// the PostgreSQL database that ENV_FILE describes (the settings file of scripts/pg-test-server).
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "updater/Installfolder.h"
#include "updater/Scripts.h"
#include "zde/data/Database.h"

namespace {

// Shows nothing: the benchmark measures the statements.
class TQuietObserver : public TScriptObserver {
 public:
  void StatementStarting(TScriptKind, int, const std::string&) override {}
  void Log(const std::string&) override {}
  void ProcessMessages() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ENV_FILE SCRIPT\n", argv[0]);
    return 2;
  }
  try {
    TDatabase database;
    database.SetDatabaseName("BENCH");
    database.SetDriverName("POSTGRESQL");
    database.SetLoginPrompt(false);
    std::ifstream env(argv[1]);
    std::string line;
    while (std::getline(env, line))
      if (line.find('=') != std::string::npos) database.Params().Add(line);
    database.Open();
    std::string script = argv[2];
    TInstallFolder folder(script.substr(0, script.find_last_of('/')));
    TQuietObserver observer;
    TScriptRunner runner(database, folder, observer);
    runner.RunUpdateScript(1, script);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
