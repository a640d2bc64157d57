// One conformance suite for the engine, run against every driver available here: opening,
// queries with parameters, field types, transactions, errors with native codes, table
// editing, ranges, filters and fetching on demand.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "tests/zde/Backends.h"
#include "zde/Dbi.h"
#include "zde/DriverRegistry.h"
#include "zde/data/Database.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"
#include "zde/data/Table.h"

namespace {

// Every test runs once per backend. It gets a fresh database reached through a session alias of
// its own, and that alias is dropped again in TearDown.
class Conformance : public testing::TestWithParam<TBackend> {
 protected:
  // Points the session at a configuration file in the temporary folder and limits it to cmSession
  // before any alias is added.
  void SetUp() override {
    Session.SetConfigFile(testing::TempDir() + "/zde-conformance-unused.cfg");
    Session.SetConfigMode({cmSession});
    // The counter makes the alias names unique within the process: CONF1, CONF2 and so on.
    static int counter = 0;
    alias_ = "CONF" + std::to_string(++counter);
    zde::TNameValues params = GetParam().fresh_database();
    // fresh_database can report a failure, as the PostgreSQL backend does when its settings are
    // missing. The fatal assertion then stops SetUp before the alias is opened, and gtest skips
    // the test body.
    ASSERT_FALSE(HasFailure());
    db_ = OpenTestAlias(alias_, GetParam().driver, params);
  }

  void TearDown() override { DropTestAlias(db_, alias_); }

  void Exec(const std::string& sql) { db_->Execute(sql); }

  // The query is bound to the alias by name and is not yet prepared or opened.
  std::unique_ptr<TQuery> Query(const std::string& sql) {
    auto q = std::make_unique<TQuery>();
    q->SetDatabaseName(alias_);
    q->SQL().SetText(sql);
    return q;
  }

  // Opens the query and returns the first column of the first row as text. The query closes when
  // the pointer goes out of scope.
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

  // A table of n people: id (key), name, age, city; an index on city and age.
  void MakePeople(int n) {
    // Rows get age 20 + i % 50 and city cities[i % 3]. So ids with i % 3 == 1 are Berlin, == 2 are
    // Cairo, and == 0 are Amsterdam.
    Exec(
        "CREATE TABLE people (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), age INTEGER, "
        "city VARCHAR(20))");
    Exec("CREATE INDEX people_city ON people (city, age)");
    auto q = Query("INSERT INTO people (id, name, age, city) VALUES (:id, :name, :age, :city)");
    // One prepared INSERT is reused for every row. All n rows are committed together at the end.
    q->Prepare();
    const char* cities[] = {"Amsterdam", "Berlin", "Cairo"};
    db_->StartTransaction();
    for (int i = 1; i <= n; ++i) {
      q->ParamByName("id").SetAsInteger(i);
      q->ParamByName("name").SetAsString("person " + std::to_string(i));
      q->ParamByName("age").SetAsInteger(20 + i % 50);
      q->ParamByName("city").SetAsString(cities[i % 3]);
      q->ExecSQL();
    }
    db_->Commit();
  }

  std::string alias_;
  TDatabase* db_ = nullptr;
};

// OpenDatabase on an alias that is already open must return the same TDatabase and only add a
// reference. CloseDatabase must take that reference away again.
TEST_P(Conformance, OpenDatabaseReturnsTheSameObjectWithOneMoreReference) {
  EXPECT_TRUE(db_->Connected());
  EXPECT_EQ(Session.FindDatabase(alias_), db_);
  int refs = db_->RefCount();
  EXPECT_EQ(Session.OpenDatabase(alias_), db_);
  EXPECT_EQ(db_->RefCount(), refs + 1);
  Session.CloseDatabase(db_);
  EXPECT_EQ(db_->RefCount(), refs);
  EXPECT_TRUE(db_->IsSQLBased());
}

TEST_P(Conformance, QueryWithParametersReadsMatchingRows) {
  MakePeople(30);
  // Of 30 people, Berlin has ids 1, 4, …, 28. Age is 20 + id for these ids, so age >= 30 keeps ids
  // 10, 13, 16, 19, 22, 25 and 28: the 7 rows expected below.
  auto q = Query("SELECT id, name FROM people WHERE city = :city AND age >= :age ORDER BY id");
  q->ParamByName("city").SetAsString("Berlin");
  q->ParamByName("age").SetAsInteger(30);
  q->Open();
  int rows = 0;
  for (; !q->Eof(); q->Next()) {
    // "ID" in upper case finds the lower-case column, so field lookup ignores case.
    int id = q->FieldByName("ID")->AsInteger();
    EXPECT_EQ(id % 3, 1);
    EXPECT_GE(20 + id % 50, 30);
    EXPECT_EQ(q->FieldByName("name")->AsString(), "person " + std::to_string(id));
    ++rows;
  }
  EXPECT_EQ(rows, 7);
  // A SELECT reports -1 rows affected.
  EXPECT_EQ(q->RowsAffected(), -1);
}

TEST_P(Conformance, ParameterValuesAreBoundNotSpliced) {
  Exec("CREATE TABLE t (name VARCHAR(60))");
  auto ins = Query("INSERT INTO t (name) VALUES (:name)");
  // If this value were pasted into the SQL text, the quote would end the literal. Reading it back
  // unchanged from a table that still exists shows it was bound.
  const std::string tricky = "x'); DROP TABLE t; --";
  ins->ParamByName("name").SetAsString(tricky);
  ins->ExecSQL();
  EXPECT_EQ(ins->RowsAffected(), 1);
  EXPECT_EQ(Scalar("SELECT name FROM t"), tricky);
}

TEST_P(Conformance, ParamCheckOffPassesColonsThrough) {
  // one_row_from supplies the FROM clause for backends whose SELECT needs one.
  auto q = Query("SELECT ':notaparam' AS t" + GetParam().one_row_from);
  q->SetParamCheck(false);
  EXPECT_EQ(q->ParamCount(), 0);
  q->Open();
  EXPECT_EQ(q->Fields()[0]->AsString(), ":notaparam");
}

TEST_P(Conformance, PreparedStatementIsReusedWithNewValues) {
  MakePeople(10);
  auto q = Query("SELECT name FROM people WHERE id = :id");
  q->Prepare();
  // Open and Close with new values must keep the statement prepared across the three runs.
  for (int id : {3, 7, 1}) {
    q->ParamByName("id").SetAsInteger(id);
    q->Open();
    EXPECT_EQ(q->Fields()[0]->AsString(), "person " + std::to_string(id));
    q->Close();
  }
  EXPECT_TRUE(q->Prepared());
}

TEST_P(Conformance, MissingParameterValueIsAnError) {
  auto q = Query("SELECT 1 AS one" + GetParam().one_row_from + " WHERE 1 = :x");
  try {
    q->Open();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    // The error is raised at Open, and its text names the parameter without the colon.
    EXPECT_STREQ(e.what(), "No value for parameter 'x'");
  }
}

TEST_P(Conformance, FieldTypesRoundTrip) {
  Exec(
      "CREATE TABLE types (i INTEGER, b BIGINT, s SMALLINT, f DOUBLE PRECISION, n NUMERIC(10,2), "
      "v VARCHAR(20), c CHAR(5), t " +
      GetParam().text_type + ", flag BOOLEAN, d DATE, tm TIME, ts TIMESTAMP, bin " +
      GetParam().blob_type + ")");
  auto ins =
      Query("INSERT INTO types VALUES (:i, :b, :s, :f, :n, :v, :c, :t, :flag, :d, :tm, :ts, :bin)");
  ins->ParamByName("i").SetAsInteger(-42);
  ins->ParamByName("b").SetAsLargeInt(9000000000LL);
  ins->ParamByName("s").SetAsInteger(7);
  ins->ParamByName("f").SetAsFloat(2.5);
  ins->ParamByName("n").SetAsFloat(12.25);
  ins->ParamByName("v").SetAsString("hello");
  ins->ParamByName("c").SetAsString("abcde");
  ins->ParamByName("t").SetAsMemo("long text");
  ins->ParamByName("flag").SetAsBoolean(true);
  ins->ParamByName("d").SetAsDate(EncodeDate(2024, 2, 29));
  ins->ParamByName("tm").SetAsTime(EncodeTime(13, 45, 30));
  ins->ParamByName("ts").SetAsDateTime(EncodeDateTime(2023, 12, 31, 23, 59, 58));
  // The (pointer, length) constructor keeps the embedded NUL and the 0xFF byte, giving 4 bytes.
  ins->ParamByName("bin").SetAsBlob(std::string("a\0b\xff", 4));
  ins->ExecSQL();

  auto q = Query("SELECT * FROM types");
  q->Open();
  struct TExpect {
    const char* name;
    TFieldType type;
    const char* text;
  };
  // Pins how each column type is mapped: CHAR becomes ftFixedChar, NUMERIC(10,2) becomes ftBCD,
  // and the long-text type reads as ftString. Booleans print as "True", and dates and times print
  // in ISO form.
  const TExpect expected[] = {
      {"i", ftInteger, "-42"},     {"b", ftLargeint, "9000000000"},
      {"s", ftSmallint, "7"},      {"f", ftFloat, "2.5"},
      {"n", ftBCD, "12.25"},       {"v", ftString, "hello"},
      {"c", ftFixedChar, "abcde"}, {"t", ftString, "long text"},
      {"flag", ftBoolean, "True"}, {"d", ftDate, "2024-02-29"},
      {"tm", ftTime, "13:45:30"},  {"ts", ftDateTime, "2023-12-31 23:59:58"},
  };
  for (const TExpect& e : expected) {
    TField* f = q->FieldByName(e.name);
    EXPECT_EQ(f->DataType(), e.type) << e.name;
    EXPECT_EQ(f->AsString(), e.text) << e.name;
  }
  EXPECT_EQ(q->FieldByName("i")->AsInteger(), -42);
  EXPECT_EQ(q->FieldByName("b")->AsLargeInt(), 9000000000LL);
  EXPECT_DOUBLE_EQ(q->FieldByName("f")->AsFloat(), 2.5);
  EXPECT_DOUBLE_EQ(q->FieldByName("n")->AsFloat(), 12.25);
  EXPECT_TRUE(q->FieldByName("flag")->AsBoolean());
  EXPECT_DOUBLE_EQ(q->FieldByName("d")->AsDateTime(), EncodeDate(2024, 2, 29));
  // A timestamp is a fractional day, so exact equality is not required here. The pure date above
  // has no fraction and must match exactly.
  EXPECT_NEAR(q->FieldByName("ts")->AsDateTime(), EncodeDateTime(2023, 12, 31, 23, 59, 58), 1e-8);
  // Size reports the declared length of each character column.
  EXPECT_EQ(q->FieldByName("v")->Size(), 20);
  EXPECT_EQ(q->FieldByName("c")->Size(), 5);
  TField* bin = q->FieldByName("bin");
  EXPECT_EQ(bin->DataType(), ftBlob);
  EXPECT_TRUE(bin->IsBlob());
  EXPECT_EQ(bin->AsString(), std::string("a\0b\xff", 4));
  // The bin column is checked apart from the table above, because its display text is "(BLOB)"
  // while AsString returns the raw bytes.
  EXPECT_EQ(bin->DisplayText(), "(BLOB)");
  EXPECT_EQ(q->FieldByName("i")->Value().VarType(), vtInteger);
  EXPECT_EQ(q->FieldByName("d")->Value().VarType(), vtDate);
}

TEST_P(Conformance, NullValuesReadAsNullAndDefaults) {
  Exec("CREATE TABLE n (i INTEGER, v VARCHAR(10), d DATE)");
  Exec("INSERT INTO n VALUES (NULL, NULL, NULL)");
  auto q = Query("SELECT i, v, d FROM n");
  q->Open();
  for (int i = 0; i < 3; ++i) {
    TField* f = q->Fields()[i];
    EXPECT_TRUE(f->IsNull());
    EXPECT_TRUE(f->Value().IsNull());
    EXPECT_EQ(f->AsString(), "");
  }
  EXPECT_EQ(q->Fields()[0]->AsInteger(), 0);
  // NULL reads as 0 through the typed accessors and as "" through AsString.
  EXPECT_EQ(q->Fields()[2]->AsDateTime(), 0);
}

TEST_P(Conformance, StatementWithoutRowsRaisesTheNoResultSetErrorAndKeepsRowsAffected) {
  MakePeople(9);
  auto q = Query("UPDATE people SET age = age + 1 WHERE city = :city");
  q->ParamByName("city").SetAsString("Cairo");
  // EDBEngineError is caught first, so an engine error fails the test instead of reaching the
  // expected ENoResultSet handler.
  try {
    q->Open();
    FAIL() << "no error";
  } catch (const EDBEngineError&) {
    FAIL() << "an engine error instead of the no-result-set error";
  } catch (const ENoResultSet&) {
  }
  EXPECT_FALSE(q->Active());
  // Of 9 people, Cairo has ids 2, 5 and 8, so the UPDATE changed 3 rows even though Open raised.
  EXPECT_EQ(q->RowsAffected(), 3);
  q->SQL().SetText("DELETE FROM people");
  EXPECT_EQ(q->RowsAffected(), 3) << "RowsAffected survives a change of the SQL text";
  q->ExecSQL();
  // DELETE without WHERE removes all 9 rows.
  EXPECT_EQ(q->RowsAffected(), 9);
}

TEST_P(Conformance, SelectWithoutRowsStillGivesFieldDefinitions) {
  MakePeople(3);
  auto q = Query("SELECT id, name FROM people WHERE 0 = 1");
  q->Open();
  EXPECT_TRUE(q->Eof());
  EXPECT_TRUE(q->Bof());
  EXPECT_TRUE(q->IsEmpty());
  ASSERT_EQ(q->FieldDefs().Count(), 2);
  // stored_name covers backends that store unquoted names in upper case.
  EXPECT_EQ(q->FieldDefs()[1].Name(), GetParam().stored_name("name"));
  EXPECT_EQ(q->FieldDefs()[1].DataType(), ftString);
  q->Close();
  auto prepared = Query("SELECT id, name FROM people");
  // Updating FieldDefs reads the column definitions without opening the query.
  prepared->FieldDefs().Update();
  EXPECT_EQ(prepared->FieldDefs().Count(), 2);
  EXPECT_FALSE(prepared->Active());
}

TEST_P(Conformance, TransactionsCommitAndRollBack) {
  Exec("CREATE TABLE t (v INTEGER)");
  EXPECT_FALSE(db_->InTransaction());
  db_->StartTransaction();
  EXPECT_TRUE(db_->InTransaction());
  Exec("INSERT INTO t VALUES (1)");
  db_->Rollback();
  EXPECT_FALSE(db_->InTransaction());
  EXPECT_EQ(Scalar("SELECT count(*) FROM t"), "0");
  // Each isolation level commits one row. With the rolled-back row gone, the count is 3.
  for (TTransIsolation level : {tiDirtyRead, tiReadCommitted, tiRepeatableRead}) {
    db_->SetTransIsolation(level);
    db_->StartTransaction();
    Exec("INSERT INTO t VALUES (2)");
    db_->Commit();
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM t"), "3");
  // Commit without a transaction and a second StartTransaction must each raise their own code.
  try {
    db_->Commit();
    FAIL() << "commit without a transaction";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), DBIERR_NOACTIVETRAN);
  }
  db_->StartTransaction();
  try {
    db_->StartTransaction();
    FAIL() << "a second transaction";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), DBIERR_ACTIVETRAN);
  }
  // Ends the first transaction so that TearDown finds none open.
  db_->Rollback();
}

TEST_P(Conformance, ServerErrorsCarryTheServersCodeAndMessage) {
  Exec("CREATE TABLE k (id INTEGER PRIMARY KEY)");
  Exec("INSERT INTO k VALUES (1)");
  struct TCase {
    const char* sql;
    DBIResult code;
  };
  const TCase cases[] = {
      {"SELEC 1", DBIERR_SERVER},
      {"INSERT INTO k VALUES (1)", DBIERR_KEYVIOL},
      {"SELECT * FROM no_such_table", DBIERR_TABLENOTFOUND},
  };
  for (const TCase& c : cases) {
    try {
      Exec(c.sql);
      // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining cases.
      ADD_FAILURE() << "no error for " << c.sql;
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << c.sql << ": " << e.what();
      ASSERT_GE(e.ErrorCount(), 1);
      // The last entry is the one that must carry the server's native code. Its category and
      // subcode must be the two parts of the expected code.
      const TDbiErrorEntry& entry = e.Errors(e.ErrorCount() - 1);
      EXPECT_NE(entry.NativeError, 0) << c.sql;
      EXPECT_EQ(entry.Category(), DbiErrorCategory(c.code));
      EXPECT_EQ(entry.SubCode(), DbiErrorSubcode(c.code));
      EXPECT_FALSE(entry.Message.empty());
      EXPECT_STREQ(e.ClassName(), "EDBEngineError");
    }
  }
}

TEST_P(Conformance, NavigationMovesThroughTheRows) {
  MakePeople(5);
  auto q = Query("SELECT id FROM people ORDER BY id");
  q->Open();
  EXPECT_TRUE(q->Bof());
  EXPECT_FALSE(q->Eof());
  EXPECT_EQ(q->RecNo(), 1);
  q->Next();
  q->Next();
  EXPECT_EQ(q->Fields()[0]->AsInteger(), 3);
  EXPECT_EQ(q->RecNo(), 3);
  q->Prior();
  EXPECT_EQ(q->Fields()[0]->AsInteger(), 2);
  q->Last();
  // After Last, Eof is already true while the fields still show row 5. A further Next keeps them
  // there.
  EXPECT_TRUE(q->Eof());
  EXPECT_EQ(q->Fields()[0]->AsInteger(), 5);
  q->Next();
  EXPECT_TRUE(q->Eof());
  EXPECT_EQ(q->Fields()[0]->AsInteger(), 5);
  // From row 5 only 4 steps back are possible, so MoveBy returns -4 and stops at Bof.
  EXPECT_EQ(q->MoveBy(-10), -4);
  EXPECT_TRUE(q->Bof());
  EXPECT_EQ(q->Fields()[0]->AsInteger(), 1);
  q->SetRecNo(4);
  EXPECT_EQ(q->Fields()[0]->AsInteger(), 4);
  EXPECT_EQ(q->RecordCount(), 5);
  EXPECT_TRUE(q->Locate("ID", TVariant(2), {}));
  EXPECT_EQ(q->RecNo(), 2);
  // A failed Locate leaves the cursor on the row it was on.
  EXPECT_FALSE(q->Locate("id", TVariant(99), {}));
  EXPECT_EQ(q->RecNo(), 2);
}

TEST_P(Conformance, LocateMatchesSeveralFieldsAndPartialText) {
  MakePeople(12);
  auto q = Query("SELECT id, name, city FROM people ORDER BY id");
  q->Open();
  // Field names and values pair up in order. Id 5 has 5 % 3 == 2 and is in Cairo; id 6 is in
  // Amsterdam, so the next Locate fails.
  EXPECT_TRUE(q->Locate("city;id", VarArrayOf({TVariant("Cairo"), TVariant(5)}), {}));
  EXPECT_EQ(q->FieldByName("id")->AsInteger(), 5);
  EXPECT_FALSE(q->Locate("city;id", VarArrayOf({TVariant("Cairo"), TVariant(6)}), {}));
  // "PERSON 1" matches "person 1" only with both options. Without loCaseInsensitive the same call
  // finds nothing.
  EXPECT_TRUE(q->Locate("name", TVariant("PERSON 1"), {loCaseInsensitive, loPartialKey}));
  EXPECT_EQ(q->FieldByName("id")->AsInteger(), 1);
  EXPECT_FALSE(q->Locate("name", TVariant("PERSON 1"), {loPartialKey}));
}

TEST_P(Conformance, UniDirectionalQueryReadsForwardOnly) {
  MakePeople(4);
  auto q = Query("SELECT id FROM people ORDER BY id");
  q->SetUniDirectional(true);
  q->Open();
  int sum = 0;
  for (; !q->Eof(); q->Next()) sum += q->Fields()[0]->AsInteger();
  // 1 + 2 + 3 + 4 = 10. RecNo stays at the last row read, and moving back raises EDatabaseError.
  EXPECT_EQ(sum, 10);
  EXPECT_EQ(q->RecNo(), 4);
  EXPECT_THROW(q->Prior(), EDatabaseError);
}

TEST_P(Conformance, RowsAreFetchedOnDemand) {
  MakePeople(3000);
  // The expression fails on row 2500: reading the first rows works, reading to the end
  // reaches the failing row. A driver that read every row at open would fail at once.
  // No ORDER BY: a sort would compute every row before the first one is sent.
  auto q = Query("SELECT id, " + GetParam().failing_expression("id", 2500) + " AS x FROM people");
  q->Open();
  for (int i = 0; i < 100; ++i) q->Next();
  // 100 steps from row 1 reach row 101, long before the failing row.
  EXPECT_EQ(q->RecNo(), 101);
  // For every id other than the one passed, both backends' failing expressions evaluate to the id
  // itself, so x is not NULL here.
  EXPECT_FALSE(q->FieldByName("x")->IsNull());
  // Last reads the remaining rows and must reach the row whose expression fails.
  EXPECT_THROW(q->Last(), EDBEngineError);
}

TEST_P(Conformance, TableEditingInsertsEditsAndDeletesRows) {
  MakePeople(3);
  auto t = Table("people");
  t->Open();
  EXPECT_TRUE(t->CanModify());
  ASSERT_EQ(t->FieldCount(), 4);
  EXPECT_EQ(t->FieldByName("id")->AsInteger(), 1);

  t->Append();
  t->FieldByName("id")->SetAsInteger(10);
  t->FieldByName("name")->SetAsString("new");
  t->Post();
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(t->FieldByName("name")->AsString(), "new");
  // Fields not set on Append are posted as NULL.
  EXPECT_TRUE(t->FieldByName("age")->IsNull());

  ASSERT_TRUE(t->Locate("id", TVariant(2), {}));
  t->Edit();
  t->FieldByName("age")->SetAsInteger(99);
  t->Post();
  EXPECT_EQ(t->FieldByName("age")->AsInteger(), 99);

  ASSERT_TRUE(t->Locate("id", TVariant(3), {}));
  t->Edit();
  t->FieldByName("name")->SetAsString("never");
  t->Cancel();
  EXPECT_EQ(t->FieldByName("name")->AsString(), "person 3");
  // Delete acts on row 3, whose edit was cancelled. The count stays 3: one row added and one
  // removed.
  t->Delete();

  EXPECT_EQ(Scalar("SELECT count(*) FROM people"), "3");
  EXPECT_EQ(Scalar("SELECT age FROM people WHERE id = 2"), "99");
  EXPECT_EQ(Scalar("SELECT name FROM people WHERE id = 10"), "new");
  EXPECT_EQ(Scalar("SELECT count(*) FROM people WHERE id = 3"), "0");
  EXPECT_EQ(t->RecordCount(), 3);
  t->Close();
  t->Open();
  int rows = 0;
  for (; !t->Eof(); t->Next()) ++rows;
  EXPECT_EQ(rows, 3);
}

TEST_P(Conformance, FailedPostKeepsTheRecordInInsertState) {
  MakePeople(2);
  auto t = Table("people");
  t->Open();
  t->Insert();
  t->FieldByName("id")->SetAsInteger(1);
  try {
    t->Post();
    FAIL() << "no key violation";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), DBIERR_KEYVIOL);
  }
  // A failed Post keeps the dataset in dsInsert with its values, so a corrected key can be posted
  // again.
  EXPECT_EQ(t->State(), dsInsert);
  t->FieldByName("id")->SetAsInteger(5);
  t->Post();
  EXPECT_EQ(Scalar("SELECT count(*) FROM people"), "3");
}

TEST_P(Conformance, AutoIncrementKeyIsFilledByThePost) {
  Exec("CREATE TABLE auto (id " + GetParam().serial_key + ", label VARCHAR(10))");
  auto t = Table("auto");
  t->Open();
  EXPECT_EQ(t->FieldByName("id")->DataType(), ftAutoInc);
  for (const char* label : {"a", "b"}) {
    t->Append();
    t->FieldByName("label")->SetAsString(label);
    t->Post();
  }
  // The server fills the key on Post, and the dataset shows it: the two rows get 1 and 2.
  EXPECT_EQ(t->FieldByName("id")->AsInteger(), 2);
  t->First();
  EXPECT_EQ(t->FieldByName("id")->AsInteger(), 1);
}

TEST_P(Conformance, TableOrdersByIndexAndByFieldNames) {
  MakePeople(9);
  auto t = Table("people");
  t->SetIndexName("people_city");
  t->Open();
  ASSERT_EQ(t->IndexFieldCount(), 2);
  EXPECT_EQ(t->IndexFields(0)->FieldName(), GetParam().stored_name("city"));
  // With people_city, Amsterdam sorts first. Of 9 people, ids 3, 6 and 9 live there.
  EXPECT_EQ(t->FieldByName("city")->AsString(), "Amsterdam");
  t->SetIndexFieldNames("name");
  // Ordering by name puts "person 1" before "person 2". There is no "person 10" among 9 rows to
  // come between them.
  EXPECT_EQ(t->FieldByName("name")->AsString(), "person 1");
  t->Next();
  EXPECT_EQ(t->FieldByName("name")->AsString(), "person 2");
  t->SetIndexName("");
  // An empty index name returns to the primary key, a single field.
  EXPECT_EQ(t->IndexFieldCount(), 1);
  EXPECT_EQ(t->IndexFields(0)->FieldName(), GetParam().stored_name("id"));
  EXPECT_THROW(t->SetIndexName("no_such_index"), EDBEngineError);
  t->IndexDefs().Update();
  EXPECT_GE(t->IndexDefs().Count(), 2);
  // GetIndexForFields finds an index only by its leading fields. city leads people_city but age
  // does not, so the lookup for age returns nullptr.
  EXPECT_NE(t->IndexDefs().GetIndexForFields("city", false), nullptr);
  EXPECT_EQ(t->IndexDefs().GetIndexForFields("age", false), nullptr);
}

TEST_P(Conformance, RangesNarrowTheTableOnIndexFields) {
  MakePeople(20);
  auto t = Table("people");
  t->Open();
  t->SetRangeStart();
  t->FieldByName("id")->SetAsInteger(5);
  t->SetRangeEnd();
  t->FieldByName("id")->SetAsInteger(8);
  t->ApplyRange();
  EXPECT_EQ(t->FieldByName("id")->AsInteger(), 5);
  // The range covers ids 5 to 8 inclusive: 4 rows.
  EXPECT_EQ(t->RecordCount(), 4);

  t->EditRangeStart();
  EXPECT_EQ(t->FieldByName("id")->AsInteger(), 5);
  t->SetKeyExclusive(true);
  t->EditRangeEnd();
  // KeyExclusive belongs to the range end being edited. Setting it while editing the start leaves
  // the end's flag false.
  EXPECT_FALSE(t->KeyExclusive());
  t->FieldByName("id")->Clear();
  t->ApplyRange();
  EXPECT_EQ(t->FieldByName("id")->AsInteger(), 6);
  // The start is now exclusive, so the first row is 6. The cleared end leaves ids 6 to 20 open: 15
  // rows.
  EXPECT_EQ(t->RecordCount(), 15) << "an empty end leaves the range open";

  t->SetIndexName("people_city");
  t->SetRange({TVariant("Berlin")}, {TVariant("Berlin")});
  // The range is given on city only, the first field of people_city. Of 20 people, Berlin has ids
  // 1, 4, 7, 10, 13, 16 and 19.
  EXPECT_EQ(t->RecordCount(), 7);
  for (t->First(); !t->Eof(); t->Next()) EXPECT_EQ(t->FieldByName("city")->AsString(), "Berlin");

  t->CancelRange();
  EXPECT_EQ(t->RecordCount(), 20);
}

TEST_P(Conformance, FiltersAreEvaluatedByTheEngine) {
  MakePeople(30);
  auto t = Table("people");
  t->Open();
  t->SetFilter("city = 'Cairo' and age > 40");
  t->SetFiltered(true);
  int rows = 0;
  for (; !t->Eof(); t->Next()) {
    EXPECT_EQ(t->FieldByName("city")->AsString(), "Cairo");
    EXPECT_GT(t->FieldByName("age")->AsInteger(), 40);
    ++rows;
  }
  // Cairo ids of 30 are 2, 5, …, 29. Age is 20 + id, so age > 40 keeps 23, 26 and 29.
  EXPECT_EQ(rows, 3);
  t->SetFilter("name = 'person 2*'");
  // The trailing asterisk matches a prefix: "person 2" and "person 20" to "person 29" make 11
  // rows.
  EXPECT_EQ(t->RecordCount(), 11);
  try {
    t->SetFilter("nosuchfield = 1");
    FAIL() << "no error";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), DBIERR_FILTERSYNTAX);
    EXPECT_STREQ(e.what(),
                 "Invalid filter expression \"nosuchfield = 1\": field 'nosuchfield' not found");
  }
  // A refused filter leaves the previous filter text in place.
  EXPECT_EQ(t->Filter(), "name = 'person 2*'");
  t->SetFiltered(false);
  EXPECT_EQ(t->RecordCount(), 30);
}

// A buffered dataset keeps the rows a driver writes for it; rows read back from that buffer are
// the rows as first read, cell for cell, for every column type and for NULL.
TEST_P(Conformance, RowsReadBackFromTheBufferEqualTheRowsAsRead) {
  Exec(
      "CREATE TABLE types (i INTEGER, b BIGINT, f DOUBLE PRECISION, n NUMERIC(10,2), "
      "v VARCHAR(20), t " +
      GetParam().text_type + ", flag BOOLEAN, d DATE, tm TIME, ts TIMESTAMP, bin " +
      GetParam().blob_type + ")");
  auto ins = Query("INSERT INTO types VALUES (:i, :b, :f, :n, :v, :t, :flag, :d, :tm, :ts, :bin)");
  struct TInsert {
    int i;
    std::int64_t b;
    double f;
    std::string v;
    bool flag;
    int year;
    std::string bin;
  };
  // The first row has a blob with an embedded NUL and 0xFF. The second has an empty string,
  // negative numbers and false. A third row of NULLs follows.
  const TInsert rows[] = {{-42, 9000000000LL, 2.5, "hello", true, 2024, std::string("a\0b\xff", 4)},
                          {7, -1, -0.125, "", false, 1999, "z"}};
  for (const TInsert& r : rows) {
    ins->ParamByName("i").SetAsInteger(r.i);
    ins->ParamByName("b").SetAsLargeInt(r.b);
    ins->ParamByName("f").SetAsFloat(r.f);
    ins->ParamByName("n").SetAsFloat(r.f * 2);
    ins->ParamByName("v").SetAsString(r.v);
    // 300 characters, so the text column holds more than a short string.
    ins->ParamByName("t").SetAsMemo(std::string(300, 'x') + r.v);
    ins->ParamByName("flag").SetAsBoolean(r.flag);
    ins->ParamByName("d").SetAsDate(EncodeDate(r.year, 2, 28));
    ins->ParamByName("tm").SetAsTime(EncodeTime(13, 45, 30));
    ins->ParamByName("ts").SetAsDateTime(EncodeDateTime(r.year, 12, 31, 23, 59, 58));
    ins->ParamByName("bin").SetAsBlob(r.bin);
    ins->ExecSQL();
  }
  Exec(
      "INSERT INTO types VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL)");

  auto q = Query("SELECT * FROM types");
  q->Open();
  std::vector<zde::TRow> as_read;
  for (; !q->Eof(); q->Next()) {
    zde::TRow& row = as_read.emplace_back();
    // Cell captures each value as the driver first delivered it, before anything is read back from
    // the buffer.
    for (int i = 0; i < q->FieldCount(); ++i) row.push_back(q->Fields()[i]->Cell());
  }
  ASSERT_EQ(as_read.size(), 3u);
  // First and Next from here decode each row from the buffer.
  q->First();
  for (const zde::TRow& row : as_read) {
    for (int i = 0; i < q->FieldCount(); ++i) {
      const zde::TValue& cell = q->Fields()[i]->Cell();
      SCOPED_TRACE(q->Fields()[i]->FieldName() + " of row " + std::to_string(q->RecNo()));
      // The kinds must match before the union-like members are compared. ASSERT stops the row so
      // that a mismatched member is never read.
      ASSERT_EQ(cell.kind, row[i].kind);
      switch (cell.kind) {
        case zde::TValueKind::kNull:
          break;
        case zde::TValueKind::kInt:
          EXPECT_EQ(cell.i, row[i].i);
          break;
        case zde::TValueKind::kText:
        case zde::TValueKind::kBytes:
          EXPECT_EQ(cell.s, row[i].s);
          break;
        default:
          // The remaining kinds compare their floating-point value exactly, so the buffer must
          // keep every bit.
          EXPECT_EQ(cell.f, row[i].f);
      }
    }
    q->Next();
  }
}

// Rows the filter drops are never buffered: moving back passes exactly the rows that passed.
TEST_P(Conformance, MovingBackPassesOnlyTheRowsTheFilterLetThrough) {
  MakePeople(30);
  auto q = Query("SELECT id, city FROM people ORDER BY id");
  q->SetFilter("city = 'Cairo'");
  q->SetFiltered(true);
  q->Open();
  std::vector<int> ids;
  for (; !q->Eof(); q->Next()) ids.push_back(q->FieldByName("id")->AsInteger());
  // The filter passes Cairo ids 2, 5, …, 29: 10 of the 30 rows.
  ASSERT_EQ(ids.size(), 10u);
  // After the forward loop the dataset rests on the last row that passed, so walking back starts
  // with ids[9].
  for (int i = 9; i >= 0; --i) {
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), ids[i]);
    EXPECT_EQ(q->FieldByName("city")->AsString(), "Cairo");
    q->Prior();
  }
  EXPECT_TRUE(q->Bof());
  EXPECT_EQ(q->RecordCount(), 10);
}

TEST_P(Conformance, UnknownTableIsAnEngineErrorAndTheTableStaysClosed) {
  auto t = Table("nowhere");
  try {
    t->Open();
    FAIL() << "no error";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), DBIERR_TABLENOTFOUND);
  }
  EXPECT_FALSE(t->Active());
  // A failed Open leaves the table inactive, and Exists confirms that the table is absent.
  EXPECT_FALSE(t->Exists());
}

TEST_P(Conformance, ViewIsReadOnly) {
  MakePeople(3);
  Exec("CREATE VIEW adults AS SELECT id, name FROM people WHERE age > 0");
  auto t = Table("adults");
  t->Open();
  EXPECT_FALSE(t->CanModify());
  // Edit on a dataset that cannot be modified raises EDatabaseError, not an engine error.
  EXPECT_THROW(t->Edit(), EDatabaseError);
}

TEST_P(Conformance, DatabasePropertiesAndFieldDescriptors) {
  MakePeople(2);
  char text[260];
  ASSERT_EQ(DbiGetProp(db_->Handle(), dbDRIVERNAME, text, sizeof text), DBIERR_NONE);
  EXPECT_EQ(std::string(text), GetParam().driver);
  // A 31-byte buffer is enough for the user name. The ANSI mode request with a 4-byte buffer must
  // fail.
  EXPECT_EQ(DbiGetProp(db_->Handle(), dbUSERNAME, text, 31), DBIERR_NONE);
  EXPECT_NE(DbiGetProp(db_->Handle(), dbANSIMODE, text, 4), DBIERR_NONE);
  auto q = Query("SELECT id, name FROM people");
  q->Open();
  std::int32_t mode = 0;
  ASSERT_EQ(DbiGetProp(q->Handle(), curXLTMODE, &mode, sizeof mode), DBIERR_NONE);
  EXPECT_EQ(mode, xltFIELD);
  DBICursorProps props;
  Check(DbiGetCursorProps(q->Handle(), &props));
  ASSERT_EQ(props.iFields, 2);
  DBIFieldDesc descs[2];
  Check(DbiGetFieldDescs(q->Handle(), descs));
  EXPECT_EQ(descs[1].iFldNum, 2);
  EXPECT_EQ(descs[1].iFldType, ftString);
  // xltNONE gives the server's own type name in szTypeName. The default mode is restored
  // afterwards.
  Check(DbiSetProp(q->Handle(), curXLTMODE, xltNONE));
  Check(DbiGetFieldDescs(q->Handle(), descs));
  EXPECT_NE(std::string(descs[1].szTypeName), "");
  Check(DbiSetProp(q->Handle(), curXLTMODE, mode));
}

TEST_P(Conformance, ClosingTheDatabaseClosesItsDatasetsAndRaisesEvents) {
  MakePeople(2);
  std::vector<int> events;
  TDatabaseNotifyEvent previous = Session.OnDatabaseEvent;
  // Only events for this test's database are recorded. The previous handler is put back before the
  // check.
  Session.OnDatabaseEvent = [&](TDatabaseEvent event, const TDatabaseEventParam& param) {
    if (param.Database == db_) events.push_back(event);
  };
  auto q = Query("SELECT * FROM people");
  q->Open();
  db_->Close();
  // Closing the database closes the queries opened on it.
  EXPECT_FALSE(q->Active());
  db_->Open();
  Session.OnDatabaseEvent = previous;
  EXPECT_EQ(events, (std::vector<int>{dbClose, dbOpen}));
}

TEST_P(Conformance, CursorsOnOneConnectionInterleave) {
  MakePeople(500);
  auto a = Query("SELECT id FROM people ORDER BY id");
  a->Open();
  // After 10 steps, a rests on id 11 while other statements use the connection.
  for (int i = 0; i < 10; ++i) a->Next();
  // Other work on the same connection while a is half read.
  auto b = Query("SELECT count(*) FROM people");
  b->Open();
  EXPECT_EQ(b->Fields()[0]->AsInteger(), 500);
  Exec("UPDATE people SET age = 1 WHERE id = 1");
  auto c = Query("SELECT id FROM people ORDER BY id DESC");
  c->Open();
  c->Next();
  int expected = 11;
  for (; !a->Eof(); a->Next()) EXPECT_EQ(a->Fields()[0]->AsInteger(), expected++);
  EXPECT_EQ(expected, 501);
  // c read its first row and one Next in descending order: 500, then 499.
  EXPECT_EQ(c->Fields()[0]->AsInteger(), 499);
}

TEST_P(Conformance, ClosingAHalfReadQueryLeavesTheConnectionAndTransactionUsable) {
  MakePeople(2000);
  for (bool in_transaction : {false, true}) {
    if (in_transaction) db_->StartTransaction();
    Exec("INSERT INTO people (id, name) VALUES (" + std::to_string(in_transaction ? 9001 : 9000) +
         ", 'extra')");
    auto q = Query("SELECT id, name FROM people");
    q->Open();
    q->Next();
    q->Close();
    // Closing a half-read query must not end the transaction. The row inserted inside it is
    // counted: 2000 + 2 = 2002.
    EXPECT_EQ(Scalar("SELECT count(*) FROM people"), in_transaction ? "2002" : "2001");
    if (in_transaction) db_->Commit();
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM people WHERE id >= 9000"), "2");
}

TEST_P(Conformance, RollbackAfterAFailedStatementUndoesTheTransaction) {
  Exec("CREATE TABLE k (id INTEGER PRIMARY KEY)");
  db_->StartTransaction();
  Exec("INSERT INTO k VALUES (1)");
  EXPECT_THROW(Exec("INSERT INTO k VALUES (1)"), EDBEngineError);
  // A failed statement leaves the transaction open. The rollback must also undo the row inserted
  // before the failure.
  EXPECT_TRUE(db_->InTransaction());
  db_->Rollback();
  EXPECT_FALSE(db_->InTransaction());
  EXPECT_EQ(Scalar("SELECT count(*) FROM k"), "0");
}

// What a statement run through ExecSQL left behind: its error, the rows it counted, the table.
struct TExecOutcome {
  std::string error;  // the class, code and message of the error raised; empty when none
  std::int64_t rows;  // RowsAffected afterwards
  std::string table;  // the rows of k afterwards
  // Whether a transaction was still open after the statement ran.
  bool in_transaction;
  bool operator==(const TExecOutcome&) const = default;
};

// Gives gtest a readable form of an outcome for failure messages.
void PrintTo(const TExecOutcome& o, std::ostream* out) {
  *out << "{error \"" << o.error << "\", rows " << o.rows << ", table " << o.table
       << (o.in_transaction ? ", in a transaction}" : "}");
}

// Statements without parameters that were not prepared run through the driver's direct path
// where it has one: results, errors and transaction states must be those of the prepared path,
// in the caller's transaction mode and in a transaction of their own.
TEST_P(Conformance, DirectStatementsMatchThePreparedPath) {
  const std::string failing = GetParam().failing_expression("id", 3);
  // The cases cover changes, a key violation, a NOT NULL violation, a syntax error, rows that fail
  // part way, comments, two statements in one text, "$1" and ":x" texts, COMMIT, ROLLBACK and
  // blank input.
  const std::string cases[] = {
      "INSERT INTO k VALUES (10, 1)",
      "UPDATE k SET v = v + 1",
      "DELETE FROM k WHERE id > 3",
      "UPDATE k SET v = 0 WHERE id > 100",
      "INSERT INTO k VALUES (1, 1)",
      "INSERT INTO k VALUES (11, NULL)",
      "SELEC 1",
      "SELECT id FROM k",
      "SELECT id, " + failing + " AS x FROM k",
      "INSERT INTO k SELECT id + 20, " + failing + " FROM k",
      "/* a note */ -- and a line\nINSERT INTO k VALUES (12, 1)",
      "INSERT INTO k VALUES (13, 1); INSERT INTO k VALUES (14, 1)",
      "INSERT INTO k VALUES (15, $1)",
      "INSERT INTO k VALUES (16, ':x')",
      "COMMIT",
      "ROLLBACK",
      "   ",
  };
  // Each run starts from the same five rows, 1=1 to 5=5, with no open transaction. The first DROP
  // fails while k does not exist yet.
  auto reset = [&] {
    if (db_->InTransaction()) db_->Rollback();
    try {
      Exec("DROP TABLE k");
    } catch (const EDBEngineError&) {
    }
    Exec("CREATE TABLE k (id INTEGER NOT NULL CONSTRAINT k_key PRIMARY KEY, v INTEGER NOT NULL)");
    for (int i = 1; i <= 5; ++i)
      Exec("INSERT INTO k VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ")");
  };
  // The prepared path prepares first and manages its own transaction by hand. The direct path
  // calls ExecSQL or ExecSQLInOwnTransaction on a query that was never prepared. ParamCheck is off
  // so that "$1" and ":x" stay plain text.
  auto outcome = [&](const std::string& sql, bool prepared, bool own_transaction) {
    reset();
    auto q = Query(sql);
    q->SetParamCheck(false);
    TExecOutcome o{};
    try {
      if (prepared) {
        q->Prepare();
        if (own_transaction) db_->StartTransaction();
        try {
          q->ExecSQL();
          if (own_transaction) db_->Commit();
        } catch (...) {
          if (own_transaction && db_->InTransaction()) db_->Rollback();
          throw;
        }
      } else if (own_transaction) {
        q->ExecSQLInOwnTransaction();
      } else {
        q->ExecSQL();
      }
    } catch (const EDBEngineError& e) {
      o.error = std::string(e.ClassName()) + " " + std::to_string(e.ErrorCode()) + " " + e.what();
    } catch (const EDatabaseError& e) {
      o.error = std::string(e.ClassName()) + " " + e.what();
    }
    // RowsAffected is read before the query is freed. The query is freed before the transaction
    // state and the table are read.
    o.rows = q->RowsAffected();
    q.reset();
    o.in_transaction = db_->InTransaction();
    // A transaction left open is rolled back, so the table shows only what was committed.
    if (o.in_transaction) db_->Rollback();
    auto rows = Query("SELECT id, v FROM k ORDER BY id");
    rows->Open();
    // The table is recorded as "id=v " pairs, for example "1=1 2=2 3=3 4=4 5=5 " after a statement
    // that changed nothing.
    for (; !rows->Eof(); rows->Next())
      o.table += rows->Fields()[0]->AsString() + "=" + rows->Fields()[1]->AsString() + " ";
    return o;
  };
  for (const std::string& sql : cases) {
    // Each case runs four times: prepared and direct, each with and without a transaction of its
    // own.
    for (bool own_transaction : {false, true}) {
      TExecOutcome expected = outcome(sql, true, own_transaction);
      TExecOutcome direct = outcome(sql, false, own_transaction);
      EXPECT_EQ(direct, expected) << sql << (own_transaction ? " in a transaction of its own" : "");
    }
  }
  // In a transaction of its own the statement needs a database without an open transaction.
  reset();
  db_->StartTransaction();
  auto q = Query("INSERT INTO k VALUES (17, 1)");
  try {
    q->ExecSQLInOwnTransaction();
    ADD_FAILURE() << "no error inside a transaction";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), DBIERR_ACTIVETRAN);
  }
  // The refused call leaves the caller's transaction open.
  EXPECT_TRUE(db_->InTransaction());
  db_->Rollback();
}

TEST_P(Conformance, LogInSuppliesTheUserAndThePasswordIsNotKept) {
  if (!zde::DriverByName(GetParam().driver).UsesLogin()) {
    TDatabase db;
    db.SetDatabaseName("LOGINTEST");
    db.SetAliasName(alias_);
    // A driver without log-in must open without calling OnLogin.
    db.OnLogin = [](TDatabase&, TStringList&) { FAIL() << "a log-in for a driver without one"; };
    db.Open();
    EXPECT_TRUE(db.Connected());
    return;
  }
  TStringList params;
  Session.GetAliasParams(alias_, params);
  // The user configured for the alias, which the first OnLogin call must offer.
  std::string user = params.Values("USER NAME");
  TDatabase db;
  db.SetDatabaseName("LOGINTEST");
  db.SetAliasName(alias_);
  int calls = 0;
  db.OnLogin = [&](TDatabase& d, TStringList& login) {
    ++calls;
    EXPECT_EQ(&d, &db);
    EXPECT_EQ(login.Values("USER NAME"), user);
    login.SetValues("USER NAME", "nobody_here");
    login.SetValues("PASSWORD", "wrong");
  };
  // Backends that check the user refuse the wrong credentials. The other backends connect under
  // the name given.
  if (GetParam().checks_login) {
    try {
      db.Open();
      FAIL() << "connected as an unknown user";
    } catch (const EDBEngineError& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot connect to database LOGINTEST"),
                std::string::npos);
    }
  } else {
    // An engine that trusts its caller connects under the name given.
    db.Open();
    char name[32];
    Check(DbiGetProp(db.Handle(), dbUSERNAME, name, sizeof name));
    EXPECT_EQ(std::string(name), GetParam().stored_name("nobody_here"));
    db.Close();
  }
  // The second attempt supplies the configured user. The password given must not be kept in the
  // alias or in the database's parameters.
  db.OnLogin = [&](TDatabase&, TStringList& login) {
    ++calls;
    login.SetValues("USER NAME", user);
    login.SetValues("PASSWORD", "not-stored");
  };
  db.Open();
  EXPECT_EQ(calls, 2);
  char name[32];
  Check(DbiGetProp(db.Handle(), dbUSERNAME, name, sizeof name));
  EXPECT_EQ(std::string(name), GetParam().stored_name(user));
  Session.GetAliasParams(alias_, params);
  EXPECT_EQ(params.IndexOfName("PASSWORD"), -1);
  EXPECT_EQ(db.Params().IndexOfName("PASSWORD"), -1);
  // Without the prompt, reopening must not call OnLogin, so calls stays 2.
  db.SetLoginPrompt(false);
  db.Close();
  db.Open();
  EXPECT_EQ(calls, 2) << "no log-in without the prompt";
}

TEST_P(Conformance, TableNamesListTablesAndViews) {
  MakePeople(1);
  Exec("CREATE VIEW adults AS SELECT id FROM people");
  Exec("CREATE TABLE addresses (id INTEGER)");
  TStringList names;
  Session.GetTableNames(alias_, "", false, false, names);
  auto stored = [&](std::vector<std::string> names) {
    for (std::string& name : names) name = GetParam().stored_name(name);
    return names;
  };
  EXPECT_EQ(names.ToVector(), stored({"addresses", "adults", "people"}));
  // "A*S" matches names that start with A and end with S: addresses and adults, but not people.
  Session.GetTableNames(alias_, "A*S", false, false, names);
  EXPECT_EQ(names.ToVector(), stored({"addresses", "adults"}));
  // The last flag adds system tables, so more than the three user tables come back.
  Session.GetTableNames(alias_, "", false, true, names);
  EXPECT_GT(names.Count(), 3);
}

TEST_P(Conformance, FlushingTheSchemaCacheForgetsEverySpellingOfATable) {
  MakePeople(1);
  // Opening both spellings caches the 4-field layout under each.
  for (const char* name : {"people", "PEOPLE"}) {
    auto t = Table(name);
    t->Open();
    EXPECT_EQ(t->FieldCount(), 4) << name;
  }
  Exec("ALTER TABLE people " + GetParam().add_column + " extra INTEGER");
  // Flushing by a third spelling, "People", must drop both cached layouts, so both spellings then
  // see the new fifth column.
  db_->FlushSchemaCache("People");
  for (const char* name : {"people", "PEOPLE"}) {
    auto t = Table(name);
    t->Open();
    EXPECT_EQ(t->FieldCount(), 5) << name;
  }
}

TEST_P(Conformance, TablesWithoutKeyOrWithCompositeKeyAreEdited) {
  Exec("CREATE TABLE notes (body VARCHAR(20), n INTEGER)");
  Exec("INSERT INTO notes VALUES ('same', 1)");
  Exec("INSERT INTO notes VALUES ('same', 1)");
  Exec(
      "CREATE TABLE lines (o INTEGER NOT NULL, l INTEGER NOT NULL, q INTEGER, PRIMARY KEY (o, l))");
  Exec("INSERT INTO lines VALUES (1, 1, 10)");
  Exec("INSERT INTO lines VALUES (1, 2, 20)");
  auto notes = Table("notes");
  notes->Open();
  ASSERT_TRUE(notes->CanModify()) << "the row id identifies rows of a table without key";
  EXPECT_EQ(notes->FieldCount(), 2) << "the row id is no field";
  // The second of the two equal rows is edited. The sum 1 + 2 = 3 shows the first one kept n = 1.
  notes->Next();
  notes->Edit();
  notes->FieldByName("n")->SetAsInteger(2);
  notes->Post();
  EXPECT_EQ(Scalar("SELECT sum(n) FROM notes"), "3") << "only the second of two equal rows changed";
  // Delete removes the current row, the edited one, leaving one row.
  notes->Delete();
  EXPECT_EQ(Scalar("SELECT count(*) FROM notes"), "1");

  auto lines = Table("lines");
  lines->Open();
  // Both fields of the composite key must identify the row, so the row with l = 1 keeps q = 10.
  ASSERT_TRUE(lines->Locate("o;l", VarArrayOf({TVariant(1), TVariant(2)}), {}));
  lines->Edit();
  lines->FieldByName("q")->SetAsInteger(25);
  lines->Post();
  EXPECT_EQ(Scalar("SELECT q FROM lines WHERE o = 1 AND l = 2"), "25");
  EXPECT_EQ(Scalar("SELECT q FROM lines WHERE o = 1 AND l = 1"), "10");
}

TEST_P(Conformance, LiveQueryResultsAreEditedWhenTheyComeFromOneTable) {
  MakePeople(6);
  auto q = Query("SELECT id AS key, name FROM people WHERE id > :low ORDER BY id");
  q->ParamByName("low").SetAsInteger(2);
  q->Open();
  // The same query is read-only until SetRequestLive(true) is called.
  EXPECT_FALSE(q->CanModify()) << "results are read-only unless asked for";
  q->Close();
  q->SetRequestLive(true);
  q->Open();
  ASSERT_TRUE(q->CanModify());
  q->Edit();
  q->FieldByName("name")->SetAsString("renamed");
  q->Post();
  // Rows with id > 2 start at id 3, which was renamed. The alias key maps back to the id column.
  EXPECT_EQ(q->FieldByName("key")->AsInteger(), 3);
  q->Append();
  q->FieldByName("key")->SetAsInteger(50);
  q->FieldByName("name")->SetAsString("added");
  q->Post();
  q->Last();
  q->Delete();
  EXPECT_EQ(Scalar("SELECT name FROM people WHERE id = 3"), "renamed");
  // The table now has the original 6 rows plus id 50, minus the deleted last row, id 6.
  EXPECT_EQ(Scalar("SELECT count(*) FROM people"), "6") << "one added, the last (id 6) deleted";
  EXPECT_EQ(Scalar("SELECT count(*) FROM people WHERE id = 6"), "0");
  EXPECT_EQ(Scalar("SELECT count(*) FROM people WHERE id = 50"), "1");

  // Joins written both ways, a union, a derived table, a computed column, and a select list
  // without the key must all stay read-only even when live results are requested.
  for (const char* sql : {"SELECT p.id, q.name FROM people p JOIN people q ON q.id = p.id",
                          "SELECT p.id, q.name FROM people p, people q WHERE q.id = p.id",
                          "SELECT id, name FROM people UNION SELECT id, name FROM people",
                          "SELECT * FROM (SELECT p.id, q.name FROM people p JOIN people q "
                          "ON q.id = p.id) x",
                          "SELECT id, upper(name) AS n FROM people", "SELECT name FROM people"}) {
    auto r = Query(sql);
    r->SetRequestLive(true);
    r->Open();
    EXPECT_FALSE(r->CanModify()) << sql;
  }
}

TEST_P(Conformance, CallInterfaceRunsStatementsOnItsOwnDatabaseHandle) {
  MakePeople(3);
  hDBIDb db = nullptr;
  Check(DbiOpenDatabase(alias_.c_str(), nullptr, nullptr, &db));
  hDBIStmt stmt = nullptr;
  // Language 1 is refused with DBIERR_NOTSUPPORTED, and qrylangSQL is accepted. Executing before a
  // prepare must fail with DBIERR_NOTPREPARED.
  EXPECT_EQ(DbiQAlloc(db, 1, &stmt), DBIERR_NOTSUPPORTED);
  Check(DbiQAlloc(db, qrylangSQL, &stmt));
  hDBICur cur = nullptr;
  EXPECT_EQ(DbiQExec(stmt, &cur), DBIERR_NOTPREPARED);
  Check(DbiQPrepare(stmt, "UPDATE people SET age = 5"));
  Check(DbiQExec(stmt, &cur));
  // A statement without rows returns no cursor but counts its rows: 3 people updated.
  EXPECT_EQ(cur, nullptr);
  std::int32_t rows = 0;
  Check(DbiQGetRowsAffected(stmt, &rows));
  EXPECT_EQ(rows, 3);
  Check(DbiQPrepare(stmt, "SELECT id, name FROM people"));
  Check(DbiQExec(stmt, &cur));
  DBICursorProps props;
  Check(DbiGetCursorProps(cur, &props));
  EXPECT_EQ(props.iFields, 2);
  Check(DbiCloseCursor(&cur));
  EXPECT_EQ(cur, nullptr);
  // DbiCloseCursor clears the handle, so closing a second time fails with DBIERR_INVALIDHNDL.
  EXPECT_EQ(DbiCloseCursor(&cur), DBIERR_INVALIDHNDL);
  Check(DbiQExecDirect(db, qrylangSQL, "SELECT count(*) FROM people", &cur));
  EXPECT_NE(cur, nullptr);
  Check(DbiQFree(&stmt));
  Check(DbiCloseDatabase(&db));
  // The cursor from DbiQExecDirect was never closed. Closing the database closes it, so its handle
  // becomes invalid.
  EXPECT_EQ(DbiGetCursorProps(cur, &props), DBIERR_INVALIDHNDL) << "closed with its database";
  EXPECT_EQ(DbiOpenDatabase("NO_SUCH_ALIAS", nullptr, nullptr, &db), DBIERR_UNKNOWNALIAS);
}

// BackendName turns each driver into a test-name suffix such as Sqlite or Postgres.
INSTANTIATE_TEST_SUITE_P(Drivers, Conformance, testing::ValuesIn(Backends()),
                         [](const testing::TestParamInfo<TBackend>& info) {
                           return BackendName(info.param);
                         });

}  // namespace
