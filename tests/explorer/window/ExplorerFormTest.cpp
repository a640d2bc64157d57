// The explorer window on the offscreen platform over real SQLite databases: walking a tree, the
// list following the selection, the Text page's texts, the Data page fetching rows as it
// scrolls, the state kept across a restart of the window, errors of nodes in message boxes, the
// add-on hook, the switches and the deferred redisplay.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "explorer/databases/Queryscript.h"
#include "explorer/model/Mrqerror.h"
#include "explorer/window/Datagrid.h"
#include "explorer/window/Dbexplfm.h"
#include "explorer/window/Dbfmmisc.h"
#include "explorer/window/Propexplbox.h"
#include "platform/Settings.h"
#include "tests/explorer/window/ExplorerFixture.h"
#include "tests/explorer/window/OffscreenApp.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "zde/DbiErrors.h"
#include "zde/data/Session.h"
#include "zde/data/Table.h"

namespace {

// Registry-style location of the window's saved state. SetUp hands it to FormStateKey so that
// windows save and restore under it, and the restart tests read it back with TRegIniFile.
constexpr char kStateKey[] = "Software\\Kavelon\\SchemascopeTest";

// Run splits this script on the "---" lines. It builds two tables, a view of the customers whose
// id is above 100, and a recursive insert that numbers customers 1 to 5000, named "customer 1",
// "customer 2" and so on. The orders table gets no rows. The Data page tests count on these 5000
// rows and on each name matching its id.
constexpr char kSchema[] =
    "CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT UNIQUE)\n---\n"
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL "
    "REFERENCES customer (id), placed TEXT)\n---\n"
    "CREATE VIEW big_customer AS SELECT id, name FROM customer WHERE id > 100\n---\n"
    "INSERT INTO customer (id, name) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
    "SELECT i + 1 FROM n WHERE i < 5000) SELECT i, 'customer ' || i FROM n\n";

// The texts of a tree node's children.
std::vector<std::string> ChildTexts(QTreeWidgetItem* node) {
  // The texts keep the tree's order, so comparing them with a vector also checks the order of the
  // children.
  std::vector<std::string> texts;
  for (int i = 0; i < node->childCount(); ++i)
    texts.push_back(node->child(i)->text(0).toStdString());
  return texts;
}

// Every test starts with LITE built fresh from kSchema in its own temporary folder, and with the
// state key set so that each window saves and reads its state.
class ExplorerForm : public ExplorerWindowTest {
 protected:
  void SetUp() override {
    ExplorerWindowTest::SetUp();
    // CREATE mode lets the alias make the database file, which does not yet exist in the new
    // folder.
    AddAlias("LITE", "lite.db", "CREATE");
    Run("LITE", kSchema);
    // The key is set before any window opens, so the first Open already restores state from it.
    FormStateKey() = kStateKey;
  }

  void TearDown() override {
    // The root is unbound while the key is still set. The restart test shows that unbinding the
    // root saves the state.
    root_.reset();
    FormStateKey().clear();
    ExplorerWindowTest::TearDown();
  }

  // Expands the nodes along `names` and selects the last one, leaving the focus where it is.
  static QTreeWidgetItem* Walk(TDbExplorerForm* window, const std::vector<std::string>& names) {
    // This hides the base Walk for these tests, so a call without a third argument never takes the
    // focus away from a memo or another widget.
    return ExplorerWindowTest::Walk(window, names, false);
  }

  // This is the page shown on the right. Tests compare its objectName with TabSummary,
  // TabDefinition, TabText or TabData.
  static QWidget* CurrentPage(TDbExplorerForm* window) {
    return window->findChild<QTabWidget*>("InfoPages")->currentWidget();
  }
};

// With only the Databases node below the root, the tree bar stays hidden and that node opens when
// the window shows. LITE itself stays unopened until it is walked.
TEST_F(ExplorerForm, ARootWithOneChildShowsItsTreeWithoutTabsAndExpandsItsFirstNode) {
  TDbExplorerForm* window = Open();
  EXPECT_EQ(window->TreeCount(), 1);
  EXPECT_FALSE(window->findChild<QTabBar*>("Trees")->isVisible());
  QTreeWidgetItem* top = Tree(window)->topLevelItem(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->text(0).toStdString(), "Databases");
  // The line above the tree shows the hint of the explore object behind the top node.
  EXPECT_EQ(window->findChild<QLabel*>("TreeInfoLine")->text().toStdString(),
            TDbExplorerForm::NodeToEO(top)->GetHint());
  EXPECT_TRUE(top->isExpanded());
  EXPECT_NE(ChildNode(top, "LITE"), nullptr);
  // The database's children are not loaded: its node only promises them.
  QTreeWidgetItem* lite = ChildNode(top, "LITE");
  EXPECT_EQ(lite->childCount(), 0);
  // ShowIndicator draws the expand arrow even though the node has no child items yet.
  EXPECT_EQ(lite->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

// Walk expands LITE, which loads its Tables and Views nodes, then selects Tables. The Summary page
// lists the tables below it by name.
TEST_F(ExplorerForm, WalkingATreeLoadsNodesOnExpandAndTheListFollowsTheSelection) {
  TDbExplorerForm* window = Open();
  QTreeWidgetItem* tables = Walk(window, {"LITE", "Tables"});
  ASSERT_NE(tables, nullptr);
  // Expanding LITE gives exactly these two children, in this order.
  EXPECT_EQ(ChildTexts(ChildNode(Tree(window)->topLevelItem(0), "LITE")),
            (std::vector<std::string>{"Tables", "Views"}));
  // An opened database carries the open mark.
  EXPECT_EQ(ChildNode(Tree(window)->topLevelItem(0), "LITE")
                ->data(0, TDbExplorerForm::kOverlayRole)
                .toInt(),
            0);
  EXPECT_EQ(CurrentPage(window)->objectName(), "TabSummary");
  auto* list = window->findChild<QTreeWidget*>("SummaryView");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "customer");
  EXPECT_EQ(list->topLevelItem(1)->text(0), "orders");
  EXPECT_EQ(list->headerItem()->text(0), "Name");
  EXPECT_EQ(window->findChild<QLabel*>("DataInfoLine")->text(), "Summary of Tables");

  // Walking to Views changes the selection. The window then remembers Tables as the object shown
  // before.
  Walk(window, {"LITE", "Views"});
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "big_customer");
  EXPECT_EQ(window->ShownObject()->Name(), "Views");
  EXPECT_EQ(window->PreviousObject()->Name(), "Tables");
}

// A table node opens on the Definition page. The inspector there is placed inside that page and
// lists the table's properties, starting with Name.
TEST_F(ExplorerForm, TheDefinitionPageShowsTheObjectsPropertiesInTheInspector) {
  TDbExplorerForm* window = Open();
  Walk(window, {"LITE", "Tables", "customer"});
  EXPECT_EQ(CurrentPage(window)->objectName(), "TabDefinition");
  auto* inspector = window->findChild<TPropExplBox*>("PropList");
  ASSERT_NE(inspector, nullptr);
  EXPECT_EQ(inspector->parentWidget()->objectName(), "TabDefinition");
  ASSERT_GT(inspector->GetCount(), 0);
  EXPECT_EQ(inspector->GetItem(0)->Property->GetTitleName(), "Name");
  EXPECT_EQ(window->findChild<QLabel*>("DataInfoLine")->text(), "Definition of customer");
  // The current row's property hint goes to the status line.
  inspector->SelectItem(0);
  EXPECT_EQ(window->findChild<QStatusBar*>("StatusBar")->currentMessage().toStdString(),
            inspector->GetItem(0)->Property->GetHint());
  // The raw attributes show every plain property, more than the titled ones.
  int titled = inspector->GetCount();
  // ShowCurrent redisplays the shown object, so the inspector's count reflects the switch to all
  // attributes.
  window->SetAllAttrs(true);
  window->ShowCurrent();
  EXPECT_GT(inspector->GetCount(), titled);
}

// The Columns node of customer gives a list with more than one column, so hiding column 1 can be
// seen.
TEST_F(ExplorerForm, TheViewStyleShowsTheListAsLargeIconsOrWithItsColumns) {
  TDbExplorerForm* window = Open();
  Walk(window, {"LITE", "Tables", "customer", "Columns"});
  auto* list = window->findChild<QTreeWidget*>("SummaryView");
  ASSERT_GT(list->columnCount(), 1);
  // Triggering either action of a style checks the other one too. Style 0 gives 32-pixel icons and
  // hides the header and the extra columns; style 3 gives 16-pixel icons and shows them again.
  window->findChild<QAction*>("MLargeIcons")->trigger();
  EXPECT_EQ(window->ViewStyle(), 0);
  EXPECT_TRUE(window->findChild<QAction*>("PMLargeIcons")->isChecked());
  EXPECT_EQ(list->iconSize(), QSize(32, 32));
  EXPECT_TRUE(list->isHeaderHidden());
  EXPECT_TRUE(list->isColumnHidden(1));
  window->findChild<QAction*>("PMDetail")->trigger();
  EXPECT_EQ(window->ViewStyle(), 3);
  EXPECT_TRUE(window->findChild<QAction*>("MDetail")->isChecked());
  EXPECT_EQ(list->iconSize(), QSize(16, 16));
  EXPECT_FALSE(list->isHeaderHidden());
  EXPECT_FALSE(list->isColumnHidden(1));
}

// The page is kept when the newly selected object is of the same class as the one before. Going
// back to the Tables set, which is of another class, returns to its own page, Summary.
TEST_F(ExplorerForm, SelectingAnotherObjectOfTheSameClassKeepsTheActivePage) {
  TDbExplorerForm* window = Open();
  Walk(window, {"LITE", "Tables", "customer"});
  EXPECT_EQ(CurrentPage(window)->objectName(), "TabDefinition");
  auto* pages = window->findChild<QTabWidget*>("InfoPages");
  pages->setCurrentWidget(window->findChild<QWidget*>("TabText"));
  Walk(window, {"LITE", "Tables", "orders"});
  EXPECT_EQ(CurrentPage(window)->objectName(), "TabText");
  Walk(window, {"LITE", "Tables"});
  EXPECT_EQ(CurrentPage(window)->objectName(), "TabSummary");
}

TEST_F(ExplorerForm, TheTextPageShowsTheDefinitionTextAndTheChangeTextOfAnEdit) {
  TDbExplorerForm* window = Open();
  Walk(window, {"LITE", "Tables", "customer"});
  TExploreObject* table = window->ShownObject();
  ASSERT_NE(table, nullptr);
  auto* pages = window->findChild<QTabWidget*>("InfoPages");
  pages->setCurrentWidget(window->findChild<QWidget*>("TabText"));
  auto* memo = window->findChild<QPlainTextEdit*>("DefinitionMemo");
  auto* edits = window->findChild<QPlainTextEdit*>("EditsMemo");
  // Index 0 of GetObjectText is the definition shown in the memo. Index 2 is the change text shown
  // in EditsMemo, which is empty while nothing is edited.
  EXPECT_EQ(memo->toPlainText().toStdString(), table->GetObjectText(0));
  EXPECT_NE(memo->toPlainText().indexOf("CREATE TABLE customer"), -1);
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_EQ(edits->toPlainText().toStdString(), "");
  EXPECT_EQ(window->findChild<QLabel*>("DataInfoLine")->text(), "Text of customer");

  // An edit typed into the memo is stored when the memo loses the focus; the change text shows
  // the statements that saving it runs.
  memo->setFocus();
  QString text = memo->toPlainText();
  text.replace("email TEXT UNIQUE", "email TEXT UNIQUE, phone TEXT");
  memo->selectAll();
  memo->insertPlainText(text);
  EXPECT_NE(table->State(), esOld);
  // The node carries the state mark of a modified object.
  int mark = TDbExplorerForm::EOToNode(table)->data(0, TDbExplorerForm::kStateRole).toInt();
  EXPECT_EQ(mark, TDbExplorerForm::StateIndex(table->Valid(), table->State()));
  EXPECT_NE(mark, -1);
  // Moving the focus to the tree, with processEvents delivering the change, stores the memo's
  // text. The change text then holds the new phone column.
  window->findChild<QTreeWidget*>("Tree_Databases")->setFocus();
  QApplication::processEvents();
  std::string change = table->GetObjectText(2);
  EXPECT_NE(change.find("phone"), std::string::npos) << change;
  EXPECT_EQ(edits->toPlainText().toStdString(), change);
  // Cancel drops the edit made on the table.
  table->Cancel();
}

// With complete text on, the memo shows text index 1 and cannot be edited, and the info line says
// so.
TEST_F(ExplorerForm, CompleteTextIsShownReadOnly) {
  TDbExplorerForm* window = Open();
  window->SetViewCompleteText(true);
  Walk(window, {"LITE", "Tables", "customer"});
  window->findChild<QTabWidget*>("InfoPages")
      ->setCurrentWidget(window->findChild<QWidget*>("TabText"));
  auto* memo = window->findChild<QPlainTextEdit*>("DefinitionMemo");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->toPlainText().toStdString(), window->ShownObject()->GetObjectText(1));
  EXPECT_EQ(window->findChild<QLabel*>("DataInfoLine")->text(), "Complete text of customer");
}

TEST_F(ExplorerForm, TheDataPageFetchesRowsAsTheGridScrollsNotTheWholeTable) {
  TDbExplorerForm* window = Open();
  Walk(window, {"LITE", "Tables", "customer"});
  window->findChild<QTabWidget*>("InfoPages")
      ->setCurrentWidget(window->findChild<QWidget*>("TabData"));
  QApplication::processEvents();
  auto* grid = window->findChild<QTableView*>("TableGrid");
  auto* model = window->findChild<TDataSourceModel*>("DbTableSource");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->columnCount(), 3);
  EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "name");
  // The first fill holds at most kFetchBatch rows, although the table has 5000.
  int first = model->rowCount();
  EXPECT_GT(first, 0);
  EXPECT_LE(first, TDataSourceModel::kFetchBatch);
  EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(), "customer 1");
  EXPECT_TRUE(window->findChild<QWidget*>("DbDataPanel")->isVisible());

  // Scrolling to the end of what is there fetches the next batch, and only that.
  grid->scrollToBottom();
  QApplication::processEvents();
  int second = model->rowCount();
  EXPECT_GT(second, first);
  EXPECT_LE(second, first + TDataSourceModel::kFetchBatch);
  EXPECT_LT(second, 5000);
  EXPECT_EQ(model->data(model->index(second - 1, 1), Qt::DisplayRole).toString(),
            QString("customer %1").arg(second));
  EXPECT_TRUE(model->canFetchMore(QModelIndex()));

  // The navigator's Last reads to the end; the grid follows to the last row.
  QTest::mouseClick(window->findChild<QToolButton*>("NbLast"), Qt::LeftButton);
  EXPECT_EQ(model->rowCount(), 5000);
  EXPECT_FALSE(model->canFetchMore(QModelIndex()));
  EXPECT_EQ(grid->currentIndex().row(), 4999);
}

// The Data page stays current when the selection moves from customer to orders, and DbTable
// reopens on the new table's name. Orders shows its columns but no rows.
TEST_F(ExplorerForm, SwitchingBetweenTablesReopensTheGridOnTheNewTableAndAViewShowsItsRows) {
  TDbExplorerForm* window = Open();
  auto* pages = window->findChild<QTabWidget*>("InfoPages");
  auto* model = window->findChild<TDataSourceModel*>("DbTableSource");
  Walk(window, {"LITE", "Tables", "customer"});
  pages->setCurrentWidget(window->findChild<QWidget*>("TabData"));
  QApplication::processEvents();
  EXPECT_EQ(model->columnCount(), 3);
  Walk(window, {"LITE", "Tables", "orders"});
  QApplication::processEvents();
  EXPECT_EQ(CurrentPage(window)->objectName(), "TabData");
  EXPECT_EQ(window->DbTable->TableName(), "orders");
  EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "customer_id");
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(window->findChild<QLabel*>("DataInfoLine")->text(), "Contents of orders");

  Walk(window, {"LITE", "Views", "big_customer"});
  pages->setCurrentWidget(window->findChild<QWidget*>("TabData"));
  QApplication::processEvents();
  EXPECT_EQ(window->DbTable->TableName(), "big_customer");
  ASSERT_GT(model->rowCount(), 0);
  // big_customer keeps only ids above 100, so its first row is customer 101.
  EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(), "customer 101");
}

TEST_F(ExplorerForm, TheStateIsKeptAcrossARestartOfTheWindow) {
  TDbExplorerForm* window = Open();
  // These settings differ from the ones the checks expect after the restart, so the reload can be
  // seen. The status bar is left alone and stays shown.
  window->SetViewStyle(1);
  window->SetWordWrap(true);
  window->SetShowToolBar(false);
  window->SetShowConfirms(false);
  window->SetViewEditText(false);
  window->findChild<QSplitter*>("MainSplitter")->setSizes({230, 500});
  delete window;  // unbinds the root, which saves the state
  TRegIniFile store(kStateKey);
  // The state is kept in the MrqForm section under keys that start with "Mrq.". MainSplit holds
  // the width of the left pane, 230 here.
  EXPECT_EQ(store.ReadInteger("MrqForm", "Mrq.ViewStyle", -1), 1);
  EXPECT_EQ(store.ReadInteger("MrqForm", "Mrq.MainSplit", -1), 230);
  EXPECT_EQ(store.ReadString("MrqForm", "Mrq.ViewRoot", ""), "TDatabases");
  EXPECT_EQ(store.ReadString("MrqForm", "Mrq.Query.Comments", ""), "--;/*,*/");

  // Open binds the same root to a new window, which reads the saved state back, including the
  // hidden speed bar.
  window = Open();
  EXPECT_EQ(window->ViewStyle(), 1);
  EXPECT_TRUE(window->WordWrap());
  EXPECT_FALSE(window->ShowToolBar());
  EXPECT_FALSE(window->findChild<QWidget*>("SpeedBar")->isVisible());
  EXPECT_FALSE(window->ShowConfirms());
  EXPECT_FALSE(window->ViewEditText());
  EXPECT_TRUE(window->ShowStatusBar());
  EXPECT_EQ(window->findChild<QSplitter*>("MainSplitter")->sizes().value(0), 230);
}

// While the key is empty, binding neither restores nor saves. Setting the key later has no effect
// until the window is bound again.
TEST_F(ExplorerForm, AStateKeySetAfterBindingIsWrittenOnlyOnceTheWindowIsBoundAgain) {
  FormStateKey().clear();
  TDbExplorerForm* window = Open();
  EXPECT_FALSE(window->StateRestored());
  window->SetViewStyle(0);
  FormStateKey() = kStateKey;
  // Unbinding now writes nothing, even with the key set, because this binding did not restore.
  root_->SetForm(nullptr);
  EXPECT_FALSE(TRegIniFile(kStateKey).ValueExists("MrqForm", "Mrq.ViewStyle"));
  // Binding again with the key set restores the state. Style 2 is set after that, and deleting the
  // window saves it.
  root_->SetForm(window);
  EXPECT_TRUE(window->StateRestored());
  window->SetViewStyle(2);
  delete window;
  EXPECT_EQ(TRegIniFile(kStateKey).ReadInteger("MrqForm", "Mrq.ViewStyle", -1), 2);
}

TEST_F(ExplorerForm, AnErrorOfANodeIsShownInAMessageBoxAndTheWindowStaysUsable) {
  // The folder on this path does not exist and READ/WRITE does not create the file, so opening
  // BROKEN fails.
  AddAlias("BROKEN", "no/such/folder/broken.db", "READ/WRITE");
  TDbExplorerForm* window = Open();
  std::vector<QString> boxes;
  // The timer answers the critical box that the failed expand shows. The box runs its own event
  // loop, so setExpanded only returns once the box is accepted.
  auto answer = AnswerModals([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      boxes.push_back(box->text());
      box->accept();
    }
  });
  QTreeWidgetItem* top = Tree(window)->topLevelItem(0);
  QTreeWidgetItem* broken = ChildNode(top, "BROKEN");
  ASSERT_NE(broken, nullptr);
  broken->setExpanded(true);
  // The timer is stopped before the checks, so no later dialog reaches the handler.
  answer.reset();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].isEmpty());
  // The failed node is collapsed again rather than left open with no children.
  EXPECT_FALSE(broken->isExpanded());
  // The window goes on: another database can be walked.
  EXPECT_NE(Walk(window, {"LITE", "Tables"}), nullptr);
  EXPECT_EQ(window->findChild<QTreeWidget*>("SummaryView")->topLevelItemCount(), 2);
}

// Registering under an action's object name makes that action visible, and triggering it calls the
// handler with the action as sender. The empty name registers a handler called once, when the
// window is created, with the window as sender.
TEST_F(ExplorerForm, AddOnsMakeTheirComponentVisibleAndRunOnClick) {
  std::vector<std::string> clicks;
  int created = 0;
  RegisterMrqAddOn("PMTOrder", [&](QObject* sender) {
    clicks.push_back(sender->objectName().toStdString());
    EXPECT_NE(MrqSenderForm(sender), nullptr);
  });
  RegisterMrqAddOn("", [&](QObject* sender) {
    EXPECT_NE(qobject_cast<TDbExplorerForm*>(sender), nullptr);
    ++created;
  });
  TDbExplorerForm* window = Open();
  auto* order = window->findChild<QAction*>("PMTOrder");
  ASSERT_NE(order, nullptr);
  EXPECT_TRUE(order->isVisible());
  order->trigger();
  EXPECT_EQ(clicks, std::vector<std::string>{"PMTOrder"});
  EXPECT_EQ(created, 1);
  // Both registrations are removed so that windows in later tests do not find them.
  UnregisterMrqAddOns("PMTOrder");
  UnregisterMrqAddOns("");
}

TEST_F(ExplorerForm, AnAddOnNamingNoComponentKeepsTheWindowFromBeingCreated) {
  RegisterMrqAddOn("MNoSuchItem", [](QObject*) {});
  // Creating the window looks up each registered name. An unknown one raises EMrqError from the
  // constructor, and RaisedMessage catches it.
  std::string message = RaisedMessage<EMrqError>([] { TDbExplorerForm window; });
  UnregisterMrqAddOns("MNoSuchItem");
  EXPECT_EQ(message, "Object MNoSuchItem does not exist");
}

// A selection change made inside two nested BeginUpdate calls only marks a show as pending. The
// inner EndUpdate leaves it pending, and only the outer one shows Views.
TEST_F(ExplorerForm, ARedisplayAskedForInsideACommandRunsOnceAtTheOutermostEndUpdate) {
  TDbExplorerForm* window = Open();
  Walk(window, {"LITE", "Tables"});
  TExploreObject* shown = window->ShownObject();
  window->BeginUpdate();
  window->BeginUpdate();
  // EOToNode gives the Tables node, whose parent is LITE, so this selects LITE's Views node.
  Tree(window)->setCurrentItem(ChildNode(TDbExplorerForm::EOToNode(shown)->parent(), "Views"));
  EXPECT_TRUE(window->ShowPending());
  EXPECT_EQ(window->ShownObject(), shown);
  window->EndUpdate();
  EXPECT_EQ(window->ShownObject(), shown);
  window->EndUpdate();
  EXPECT_FALSE(window->ShowPending());
  EXPECT_EQ(window->ShownObject()->Name(), "Views");
}

TEST_F(ExplorerForm, DroppingATableOnTheTablesOfAnotherDatabaseMakesACopyThereAndSelectsIt) {
  AddAlias("OTHER", "other.db", "CREATE");
  Run("OTHER", "CREATE TABLE seed (id INTEGER PRIMARY KEY)\n");
  TDbExplorerForm* window = Open();
  auto* tree = static_cast<TEOTreeView*>(Tree(window));
  // The target is walked to first so that it is expanded and has a row whose rectangle can be
  // taken later.
  QTreeWidgetItem* target = Walk(window, {"OTHER", "Tables"});
  ASSERT_NE(target, nullptr);
  // A set is never dragged.
  EXPECT_EQ(window->MrqStartDrag(tree), nullptr);
  QTreeWidgetItem* source = Walk(window, {"LITE", "Tables", "orders"});
  ASSERT_NE(source, nullptr);
  TExploreObject* dragged = window->MrqStartDrag(tree);
  ASSERT_NE(dragged, nullptr);
  EXPECT_EQ(dragged->Name(), "orders");
  // The centre of the target's row is the drop point, in the viewport coordinates that
  // visualItemRect gives.
  QPoint point = tree->visualItemRect(target).center();
  EXPECT_TRUE(window->MrqDragOver(tree, point));
  // A database cannot take a table: the drag is refused over it.
  EXPECT_FALSE(window->MrqDragOver(tree, tree->visualItemRect(target->parent()).center()));
  // The drop makes a copy of orders below OTHER's Tables and selects it. MrqEndDrag then ends the
  // drag.
  window->MrqDragDrop(tree, point);
  window->MrqEndDrag();
  EXPECT_NE(ChildNode(target, "orders"), nullptr);
  EXPECT_EQ(window->ShownObject()->Name(), "orders");
  // The copy's owner is OTHER's Tables node, whose owner is OTHER.
  EXPECT_EQ(window->ShownObject()->Owner()->Owner()->Name(), "OTHER");
}

TEST_F(ExplorerForm, ClosingWithUnsavedEditsAsksAndCancelKeepsTheWindowLive) {
  TDbExplorerForm* window = Open();
  Walk(window, {"LITE", "Tables", "customer"});
  TExploreObject* table = window->ShownObject();
  // Setting the text marks the table, and with it the root, as changed. The close prompt depends
  // on that.
  table->SetObjectText(0, "CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
  ASSERT_NE(root_->State(), esOld);
  std::vector<QString> questions;
  // The handler reads answer each time it runs, so setting it again later changes the button
  // clicked at the next prompt.
  QMessageBox::StandardButton answer = QMessageBox::Cancel;
  auto answering = AnswerModals([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      questions.push_back(box->text());
      box->button(answer)->click();
    }
  });
  // Cancel refuses the close, keeps the window shown and leaves no update open.
  EXPECT_FALSE(window->close());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Save all edits to " + window->windowTitle() + "?");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->UpdateCount(), 0);
  // No cancels the edits and the window closes.
  answer = QMessageBox::No;
  QPointer<TDbExplorerForm> guard(window);
  EXPECT_TRUE(window->close());
  // Delivering the DeferredDelete events deletes the closed window, which the QPointer then
  // reports as null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_TRUE(guard.isNull());
  // The No answer cancelled the edits, so the root is back to esOld.
  EXPECT_EQ(root_->State(), esOld);
}

TEST_F(ExplorerForm, AWarningOfLossAsksBeforeTheSaveGoesOnUnlessWarningsAreOff) {
  TDbExplorerForm* window = Open();
  Walk(window, {"LITE", "Tables", "customer"});
  TExploreObject* table = window->ShownObject();
  std::vector<QString> questions;
  auto answering = AnswerModals([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      questions.push_back(box->text());
      box->button(QMessageBox::No)->click();
    }
  });
  // Data loss and metadata loss each ask a question and return the button clicked, here No. ewNone
  // returns Yes with no box, and with warnings off data loss also returns Yes unasked, so only two
  // questions arrive.
  EXPECT_EQ(window->Warning(table, ewDataLoss), QMessageBox::No);
  EXPECT_EQ(window->Warning(table, ewMetadataLoss), QMessageBox::No);
  EXPECT_EQ(window->Warning(table, ewNone), QMessageBox::Yes);
  window->SetShowWarnings(false);
  EXPECT_EQ(window->Warning(table, ewDataLoss), QMessageBox::Yes);
  EXPECT_EQ(questions,
            (std::vector<QString>{"Table customer must be re-created to save your edits. Data "
                                  "contained within it will be lost. Do you want to save?",
                                  "Table customer must be re-created to save your edits. Do you "
                                  "want to save?"}));
}

// With the tree focused, HotKeyShortcut pops up BasePopupMenu. The menu is hidden afterwards so no
// popup stays open.
TEST_F(ExplorerForm, TheHotKeyPopsUpTheMenuOfTheTrees) {
  TDbExplorerForm* window = Open();
  auto* menu = window->findChild<QMenu*>("BasePopupMenu");
  EXPECT_FALSE(menu->isVisible());
  Tree(window)->setFocus();
  window->findChild<QAction*>("HotKeyShortcut")->trigger();
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
}

// A switch needs its exact name, in any case, after a dash, a double dash or a slash. A bare name,
// a longer name or a lone dash sets nothing.
TEST(ExplorerFormSwitches, SwitchesAreTakenAfterADashOrSlashInAnyCase) {
  struct TCase {
    QStringList arguments;  // after the program's name
    bool enable_edits;      // expected
    bool mrq;               // expected
  };
  const TCase cases[] = {
      {{"-EnableEdits"}, true, false},          {{"/enableedits"}, true, false},
      {{"--EnableEdits", "--Mrq"}, true, true}, {{"-MRQ"}, false, true},
      {{"EnableEdits", "Mrq"}, false, false},   {{"-EnableEditsNow", "-"}, false, false},
  };
  for (const TCase& c : cases) {
    // MrqSwitches takes the whole argument list, with the program's name first.
    TMrqSwitches switches = MrqSwitches(QStringList{"schemascope"} + c.arguments);
    EXPECT_EQ(switches.enable_edits, c.enable_edits) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(switches.mrq, c.mrq) << c.arguments.join(' ').toStdString();
  }
}

// Valid and old, and also invalid and old, give -1, meaning no mark. Valid gives 4, 5 and 6 for
// modified, new and deleted. Pending with a changed child gives 1, and invalid gives 2 for new and
// 3 for deleted.
TEST(ExplorerFormMarks, StateMarksFollowValidityAndDirtyState) {
  EXPECT_EQ(TDbExplorerForm::StateIndex(vsValid, esOld), -1);
  EXPECT_EQ(TDbExplorerForm::StateIndex(vsValid, esModified), 4);
  EXPECT_EQ(TDbExplorerForm::StateIndex(vsValid, esNew), 5);
  EXPECT_EQ(TDbExplorerForm::StateIndex(vsValid, esDeleted), 6);
  EXPECT_EQ(TDbExplorerForm::StateIndex(vsPending, esChildModified), 1);
  EXPECT_EQ(TDbExplorerForm::StateIndex(vsInvalid, esNew), 2);
  EXPECT_EQ(TDbExplorerForm::StateIndex(vsInvalid, esDeleted), 3);
  EXPECT_EQ(TDbExplorerForm::StateIndex(vsInvalid, esOld), -1);
}

}  // namespace
