// The Data page's grid edited by typing through the real widgets on the offscreen platform, over
// SQLite and over the PostgreSQL server of the test fixture (in a schema other than public), with
// every row read back by the database's own command-line client: Insert shows an editable row
// where the cursor is, Tab and Enter move from cell to cell, leaving a row posts it, Esc cancels,
// Tab stays in the grid, and Qt reports no editor that got lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "explorer/window/Datagrid.h"
#include "explorer/window/Dbexplfm.h"
#include "platform/StringList.h"
#include "tests/explorer/window/ExplorerFixture.h"
#include "tests/explorer/window/OffscreenApp.h"
#include "zde/data/Session.h"

namespace {

// One database the grid is tried on.
struct TGridBackend {
  const char* name;    // the test's suffix
  const char* driver;  // the engine driver of the alias
};

const TGridBackend kGridBackends[] = {{"Sqlite", "SQLITE"}, {"PostgreSQL", "POSTGRESQL"}};

// The warnings Qt reports while a test runs.
std::vector<std::string>* qt_warnings = nullptr;

// Keeps the warnings of item views (the offscreen platform's own notes are left out).
void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg && qt_warnings &&
      message.startsWith("QAbstractItemView")) {
    qt_warnings->push_back(message.toStdString());
  }
}

// The lines a shell command prints.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

class DataGrid : public ExplorerWindowTest, public testing::WithParamInterface<TGridBackend> {
 protected:
  void SetUp() override {
    ExplorerWindowTest::SetUp();
    if (Postgres()) {
      AddServerAlias("DATA", &pg_);
      schema_ = "mrq_grid_" + std::to_string(getpid());
      Run("DATA", "DROP SCHEMA IF EXISTS " + schema_ + " CASCADE\n---\nCREATE SCHEMA " + schema_);
    } else {
      AddAlias("DATA", "grid.db", "CREATE");
    }
    table_ = Postgres() ? schema_ + ".item" : std::string("item");
    Run("DATA", "CREATE TABLE " + table_ +
                    " (id integer PRIMARY KEY, name varchar(40), qty integer)");
    previous_handler_ = qInstallMessageHandler(KeepWarning);
    qt_warnings = &warnings_;
    // An error box would wait for an answer: its text is kept and the box closed.
    boxes_timer_ = AnswerModals([this](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes_.push_back(box->text().toStdString());
        box->accept();
      }
    });
  }

  void TearDown() override {
    EXPECT_EQ(boxes_, std::vector<std::string>());
    boxes_timer_.reset();
    qt_warnings = nullptr;
    qInstallMessageHandler(previous_handler_);
    root_.reset();
    if (Postgres()) Run("DATA", "DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    ExplorerWindowTest::TearDown();
  }

  static bool Postgres() { return std::string(GetParam().driver) == "POSTGRESQL"; }

  // Opens the window on the table's Data page with the focus in the grid.
  QTableView* OpenGrid() {
    window_ = Open();
    std::vector<std::string> path{"DATA"};
    if (Postgres()) path.insert(path.end(), {"Schemas", schema_});
    path.insert(path.end(), {"Tables", "item"});
    Walk(window_, path, false);
    window_->InfoPages->setCurrentWidget(window_->TabData);
    QApplication::processEvents();
    QTableView* grid = window_->TableGrid;
    grid->setFocus();
    QApplication::processEvents();
    return grid;
  }

  // Presses `key` where the focus is, as the keyboard does.
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
    // Enter hands the editor's text over through a queued call.
    QApplication::processEvents();
  }

  // Types `text` key by key where the focus is.
  static void Type(const std::string& text) {
    for (char c : text) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      QTest::keyClick(focus, c);
    }
  }

  // The rows of the table as the database's own client reads them: "id|name|qty" each.
  std::string Stored() const {
    std::string sql = "SELECT id, name, qty FROM " + table_ + " ORDER BY id";
    if (Postgres()) {
      return Output("psql -X -A -t -q -h '" + pg_.Values("SERVER NAME") + "' -p '" +
                    pg_.Values("PORT") + "' -U '" + pg_.Values("USER NAME") + "' -d '" +
                    pg_.Values("DATABASE NAME") + "' -c '" + sql + "'");
    }
    return Output("sqlite3 '" + PathOf("grid.db") + "' '" + sql + "'");
  }

  // The texts of the grid's rows as shown: "id|name|qty" each.
  static std::string Shown(QTableView* grid) {
    std::string text;
    QAbstractItemModel* model = grid->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      for (int column = 0; column < model->columnCount(); ++column) {
        if (column > 0) text += '|';
        text += model->data(model->index(row, column), Qt::DisplayRole).toString().toStdString();
      }
      text += '\n';
    }
    return text;
  }

  // The grid or the editor open in it has the focus.
  static bool FocusInGrid(QTableView* grid) {
    QWidget* focus = QApplication::focusWidget();
    return focus == grid || (focus && grid->isAncestorOf(focus));
  }

  void Seed() {
    Run("DATA", "INSERT INTO " + table_ + " (id, name, qty) VALUES (1, 'one', 10), (3, 'three', 30)");
  }

  TDbExplorerForm* window_ = nullptr;
  TStringList pg_;                 // the PostgreSQL server's settings
  std::string schema_;             // the schema of the PostgreSQL table
  std::string table_;              // the table's name in statements
  std::vector<std::string> warnings_;  // what Qt reported
  std::vector<std::string> boxes_;     // the texts of the message boxes shown
  std::unique_ptr<QTimer> boxes_timer_;
  QtMessageHandler previous_handler_ = nullptr;
};

TEST_P(DataGrid, InsertOnAnEmptyTableShowsAnEditableRowWhoseTypedValuesAreAllStored) {
  QTableView* grid = OpenGrid();
  ASSERT_EQ(grid->model()->rowCount(), 0);
  Press(Qt::Key_Insert);
  ASSERT_EQ(grid->model()->rowCount(), 1);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 0));
  EXPECT_TRUE(grid->model()->flags(grid->currentIndex()).testFlag(Qt::ItemIsEditable));
  Type("7");
  Press(Qt::Key_Tab);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 1));
  EXPECT_TRUE(FocusInGrid(grid));
  Type("seven");
  Press(Qt::Key_Tab);
  Type("70");
  EXPECT_EQ(Stored(), "");  // nothing is stored before the row is finished
  Press(Qt::Key_Return);    // past the last cell: the row is posted
  EXPECT_EQ(Stored(), "7|seven|70\n");
  EXPECT_EQ(Shown(grid), "7|seven|70\n");
  EXPECT_TRUE(FocusInGrid(grid));
  EXPECT_EQ(warnings_, std::vector<std::string>());
}

TEST_P(DataGrid, InsertBetweenRowsKeepsTheOthersInViewAndLeavingTheRowPostsIt) {
  Seed();
  QTableView* grid = OpenGrid();
  ASSERT_EQ(Shown(grid), "1|one|10\n3|three|30\n");
  grid->setCurrentIndex(grid->model()->index(1, 0));
  Press(Qt::Key_Insert);
  EXPECT_EQ(Shown(grid), "1|one|10\n||\n3|three|30\n");
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
  Type("2");
  Press(Qt::Key_Tab);
  Type("two");
  Press(Qt::Key_Return);  // Enter moves on as Tab does
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 2));
  Type("20");
  Press(Qt::Key_Tab);  // out of the row's last cell into the next row
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(2, 0));
  EXPECT_EQ(Stored(), "1|one|10\n2|two|20\n3|three|30\n");
  EXPECT_EQ(Shown(grid), "1|one|10\n2|two|20\n3|three|30\n");
  EXPECT_TRUE(FocusInGrid(grid));
  EXPECT_EQ(warnings_, std::vector<std::string>());
}

TEST_P(DataGrid, TheNavigatorsInsertAndPostWorkOnTheGridsRow) {
  Seed();
  QTableView* grid = OpenGrid();
  grid->setCurrentIndex(grid->model()->index(1, 0));
  QTest::mouseClick(window_->findChild<QToolButton*>("NbInsert"), Qt::LeftButton);
  EXPECT_EQ(Shown(grid), "1|one|10\n||\n3|three|30\n");
  grid->setFocus();
  Type("5");
  Press(Qt::Key_Tab);
  Type("five");
  // The editor still open hands its text to the post.
  QTest::mouseClick(window_->findChild<QToolButton*>("NbPost"), Qt::LeftButton);
  EXPECT_EQ(Stored(), "1|one|10\n3|three|30\n5|five|\n");
  EXPECT_EQ(warnings_, std::vector<std::string>());
}

TEST_P(DataGrid, EscCancelsTheInsertedRowAndNothingIsStored) {
  Seed();
  QTableView* grid = OpenGrid();
  grid->setCurrentIndex(grid->model()->index(1, 0));
  Press(Qt::Key_Insert);
  Type("9");
  Press(Qt::Key_Tab);
  Type("nine");
  Press(Qt::Key_Escape);
  EXPECT_EQ(Shown(grid), "1|one|10\n3|three|30\n");
  EXPECT_EQ(grid->currentIndex().row(), 1);
  EXPECT_EQ(Stored(), "1|one|10\n3|three|30\n");
  // Without an editor open Esc cancels too.
  grid->setCurrentIndex(grid->model()->index(1, 0));
  Press(Qt::Key_Insert);
  Type("9");
  Press(Qt::Key_Tab);
  Press(Qt::Key_Escape);
  EXPECT_EQ(Shown(grid), "1|one|10\n3|three|30\n");
  EXPECT_TRUE(FocusInGrid(grid));
  EXPECT_EQ(warnings_, std::vector<std::string>());
}

TEST_P(DataGrid, TypingOverACellEditsTheRowWhichIsStoredWhenTheCursorLeavesIt) {
  Seed();
  QTableView* grid = OpenGrid();
  grid->setCurrentIndex(grid->model()->index(0, 1));
  Type("uno");
  Press(Qt::Key_Tab);
  Type("11");
  Press(Qt::Key_Tab);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
  EXPECT_EQ(Stored(), "1|uno|11\n3|three|30\n");
  // Esc takes back the edits of a row that is not stored yet.
  grid->setCurrentIndex(grid->model()->index(1, 1));
  Type("drei");
  Press(Qt::Key_Tab);
  Press(Qt::Key_Escape);
  EXPECT_EQ(Shown(grid), "1|uno|11\n3|three|30\n");
  Press(Qt::Key_Up);
  EXPECT_EQ(Stored(), "1|uno|11\n3|three|30\n");
  EXPECT_EQ(warnings_, std::vector<std::string>());
}

TEST_P(DataGrid, TabAndShiftTabNeverLeaveTheGrid) {
  Seed();
  QTableView* grid = OpenGrid();
  grid->setCurrentIndex(grid->model()->index(1, 2));
  Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 2));
  grid->setCurrentIndex(grid->model()->index(0, 0));
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 0));
  // Typing after Tab goes into the grid, never to the tree's search.
  grid->setCurrentIndex(grid->model()->index(0, 1));
  Press(Qt::Key_Tab);
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  Type("x");
  Press(Qt::Key_Return);
  EXPECT_EQ(Shown(grid), "1|x|10\n3|three|30\n");
  EXPECT_EQ(warnings_, std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Backends, DataGrid, testing::ValuesIn(kGridBackends),
                         [](const testing::TestParamInfo<TGridBackend>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
