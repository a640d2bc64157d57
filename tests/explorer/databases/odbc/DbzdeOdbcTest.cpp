// An ODBC data source (unixODBC's SQLite driver, defined in the private odbc.ini of the engine
// tests) explored as an engine-native database: its tables, columns and indexes through the
// engine's lists, and no edits, with or without the edit switch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "explorer/databases/Dbzde.h"
#include "explorer/model/Mrqroot.h"
#include "tests/zde/OdbcSources.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

using Strings = std::vector<std::string>;

// Names of a node's children, in the order the node holds them.
Strings Names(TExploreObject* node) {
  Strings names;
  for (int i = 0; i < node->Children().GetCount(); ++i)
    names.push_back(node->Children().GetItem(i)->Name());
  return names;
}

class DbZdeOdbcTest : public ::testing::Test {
 protected:
  // The tree is freed before the session is closed.
  void TearDown() override {
    root_.reset();
    Session.Close();
  }

  // Drops any earlier tree before making a new root with the given edit switch, so each call
  // starts from a fresh tree.
  TMrqRoot& Root(bool enable_edits) {
    root_.reset();
    root_.reset(TExploreObject::Create<TMrqRoot>(nullptr));
    root_->SetEnableEdits(enable_edits);
    return *root_;
  }

  // Finds a node by path and records a failure, not an abort, when it is missing, so callers can
  // get null.
  TExploreObject* At(const std::string& path) {
    TExploreObject* node = root_->Find(path);
    EXPECT_NE(node, nullptr) << path;
    return node;
  }

  std::unique_ptr<TMrqRoot, TFreeNode> root_;
};

TEST_F(DbZdeOdbcTest, AnOdbcDataSourceIsWalkedThroughTheListsAndOffersNoEdits) {
  // The table and index are made through the ZDE_SQLITE alias, then the session is closed so the
  // tree reads the source anew.
  OdbcSqliteDatabase();
  {
    TQuery query;
    query.SetDatabaseName("ZDE_SQLITE");
    query.SQL().SetText(
        "CREATE TABLE parts (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, "
        "supplier INTEGER REFERENCES suppliers (id))");
    query.ExecSQL();
    query.SQL().SetText("CREATE INDEX parts_name ON parts (name DESC)");
    query.ExecSQL();
  }
  Session.Close();
  // Both edit settings must give the same tree and offer no edit attribute.
  for (bool edits : {false, true}) {
    Root(edits);
    // dynamic_cast to TDbODBC checks that the source is explored by the ODBC class.
    auto* db = dynamic_cast<TDbODBC*>(At("/Databases/ZDE_SQLITE"));
    ASSERT_NE(db, nullptr) << "a data source without a class of its own";
    EXPECT_EQ(db->GetObjectClass(), "ODBC");
    TExploreObject* tables = At("/Databases/ZDE_SQLITE/Tables");
    EXPECT_EQ(Names(tables), (Strings{"parts"}));
    EXPECT_FALSE(tables->Attributes().Contains(eaNew));
    TExploreObject* table = At("/Databases/ZDE_SQLITE/Tables/parts");
    EXPECT_EQ(Names(table->Find("Columns")), (Strings{"id", "name", "supplier"}));
    EXPECT_EQ(Names(table->Find("Indices/parts_name/Fields")), (Strings{"name"}));
    // SQLite's ODBC driver reports every key column ascending.
    EXPECT_EQ(table->Find("Indices/parts_name/Fields/name")->GetNameDisplayText("DESCENDING"),
              "No");
    for (TExploreAttribute a : {eaNew, eaDelete, eaModify, eaRename})
      EXPECT_FALSE(table->Attributes().Contains(a)) << edits << " " << a;
    EXPECT_FALSE(table->Find("Columns")->Attributes().Contains(eaNew));
    EXPECT_FALSE(table->Find("Indices")->Attributes().Contains(eaNew));
  }
}

}  // namespace
