// zdeadmin as a user runs it: listing drivers, editing aliases in zde.cfg, testing
// connections to SQLite and to the PostgreSQL test server, and its errors.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/support/TempFolder.h"

namespace {

// Runs the zdeadmin program as a child process through the shell and checks its exit status and
// output. SetUp points config_ at zde.cfg in the test's own folder, and Run passes that path with
// --config on every call, so each test works on a configuration file of its own. TRun holds
// standard output and standard error merged into one string, so the expected texts mix normal
// messages and errors. Some tests also read the file back through ConfigText to check what reached
// the disk and what did not.
struct TRun {
  int status;          // exit status
  std::string output;  // standard output and standard error
};

class ZdeAdmin : public TempFolderTest {
 protected:
  // The base SetUp runs before PathOf is used, keeping the usual gtest order in which the base
  // fixture is ready before the derived one builds on it.
  void SetUp() override {
    TempFolderTest::SetUp();
    config_ = PathOf("zde.cfg");
  }

  // Builds one shell command: the program, then --config with the path in single quotes, then args
  // unchanged, so args carry their own quoting, as in 'OPEN MODE=CREATE'. With input, printf feeds
  // it plus a newline to standard input: Run("test X --password-stdin", "pw") runs printf '%s\n'
  // 'pw' | zdeadmin --config '...' test X --password-stdin 2>&1.
  TRun Run(const std::string& args, const std::string& input = std::string()) {
    std::string cmd = std::string(ZDEADMIN_PATH) + " --config '" + config_ + "' " + args;
    if (!input.empty()) cmd = "printf '%s\\n' '" + input + "' | " + cmd;
    // Standard error joins the pipe, so error messages land in output in the order they were
    // written.
    cmd += " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    TRun r{-1, ""};
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
    int status = pclose(p);
    // A child that ended without a normal exit has no exit code and gets -1, which no expected
    // status in these tests matches.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  // The raw bytes are returned so that tests can look for exact section and line layout.
  std::string ConfigText() { return ReadFileBytes(config_); }

  std::string config_;  // zde.cfg in the test's folder
};

TEST_F(ZdeAdmin, ListsDriversAndTheirParameters) {
  // Driver names are expected at the start of a tab-separated line.
  TRun r = Run("drivers");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("SQLITE\t"), std::string::npos);
  EXPECT_NE(r.output.find("POSTGRESQL\t"), std::string::npos);
  // The driver is asked for in lower case. Its parameters are expected one per line, indented by
  // two spaces with their default value, and PASSWORD must not be among them.
  r = Run("driver postgresql");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("  PORT=5432\n"), std::string::npos);
  EXPECT_EQ(r.output.find("PASSWORD"), std::string::npos);
}

TEST_F(ZdeAdmin, AddsShowsModifiesTestsAndDeletesAnSqliteAlias) {
  std::string db = PathOf("a.db");
  // The parameter holding a space is quoted so that the shell passes it as a single argument.
  TRun r = Run("add Local SQLITE PATH=" + db + " 'OPEN MODE=CREATE'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "Added alias Local (persistent)\n");
  // DRIVER and PATH must follow the section header directly and in this order.
  EXPECT_NE(ConfigText().find("[ALIAS Local]\nDRIVER=SQLITE\nPATH=" + db + "\n"),
            std::string::npos);
  r = Run("aliases");
  EXPECT_EQ(r.output, "Local\tSQLITE\tpersistent\n");
  // The alias was added as Local and is tested as LOCAL, so this step expects names to match
  // regardless of case.
  r = Run("test LOCAL");
  EXPECT_EQ(r.status, 0) << r.output;
  // rfind with position 0 tests for a prefix, because the SQLite version after it varies.
  EXPECT_EQ(r.output.rfind("Connected to LOCAL (SQLite ", 0), 0u) << r.output;
  // An empty value, as in 'BUSY TIMEOUT=', is expected to drop the parameter, so show no longer
  // lists it.
  r = Run("modify Local 'BUSY TIMEOUT=' 'FOREIGN KEYS=FALSE'");
  EXPECT_EQ(r.status, 0) << r.output;
  r = Run("show Local");
  EXPECT_EQ(r.output.find("BUSY TIMEOUT"), std::string::npos);
  EXPECT_NE(r.output.find("  FOREIGN KEYS=FALSE\n"), std::string::npos);
  r = Run("delete Local");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Run("aliases").output, "");
  EXPECT_EQ(ConfigText().find("Local"), std::string::npos);
}

// Usage errors are expected to end with status 2 and engine errors with status 1, each text
// starting with "zdeadmin: ".
TEST_F(ZdeAdmin, ErrorsGiveNonZeroStatusAndClearText) {
  struct TCase {
    const char* args;
    int status;
    const char* text;
  };
  // The cases share one configuration and run in order: add X SQLITE must succeed before test X
  // can report the missing PATH.
  const TCase cases[] = {
      {"", 2, "zdeadmin: no command given\n"},
      {"frobnicate", 2, "zdeadmin: unknown command \"frobnicate\"\n"},
      {"show NOPE", 1, "zdeadmin: Unknown database alias: NOPE [engine error 8705]\n"},
      {"add X NODRIVER", 1, "zdeadmin: Unknown driver: NODRIVER [engine error 8706]\n"},
      {"add X SQLITE PASSWORD=secret", 2,
       "zdeadmin: passwords are never stored in an alias; use test --password-stdin\n"},
      {"--mode weird aliases", 2,
       "zdeadmin: unknown mode \"weird\": use persistent, session, virtual or all\n"},
      {"add X SQLITE", 0, "Added alias X (persistent)\n"},
      {"test X", 1,
       "zdeadmin: Cannot connect to database X\nThe SQLITE database has no PATH [engine error "
       "9218]\n"},
  };
  for (const TCase& c : cases) {
    TRun r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    // Only the first size(text) characters are compared, so any text that follows the expected
    // message is allowed.
    EXPECT_EQ(r.output.substr(0, std::string(c.text).size()), c.text) << c.args;
  }
  EXPECT_EQ(Run("--help").status, 0);
}

TEST_F(ZdeAdmin, DamagedConfigurationIsReportedWithItsLine) {
  // The third line has no "=", and the report must name the file and that line.
  WriteFileBytes(config_, "[ALIAS A]\nDRIVER=SQLITE\ngarbage\n");
  TRun r = Run("aliases");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("The configuration file " + config_ + " is damaged at line 3"),
            std::string::npos)
      << r.output;
}

TEST_F(ZdeAdmin, AddsAndConnectsToAPostgresAlias) {
  // The variable names a settings file whose lines become alias parameters; the test fails rather
  // than skips when it is absent.
  const char* env = std::getenv("ZDE_PG_TEST_ENV");
  ASSERT_NE(env, nullptr) << "run through ctest: the PostgreSQL test server is needed";
  std::ifstream in(env);
  ASSERT_TRUE(in) << "no PostgreSQL test server settings in " << env;
  std::string args = "add PGTEST POSTGRESQL", line;
  while (std::getline(in, line)) args += " '" + line + "'";
  TRun r = Run(args);
  ASSERT_EQ(r.status, 0) << r.output;
  r = Run("test PGTEST");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.rfind("Connected to PGTEST (PostgreSQL 15", 0), 0u) << r.output;
  EXPECT_NE(r.output.find(" as zde_test\n"), std::string::npos) << r.output;
  // The password reaches the program only through standard input, and the following check makes
  // sure it never lands in zde.cfg.
  r = Run("test PGTEST --user zde_test --password-stdin", "not-needed-with-trust");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ConfigText().find("not-needed"), std::string::npos);
}

TEST_F(ZdeAdmin, ParallelAddsKeepEveryAlias) {
  // All 40 processes start before any is read, so their adds of the same zde.cfg overlap in time.
  constexpr int kWriters = 40;
  std::vector<FILE*> writers;
  for (int i = 0; i < kWriters; ++i) {
    std::string cmd = std::string(ZDEADMIN_PATH) + " --config '" + config_ + "' add PAR" +
                      std::to_string(i) + " SQLITE PATH=/p" + std::to_string(i) + ".db 2>&1";
    writers.push_back(popen(cmd.c_str(), "r"));
    ASSERT_NE(writers.back(), nullptr);
  }
  int succeeded = 0;
  for (FILE* w : writers) {
    char buf[512];
    // Each pipe is drained before pclose, which waits for the child; a writer blocked on a full
    // pipe would never exit.
    while (fread(buf, 1, sizeof buf, w) > 0) {
    }
    int status = pclose(w);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++succeeded;
  }
  EXPECT_EQ(succeeded, kWriters);
  std::string listed = Run("aliases").output;
  int lines = 0;
  // Every alias lists on one line, so 40 lines means no add was lost and none was doubled.
  for (char c : listed) lines += c == '\n';
  EXPECT_EQ(lines, kWriters) << listed;
  for (int i = 0; i < kWriters; ++i)
    EXPECT_NE(listed.find("PAR" + std::to_string(i) + "\tSQLITE"), std::string::npos) << i;
}

// Each refused change must end with status 1 and leave DEMO usable enough to be modified, shown
// and deleted afterwards.
TEST_F(ZdeAdmin, AParameterTheFileCannotHoldIsRefusedAndTheFileStaysUsable) {
  ASSERT_EQ(Run("add DEMO SQLITE PATH=/demo.db").status, 0);
  struct TCase {
    const char* args;  // the refused change
    const char* text;  // what zdeadmin says
  };
  const TCase cases[] = {
      {"modify DEMO ' =1'", "zdeadmin: Invalid parameter name \" \": a name is not blank"},
      {"modify DEMO ';X=1'", "zdeadmin: Invalid parameter name \";X\": a name is not blank"},
      {"modify DEMO 'BUSY TIMEOUT=abc'",
       "zdeadmin: Parameter BUSY TIMEOUT must be a whole number, not \"abc\""},
      {"add OTHER SQLITE 'BUSY TIMEOUT=1 000'",
       "zdeadmin: Parameter BUSY TIMEOUT must be a whole number, not \"1 000\""},
  };
  for (const TCase& c : cases) {
    TRun r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.output.substr(0, std::string(c.text).size()), c.text) << r.output;
  }
  // Spaces before and after the value are expected to be kept exactly, as the show output below
  // checks.
  TRun r = Run("modify DEMO 'PATH=  /padded path.db  '");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(Run("show DEMO").output.find("  PATH=  /padded path.db  \n"), std::string::npos);
  r = Run("delete DEMO");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(Run("aliases").output, "");
}

}  // namespace
