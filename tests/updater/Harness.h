// What the updater's end-to-end tests share: the nginx update server of the fixture, the
// application database (SQLite file or a database of its own on the PostgreSQL test server,
// filled by fixture.sql), an installation folder, archives made with the archive component, and
// a view that records what the updater shows and answers its questions.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "updater/Updater.h"

// The update server that scripts/nginx-test-server started.
struct TTestServer {
  std::string port;      // HTTP port on 127.0.0.1
  std::string tls_port;  // HTTPS port on 127.0.0.1
  std::string root;      // the served folder
  std::string user;      // basic authentication user
  std::string password;  // basic authentication password
  std::string ca;        // the server's self-signed certificate
};
// The server of UPDATER_NGINX_ENV; a test failure when there is none.
TTestServer TestServer();

// Records what the updater shows; questions are answered from `answers` (No when empty).
class TRecordingView : public TUpdaterView {
 public:
  void StatementStarting(TScriptKind kind, int number, const std::string& text) override;
  void Log(const std::string& line) override { log.push_back(line); }
  void ProcessMessages() override {}
  void Inform(const std::string& text) override { informs.push_back(text); }
  void Failed(const std::string& text) override {
    informs.push_back(text);
    failures.push_back(text);
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  bool Ask(TQuestion question) override;
  void LevelsChanged(const TLevels& l, bool enabled) override;
  void WorkBegin(int64_t total) override { begun.push_back(total); }
  void Work(int64_t count) override { last_count = count; }
  void WorkEnd() override { ++ended; }
  void ShowUpdatePage() override { update_page = true; }
  void CloseRequested() override { closed = true; }

  // True when a log line contains `text`.
  bool Logged(const std::string& text) const;

  std::vector<std::string> log;                   // log lines
  std::vector<std::string> informs;               // information boxes
  std::vector<std::string> failures;              // information boxes of failed steps
  std::vector<std::string> errors;                // error boxes
  std::vector<TQuestion> asked;                   // questions asked
  std::map<TQuestion, std::deque<bool>> answers;  // answers to give
  std::vector<std::string> statements;            // "kind:number:text" of statements run
  TLevels levels;                                 // levels last shown
  bool update_enabled = false;                    // Update button state last shown
  std::vector<int64_t> begun;                     // totals of WorkBegin
  int64_t last_count = 0;                         // last Work count
  int ended = 0;                                  // WorkEnd count
  bool update_page = false;                       // the Update page was shown
  bool closed = false;                            // the updater asked to close
};

// An installation with its database and its folder on the update server.
class UpdaterHarness : public TempHomeTest, public testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The driver under test: "SQLITE" or "POSTGRESQL".
  const std::string& Driver() const { return GetParam(); }
  // `name` in the installation folder.
  std::string Installed(const std::string& name) const { return install_ + "/" + name; }
  // `path` below this test's folder on the server ("supports/x.zlb").
  std::string Served(const std::string& path) const { return served_ + "/" + path; }
  // Writes a file on the server.
  void Serve(const std::string& path, const std::string& bytes);
  // Writes an archive on the server holding `files` (name, content).
  void ServeArchive(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& files);
  // An archive file at `path` holding `files`.
  void MakeArchive(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& files);
  // Settings pointing at this test's server folder and installation.
  THervonderSettings Settings() const;
  // An updater started on the alias with `parameters` 1 and 2 before it.
  std::unique_ptr<TUpdater> StartUpdater(const std::vector<std::string>& before = {"0", "0"});
  // One value of the database, read through a connection of its own.
  std::string Scalar(const std::string& sql);
  void Execute(const std::string& sql);

  TTestServer server_;
  std::string alias_;        // the alias of the application database
  std::string install_;      // the installation folder
  std::string served_;       // this test's folder on the server
  std::string address_;      // the server address of that folder
  std::string pg_database_;  // the PostgreSQL database made for the test
  TRecordingView view_;
};

// The settings of the PostgreSQL test server (ZDE_PG_TEST_ENV, else the engine fixture's file).
std::map<std::string, std::string> PgTestSettings();
// "USER NAME" and "PASSWORD" of the role of that server that must give its password.
std::map<std::string, std::string> PgPasswordLogin();
