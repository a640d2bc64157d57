// The ODBC driver over real data sources (unixODBC's SQLite driver and PostgreSQL's ODBC
// driver): data sources as virtual aliases, statements with repeated parameters, types, errors
// with the driver's native code and SQLSTATE, and the metadata lists.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "platform/DateTime.h"
#include "tests/zde/ListDataSet.h"
#include "tests/zde/OdbcSources.h"
#include "tests/zde/RaisedEngineError.h"
#include "zde/Dbi.h"
#include "zde/DbiLists.h"
#include "zde/data/Database.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"
#include "zde/data/Table.h"

namespace {

// One data source the parameterised tests run against, with the ways the two sources differ.
struct TOdbcSource {
  const char* name;                // test name
  zde::TNameValues (*database)();  // parameters of a fresh database
  const char* blob_type;           // column type of binary data
  const char* syntax_state;        // SQLSTATE of a syntax error
  // The driver hands out the rows of INSERT ... RETURNING and UPDATE ... RETURNING, through
  // which tables are edited (the SQLite driver gives rows of SELECT statements only).
  bool returns_rows;
};

// Each test of Odbc runs once for each entry: SQLite first, then PostgreSQL.
const TOdbcSource kSources[] = {
    {"Sqlite", OdbcSqliteDatabase, "BLOB", "HY000", false},
    {"Postgres", OdbcPgDatabase, "BYTEA", "42601", true},
};

// gtest prints a parameter through this, so failures show the source's name rather than the
// struct's bytes.
void PrintTo(const TOdbcSource& s, std::ostream* out) {
  *out << s.name;
}

class Odbc : public testing::TestWithParam<TOdbcSource> {
 protected:
  void SetUp() override {
    Session.SetConfigFile(testing::TempDir() + "/zde-odbc-unused.cfg");
    Session.SetConfigMode({cmSession});
    // The counter is shared by all tests, so each test gets a fresh alias: ODBC1, ODBC2 and so on.
    static int counter = 0;
    alias_ = "ODBC" + std::to_string(++counter);
    zde::TNameValues params = GetParam().database();
    // OdbcPgDatabase adds a failure when the PostgreSQL server is not running. The assertion then
    // ends SetUp before any alias is added, and gtest skips the test body.
    ASSERT_FALSE(HasFailure());
    TStringList list;
    // The name-value parameters become "NAME=value" lines, the form AddAlias takes.
    for (const auto& [name, value] : params.Items()) list.Add(name + "=" + value);
    Session.AddAlias(alias_, "ODBC", list);
    db_ = Session.OpenDatabase(alias_);
  }

  void TearDown() override {
    // db_ stays null when SetUp stopped early.
    if (db_) delete db_;
    // IsAlias covers the case where alias_ was set but SetUp stopped before the alias was added.
    if (!alias_.empty() && Session.IsAlias(alias_)) Session.DeleteAlias(alias_);
    Session.SetConfigMode(AllConfigModes());
  }

  // The query is bound to this test's alias and is owned by the caller.
  std::unique_ptr<TQuery> Query(const std::string& sql) {
    auto q = std::make_unique<TQuery>();
    q->SetDatabaseName(alias_);
    q->SQL().SetText(sql);
    return q;
  }

  std::unique_ptr<TListDataSet> List(TListDataSet::TOpen open) {
    return std::make_unique<TListDataSet>(alias_, std::move(open));
  }

  std::string alias_;
  TDatabase* db_ = nullptr;
};

TEST_P(Odbc, RepeatedParametersAndValuesOfEveryKindRoundTrip) {
  db_->Execute(std::string("CREATE TABLE items (id INTEGER NOT NULL PRIMARY KEY, name "
                           "VARCHAR(40), price DOUBLE PRECISION, sold DATE, seen TIMESTAMP, "
                           "data ") +
               GetParam().blob_type + ")");
  auto insert = Query(
      "INSERT INTO items (id, name, price, sold, seen, data) "
      "VALUES (:id, :name, :price, :sold, :seen, :data)");
  insert->ParamByName("id").SetAsInteger(7);
  // The value carries a quote, "?1" and "--". It is bound as a parameter and must come back
  // unchanged.
  insert->ParamByName("name").SetAsString("it's ?1 -- not a parameter");
  insert->ParamByName("price").SetAsFloat(12.5);
  insert->ParamByName("sold").SetAsDate(EncodeDate(2024, 2, 29));
  insert->ParamByName("seen").SetAsDateTime(EncodeDateTime(2024, 3, 1, 13, 14, 15));
  // The length is given as 4, so the leading zero byte and the 0xFF byte are kept in the blob.
  insert->ParamByName("data").SetAsBlob(std::string("\0\1\2\377", 4));
  insert->ExecSQL();
  EXPECT_EQ(insert->RowsAffected(), 1);
  // The same prepared insert runs again with a new id and a null name. Row 8 is read back below.
  insert->ParamByName("id").SetAsInteger(8);
  insert->ParamByName("name").Clear();
  insert->ExecSQL();

  // :id appears twice. With id 7 the second condition asks for id 107, which matches nothing, so
  // exactly one row comes back.
  auto q =
      Query("SELECT id, name, price, sold, seen, data FROM items WHERE id = :id OR id = :id + 100");
  q->ParamByName("id").SetAsInteger(7);
  q->Open();
  ASSERT_FALSE(q->Eof());
  EXPECT_EQ(q->FieldByName("id")->AsInteger(), 7);
  EXPECT_EQ(q->FieldByName("name")->AsString(), "it's ?1 -- not a parameter");
  EXPECT_DOUBLE_EQ(q->FieldByName("price")->AsFloat(), 12.5);
  EXPECT_EQ(DateTimeToStr(q->FieldByName("sold")->AsDateTime()), "2024-02-29");
  EXPECT_EQ(DateTimeToStr(q->FieldByName("seen")->AsDateTime()), "2024-03-01 13:14:15");
  EXPECT_EQ(q->FieldByName("data")->AsString(), std::string("\0\1\2\377", 4));
  q->Next();
  EXPECT_TRUE(q->Eof());
  q->Close();
  // The query is reopened with the other id, to check that the name cleared before the second
  // insert reads back as null.
  q->ParamByName("id").SetAsInteger(8);
  q->Open();
  EXPECT_TRUE(q->FieldByName("name")->IsNull());
}

TEST_P(Odbc, TransactionsCommitAndRollBack) {
  db_->Execute("CREATE TABLE t (id INTEGER)");
  db_->StartTransaction();
  db_->Execute("INSERT INTO t VALUES (1)");
  db_->Commit();
  db_->StartTransaction();
  db_->Execute("INSERT INTO t VALUES (2)");
  EXPECT_TRUE(db_->InTransaction());
  // Row 1 was committed and row 2 rolled back, so the count below is 1.
  db_->Rollback();
  EXPECT_FALSE(db_->InTransaction());
  auto q = Query("SELECT count(*) FROM t");
  q->Open();
  EXPECT_EQ(q->Fields()[0]->AsInteger(), 1);
}

TEST_P(Odbc, ErrorsCarryTheDriversSqlStateNativeCodeAndMessage) {
  // The error may carry several entries, so every entry is searched for the source's syntax
  // SQLSTATE: HY000 for SQLite, 42601 for PostgreSQL.
  auto error = EngineError([&] { db_->Execute("SELEC nothing"); });
  ASSERT_TRUE(error);
  bool found = false;
  for (const TDbiErrorEntry& e : error->Entries())
    if (e.ServerState == GetParam().syntax_state) {
      found = true;
      EXPECT_NE(e.Message.find("ODBC: "), std::string::npos);
    }
  EXPECT_TRUE(found) << error->Message();

  auto missing = EngineError([&] { db_->Execute("SELECT * FROM no_such_table"); });
  ASSERT_TRUE(missing);
  // The driver's message names the missing table.
  EXPECT_NE(missing->Message().find("no_such_table"), std::string::npos);
}

TEST_P(Odbc, TablesAreDescribedAndEditedThroughTheCatalog) {
  db_->Execute("CREATE TABLE people (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))");
  db_->Execute("CREATE INDEX people_name ON people (name)");
  TStringList names;
  Session.GetTableNames(alias_, "", false, false, names);
  EXPECT_NE(names.IndexOf("people"), -1);
  TTable t;
  t.SetDatabaseName(alias_);
  t.SetTableName("people");
  // The SQLite driver hands out no rows from RETURNING statements, so it only checks reading. The
  // row is inserted by SQL, and the field size comes from VARCHAR(20).
  if (!GetParam().returns_rows) {
    db_->Execute("INSERT INTO people VALUES (1, 'Anna')");
    t.Open();
    EXPECT_EQ(t.FieldByName("name")->AsString(), "Anna");
    EXPECT_EQ(t.FieldByName("name")->Size(), 20);
    return;
  }
  t.Open();
  t.Append();
  t.FieldByName("id")->SetAsInteger(1);
  t.FieldByName("name")->SetAsString("Ann");
  // An append and then an edit of the same row, each posted, exercise both the insert path and the
  // update path.
  t.Post();
  t.Edit();
  t.FieldByName("name")->SetAsString("Anna");
  t.Post();
  t.Close();
  auto q = Query("SELECT name FROM people WHERE id = 1");
  q->Open();
  EXPECT_EQ(q->Fields()[0]->AsString(), "Anna");
}

TEST_P(Odbc, MetadataListsComeFromTheOdbcCatalog) {
  db_->Execute("CREATE TABLE dept (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(30) NOT NULL)");
  db_->Execute(
      "CREATE TABLE emp (id INTEGER NOT NULL PRIMARY KEY, dept_id INTEGER REFERENCES dept (id))");
  db_->Execute("CREATE INDEX emp_dept ON emp (dept_id)");

  auto tables = List([](hDBIDb db, hDBICur* c) { return DbiOpenTableList(db, -1, 0, "", c); });
  tables->Open();
  std::vector<std::string> names;
  for (tables->First(); !tables->Eof(); tables->Next())
    names.push_back(tables->FieldByName("NAME")->AsString());
  // Exactly the two tables created here are listed, in this order.
  EXPECT_EQ(names, (std::vector<std::string>{"dept", "emp"}));

  auto fields = List([](hDBIDb db, hDBICur* c) { return DbiOpenFieldList(db, "dept", "", 0, c); });
  fields->Open();
  // The last column of dept is "name": VARCHAR(30) NOT NULL gives a string field of 30 units that
  // is required.
  fields->Last();
  EXPECT_EQ(fields->FieldByName("NAME")->AsString(), "name");
  EXPECT_EQ(fields->FieldByName("TYPE")->AsInteger(), ftString);
  EXPECT_EQ(fields->FieldByName("UNITS1")->AsInteger(), 30);
  EXPECT_TRUE(fields->FieldByName("REQUIRED")->AsBoolean());

  auto indexes = List([](hDBIDb db, hDBICur* c) { return DbiOpenIndexList(db, "emp", "", c); });
  indexes->Open();
  indexes->First();
  // The first index of emp is its primary key. The search for emp_dept then continues from that
  // first entry.
  EXPECT_TRUE(indexes->FieldByName("PRIMARY")->AsBoolean());
  bool found = false;
  for (; !indexes->Eof(); indexes->Next())
    if (indexes->FieldByName("NAME")->AsString() == "emp_dept") found = true;
  EXPECT_TRUE(found);

  auto refs = List([](hDBIDb db, hDBICur* c) { return DbiOpenRintList(db, "emp", "", c); });
  refs->Open();
  // One reference from emp to dept. Listed for emp, it has type 1.
  ASSERT_EQ(refs->RecordCount(), 1);
  refs->First();
  EXPECT_EQ(refs->FieldByName("OTHERTABLE")->AsString(), "dept");
  EXPECT_EQ(refs->FieldByName("TYPE")->AsInteger(), 1);
  // The same reference is listed for dept with emp as the other table and type 2.
  auto masters = List([](hDBIDb db, hDBICur* c) { return DbiOpenRintList(db, "dept", "", c); });
  masters->Open();
  ASSERT_EQ(masters->RecordCount(), 1);
  masters->First();
  EXPECT_EQ(masters->FieldByName("OTHERTABLE")->AsString(), "emp");
  EXPECT_EQ(masters->FieldByName("TYPE")->AsInteger(), 2);

  auto checks = List([](hDBIDb db, hDBICur* c) { return DbiOpenVchkList(db, "dept", "", c); });
  checks->Open();
  EXPECT_EQ(checks->RecordCount(), 2) << "id and name are NOT NULL";

  auto security =
      List([](hDBIDb db, hDBICur* c) { return DbiOpenSecurityList(db, "dept", "", c); });
  security->Open();
  // Rights are only checked on PostgreSQL, where the owner's rights must include read.
  if (GetParam().returns_rows) {
    ASSERT_GE(security->RecordCount(), 1) << "the owner's rights";
    security->First();
    EXPECT_NE(security->FieldByName("TABLERIGHTS")->AsInteger() & zde::kRightRead, 0);
  }

  auto missing =
      List([](hDBIDb db, hDBICur* c) { return DbiOpenFieldList(db, "no_such", "", 0, c); });
  // The missing table shows up when the list is opened, not when it is created.
  auto error = EngineError([&] { missing->Open(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), DBIERR_TABLENOTFOUND);
}

TEST_P(Odbc, ProceduresWithOverloadsAndTheirParameters) {
  // SQLite has no procedures, so only an empty list is checked.
  if (!GetParam().returns_rows) {
    auto none = List([](hDBIDb db, hDBICur* c) { return DbiOpenSPList(db, -1, 0, "", c); });
    none->Open();
    EXPECT_EQ(none->RecordCount(), 0) << "SQLite keeps no procedures";
    return;
  }
  // Two overloads of raise_pay, with two arguments and with one.
  db_->Execute(
      "CREATE FUNCTION raise_pay(who integer, by_percent numeric) RETURNS integer "
      "LANGUAGE sql AS 'SELECT 1'");
  db_->Execute("CREATE FUNCTION raise_pay(who integer) RETURNS integer LANGUAGE sql AS 'SELECT 2'");
  auto procs = List([](hDBIDb db, hDBICur* c) { return DbiOpenSPList(db, -1, 0, "", c); });
  procs->Open();
  std::vector<std::string> overloads;
  for (procs->First(); !procs->Eof(); procs->Next())
    if (procs->FieldByName("PROCEDURE")->AsString() == "raise_pay")
      overloads.push_back(procs->FieldByName("OVERLOAD")->AsString());
  // Only the entries of raise_pay are kept. Their overload numbers, as listed, must be "1" then
  // "2".
  EXPECT_EQ(overloads, (std::vector<std::string>{"1", "2"}));
  std::set<size_t> counts;
  for (int overload : {1, 2}) {
    auto params = List([overload](hDBIDb db, hDBICur* c) {
      // Each overload number from the list is asked for its own parameters.
      return DbiOpenSPParamList(db, "raise_pay", 0, static_cast<std::uint16_t>(overload), c);
    });
    params->Open();
    std::vector<std::string> names;
    for (params->First(); !params->Eof(); params->Next())
      names.push_back(params->FieldByName("NAME")->AsString());
    ASSERT_FALSE(names.empty());
    // The result comes first, so the first argument is at index 1.
    EXPECT_EQ(names[1], "who") << "after the result";
    counts.insert(names.size());
  }
  // A set is used, so the test does not depend on which overload number has which argument count:
  // result plus one argument gives 2, result plus two gives 3.
  EXPECT_EQ(counts, (std::set<size_t>{2, 3})) << "one overload with one argument, one with two";
}

TEST_P(Odbc, ALostConnectionIsReportedAndTheDatabaseCountsAsClosed) {
  if (!GetParam().returns_rows) {
    EXPECT_TRUE(db_->Connected()) << "a SQLite file has no link to lose";
    return;
  }
  // The server process id of this test's own connection.
  auto q = Query("SELECT pg_backend_pid()");
  q->Open();
  std::string pid = q->Fields()[0]->AsString();
  q->Close();
  hDBIDb other = nullptr;
  // A second connection on the same alias ends the first one's server process, waiting up to 60000
  // ms. Its cursor and connection are then closed.
  Check(DbiOpenDatabase(alias_.c_str(), nullptr, nullptr, &other));
  hDBICur killed = nullptr;
  Check(DbiQExecDirect(other, qrylangSQL,
                       ("SELECT pg_terminate_backend(" + pid + ", 60000)").c_str(), &killed));
  Check(DbiCloseCursor(&killed));
  Check(DbiCloseDatabase(&other));

  // The next statement on the lost connection must fail with the connection-lost code and leave
  // the database marked as not connected.
  auto e = EngineError([&] { db_->Execute("SELECT 1"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ErrorCode(), DBIERR_CONNECTIONLOST) << e->what();
  EXPECT_FALSE(db_->Connected());
}

// Test names end in the source's name, such as
// Sources/Odbc.TransactionsCommitAndRollBack/Postgres.
INSTANTIATE_TEST_SUITE_P(Sources, Odbc, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<TOdbcSource>& info) {
                           return std::string(info.param.name);
                         });

TEST(OdbcSources, DataSourcesAreAliasesOfVirtualMode) {
  Session.SetConfigFile(testing::TempDir() + "/zde-odbc-virtual.cfg");
  // Called only to remove the SQLite file, so the database created below starts empty. Its
  // parameters are not used.
  OdbcSqliteDatabase();
  Session.SetConfigMode({cmVirtual});
  TStringList names;
  Session.GetAliasNames(names);
  EXPECT_NE(names.IndexOf("ZDE_SQLITE"), -1);
  EXPECT_NE(names.IndexOf("ZDE_PG"), -1);
  // In virtual mode each data source of odbc.ini is an alias of the ODBC driver, and its physical
  // name is the data source name.
  EXPECT_EQ(Session.GetAliasDriverName("ZDE_SQLITE"), "ODBC");
  DBIDatabaseDesc desc;
  Check(DbiGetDatabaseDesc("ZDE_SQLITE", &desc));
  EXPECT_STREQ(desc.szPhyName, "ZDE_SQLITE");
  TStringList params;
  params.Add("ODBC DSN=ZDE_SQLITE");
  // No aliases can be added in virtual mode.
  auto refused = EngineError([&] { Session.AddAlias("NEW_ONE", "ODBC", params); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->ErrorCode(), DBIERR_ALIASREADONLY);

  // A data source opens by its name, without an alias of its own.
  TDatabase* db = Session.OpenDatabase("ZDE_SQLITE");
  db->Execute("CREATE TABLE t (x INTEGER)");
  // Execute returns the count of affected rows.
  EXPECT_EQ(db->Execute("INSERT INTO t VALUES (1)"), 1);
  delete db;

  Session.SetConfigMode({cmSession});
  // Back in session mode the data sources are not aliases, and all modes are restored for later
  // tests.
  EXPECT_FALSE(Session.IsAlias("ZDE_SQLITE")) << "virtual aliases only in virtual mode";
  Session.SetConfigMode(AllConfigModes());
}

TEST(OdbcSources, UnknownDataSourceIsAConnectError) {
  hDBIDb db = nullptr;
  Session.SetConfigFile(testing::TempDir() + "/zde-odbc-unknown.cfg");
  Session.SetConfigMode({cmSession});
  TStringList params;
  params.Add("ODBC DSN=NO_SUCH_SOURCE");
  Session.AddAlias("ODBC_NOWHERE", "ODBC", params);
  // An unknown data source makes the connection fail, and the last error entry still carries a
  // SQLSTATE from the driver manager.
  EXPECT_EQ(DbiOpenDatabase("ODBC_NOWHERE", nullptr, nullptr, &db), DBIERR_CONNECTFAILED);
  EXPECT_NE(DbiLastErrors().back().ServerState, "");
  // This test has no fixture, so it deletes its alias and restores the modes itself.
  Session.DeleteAlias("ODBC_NOWHERE");
  Session.SetConfigMode(AllConfigModes());
}

}  // namespace
