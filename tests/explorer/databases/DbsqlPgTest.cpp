// The SQL database node over the PostgreSQL server of the test fixture: a schema of every kind
// walked through the definitions, its texts, the script that recreates it, and names that are
// outside input. Each test works in a schema of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "explorer/databases/Dbsql.h"
#include "explorer/model/Mrqerror.h"
#include "tests/support/RaisedError.h"
#include "zde/DbiErrors.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

using Strings = std::vector<std::string>;

// Each test registers a session alias PGSQL from the parameter file named by ZDE_PG_TEST_ENV and
// works in a schema named after the process id, so two test processes running at once on one
// server use different schemas.
class DbSqlPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* env = std::getenv("ZDE_PG_TEST_ENV");
    // A fatal failure in SetUp keeps the test body from running, so no test reaches the server
    // without the alias.
    ASSERT_NE(env, nullptr) << "run the tests through ctest: the PostgreSQL server is a fixture";
    TStringList params;
    params.LoadFromFile(env);
    // The alias is added with the config mode narrowed to cmSession, and all modes are restored
    // afterwards; TearDown deletes it under the same narrowed mode.
    Session.SetConfigMode({cmSession});
    Session.AddAlias("PGSQL", "POSTGRESQL", params);
    Session.SetConfigMode(AllConfigModes());
    schema_ = "mrq_sql_" + std::to_string(getpid());
    // Dropping first clears a schema left behind by an earlier run that had the same process id,
    // so CREATE SCHEMA cannot fail on an existing name.
    Run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    Run("CREATE SCHEMA " + schema_);
  }

  void TearDown() override {
    // The explorer tree is freed before the schema it reads is dropped and before the session is
    // closed.
    list_.reset();
    Run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    Session.Close();
    Session.SetConfigMode({cmSession});
    if (Session.IsAlias("PGSQL")) Session.DeleteAlias("PGSQL");
    Session.SetConfigMode(AllConfigModes());
  }

  // Runs the statements of `script`, separated by "---" lines.
  void Run(const std::string& script) {
    TQueryScript query;
    // With no delimiter character, only the "---" lines split the script, so the semicolons inside
    // the plpgsql body and the DO blocks stay within their statement.
    query.Scanner().StmtDelimit = '\0';
    query.SetDatabaseName("PGSQL");
    query.SQL().SetText(script);
    try {
      // A statement that returns no rows makes Open raise ENoResultSet, which is expected for DDL
      // and swallowed; any other error propagates and fails the test.
      query.Open();
    } catch (const ENoResultSet&) {
    }
  }

  // Makes a schema with an object of every kind.
  void MakeSchema() {
    const std::string s = schema_;
    // Each statement names only objects made by the ones before it: the sequence before the
    // default that calls nextval on it, the function before the trigger, customer before the
    // reference from orders, and the tables before the index and view.
    Run("CREATE SEQUENCE " + s + ".ticket INCREMENT BY 5 START WITH 100\n---\n" +
        "CREATE FUNCTION " + s +
        ".stamp() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.placed := now(); "
        "RETURN NEW; END; $$\n---\n" +
        "CREATE TABLE " + s +
        ".customer (id serial PRIMARY KEY, name varchar(40) NOT NULL, email text UNIQUE, "
        "credit numeric(10, 2) DEFAULT 0 CHECK (credit >= 0))\n---\n" +
        "CREATE TABLE " + s +
        ".orders (id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, customer_id integer "
        "NOT NULL REFERENCES " +
        s + ".customer (id) ON DELETE CASCADE, placed timestamp, ticket bigint DEFAULT nextval('" +
        s + ".ticket'))\n---\n" + "CREATE INDEX orders_placed ON " + s +
        ".orders (placed DESC, customer_id)\n---\n" +
        "CREATE TRIGGER orders_stamp BEFORE INSERT ON " + s +
        ".orders FOR EACH ROW EXECUTE FUNCTION " + s + ".stamp()\n---\n" + "CREATE VIEW " + s +
        ".big_customer AS SELECT id, name FROM " + s + ".customer WHERE credit > 100");
  }

  TDatabases& List() {
    // The tree is built on first use; tests reset list_ so the next call builds a fresh tree that
    // reads the catalog again.
    if (!list_) list_.reset(TExploreObject::Create<TDatabases>(nullptr));
    return *list_;
  }

  // The result is null when the node named PGSQL is not a TDbSQL; the identity test asserts
  // against that.
  TDbSQL* Db() { return dynamic_cast<TDbSQL*>(List().Find("PGSQL")); }

  TExploreObject* At(const std::string& path) {
    // Paths are relative to this test's schema node, and an empty path gives that node itself.
    TExploreObject* node = Db()->Find("Schemas/" + schema_ + (path.empty() ? "" : "/" + path));
    // EXPECT_NE records the failure but still returns null, so callers that go on to dereference
    // the node use ASSERT_NE first.
    EXPECT_NE(node, nullptr) << path;
    return node;
  }

  static Strings Names(TExploreObject* node) {
    Strings names;
    for (int i = 0; i < node->Children().GetCount(); ++i) {
      // Names keep the order the node holds its children in, and the tests compare against that
      // exact order.
      names.push_back(node->Children().GetItem(i)->Name());
    }
    return names;
  }

  std::unique_ptr<TDatabases, TFreeNode> list_;
  std::string schema_;  // the schema of this test
};

TEST_F(DbSqlPgTest, TheIdentityNamesTheMajorVersion) {
  TDbSQL* db = Db();
  ASSERT_NE(db, nullptr);
  db->Open();
  std::string key = db->GetIdentityValue();
  // rfind with position 0 is a starts-with check; the identity key is the kind in capitals
  // followed by a space and the version.
  EXPECT_EQ(key.rfind("POSTGRESQL ", 0), 0u) << key;
  EXPECT_EQ(db->GetNameDisplayText("Identity").rfind("PostgreSQL ", 0), 0u);
  EXPECT_EQ(db->GetUserName().empty(), false);
}

TEST_F(DbSqlPgTest, TheTreeShowsEveryKindOfTheSchema) {
  MakeSchema();
  // The schema's kinds are listed alphabetically, and the foreign keys also appear at schema
  // level, each named as its table, a dot, and the constraint name.
  EXPECT_EQ(Names(At("")), (Strings{"Foreign keys", "Functions", "Sequences", "Tables", "Views"}));
  EXPECT_EQ(Names(At("Tables")), (Strings{"customer", "orders"}));
  // The serial column's implicit sequence customer_id_seq is listed next to ticket, while the
  // identity column of orders adds no entry.
  EXPECT_EQ(Names(At("Sequences")), (Strings{"customer_id_seq", "ticket"}));
  EXPECT_EQ(Names(At("Functions")), (Strings{"stamp()"}));
  EXPECT_EQ(Names(At("Views")), (Strings{"big_customer"}));
  EXPECT_EQ(Names(At("Foreign keys")), (Strings{"orders.orders_customer_id_fkey"}));
  // Columns keep their table order rather than being sorted.
  EXPECT_EQ(Names(At("Tables/orders/Columns")), (Strings{"id", "customer_id", "placed", "ticket"}));
  EXPECT_EQ(Names(At("Tables/orders/Indices")), (Strings{"orders_placed"}));
  EXPECT_EQ(Names(At("Tables/orders/Triggers")), (Strings{"orders_stamp"}));
  EXPECT_EQ(Names(At("Tables/orders/Primary key")), (Strings{"orders_pkey"}));
  EXPECT_EQ(Names(At("Tables/orders/Foreign keys")), (Strings{"orders_customer_id_fkey"}));
  EXPECT_EQ(Names(At("Tables/customer/Unique constraints")), (Strings{"customer_email_key"}));
  EXPECT_EQ(Names(At("Tables/customer/Check constraints")), (Strings{"customer_credit_check"}));
  EXPECT_EQ(Names(At("Views/big_customer/Columns")), (Strings{"id", "name"}));
}

TEST_F(DbSqlPgTest, ObjectTextsAreTheStatementsThatMakeThem) {
  MakeSchema();
  const std::string s = "\"" + schema_ + "\"";
  // The expected table text has double-quoted names and the server's normalized forms, such as
  // numeric(10,2) and the cast inside the CHECK, while the foreign key text leaves its names
  // unquoted.
  EXPECT_EQ(At("Tables/customer")->GetObjectText(0),
            "CREATE TABLE " + s + ".\"customer\" (\"id\" integer NOT NULL DEFAULT nextval('" +
                schema_ +
                ".customer_id_seq'::regclass), \"name\" character varying(40) NOT NULL, "
                "\"email\" text, \"credit\" numeric(10,2) DEFAULT 0, CONSTRAINT "
                "\"customer_pkey\" PRIMARY KEY (id), CONSTRAINT \"customer_email_key\" UNIQUE "
                "(email), CONSTRAINT \"customer_credit_check\" CHECK ((credit >= (0)::numeric)))");
  EXPECT_EQ(At("Tables/orders/Columns/id")->GetObjectText(0),
            "\"id\" integer NOT NULL GENERATED ALWAYS AS IDENTITY");
  EXPECT_EQ(At("Sequences/ticket")->GetObjectText(0),
            "CREATE SEQUENCE " + s +
                ".\"ticket\" AS bigint INCREMENT BY 5 MINVALUE 1 MAXVALUE 9223372036854775807 "
                "START WITH 100 CACHE 1");
  EXPECT_EQ(At("Foreign keys/orders.orders_customer_id_fkey")->GetObjectText(0),
            "ALTER TABLE " + schema_ +
                ".orders ADD CONSTRAINT orders_customer_id_fkey FOREIGN KEY (customer_id) "
                "REFERENCES " +
                schema_ + ".customer(id) ON DELETE CASCADE");
}

TEST_F(DbSqlPgTest, TheSchemaScriptRecreatesTheSchemaWhoseOwnScriptIsTheSame) {
  MakeSchema();
  // Text 1 of the schema node is the script that recreates the whole schema.
  std::string dump = At("")->GetObjectText(1);
  // The tree is freed before the schema is dropped, so the next At builds fresh nodes from the
  // replayed schema.
  list_.reset();
  Run("DROP SCHEMA " + schema_ + " CASCADE");
  Run(dump);
  std::string again = At("")->GetObjectText(1);
  // Replaying the script must reproduce the same script, so the dump is a fixed point and loses
  // nothing that it prints.
  EXPECT_EQ(again, dump);
  // Each kind made by MakeSchema must contribute its statement to the script.
  for (const char* piece : {"CREATE SEQUENCE", "CREATE OR REPLACE FUNCTION", "CREATE TABLE",
                            "CREATE INDEX", "CREATE TRIGGER", "CREATE VIEW", "ADD CONSTRAINT"}) {
    EXPECT_NE(dump.find(piece), std::string::npos) << piece << " in\n" << dump;
  }
}

TEST_F(DbSqlPgTest, NamesWithQuotesSemicolonsSpacesAndNonAsciiLettersAreShownAndQuoted) {
  const std::string table = "a\"b; drop table x";
  const std::string column = "Prijs in \xe2\x82\xac";
  // In SQL the doubled quote stands for one quote, so the table is named a"b; drop table x, and
  // the semicolon and the words after it belong to the name.
  Run("CREATE TABLE " + schema_ + ".\"a\"\"b; drop table x\" (\"Prijs in \xe2\x82\xac\" integer)");
  EXPECT_EQ(Names(At("Tables")), (Strings{table}));
  // A path component holding such a name is written quoted, with the inner quote doubled.
  TExploreObject* set = At("Tables/\"a\"\"b; drop table x\"/Columns");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(Names(set), (Strings{column}));
  std::string text = At("Tables/\"a\"\"b; drop table x\"")->GetObjectText(0);
  EXPECT_EQ(text, "CREATE TABLE \"" + schema_ +
                      "\".\"a\"\"b; drop table x\" (\"Prijs in \xe2\x82\xac\" integer)");
  list_.reset();
  Run("DROP TABLE " + schema_ + ".\"a\"\"b; drop table x\"");
  // Replaying the table's own text after dropping it must make the same single table again.
  Run(text);
  EXPECT_EQ(Names(At("Tables")), (Strings{table}));
}

}  // namespace

namespace {

// Counts the warnings of a node and aborts or accepts them.
struct TWarnings {
  // The handler installed by Watch replaces any OnChange the node had and captures this, so the
  // TWarnings must outlive every operation on the watched node that can warn.
  int count = 0;            // warnings seen
  TEWarning last = ewNone;  // the last one
  bool abort = true;        // abort the operation that warns

  void Watch(TExploreObject* node) {
    node->OnChange = [this](TObject*, TEChangeType type, intptr_t info) {
      if (type != exWarning) return;
      ++count;
      last = static_cast<TEWarning>(info);
      // AbortOp cancels the operation that raised the warning; when abort is false the warning is
      // only counted.
      if (abort) AbortOp();
    };
  }
};

TEST_F(DbSqlPgTest, RenamingToAndFromABadNameRunsOneStatementOnExactlyThatTable) {
  const std::string bad = "a\"b; drop table other";
  Run("CREATE TABLE " + schema_ + ".plain (n integer)\n---\nCREATE TABLE " + schema_ +
      ".other (n integer)");
  TExploreObject* table = At("Tables/plain");
  // GetObjectText(2) is the plan, meaning the statements Save would run.
  table->Rename(bad);
  EXPECT_EQ(table->GetObjectText(2),
            "ALTER TABLE \"" + schema_ + "\".\"plain\" RENAME TO \"a\"\"b; drop table other\"");
  table->Save();
  // The new name shows both in the current tree and, after the reset, in a tree read back from the
  // server; it sorts before other because a comes before o.
  EXPECT_EQ(Names(At("Tables")), (Strings{bad, "other"}));
  list_.reset();
  EXPECT_EQ(Names(At("Tables")), (Strings{bad, "other"}));
  TExploreObject* back = At("Tables/\"a\"\"b; drop table other\"");
  back->Rename("plain");
  EXPECT_EQ(back->GetObjectText(2),
            "ALTER TABLE \"" + schema_ + "\".\"a\"\"b; drop table other\" RENAME TO \"plain\"");
  back->Save();
  list_.reset();
  EXPECT_EQ(Names(At("Tables")), (Strings{"other", "plain"}));
}

TEST_F(DbSqlPgTest, AColumnRenameIsItsOwnStatement) {
  Run("CREATE TABLE " + schema_ + ".t (n integer, m text)");
  TExploreObject* column = At("Tables/t/Columns/n");
  column->Rename("n o");
  EXPECT_EQ(column->GetObjectText(2),
            "ALTER TABLE \"" + schema_ + "\".\"t\" RENAME COLUMN \"n\" TO \"n o\"");
  column->Save();
  list_.reset();
  EXPECT_EQ(Names(At("Tables/t/Columns")), (Strings{"n o", "m"}));
}

TEST_F(DbSqlPgTest, ANewColumnIsAddedAfterTheLastByItsOwnStatement) {
  Run("CREATE TABLE " + schema_ + ".t (n integer, m text)\n---\nINSERT INTO " + schema_ +
      ".t VALUES (1, 'x')");
  // New with an empty variant adds an unnamed column node; EndModifying ends the edit, and only
  // then does the column get POSITION 3, after n and m.
  TExploreObject* column = At("Tables/t/Columns")->New(TVariant(""));
  column->Rename("added");
  column->SetNameDisplayText("TYPE", "numeric(5, 2)");
  column->EndModifying();
  EXPECT_EQ(column->GetNameDisplayText("POSITION"), "3");
  EXPECT_EQ(column->GetObjectText(2),
            "ALTER TABLE \"" + schema_ + "\".\"t\" ADD COLUMN \"added\" numeric(5, 2)");
  column->Save();
  list_.reset();
  EXPECT_EQ(Names(At("Tables/t/Columns")), (Strings{"n", "m", "added"}));
  // The row count of 1 shows the column was added in place by ALTER TABLE and the existing row was
  // kept.
  EXPECT_EQ(Db()->QueryForString("SELECT count(*) FROM " + schema_ + ".t"), "1");
}

TEST_F(DbSqlPgTest, AModifiedViewIsDroppedAndMadeAgainOnlyAfterItsLossWarningIsAccepted) {
  Run("CREATE VIEW " + schema_ + ".v AS SELECT 1 AS one");
  const std::string s = "\"" + schema_ + "\"";
  TExploreObject* view = At("Views/v");
  view->SetObjectText(0, "CREATE VIEW " + s + ".\"v\" AS SELECT 2 AS two");
  EXPECT_EQ(view->GetObjectText(2),
            "DROP VIEW " + s + ".\"v\"\n---\nCREATE VIEW " + s + ".\"v\" AS SELECT 2 AS two");
  TWarnings warnings;
  warnings.Watch(view);
  // The first Save raises the metadata-loss warning once, and the watcher aborts it, so the view
  // still has its column one.
  view->Save();
  EXPECT_EQ(warnings.count, 1);
  EXPECT_EQ(warnings.last, ewMetadataLoss);
  EXPECT_EQ(Db()->QueryForString("SELECT attname FROM pg_attribute WHERE attrelid = '" + schema_ +
                                 ".v'::regclass"),
            "one");
  warnings.abort = false;
  // With abort off, the same warning is raised again and accepted, and the drop-and-create plan
  // runs, so the column is now two.
  view->Save();
  EXPECT_EQ(warnings.count, 2);
  EXPECT_EQ(Db()->QueryForString("SELECT attname FROM pg_attribute WHERE attrelid = '" + schema_ +
                                 ".v'::regclass"),
            "two");
}

TEST_F(DbSqlPgTest, AStatementThatFailsMidPlanReportsTheServersMessageAndUndoesTheSave) {
  Run("CREATE TABLE " + schema_ + ".keep (n integer)\n---\nINSERT INTO " + schema_ +
      ".keep VALUES (1)");
  TExploreObject* table = At("Tables/keep");
  // The unbalanced parenthesis makes the server reject the statement after the data-loss warning
  // has been accepted.
  table->SetObjectText(0, "CREATE TABLE " + schema_ + ".keep (n integer");
  TWarnings warnings;
  warnings.abort = false;
  warnings.Watch(table);
  try {
    table->Save();
    // Reaching this line means Save returned without raising, which fails the test.
    ADD_FAILURE() << "the save ran";
  } catch (const Exception& error) {
    EXPECT_NE(error.Message().find("syntax error"), std::string::npos) << error.Message();
  }
  EXPECT_EQ(warnings.last, ewDataLoss);
  // The table still holds its row, so the statements already run in the failed plan were undone.
  EXPECT_EQ(Db()->QueryForString("SELECT count(*)::text FROM " + schema_ + ".keep"), "1");
}

}  // namespace

namespace {

TEST_F(DbSqlPgTest, TenThousandTablesAreListedByOneQueryAndOneTablesColumnsByOneMore) {
  constexpr int kTables = 10000;
  constexpr int kBatch = 1000;
  auto batches = [&](const std::string& statement) {
    // first takes the values 1, 1001, ..., 9001, so the ten DO blocks cover 1..1000 through
    // 9001..10000, and format puts each i in place of %s.
    for (int first = 1; first <= kTables; first += kBatch) {
      Run("DO $$ BEGIN FOR i IN " + std::to_string(first) + ".." +
          std::to_string(first + kBatch - 1) + " LOOP EXECUTE format('" + statement +
          "', i); END LOOP; END $$");
    }
  };
  batches("CREATE TABLE " + schema_ + ".t%s (id integer, name text)");
  TDbSQL* db = Db();
  TExploreObject* tables = At("Tables");
  // The counter is read after the Tables node is found, so the single dataset is the one made when
  // its children are first counted.
  int before = db->datasets_made;
  EXPECT_EQ(tables->Children().GetCount(), kTables);
  EXPECT_EQ(db->datasets_made, before + 1);
  TExploreObject* columns = At("Tables/t5000/Columns");
  EXPECT_EQ(Names(columns), (Strings{"id", "name"}));
  // Listing one table's columns makes exactly one more dataset rather than one for each table.
  EXPECT_EQ(db->datasets_made, before + 2);
  // The tree is freed before the tables it lists are dropped.
  list_.reset();
  batches("DROP TABLE " + schema_ + ".t%s");
}

}  // namespace

namespace {

TEST_F(DbSqlPgTest, AViewTextThatItsExpressionRejectsIsASyntaxErrorAndRunsNothing) {
  Run("CREATE VIEW " + schema_ + ".v AS SELECT 1 AS one");
  TExploreObject* view = At("Views/v");
  EXPECT_EQ(
      RaisedMessage<EMrqError>([&] { view->SetObjectText(0, "DROP TABLE " + schema_ + ".v"); }),
      "Syntax error");
  EXPECT_EQ(view->Valid(), vsInvalid);
  EXPECT_EQ(Db()->QueryForString("SELECT attname FROM pg_attribute WHERE attrelid = '" + schema_ +
                                 ".v'::regclass"),
            "one");
}

TEST_F(DbSqlPgTest, ARenamedViewWhoseTextChangedOnlyByItsNamePlansOnlyTheRename) {
  Run("CREATE VIEW " + schema_ + ".v AS SELECT 1 AS one");
  const std::string s = "\"" + schema_ + "\"";
  TExploreObject* view = At("Views/v");
  std::string text = view->GetObjectText(0);
  view->Rename("w");
  // substr(find(" AS") + 3) keeps everything after the first " AS"; for a text such as CREATE VIEW
  // "s"."v" AS SELECT 1 AS one it leaves " SELECT 1 AS one", so only the name differs from the
  // original.
  view->SetObjectText(0, "CREATE VIEW " + s + ".\"w\" AS" + text.substr(text.find(" AS") + 3));
  // When the text differs only by the name, the plan is the rename alone, not a drop and create.
  EXPECT_EQ(view->GetObjectText(2), "ALTER VIEW " + s + ".\"v\" RENAME TO \"w\"");
}

}  // namespace
