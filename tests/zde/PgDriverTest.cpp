// The POSTGRESQL driver on a real server: table names that need quoting, a connection the
// server ends, and the waits a connection is given (log-in timeout, keep-alives, statement
// timeout).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <optional>
#include <string>

#include "tests/zde/Backends.h"
#include "tests/zde/RaisedEngineError.h"
#include "zde/DbiErrors.h"
#include "zde/DriverRegistry.h"
#include "zde/data/Database.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"
#include "zde/data/Table.h"
#include "zde/drivers/postgresql/PgInternal.h"

namespace {

const TBackend& Postgres() {
  for (const TBackend& backend : Backends())
    if (backend.driver == "POSTGRESQL") return backend;
  throw std::logic_error("no POSTGRESQL backend");
}

class PgDriver : public testing::Test {
 protected:
  void SetUp() override {
    // The session gets a config file in the test's temp folder and only session config mode, so
    // the alias added below lives in this session; TearDown widens the mode back to all modes.
    Session.SetConfigFile(testing::TempDir() + "/zde-pg-unused.cfg");
    Session.SetConfigMode({cmSession});
    // The static counter gives each test in the process its own alias, e.g. PGDRIVER1 then
    // PGDRIVER2, so an alias from an earlier test is never reused.
    static int counter = 0;
    alias_ = "PGDRIVER" + std::to_string(++counter);
    settings_ = Postgres().fresh_database();
    // fresh_database reports problems as test failures rather than by throwing, so this stops
    // SetUp before an alias is built from incomplete settings.
    ASSERT_FALSE(HasFailure());
    schema_ = settings_.Get("SEARCH PATH");
    TStringList list;
    // The alias takes its parameters as NAME=VALUE lines, one per setting.
    for (const auto& [name, value] : settings_.Items()) list.Add(name + "=" + value);
    Session.AddAlias(alias_, "POSTGRESQL", list);
    db_ = Session.OpenDatabase(alias_);
  }

  void TearDown() override {
    // The database object is deleted before the alias it was opened through is removed.
    if (db_) delete db_;
    // IsAlias covers a SetUp that stopped before AddAlias ran.
    if (!alias_.empty() && Session.IsAlias(alias_)) Session.DeleteAlias(alias_);
    Session.SetConfigMode(AllConfigModes());
  }

  void Exec(const std::string& sql) { db_->Execute(sql); }

  // The query is bound to the test alias but not opened, so a caller can still set options such as
  // RequestLive before Open.
  std::unique_ptr<TQuery> Query(const std::string& sql) {
    auto q = std::make_unique<TQuery>();
    q->SetDatabaseName(alias_);
    q->SQL().SetText(sql);
    return q;
  }

  // Opens the query and returns the first column of its first row as text, so counts and pids are
  // compared as strings such as "2".
  std::string Scalar(const std::string& sql) {
    auto q = Query(sql);
    q->Open();
    return q->Fields()[0]->AsString();
  }

  std::unique_ptr<TTable> Table(const std::string& name) {
    auto t = std::make_unique<TTable>();
    t->SetDatabaseName(alias_);
    t->SetTableName(name);
    return t;
  }

  // A connection of its own with the test server's settings and `changes`.
  std::unique_ptr<zde::TConnection> Connect(const zde::TNameValues& changes) {
    // Starts from the test's settings, so the new connection reaches the same server and schema;
    // Set replaces any setting of the same name.
    zde::TNameValues params = settings_;
    for (const auto& [name, value] : changes.Items()) params.Set(name, value);
    return zde::DriverByName("POSTGRESQL").Connect(params);
  }

  std::string alias_;
  zde::TNameValues settings_;  // the test server and this test's schema
  std::string schema_;         // the schema of this test, first on the search path
  TDatabase* db_ = nullptr;
};

// Tables whose names hold a dot or quotes, next to the tables a careless reading would confuse
// them with; column `which` says which table a row comes from.
TEST_F(PgDriver, EveryListedTableNameOpensThatTable) {
  // schema_ + ".b" quoted as one identifier is a table whose name holds a dot, distinct from table
  // b, which the same text unquoted would name.
  const std::string dotted = schema_ + ".b";
  Exec("CREATE TABLE b (id INTEGER PRIMARY KEY, which VARCHAR(20))");
  Exec("CREATE TABLE \"" + dotted + "\" (id INTEGER PRIMARY KEY, which VARCHAR(20))");
  // Inside a quoted SQL identifier a doubled quote stands for one quote, so this table is named
  // we"ird;name and the next one is "quoted" with its quotes.
  Exec("CREATE TABLE \"we\"\"ird;name\" (id INTEGER PRIMARY KEY, which VARCHAR(20))");
  Exec("CREATE TABLE \"\"\"quoted\"\"\" (id INTEGER PRIMARY KEY, which VARCHAR(20))");
  Exec("CREATE TABLE \"Mixed\" (id INTEGER PRIMARY KEY, which VARCHAR(20))");
  Exec("CREATE TABLE mixed (id INTEGER PRIMARY KEY, which VARCHAR(20))");
  Exec("INSERT INTO b VALUES (1, 'b')");
  Exec("INSERT INTO \"" + dotted + "\" VALUES (1, 'dotted')");
  Exec("INSERT INTO \"we\"\"ird;name\" VALUES (1, 'weird')");
  Exec("INSERT INTO \"\"\"quoted\"\"\" VALUES (1, 'quoted')");
  Exec("INSERT INTO \"Mixed\" VALUES (1, 'Mixed')");
  Exec("INSERT INTO mixed VALUES (1, 'mixed')");

  TStringList names;
  // Names come back in the spelling a Table accepts: a name with a dot or a leading quote is
  // listed quoted with inner quotes doubled, while Mixed and we"ird;name are listed as they are.
  Session.GetTableNames(alias_, "", false, false, names);
  const std::vector<std::string> listed = {
      "\"\"\"quoted\"\"\"", "Mixed", "b", "mixed", "we\"ird;name", "\"" + dotted + "\""};
  EXPECT_EQ(names.ToVector(), listed);
  const char* expected[] = {"quoted", "Mixed", "b", "mixed", "weird", "dotted"};
  // Each listed name is opened, checked against its own `which` value and given a row with id 2,
  // so the counts below show the append reached that table and not its look-alike.
  for (size_t i = 0; i < listed.size(); ++i) {
    auto t = Table(listed[i]);
    t->Open();
    EXPECT_EQ(t->FieldByName("which")->AsString(), expected[i]) << listed[i];
    t->Append();
    t->FieldByName("id")->SetAsInteger(2);
    t->FieldByName("which")->SetAsString("added");
    t->Post();
    t->Close();
  }
  // Each of these tables had one row inserted by SQL and one appended by the loop, hence 2.
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"" + dotted + "\""), "2");
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"we\"\"ird;name\""), "2");
  EXPECT_EQ(Scalar("SELECT count(*) FROM b"), "2");
}

TEST_F(PgDriver, QualifiedAndQuotedSpellingsFollowOneRule) {
  const std::string dotted = schema_ + ".b";
  Exec("CREATE TABLE b (which VARCHAR(20))");
  Exec("CREATE TABLE \"" + dotted + "\" (which VARCHAR(20))");
  Exec("CREATE TABLE \"we\"\"ird;name\" (which VARCHAR(20))");
  Exec("CREATE TABLE \"Mixed\" (which VARCHAR(20))");
  Exec("INSERT INTO b VALUES ('b')");
  Exec("INSERT INTO \"" + dotted + "\" VALUES ('dotted')");
  Exec("INSERT INTO \"we\"\"ird;name\" VALUES ('weird')");
  Exec("INSERT INTO \"Mixed\" VALUES ('mixed')");
  // The cases show the rules: "B" reaches b while "mixed" does not reach Mixed, an undoubled quote
  // inside quotes names nothing, and three-part names or an unknown schema fail as
  // table-not-found.
  const struct {
    std::string name;
    const char* which;  // null: no such table
  } cases[] = {
      {schema_ + ".b", "b"},
      {"\"" + schema_ + "\".\"b\"", "b"},
      {"B", "b"},
      {"\"" + dotted + "\"", "dotted"},
      {schema_ + ".\"" + dotted + "\"", "dotted"},
      {"\"we\"\"ird;name\"", "weird"},
      {"we\"ird;name", "weird"},
      {schema_ + ".we\"ird;name", "weird"},
      {"Mixed", "mixed"},
      {"\"Mixed\"", "mixed"},
      {"mixed", nullptr},
      {"\"we\"ird;name\"", nullptr},
      {"zde_test." + schema_ + ".b", nullptr},
      {"no_such_schema.b", nullptr},
  };
  for (const auto& c : cases) {
    auto t = Table(c.name);
    if (!c.which) {
      // A name that reaches no table must fail at Open with DBIERR_TABLENOTFOUND; no error at all
      // is compared as code 0, so the failure shows the name.
      auto e = EngineError([&] { t->Open(); });
      EXPECT_EQ(e ? e->ErrorCode() : 0, DBIERR_TABLENOTFOUND) << c.name;
      continue;
    }
    t->Open();
    EXPECT_EQ(t->FieldByName("which")->AsString(), c.which) << c.name;
  }
}

TEST_F(PgDriver, LiveQueryOnATableWithADotInItsNameWritesToThatTable) {
  const std::string dotted = schema_ + ".b";
  Exec("CREATE TABLE b (id INTEGER PRIMARY KEY, which VARCHAR(20))");
  Exec("CREATE TABLE \"" + dotted + "\" (id INTEGER PRIMARY KEY, which VARCHAR(20))");
  Exec("INSERT INTO b VALUES (1, 'b')");
  Exec("INSERT INTO \"" + dotted + "\" VALUES (1, 'dotted')");
  // Edits through a live query on the dotted table must be written back to that table, not to b,
  // which the unquoted reading of the name would pick.
  auto q = Query("SELECT id, which FROM \"" + dotted + "\"");
  q->SetRequestLive(true);
  q->Open();
  // CanModify shows the live request was granted; without it Edit below has nothing to write to.
  ASSERT_TRUE(q->CanModify());
  q->Edit();
  q->FieldByName("which")->SetAsString("edited");
  q->Post();
  EXPECT_EQ(Scalar("SELECT which FROM \"" + dotted + "\""), "edited");
  EXPECT_EQ(Scalar("SELECT which FROM b"), "b");
}

TEST_F(PgDriver, LostConnectionIsReportedAndTheNextOpenReconnects) {
  Exec("CREATE TABLE t (n INTEGER)");
  // The backend pid of db_'s connection names the server process to end.
  std::string pid = Scalar("SELECT pg_backend_pid()");
  auto other = Connect({});
  // The second argument makes pg_terminate_backend wait up to 60000 ms for the backend to exit, so
  // the kill is complete before db_ is used again; its true result is fetched as 1.
  auto killed = other->Prepare("SELECT pg_terminate_backend(" + pid + ", 60000)")->Execute();
  zde::TRow row;
  ASSERT_TRUE(killed->Fetch(row));
  ASSERT_EQ(row[0].i, 1) << "the backend was terminated";

  EXPECT_TRUE(db_->Connected()) << "nothing has noticed yet";
  auto e = EngineError([&] { Exec("INSERT INTO t VALUES (1)"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ErrorCode(), DBIERR_CONNECTIONLOST);
  // The message joins the engine's text and the server's own reason, the latter after "PostgreSQL:
  // ".
  EXPECT_STREQ(e->what(),
               "The connection to the server was lost\n"
               "PostgreSQL: terminating connection due to administrator command");
  EXPECT_FALSE(db_->Connected());
  // Execute does not reconnect by itself: a second attempt is reported as lost as well.
  auto again = EngineError([&] { Exec("INSERT INTO t VALUES (1)"); });
  EXPECT_EQ(again ? again->ErrorCode() : 0, DBIERR_CONNECTIONLOST);

  // A dataset opens its database again, which connects anew.
  EXPECT_NE(Scalar("SELECT pg_backend_pid()"), pid);
  EXPECT_TRUE(db_->Connected());
  Exec("INSERT INTO t VALUES (2)");
  EXPECT_EQ(Scalar("SELECT sum(n) FROM t"), "2");
}

TEST_F(PgDriver, ClosingADatabaseWhoseConnectionWasLostReleasesIt) {
  std::string pid = Scalar("SELECT pg_backend_pid()");
  // Far more than the sockets buffer: the server is still sending when it is stopped.
  auto q = Query("SELECT repeat('x', 1000) FROM generate_series(1, 1000000)");
  // The query is open with rows still to come from the server when its backend is ended.
  q->Open();
  Connect({})->Prepare("SELECT pg_terminate_backend(" + pid + ", 60000)")->Execute();
  // Last reads the remaining rows and so meets the broken connection.
  auto e = EngineError([&] { q->Last(); });
  EXPECT_EQ(e ? e->ErrorCode() : 0, DBIERR_CONNECTIONLOST);
  EXPECT_FALSE(db_->Connected());
  // Closing a database whose connection is already gone must still close its datasets, as q's
  // Active() shows, and leave it ready to Open anew.
  db_->Close();
  EXPECT_FALSE(q->Active());
  db_->Open();
  EXPECT_TRUE(db_->Connected());
  EXPECT_NE(Scalar("SELECT pg_backend_pid()"), pid);
}

// A loopback port that accepts connections and never says a word.
class TSilentServer {
 public:
  // Binding to port 0 lets the system pick a free loopback port, which getsockname reads back;
  // listen makes the kernel complete TCP handshakes, so a client connects, but with nothing
  // calling accept or writing it never gets a first message.
  TSilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length))
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
  }
  ~TSilentServer() { close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(PgDriver, ServerThatNeverAnswersFailsTheConnect) {
  TSilentServer silent;
  zde::TNameValues params;
  params.Set("SERVER NAME", "127.0.0.1");
  params.Set("PORT", std::to_string(silent.Port()));
  // Against the silent port only CONNECT TIMEOUT, one second here, can end the log-in; the error
  // must be DBIERR_CONNECTFAILED and keep libpq's "timeout expired" text.
  params.Set("CONNECT TIMEOUT", "1");
  auto e = EngineError([&] { Connect(params); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ErrorCode(), DBIERR_CONNECTFAILED);
  EXPECT_NE(std::string(e->what()).find("timeout expired"), std::string::npos) << e->what();
}

TEST_F(PgDriver, NumericParametersOutsideTheirRangeAreRefused) {
  // "5432,5433" is refused as not a whole number; idle starts at 0 while interval and count start
  // at 1; STATEMENT TIMEOUT's top, 2147483 seconds, is 2147483000 ms, within INT_MAX 2147483647.
  const struct {
    const char* name;
    const char* value;
    const char* message;
  } cases[] = {
      {"CONNECT TIMEOUT", "abc", "Parameter CONNECT TIMEOUT must be a whole number, not \"abc\""},
      {"PORT", "5432,5433", "Parameter PORT must be a whole number, not \"5432,5433\""},
      {"PORT", "70000", "Parameter PORT must be between 1 and 65535, not \"70000\""},
      {"KEEPALIVE IDLE", "-1", "Parameter KEEPALIVE IDLE must be between 0 and 32767, not \"-1\""},
      {"KEEPALIVE INTERVAL", "0",
       "Parameter KEEPALIVE INTERVAL must be between 1 and 32767, not \"0\""},
      {"KEEPALIVE COUNT", "128",
       "Parameter KEEPALIVE COUNT must be between 1 and 127, not \"128\""},
      {"STATEMENT TIMEOUT", "2147484",
       "Parameter STATEMENT TIMEOUT must be between 0 and 2147483, not \"2147484\""},
  };
  for (const auto& c : cases) {
    zde::TNameValues params;
    // Only the bad parameter is changed and the rest are the working server's, so the refusal
    // comes from the check and not from the server.
    params.Set(c.name, c.value);
    auto e = EngineError([&] { Connect(params); });
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->ErrorCode(), DBIERR_INVALIDPARAM) << c.name;
    EXPECT_STREQ(e->what(), c.message);
  }
}

// Reads an int socket option; a failing getsockopt is recorded as a test failure and leaves -1 as
// the result.
int SocketOption(int fd, int level, int option) {
  int value = -1;
  socklen_t length = sizeof value;
  EXPECT_EQ(getsockopt(fd, level, option, &value, &length), 0);
  return value;
}

TEST_F(PgDriver, KeepAlivesGuardTheConnectionUnlessTurnedOff) {
  // The cast throws std::bad_cast if the connection is not a TPgConnection; PQsocket gives the
  // descriptor of its libpq connection.
  auto fd_of = [](zde::TConnection& c) {
    return PQsocket(dynamic_cast<zde::pg::TPgConnection&>(c).Handle());
  };
  auto defaults = Connect({});
  int fd = fd_of(*defaults);
  // By default keep-alives are on with idle 60 s, interval 10 s and count 6, and TCP_USER_TIMEOUT
  // is idle + interval × count in milliseconds: (60 + 10 × 6) × 1000 = 120000.
  EXPECT_EQ(SocketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 60);
  EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 10);
  EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 6);
  EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 120000);

  zde::TNameValues changed;
  changed.Set("KEEPALIVE IDLE", "5");
  changed.Set("KEEPALIVE INTERVAL", "2");
  changed.Set("KEEPALIVE COUNT", "3");
  auto tight = Connect(changed);
  fd = fd_of(*tight);
  EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 5);
  EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 2);
  EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 3);
  // Same rule: (5 + 2 × 3) × 1000 = 11000.
  EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 11000);

  zde::TNameValues longest;
  longest.Set("KEEPALIVE IDLE", "32767");
  longest.Set("KEEPALIVE INTERVAL", "32767");
  longest.Set("KEEPALIVE COUNT", "127");
  auto patient = Connect(longest);
  // (32767 + 32767 × 127) × 1000 = 4194176000 does not fit in an int, so the expected value is
  // INT_MAX.
  EXPECT_EQ(SocketOption(fd_of(*patient), IPPROTO_TCP, TCP_USER_TIMEOUT), INT_MAX);

  zde::TNameValues off;
  // KEEPALIVE IDLE 0 turns keep-alives off altogether, shown by SO_KEEPALIVE being 0.
  off.Set("KEEPALIVE IDLE", "0");
  auto unguarded = Connect(off);
  EXPECT_EQ(SocketOption(fd_of(*unguarded), SOL_SOCKET, SO_KEEPALIVE), 0);
}

TEST_F(PgDriver, StatementTimeoutLetsTheServerCancelLongStatements) {
  // Reads the server setting through the driver's own prepare and fetch; SHOW returns it as text
  // such as "0" or "1s".
  auto Show = [](zde::TConnection& c) {
    auto cursor = c.Prepare("SHOW statement_timeout")->Execute();
    zde::TRow row;
    EXPECT_TRUE(cursor->Fetch(row));
    return row[0].s;
  };
  EXPECT_EQ(Show(*Connect({})), "0") << "no limit unless asked for";
  zde::TNameValues params;
  // STATEMENT TIMEOUT counts seconds: 1 shows on the server as "1s".
  params.Set("STATEMENT TIMEOUT", "1");
  auto limited = Connect(params);
  EXPECT_EQ(Show(*limited), "1s");
  // pg_sleep(60) outlasts the one-second limit, so the server cancels the statement.
  auto e = EngineError([&] { limited->Prepare("SELECT pg_sleep(60)")->Execute(); });
  ASSERT_TRUE(e);
  // The cancel maps to DBIERR_CANCELLED with SQLSTATE 57014, the server's query-canceled state,
  // and unlike a lost connection leaves the connection attached.
  EXPECT_EQ(e->ErrorCode(), DBIERR_CANCELLED);
  EXPECT_EQ(e->Errors(0).ServerState, "57014");
  EXPECT_TRUE(limited->Connected());
}

}  // namespace
