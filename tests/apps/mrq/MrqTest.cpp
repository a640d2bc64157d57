// Runs the real mrq program and checks what it prints and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

// pxlib declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

// Passed to posix_spawn, so the child inherits the variables the tests set with setenv, such as
// ZDE_CONFIG and ODBCINI.
extern char** environ;

namespace {

// status stays -1 when the program could not be started.
struct Result {
  int status = -1;  // exit status
  std::string out;
  std::string err;
};

// Returns an empty string when the file cannot be opened, for example when the program never
// created it.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program; each test has a temporary folder of its own for the program's output and an
// engine configuration file of its own.
class Mrq : public TempFolderTest {
 protected:
  // The base SetUp runs first because PathOf needs its folder. The program's aliases then live in
  // a configuration file of this test only, which lets one run see what an earlier run made.
  void SetUp() override {
    TempFolderTest::SetUp();
    setenv("ZDE_CONFIG", PathOf("zde.cfg").c_str(), 1);
  }
  // Unset before the base class removes the folder, so no later test inherits a path into a
  // deleted folder.
  void TearDown() override {
    unsetenv("ZDE_CONFIG");
    TempFolderTest::TearDown();
  }

  // Runs mrq with `args`, its output and errors going to files in the test's folder.
  Result Run(const std::vector<std::string>& args, const std::string& input = "") const {
    // Uses the empty prefix, so the files are plainly "in", "out" and "err".
    return Wait(Start(args, input));
  }

  // Starts mrq as Run does, without waiting for it: its process id, 0 when it did not start. Its
  // files have names that begin with `prefix`, so that another mrq may run beside it.
  pid_t Start(const std::vector<std::string>& args, const std::string& input = "",
              const std::string& prefix = "") const {
    std::string in = PathOf(prefix + "in");
    // Written even when empty, so the program reads an empty file rather than the test runner's
    // own standard input.
    std::ofstream(in, std::ios::binary) << input;
    std::string out = PathOf(prefix + "out");
    std::string err = PathOf(prefix + "err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions open the three files as descriptors 0, 1 and 2 in the child only; the
    // test's own descriptors stay as they are.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv[0] is the program path itself.
    std::vector<std::string> strings = {MRQ_PROGRAM};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // std::string::data gives a non-const pointer, and strings outlives the spawn, so the pointers
    // stay valid.
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno; on failure the pid stays 0,
    // which Wait takes as "not started".
    int spawned = posix_spawn(&pid, MRQ_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
  }

  // Waits for the mrq that Start started with `prefix`: its status and what it wrote.
  Result Wait(pid_t pid, const std::string& prefix = "") const {
    Result result;
    // An unstarted program yields status -1 and no output.
    if (pid == 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal reads as 128 plus the signal number, so SIGINT gives 130 whether the
    // program exits with that status or dies of the signal.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadAll(PathOf(prefix + "out"));
    result.err = ReadAll(PathOf(prefix + "err"));
    return result;
  }
};

// Puts --load and the package before the command, where global options go.
std::vector<std::string> WithSample(std::vector<std::string> args) {
  args.insert(args.begin(), {"--load", MRQ_SAMPLE_PACKAGE});
  return args;
}

// rfind with position 0 checks that the output starts with the usage line; "-h" after a command
// must print the very same help.
TEST_F(Mrq, HelpDescribesTheCommands) {
  Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: mrq", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("tree [PATH] [--depth N]"), std::string::npos);
  EXPECT_NE(r.out.find("props PATH"), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Run({"tree", "-h"}).out, r.out);
}

// With no PATH, tree starts at the root.
TEST_F(Mrq, TreeOfTheRootShowsTheRegisteredExplorers) {
  Result bare = Run({"tree", "/"});
  EXPECT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(bare.out, "/ (MrqRoot) [F]\n  Databases (Databases) [FN]\n");
  EXPECT_EQ(bare.err, "");
  EXPECT_EQ(Run({"tree"}).out, bare.out);

  // Loading the package adds the Sample explorer beside Databases, after it.
  Result sample = Run(WithSample({"tree", "/"}));
  EXPECT_EQ(sample.status, 0) << sample.err;
  EXPECT_EQ(sample.out,
            "/ (MrqRoot) [F]\n"
            "  Databases (Databases) [FN]\n"
            "  Sample (SampleExplorer, System) [FNM]\n");
}

// --depth is taken both as "--depth=2" and as "--depth N", before or after the command.
TEST_F(Mrq, TreeGoesDownToTheDepthAsked) {
  Result two = Run(WithSample({"--depth=2", "tree", "/"}));
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out,
            "/ (MrqRoot) [F]\n"
            "  Databases (Databases) [FN]\n"
            "  Sample (SampleExplorer, System) [FNM]\n"
            "    broken (SampleTable, Dataset) [ADMR]\n"
            "    orders (SampleTable, Dataset) [ADMR]\n");

  Result one = Run(WithSample({"tree", "/Sample/orders", "--depth", "1"}));
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out,
            "/Sample/orders (SampleTable, Dataset) [ADMR]\n"
            "  id (ExploreObject) []\n");

  // Depth 0 prints the starting node alone.
  Result none = Run(WithSample({"tree", "/Sample", "--depth", "0"}));
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "/Sample (SampleExplorer, System) [FNM]\n");
}

// Lines printed before the failing node stay on standard output; the error goes to standard error
// and the status is 1.
TEST_F(Mrq, ANodeThatCannotLoadEndsTheTreeWithItsError) {
  Result r = Run(WithSample({"tree", "/Sample", "--depth", "3"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "/Sample (SampleExplorer, System) [FNM]\n"
            "  broken (SampleTable, Dataset) [ADMR]\n");
  EXPECT_EQ(r.err, "mrq: Cannot reach the server of broken\n");
}

// Columns are tab-separated; a line break in a value prints as a backslash and "n", so each
// property keeps one line. The root has no properties, so only the heading prints.
TEST_F(Mrq, PropsPrintsNameTitleValueAndAttributes) {
  Result r = Run(WithSample({"props", "/Sample"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "NAME\tTITLE\tVALUE\tATTRIBUTES\n"
            "Kind\t\tsample\t\n"
            "Size\tSize in bytes\t42\tER\n"
            "Note\tRemark\ttwo\\nlines\tE\n");
  Result root = Run({"props", "/"});
  EXPECT_EQ(root.status, 0) << root.err;
  EXPECT_EQ(root.out, "NAME\tTITLE\tVALUE\tATTRIBUTES\n");
}

// Each Run is a separate process, so every step sees only what earlier steps wrote to the
// configuration file and the database files.
TEST_F(Mrq, AliasesAreMadeChangedRenamedAndDeletedThroughTheirNodes) {
  std::string path = "PATH=" + PathOf("lib.db");
  Result made = Run({"new", "/Databases", "SQLITE", "LIB", path, "OPEN MODE=CREATE"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(Run({"tree", "/Databases"}).out,
            "/Databases (Databases) [FN]\n"
            "  LIB (SQLITE, Database) [OFNDMR]\n");
  // The configuration file must hold the PATH given to new, which shows that new saved the alias.
  EXPECT_NE(ReadAll(PathOf("zde.cfg")).find("PATH=" + PathOf("lib.db")), std::string::npos);

  Result set = Run({"set", "/Databases/LIB", "PATH=" + PathOf("other.db")});
  EXPECT_EQ(set.status, 0) << set.err;
  Result props = Run({"props", "/Databases/LIB"});
  EXPECT_NE(props.out.find("Identity\tType\tSQLITE\t\n"), std::string::npos) << props.out;
  EXPECT_NE(props.out.find("PATH\t\t" + PathOf("other.db") + "\tE\n"), std::string::npos)
      << props.out;

  EXPECT_EQ(Run({"rename", "/Databases/LIB", "BOOKS"}).status, 0);
  EXPECT_EQ(Run({"tree", "/Databases"}).out,
            "/Databases (Databases) [FN]\n"
            "  BOOKS (SQLITE, Database) [OFNDMR]\n");
  EXPECT_EQ(Run({"open", "/Databases/BOOKS"}).status, 0);
  EXPECT_EQ(Run({"delete", "/Databases/BOOKS"}).status, 0);
  EXPECT_EQ(Run({"tree", "/Databases"}).out, "/Databases (Databases) [FN]\n");
}

// A double quote in a name is accepted and must survive the configuration file intact.
TEST_F(Mrq, AliasNamesFromOutsideNeverDamageTheConfiguration) {
  std::string path = "PATH=" + PathOf("q.db");
  EXPECT_EQ(Run({"new", "/Databases", "SQLITE", "we\"ird", path}).status, 0);
  struct {
    std::string name;
    std::string err;
  } const refused[] = {
      {"a[b", "mrq: \"a[b\" is not a valid alias name\n"},
      {"new\nline", "mrq: \"new\nline\" is not a valid alias name\n"},
      {"A:B", "mrq: \"A:B\" is not a valid name\n"},
      {std::string(32, 'N'), "mrq: \"" + std::string(32, 'N') + "\" is not a valid name\n"}};
  // Names with "[" or a line break are refused as alias names, while ":" and a name of 32
  // characters are refused as names in general; the messages differ accordingly.
  for (const auto& c : refused) {
    Result r = Run({"new", "/Databases", "SQLITE", c.name, path});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err);
  }
  Result unknown = Run({"new", "/Databases", "SQLITE", "U", path, "NOPE=1"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "mrq: Property NOPE does not exist\n");
  // Only the first alias is listed, so none of the refused runs wrote anything to the
  // configuration.
  EXPECT_EQ(Run({"tree", "/Databases"}).out,
            "/Databases (Databases) [FN]\n"
            "  we\"ird (SQLITE, Database) [OFNDMR]\n");
}

// A semicolon inside a "--" comment does not end a statement, and a "---" line ends one as a
// semicolon does; only the last statement's rows are printed.
TEST_F(Mrq, ScriptPrintsMessagesAndTheLastRows) {
  std::string path = "PATH=" + PathOf("s.db");
  ASSERT_EQ(Run({"new", "/Databases", "SQLITE", "S", path, "OPEN MODE=CREATE"}).status, 0);
  Result ok = Run({"script", "S", "-"},
                  "CREATE TABLE B (ID INTEGER, TITLE TEXT);\n"
                  "-- a comment; with a semicolon\n"
                  "INSERT INTO B VALUES (1, 'Dune');\n"
                  "INSERT INTO B VALUES (2, 'Emma')\n"
                  "---\n"
                  "SELECT ID, TITLE FROM B ORDER BY ID\n");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "ID\tTITLE\n1\tDune\n2\tEmma\n");

  std::ofstream(PathOf("bad.sql")) << "SELECT * FROM B;\nINSERT INTO NOPE VALUES (1);\n"
                                      "DELETE FROM B WHERE ID = 2;\n";
  // Statement errors go to standard output as "statement N:" lines and make the status 1.
  // Statement 3 still runs, since the later count finds 1 row where 2 were inserted.
  Result bad = Run({"script", "S", PathOf("bad.sql")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out,
            "statement 1: A result set was generated, but there are more statements\n"
            "statement 2: SQLite: no such table: NOPE\n");
  EXPECT_EQ(Run({"script", "S"}, "SELECT COUNT(*) AS N FROM B").out, "N\n1\n");

  // Only the "mrq: " prefix is checked here; the rest of the message is not pinned.
  Result open = Run({"script", "S"}, "SELECT 'unterminated FROM B");
  EXPECT_EQ(open.status, 1);
  EXPECT_NE(open.err.find("mrq: "), std::string::npos);
}

// "#0" names the delimiter by character code, and code 0 never occurs in the text, so only "GO"
// lines cut it; the trigger then raises the inserted 1 to 2.
TEST_F(Mrq, ScriptCutsItsTextAsItsOptionsSay) {
  std::string path = "PATH=" + PathOf("c.db");
  ASSERT_EQ(Run({"new", "/Databases", "SQLITE", "C", path, "OPEN MODE=CREATE"}).status, 0);
  // No statement delimiter: a trigger body keeps its semicolons, "GO" lines cut the text.
  Result trigger = Run({"script", "C", "--stmt-delimiter", "#0", "--line-delimiter", "GO"},
                       "CREATE TABLE t (n INTEGER)\nGO\n"
                       "CREATE TRIGGER up AFTER INSERT ON t BEGIN UPDATE t SET n = n + 1; END\nGO\n"
                       "INSERT INTO t VALUES (1)\nGO\nSELECT n FROM t\n");
  EXPECT_EQ(trigger.status, 0) << trigger.err;
  EXPECT_EQ(trigger.out, "n\n2\n");
  // Another delimiter leaves semicolons in strings and text alone; a comment style hides a
  // delimiter from the cutting.
  Result bar = Run({"script", "C", "--stmt-delimiter=|", "--comment", "/*,*/"},
                   "CREATE TABLE u (s TEXT)|/* not | here */INSERT INTO u VALUES ('a;b')|"
                   "SELECT s FROM u");
  EXPECT_EQ(bar.status, 0) << bar.err;
  EXPECT_EQ(bar.out, "s\na;b\n");
}

// The connection settings of the PostgreSQL test server, as NAME=VALUE texts.
std::vector<std::string> PgSettings() {
  std::vector<std::string> settings;
  const char* file = std::getenv("ZDE_PG_TEST_ENV");
  std::ifstream in(file ? file : "");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) settings.push_back(line);
  return settings;
}

TEST_F(Mrq, CtrlCStopsTheRunningStatementOnTheServer) {
  std::vector<std::string> settings = PgSettings();
  ASSERT_FALSE(settings.empty()) << "no PostgreSQL test server: run the tests through ctest";
  std::vector<std::string> made = {"new", "/Databases", "POSTGRESQL", "PG"};
  made.insert(made.end(), settings.begin(), settings.end());
  ASSERT_EQ(Run(made).status, 0);
  // Counts active sessions running the sleep. The probe's own query starts with "SELECT count", so
  // the LIKE pattern never matches the probe itself; PostgreSQL folds the unquoted alias N to "n".
  auto sleeping = [&] {
    Result probe = Run({"script", "PG"},
                       "SELECT count(*) AS N FROM pg_stat_activity "
                       "WHERE state = 'active' AND query LIKE 'SELECT pg_sleep(600) AS ctrl_c%'");
    return probe.out == "n\n1\n";
  };
  pid_t pid = Start({"script", "PG"}, "SELECT pg_sleep(600) AS ctrl_c", "sleeper.");
  ASSERT_NE(pid, 0);
  // waitpid with WNOHANG returns 0 while the child still runs, so an early exit fails the test
  // instead of looping for ever.
  while (!sleeping()) {
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0)
        << "mrq ended before its statement ran: " << ReadAll(PathOf("sleeper.err"));
    usleep(100000);
  }
  // SIGINT is sent only once the statement runs on the server, so the test covers cancelling it
  // there, not stopping before it was sent.
  kill(pid, SIGINT);
  Result stopped = Wait(pid, "sleeper.");
  EXPECT_EQ(stopped.status, 130);
  EXPECT_EQ(stopped.out, "statement 1: PostgreSQL: canceling statement due to user request\n")
      << stopped.err;
}

TEST_F(Mrq, NewAddsAColumnToAPostgresqlTable) {
  std::vector<std::string> settings = PgSettings();
  ASSERT_FALSE(settings.empty()) << "no PostgreSQL test server: run the tests through ctest";
  std::vector<std::string> made = {"new", "/Databases", "POSTGRESQL", "PG"};
  made.insert(made.end(), settings.begin(), settings.end());
  ASSERT_EQ(Run(made).status, 0);
  // Including the process id keeps concurrent runs against the same server in separate schemas;
  // the schema is dropped first in case an earlier run left it.
  const std::string schema = "mrq_new_column_" + std::to_string(getpid());
  ASSERT_EQ(Run({"script", "PG"}, "DROP SCHEMA IF EXISTS " + schema + " CASCADE;\nCREATE SCHEMA " +
                                      schema + ";\nCREATE TABLE " + schema + ".t (n integer)")
                .status,
            0);
  const std::string table = "/Databases/PG/Schemas/" + schema + "/Tables/t";
  // The empty DATA argument comes before the name, as the usage message "PATH, DATA, NAME"
  // demands.
  Result added = Run({"new", table + "/Columns", "", "note", "TYPE=text"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(Run({"script", "PG"}, "SELECT column_name AS c FROM information_schema.columns WHERE "
                                  "table_schema = '" + schema +
                                      "' AND table_name = 't' ORDER BY ordinal_position")
                .out,
            "c\nn\nnote\n");
  // Cleanup whose status is not checked, so it cannot fail the test.
  Run({"script", "PG"}, "DROP SCHEMA " + schema + " CASCADE");
}

TEST_F(Mrq, TextPrintsAnObjectsStatementAndTheScriptThatRecreatesTheSchema) {
  ASSERT_EQ(Run({"new", "/Databases", "SQLITE", "S", "PATH=" + PathOf("s.db"), "OPEN MODE=CREATE"})
                .status,
            0);
  ASSERT_EQ(Run({"script", "S"},
                "CREATE TABLE \"a b\" (ID INTEGER PRIMARY KEY, N TEXT NOT NULL);\n"
                "CREATE INDEX a_n ON \"a b\" (N);\n"
                "CREATE VIEW v AS SELECT N FROM \"a b\"\n")
                .status,
            0);
  // A quoted name in the path reaches the table whose name has a space.
  Result table = Run({"text", "/Databases/S/Tables/\"a b\""});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out, "CREATE TABLE \"a b\" (ID INTEGER PRIMARY KEY, N TEXT NOT NULL)\n");
  EXPECT_EQ(Run({"text", "/Databases/S/Tables/\"a b\"/Columns/N", "--level", "0"}).out,
            "\"N\" TEXT NOT NULL\n");
  // At level 1 each object is headed by a "--" comment and objects are separated by "---" lines.
  Result dump = Run({"text", "/Databases/S", "--level", "1"});
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out,
            "\n--  Table a b  \nCREATE TABLE \"a b\" (ID INTEGER PRIMARY KEY, N TEXT NOT NULL)\n"
            "---\n\n--  Index a_n  \nCREATE INDEX a_n ON \"a b\" (N)\n"
            "---\n\n--  View v  \nCREATE VIEW v AS SELECT N FROM \"a b\"\n");

  ASSERT_EQ(Run({"new", "/Databases", "SQLITE", "C", "PATH=" + PathOf("c.db"), "OPEN MODE=CREATE"})
                .status,
            0);
  // Replaying the dump into a new database and dumping again must give the same text, so the dump
  // is a script that recreates the schema.
  EXPECT_EQ(Run({"script", "C"}, dump.out).status, 0);
  EXPECT_EQ(Run({"text", "/Databases/C", "--level", "1"}).out, dump.out);
}

TEST_F(Mrq, ApplyPrintsThePlanAndRunsALossyOneOnlyWithYes) {
  ASSERT_EQ(Run({"new", "/Databases", "SQLITE", "S", "PATH=" + PathOf("s.db"), "OPEN MODE=CREATE"})
                .status,
            0);
  ASSERT_EQ(Run({"script", "S"},
                "CREATE TABLE t (n INTEGER);\nINSERT INTO t VALUES (5);\n"
                "CREATE VIEW v AS SELECT n FROM t\n")
                .status,
            0);
  const std::string view = "CREATE VIEW v AS SELECT n * 2 AS twice FROM t";
  const std::string plan = "DROP VIEW \"v\"\n---\n" + view + "\n";
  // The dry run prints the plan and refuses what the real run would refuse.
  Result dry = Run({"apply", "/Databases/S/Views/v", "-", "--dry-run"}, view);
  EXPECT_EQ(dry.status, 1);
  EXPECT_EQ(dry.out, plan);
  EXPECT_EQ(dry.err,
            "mrq: saving would lose metadata (objects are dropped and created anew); nothing "
            "ran; run again with --yes\n");
  // --dry-run with --yes reports success, yet the view is still unchanged by the later SELECT, so
  // a dry run never runs the plan.
  Result dry_yes = Run({"apply", "/Databases/S/Views/v", "-", "--dry-run", "--yes"}, view);
  EXPECT_EQ(dry_yes.status, 0) << dry_yes.err;
  EXPECT_EQ(dry_yes.out, plan);
  Result refused = Run({"apply", "/Databases/S/Views/v", "-"}, view);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, plan);
  EXPECT_EQ(refused.err,
            "mrq: saving would lose metadata (objects are dropped and created anew); nothing "
            "ran; run again with --yes\n");
  EXPECT_EQ(Run({"script", "S"}, "SELECT * FROM v").out, "n\n5\n");
  Result applied = Run({"apply", "/Databases/S/Views/v", "-", "--yes"}, view);
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(Run({"script", "S"}, "SELECT * FROM v").out, "twice\n10\n");

  // Adding a column with a default needs no --yes, and the existing row gets the default "x".
  Result rebuilt = Run({"apply", "/Databases/S/Tables/t", "-"},
                       "CREATE TABLE t (n INTEGER, m TEXT DEFAULT 'x')");
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_EQ(Run({"script", "S"}, "SELECT n, m FROM t").out, "n\tm\n5\tx\n");

  // The new name is taken as a name only: the tree lists it whole, with its quote and semicolon.
  EXPECT_EQ(Run({"rename", "/Databases/S/Tables/t", "t\"; drop view v"}).status, 0);
  EXPECT_EQ(Run({"tree", "/Databases/S/Tables"}).out,
            "/Databases/S/Tables (Table, Dataset) [F]\n"
            "  t\"; drop view v (Table, Dataset) [ATFENDMR]\n");
}

TEST_F(Mrq, ASqliteRebuildThatDropsAColumnRunsOnlyWithYes) {
  ASSERT_EQ(Run({"new", "/Databases", "SQLITE", "S", "PATH=" + PathOf("s.db"), "OPEN MODE=CREATE"})
                .status,
            0);
  ASSERT_EQ(
      Run({"script", "S"}, "CREATE TABLE t (n INTEGER, m TEXT);\nINSERT INTO t VALUES (5, 'x')")
          .status,
      0);
  const std::string text = "CREATE TABLE t (N INTEGER)";
  // Dropping column m would lose data, so the message says data where the view case said metadata,
  // and the table stays as it was.
  Result refused = Run({"apply", "/Databases/S/Tables/t", "-"}, text);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "mrq: saving would lose data (objects are dropped and created anew); nothing ran; "
            "run again with --yes\n");
  EXPECT_EQ(Run({"script", "S"}, "SELECT n, m FROM t").out, "n\tm\n5\tx\n");
  Result applied = Run({"apply", "/Databases/S/Tables/t", "-", "--yes"}, text);
  EXPECT_EQ(applied.status, 0) << applied.err;
  // With --yes the row keeps its value 5 under the new column N.
  EXPECT_EQ(Run({"script", "S"}, "SELECT * FROM t").out, "N\n5\n");
}

TEST_F(Mrq, SqliteColumnsAndViewsAreAddedRenamedAndDropped) {
  ASSERT_EQ(Run({"new", "/Databases", "SQLITE", "S", "PATH=" + PathOf("s.db"), "OPEN MODE=CREATE"})
                .status,
            0);
  ASSERT_EQ(Run({"script", "S"},
                "CREATE TABLE t (n INTEGER, old TEXT);\nINSERT INTO t VALUES (5, 'x');\n"
                "CREATE VIEW v AS SELECT n FROM t")
                .status,
            0);
  const std::string columns = "/Databases/S/Tables/t/Columns";
  // Columns are made without an object text: the type and the default clause come as properties.
  Result added = Run({"new", columns, "", "note", "TYPE=TEXT", "DEFAULT_VALUE= DEFAULT 'none'"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(Run({"rename", columns + "/n", "number"}).status, 0);
  EXPECT_EQ(Run({"delete", columns + "/old"}).status, 0);
  EXPECT_EQ(Run({"script", "S"}, "SELECT * FROM t").out, "number\tnote\n5\tnone\n");
  // A view rename is refused without --yes and runs with it; the view still reads through the
  // renamed column.
  Result refused = Run({"rename", "/Databases/S/Views/v", "w"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(Run({"rename", "/Databases/S/Views/v", "w", "--yes"}).status, 0);
  EXPECT_EQ(Run({"script", "S"}, "SELECT * FROM w").out, "number\n5\n");
}

TEST_F(Mrq, NewMakesSqliteObjectsFromTheirText) {
  ASSERT_EQ(Run({"new", "/Databases", "SQLITE", "S", "PATH=" + PathOf("s.db"), "OPEN MODE=CREATE"})
                .status,
            0);
  struct {
    std::string set;
    std::string name;
    std::string text;
  } const made[] = {
      {"/Databases/S/Tables", "b", "CREATE TABLE b (x INTEGER, y TEXT)"},
      {"/Databases/S/Tables/b/Indices", "bx", "CREATE INDEX bx ON b (x)"},
      {"/Databases/S/Views", "v", "CREATE VIEW v AS SELECT y FROM b"},
      {"/Databases/S/Tables/b/Triggers", "bt",
       "CREATE TRIGGER bt AFTER INSERT ON b BEGIN SELECT 1; END"},
  };
  for (const auto& c : made) {
    // "--text -" reads the object's statement from standard input; the text command must then give
    // back the same statement.
    Result r = Run({"new", c.set, "", c.name, "--text", "-"}, c.text);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(Run({"text", c.set + "/" + c.name}).out, c.text + "\n");
  }
  EXPECT_EQ(Run({"tree", "/Databases/S/Tables/b/Columns"}).out,
            "/Databases/S/Tables/b/Columns (Column, Column) [F]\n"
            "  x (Column, Column) [TFNDR]\n"
            "  y (Column, Column) [TFNDR]\n");

  // An incomplete statement fails with SQLite's message and leaves no table c behind, as the tree
  // that follows shows.
  Result bad = Run({"new", "/Databases/S/Tables", "", "c", "--text", "-"}, "CREATE TABLE c (");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "mrq: SQLite: incomplete input\n");
  EXPECT_EQ(Run({"tree", "/Databases/S/Tables"}).out,
            "/Databases/S/Tables (Table, Dataset) [F]\n"
            "  b (Table, Dataset) [ATFENDMR]\n");
}

// Writes the engine configuration: one alias per entry, its name, its driver and its parameter
// lines.
struct TAliasLines {
  std::string name;                 // alias name
  std::string driver;               // engine driver
  std::vector<std::string> params;  // "NAME=VALUE" lines
};

// Overwrites the file; each alias becomes an "[ALIAS name]" section with its DRIVER line and
// parameters, followed by a blank line.
void WriteConfig(const std::string& path, const std::vector<TAliasLines>& aliases) {
  std::ofstream out(path);
  for (const TAliasLines& alias : aliases) {
    out << "[ALIAS " << alias.name << "]\nDRIVER=" << alias.driver << "\n";
    for (const std::string& line : alias.params) out << line << "\n";
    out << "\n";
  }
}

TEST_F(Mrq, DesktopTablesAreMadeOnlyWithEnableEditsAndWalkedByTree) {
  std::filesystem::create_directories(PathOf("desk"));
  WriteConfig(PathOf("zde.cfg"), {{"DESK", "STANDARD", {"PATH=" + PathOf("desk")}}});
  std::vector<std::string> orders = {"new",
                                     "/Databases/DESK/Tables",
                                     "",
                                     "ORDERS",
                                     "TYPE=PARADOX",
                                     "+Columns:ID",
                                     "TYPE=LONG",
                                     "+Columns:CUSTOMER",
                                     "TYPE=ALPHA",
                                     "UNITS1=30",
                                     "+Indices:PK",
                                     "+Indices/PK/Fields:ID",
                                     "FIELDNUM=ID"};
  // Without the global --enable-edits option, making a desktop table is refused.
  Result refused = Run(orders);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "mrq: Operation not supported\n");
  // Inserted at the front, because global options come before the command.
  orders.insert(orders.begin(), "--enable-edits");
  Result made = Run(orders);
  EXPECT_EQ(made.status, 0) << made.err;
  made = Run({"--enable-edits", "new", "/Databases/DESK/Tables", "", "ITEMS", "TYPE=DBASE",
              "+Columns:CODE", "TYPE=C", "UNITS1=10", "+Columns:QTY", "TYPE=N", "UNITS1=8",
              "+Indices:BYCODE", "+Indices/BYCODE/Fields:CODE", "FIELDNUM=CODE"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(std::filesystem::exists(PathOf("desk/ORDERS.px")));
  EXPECT_TRUE(std::filesystem::exists(PathOf("desk/ITEMS.mdx")));
  EXPECT_EQ(Run({"tree", "/Databases/DESK/Tables/ITEMS.DBF", "--depth", "4"}).out,
            "/Databases/DESK/Tables/ITEMS.DBF (Table, Dataset) [AF]\n"
            "  Columns (Column, Column) [F]\n"
            "    CODE (Column, Column) [F]\n"
            "    QTY (Column, Column) [F]\n"
            "  Family (Family) [F]\n"
            "    ITEMS.DBF (Family) [F]\n"
            "    ITEMS.mdx (Family) [F]\n"
            "  Indices (Index, Index) [F]\n"
            "    BYCODE (Index, Index) [F]\n"
            "      Fields (IndexColumn) [F]\n"
            "        CODE (IndexColumn) [F]\n"
            "  References (Reference, ForeignKey) [F]\n"
            "  Security (Security) [F]\n"
            "  Validity checks (ValCheck) [F]\n");
  // The index asked for as PK is listed as PRIMARY.
  EXPECT_EQ(Run({"tree", "/Databases/DESK/Tables/ORDERS.DB/Indices", "--depth", "3"}).out,
            "/Databases/DESK/Tables/ORDERS.DB/Indices (Index, Index) [F]\n"
            "  PRIMARY (Index, Index) [F]\n"
            "    Fields (IndexColumn) [F]\n"
            "      ID (IndexColumn) [F]\n");
  EXPECT_EQ(Run({"--enable-edits", "delete", "/Databases/DESK/Tables/ITEMS.DBF"}).status, 0);
  EXPECT_EQ(Run({"tree", "/Databases/DESK/Tables"}).out,
            "/Databases/DESK/Tables (Table, Dataset) [F]\n"
            "  ORDERS.DB (Table, Dataset) [AF]\n");
}

// What pxlib reads of a Paradox file: its file type, field count and primary key field count.
std::string PxlibHeader(const std::string& path) {
  // pxlib's document is deleted on every path, and closed only when the file opened.
  pxdoc_t* doc = PX_new();
  std::string out = "unreadable";
  if (PX_open_file(doc, path.c_str()) == 0) {
    out = std::to_string(doc->px_head->px_filetype) + "/" + std::to_string(PX_get_num_fields(doc)) +
          "/" + std::to_string(doc->px_head->px_primarykeyfields);
    PX_close(doc);
  }
  PX_delete(doc);
  return out;
}

TEST_F(Mrq, NewDesktopTablesWithKeyIndexAndCheckOpenInOtherPrograms) {
  std::filesystem::create_directories(PathOf("desk"));
  WriteConfig(PathOf("zde.cfg"), {{"DESK", "STANDARD", {"PATH=" + PathOf("desk")}}});
  Result made = Run({"--enable-edits",
                     "new",
                     "/Databases/DESK/Tables",
                     "",
                     "ORDERS",
                     "TYPE=PARADOX",
                     "+Columns:ID",
                     "TYPE=LONG",
                     "+Columns:CUSTOMER",
                     "TYPE=ALPHA",
                     "UNITS1=30",
                     "+Indices:PK",
                     "+Indices/PK/Fields:ID",
                     "FIELDNUM=ID",
                     "+Indices:BYCUSTOMER",
                     "+Indices/BYCUSTOMER/Fields:CUSTOMER",
                     "FIELDNUM=CUSTOMER",
                     "+Validity checks:CUSTOMER",
                     "FIELDNUM=CUSTOMER",
                     "REQUIRED=True",
                     "MINVALUE=A"});
  ASSERT_EQ(made.status, 0) << made.err;
  made = Run({"--enable-edits", "new", "/Databases/DESK/Tables", "", "ITEMS", "TYPE=DBASE",
              "+Columns:CODE", "TYPE=C", "UNITS1=10", "+Columns:QTY", "TYPE=N", "UNITS1=8",
              "+Indices:BYCODE", "+Indices/BYCODE/Fields:CODE", "FIELDNUM=CODE", "+Indices:BYQTY",
              "+Indices/BYQTY/Fields:QTY", "FIELDNUM=QTY"});
  ASSERT_EQ(made.status, 0) << made.err;

  // pxlib opens the keyed table and its secondary index; the check lies in the .val file.
  EXPECT_EQ(PxlibHeader(PathOf("desk/ORDERS.DB")), "0/2/1");
  EXPECT_EQ(PxlibHeader(PathOf("desk/ORDERS.XG0")), "8/3/2");
  EXPECT_TRUE(std::filesystem::exists(PathOf("desk/ORDERS.val")));
  // Debian's python3-dbf opens the dBASE table.
  std::string script = PathOf("read.py");
  std::ofstream(script) << "import dbf\nt = dbf.Table('" << PathOf("desk/ITEMS.DBF")
                        << "')\nt.open()\nprint(t.field_names, len(t))\n";
  // "2>&1" brings Python's errors into the compared text, so a failure shows them; "-W ignore"
  // keeps warnings out of it.
  FILE* pipe = popen(("/usr/bin/python3 -W ignore " + script + " 2>&1").c_str(), "r");
  std::string python;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) python += buffer;
  if (pipe) pclose(pipe);
  // The dBASE table holds the two fields, named in lower case, and no rows.
  EXPECT_EQ(python, "['code', 'qty'] 0\n");

  Result tree = Run({"tree", "/Databases/DESK/Tables/ORDERS.DB", "--depth", "4"});
  EXPECT_NE(tree.out.find("    BYCUSTOMER (Index, Index) [F]\n"
                          "      Fields (IndexColumn) [F]\n"
                          "        CUSTOMER (IndexColumn) [F]\n"),
            std::string::npos)
      << tree.out;
  EXPECT_NE(tree.out.find("  Validity checks (ValCheck) [F]\n    CUSTOMER (ValCheck) [F]\n"),
            std::string::npos)
      << tree.out;
  tree = Run({"tree", "/Databases/DESK/Tables/ITEMS.DBF/Indices", "--depth", "2"});
  EXPECT_EQ(tree.out,
            "/Databases/DESK/Tables/ITEMS.DBF/Indices (Index, Index) [F]\n"
            "  BYCODE (Index, Index) [F]\n"
            "    Fields (IndexColumn) [F]\n"
            "  BYQTY (Index, Index) [F]\n"
            "    Fields (IndexColumn) [F]\n");
}

TEST_F(Mrq, AccessFilesAndOdbcSourcesAreWalkedAndNeverEdited) {
  // ODBCSYSINI and ODBCINI point unixODBC at these files, which name the PARTS source on the same
  // SQLite file as the LITE alias.
  std::ofstream(PathOf("odbcinst.ini"))
      << "[SQLite3]\nDriver=" ZDE_ODBC_DRIVERS "libsqlite3odbc.so\n";
  std::ofstream(PathOf("odbc.ini"))
      << "[PARTS]\nDriver=SQLite3\nDatabase=" << PathOf("parts.db") << "\n";
  setenv("ODBCSYSINI", folder_.c_str(), 1);
  setenv("ODBCINI", PathOf("odbc.ini").c_str(), 1);
  WriteConfig(PathOf("zde.cfg"),
              {{"NWIND", "MSACCESS", {"DATABASE NAME=" ZDE_ACCESS_FIXTURES "nwind.mdb"}},
               {"LITE", "SQLITE", {"PATH=" + PathOf("parts.db"), "OPEN MODE=CREATE"}}});
  // The table is made through the SQLite alias so that the ODBC source has something to list.
  EXPECT_EQ(
      Run({"script", "LITE"}, "CREATE TABLE parts (id INTEGER PRIMARY KEY, name TEXT)").status, 0);
  Result access = Run({"tree", "/Databases/NWIND", "--depth", "2"});
  EXPECT_EQ(access.status, 0) << access.err;
  EXPECT_EQ(access.out,
            "/Databases/NWIND (MSACCESS, Database) [OFNDMR]\n"
            "  Tables (Table, Dataset) [F]\n"
            "    Categories (Table, Dataset) [AF]\n"
            "    Customers (Table, Dataset) [AF]\n"
            "    Employees (Table, Dataset) [AF]\n"
            "    Order Details (Table, Dataset) [AF]\n"
            "    Orders (Table, Dataset) [AF]\n"
            "    Products (Table, Dataset) [AF]\n"
            "    Shippers (Table, Dataset) [AF]\n"
            "    Suppliers (Table, Dataset) [AF]\n"
            "    Umsätze (Table, Dataset) [AF]\n");
  EXPECT_EQ(Run({"--enable-edits", "tree", "/Databases/NWIND/Tables/Shippers", "--depth", "2"}).out,
            "/Databases/NWIND/Tables/Shippers (Table, Dataset) [AF]\n"
            "  Columns (Column, Column) [F]\n"
            "    ShipperID (Column, Column) [F]\n"
            "    CompanyName (Column, Column) [F]\n"
            "    Phone (Column, Column) [F]\n"
            "  Family (Family) [F]\n"
            "  Indices (Index, Index) [F]\n"
            "    PrimaryKey (Index, Index) [F]\n"
            "  References (Reference, ForeignKey) [F]\n"
            "    ShippersOrders (Reference, ForeignKey) [F]\n"
            "  Security (Security) [F]\n"
            "  Validity checks (ValCheck) [F]\n");
  // Deleting an Access table fails even with --enable-edits.
  EXPECT_EQ(Run({"--enable-edits", "delete", "/Databases/NWIND/Tables/Shippers"}).status, 1);
  Result odbc = Run({"--enable-edits", "tree", "/Databases/PARTS/Tables", "--depth", "2"});
  EXPECT_EQ(odbc.out,
            "/Databases/PARTS/Tables (Table, Dataset) [F]\n"
            "  parts (Table, Dataset) [AF]\n"
            "    Columns (Column, Column) [F]\n"
            "    Family (Family) [F]\n"
            "    Indices (Index, Index) [F]\n"
            "    References (Reference, ForeignKey) [F]\n"
            "    Security (Security) [F]\n"
            "    Validity checks (ValCheck) [F]\n")
      << odbc.err;
  // Making a table through an ODBC source is refused with the same message as desktop tables
  // without --enable-edits.
  Result new_table = Run({"--enable-edits", "new", "/Databases/PARTS/Tables", "", "X"});
  EXPECT_EQ(new_table.status, 1);
  EXPECT_EQ(new_table.err, "mrq: Operation not supported\n");
  // Reached even after a failed EXPECT, because EXPECT does not end the test.
  unsetenv("ODBCSYSINI");
  unsetenv("ODBCINI");
}

struct ErrorCase {
  std::vector<std::string> args;
  int status;
  const char* err;
};

// Google Test uses this to show a case's arguments in failure messages; a case with no arguments
// says so.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  if (c.args.empty()) *os << "(no arguments)";
  for (const std::string& arg : c.args) *os << arg << ' ';
}

class MrqErrors : public Mrq, public testing::WithParamInterface<ErrorCase> {};

// Usage errors end with status 2 and a "Try" line, failures found while running end with 1, and in
// every case nothing is written to standard output.
TEST_P(MrqErrors, AreClearAndEndWithAnExitStatus) {
  Result r = Run(GetParam().args);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, MrqErrors,
    testing::Values(
        ErrorCase{{}, 2, "mrq: no command given\nTry 'mrq --help' for more information.\n"},
        ErrorCase{
            {"list"}, 2, "mrq: unknown command 'list'\nTry 'mrq --help' for more information.\n"},
        ErrorCase{
            {"props"}, 2, "mrq: props takes one PATH\nTry 'mrq --help' for more information.\n"},
        ErrorCase{{"tree", "/", "/x"},
                  2,
                  "mrq: tree takes at most one PATH\nTry 'mrq --help' for more information.\n"},
        ErrorCase{
            {"text", "/", "--level", "3"},
            2,
            "mrq: --level needs 0, 1 or 2, not '3'\nTry 'mrq --help' for more information.\n"},
        ErrorCase{{"props", "/", "--level", "1"},
                  2,
                  "mrq: --level belongs to the text command\n"
                  "Try 'mrq --help' for more information.\n"},
        ErrorCase{{"tree", "--depth", "x"},
                  2,
                  "mrq: --depth needs a number of levels (0 or more), not 'x'\n"
                  "Try 'mrq --help' for more information.\n"},
        ErrorCase{{"tree", "--depth", "-1"},
                  2,
                  "mrq: --depth needs a number of levels (0 or more), not '-1'\n"
                  "Try 'mrq --help' for more information.\n"},
        ErrorCase{{"tree", "--depth"},
                  2,
                  "mrq: --depth needs a value\nTry 'mrq --help' for more information.\n"},
        ErrorCase{{"props", "/", "--depth", "1"},
                  2,
                  "mrq: --depth belongs to the tree command\n"
                  "Try 'mrq --help' for more information.\n"},
        ErrorCase{{"--verbose", "tree"},
                  2,
                  "mrq: unknown option '--verbose'\nTry 'mrq --help' for more information.\n"},
        ErrorCase{{"tree", "/Nothing"}, 1, "mrq: Object /Nothing does not exist\n"},
        ErrorCase{{"new", "/Databases", "SQLITE"},
                  2,
                  "mrq: new takes PATH, DATA, NAME and NAME=VALUE...\n"
                  "Try 'mrq --help' for more information.\n"},
        ErrorCase{{"set", "/Databases/X", "PATH"},
                  2,
                  "mrq: 'PATH' is not NAME=VALUE\nTry 'mrq --help' for more information.\n"},
        ErrorCase{{"tree", "/", "--text", "-"},
                  2,
                  "mrq: --text belongs to the new command\n"
                  "Try 'mrq --help' for more information.\n"},
        ErrorCase{{"script"},
                  2,
                  "mrq: script takes ALIAS and an optional FILE\n"
                  "Try 'mrq --help' for more information.\n"},
        ErrorCase{{"script", "NOALIAS"}, 1, "mrq: Object NOALIAS does not exist\n"},
        ErrorCase{{"script", "S", "--stmt-delimiter", "ab"},
                  2,
                  "mrq: --stmt-delimiter needs one character or #CODE (0 to 255), not 'ab'\n"
                  "Try 'mrq --help' for more information.\n"},
        ErrorCase{{"script", "S", "--escape=#256"},
                  2,
                  "mrq: --escape needs one character or #CODE (0 to 255), not '#256'\n"
                  "Try 'mrq --help' for more information.\n"},
        ErrorCase{{"tree", "--escaped-quotes"},
                  2,
                  "mrq: --stmt-delimiter, --line-delimiter, --escape, --escaped-quotes and "
                  "--comment belong to the script command\n"
                  "Try 'mrq --help' for more information.\n"},
        ErrorCase{{"props", "/{"}, 1, "mrq: Internal error: Bad find path: /{\n"},
        ErrorCase{{"--load", "/no/such/package.so", "tree"},
                  1,
                  "mrq: cannot load /no/such/package.so: /no/such/package.so: cannot open shared "
                  "object file: No such file or directory\n"}));

}  // namespace
