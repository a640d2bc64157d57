// Tables whose names need qualifying or quoting, shown through the real window on the offscreen
// platform: a PostgreSQL table outside the public schema (on the server of the test fixture),
// beside a table of the same name in public, opens on the Data, Text and Enter SQL pages; SQLite
// tables whose names hold a dot or start with a quote open on the Data page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <cstdlib>
#include <string>
#include <vector>

#include "explorer/window/Datagrid.h"
#include "explorer/window/Dbexplfm.h"
#include "platform/StringList.h"
#include "tests/explorer/window/ExplorerFixture.h"
#include "tests/explorer/window/OffscreenApp.h"
#include "zde/data/Session.h"
#include "zde/data/Table.h"

namespace {

// `name` quoted for a statement.
std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

class SchemaPages : public ExplorerWindowTest {
 protected:
  void TearDown() override {
    root_.reset();
    for (const std::string& statement : cleanup_) Run("PG", statement);
    ExplorerWindowTest::TearDown();
  }

  void AddServer() { AddServerAlias("PG"); }

  // The first rows of the Data page of the object at `path`: "id|note" each.
  static std::string DataPage(TDbExplorerForm* window, const std::vector<std::string>& path) {
    Walk(window, path);
    window->InfoPages->setCurrentWidget(window->TabData);
    QApplication::processEvents();
    std::string text;
    QAbstractItemModel* model = window->TableGrid->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      text += model->data(model->index(row, 0), Qt::DisplayRole).toString().toStdString() + "|" +
              model->data(model->index(row, 1), Qt::DisplayRole).toString().toStdString() + "\n";
    }
    return text;
  }

  std::vector<std::string> cleanup_;  // statements that remove what a test made on the server
};

TEST_F(SchemaPages, APostgresTableOutsidePublicOpensOnTheDataTextAndEnterSqlPages) {
  AddServer();
  std::string pid = std::to_string(getpid());
  // Names are data: a dot, blanks, quotes and capitals all belong to the names.
  std::string schema = "mrq.shop " + pid;
  std::string table = "Big \"Orders\" " + pid;
  std::string qualified = Quoted(schema) + "." + Quoted(table);
  cleanup_ = {"DROP SCHEMA IF EXISTS " + Quoted(schema) + " CASCADE",
              "DROP TABLE IF EXISTS public." + Quoted(table)};
  Run("PG", cleanup_[0] + "\n---\n" + cleanup_[1] + "\n---\nCREATE SCHEMA " + Quoted(schema) +
                "\n---\nCREATE TABLE " + qualified +
                " (id integer PRIMARY KEY, note text)\n---\nINSERT INTO " + qualified +
                " VALUES (1, 'in the schema'), (2, 'also in the schema')\n---\nCREATE TABLE public." +
                Quoted(table) + " (id integer PRIMARY KEY, note text)\n---\nINSERT INTO public." +
                Quoted(table) + " VALUES (1, 'in public')");
  TDbExplorerForm* window = Open();

  EXPECT_EQ(DataPage(window, {"PG", "Schemas", schema, "Tables", table}),
            "1|in the schema\n2|also in the schema\n");
  EXPECT_EQ(window->DataInfoLine->text().toStdString(), "Contents of " + table);
  EXPECT_EQ(DatasetNameOf(window->ShownObject()), "\"mrq.shop " + pid + "\"." + table);
  // The table of the same name in public opens as itself.
  EXPECT_EQ(DataPage(window, {"PG", "Schemas", "public", "Tables", table}), "1|in public\n");

  Walk(window, {"PG", "Schemas", schema, "Tables", table});
  window->InfoPages->setCurrentWidget(window->TabText);
  QApplication::processEvents();
  std::string text = window->DefinitionMemo->toPlainText().toStdString();
  EXPECT_NE(text.find("CREATE TABLE"), std::string::npos) << text;
  EXPECT_NE(text.find("\"note\" text"), std::string::npos) << text;

  window->InfoPages->setCurrentWidget(window->TabSQL);
  QApplication::processEvents();
  window->QueryMemo->setPlainText(
      QString::fromStdString("SELECT note FROM " + qualified + " ORDER BY id"));
  std::vector<std::string> boxes = MessagesOf([&] { window->PMQExecute->trigger(); });
  EXPECT_EQ(boxes, std::vector<std::string>());
  ASSERT_TRUE(window->QueryGrid->isVisible());
  EXPECT_EQ(window->QueryGrid->model()->data(window->QueryGrid->model()->index(1, 0)).toString(),
            "also in the schema");
}

TEST_F(SchemaPages, SqliteTablesWhoseNamesHoldADotOrStartWithAQuoteOpenOnTheDataPage) {
  AddAlias("LITE", "names.db", "CREATE");
  struct TCase {
    const char* table;     // the table's name
    const char* expected;  // the name the Data page opens it by
  };
  const TCase cases[] = {
      {"plain", "plain"},
      {"odd.name", "\"odd.name\""},
      {"\"quoted", "\"\"\"quoted\""},
  };
  for (const TCase& c : cases) {
    Run("LITE", "CREATE TABLE " + Quoted(c.table) + " (id integer PRIMARY KEY, note text)\n---\n" +
                    "INSERT INTO " + Quoted(c.table) + " VALUES (1, '" + c.table + " row')");
  }
  TDbExplorerForm* window = Open();
  for (const TCase& c : cases) {
    EXPECT_EQ(DataPage(window, {"LITE", "Tables", c.table}), std::string("1|") + c.table + " row\n")
        << c.table;
    EXPECT_EQ(window->DbTable->TableName(), c.expected);
  }
}

}  // namespace
