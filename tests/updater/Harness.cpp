/*
 * Gives the updater's end-to-end tests their per-test setup. Settings files located through
 * environment variables supply the nginx and PostgreSQL test servers. SetUp then builds three
 * things: an installation folder, a folder on the server named after the test's temporary folder,
 * and an application database. That database is reached through the alias "KVLAPP", configured in
 * zde.cfg and filled from the fixture SQL. TearDown removes the alias, the PostgreSQL database and
 * the served folder in turn. TRecordingView stores what the updater reports and answers its
 * questions from queued replies.
 */
#include "tests/updater/Harness.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "archive/ZLIBArchive.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "zde/Driver.h"
#include "zde/DriverRegistry.h"
#include "zde/data/Database.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

// The name=value lines of a file.
std::map<std::string, std::string> ReadSettings(const std::string& path) {
  // A missing or unreadable file gives an empty map, because the first getline already fails.
  std::map<std::string, std::string> settings;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first '=', so "A=b=c" gives key "A" and value "b=c". Lines without '=' are
    // skipped, and a repeated key keeps its last value.
    size_t eq = line.find('=');
    if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return settings;
}

// The settings file that the environment variable names, else `fallback`; empty without either.
std::string SettingsPath(const char* variable, const char* fallback = nullptr) {
  const char* file = std::getenv(variable);
  // The environment variable wins over the fallback.
  if (!file) file = fallback;
  return file ? file : "";
}

std::map<std::string, std::string> ReadSettingsFile(const char* variable,
                                                    const char* fallback = nullptr) {
  std::string path = SettingsPath(variable, fallback);
  // No path means no settings, rather than an attempt to open an empty file name.
  return path.empty() ? std::map<std::string, std::string>() : ReadSettings(path);
}

std::unique_ptr<zde::TConnection> PgAdminConnection() {
  zde::TNameValues params;
  // Every setting becomes a connection parameter, including the server's own DATABASE NAME. This
  // connection therefore never uses a per-test database, which is what lets it create and drop
  // one.
  for (const auto& [name, value] : PgTestSettings()) params.Set(name, value);
  return zde::DriverByName("POSTGRESQL").Connect(params);
}

std::vector<std::string> FixtureStatements() {
  std::ifstream in(UPDATER_FIXTURE_SQL);
  std::vector<std::string> statements;
  std::string line, current;
  while (std::getline(in, line)) {
    // A line holding only ";" ends a statement. Lines starting with "--" are dropped, and any text
    // after the last ";" line is never returned.
    if (line == ";") {
      statements.push_back(current);
      current.clear();
    } else if (line.rfind("--", 0) != 0) {
      current += line + "\n";
    }
  }
  return statements;
}

}  // namespace

std::map<std::string, std::string> PgTestSettings() {
  return ReadSettingsFile("ZDE_PG_TEST_ENV", UPDATER_PG_ENV);
}

std::map<std::string, std::string> PgPasswordLogin() {
  std::filesystem::path env = SettingsPath("ZDE_PG_TEST_ENV", UPDATER_PG_ENV);
  // The password-login file sits next to the settings file. With no path at all, the parent is
  // empty and the name is read relative to the current directory.
  return ReadSettings((env.parent_path() / "password-login").string());
}

TTestServer TestServer() {
  auto s = ReadSettingsFile("UPDATER_NGINX_ENV");
  // ADD_FAILURE does not stop the test, so the returned server has empty fields. Callers must
  // check HasFailure, and the operator[] lookups below yield empty strings for missing keys.
  if (s.empty())
    ADD_FAILURE() << "The nginx test server is not running (UPDATER_NGINX_ENV); run through ctest";
  return {s["PORT"], s["TLS_PORT"], s["ROOT"], s["USER"], s["PASSWORD"], s["CA"]};
}

void TRecordingView::StatementStarting(TScriptKind kind, int number, const std::string& text) {
  // For example, kind 2, number 5 and text "SELECT 1" give "2:5:SELECT 1".
  statements.push_back(std::to_string(kind) + ":" + std::to_string(number) + ":" + text);
}

bool TRecordingView::Ask(TQuestion question) {
  // Every question is recorded, answered or not. The operator[] lookup creates an empty queue for
  // an unknown question, which gives No.
  asked.push_back(question);
  auto& queue = answers[question];
  if (queue.empty()) return false;
  bool answer = queue.front();
  queue.pop_front();
  return answer;
}

void TRecordingView::LevelsChanged(const TLevels& l, bool enabled) {
  levels = l;
  update_enabled = enabled;
}

bool TRecordingView::Logged(const std::string& text) const {
  // A substring match on any line is enough.
  for (const std::string& line : log)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void UpdaterHarness::SetUp() {
  TempHomeTest::SetUp();
  server_ = TestServer();
  // Stops SetUp when no server settings were found, before any folder is made below an empty root.
  ASSERT_FALSE(HasFailure());
  install_ = PathOf("kvl");
  ForceDirectories(install_);
  // The temporary folder's name keeps tests that share the server root apart.
  std::string unique = std::filesystem::path(folder_).filename().string();
  served_ = server_.root + "/" + unique;
  ForceDirectories(served_ + "/supports");
  address_ = "http://127.0.0.1:" + server_.port + "/" + unique;

  Session.SetConfigFile(PathOf("zde.cfg"));
  Session.SetConfigMode(AllConfigModes());
  alias_ = "KVLAPP";
  TStringList params;
  if (Driver() == "SQLITE") {
    params.Add("PATH=" + PathOf("app.db"));
    params.Add("OPEN MODE=CREATE");
  } else {
    auto pg = PgTestSettings();
    ASSERT_FALSE(pg.empty()) << "The PostgreSQL test server is not running (ZDE_PG_TEST_ENV)";
    pg_database_ = "upd_" + unique;
    // PostgreSQL folds unquoted identifiers to lower case, so the stored name is lowered to match
    // what CREATE DATABASE makes. For example, "AbC12" gives "upd_abc12".
    for (char& c : pg_database_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The database must exist before the alias points at it and the fixture runs.
    PgAdminConnection()->Prepare("CREATE DATABASE " + pg_database_)->Execute();
    for (const auto& [name, value] : pg)
      if (name != "DATABASE NAME") params.Add(name + "=" + value);
    params.Add("DATABASE NAME=" + pg_database_);
  }
  Session.AddAlias(alias_, Driver(), params);
  Session.SaveConfigFile();
  // Runs only after the alias exists, since Execute opens the database through it.
  for (const std::string& statement : FixtureStatements()) Execute(statement);
}

void UpdaterHarness::TearDown() {
  // Closing the session first releases its connections before the alias is deleted. WITH (FORCE)
  // ends any connection still open on the database.
  Session.Close();
  if (Session.IsAlias(alias_)) Session.DeleteAlias(alias_);
  // pg_database_ stays empty for SQLite, so only PostgreSQL tests drop a database.
  if (!pg_database_.empty())
    PgAdminConnection()
        ->Prepare("DROP DATABASE IF EXISTS " + pg_database_ + " WITH (FORCE)")
        ->Execute();
  std::error_code ignored;
  // The error_code overload lets cleanup go on when the folder is absent.
  std::filesystem::remove_all(served_, ignored);
  Session.SetConfigFile(std::string());
  TempHomeTest::TearDown();
}

void UpdaterHarness::Serve(const std::string& path, const std::string& bytes) {
  std::string target = Served(path);
  // Served always inserts a '/', so the parent folder is found.
  ForceDirectories(target.substr(0, target.find_last_of('/')));
  // Mode 0644 makes the file readable by every user, whatever the process umask.
  WriteFileBytes(target, bytes);
  ::chmod(target.c_str(), 0644);
}

void UpdaterHarness::MakeArchive(const std::string& path,
                                 const std::vector<std::pair<std::string, std::string>>& files) {
  std::string sources = CreateTempFolder("zlbsrc", folder_);
  std::vector<std::string> list;
  for (const auto& [name, content] : files) {
    WriteFileBytes(sources + "/" + name, content);
    list.push_back(sources + "/" + name);
  }
  // Any old archive goes first, so CreateArchive starts from nothing.
  std::filesystem::remove(path);
  TZLBArchive archive;
  archive.CreateArchive(path);
  archive.AddFiles(list);
  // The source copies are needed only while the archive is built.
  std::filesystem::remove_all(sources);
}

void UpdaterHarness::ServeArchive(const std::string& path,
                                  const std::vector<std::pair<std::string, std::string>>& files) {
  std::string target = Served(path);
  ForceDirectories(target.substr(0, target.find_last_of('/')));
  MakeArchive(target, files);
  ::chmod(target.c_str(), 0644);
}

THervonderSettings UpdaterHarness::Settings() const {
  THervonderSettings settings;
  settings.ServerAddress = address_;
  settings.InstallFolder = install_;
  settings.MainProgram = "Kvl.exe";
  return settings;
}

std::unique_ptr<TUpdater> UpdaterHarness::StartUpdater(const std::vector<std::string>& before) {
  auto updater = std::make_unique<TUpdater>(Settings(), view_);
  // The alias follows the given parameters, so the default gives "0", "0", "KVLAPP".
  std::vector<std::string> parameters = before;
  parameters.push_back(alias_);
  // Start, PrepareConnection and ReadVersions run in that order, so the returned updater already
  // knows the versions.
  updater->Start(parameters);
  updater->PrepareConnection();
  updater->ReadVersions();
  return updater;
}

std::string UpdaterHarness::Scalar(const std::string& sql) {
  TDatabase database;
  database.SetDatabaseName("CHECK");
  database.SetAliasName(alias_);
  database.SetLoginPrompt(false);
  database.Open();
  TQuery query;
  query.SetDatabaseName("CHECK");
  query.SQL().SetText(sql);
  query.Open();
  std::string value = query.Eof() ? std::string("<none>") : query.Fields()[0]->AsString();
  query.Close();
  return value;
}

void UpdaterHarness::Execute(const std::string& sql) {
  TDatabase database;
  database.SetDatabaseName("SETUP");
  database.SetAliasName(alias_);
  database.SetLoginPrompt(false);
  database.Open();
  database.Execute(sql);
}
