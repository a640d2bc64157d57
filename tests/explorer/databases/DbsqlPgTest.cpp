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
#include "zde/DbiErrors.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

using Strings = std::vector<std::string>;

class DbSqlPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* env = std::getenv("ZDE_PG_TEST_ENV");
    ASSERT_NE(env, nullptr) << "run the tests through ctest: the PostgreSQL server is a fixture";
    TStringList params;
    params.LoadFromFile(env);
    Session.SetConfigMode({cmSession});
    Session.AddAlias("PGSQL", "POSTGRESQL", params);
    Session.SetConfigMode(AllConfigModes());
    schema_ = "mrq_sql_" + std::to_string(getpid());
    Run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    Run("CREATE SCHEMA " + schema_);
  }

  void TearDown() override {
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
    query.Scanner().StmtDelimit = '\0';
    query.SetDatabaseName("PGSQL");
    query.SQL().SetText(script);
    try {
      query.Open();
    } catch (const ENoResultSet&) {
    }
  }

  // Makes a schema with an object of every kind.
  void MakeSchema() {
    const std::string s = schema_;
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
    if (!list_) list_.reset(TExploreObject::Create<TDatabases>(nullptr));
    return *list_;
  }

  TDbSQL* Db() { return dynamic_cast<TDbSQL*>(List().Find("PGSQL")); }

  TExploreObject* At(const std::string& path) {
    TExploreObject* node = Db()->Find("Schemas/" + schema_ + (path.empty() ? "" : "/" + path));
    EXPECT_NE(node, nullptr) << path;
    return node;
  }

  static Strings Names(TExploreObject* node) {
    Strings names;
    for (int i = 0; i < node->Children().GetCount(); ++i) {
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
  EXPECT_EQ(key.rfind("POSTGRESQL ", 0), 0u) << key;
  EXPECT_EQ(db->GetNameDisplayText("Identity").rfind("PostgreSQL ", 0), 0u);
  EXPECT_EQ(db->GetUserName().empty(), false);
}

TEST_F(DbSqlPgTest, TheTreeShowsEveryKindOfTheSchema) {
  MakeSchema();
  EXPECT_EQ(Names(At("")), (Strings{"Foreign keys", "Functions", "Sequences", "Tables", "Views"}));
  EXPECT_EQ(Names(At("Tables")), (Strings{"customer", "orders"}));
  EXPECT_EQ(Names(At("Sequences")), (Strings{"customer_id_seq", "ticket"}));
  EXPECT_EQ(Names(At("Functions")), (Strings{"stamp()"}));
  EXPECT_EQ(Names(At("Views")), (Strings{"big_customer"}));
  EXPECT_EQ(Names(At("Foreign keys")), (Strings{"orders.orders_customer_id_fkey"}));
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
  std::string dump = At("")->GetObjectText(1);
  list_.reset();
  Run("DROP SCHEMA " + schema_ + " CASCADE");
  Run(dump);
  std::string again = At("")->GetObjectText(1);
  EXPECT_EQ(again, dump);
  for (const char* piece : {"CREATE SEQUENCE", "CREATE OR REPLACE FUNCTION", "CREATE TABLE",
                            "CREATE INDEX", "CREATE TRIGGER", "CREATE VIEW", "ADD CONSTRAINT"}) {
    EXPECT_NE(dump.find(piece), std::string::npos) << piece << " in\n" << dump;
  }
}

TEST_F(DbSqlPgTest, NamesWithQuotesSemicolonsSpacesAndNonAsciiLettersAreShownAndQuoted) {
  const std::string table = "a\"b; drop table x";
  const std::string column = "Prijs in \xe2\x82\xac";
  Run("CREATE TABLE " + schema_ + ".\"a\"\"b; drop table x\" (\"Prijs in \xe2\x82\xac\" integer)");
  EXPECT_EQ(Names(At("Tables")), (Strings{table}));
  TExploreObject* set = At("Tables/\"a\"\"b; drop table x\"/Columns");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(Names(set), (Strings{column}));
  std::string text = At("Tables/\"a\"\"b; drop table x\"")->GetObjectText(0);
  EXPECT_EQ(text, "CREATE TABLE \"" + schema_ +
                      "\".\"a\"\"b; drop table x\" (\"Prijs in \xe2\x82\xac\" integer)");
  list_.reset();
  Run("DROP TABLE " + schema_ + ".\"a\"\"b; drop table x\"");
  Run(text);
  EXPECT_EQ(Names(At("Tables")), (Strings{table}));
}

}  // namespace
