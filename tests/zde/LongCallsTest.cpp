// The engine's hook for long calls: a runner installed on a thread receives the statements,
// openings, commits and fetch loops made there, each as one call; calls of other threads and
// calls nested in a call being run run inline; a long call made while the thread waits for its
// runner raises DBIERR_ENGINEBUSY; and a runner that cancels stops the statement through the
// connection, which works on afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/Variant.h"
#include "platform/WorkerCall.h"
#include "tests/zde/Backends.h"
#include "tests/zde/RaisedEngineError.h"
#include "zde/DbiErrors.h"
#include "zde/LongCalls.h"
#include "zde/data/Database.h"
#include "zde/data/Fields.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"
#include "zde/data/Table.h"

namespace {

using namespace std::chrono_literals;

const TBackend& BackendOf(const std::string& driver) {
  for (const TBackend& backend : Backends())
    if (backend.driver == driver) return backend;
  ADD_FAILURE() << "no backend " << driver;
  return Backends().front();
}

// A runner that runs each call inline and counts the calls.
struct TCountingRunner {
  int calls = 0;                 // calls the runner received
  bool saw_running = false;      // LongCallRunning() held when the runner got a call
  std::function<void()> before;  // runs before each call, as a window's events would

  zde::TLongCallRunner Runner() {
    return [this](const std::function<void()>& call, const std::function<void()>&) {
      ++calls;
      saw_running = zde::LongCallRunning();
      if (before) before();
      call();
    };
  }
};

class LongCalls : public testing::Test {
 protected:
  void SetUp() override { Open("SQLITE"); }

  void TearDown() override { DropTestAlias(db_, alias_); }

  void Open(const std::string& driver) {
    Session.SetConfigFile(testing::TempDir() + "/zde-longcalls-unused.cfg");
    Session.SetConfigMode({cmSession});
    static int counter = 0;
    alias_ = "LONG" + std::to_string(++counter);
    zde::TNameValues params = BackendOf(driver).fresh_database();
    ASSERT_FALSE(HasFailure());
    db_ = OpenTestAlias(alias_, driver, params);
  }

  // A table t of `rows` rows (n 1.., s text), made before any runner is installed.
  void MakeTable(int rows) {
    db_->Execute("CREATE TABLE t (n INTEGER PRIMARY KEY, s VARCHAR(20))");
    db_->StartTransaction();
    for (int n = 1; n <= rows; ++n)
      db_->Execute("INSERT INTO t VALUES (" + std::to_string(n) + ", 'row')");
    db_->Commit();
  }

  std::string alias_;
  TDatabase* db_ = nullptr;
};

struct TCallCase {
  const char* name;                                                  // what is done
  std::function<void(TDatabase& db, const std::string& alias)> run;  // does it on the database
  int calls;  // long calls the runner receives
};

void PrintTo(const TCallCase& c, std::ostream* out) {
  *out << c.name;
}

const TCallCase kCallCases[] = {
    {"Execute", [](TDatabase& db, const std::string&) { db.Execute("UPDATE t SET s = 'x'"); }, 1},
    {"Commit",
     [](TDatabase& db, const std::string&) {
       db.StartTransaction();
       db.Commit();
     },
     1},
    {"Rollback",
     [](TDatabase& db, const std::string&) {
       db.StartTransaction();
       db.Rollback();
     },
     1},
    // The statement runs, then the first row is read.
    {"QueryOpen",
     [](TDatabase&, const std::string& alias) {
       TQuery query;
       query.SetDatabaseName(alias);
       query.SQL().SetText("SELECT n FROM t ORDER BY n");
       query.Open();
     },
     2},
    // Begin and commit run inside the call of the statement.
    {"ExecSQLInOwnTransaction",
     [](TDatabase&, const std::string& alias) {
       TQuery query;
       query.SetDatabaseName(alias);
       query.SQL().SetText("UPDATE t SET s = 'y'");
       query.ExecSQLInOwnTransaction();
     },
     1},
    // Each loop that reads further rows is one call, however many rows it reads.
    {"FetchLoops",
     [](TDatabase&, const std::string& alias) {
       TQuery query;
       query.SetDatabaseName(alias);
       query.SQL().SetText("SELECT n FROM t ORDER BY n");
       query.Open();
       query.SetRecNo(150);
       query.Last();
       EXPECT_EQ(query.FieldByName("n")->AsLargeInt(), 300);
     },
     4},
    {"LocateReadsOnInOneCall",
     [](TDatabase&, const std::string& alias) {
       TQuery query;
       query.SetDatabaseName(alias);
       query.SQL().SetText("SELECT n FROM t ORDER BY n");
       query.Open();
       EXPECT_TRUE(query.Locate("n", TVariant(250), {}));
     },
     3},
    {"TableOpenCountAndPost",
     [](TDatabase&, const std::string& alias) {
       TTable table;
       table.SetDatabaseName(alias);
       table.SetTableName("t");
       table.Open();
       EXPECT_EQ(table.RecordCount(), 300);
       table.Edit();
       table.FieldByName("s")->SetAsString("edited");
       table.Post();
       // The deleted row was the only one read: the next one is fetched.
       table.Delete();
     },
     6},
};

class LongCallKinds : public LongCalls, public testing::WithParamInterface<TCallCase> {};

TEST_P(LongCallKinds, ReachTheRunnerAsOneCallEach) {
  MakeTable(300);
  TCountingRunner counter;
  zde::TLongCallScope scope(counter.Runner());
  GetParam().run(*db_, alias_);
  EXPECT_EQ(counter.calls, GetParam().calls);
  EXPECT_TRUE(counter.saw_running);
}

INSTANTIATE_TEST_SUITE_P(Calls, LongCallKinds, testing::ValuesIn(kCallCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LongCalls, RunInlineWithoutRunnerAndOnOtherThreads) {
  MakeTable(3);
  EXPECT_TRUE(zde::LongCallInline());
  TCountingRunner counter;
  zde::TLongCallScope scope(counter.Runner());
  EXPECT_FALSE(zde::LongCallInline());
  std::thread other([&] {
    EXPECT_TRUE(zde::LongCallInline());
    db_->Execute("UPDATE t SET s = 'other'");
  });
  other.join();
  EXPECT_EQ(counter.calls, 0);
}

TEST_F(LongCalls, ALongCallWhileTheThreadWaitsRaisesEngineBusy) {
  MakeTable(3);
  TCountingRunner counter;
  std::optional<EDBEngineError> busy;
  counter.before = [&] {
    busy = EngineError([&] { db_->Execute("UPDATE t SET s = 'meanwhile'"); });
  };
  zde::TLongCallScope scope(counter.Runner());
  db_->Execute("UPDATE t SET s = 'first'");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->ErrorCode(), DBIERR_ENGINEBUSY);
  EXPECT_EQ(busy->Message(), "The engine is busy with a call that has not ended");
  EXPECT_EQ(counter.calls, 1);
  // The refused call changed nothing; the first one ran.
  TQuery query;
  query.SetDatabaseName(alias_);
  query.SQL().SetText("SELECT count(*) FROM t WHERE s = 'first'");
  counter.before = nullptr;
  query.Open();
  EXPECT_EQ(query.Fields()[0]->AsLargeInt(), 3);
  EXPECT_FALSE(zde::LongCallRunning());
}

TEST_F(LongCalls, TheLatestInstallationStillThereServes) {
  MakeTable(3);
  TCountingRunner first;
  TCountingRunner second;
  auto first_scope = std::make_unique<zde::TLongCallScope>(first.Runner());
  auto second_scope = std::make_unique<zde::TLongCallScope>(second.Runner());
  db_->Execute("UPDATE t SET s = 'a'");
  first_scope.reset();
  db_->Execute("UPDATE t SET s = 'b'");
  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(second.calls, 2);
  first_scope = std::make_unique<zde::TLongCallScope>(first.Runner());
  second_scope.reset();
  db_->Execute("UPDATE t SET s = 'c'");
  EXPECT_EQ(first.calls, 1);
  first_scope.reset();
  db_->Execute("UPDATE t SET s = 'd'");
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 2);
}

// A runner as a window has one: the call on a worker thread, cancelled from the waiting thread
// until it ends (a request that comes before the statement reached the server is lost).
struct TCancellingRunner {
  bool cancelled = false;  // the runner asked the call to stop

  zde::TLongCallRunner Runner() {
    return [this](const std::function<void()>& call, const std::function<void()>& cancel) {
      TWorkerCall worker(call, cancel);
      while (!worker.WaitFor(200ms)) {
        worker.Cancel();
        cancelled = true;
      }
      worker.Finish();
    };
  }
};

struct TLongStatement {
  const char* driver;     // the backend
  const char* statement;  // runs for minutes unless cancelled
};

void PrintTo(const TLongStatement& s, std::ostream* out) {
  *out << s.driver;
}

class LongCallCancel : public LongCalls, public testing::WithParamInterface<TLongStatement> {
 protected:
  void SetUp() override { Open(GetParam().driver); }
};

TEST_P(LongCallCancel, ARunnerStopsTheStatementAndTheConnectionWorksOn) {
  TCancellingRunner runner;
  zde::TLongCallScope scope(runner.Runner());
  TQuery query;
  query.SetDatabaseName(alias_);
  query.SQL().SetText(GetParam().statement);
  std::optional<EDBEngineError> error = EngineError([&] { query.Open(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), DBIERR_CANCELLED) << error->Message();
  EXPECT_TRUE(runner.cancelled);
  EXPECT_FALSE(query.Active());
  query.SQL().SetText("SELECT 41 + 1");
  query.Open();
  EXPECT_EQ(query.Fields()[0]->AsLargeInt(), 42);
}

const TLongStatement kLongStatements[] = {
    {"SQLITE",
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000000000) "
     "SELECT count(*) FROM c"},
    {"POSTGRESQL", "SELECT pg_sleep(600)"},
};

INSTANTIATE_TEST_SUITE_P(Drivers, LongCallCancel, testing::ValuesIn(kLongStatements),
                         [](const auto& info) { return std::string(info.param.driver); });

}  // namespace
