// The object commands of the explorer window on the offscreen platform over real SQLite
// databases: the menus' items and their enabling, each command from its menu item and from its
// key, the confirmations and warnings with their answers, save as, new, rename in place, the
// object's actions and the focus switch.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "explorer/model/Actions.h"
#include "explorer/window/Dbexplfm.h"
#include "explorer/window/Objcmds.h"
#include "tests/explorer/window/ExplorerFixture.h"

namespace {

// Four statements separated by lines of three dashes. The insert puts one customer row on each
// side of the view's filter id > 100, so big_customer selects only row 200. The view has two
// columns, id and name, which the loss-warning test counts.
constexpr char kSchema[] =
    "CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT)\n---\n"
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER)\n---\n"
    "CREATE VIEW big_customer AS SELECT id, name FROM customer WHERE id > 100\n---\n"
    "INSERT INTO customer (id, name) VALUES (1, 'one'), (200, 'two hundred')\n";

// The texts of a node's children.
std::vector<std::string> ChildTexts(QTreeWidgetItem* node) {
  // Reads column 0 of each direct child in tree order. A node without children gives an empty
  // vector, and grandchildren are never visited.
  std::vector<std::string> texts;
  for (int i = 0; i < node->childCount(); ++i)
    texts.push_back(node->child(i)->text(0).toStdString());
  return texts;
}

// An action for the nodes of one object class that counts its runs.
class TCountingAction : public TERegisteredAction {
 public:
  // Passes null as the base's first argument and sets HelpContext to 4242, a number no menu item
  // in the captions table uses. This lets the actions test tell that the menu item takes its help
  // context from the action.
  TCountingAction(const std::string& object_class, const std::string& text)
      : TERegisteredAction(nullptr, object_class, text) {
    HelpContext = 4242;
  }
  // Records "(none)" when run without a node, which is how the Import from Database test tells
  // that the root's import action got no object.
  void DoExecute(TExploreObject* node) override { runs.push_back(node ? node->Name() : "(none)"); }

  std::vector<std::string> runs;  // the names of the nodes it ran on
};

// Each test starts with the alias LITE made from kSchema and a window opened on it. The tests walk
// the tree by display names and answer modal dialogs through the timers that AnswerModals returns.
class ObjCommands : public ExplorerWindowTest {
 protected:
  void SetUp() override {
    ExplorerWindowTest::SetUp();
    // The alias and its schema are set up before Open, so the window's tree lists LITE with its
    // tables and views from the start.
    AddAlias("LITE", "lite.db", "CREATE");
    Run("LITE", kSchema);
    window_ = Open();
  }

  // Looks up a child of the window by object name. A missing one records a non-fatal failure and
  // returns null, so only callers that check, as the captions loop does, can go on without
  // dereferencing null.
  template <class T = QAction>
  T* Find(const char* name) {
    T* found = window_->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Opens the Object menu's enabling as the menu bar does.
  void OpenObjectMenu() { emit Find<QMenu>("MObject")->aboutToShow(); }
  // Emitting aboutToShow without showing the menu runs the window's enabling and visibility
  // handlers for the current object, while no popup is put on screen.
  void OpenPopupMenu() { emit window_->BasePopupMenu->aboutToShow(); }

  // Sends a key to the widget that has the focus in the active window.
  void Press(QKeyCombination key) {
    // A key click reaches the focus widget only in the active window, so the window is shown and
    // activated first when it is not.
    if (!window_->isActiveWindow()) ShowActive(window_);
    // With no focus widget at all, the window itself receives the key.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_;
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
    // Processing events lets the work the key queued finish before the caller checks the result.
    QApplication::processEvents();
  }

  // Collects the text of every message box and answers it with `answer`.
  std::unique_ptr<QTimer> AnswerBoxes(std::vector<std::string>& texts,
                                      QMessageBox::StandardButton answer) {
    // The returned timer keeps answering until the caller drops it, so tests hold it in a local
    // named answer for as long as boxes may appear. texts is captured by reference and must
    // outlive the timer. Modals that are not message boxes are left for the caller's own handling.
    return AnswerModals([&texts, answer](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        texts.push_back(box->text().toStdString());
        box->button(answer)->click();
      }
    });
  }

  TExploreObject* Shown() { return window_->ShownObject(); }

  // Set by SetUp. Each test works on this window unless it opens another.
  TDbExplorerForm* window_ = nullptr;
};

// Opens a second window of its own instead of using window_, and checks each navigator button's
// icon by its theme name rather than by its pixels.
TEST_F(ObjCommands, TheNavigatorShowsTheIconThemesGlyphs) {
  TDbExplorerForm* window = Open();
  const std::vector<std::pair<const char*, const char*>> glyphs = {
      {"NbFirst", "go-first"}, {"NbLast", "go-last"}, {"NbInsert", "list-add"},
      {"NbPost", "emblem-default"}, {"NbRefresh", "view-refresh"}};
  for (const auto& [button, glyph] : glyphs) {
    auto* tool = window->findChild<QToolButton*>(button);
    ASSERT_NE(tool, nullptr) << button;
    EXPECT_EQ(tool->icon().name().toStdString(), glyph) << button;
  }
}

TEST_F(ObjCommands, EveryHelpContextFindsTheContentsMadeFromTheReadme) {
  // Context 0, two command contexts and the About context all resolve to the same index page, so
  // any context lands on the contents.
  for (int context : {0, 1000, 1070, 2760}) {
    QString page = HelpPage(context);
    ASSERT_TRUE(page.endsWith("/share/schemascope/help/index.html")) << page.toStdString();
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("<h2 id=\"the-explorer-window-schemascope\">")) << context;
    EXPECT_TRUE(text.contains("src=\"docs/screenshot.png\"")) << context;
  }
  // The screenshot that the page refers to must sit beside the page, resolved from the page's own
  // directory.
  EXPECT_TRUE(QFileInfo(QFileInfo(HelpPage(0)).dir().filePath("docs/screenshot.png")).isFile());
}

TEST_F(ObjCommands, TheMenusCarryTheirCaptionsShortcutsHelpContextsAndHints) {
  struct TCase {
    const char* name;  // component
    const char* text;  // caption
    QKeySequence key;  // shortcut
    int help;          // help context
    const char* hint;  // status tip
  };
  // An empty key sequence stands for items without a shortcut; a null hint leaves the status tip
  // unchecked.
  const QKeySequence none;
  // The popup's PM items share the captions, shortcuts and help contexts of their Object menu
  // twins. PMRenameKey is the F2 item, with the same help context as Rename.
  const TCase cases[] = {
      {"MOpen", "&Open", none, 2300, "Open the selected object"},
      {"MClose", "&Close", none, 2310, "Close the selected object"},
      {"MNew", "&New...", QKeySequence("Ctrl+N"), 2320, "Create a new object of the selected type"},
      {"MDelete", "&Delete", QKeySequence("Ctrl+D"), 2330, "Delete the selected object"},
      {"MRename", "Rena&me", QKeySequence("Ctrl+M"), 2340, "Rename the selected object"},
      {"MSave", "&Apply", QKeySequence("Ctrl+A"), 2350,
       "Apply current changes to the selected objects"},
      {"MCancel", "Cance&l", QKeySequence("Alt+Backspace"), 2360,
       "Cancel pending changes to the selected objects"},
      {"MSaveAs", "&Save As...", QKeySequence("Ctrl+S"), 2370,
       "Save a copy of the selected object"},
      {"MExit", "E&xit", none, 2380, "Close the Explorer"},
      {"MPrevious", "&Previous", QKeySequence("Ctrl+P"), 2502, nullptr},
      {"MRefresh", "&Refresh", QKeySequence("Ctrl+R"), 2500, nullptr},
      {"MContents", "&Contents", none, 2750, nullptr},
      {"MAbout", "&About...", none, 2760, nullptr},
      {"MDRImportDb", "I&mport from Database...", none, 2850, nullptr},
      {"MDRImport", "&Import from File...", none, 2860, nullptr},
      {"PMOpen", "&Open", none, 2300, nullptr},
      {"PMClose", "&Close", none, 2310, nullptr},
      {"PMRefresh", "&Refresh", QKeySequence("Ctrl+R"), 2500, nullptr},
      {"PMNew", "&New...", QKeySequence("Ctrl+N"), 2320, nullptr},
      {"PMDelete", "&Delete", QKeySequence("Ctrl+D"), 2330, nullptr},
      {"PMRename", "Rena&me", QKeySequence("Ctrl+M"), 2340, nullptr},
      {"PMSave", "&Apply", QKeySequence("Ctrl+A"), 2350, nullptr},
      {"PMCancel", "Cance&l", QKeySequence("Alt+Backspace"), 2360, nullptr},
      {"PMSaveAs", "&Save As...", QKeySequence("Ctrl+S"), 2370, nullptr},
      {"PMRenameKey", "_Rename", QKeySequence("F2"), 2340, nullptr},
  };
  for (const TCase& c : cases) {
    QAction* item = Find(c.name);
    // A missing item has already been reported by Find, so the loop moves on instead of
    // dereferencing null.
    if (!item) continue;
    EXPECT_EQ(item->text().toStdString(), c.text) << c.name;
    EXPECT_EQ(item->shortcut(), c.key) << c.name;
    EXPECT_EQ(item->property("helpContext").toInt(), c.help) << c.name;
    if (c.hint) {
      EXPECT_EQ(item->statusTip().toStdString(), c.hint) << c.name;
    }
  }
  // The items that only an add-on or a switch shows.
  for (const char* name : {"MRefreshAll", "MSwitchView", "PMRenameKey"}) {
    // isVisible on an action reads the action's own visibility flag, so the check holds even
    // though no menu is on screen.
    EXPECT_FALSE(Find(name)->isVisible()) << name;
  }
  EXPECT_EQ(Find("MSwitchView")->shortcut(), QKeySequence("F12"));
  // The Object menu's order: the commands, the actions' separator, the exit's separator, Exit.
  std::vector<std::string> order;
  // Separators count as actions with object names, so MActions and MExitBreak appear in the list.
  // With no action registered for the selected object, nothing sits between them.
  for (QAction* item : Find<QMenu>("MObject")->actions())
    order.push_back(item->objectName().toStdString());
  EXPECT_EQ(order,
            (std::vector<std::string>{"MOpen", "MClose", "MNew", "MDelete", "MRename", "MSave",
                                      "MCancel", "MSaveAs", "MActions", "MExitBreak", "MExit"}));
  // The popup menu's object items in order, the actions after PMActions ("Save Text to File"
  // belongs to the Text page).
  order.clear();
  for (QAction* item : window_->BasePopupMenu->actions()) {
    std::string name = item->objectName().toStdString();
    // Unnamed actions are skipped along with the Text page's PMSaveText, so only the named object
    // items are compared.
    if (!name.empty() && name != "PMSaveText") order.push_back(name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"NView", "PMOpen", "PMClose", "PMRefresh", "PMNew",
                                             "PMDelete", "PMRename", "PMSave", "PMCancel",
                                             "PMSaveAs", "MHotKey", "PMRenameKey", "PMActions"}));
}

TEST_F(ObjCommands, TheObjectMenuThePopupAndTheButtonsFollowTheActiveObjectsAttributes) {
  // One flag per command, filled in the same order for both menus so the two can be compared field
  // by field.
  struct TState {
    bool open, close, new_, del, rename, save, cancel, save_as;
  };
  // Each call opens the menu again, so the flags are recomputed for whatever object is shown at
  // that moment.
  auto object_menu = [&] {
    OpenObjectMenu();
    return TState{Find("MOpen")->isEnabled(),   Find("MClose")->isEnabled(),
                  Find("MNew")->isEnabled(),    Find("MDelete")->isEnabled(),
                  Find("MRename")->isEnabled(), Find("MSave")->isEnabled(),
                  Find("MCancel")->isEnabled(), Find("MSaveAs")->isEnabled()};
  };
  auto popup_menu = [&] {
    OpenPopupMenu();
    return TState{Find("PMOpen")->isEnabled(),   Find("PMClose")->isEnabled(),
                  Find("PMNew")->isEnabled(),    Find("PMDelete")->isEnabled(),
                  Find("PMRename")->isEnabled(), Find("PMSave")->isEnabled(),
                  Find("PMCancel")->isEnabled(), Find("PMSaveAs")->isEnabled()};
  };
  // TState has no equality operator, so the two menus are compared one flag at a time.
  auto same = [](TState a, TState b) {
    return a.open == b.open && a.close == b.close && a.new_ == b.new_ && a.del == b.del &&
           a.rename == b.rename && a.save == b.save && a.cancel == b.cancel &&
           a.save_as == b.save_as;
  };
  // A database opens or closes, as it is.
  Walk(window_, {"LITE"});
  TState db = object_menu();
  // Exactly one of Open and Close is enabled. Close is the enabled one when the database is
  // active, and the Open button's checked state follows the same flag.
  EXPECT_NE(db.open, db.close);
  EXPECT_EQ(db.close, Shown()->GetActive());
  EXPECT_TRUE(same(db, popup_menu()));
  EXPECT_TRUE(Find<QToolButton>("SBOpen")->isEnabled());
  EXPECT_EQ(Find<QToolButton>("SBOpen")->isChecked(), Shown()->GetActive());
  // A clean table: delete, rename and copy; nothing to save or cancel.
  Walk(window_, {"LITE", "Tables", "customer"});
  TState table = object_menu();
  EXPECT_FALSE(table.open);
  EXPECT_TRUE(table.del);
  EXPECT_TRUE(table.rename);
  // A table just loaded has no pending changes, so Save and Cancel are off while Delete, Rename
  // and Save As are on.
  EXPECT_FALSE(table.save);
  EXPECT_FALSE(table.cancel);
  EXPECT_TRUE(table.save_as);
  EXPECT_TRUE(same(table, popup_menu()));
  EXPECT_TRUE(Find<QToolButton>("SBDelete")->isEnabled());
  EXPECT_FALSE(Find<QToolButton>("SBSave")->isEnabled());
  // An edited table: save and cancel; the buttons follow at once.
  Shown()->SetObjectText(0, "CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT, x TEXT)");
  EXPECT_TRUE(Find<QToolButton>("SBSave")->isEnabled());
  EXPECT_TRUE(Find<QToolButton>("SBCancel")->isEnabled());
  TState edited = object_menu();
  EXPECT_TRUE(edited.save);
  EXPECT_TRUE(edited.cancel);
  EXPECT_TRUE(same(edited, popup_menu()));
  // Cancelling drops the added column, so the table is clean again for the steps that follow.
  Shown()->Cancel();
  // Refresh and previous in the View menu.
  Walk(window_, {"LITE", "Tables", "orders"});
  emit Find<QMenu>("MView")->aboutToShow();
  // The View menu computes its own enabling when it opens, apart from the Object menu.
  EXPECT_TRUE(Find("MRefresh")->isEnabled());
  EXPECT_TRUE(Find("MPrevious")->isEnabled());
  // The popup's View submenu shows only while the list has the focus.
  EXPECT_FALSE(window_->BasePopupMenu->findChild<QMenu*>("PMView")->menuAction()->isVisible());
  EXPECT_FALSE(Find("NView")->isVisible());
}

TEST_F(ObjCommands, DeleteCancelAndApplyRunFromTheirMenuItemsAndFromTheirKeys) {
  // Both rounds run on the same database, so the key round starts from the column m that the menu
  // round applied.
  for (const char* via : {"menu", "key"}) {
    SCOPED_TRACE(via);
    // by_key chooses between pressing the shortcut and triggering the item after the Object menu
    // has computed its enabling.
    bool by_key = std::string(via) == "key";
    auto command = [&](QKeyCombination key, const char* item) {
      if (by_key) {
        Press(key);
      } else {
        OpenObjectMenu();
        Find(item)->trigger();
      }
    };
    Walk(window_, {"LITE", "Tables", "orders"});
    TExploreObject* table = Shown();
    ASSERT_EQ(table->Name(), "orders");
    // Delete marks the table deleted without a question: the deletion waits for Apply.
    std::vector<std::string> questions;
    // Each message box is answered OK. Delete asks nothing, while the questions from Cancel and
    // from Apply are both accepted.
    auto answer = AnswerBoxes(questions, QMessageBox::Ok);
    command(QKeyCombination(Qt::CTRL, Qt::Key_D), "MDelete");
    EXPECT_EQ(table->State(), esDeleted);
    EXPECT_TRUE(questions.empty());
    // Cancel undoes the mark.
    Walk(window_, {"LITE", "Tables", "orders"});
    command(QKeyCombination(Qt::ALT, Qt::Key_Backspace), "MCancel");
    EXPECT_EQ(table->State(), esOld);
    EXPECT_EQ(questions, (std::vector<std::string>{"Cancel all edits to orders?"}));
    questions.clear();
    // An edit applied asks once and runs; the second keeps the column the first added, so that
    // no data can be lost and no loss warning asks as well.
    table->SetObjectText(0, "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, " +
                                std::string(by_key ? "m TEXT, k" : "m") + " TEXT)");
    // The edit above adds "m TEXT" in the menu round and "m TEXT, k TEXT" in the key round. The
    // key round therefore keeps m and only adds k.
    Walk(window_, {"LITE", "Tables", "orders"});
    command(QKeyCombination(Qt::CTRL, Qt::Key_A), "MSave");
    EXPECT_EQ(questions, (std::vector<std::string>{"Save all edits to orders?"}));
    // The table is found again by path, so the check holds whether or not Apply replaced the
    // object that table points to.
    TExploreObject* saved = root_->Find("/Databases/LITE/Tables/orders");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->State(), esOld);
    // Finding the column added last shows that the applied definition is the one now read back.
    EXPECT_NE(saved->GetObjectText(0).find(by_key ? " k TEXT" : " m TEXT"), std::string::npos)
        << saved->GetObjectText(0);
  }
}

TEST_F(ObjCommands, WithoutConfirmationsDeleteApplyAndCancelAskNothing) {
  // With confirmations off, the boxes that would be answered Cancel never appear. Delete and Apply
  // go through and orders is dropped, leaving customer as the only table.
  window_->SetShowConfirms(false);
  std::vector<std::string> questions;
  auto answer = AnswerBoxes(questions, QMessageBox::Cancel);
  Walk(window_, {"LITE", "Tables", "orders"});
  Press(QKeyCombination(Qt::CTRL, Qt::Key_D));
  Press(QKeyCombination(Qt::CTRL, Qt::Key_A));
  EXPECT_TRUE(questions.empty());
  TExploreObject* tables = root_->Find("/Databases/LITE/Tables");
  EXPECT_EQ(ChildTexts(TDbExplorerForm::EOToNode(tables)), std::vector<std::string>{"customer"});
}

TEST_F(ObjCommands, ApplyingADeletedTableAsksTheDeleteQuestionAndCancelKeepsIt) {
  std::vector<std::string> questions;
  // Answering Cancel to "Delete orders?" stops the Apply, so the table stays marked deleted rather
  // than being dropped.
  auto answer = AnswerBoxes(questions, QMessageBox::Cancel);
  Walk(window_, {"LITE", "Tables", "orders"});
  TExploreObject* table = Shown();
  Press(QKeyCombination(Qt::CTRL, Qt::Key_D));
  Walk(window_, {"LITE", "Tables", "orders"});
  Press(QKeyCombination(Qt::CTRL, Qt::Key_A));
  EXPECT_EQ(questions, (std::vector<std::string>{"Delete orders?"}));
  EXPECT_EQ(table->State(), esDeleted);
  // The mark is undone so the object is left clean.
  table->Cancel();
}

TEST_F(ObjCommands, ADatabaseAliasIsDeletedOnlyAfterItsQuestionAndANameWithPercentShowsAsItIs) {
  // The name holds a percent sequence, so the question's text shows whether the name reaches the
  // box untouched.
  AddAlias("100%s", "percent.db", "CREATE");
  TExploreObject* databases = root_->Find("/Databases");
  ASSERT_NE(databases, nullptr);
  // The list is refreshed so the alias added after the window opened shows in the tree.
  databases->Refresh();
  QTreeWidgetItem* node = Walk(window_, {"100%s"});
  ASSERT_NE(node, nullptr);
  std::vector<std::string> questions;
  std::vector<Qt::TextFormat> formats;
  {
    // Declared in its own scope, so the timer stops before the checks and no later box is answered
    // Cancel.
    auto answer = AnswerModals([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        questions.push_back(box->text().toStdString());
        formats.push_back(box->textFormat());
        box->button(QMessageBox::Cancel)->click();
      }
    });
    Press(QKeyCombination(Qt::CTRL, Qt::Key_D));
  }
  ASSERT_EQ(questions, (std::vector<std::string>{"Delete 100%s?"}));
  // A name is never read as markup.
  EXPECT_EQ(formats, std::vector<Qt::TextFormat>{Qt::PlainText});
  // Cancel keeps the alias; in a path, this name's segment is written in quotes.
  EXPECT_NE(root_->Find("/Databases/\"100%s\""), nullptr);
}

TEST_F(ObjCommands, CancellingANewObjectAsksTheDeleteQuestionAndRemovesIt) {
  Walk(window_, {"LITE", "Tables"});
  // New starts the in-place edit of the new table's name; Escape keeps the name it has.
  Press(QKeyCombination(Qt::CTRL, Qt::Key_N));
  TExploreObject* made = window_->GetActiveObj();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->State(), esNew);
  EXPECT_EQ(made->Owner()->Name(), "Tables");
  auto* editor = Tree(window_)->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text().toStdString(), made->Name());
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  // The name is read only after Escape has ended the edit, since the question repeats it.
  std::string name = made->Name();
  std::vector<std::string> questions;
  auto answer = AnswerBoxes(questions, QMessageBox::Ok);
  // The focus goes back to the tree so that Alt+Backspace reaches the window's command and not the
  // closing editor.
  Tree(window_)->setFocus();
  Press(QKeyCombination(Qt::ALT, Qt::Key_Backspace));
  // For an object never saved, Cancel asks the delete question. OK removes the object, leaving the
  // two tables from kSchema.
  EXPECT_EQ(questions, (std::vector<std::string>{"Delete " + name + "?"}));
  EXPECT_EQ(ChildTexts(TDbExplorerForm::EOToNode(root_->Find("/Databases/LITE/Tables"))),
            (std::vector<std::string>{"customer", "orders"}));
}

TEST_F(ObjCommands, RenameEditsTheNodeInPlaceFromItsMenuItemItsKeyAndF2) {
  struct TCase {
    const char* via;      // how the edit starts
    const char* renamed;  // the new name typed
  };
  // The cases chain: each renames the name the previous one gave, customer to clients to buyers to
  // patrons, all without Apply.
  const TCase cases[] = {{"menu", "clients"}, {"Ctrl+M", "buyers"}, {"F2", "patrons"}};
  std::string current = "customer";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.via);
    QTreeWidgetItem* node = Walk(window_, {"LITE", "Tables", current});
    ASSERT_NE(node, nullptr);
    TExploreObject* table = Shown();
    if (std::string(c.via) == "menu") {
      OpenObjectMenu();
      Find("MRename")->trigger();
    } else {
      // Presses the first key combination of the parsed sequence, Ctrl+M or F2.
      Press(QKeyCombination(QKeySequence(c.via)[0]));
    }
    auto* editor = Tree(window_)->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(c.renamed);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(table->Name(), c.renamed);
    EXPECT_EQ(TDbExplorerForm::EOToNode(table)->text(0).toStdString(), c.renamed);
    // The renames stay unsaved, so the original name remains customer after each one.
    EXPECT_EQ(table->GetOriginalName(), "customer");
    current = c.renamed;
  }
  // An invalid name is refused with its message and the node keeps the name.
  Walk(window_, {"LITE", "Tables", current});
  std::vector<std::string> errors;
  auto answer = AnswerBoxes(errors, QMessageBox::Ok);
  Press(QKeyCombination(Qt::Key_F2));
  auto* editor = Tree(window_)->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // orders already names a table in LITE, so this name is refused.
  editor->setText("orders");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(errors, (std::vector<std::string>{"\"orders\" is not a unique name"}));
  EXPECT_EQ(Shown()->Name(), current);
  EXPECT_EQ(TDbExplorerForm::EOToNode(Shown())->text(0).toStdString(), current);
  // Cancel undoes all three renames at once, back to customer.
  Shown()->Cancel();
  EXPECT_EQ(Shown()->Name(), "customer");
}

TEST_F(ObjCommands, SaveAsMakesACopyUnderTheNewNameAndTheUnchangedNameOfACleanObjectDoesNothing) {
  struct TCase {
    const char* typed;                  // the name given in the dialog
    std::vector<std::string> expected;  // the databases afterwards
  };
  // Typing LITE again on a clean database does nothing and shows no error; LITE_COPY adds a second
  // alias.
  const TCase cases[] = {
      {"LITE", {"LITE"}},
      {"LITE_COPY", {"LITE", "LITE_COPY"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed);
    Walk(window_, {"LITE"});
    std::string caption;
    std::vector<std::string> errors;
    auto answer = AnswerModals([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        errors.push_back(box->text().toStdString());
        box->accept();
      } else if (modal->objectName() == "SaveAsForm") {
        caption = modal->windowTitle().toStdString();
        modal->findChild<QLineEdit*>("SaveName")->setText(c.typed);
        modal->findChild<QPushButton*>("OKBtn")->click();
      }
    });
    Press(QKeyCombination(Qt::CTRL, Qt::Key_S));
    EXPECT_EQ(caption, "Save LITE as");
    // The message is streamed only when the check fails, and then errors holds at least one text.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The tree's first top-level node lists the databases, so its children show whether a copy was
    // made.
    EXPECT_EQ(ChildTexts(Tree(window_)->topLevelItem(0)), c.expected);
  }
  // After the loop the copy is the shown object, and it is already stored.
  EXPECT_EQ(Shown()->Name(), "LITE_COPY");
  EXPECT_EQ(Shown()->State(), esOld);
}

TEST_F(ObjCommands, SaveAsAfterAnUnsavedRenameGivesTheSourceItsOriginalNameBack) {
  Walk(window_, {"LITE", "Tables", "customer"});
  TExploreObject* table = Shown();
  std::string renamed = "clients";
  // Renamed directly through the window with no Apply, so the table is still pending when Save As
  // runs.
  window_->Rename(table, renamed);
  ASSERT_EQ(table->Name(), "clients");
  std::vector<std::string> errors;
  auto answer = AnswerModals([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      errors.push_back(box->text().toStdString());
      box->accept();
    } else if (modal->objectName() == "SaveAsForm") {
      // The dialog offers the pending name, not the stored one.
      EXPECT_EQ(modal->findChild<QLineEdit*>("SaveName")->text(), "clients");
      modal->findChild<QPushButton*>("OKBtn")->click();
    }
  });
  OpenObjectMenu();
  Find("MSaveAs")->trigger();
  // The source has its own name again; the copy carries the new one.
  EXPECT_EQ(table->Name(), "customer");
  TExploreObject* copy = root_->Find("/Databases/LITE/Tables/clients");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, table);
  // The copy is cancelled only if it is still pending, and the source is cancelled last.
  if (copy->State() != esOld) copy->Cancel();
  table->Cancel();
}

TEST_F(ObjCommands, NewOnTheDatabaseListWithCancelInTheAliasDialogCreatesNothing) {
  // An empty path selects the database list itself, which then becomes the active object.
  Walk(window_, {});
  TExploreObject* databases = window_->GetActiveObj();
  ASSERT_NE(databases, nullptr);
  int before = databases->Children().GetCount();
  std::vector<std::string> drivers;
  std::vector<std::string> errors;
  auto answer = AnswerModals([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      errors.push_back(box->text().toStdString());
      box->accept();
      // A message box ends the handler early, so a box is never mistaken for the alias dialog.
      return;
    }
    if (modal->objectName() != "NewAliasForm") return;
    EXPECT_EQ(modal->windowTitle(), "New Database Alias");
    auto* list = modal->findChild<QComboBox*>("DriverList");
    for (int i = 0; i < list->count(); ++i) drivers.push_back(list->itemText(i).toStdString());
    modal->findChild<QPushButton*>("CancelBtn")->click();
  });
  Press(QKeyCombination(Qt::CTRL, Qt::Key_N));
  // The driver list must at least offer SQLITE; other drivers may appear too.
  EXPECT_NE(std::find(drivers.begin(), drivers.end(), "SQLITE"), drivers.end());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(databases->Children().GetCount(), before);
  EXPECT_EQ(databases->State(), esOld);
}

TEST_F(ObjCommands, NewOnTheDatabaseListWithADriverMakesANewAliasAndEditsItsName) {
  Walk(window_, {});
  TExploreObject* databases = window_->GetActiveObj();
  ASSERT_NE(databases, nullptr);
  auto answer = AnswerModals([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      // With SQLITE chosen, any message box at all counts as a failure of this test.
      ADD_FAILURE() << box->text().toStdString();
      box->accept();
    } else if (modal->objectName() == "NewAliasForm") {
      auto* list = modal->findChild<QComboBox*>("DriverList");
      list->setCurrentIndex(list->findText("SQLITE"));
      modal->findChild<QPushButton*>("OKBtn")->click();
    }
  });
  OpenObjectMenu();
  ASSERT_TRUE(Find("MNew")->isEnabled());
  Find("MNew")->trigger();
  TExploreObject* made = window_->GetActiveObj();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Owner(), databases);
  EXPECT_EQ(made->State(), esNew);
  auto* editor = Tree(window_)->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text().toStdString(), made->Name());
  editor->setText("FRESH");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(made->Name(), "FRESH");
  // Confirmations are turned off so that cancelling the new alias asks nothing; a box here would
  // fail the test through the handler.
  window_->SetShowConfirms(false);
  made->Cancel();
}

TEST_F(ObjCommands, AnObjectsActionsFollowTheActionSeparatorInBothMenusAndRunOnTheirObject) {
  // Constructed before the menus open and for the Table class only. The view walked to first
  // therefore has no actions, while the tables do.
  TCountingAction* action = new TCountingAction("Table", "&Analyze");
  Walk(window_, {"LITE", "Views", "big_customer"});
  OpenObjectMenu();
  OpenPopupMenu();
  // A view has no actions: both separators stay hidden.
  EXPECT_FALSE(Find("MActions")->isVisible());
  EXPECT_FALSE(Find("PMActions")->isVisible());
  Walk(window_, {"LITE", "Tables", "orders"});
  OpenObjectMenu();
  OpenPopupMenu();
  EXPECT_TRUE(Find("MActions")->isVisible());
  EXPECT_TRUE(Find("PMActions")->isVisible());
  QList<QAction*> items = Find<QMenu>("MObject")->actions();
  // The action's item is expected right after the MActions separator and right before MExitBreak.
  qsizetype at = items.indexOf(Find("MActions"));
  ASSERT_LT(at + 2, items.size());
  QAction* item = items[at + 1];
  EXPECT_EQ(item->text(), "&Analyze");
  EXPECT_EQ(item->property("helpContext").toInt(), 4242);
  EXPECT_EQ(items[at + 2], Find("MExitBreak"));
  EXPECT_TRUE(item->isEnabled());
  // Triggered while orders is shown, so the action runs once, on orders.
  item->trigger();
  EXPECT_EQ(action->runs, std::vector<std::string>{"orders"});
  // An item made for one object runs nothing on another.
  Walk(window_, {"LITE", "Tables", "customer"});
  std::vector<std::string> errors;
  {
    auto answer = AnswerBoxes(errors, QMessageBox::Ok);
    // The item is still the one built while orders was shown. Triggered with customer shown, it
    // reports an error and the action does not run.
    item->trigger();
  }
  EXPECT_EQ(errors, std::vector<std::string>{"Operation not supported"});
  EXPECT_EQ(action->runs.size(), 1u);
  // A table with pending edits offers its actions disabled.
  Shown()->SetObjectText(0, "CREATE TABLE customer (id INTEGER PRIMARY KEY)");
  OpenObjectMenu();
  items = Find<QMenu>("MObject")->actions();
  // The menu is rebuilt when it opens again, so the item after the separator is looked up anew.
  EXPECT_FALSE(items[items.indexOf(Find("MActions")) + 1]->isEnabled());
  Shown()->Cancel();
  // Deleting the action takes it off the menus, so the separator is hidden again the next time the
  // menu opens.
  delete action;
  OpenObjectMenu();
  EXPECT_FALSE(Find("MActions")->isVisible());
}

TEST_F(ObjCommands, ApplyWithALossWarningRunsOnlyAfterYes) {
  struct TCase {
    QMessageBox::StandardButton answer;  // to the warning
    bool saved;                          // the view is made again
  };
  const TCase cases[] = {
      {QMessageBox::No, false}, {QMessageBox::Cancel, false}, {QMessageBox::Yes, true}};
  // With confirmations off, the only box left is the loss warning, so each case's answer goes to
  // it.
  window_->SetShowConfirms(false);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.answer);
    Walk(window_, {"LITE", "Views", "big_customer"});
    TExploreObject* view = Shown();
    // The new definition drops the name column, so saving requires re-creating the view. A saved
    // view then has one column where the old one had two.
    view->SetObjectText(0, "CREATE VIEW big_customer AS SELECT id FROM customer WHERE id > 1");
    std::vector<std::string> warnings;
    auto answer = AnswerModals([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        warnings.push_back(box->text().toStdString());
        // A name is never read as markup.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->button(c.answer)->click();
      }
    });
    Press(QKeyCombination(Qt::CTRL, Qt::Key_A));
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "View big_customer must be re-created to save your edits. Do you "
                            "want to save?"}));
    TExploreObject* now = root_->Find("/Databases/LITE/Views/big_customer");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->State() == esOld, c.saved);
    TQueryScript query;
    query.SetDatabaseName("LITE");
    query.SQL().SetText("SELECT count(*) AS n FROM pragma_table_info('big_customer')");
    query.Open();
    EXPECT_EQ(query.FieldByName("n")->AsInteger(), c.saved ? 1 : 2);
    query.Close();
    // A refused edit is cancelled so that the next case starts from the original view.
    if (!c.saved) now->Cancel();
  }
}

TEST_F(ObjCommands, AWarningAnsweredNoSkipsThatObjectAndCancelStopsTheWholeApply) {
  struct TCase {
    std::vector<QMessageBox::StandardButton> answers;  // to the warnings, in order
    size_t warnings;                                   // the warnings shown
    bool big_saved;                                    // big_customer is made again
    bool small_saved;                                  // small_customer is made again
  };
  const TCase cases[] = {
      {{QMessageBox::No, QMessageBox::Yes}, 2, false, true},
      {{QMessageBox::Cancel}, 1, false, false},
  };
  // A second view, so that one Apply on the Views node meets two warnings.
  Run("LITE", "CREATE VIEW small_customer AS SELECT id FROM customer WHERE id < 100");
  window_->SetShowConfirms(false);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.warnings);
    Walk(window_, {"LITE", "Views"});
    TExploreObject* views = Shown();
    TExploreObject* big = views->Children().FindByName("big_customer");
    TExploreObject* small = views->Children().FindByName("small_customer");
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    big->SetObjectText(0, "CREATE VIEW big_customer AS SELECT id FROM customer WHERE id > 1");
    small->SetObjectText(0, "CREATE VIEW small_customer AS SELECT id FROM customer WHERE id < 9");
    size_t shown = 0;
    auto answer = AnswerModals([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // Any answer beyond the listed ones defaults to Cancel.
        QMessageBox::StandardButton button =
            shown < c.answers.size() ? c.answers[shown] : QMessageBox::Cancel;
        ++shown;
        box->button(button)->click();
      }
    });
    Press(QKeyCombination(Qt::CTRL, Qt::Key_A));
    // In the first case, No skips big_customer and Yes saves small_customer. In the second, Cancel
    // on the first warning stops before small_customer is asked about.
    EXPECT_EQ(shown, c.warnings);
    EXPECT_EQ(big->State() == esOld, c.big_saved);
    EXPECT_EQ(small->State() == esOld, c.small_saved);
    for (TExploreObject* view : {big, small}) {
      if (view->State() != esOld) view->Cancel();
    }
    // When small_customer was saved, its original definition is restored in the database and the
    // node refreshed, so the next case meets the same two views.
    if (c.small_saved) {
      Run("LITE",
          "DROP VIEW small_customer\n---\n"
          "CREATE VIEW small_customer AS SELECT id FROM customer WHERE id < 100");
      views->Refresh();
    }
  }
}

TEST_F(ObjCommands, DeleteDiscardsANameBeingTypedAndSaveAsStoresItFirst) {
  struct TCase {
    const char* command;  // the item chosen while the name is edited
    bool stored;          // the typed name was stored
  };
  const TCase cases[] = {{"MDelete", false}, {"MSaveAs", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.command);
    Walk(window_, {"LITE", "Tables", "customer"});
    TExploreObject* table = Shown();
    // F2 opens the name editor, and the typed name is still uncommitted in it when the menu item
    // is chosen.
    Press(QKeyCombination(Qt::Key_F2));
    // QPointer turns null once the editor is destroyed, which the check after the command relies
    // on.
    QPointer<QLineEdit> editor = Tree(window_)->findChild<QLineEdit*>();
    ASSERT_FALSE(editor.isNull());
    editor->setText("clients");
    OpenObjectMenu();
    ASSERT_TRUE(Find(c.command)->isEnabled());
    std::string offered;
    // The Save As dialog is cancelled after its offered name is read, so no copy is made.
    auto answer = AnswerModals([&](QWidget* modal) {
      if (modal->objectName() != "SaveAsForm") return;
      offered = modal->findChild<QLineEdit*>("SaveName")->text().toStdString();
      modal->findChild<QPushButton*>("CancelBtn")->click();
    });
    Find(c.command)->trigger();
    // Runs the pending deleteLater calls, so an editor closed during the command is gone before
    // the check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
    if (c.stored) {
      EXPECT_EQ(table->Name(), "clients");
      EXPECT_EQ(offered, "clients");
    } else {
      EXPECT_EQ(table->Name(), "customer");
      EXPECT_EQ(table->State(), esDeleted);
    }
    // Cancel clears either the delete mark or the stored name, so both cases end with customer.
    table->Cancel();
    EXPECT_EQ(table->Name(), "customer");
  }
}

TEST_F(ObjCommands, RenamingInTheListKeepsTheListTheActiveView) {
  Walk(window_, {"LITE", "Tables"});
  auto* list = Find<QTreeWidget>("SummaryView");
  // The Tables node shows its summary list on the first page.
  ASSERT_EQ(window_->findChild<QTabWidget*>("InfoPages")->currentWidget()->objectName(),
            "TabSummary");
  list->setFocus();
  // Selecting the second row, orders, in the list makes it the active object.
  list->setCurrentItem(list->topLevelItem(1));
  QApplication::processEvents();
  TExploreObject* orders = window_->GetActiveObj();
  ASSERT_EQ(orders->Name(), "orders");
  // With the list focused, F2 edits in the list rather than the tree. The editor takes the focus,
  // and the active object stays orders.
  Press(QKeyCombination(Qt::Key_F2));
  auto* editor = list->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), editor);
  EXPECT_EQ(window_->GetActiveObj(), orders);
  editor->setText("sales");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(orders->Name(), "sales");
  orders->Cancel();
}

TEST_F(ObjCommands, ImportFromDatabaseRunsTheRootsImportActionWithoutAnObject) {
  std::vector<std::string> errors;
  {
    auto answer = AnswerBoxes(errors, QMessageBox::Ok);
    // With no import action registered, the item reports that the object does not exist.
    Find("MDRImportDb")->trigger();
  }
  EXPECT_EQ(errors, std::vector<std::string>{"Object Import to Dictionary does not exist"});
  // An empty object class makes this the root's action. It runs with no node, which the counting
  // action records as "(none)".
  auto* action = new TCountingAction("", "Import to Dictionary");
  Find("MDRImportDb")->trigger();
  EXPECT_EQ(action->runs, std::vector<std::string>{"(none)"});
  delete action;
  // Without installed help pages, Contents says so in the status line.
  Find("MContents")->trigger();
  EXPECT_EQ(Find<QStatusBar>("StatusBar")->currentMessage(), "No help is installed");
}

TEST_F(ObjCommands, F12AlternatesTheFocusBetweenTheTreeAndThePage) {
  Walk(window_, {"LITE", "Tables", "customer"});
  auto* pages = Find<QTabWidget>("InfoPages");
  // Each F12 moves the focus to the other side, tree or page, starting from the tree where the
  // walk leaves it.
  Press(QKeyCombination(Qt::Key_F12));
  EXPECT_TRUE(pages->isAncestorOf(QApplication::focusWidget()));
  Press(QKeyCombination(Qt::Key_F12));
  EXPECT_EQ(QApplication::focusWidget(), Tree(window_));
  Press(QKeyCombination(Qt::Key_F12));
  EXPECT_TRUE(pages->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(ObjCommands, OpenCloseRefreshAndPreviousRunFromTheirItemsAndKeys) {
  QTreeWidgetItem* lite = Walk(window_, {"LITE"});
  TExploreObject* db = Shown();
  // The button and the menu items each switch the database between open and closed.
  bool was_open = db->GetActive();
  QTest::mouseClick(Find<QToolButton>("SBOpen"), Qt::LeftButton);
  EXPECT_EQ(db->GetActive(), !was_open);
  EXPECT_EQ(Find<QToolButton>("SBOpen")->isChecked(), !was_open);
  OpenObjectMenu();
  // The item now enabled is the one that reverses the button's toggle.
  QAction* item = Find(was_open ? "MOpen" : "MClose");
  EXPECT_TRUE(item->isEnabled());
  EXPECT_FALSE(Find(was_open ? "MClose" : "MOpen")->isEnabled());
  item->trigger();
  EXPECT_EQ(db->GetActive(), was_open);
  EXPECT_EQ(Find<QToolButton>("SBOpen")->isChecked(), was_open);
  EXPECT_EQ(window_->GetActiveObj(), db);
  // Refresh keeps an expanded node expanded, with its children loaded again.
  Walk(window_, {"LITE", "Tables"});
  Walk(window_, {"LITE"});
  // After walking into Tables and back, LITE is expanded so that Refresh has an expanded node to
  // keep.
  lite->setExpanded(true);
  Press(QKeyCombination(Qt::CTRL, Qt::Key_R));
  EXPECT_TRUE(TDbExplorerForm::EOToNode(db)->isExpanded());
  EXPECT_EQ(ChildTexts(TDbExplorerForm::EOToNode(db)),
            (std::vector<std::string>{"Tables", "Views"}));
  // Refresh All selects the tree's first node and refreshes everything.
  Find("MRefreshAll")->trigger();
  EXPECT_EQ(Tree(window_)->currentItem(), Tree(window_)->topLevelItem(0));
  // After Refresh All, LITE is still listed under the first node.
  EXPECT_NE(ChildNode(Tree(window_)->topLevelItem(0), "LITE"), nullptr);
  // Previous goes back to the object shown before.
  Walk(window_, {"LITE", "Tables", "customer"});
  Walk(window_, {"LITE", "Tables", "orders"});
  // Ctrl+P returns to customer, the object shown before orders.
  Press(QKeyCombination(Qt::CTRL, Qt::Key_P));
  EXPECT_EQ(Shown()->Name(), "customer");
}

TEST_F(ObjCommands, TheAboutBoxNamesTheWindowAndTextRunsTheHostsEditor) {
  std::string caption;
  std::string product;
  // Only the About dialog is handled; its title and product label are read before OK closes it.
  auto answer = AnswerModals([&](QWidget* modal) {
    if (modal->objectName() != "AboutDbExplorer") return;
    caption = modal->windowTitle().toStdString();
    product = modal->findChild<QLabel*>("ProductName")->text().toStdString();
    modal->findChild<QPushButton*>("OKBtn")->click();
  });
  Find("MAbout")->trigger();
  EXPECT_EQ(caption, "About " + window_->windowTitle().toStdString());
  EXPECT_EQ(product, window_->windowTitle().toStdString());
  Walk(window_, {"LITE", "Tables", "customer"});
  std::vector<std::string> edited;
  // The callback records the name of each object the window passes to it.
  window_->SetOnEdit([&](TExploreObject* sender) { edited.push_back(sender->Name()); });
  EXPECT_FALSE(Find("MAbout")->isVisible());
  // The Text item's handler passes the shown table, customer, to the callback.
  window_->MTextClick();
  EXPECT_EQ(edited, std::vector<std::string>{"customer"});
}

}  // namespace
