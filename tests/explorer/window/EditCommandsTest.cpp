// The explorer window's edit commands and transactions over a real SQLite database on the
// offscreen platform: the Edit menu enabled for the control that has the focus, the commands on
// a memo and on a grid cell, transactions committed and rolled back as another connection sees
// them, the isolation submenu, the grid's record commands and saving a text to a file.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "explorer/window/Datagrid.h"
#include "platform/Files.h"
#include "tests/explorer/window/DatabaseWindow.h"
#include "zde/data/Database.h"

namespace {

// The empty list an action's message boxes are compared with.
const std::vector<std::string> kNoBoxes;

class EditCommands : public DatabaseWindowTest {
 protected:
  void SetUp() override {
    DatabaseWindowTest::SetUp();
    // An empty clipboard makes Paste start disabled in the first case of the enabling test.
    QApplication::clipboard()->clear();
    // A second connection to the same file sees only what was committed.
    AddAlias("OTHER", "lite.db", "READ/WRITE");
  }

  // The enabling of the six edit items from `first` on (Undo, Cut, Copy, Paste, Delete, Select
  // All) after `menu` is about to show.
  static std::vector<bool> Enabling(QMenu* menu, QAction* first) {
    // The window sets the items' enabling when the menu is about to show. The scan starts at
    // `first`, skips separators and stops after six items, whatever follows them.
    emit menu->aboutToShow();
    std::vector<bool> enabled;
    QList<QAction*> items = menu->actions();
    for (qsizetype i = items.indexOf(first); i < items.size() && enabled.size() < 6; ++i) {
      if (!items[i]->isSeparator()) enabled.push_back(items[i]->isEnabled());
    }
    return enabled;
  }

  // Replaces the memo's text and runs Execute. It returns what `MessagesOf` collects around the
  // trigger, which tests compare with `kNoBoxes`.
  static std::vector<std::string> Execute(TDbExplorerForm* window, const std::string& text) {
    Type(window, text);
    return MessagesOf([&] { window->PMQExecute->trigger(); });
  }

  // Counting on "LITE" and on "OTHER" separates what the window's connection sees from what was
  // committed.
  static std::string Count(const std::string& alias) {
    return FirstValue(alias, "SELECT count(*) FROM item");
  }
};

TEST_F(EditCommands, TheEditItemsFollowTheFocusedControlItsSelectionAndTheClipboard) {
  TDbExplorerForm* window = OpenSqlPage();
  // Runs a query first so the SQL page's grid has rows to focus.
  Execute(window, "SELECT id, name FROM item");
  auto* tree = window->findChild<QTreeWidget*>("Tree_Databases");
  using TEnabling = std::vector<bool>;  // undo, cut, copy, paste, delete, select all
  struct TCase {
    const char* name;
    std::function<void()> focus;  // gives the focus and sets the scene
    TEnabling enabled;            // expected
  };
  // The cases run in order. The clipboard's "x" from the third case stays set for the grid case
  // and the last one.
  const TCase cases[] = {
      {"a memo without a selection, nothing to paste",
       [&] {
         window->QueryMemo->setFocus();
         window->QueryMemo->moveCursor(QTextCursor::End);
       },
       {true, false, false, false, false, true}},
      {"a memo with a selection",
       [&] {
         window->QueryMemo->setFocus();
         window->QueryMemo->selectAll();
       },
       {true, true, true, false, true, true}},
      {"a memo and text on the clipboard",
       [&] {
         QApplication::clipboard()->setText("x");
         window->QueryMemo->setFocus();
         window->QueryMemo->moveCursor(QTextCursor::End);
       },
       {true, false, false, true, false, true}},
      {"a grid", [&] { window->QueryGrid->setFocus(); }, {false, true, true, true, true, false}},
      {"another control", [&] { tree->setFocus(); }, {true, false, false, false, false, true}},
  };
  // `c.focus()` runs again before the popup menu, so the popup is judged on the same scene after
  // the Edit menu is hidden.
  for (const TCase& c : cases) {
    c.focus();
    EXPECT_EQ(Enabling(window->MEdit, window->MUndo), c.enabled) << c.name;
    emit window->MEdit->aboutToHide();
    // The page's popup menu has no separator after Undo and follows the same rule.
    c.focus();
    EXPECT_EQ(Enabling(window->QueryPopupMenu, window->PMQUndo), c.enabled) << c.name;
  }
  // Closed, the menu leaves every item to its key.
  emit window->MEdit->aboutToHide();
  // Once hidden, the menu enables the four items checked below, so their shortcuts keep working.
  EXPECT_EQ(Enabling(window->MEdit, window->MUndo).size(), 6u);
  emit window->MEdit->aboutToHide();
  for (QAction* item : {window->MUndo, window->MCut, window->MPaste, window->MSelectAll}) {
    EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
  }
  EXPECT_EQ(window->MEdit->title(), "&Edit");
  EXPECT_EQ(window->MCut->shortcut(), QKeySequence("Ctrl+X"));
  EXPECT_EQ(window->MCut->statusTip(), "Cut to clipboard");
  EXPECT_EQ(window->MDeleteText->property("helpContext").toInt(), 2430);
  // The old Paste item stays hidden yet keeps Shift+Ins; the grid test presses that key.
  EXPECT_FALSE(window->MOldPaste->isVisible());
  EXPECT_EQ(window->MOldPaste->shortcut(), QKeySequence("Shift+Ins"));
}

TEST_F(EditCommands, TheCommandsWorkOnTheFocusedMemo) {
  TDbExplorerForm* window = OpenSqlPage();
  Type(window, "SELECT name FROM item");
  QPlainTextEdit* memo = window->QueryMemo;
  window->MSelectAll->trigger();
  EXPECT_EQ(memo->textCursor().selectedText(), "SELECT name FROM item");
  window->MCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "SELECT name FROM item");
  QTextCursor cursor = memo->textCursor();
  // Positions 7..12 select "name " (the word and its space). Cutting it leaves "SELECT FROM item".
  // Paste puts it back at the cursor.
  cursor.setPosition(7);
  cursor.setPosition(12, QTextCursor::KeepAnchor);
  memo->setTextCursor(cursor);
  window->MCut->trigger();
  EXPECT_EQ(MemoText(window), "SELECT FROM item");
  EXPECT_EQ(QApplication::clipboard()->text(), "name ");
  window->MPaste->trigger();
  EXPECT_EQ(MemoText(window), "SELECT name FROM item");
  cursor = memo->textCursor();
  cursor.setPosition(11);
  // 11..21 is " FROM item", ten characters. Delete removes the selection but leaves the
  // clipboard's "name ".
  cursor.setPosition(21, QTextCursor::KeepAnchor);
  memo->setTextCursor(cursor);
  window->MDeleteText->trigger();
  EXPECT_EQ(MemoText(window), "SELECT name");
  EXPECT_EQ(QApplication::clipboard()->text(), "name ");
  window->MUndo->trigger();
  EXPECT_EQ(MemoText(window), "SELECT name FROM item");
  // The page's popup items run the same commands.
  emit window->QueryPopupMenu->aboutToShow();
  window->PMQSelectAll->trigger();
  emit window->QueryPopupMenu->aboutToShow();
  window->PMQDelete->trigger();
  EXPECT_EQ(MemoText(window), "");
}

TEST_F(EditCommands, TheCommandsWorkOnTheCurrentCellOfTheFocusedGrid) {
  TDbExplorerForm* window = Open();
  Walk(window, {"LITE", "Tables", "item"});
  window->InfoPages->setCurrentWidget(window->TabData);
  QApplication::processEvents();
  QTableView* grid = window->TableGrid;
  ASSERT_EQ(window->DataGrid(), grid);
  grid->setFocus();
  // Cell (0, 1) is the name of row 1. Pasting into (1, 1) is read back on "OTHER" right away, so
  // the paste stores the row.
  grid->setCurrentIndex(grid->model()->index(0, 1));
  window->MCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "one");
  grid->setCurrentIndex(grid->model()->index(1, 1));
  window->MPaste->trigger();
  EXPECT_EQ(FirstValue("OTHER", "SELECT name FROM item WHERE id = 2"), "one");
  // The hidden Shift+Ins item pastes too; Ctrl+Ins copies.
  QApplication::clipboard()->setText("pasted");
  grid->setCurrentIndex(grid->model()->index(2, 1));
  // Shift+Ins pastes through the hidden item. Ctrl+Ins on (1, 0) copies the id "2".
  QTest::keyClick(grid, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(FirstValue("OTHER", "SELECT name FROM item WHERE id = 3"), "pasted");
  grid->setCurrentIndex(grid->model()->index(1, 0));
  QTest::keyClick(grid, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "2");
  grid->setCurrentIndex(grid->model()->index(0, 1));
  // Cut copies the cell's text, and the row read back on "OTHER" then shows an empty name.
  window->MCut->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "one");
  EXPECT_EQ(FirstValue("OTHER", "SELECT name FROM item WHERE id = 1"), "");
}

TEST_F(EditCommands, ATransactionCommittedKeepsItsRowsAndOneRolledBackLeavesNone) {
  TDbExplorerForm* window = OpenSqlPage();
  QToolButton* transaction = window->SBTransaction;
  QToolButton* rollback = window->SBRollbackTransaction;
  // Before any transaction, the start button is enabled and unchecked, and rollback is disabled.
  EXPECT_TRUE(window->DbDataPanel->isVisible());
  EXPECT_TRUE(transaction->isEnabled());
  EXPECT_FALSE(transaction->isChecked());
  EXPECT_FALSE(rollback->isEnabled());

  // The first click starts a transaction: "LITE" sees 4 rows, while "OTHER" keeps 3 until the
  // second click commits.
  QTest::mouseClick(transaction, Qt::LeftButton);
  EXPECT_TRUE(transaction->isChecked());
  EXPECT_TRUE(rollback->isEnabled());
  EXPECT_EQ(Execute(window, "INSERT INTO item (id, name) VALUES (4, 'four')"), kNoBoxes);
  EXPECT_EQ(Count("LITE"), "4");
  EXPECT_EQ(Count("OTHER"), "3");
  QTest::mouseClick(transaction, Qt::LeftButton);
  EXPECT_FALSE(transaction->isChecked());
  EXPECT_FALSE(rollback->isEnabled());
  EXPECT_EQ(Count("OTHER"), "4");

  // The popup's Begin starts a transaction like the button does. `id > 1` matches three of the
  // four rows. Rollback restores 4 on both connections.
  window->PMQBeginTran->trigger();
  EXPECT_TRUE(transaction->isChecked());
  EXPECT_EQ(Execute(window, "DELETE FROM item WHERE id > 1"), kNoBoxes);
  EXPECT_EQ(window->StatusBar->currentMessage(), "3 rows were affected");
  EXPECT_EQ(Count("LITE"), "1");
  QTest::mouseClick(rollback, Qt::LeftButton);
  EXPECT_FALSE(transaction->isChecked());
  EXPECT_EQ(Count("LITE"), "4");
  EXPECT_EQ(Count("OTHER"), "4");
}

TEST_F(EditCommands, AnObjectWithoutAConnectionOrWithoutTheSqlPageHidesTheTransactionButtons) {
  TDbExplorerForm* window = Open();
  // With no names walked, nothing with a connection is selected, so the panel is hidden.
  // `SetSBDataEnabled(nullptr)` hides it again after a table list has shown it.
  Walk(window, {});
  EXPECT_FALSE(window->DbDataPanel->isVisible());
  EXPECT_FALSE(window->SBTransaction->isEnabled());
  Walk(window, {"LITE", "Tables"});
  EXPECT_TRUE(window->DbDataPanel->isVisible());
  window->SetSBDataEnabled(nullptr);
  EXPECT_FALSE(window->DbDataPanel->isVisible());
  EXPECT_FALSE(window->SBTransaction->isEnabled());
}

TEST_F(EditCommands, TheIsolationChosenStartsTheTransactionAndIsTheOnlyOneOfferedDuringIt) {
  TDbExplorerForm* window = OpenSqlPage();
  auto offered = [&] {
    emit window->MIsolation->aboutToShow();
    std::vector<bool> enabled;
    for (QAction* item : window->MIsolations) enabled.push_back(item->isEnabled());
    return enabled;
  };
  // The default isolation is 1, with Committed Read checked. Choosing Repeatable Read sets 2, and
  // the next Begin uses it. While the transaction lasts, only the last of the three items stays
  // enabled.
  EXPECT_EQ(window->GetIsolation(), 1);
  EXPECT_TRUE(window->findChild<QAction*>("MCommittedRead")->isChecked());
  EXPECT_EQ(offered(), (std::vector<bool>{true, true, true}));
  window->findChild<QAction*>("MRepeatableRead")->trigger();
  EXPECT_EQ(window->GetIsolation(), 2);
  window->PMQBeginTran->trigger();
  TDatabase* database = Session.FindDatabase("LITE");
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(database->InTransaction());
  EXPECT_EQ(database->TransIsolation(), tiRepeatableRead);
  EXPECT_EQ(offered(), (std::vector<bool>{false, false, true}));
  window->PMQCommitTran->trigger();
  EXPECT_FALSE(database->InTransaction());
  EXPECT_EQ(offered(), (std::vector<bool>{true, true, true}));
}

TEST_F(EditCommands, TheGridRecordCommandsOfTheSqlPageWorkOnTheFocusedGridOnly) {
  TDbExplorerForm* window = OpenSqlPage();
  // A live query lets the grid edit and delete rows. Selecting 0..6 and pressing Ctrl+Del in the
  // memo cuts "SELECT" and leaves the table's three rows.
  window->DbQuery()->SetRequestLive(true);
  ASSERT_EQ(Execute(window, "SELECT id, name FROM item ORDER BY id"), kNoBoxes);
  QTableView* grid = window->QueryGrid;
  // From the memo Ctrl+Del is the Edit menu's other Cut: the grid's Delete takes no key there.
  Type(window, "SELECT name");
  QTextCursor cursor = window->QueryMemo->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(6, QTextCursor::KeepAnchor);
  window->QueryMemo->setTextCursor(cursor);
  QTest::keyClick(window->QueryMemo, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(MemoText(window), " name");
  EXPECT_EQ(QApplication::clipboard()->text(), "SELECT");
  EXPECT_EQ(Count("OTHER"), "3");

  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(1, 1));
  // F2 opens a line editor inside the grid. Escape returns the focus to the grid, so the following
  // Ctrl+Del reaches the grid, not an editor.
  QTest::keyClick(grid, Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  EXPECT_TRUE(qobject_cast<QLineEdit*>(editor) && grid->isAncestorOf(editor));
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_EQ(QApplication::focusWidget(), grid);
  std::vector<std::string> questions;
  // Answers the question with Yes. Resetting stops the timer. Row 1 is id 2, so "1,3" remain.
  auto answers = AnswerBoxes(&questions);
  QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
  answers.reset();
  EXPECT_EQ(questions, std::vector<std::string>{"Delete record?"});
  EXPECT_EQ(FirstValue("OTHER", "SELECT group_concat(id) FROM item"), "1,3");
}

TEST_F(EditCommands, SaveTextWritesTheDefinitionTextAndShowsOnlyOnTheTextPage) {
  TDbExplorerForm* window = Open();
  Walk(window, {"LITE", "Tables", "item"});
  // The Save Text item shows only while the Text page is current, and its visibility is set on
  // `aboutToShow`.
  emit window->BasePopupMenu->aboutToShow();
  EXPECT_FALSE(window->PMSaveText->isVisible());
  window->InfoPages->setCurrentWidget(window->TabText);
  QApplication::processEvents();
  emit window->BasePopupMenu->aboutToShow();
  EXPECT_TRUE(window->PMSaveText->isVisible());
  EXPECT_EQ(window->PMSaveText->text(), "Save &Text to File...");
  window->findChild<QTreeWidget*>("Tree_Databases")->setFocus();
  // The dialog is given "item", and the file written is "item.sql", holding the definition's text
  // and a final newline. Clearing `answer` stops both timers.
  auto answer = ChooseInFileDialog(PathOf("item"));
  window->PMSaveText->trigger();
  answer = {};
  std::string text = window->DefinitionMemo->toPlainText().toStdString();
  ASSERT_NE(text.find("CREATE TABLE item"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(PathOf("item.sql")), text + "\n");
}

}  // namespace
