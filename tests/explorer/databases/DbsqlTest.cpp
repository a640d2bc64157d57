// The SQL database node over real SQLite files: walking the schema through the definitions,
// the query that "Root" kinds build, identity, names that are outside input, object texts and
// the round trip of a database's script.
#include "explorer/databases/Dbsql.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqerror.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "zde/DbiErrors.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

using Strings = std::vector<std::string>;

// These are five statements split by "---" lines; the trigger sets placed to 'now' on inserted
// rows that leave it null, and later tests read that value.
constexpr char kSchema[] =
    "CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
    "email TEXT UNIQUE, credit NUMERIC DEFAULT 0)\n---\n"
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL "
    "REFERENCES customer (id) ON DELETE CASCADE, placed TEXT, CHECK (placed <> ''))\n---\n"
    "CREATE INDEX orders_placed ON orders (placed DESC, customer_id)\n---\n"
    "CREATE VIEW big_customer AS SELECT id, name FROM customer WHERE credit > 100\n---\n"
    "CREATE TRIGGER orders_stamp AFTER INSERT ON orders BEGIN "
    "UPDATE orders SET placed = 'now' WHERE id = new.id AND placed IS NULL; END;\n";

// Each test gets a config file and an SQLite alias LITE in its own temp folder, opened with OPEN
// MODE=CREATE and loaded with kSchema before the test body runs.
class DbSqlTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Session.SetConfigFile(PathOf("zde.cfg"));
    AddAlias("LITE", "lite.db");
    Run("LITE", kSchema, '\0');
  }

  void TearDown() override {
    list_.reset();
    Session.Close();
    Session.SetConfigMode({cmSession});
    // Every alias added through AddAlias is removed, including the COPY aliases some tests add,
    // before the config file is unset and the folder is cleaned up.
    for (const std::string& name : aliases_) {
      if (Session.IsAlias(name)) Session.DeleteAlias(name);
    }
    Session.SetConfigMode(AllConfigModes());
    Session.SetConfigFile("");
    TempFolderTest::TearDown();
  }

  void AddAlias(const std::string& name, const std::string& file) {
    Session.SetConfigMode({cmSession});
    TStringList params;
    params.Add("PATH=" + PathOf(file));
    params.Add("OPEN MODE=CREATE");
    Session.AddAlias(name, "SQLITE", params);
    Session.SetConfigMode(AllConfigModes());
    // Recording the name is what lets TearDown delete the alias again.
    aliases_.push_back(name);
  }

  // Runs the statements of `script` (separated by "---" lines) on the alias.
  void Run(const std::string& alias, const std::string& script, char terminator) {
    TQueryScript query;
    // Every caller passes '\0', so the trigger body's semicolons stay in its statement and only
    // the "---" lines split the script.
    query.Scanner().StmtDelimit = terminator;
    query.SetDatabaseName(alias);
    query.SQL().SetText(script);
    try {
      query.Open();
    } catch (const ENoResultSet&) {
    }
  }

  TDatabases& List() {
    if (!list_) list_.reset(TExploreObject::Create<TDatabases>(nullptr));
    return *list_;
  }

  TDbSQL* Db(const std::string& name = "LITE") { return dynamic_cast<TDbSQL*>(List().Find(name)); }

  TExploreObject* At(const std::string& path) {
    // Unlike the PostgreSQL fixture, paths here start at the database node itself, with no schema
    // level.
    TExploreObject* node = Db()->Find(path);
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
  Strings aliases_;
};

TEST_F(DbSqlTest, ASqliteAliasIsAnSqlDatabaseWhoseIdentityNamesTheMajorVersion) {
  TDbSQL* db = Db();
  ASSERT_NE(db, nullptr);
  db->Open();
  EXPECT_EQ(db->GetIdentityValue(), "SQLITE 3");
  EXPECT_EQ(db->GetNameDisplayText("Identity").rfind("SQLite 3.", 0), 0u);
  // RootId(false) carries the major version, and RootId(true) carries only the kind.
  EXPECT_EQ(db->RootId(false), "SQLITE 3");
  EXPECT_EQ(db->RootId(true), "SQLITE");
}

// Replaces the definition line `from` by `to` for its lifetime.
class TDefinitionLine {
 public:
  // The whole definition list is saved, a copy has the line equal to from replaced by to, and the
  // copy becomes the active definitions; a missing line fails the EXPECT and leaves the
  // definitions as they were.
  TDefinitionLine(const std::string& from, const std::string& to) {
    RequiresMDManager().GetStrings(saved_);
    TStringList lines;
    lines.Assign(saved_);
    int index = lines.IndexOf(from);
    EXPECT_GE(index, 0) << from;
    if (index >= 0) lines.SetStrings(index, to);
    RequiresMDManager().SetStrings(lines);
  }
  // Copying is deleted so the saved definitions are restored exactly once, by one destructor.
  TDefinitionLine(const TDefinitionLine&) = delete;
  TDefinitionLine& operator=(const TDefinitionLine&) = delete;
  ~TDefinitionLine() { RequiresMDManager().SetStrings(saved_); }

 private:
  TStringList saved_;  // the definitions before
};

TEST_F(DbSqlTest, AnIdentityMapRenamesTheVersionKeyAndADescriptionTheExpressionMissesIsAFault) {
  {
    // Inside this block the NameQuote line is swapped for the map, and it comes back when map is
    // destroyed at the closing brace.
    TDefinitionLine map("SQLITE:NameQuote=\"", "SQLITE:IdentityMap:3=Three");
    TDbSQL* db = Db();
    db->Open();
    // The map turns version 3 into Three in the key, while an unmapped version such as 2 passes
    // through and an empty one stays empty.
    EXPECT_EQ(db->GetIdentityValue(), "SQLITE Three");
    EXPECT_EQ(db->IdentityMap("2"), "SQLITE 2");
    EXPECT_EQ(db->IdentityMap(""), "");
  }
  // The tree is freed so the next Db() builds nodes that read the definitions as they are now.
  list_.reset();
  TDefinitionLine pattern("SQLITE:IdentityRE=SQLite ([0-9]+)", "SQLITE:IdentityRE=Oracle ([0-9]+)");
  TDbSQL* db = Db();
  db->Open();
  std::string text;
  std::string key;
  // The replaced pattern cannot match an SQLite description, so reading the server info fails with
  // the template in the message.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { db->GetDefaultServerInfo(text, key); }),
            "Mapping error: Bad template: Oracle ([0-9]+)");
}

TEST_F(DbSqlTest, TheTreeShowsEveryKindOfTheSchema) {
  // The SQLite definitions give the database only Tables and Views at its root.
  EXPECT_EQ(Names(Db()), (Strings{"Tables", "Views"}));
  EXPECT_EQ(Names(At("Tables")), (Strings{"customer", "orders"}));
  EXPECT_EQ(Names(At("Views")), (Strings{"big_customer"}));
  EXPECT_EQ(Names(At("Tables/orders")), (Strings{"Columns", "Foreign keys", "Indices",
                                                 "Primary key", "Triggers", "Unique constraints"}));
  EXPECT_EQ(Names(At("Tables/orders/Columns")), (Strings{"id", "customer_id", "placed"}));
  EXPECT_EQ(Names(At("Tables/orders/Indices")), (Strings{"orders_placed"}));
  EXPECT_EQ(Names(At("Tables/orders/Indices/orders_placed/Columns")),
            (Strings{"placed", "customer_id"}));
  EXPECT_EQ(Names(At("Tables/orders/Triggers")), (Strings{"orders_stamp"}));
  // The one foreign key of orders is listed as FK0.
  EXPECT_EQ(Names(At("Tables/orders/Foreign keys")), (Strings{"FK0"}));
  // Only the count is checked, not the name of the unique constraint.
  EXPECT_EQ(Names(At("Tables/customer/Unique constraints")).size(), 1u);
  EXPECT_EQ(Names(At("Views/big_customer/Columns")), (Strings{"id", "name"}));
}

TEST_F(DbSqlTest, PropertiesComeFromTheCatalogAndTheKindsQueries) {
  TExploreObject* column = At("Tables/customer/Columns/credit");
  EXPECT_EQ(column->GetNameDisplayText("TYPE"), "NUMERIC");
  // The default and not-null values carry their leading space, as they appear in the column text.
  EXPECT_EQ(column->GetNameDisplayText("DEFAULT_VALUE"), " DEFAULT 0");
  EXPECT_EQ(At("Tables/customer/Columns/name")->GetNameDisplayText("NOT_NULL"), " NOT NULL");
  EXPECT_EQ(At("Tables/orders")->GetNameDisplayText("type"), "table");
  EXPECT_EQ(At("Tables/orders/Foreign keys/FK0")->GetObjectText(0),
            "FOREIGN KEY (\"customer_id\") REFERENCES \"customer\" (\"id\") ON UPDATE NO ACTION "
            "ON DELETE CASCADE");
  EXPECT_EQ(At("Tables/orders/Primary key/PRIMARY KEY")->GetObjectText(0), "PRIMARY KEY (\"id\")");
}

TEST_F(DbSqlTest, QueryPropertiesRunTheirQueryWhenFirstReadAndJoinAllRows) {
  Run("LITE",
      "INSERT INTO customer (id, name) VALUES (1, 'Ann'), (2, 'Bob')\n---\n"
      "CREATE INDEX customer_name ON customer (name)\n---\n"
      "CREATE INDEX customer_credit ON customer (credit)",
      '\0');
  TExploreObject* customer = At("Tables/customer");
  EXPECT_EQ(customer->GetNameDisplayText("COLUMN_COUNT"), "4");
  // Each row's value is followed by a space, so the result ends with one; the automatic index
  // behind email's UNIQUE is not among the names.
  EXPECT_EQ(customer->GetNameDisplayText("INDEX_NAMES"), "customer_credit customer_name ");
  EXPECT_EQ(At("Tables/orders")->GetNameDisplayText("INDEX_NAMES"), "orders_placed ");
}

TEST_F(DbSqlTest, ANameWithALineEndCannotLeaveTheCommentBeforeItsTextInAScript) {
  // The table name holds a line end followed by DROP TABLE customer.
  Run("LITE", "CREATE TABLE \"x\nDROP TABLE customer\" (n INTEGER)", '\0');
  Db()->Refresh();
  std::string dump = Db()->GetObjectText(1);
  // In the script's comment line the line end within the name becomes a space, so the rest of the
  // name stays inside the comment instead of starting a line of its own.
  EXPECT_NE(dump.find("\n--  Table x DROP TABLE customer  \n"), std::string::npos) << dump;
  AddAlias("COPY", "copy.db");
  Run("COPY", dump, '\0');
  EXPECT_EQ(Db("COPY")->GetObjectText(1), dump);
}

TEST_F(DbSqlTest, ARootKindBuildsOneQueryWithItsConditionsAndTheKeyOfItsReference) {
  auto* set = dynamic_cast<TEObjectSet*>(At("Tables/orders/Indices"));
  ASSERT_NE(set, nullptr);
  // The query reads sqlite_schema as A, skips internal names that start with sqlite_ by escaping
  // the underscore in LIKE, keeps the index type, and adds the parent table's key as tbl_name =
  // 'orders'.
  EXPECT_EQ(Db()->BuildQuery(set),
            "SELECT\nA.name\n, A.sql\n, A.type\n, A.tbl_name\n, A.rootpage\nFROM\nsqlite_schema A\n"
            "WHERE (A.name NOT LIKE 'sqlite\\_%' ESCAPE '\\')\nAND (A.type = 'index')\n"
            "AND (  (A.tbl_name = 'orders'))");
}

TEST_F(DbSqlTest, SetsAreReadOnlyWhenShown) {
  TDbSQL* db = Db();
  TExploreObject* tables = At("Tables");
  // A fresh tree has made no datasets, and each set makes one when its children are first counted.
  EXPECT_EQ(db->datasets_made, 0);
  EXPECT_EQ(tables->Children().GetCount(), 2);
  EXPECT_EQ(db->datasets_made, 1);
  EXPECT_EQ(At("Tables/orders/Columns")->Children().GetCount(), 3);
  EXPECT_EQ(db->datasets_made, 2);
}

TEST_F(DbSqlTest, ObjectTextsAreTheStatementsThatMakeThem) {
  EXPECT_EQ(At("Tables/orders/Indices/orders_placed")->GetObjectText(0),
            Db()->QueryForString("SELECT sql FROM sqlite_schema WHERE name = 'orders_placed'"));
  EXPECT_EQ(At("Tables/customer/Columns/name")->GetObjectText(0), "\"name\" TEXT NOT NULL");
  std::string script = At("Tables/orders")->GetObjectText(1);
  // A table's script starts with its comment header and CREATE TABLE, and then adds its index
  // after a "---" line, along with its trigger.
  EXPECT_EQ(script.find("\n--  Table orders  \nCREATE TABLE orders"), 0u) << script;
  EXPECT_NE(script.find("\n---\n\n--  Index orders_placed  \nCREATE INDEX"), std::string::npos)
      << script;
  EXPECT_NE(script.find("CREATE TRIGGER orders_stamp"), std::string::npos) << script;
  // An unmodified table has an empty plan.
  EXPECT_EQ(At("Tables/orders")->GetObjectText(2), "");
}

TEST_F(DbSqlTest, TheDatabaseScriptRecreatesTheSchemaOnAnEmptyDatabase) {
  std::string dump = Db()->GetObjectText(1);
  AddAlias("COPY", "copy.db");
  Run("COPY", dump, '\0');
  // Replaying the dump into an empty copy must reproduce the dump itself.
  std::string again = Db("COPY")->GetObjectText(1);
  EXPECT_EQ(again, dump);
  EXPECT_NE(dump.find("CREATE VIEW big_customer"), std::string::npos) << dump;
}

TEST_F(DbSqlTest, NamesWithQuotesSemicolonsSpacesAndNonAsciiLettersAreShownAndQuoted) {
  const std::string table = "a\"b; drop table customer";
  const std::string column = "prijs in \xe2\x82\xac; \"x\"";
  Run("LITE",
      "CREATE TABLE \"a\"\"b; drop table customer\" (\"prijs in \xe2\x82\xac; \"\"x\"\"\" "
      "INTEGER, \"dotted.name\" TEXT)",
      '\0');
  // Refresh rereads the catalog so the table made by Run appears.
  Db()->Refresh();
  // The new name sorts before customer, because a comes before c.
  EXPECT_EQ(Names(At("Tables")), (Strings{table, "customer", "orders"}));
  TExploreObject* set = At("Tables/\"a\"\"b; drop table customer\"/Columns");
  ASSERT_NE(set, nullptr);
  // The dotted name stays one column name and is not split at its dot.
  EXPECT_EQ(Names(set), (Strings{column, "dotted.name"}));
  // Quotes inside the name are doubled in the column text.
  EXPECT_EQ(set->Children().GetItem(0)->GetObjectText(0),
            "\"prijs in \xe2\x82\xac; \"\"x\"\"\" INTEGER");
  EXPECT_EQ(set->Children().GetItem(1)->GetObjectText(0), "\"dotted.name\" TEXT");
}

TEST_F(DbSqlTest, AKindWithoutDefinitionOrWithAnUnknownOneIsAMappingFault) {
  TDbSQL* db = Db();
  db->Open();
  // A kind with no definition line fails with a mapping fault naming the kind.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { db->CreateDef("NoSuchKind"); }),
            "No definition defined for NoSuchKind");
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { db->QueryForString("SELECT 1, 2"); }),
            "Mapping error: Bad string query: SELECT 1, 2");
}

TEST_F(DbSqlTest, JoinAndConstraintTextsJoinTheirPartsWithTheJunctionWord) {
  // With jopNone the junction word is empty, which leaves two spaces before the parenthesis; a
  // column that already has a qualifier, such as X.a, keeps it instead of taking the first alias.
  EXPECT_EQ(TDbSQL::JoinText(jopNone, "A", "B", "oid", "relnamespace"),
            "  (A.oid = B.relnamespace)");
  EXPECT_EQ(TDbSQL::JoinText(jopAnd, "A", "B", "X.a", "b"), " AND (X.a = B.b)");
  EXPECT_EQ(TDbSQL::ConstraintText(jopOr, "C", "name", "=", "'x'"), " OR (C.name = 'x')");
}

}  // namespace

namespace {

TEST_F(DbSqlTest, AnEditedTableIsRebuiltKeepingItsRowsIndicesAndTriggers) {
  Run("LITE",
      "INSERT INTO customer (id, name) VALUES (1, 'Ann')\n---\n"
      "INSERT INTO orders (id, customer_id, placed) VALUES (7, 1, 'monday')",
      '\0');
  TExploreObject* table = At("Tables/orders");
  const std::string text =
      "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL "
      "REFERENCES customer (id), placed TEXT, note TEXT DEFAULT 'none')";
  table->SetObjectText(0, text);
  // For a table whose text changed, the plan shows the new text.
  EXPECT_EQ(table->GetObjectText(2), text);
  table->Save();
  TDbSQL* db = Db();
  EXPECT_EQ(db->QueryForString("SELECT id || ' ' || customer_id || ' ' || placed || ' ' || note "
                               "FROM orders"),
            "7 1 monday none");
  EXPECT_EQ(db->QueryForString("SELECT sql FROM sqlite_schema WHERE name = 'orders'"), text);
  EXPECT_EQ(db->QueryForString("SELECT count(*) FROM sqlite_schema WHERE name IN "
                               "('orders_placed', 'orders_stamp')"),
            "2");
  // No objects are left in the temp schema after the rebuild.
  EXPECT_EQ(db->QueryForString("SELECT count(*) FROM sqlite_temp_schema"), "0");
}

TEST_F(DbSqlTest, ATableThatOthersReferToIsNotRebuiltAndKeepsEverything) {
  Run("LITE",
      "INSERT INTO customer (id, name) VALUES (1, 'Ann')\n---\n"
      "INSERT INTO orders (id, customer_id, placed) VALUES (7, 1, 'monday')",
      '\0');
  TExploreObject* table = At("Tables/customer");
  table->SetObjectText(0, "CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT)");
  // The save is refused before anything runs, because rebuilding a table that others refer to
  // would lose rows in the referring tables.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { table->Save(); }),
            "Table customer cannot be rebuilt: foreign keys of other tables refer to it and would "
            "lose their rows");
  TDbSQL* db = Db();
  EXPECT_EQ(db->QueryForString("SELECT count(*) FROM orders"), "1");
  // The old text, with email TEXT UNIQUE, is still stored, and the referring row still exists.
  EXPECT_NE(db->QueryForString("SELECT sql FROM sqlite_schema WHERE name = 'customer'")
                .find("email TEXT UNIQUE"),
            std::string::npos);
}

// A new text for table orders (id INTEGER PRIMARY KEY, customer_id INTEGER, placed TEXT) and
// the warning its rebuild plans.
struct TRebuildCase {
  const char* text;     // the new text
  TEWarning warning;    // what the plan warns of
};

// Each instance runs the fixture with a TRebuildCase from the list below.
class RebuildWarning : public DbSqlTest, public ::testing::WithParamInterface<TRebuildCase> {};

TEST_P(RebuildWarning, IsTheKindsLossWarningExactlyWhenAValueCanBeLost) {
  auto* table = dynamic_cast<TDbSQLObject*>(At("Tables/orders"));
  ASSERT_NE(table, nullptr);
  table->SetObjectText(0, GetParam().text);
  TDbSQLPlan plan;
  // Plan returns the warning and fills the steps without running them; every case, including the
  // refused texts, yields exactly one step.
  EXPECT_EQ(table->Plan(plan), GetParam().warning) << GetParam().text;
  ASSERT_EQ(plan.size(), 1u);
  // Planning alone leaves orders in place.
  EXPECT_EQ(Db()->QueryForString("SELECT count(*) FROM sqlite_schema WHERE name = 'orders'"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    DbSqlTest, RebuildWarning,
    ::testing::Values(
        // A column added, the same columns in another case, a type of the same affinity, a
        // column that takes any value: nothing can be lost.
        TRebuildCase{"CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, "
                     "placed TEXT, note TEXT)",
                     ewNone},
        TRebuildCase{"CREATE TABLE orders (ID INTEGER PRIMARY KEY, Customer_ID INTEGER, "
                     "PLACED TEXT)",
                     ewNone},
        TRebuildCase{"CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id BIGINT, "
                     "placed VARCHAR(10))",
                     ewNone},
        TRebuildCase{"create table orders (id INTEGER PRIMARY KEY, customer_id INTEGER, placed)",
                     ewNone},
        // A text the rebuild refuses before it runs anything.
        TRebuildCase{"CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, "
                     "placed TEXT",
                     ewNone},
        TRebuildCase{"ATTACH 'x.db' AS x", ewNone},
        // A column dropped, renamed, made a generated one, or converting its values.
        TRebuildCase{"CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER)",
                     ewDataLoss},
        TRebuildCase{"CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, "
                     "placed_on TEXT)",
                     ewDataLoss},
        TRebuildCase{"CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, "
                     "placed TEXT AS ('x'))",
                     ewDataLoss},
        TRebuildCase{"CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, "
                     "placed INTEGER)",
                     ewDataLoss},
        TRebuildCase{"CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id REAL, "
                     "placed TEXT)",
                     ewDataLoss}));

TEST_F(DbSqlTest, ARebuildMatchesKeptColumnsWhateverTheirCaseAndKeepsEveryValue) {
  Run("LITE",
      "INSERT INTO customer (id, name) VALUES (1, 'Ann')\n---\n"
      "INSERT INTO orders (id, customer_id, placed) VALUES (7, 1, 'monday')\n---\n"
      "INSERT INTO orders (id, customer_id, placed) VALUES (8, 1, NULL)",
      '\0');
  TExploreObject* table = At("Tables/orders");
  table->SetObjectText(0,
                       "CREATE TABLE orders (ID INTEGER PRIMARY KEY, CUSTOMER_ID INTEGER NOT NULL "
                       "REFERENCES customer (id), Placed TEXT)");
  table->Save();
  EXPECT_EQ(Db()->QueryForString("SELECT group_concat(ID || ' ' || CUSTOMER_ID || ' ' || "
                                 "coalesce(Placed, '-'), ', ') FROM (SELECT * FROM orders "
                                 "ORDER BY ID)"),
            "7 1 monday, 8 1 now");
}

TEST_F(DbSqlTest, ARebuildKeepsTheAutoincrementCounterSoDeletedIdsAreNotHandedOutAgain) {
  // The first pass keeps ids 1 to 3, and the second deletes every row, because NOT IN (0) matches
  // them all; the "0" stands in for an empty list, which IN cannot take.
  for (const char* rows : {"1, 2, 3", ""}) {
    SCOPED_TRACE(rows);
    // Dropping first makes the second pass start from a freshly made table.
    Run("LITE",
        "DROP TABLE IF EXISTS counted\n---\n"
        "CREATE TABLE counted (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)\n---\n"
        "INSERT INTO counted (v) VALUES ('a'), ('b'), ('c'), ('d'), ('e')\n---\n"
        "DELETE FROM counted WHERE id > 3 OR id NOT IN (" + std::string(*rows ? rows : "0") +
            ")",
        '\0');
    Db()->Refresh();
    TExploreObject* table = At("Tables/counted");
    table->SetObjectText(0,
                         "CREATE TABLE counted (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT, "
                         "w TEXT)");
    table->Save();
    Run("LITE", "INSERT INTO counted (v) VALUES ('f')", '\0');
    // Five inserts moved the counter to 5, so in both passes the next id is 6 even though the
    // highest id left is 3 or none; this shows the rebuild kept the sqlite_sequence value.
    EXPECT_EQ(Db()->QueryForString("SELECT max(id) FROM counted"), "6");
    // The table's counter row must not be duplicated by the rebuild.
    EXPECT_EQ(Db()->QueryForString("SELECT count(*) FROM sqlite_sequence WHERE name = 'counted'"),
              "1");
  }
}

TEST_F(DbSqlTest, ARebuildWhoseNewTextCannotHoldARowFailsAndKeepsTheTableAsItWas) {
  Run("LITE",
      "INSERT INTO customer (id, name) VALUES (1, 'Ann')\n---\n"
      "INSERT INTO orders (id, customer_id, placed) VALUES (7, 1, 'monday')\n---\n"
      "INSERT INTO orders (id, customer_id, placed) VALUES (8, 1, 'monday')",
      '\0');
  const std::string before =
      Db()->QueryForString("SELECT sql FROM sqlite_schema WHERE name = 'orders'");
  TExploreObject* table = At("Tables/orders");
  // The table's own conflict clause would replace one of the rows without a word.
  table->SetObjectText(0,
                       "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, "
                       "placed TEXT UNIQUE ON CONFLICT REPLACE)");
  // Only the failure itself is checked, not its message.
  EXPECT_NE(RaisedMessage<Exception>([&] { table->Save(); }), "");
  EXPECT_EQ(Db()->QueryForString("SELECT count(*) FROM orders"), "2");
  // Both rows and the old text remain, so the failed rebuild changed nothing.
  EXPECT_EQ(Db()->QueryForString("SELECT sql FROM sqlite_schema WHERE name = 'orders'"), before);
}

TEST_F(DbSqlTest, ARebuildOfATextThatMakesNoTableOfItsNameRunsNothing) {
  TExploreObject* table = At("Tables/orders");
  table->SetObjectText(0, "CREATE TABLE orders2 (id INTEGER PRIMARY KEY)");
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { table->Save(); }),
            "The text of table orders makes a table of another name: orders2");
  table->SetObjectText(0, "ATTACH '" + PathOf("x.db") + "' AS x");
  // SetObjectText accepts any text; the check against CREATE TABLE happens at Save.
  EXPECT_EQ(table->GetObjectText(0), "ATTACH '" + PathOf("x.db") + "' AS x");
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { table->Save(); }),
            "The text of table orders is not one CREATE TABLE statement");
  // Since x.db was never created, the ATTACH never ran.
  EXPECT_FALSE(std::filesystem::exists(PathOf("x.db")));
  EXPECT_EQ(Db()->QueryForString("SELECT count(*) FROM sqlite_schema WHERE name LIKE 'orders%' "
                                 "AND type = 'table'"),
            "1");
}

TEST_F(DbSqlTest, ARenamedAndEditedTableIsRenamedThenRebuilt) {
  Run("LITE",
      "INSERT INTO customer (id, name) VALUES (1, 'Ann')\n---\n"
      "INSERT INTO orders (id, customer_id, placed) VALUES (7, 1, 'monday')",
      '\0');
  TExploreObject* table = At("Tables/orders");
  table->Rename("purchases");
  table->SetObjectText(0,
                       "CREATE TABLE purchases (id INTEGER PRIMARY KEY, customer_id INTEGER, "
                       "placed TEXT, note TEXT)");
  table->Save();
  // The row survives the rename and the rebuild under the new name.
  EXPECT_EQ(Db()->QueryForString("SELECT id || placed FROM purchases"), "7monday");
  // The index and the trigger follow the table to its new name.
  EXPECT_EQ(Db()->QueryForString("SELECT count(*) FROM sqlite_schema WHERE tbl_name = "
                                 "'purchases' AND type IN ('index', 'trigger')"),
            "2");
}

TEST_F(DbSqlTest, AnIndexKeepsItsTextExactlyThroughADumpAndItsReplay) {
  const std::string index = "CREATE INDEX orders_placed ON orders (placed DESC, customer_id)";
  const std::string query = "SELECT sql FROM sqlite_schema WHERE name = 'orders_placed'";
  // The stored text keeps DESC and the original spacing.
  EXPECT_EQ(Db()->QueryForString(query), index);
  std::string dump = Db()->GetObjectText(1);
  AddAlias("COPY", "copy.db");
  Run("COPY", dump, '\0');
  EXPECT_EQ(Db("COPY")->QueryForString(query), index);
  EXPECT_EQ(Db("COPY")->GetObjectText(1), dump);
}

TEST_F(DbSqlTest, NamesHoldingBackquotesGoIntoStatementsAsTheyAre) {
  const Strings names = {"a`:name`b", "`EDefaultName`", "`"};
  for (const std::string& name : names) {
    TExploreObject* made = At("Tables")->New(TVariant(""));
    made->Rename(name);
    // QuoteName quotes the backquoted name for the CREATE TABLE text.
    made->SetObjectText(0, "CREATE TABLE " + Db()->QuoteName(name) + " (x INTEGER)");
    made->EndModifying();
    made->Save();
  }
  TExploreObject* renamed = At("Tables/\"a`:name`b\"");
  ASSERT_NE(renamed, nullptr);
  renamed->Rename("c`N`d");
  // Backquotes go into the rename statement unchanged; only double quotes are added around the
  // names.
  EXPECT_EQ(renamed->GetObjectText(2), "ALTER TABLE \"a`:name`b\" RENAME TO \"c`N`d\"");
  renamed->Save();
  std::string dump = Db()->GetObjectText(1);
  AddAlias("COPY", "copy.db");
  Run("COPY", dump, '\0');
  EXPECT_EQ(Db("COPY")->GetObjectText(1), dump);
  // Sorted by name, the lone backquote comes before the longer names that start with one, and both
  // come before c.
  EXPECT_EQ(Db("COPY")->QueryForString("SELECT group_concat(name, ' ') FROM (SELECT name FROM "
                                       "sqlite_schema WHERE name LIKE '%`%' ORDER BY name)"),
            "` `EDefaultName` c`N`d");
}

TEST_F(DbSqlTest, ViewsIndicesAndTriggersAreRenamedByMakingThemAgainUnderTheNewName) {
  struct {
    const char* path;      // the object
    const char* renamed;   // its new name
    const char* plan;      // the statements of the rename
  } const cases[] = {
      {"Views/big_customer", "rich \"customer\"",
       "DROP VIEW \"big_customer\"\n---\nCREATE VIEW \"rich \"\"customer\"\"\" AS SELECT id, name "
       "FROM customer WHERE credit > 100"},
      {"Tables/orders/Indices/orders_placed", "by_placed",
       "DROP INDEX \"orders_placed\"\n---\nCREATE INDEX \"by_placed\" ON orders (placed DESC, "
       "customer_id)"},
      {"Tables/orders/Triggers/orders_stamp", "stamp",
       "DROP TRIGGER \"orders_stamp\"\n---\nCREATE TRIGGER \"stamp\" AFTER INSERT ON orders BEGIN "
       "UPDATE orders SET placed = 'now' WHERE id = new.id AND placed IS NULL; END"},
  };
  for (const auto& c : cases) {
    TExploreObject* object = At(c.path);
    ASSERT_NE(object, nullptr) << c.path;
    TEWarning warned = ewNone;
    // The handler records the last warning without aborting, so each Save runs its plan.
    object->OnChange = [&](TObject*, TEChangeType type, intptr_t info) {
      if (type == exWarning) warned = static_cast<TEWarning>(info);
    };
    object->Rename(c.renamed);
    EXPECT_EQ(object->GetObjectText(2), c.plan) << c.path;
    object->Save();
    // The handler captures warned, which is local to this iteration, so it is cleared before
    // warned goes out of scope.
    object->OnChange = nullptr;
    EXPECT_EQ(warned, ewMetadataLoss) << c.path;
    EXPECT_EQ(Db()->QueryForString("SELECT count(*) FROM sqlite_schema WHERE name = " +
                                   Db()->ValueText(ftString, TVariant(c.renamed))),
              "1")
        << c.path;
  }
  Run("LITE", "INSERT INTO customer (id, name) VALUES (1, 'Ann')\n---\n"
              "INSERT INTO orders (id, customer_id) VALUES (7, 1)", '\0');
  // The trigger, made again as stamp, still fills placed on a new row.
  EXPECT_EQ(Db()->QueryForString("SELECT placed FROM orders"), "now");
  // None of the old names remain after the drops.
  EXPECT_EQ(Db()->QueryForString("SELECT count(*) FROM sqlite_schema WHERE name IN "
                                 "('big_customer', 'orders_placed', 'orders_stamp')"),
            "0");
}

TEST_F(DbSqlTest, ColumnsAreAddedRenamedAndDroppedEachByItsOwnStatement) {
  Run("LITE",
      "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT, old TEXT)\n---\n"
      "INSERT INTO notes VALUES (1, 'hello', 'gone')",
      '\0');
  TExploreObject* added = At("Tables/notes/Columns")->New(TVariant(""));
  added->Rename("written on");
  added->SetNameDisplayText("TYPE", "TEXT");
  // The default text starts with a space, as the catalog's DEFAULT_VALUE does.
  added->SetNameDisplayText("DEFAULT_VALUE", " DEFAULT 'today'");
  added->EndModifying();
  EXPECT_EQ(added->GetObjectText(2),
            "ALTER TABLE \"notes\" ADD COLUMN \"written on\" TEXT DEFAULT 'today'");
  added->Save();

  TExploreObject* renamed = At("Tables/notes/Columns/body");
  renamed->Rename("text");
  EXPECT_EQ(renamed->GetObjectText(2), "ALTER TABLE \"notes\" RENAME COLUMN \"body\" TO \"text\"");
  renamed->Save();

  TExploreObject* dropped = At("Tables/notes/Columns/old");
  // Delete marks the column, and its plan is the DROP COLUMN statement.
  dropped->Delete();
  EXPECT_EQ(dropped->GetObjectText(2), "ALTER TABLE \"notes\" DROP COLUMN \"old\"");
  dropped->Save();

  EXPECT_EQ(Db()->QueryForString("SELECT group_concat(name, ', ') FROM pragma_table_info('notes')"),
            "id, text, written on");
  // The existing row gets the added column's default, today.
  EXPECT_EQ(Db()->QueryForString("SELECT id || text || \"written on\" FROM notes"), "1hellotoday");
}

TEST_F(DbSqlTest, RenamingToABadNameRunsOneStatementOnExactlyThatTable) {
  const std::string bad = "o\"rd; drop table customer";
  TExploreObject* table = At("Tables/orders");
  table->Rename(bad);
  EXPECT_EQ(table->GetObjectText(2),
            "ALTER TABLE \"orders\" RENAME TO \"o\"\"rd; drop table customer\"");
  table->Save();
  Db()->Refresh();
  // The tree lists the renamed table, and only that table changed name; customer still exists.
  EXPECT_EQ(Names(At("Tables")), (Strings{"customer", bad}));
}

TEST_F(DbSqlTest, ADeletedObjectsPlanIsItsDropStatementAlone) {
  TExploreObject* index = At("Tables/orders/Indices/orders_placed");
  index->Delete();
  // A deleted object's plan is its DROP statement alone.
  EXPECT_EQ(index->GetObjectText(2), "DROP INDEX \"orders_placed\"");
}

}  // namespace
