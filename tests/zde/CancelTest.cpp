// Cancelling a statement from another thread, on every driver with a server to stop: a
// statement that would run for minutes runs on a worker thread while the test's thread cancels
// it through TDatabase::Cancel. The statement fails with DBIERR_CANCELLED and the server's
// message; the connection works afterwards, and a transaction ends as it does after any failed
// statement.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/WorkerCall.h"
#include "tests/zde/Backends.h"
#include "tests/zde/OdbcSources.h"
#include "tests/zde/RaisedEngineError.h"
#include "zde/DbiErrors.h"
#include "zde/Driver.h"
#include "zde/DriverRegistry.h"
#include "zde/data/Database.h"
#include "zde/data/Session.h"

namespace {

using namespace std::chrono_literals;

zde::TNameValues BackendDatabase(const std::string& driver) {
  for (const TBackend& backend : Backends())
    if (backend.driver == driver) return backend.fresh_database();
  ADD_FAILURE() << "no backend " << driver;
  return {};
}

struct TCancelCase {
  const char* name;                // in test names
  const char* driver;              // the alias's driver
  zde::TNameValues (*database)();  // parameters of a fresh database
  const char* long_statement;      // runs for minutes unless cancelled
  const char* failing_statement;   // fails at once with a server error
  const char* one_row;             // a FROM clause of one row, or empty
  bool transaction_survives;       // a failed statement leaves its transaction usable
  const char* server_message;      // what the server's message of a cancel contains
};

const TCancelCase kCases[] = {
    {"Sqlite", "SQLITE", [] { return BackendDatabase("SQLITE"); },
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000000000) "
     "SELECT count(*) FROM c",
     "SELECT abs(-9223372036854775807 - 1)", "", true, "interrupted"},
    {"Postgres", "POSTGRESQL", [] { return BackendDatabase("POSTGRESQL"); }, "SELECT pg_sleep(600)",
     "SELECT 1 / 0", "", false, "canceling statement due to user request"},
    {"Firebird", "RAVELSQL", [] { return BackendDatabase("RAVELSQL"); },
     "SELECT count(*) FROM RDB$FIELDS a, RDB$FIELDS b, RDB$FIELDS c, RDB$FIELDS d, RDB$FIELDS e",
     "SELECT 1 / 0 FROM RDB$DATABASE", " FROM RDB$DATABASE", true, "operation was cancelled"},
    // psqlODBC rolls back only the failed statement, through a savepoint of its own.
    {"OdbcPostgres", "ODBC", OdbcPgDatabase, "SELECT pg_sleep(600)", "SELECT 1 / 0", "", true,
     "canceling statement due to user request"},
};

void PrintTo(const TCancelCase& c, std::ostream* out) {
  *out << c.name;
}

// How a transaction ended after one of its statements failed.
struct TTransactionEnd {
  bool insert_refused = false;  // the INSERT after the failed statement raised
  bool commit_refused = false;  // the commit raised
  int rows = 0;                 // rows of the table afterwards

  bool operator==(const TTransactionEnd&) const = default;
};

void PrintTo(const TTransactionEnd& end, std::ostream* out) {
  *out << "{insert refused " << end.insert_refused << ", commit refused " << end.commit_refused
       << ", rows " << end.rows << "}";
}

class Cancel : public testing::TestWithParam<TCancelCase> {
 protected:
  void SetUp() override {
    Session.SetConfigFile(testing::TempDir() + "/zde-cancel-unused.cfg");
    Session.SetConfigMode({cmSession});
    static int counter = 0;
    alias_ = "CANCEL" + std::to_string(++counter);
    zde::TNameValues params = GetParam().database();
    ASSERT_FALSE(HasFailure());
    db_ = OpenTestAlias(alias_, GetParam().driver, params);
  }

  void TearDown() override { DropTestAlias(db_, alias_); }

  // Runs a statement and reads all its rows.
  void Run(const std::string& sql) {
    std::unique_ptr<zde::TStatement> statement = db_->Connection().Prepare(sql);
    std::unique_ptr<zde::TCursor> cursor = statement->Execute();
    zde::TRow row;
    while (cursor && cursor->Fetch(row)) {
    }
  }

  int Count() {
    std::unique_ptr<zde::TStatement> statement =
        db_->Connection().Prepare("SELECT count(*) FROM cancel_rows");
    std::unique_ptr<zde::TCursor> cursor = statement->Execute();
    zde::TRow row;
    EXPECT_TRUE(cursor && cursor->Fetch(row));
    return static_cast<int>(row.at(0).i);
  }

  // Runs the long statement on a worker thread and cancels it from this one until it ends
  // (a request that comes before the statement reached the server is lost): the error it raised.
  std::optional<EDBEngineError> RunCancelled() {
    TWorkerCall call([&] { Run(GetParam().long_statement); }, [&] { db_->Cancel(); });
    while (!call.WaitFor(200ms)) call.Cancel();
    return EngineError([&] { call.Finish(); });
  }

  // Inserts a row in a transaction, runs `fail`, which raises, inserts another row and commits.
  template <class Fail>
  TTransactionEnd FailInTransaction(Fail fail) {
    TTransactionEnd end;
    db_->Execute("DELETE FROM cancel_rows");
    db_->StartTransaction();
    db_->Execute("INSERT INTO cancel_rows VALUES (1)");
    fail();
    try {
      db_->Execute("INSERT INTO cancel_rows VALUES (2)");
    } catch (const EDBEngineError&) {
      end.insert_refused = true;
    }
    try {
      db_->Commit();
    } catch (const EDBEngineError&) {
      end.commit_refused = true;
    }
    if (db_->InTransaction()) db_->Rollback();
    end.rows = Count();
    return end;
  }

  std::string alias_;
  TDatabase* db_ = nullptr;
};

TEST_P(Cancel, StopsARunningStatementWithTheServersMessageAndTheConnectionWorksOn) {
  std::optional<EDBEngineError> error = RunCancelled();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), DBIERR_CANCELLED) << error->Message();
  EXPECT_NE(error->Message().find(GetParam().server_message), std::string::npos)
      << error->Message();
  EXPECT_TRUE(db_->Connected());
  db_->Execute("CREATE TABLE cancel_rows (n INTEGER)");
  db_->Execute("INSERT INTO cancel_rows VALUES (1)");
  EXPECT_EQ(Count(), 1);
}

TEST_P(Cancel, LeavesATransactionAsAFailedStatementDoes) {
  db_->Execute("CREATE TABLE cancel_rows (n INTEGER)");
  TTransactionEnd failed = FailInTransaction([&] {
    auto error = EngineError([&] { Run(GetParam().failing_statement); });
    EXPECT_NE(error->ErrorCode(), DBIERR_CANCELLED);
  });
  TTransactionEnd cancelled = FailInTransaction([&] {
    auto error = RunCancelled();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), DBIERR_CANCELLED) << error->Message();
  });
  EXPECT_EQ(cancelled, failed);
  EXPECT_EQ(cancelled.rows, GetParam().transaction_survives ? 2 : 0);
}

TEST_P(Cancel, LeavesTheCursorsOfOtherStatementsReading) {
  db_->Execute("CREATE TABLE cancel_rows (n INTEGER)");
  for (int n = 1; n <= 3; ++n)
    db_->Execute("INSERT INTO cancel_rows VALUES (" + std::to_string(n) + ")");
  std::unique_ptr<zde::TStatement> statement =
      db_->Connection().Prepare("SELECT n FROM cancel_rows ORDER BY n");
  std::unique_ptr<zde::TCursor> cursor = statement->Execute();
  zde::TRow row;
  ASSERT_TRUE(cursor && cursor->Fetch(row));
  std::optional<EDBEngineError> error = RunCancelled();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), DBIERR_CANCELLED) << error->Message();
  Run(std::string("SELECT 1") + GetParam().one_row);
  int rows = 1;
  while (cursor->Fetch(row)) ++rows;
  EXPECT_EQ(rows, 3);
}

TEST_P(Cancel, DoesNothingWhenNoStatementRuns) {
  EXPECT_TRUE(db_->Cancel());
  Run(std::string("SELECT 1") + GetParam().one_row);
  db_->Execute("CREATE TABLE cancel_rows (n INTEGER)");
  db_->Execute("INSERT INTO cancel_rows VALUES (1)");
  EXPECT_EQ(Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Cancel, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CancelDatabase, IsRefusedWithoutAConnection) {
  TDatabase database;
  EXPECT_FALSE(database.Cancel());
}

// Desktop tables are read and written a record at a time, each call short: nothing to stop.
TEST(CancelDatabase, IsRefusedByDesktopTables) {
  zde::TNameValues params;
  params.Set("PATH", testing::TempDir());
  EXPECT_FALSE(zde::DriverByName("STANDARD").Connect(params)->Cancel());
}

}  // namespace
