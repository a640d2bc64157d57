// The Enter SQL page over a real SQLite database on the offscreen platform: running statements and
// scripts, the history of the texts run, query files (and the files refused), the query options
// dialog, the options kept across a restart, and the page's shortcuts.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "explorer/window/Datagrid.h"
#include "explorer/window/Qoptions.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "tests/explorer/window/DatabaseWindow.h"

namespace {

// Settings key that the restart test gives FormStateKey(), so the options and splitter height it
// stores are read back from this key with TRegIniFile.
constexpr char kStateKey[] = "Software\\Kavelon\\SqlPageTest";
// The empty list an Execute result is compared with when a run must show no message box at all.
const std::vector<std::string> kNoBoxes;

// Builds on DatabaseWindowTest, whose LITE database holds an item table of three rows: the row
// counts below (3, then 5 after two inserts) start from that.
class SqlPage : public DatabaseWindowTest {
 protected:
  // Reads what the page last posted on the status bar, such as "Execution complete" or "2 rows
  // were affected"; after a failed run it is the empty string.
  static std::string Status(TDbExplorerForm* window) {
    return window->StatusBar->currentMessage().toStdString();
  }

  // Runs `text` as the page's Execute does; the texts of the message boxes it shows.
  static std::vector<std::string> Execute(TDbExplorerForm* window, const std::string& text) {
    Type(window, text);
    // The action is triggered directly, so no button has to be shown or focused; MessagesOf
    // collects any boxes the run raises.
    return MessagesOf([&] { window->PMQExecute->trigger(); });
  }

  static void WriteBytes(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the bytes as given: no newline translation, so CR LF pairs and NUL bytes
    // reach the file unchanged. The temporary stream closes at the end of the statement, so the
    // file is complete before the next line reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

// A dBASE table in a folder under the STANDARD driver: its Summary names each table once, and it
// has a Data page but no Enter SQL page, unlike the SQLite table beside it.
TEST_F(SqlPage, DesktopTablesShowTheirNamesOnceAndNoSqlPage) {
  std::filesystem::create_directories(PathOf("desk"));
  // The system's Python, which has python3-dbf, writes the table.
  std::string make = "/usr/bin/python3 -c \"import dbf; t = dbf.Table('" +
                     PathOf("desk/stock.dbf") +
                     "', 'code C(6)', dbf_type='db3'); t.open(dbf.READ_WRITE); t.close()\"";
  // Stops the test at once if the table could not be written, since every later step needs
  // stock.dbf.
  ASSERT_EQ(std::system(make.c_str()), 0);
  // The alias is added while the configuration mode is the session alone, and all modes are
  // restored right after, so the rest of the test runs under the full set again.
  Session.SetConfigMode({cmSession});
  TStringList params;
  params.Add("PATH=" + PathOf("desk"));
  Session.AddAlias("DESK", "STANDARD", params);
  Session.SetConfigMode(AllConfigModes());
  aliases_.push_back("DESK");
  TDbExplorerForm* window = Open();
  // The Summary of the tables names each once: the first column holds the name.
  Walk(window, {"DESK", "Tables"});
  window->InfoPages->setCurrentWidget(window->TabSummary);
  QApplication::processEvents();
  QTreeWidgetItem* header = window->SummaryView->headerItem();
  // At least two columns must exist, or the loop below checks nothing.
  ASSERT_GT(header->columnCount(), 1);
  EXPECT_EQ(header->text(0), "Name");
  // Only the first column may be headed "Name"; a second column with that header would name each
  // table twice.
  for (int c = 1; c < header->columnCount(); ++c) EXPECT_NE(header->text(c), "Name") << c;
  Walk(window, {"DESK", "Tables", "stock.dbf"});
  // isTabVisible takes an index, so each page is looked up with indexOf first.
  EXPECT_TRUE(window->InfoPages->isTabVisible(window->InfoPages->indexOf(window->TabData)));
  EXPECT_FALSE(window->InfoPages->isTabVisible(window->InfoPages->indexOf(window->TabSQL)));
  Walk(window, {"LITE", "Tables", "item"});
  EXPECT_TRUE(window->InfoPages->isTabVisible(window->InfoPages->indexOf(window->TabSQL)));
  // The Data page's status line counts the table's rows.
  window->InfoPages->setCurrentWidget(window->TabData);
  QApplication::processEvents();
  // The count comes from the three rows the fixture put into item.
  EXPECT_EQ(Status(window), "3 rows in item.");
}

TEST_F(SqlPage, ThePageShowsForAnOpenDatabaseWithTheMemoTheButtonsAndAHiddenGrid) {
  TDbExplorerForm* window = Open();
  // Right after opening, no database object is shown yet, so the Enter SQL tab is hidden.
  EXPECT_FALSE(window->InfoPages->isTabVisible(window->InfoPages->indexOf(window->TabSQL)));
  Walk(window, {"LITE", "Tables", "item"});
  EXPECT_TRUE(window->InfoPages->isTabVisible(window->InfoPages->indexOf(window->TabSQL)));
  window->InfoPages->setCurrentWidget(window->TabSQL);
  QApplication::processEvents();
  EXPECT_EQ(window->DataInfoLine->text(), "Execute SQL queries in database LITE");
  EXPECT_EQ(window->DbQuery()->DatabaseName(), "LITE");
  // Turning to the page moves the focus into the memo.
  EXPECT_EQ(QApplication::focusWidget(), window->QueryMemo);
  EXPECT_FALSE(window->QueryGrid->isVisible());
  // The grid is already bound to DbQuerySource while hidden; a run only shows it.
  EXPECT_EQ(window->QueryGrid->model(), window->DbQuerySource);
  EXPECT_EQ(window->SBQExecQuery->toolTip(), "Execute Query");
  // With an empty history Previous has nowhere to go, while Next stays enabled: Next stores the
  // typed text first, as a history case below shows.
  EXPECT_FALSE(window->SBQPrevQuery->isEnabled());
  EXPECT_TRUE(window->SBQNextQuery->isEnabled());
  EXPECT_EQ(window->QueryMemo->font(), window->GetTextFont());
  window->SetWordWrap(true);
  EXPECT_EQ(window->QueryMemo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // The page's popup menu in its order, separators as empty captions.
  std::vector<std::string> captions;
  // Hidden items are left out but separators are listed even when hidden, so an item shown only by
  // an add-on, such as the filter, is missing from this list.
  for (QAction* item : window->QueryPopupMenu->actions()) {
    if (item->isVisible() || item->isSeparator()) captions.push_back(item->text().toStdString());
  }
  EXPECT_EQ(captions,
            (std::vector<std::string>{"&Undo", "Cu&t", "&Copy", "&Paste", "&Delete", "Se&lect All",
                                      "", "Load from File...", "Save to File...", "", "E&xecute",
                                      "Previous Query", "Next Query", "", "&Begin Transaction",
                                      "Co&mmit Transaction", "&Rollback Transaction", ""}));
  EXPECT_EQ(window->PMQExecute->shortcut(), QKeySequence("Ctrl+E"));
  // The help context number is compared as the page sets it.
  EXPECT_EQ(window->PMQExecute->property("helpContext").toInt(), 2620);
}

TEST_F(SqlPage, AnInsertReportsTheRowsAffectedAndKeepsTheGridHiddenASelectShowsTheGrid) {
  TDbExplorerForm* window = OpenSqlPage();
  EXPECT_EQ(Execute(window, "SELECT id, name FROM item ORDER BY id"), kNoBoxes);
  EXPECT_TRUE(window->QueryGrid->isVisible());
  // DataGrid() returns the query grid while a result is shown and nullptr once a statement with no
  // rows has hidden it.
  EXPECT_EQ(window->DataGrid(), window->QueryGrid);
  EXPECT_EQ(window->DbNavigator->DataSource(), window->DbQuerySource);
  EXPECT_EQ(window->DbQuerySource->columnCount(), 2);
  EXPECT_EQ(window->DbQuerySource->rowCount(), 3);
  // Rows follow ORDER BY id, so row 2, column 1 is the name of the third item.
  EXPECT_EQ(window->DbQuerySource->data(window->DbQuerySource->index(2, 1), Qt::DisplayRole),
            "three");
  EXPECT_EQ(Status(window), "Execution complete");

  EXPECT_EQ(Execute(window, "INSERT INTO item (id, name) VALUES (4, 'four'), (5, 'five')"),
            kNoBoxes);
  // One INSERT with two value lists counts as two affected rows.
  EXPECT_EQ(Status(window), "2 rows were affected");
  EXPECT_FALSE(window->QueryGrid->isVisible());
  EXPECT_EQ(window->DataGrid(), nullptr);
  // FirstValue asks the database directly: 3 fixture rows plus the 2 inserted make 5.
  EXPECT_EQ(FirstValue("LITE", "SELECT count(*) FROM item"), "5");
}

// The script is cut at lines of "---". The first string holds such a line and a ';', and the
// comment holds one too; none of these ends a statement.
TEST_F(SqlPage, AScriptRunsItsStatementsInTurnAndShowsTheRowsOfTheLast) {
  TDbExplorerForm* window = OpenSqlPage();
  // A separator line inside a string or a comment ends no statement; ';' ends none by default.
  EXPECT_EQ(Execute(window,
                    "INSERT INTO item (id, name) VALUES (4, 'a\n---\nb;c')\n---\n"
                    "/* a comment\n---\n*/ UPDATE item SET name = 'x' WHERE id > 2\n---\n"
                    "SELECT count(*) FROM item WHERE name = 'x'"),
            kNoBoxes);
  // The UPDATE hits ids above 2, that is the fixture's id 3 and the new id 4, so the last SELECT
  // counts 2.
  ASSERT_TRUE(window->QueryGrid->isVisible());
  EXPECT_EQ(window->DbQuerySource->data(window->DbQuerySource->index(0, 0), Qt::DisplayRole), "2");
  // Three statements are counted, so none of the separators inside the string or the comment split
  // the script.
  EXPECT_EQ(window->DbQuery()->StatementCount(), 3);
}

TEST_F(SqlPage, AFailingStatementShowsAnErrorBoxAndLeavesTheStatusTextEmpty) {
  TDbExplorerForm* window = OpenSqlPage();
  // A successful SELECT first shows the grid, so each case can check that a failure hides it
  // again.
  Execute(window, "SELECT 1");
  ASSERT_TRUE(window->QueryGrid->isVisible());
  struct TCase {
    std::string script;   // what is run
    std::string message;  // the box's text; empty: any text
  };
  // In the third case the opening quote is character 40 counted from 1: "INSERT INTO item (id,
  // name) VALUES (9, " fills 39 characters.
  const TCase cases[] = {
      {"INSERT INTO item (id, name) VALUES (1, 'again')", ""},
      {"SELECT * FROM no_such_table", ""},
      {"INSERT INTO item (id, name) VALUES (9, 'open string)",
       "A closing ' is missing after character 40"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> boxes = Execute(window, c.script);
    ASSERT_EQ(boxes.size(), 1u) << c.script;
    if (!c.message.empty()) {
      EXPECT_EQ(boxes[0], c.message);
    }
    // Even where the text is not fixed, the box must say something.
    EXPECT_FALSE(boxes[0].empty());
    EXPECT_EQ(Status(window), "") << c.script;
    EXPECT_FALSE(window->QueryGrid->isVisible());
    // The page stays usable.
    EXPECT_EQ(Execute(window, "SELECT 2"), kNoBoxes);
    EXPECT_TRUE(window->QueryGrid->isVisible());
  }
  // Still 3 rows: none of the failing statements added one.
  EXPECT_EQ(FirstValue("LITE", "SELECT count(*) FROM item"), "3");
}

// One step of a history sequence: 'T' types the text, 'R' runs, 'P' Previous, 'N' Next.
struct THistoryStep {
  // 'T', 'R', 'P' or 'N' as described above; the switch in the test ignores any other letter.
  char op;
  // The text typed for 'T'; left empty for the other steps.
  std::string text;
};

struct THistoryCase {
  const char* name;
  std::vector<THistoryStep> steps;
  // The history entries in order, oldest first.
  std::vector<std::string> history;  // expected afterwards
  // The value QueryPosition() must return; it equals the number of entries when the memo stands
  // past the newest one.
  int position;                      // expected afterwards
  std::string memo;                  // expected afterwards
  // Checked against both the menu item and the tool button.
  bool previous;                     // Previous enabled afterwards
};

TEST_F(SqlPage, TheHistoryKeepsTheTextsRunAndSteppedAwayFrom) {
  // Eleven texts are typed and run; the history keeps the last ten, "SELECT 2" to "SELECT 11", at
  // positions 0 to 9. Running leaves the position on the entry just run (9), so the closing
  // Previous lands on 8, "SELECT 10".
  std::vector<THistoryStep> eleven;
  std::vector<std::string> last_ten;
  for (int i = 1; i <= 11; ++i) {
    eleven.push_back({'T', "SELECT " + std::to_string(i)});
    eleven.push_back({'R', ""});
    if (i > 1) last_ten.push_back("SELECT " + std::to_string(i));
  }
  eleven.push_back({'P', ""});
  // For example, in the third case SELECT 1 and SELECT 2 sit at 0 and 1, Next moves to 2 and
  // empties the memo, and Previous then appends the typed SELECT 3 at 2 and shows position 1.
  const THistoryCase cases[] = {
      {"the same text run twice is kept once",
       {{'T', "SELECT 1"}, {'R', ""}, {'R', ""}},
       {"SELECT 1"},
       0,
       "SELECT 1",
       false},
      {"an eleventh text drops the oldest; Previous shows the one before it", eleven, last_ten, 8,
       "SELECT 10", true},
      {"Previous on a new text stores it and shows the newest entry before it",
       {{'T', "SELECT 1"},
        {'R', ""},
        {'T', "SELECT 2"},
        {'R', ""},
        {'N', ""},
        {'T', "SELECT 3"},
        {'P', ""}},
       {"SELECT 1", "SELECT 2", "SELECT 3"},
       1,
       "SELECT 2",
       true},
      {"Next past the newest entry empties the memo",
       {{'T', "SELECT 1"}, {'R', ""}, {'N', ""}},
       {"SELECT 1"},
       1,
       "",
       true},
      {"an entry emptied and Previous removes it",
       {{'T', "SELECT 1"},
        {'R', ""},
        {'T', "SELECT 2"},
        {'R', ""},
        {'T', "SELECT 3"},
        {'R', ""},
        {'P', ""},
        {'T', ""},
        {'P', ""}},
       {"SELECT 1", "SELECT 3"},
       0,
       "SELECT 1",
       false},
      {"an entry left blank and Next removes it",
       {{'T', "SELECT 1"},
        {'R', ""},
        {'T', "SELECT 2"},
        {'R', ""},
        {'P', ""},
        {'T', " \n "},
        {'N', ""}},
       {"SELECT 2"},
       1,
       "",
       true},
      {"with no history Next stores the typed text first",
       {{'T', "SELECT 1"}, {'N', ""}},
       {"SELECT 1"},
       1,
       "",
       true},
      {"stepping away from a changed entry stores the change into it",
       {{'T', "SELECT 1"},
        {'R', ""},
        {'T', "SELECT 2"},
        {'R', ""},
        {'P', ""},
        {'T', "SELECT 11"},
        {'N', ""}},
       {"SELECT 11", "SELECT 2"},
       1,
       "SELECT 2",
       true},
      {"running a changed entry appends it and keeps the entry",
       {{'T', "SELECT 1"},
        {'R', ""},
        {'T', "SELECT 2"},
        {'R', ""},
        {'P', ""},
        {'T', "SELECT 11"},
        {'R', ""}},
       {"SELECT 1", "SELECT 2", "SELECT 11"},
       2,
       "SELECT 11",
       true},
  };
  for (const THistoryCase& c : cases) {
    // Each case opens its own window, so it starts with an empty history; the window is deleted at
    // the end of the case.
    TDbExplorerForm* window = OpenSqlPage();
    EXPECT_FALSE(window->PMQPrevQuery->isEnabled());
    for (const THistoryStep& step : c.steps) {
      switch (step.op) {
        case 'T':
          Type(window, step.text);
          break;
        case 'R':
          EXPECT_TRUE(MessagesOf([&] { window->PMQExecute->trigger(); }).empty()) << c.name;
          break;
        case 'P':
          window->PMQPrevQuery->trigger();
          break;
        case 'N':
          // Next is clicked on its tool button, while Previous uses the menu action, so both ways
          // of stepping are used.
          QTest::mouseClick(window->SBQNextQuery, Qt::LeftButton);
          break;
      }
    }
    EXPECT_EQ(History(window), c.history) << c.name;
    EXPECT_EQ(window->QueryPosition(), c.position) << c.name;
    EXPECT_EQ(MemoText(window), c.memo) << c.name;
    EXPECT_EQ(window->PMQPrevQuery->isEnabled(), c.previous) << c.name;
    EXPECT_EQ(window->SBQPrevQuery->isEnabled(), c.previous) << c.name;
    // Every sequence ends with the memo's document unmodified, whether it ended by running,
    // stepping or emptying.
    EXPECT_FALSE(window->QueryMemo->document()->isModified()) << c.name;
    delete window;
  }
}

TEST_F(SqlPage, AQueryFileLoadsAsANewModifiedTextAndTheMemoSavesToAFile) {
  TDbExplorerForm* window = OpenSqlPage();
  Execute(window, "SELECT 1");
  // Previous after one run puts the page on entry 0, so typing next changes that entry.
  window->PMQPrevQuery->trigger();
  ASSERT_EQ(window->QueryPosition(), 0);
  Type(window, "SELECT 10");
  WriteBytes(PathOf("load.sql"), "SELECT name\r\nFROM item\r\n");
  auto answer = ChooseInFileDialog(PathOf("load.sql"));
  window->PMQLoad->trigger();
  answer = {};
  // The file's CR LF line ends arrive as plain newlines in the memo.
  EXPECT_EQ(MemoText(window), "SELECT name\nFROM item\n");
  // The changed entry was stored before the file came in; the file is a new text.
  EXPECT_EQ(History(window), std::vector<std::string>{"SELECT 10"});
  EXPECT_EQ(window->QueryPosition(), 1);
  EXPECT_TRUE(window->QueryMemo->document()->isModified());
  EXPECT_EQ(window->LoadQueryDialog->windowTitle(), "Load Query");
  EXPECT_EQ(window->LoadQueryDialog->nameFilters(),
            (QStringList{"SQL Files (*.sql)", "All Files (*)"}));

  // Saving writes the lines, adds the default extension and leaves the history alone.
  Type(window, "SELECT 2\nFROM item");
  // The name is chosen without an extension; the file must appear as saved.sql.
  answer = ChooseInFileDialog(PathOf("saved"));
  window->PMQSave->trigger();
  answer = {};
  // The memo holds no final newline, yet the file ends with one.
  EXPECT_EQ(ReadFileBytes(PathOf("saved.sql")), "SELECT 2\nFROM item\n");
  EXPECT_EQ(History(window), std::vector<std::string>{"SELECT 10"});
  EXPECT_EQ(window->SaveQueryDialog->windowTitle(), "Save Query");

  // An existing file is replaced only after the question.
  std::vector<std::string> questions;
  Type(window, "SELECT 3");
  // The questions asked while the dialog is answered are collected here, so the test can count the
  // overwrite question.
  answer = ChooseInFileDialog(PathOf("saved.sql"), &questions);
  window->PMQSave->trigger();
  answer = {};
  EXPECT_EQ(questions.size(), 1u);
  // After the one question the old file holds only the new text.
  EXPECT_EQ(ReadFileBytes(PathOf("saved.sql")), "SELECT 3\n");
}

TEST_F(SqlPage, AFileThatIsNotTextOrTooLargeIsRefusedAndLeavesTheMemoAndTheHistory) {
  TDbExplorerForm* window = OpenSqlPage();
  // Running and then typing leaves entry 0 changed. Unlike a successful load, a refused one does
  // not store that change, so the history keeps "SELECT 1".
  Execute(window, "SELECT 1");
  Type(window, "SELECT 2");
  // A directory given as the file to load.
  std::filesystem::create_directory(PathOf("folder"));
  {
    std::ofstream huge(PathOf("huge.sql"), std::ios::binary);
    // Seeking to the limit and writing one byte makes a file of limit plus one bytes, 16777217
    // according to the message below. Its unwritten bytes read as zeros, yet the refusal names its
    // size, not a NUL byte.
    huge.seekp(TDbExplorerForm::kQueryFileLimit);
    huge.put('x');
  }
  struct TCase {
    std::string name;     // the file
    std::string bytes;    // its content; empty: made above or missing
    std::string message;  // the error
  };
  // The folder prefix that the expected messages put before each file name.
  const std::string path = PathOf("");
  const TCase cases[] = {
      {"nul.sql", std::string("SELECT\0 1", 9),
       "Cannot load " + path + "nul.sql: the file is not text (it holds a NUL byte)"},
      {"latin1.sql", "SELECT 'caf\xe9'",
       "Cannot load " + path + "latin1.sql: the file is not text (it is not valid UTF-8)"},
      {"cut.sql", "SELECT '\xc3",
       "Cannot load " + path + "cut.sql: the file is not text (it is not valid UTF-8)"},
      {"huge.sql", "",
       "Cannot load " + path + "huge.sql: the file has 16777217 bytes, more than the 16777216 " +
           "bytes a query file may have"},
      {"folder", "", ""},
      {"missing.sql", "", ""},
  };
  for (const TCase& c : cases) {
    // Cases with no bytes are not written, so huge.sql stays as made above and nothing is created
    // under the folder or missing names.
    if (!c.bytes.empty()) WriteBytes(PathOf(c.name), c.bytes);
    std::vector<std::string> boxes = MessagesOf([&] {
      // LoadQuery is run inside Guarded, and the test expects each refusal to come out as exactly
      // one box.
      window->Guarded([&] { window->LoadQuery(QString::fromStdString(PathOf(c.name))); });
    });
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(boxes[0], c.message);
    }
    EXPECT_EQ(MemoText(window), "SELECT 2") << c.name;
    EXPECT_TRUE(window->QueryMemo->document()->isModified()) << c.name;
    EXPECT_EQ(History(window), std::vector<std::string>{"SELECT 1"}) << c.name;
    EXPECT_EQ(window->QueryPosition(), 0) << c.name;
  }
  // A text with a byte order mark is text.
  WriteBytes(PathOf("bom.sql"), "\xef\xbb\xbfSELECT 'caf\xc3\xa9'");
  // Called without Guarded, since this file must load: the byte order mark does not appear in the
  // memo.
  window->LoadQuery(QString::fromStdString(PathOf("bom.sql")));
  EXPECT_EQ(window->QueryMemo->toPlainText(), QString::fromUtf8("SELECT 'café'"));
}

// Runs the query options dialog from its menu item; `edit` fills it, then `button` closes it.
// The texts of the message boxes shown meanwhile go to `boxes` when given.
void RunOptions(TDbExplorerForm* window, const std::function<void(TQueryOptionsForm&)>& edit,
                const char* button, std::vector<std::string>* boxes = nullptr) {
  // The modal answer can run more than once if the dialog stays open; edit is applied only the
  // first time, while the button is clicked each time.
  bool edited = false;
  TAnswers answers;
  // boxes may be null, in which case it is passed to AnswerBoxes as null.
  answers.boxes = AnswerBoxes(boxes);
  answers.dialogs = AnswerModals([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<TQueryOptionsForm*>(modal)) {
      if (!edited) {
        edited = true;
        edit(*dialog);
      }
      // The button is found by its object name, so `button` must be "OKBtn", "CancelBtn" or
      // another child's name.
      dialog->findChild<QPushButton*>(button)->click();
    }
  });
  // The dialog opens from the window's action named MQuery; the answers set up above close it.
  window->findChild<QAction*>("MQuery")->trigger();
}

TEST_F(SqlPage, TheQueryOptionsDialogNormalisesTheCharacterFieldsAndStoresTheFieldsOnOk) {
  TDbExplorerForm* window = OpenSqlPage();
  auto* item = window->findChild<QAction*>("MQuery");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isVisible());
  std::vector<std::string> texts;
  RunOptions(
      window,
      [&](TQueryOptionsForm& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Query Options");
        // "#0" is how an empty delimiter or escape shows; the scanner then holds '\0', as the
        // cancel test checks.
        EXPECT_EQ(dialog.StmtDelimitEdit->text(), "#0");
        EXPECT_EQ(dialog.CommentsList->toPlainText(), "--\n/*,*/");
        EXPECT_EQ(dialog.EscapeCharEdit->text(), "#0");
        EXPECT_EQ(dialog.LineDelimitEdit->text(), "---");
        // Each change rewrites the field: # 5 9 is a semicolon, # 9 the tab.
        dialog.StmtDelimitEdit->clear();
        // A code typed after '#' is rewritten: "#59" turns into ";", while "#9" stays written as a
        // code.
        QTest::keyClicks(dialog.StmtDelimitEdit, "#59");
        texts.push_back(dialog.StmtDelimitEdit->text().toStdString());
        dialog.StmtDelimitEdit->clear();
        QTest::keyClicks(dialog.StmtDelimitEdit, "#9");
        texts.push_back(dialog.StmtDelimitEdit->text().toStdString());
        dialog.EscapeCharEdit->clear();
        // Two characters typed into the escape field leave only the last, a backslash.
        QTest::keyClicks(dialog.EscapeCharEdit, "'\\");
        texts.push_back(dialog.EscapeCharEdit->text().toStdString());
        dialog.LineDelimitEdit->setText("GO");
        dialog.EscapeQuoteBox->setChecked(true);
        dialog.LiveQueryBox->setChecked(true);
        // The blank line and the trailing newline give no entries: only "--" and "{,}" are kept.
        dialog.CommentsList->setPlainText("--\n\n{,}\n");
      },
      "OKBtn");
  EXPECT_EQ(texts, (std::vector<std::string>{";", "#9", "\\"}));
  TQueryScript& query = *window->DbQuery();
  EXPECT_TRUE(query.RequestLive());
  EXPECT_EQ(query.Scanner().StmtDelimit, '\t');
  EXPECT_EQ(query.Scanner().Escape, '\\');
  EXPECT_EQ(query.Scanner().LineDelimit, "GO");
  EXPECT_TRUE(query.Scanner().EscapeQuote);
  EXPECT_EQ(query.Scanner().Comments().ToVector(), (std::vector<std::string>{"--", "{,}"}));
  // The next run cuts the script with them.
  query.SetRequestLive(false);
  // Tab now ends statements and "GO" lines cut the script. The ';' in 'x;y' is plain text, the tab
  // after "--" lies inside a comment, and the tab that opens the second line ends the first
  // INSERT; the GO line ends the second. 3 + 2 rows give 5.
  EXPECT_EQ(Execute(window,
                    "INSERT INTO item (id, name) VALUES (4, 'x;y') -- a\tcomment\n"
                    "\tINSERT INTO item (id, name) VALUES (5, 'z')\nGO\n"
                    "SELECT count(*) FROM item"),
            kNoBoxes);
  EXPECT_EQ(window->DbQuerySource->data(window->DbQuerySource->index(0, 0), Qt::DisplayRole), "5");
}

TEST_F(SqlPage, AnInvalidCharacterFieldIsReportedKeptAndCancelChangesNothing) {
  TDbExplorerForm* window = OpenSqlPage();
  TQueryScript& query = *window->DbQuery();
  std::vector<std::string> boxes;
  std::string kept;
  RunOptions(
      window,
      [&](TQueryOptionsForm& dialog) {
        dialog.StmtDelimitEdit->clear();
        // Typing a code that is not a number gives one box, and the field keeps the text as typed.
        QTest::keyClicks(dialog.StmtDelimitEdit, "#x");
        kept = dialog.StmtDelimitEdit->text().toStdString();
        dialog.EscapeCharEdit->setText("#");
        dialog.LineDelimitEdit->setText("GO");
        dialog.EscapeQuoteBox->setChecked(true);
        dialog.LiveQueryBox->setChecked(true);
        dialog.CommentsList->setPlainText("{,}");
      },
      "CancelBtn", &boxes);
  EXPECT_EQ(boxes, std::vector<std::string>{"Stmt delimiter cannot have a value of #x"});
  EXPECT_EQ(kept, "#x");
  EXPECT_FALSE(query.RequestLive());
  EXPECT_EQ(query.Scanner().StmtDelimit, '\0');
  EXPECT_EQ(query.Scanner().Escape, '\0');
  EXPECT_EQ(query.Scanner().LineDelimit, "---");
  EXPECT_FALSE(query.Scanner().EscapeQuote);
  EXPECT_EQ(query.Scanner().Comments().ToVector(), (std::vector<std::string>{"--", "/*,*/"}));

  // OK with a field that names no character keeps the dialog open with the reason.
  boxes.clear();
  int oks = 0;
  TAnswers answers;
  answers.boxes = AnswerBoxes(&boxes);
  answers.dialogs = AnswerModals([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<TQueryOptionsForm*>(modal)) {
      if (oks++ == 0) {
        // An out-of-range code on OK gives a box and leaves the dialog open, so the answer runs a
        // second time and cancels; oks counts both.
        dialog->EscapeCharEdit->setText("#300");
        dialog->OKBtn->click();
      } else {
        dialog->CancelBtn->click();
      }
    }
  });
  window->findChild<QAction*>("MQuery")->trigger();
  EXPECT_EQ(boxes, std::vector<std::string>{"Escape char cannot have a value of #300"});
  EXPECT_EQ(oks, 2);
  EXPECT_EQ(query.Scanner().Escape, '\0');
}

TEST_F(SqlPage, TheQueryOptionsAndThePanelHeightAreKeptAcrossARestart) {
  // Pointing the form's state at this test's key lets the stored options be read back below and
  // taken up by the next window.
  FormStateKey() = kStateKey;
  TDbExplorerForm* window = OpenSqlPage();
  RunOptions(
      window,
      [](TQueryOptionsForm& dialog) {
        dialog.StmtDelimitEdit->setText("/");
        // The escape is given as a code and stored as the character itself, a backslash.
        dialog.EscapeCharEdit->setText("#92");
        dialog.LineDelimitEdit->setText("GO");
        dialog.EscapeQuoteBox->setChecked(true);
        dialog.LiveQueryBox->setChecked(true);
        dialog.CommentsList->setPlainText("--\n/*,*/\n#");
      },
      "OKBtn");
  // A run shows the grid, so both panes of the splitter are there to be sized.
  Execute(window, "SELECT 1");
  ASSERT_TRUE(window->QueryGrid->isVisible());
  window->QuerySplitter->setSizes({120, 200});
  // QSplitter::setSizes does not emit splitterMoved, so the signal is sent here as if the user had
  // dragged the handle.
  emit window->QuerySplitter->splitterMoved(120, 1);
  // The store is read only after the window is deleted, and by then it holds the values.
  delete window;
  TRegIniFile store(kStateKey);
  EXPECT_EQ(store.ReadString("MrqForm", "Mrq.Query.StmtDelimit", ""), "/");
  EXPECT_EQ(store.ReadString("MrqForm", "Mrq.Query.Escape", ""), "\\");
  // The comment pairs are stored joined by ';'.
  EXPECT_EQ(store.ReadString("MrqForm", "Mrq.Query.Comments", ""), "--;/*,*/;#");
  EXPECT_EQ(store.ReadInteger("MrqForm", "Mrq.QuerySplit", 0), 120);

  window = OpenSqlPage();
  TQueryScript& query = *window->DbQuery();
  EXPECT_TRUE(query.RequestLive());
  EXPECT_EQ(query.Scanner().StmtDelimit, '/');
  EXPECT_EQ(query.Scanner().Escape, '\\');
  EXPECT_EQ(query.Scanner().LineDelimit, "GO");
  EXPECT_TRUE(query.Scanner().EscapeQuote);
  EXPECT_EQ(query.Scanner().Comments().ToVector(), (std::vector<std::string>{"--", "/*,*/", "#"}));
  // The grid is shown again by a run before the first pane's height is compared.
  Execute(window, "SELECT 1");
  EXPECT_EQ(window->QuerySplitter->sizes().value(0), 120);
}

TEST_F(SqlPage, ThePagesShortcutsComeBeforeTheWindowsWhileThePageHasTheFocus) {
  TDbExplorerForm* window = OpenSqlPage();
  ASSERT_EQ(QApplication::focusWidget(), window->QueryMemo);
  Type(window, "SELECT 7");
  // Ctrl+E in the memo runs the text: the grid shows and the text enters the history.
  QTest::keyClick(window->QueryMemo, Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(window->QueryGrid->isVisible());
  EXPECT_EQ(History(window), std::vector<std::string>{"SELECT 7"});

  // A window command on Ctrl+S (as the Object menu's Save As) gets the key away from the page.
  QAction* window_save = new QAction(window);
  int window_saves = 0;
  window_save->setShortcut(QKeySequence("Ctrl+S"));
  QObject::connect(window_save, &QAction::triggered, [&] { ++window_saves; });
  window->addAction(window_save);
  auto* tree = window->findChild<QTreeWidget*>("Tree_Databases");
  tree->setFocus();
  // With the tree focused, the window's Ctrl+S fires.
  QTest::keyClick(tree, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(window_saves, 1);

  // Ctrl+N and Ctrl+P step through the history, from the memo and from the grid.
  window->QueryMemo->setFocus();
  // Ctrl+N steps past the only entry and empties the memo.
  QTest::keyClick(window->QueryMemo, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(MemoText(window), "");
  window->QueryGrid->setFocus();
  // Ctrl+P works from the grid too and brings "SELECT 7" back.
  QTest::keyClick(window->QueryGrid, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(MemoText(window), "SELECT 7");

  // On the page Ctrl+S saves the SQL text.
  window->QueryMemo->setFocus();
  auto answer = ChooseInFileDialog(PathOf("keyed.sql"));
  QTest::keyClick(window->QueryMemo, Qt::Key_S, Qt::ControlModifier);
  answer = {};
  EXPECT_EQ(ReadFileBytes(PathOf("keyed.sql")), "SELECT 7\n");
  // The page's save took Ctrl+S, so the window action still counts one.
  EXPECT_EQ(window_saves, 1);
}

TEST_F(SqlPage, TurningToThePageFocusesTheMemoButWalkingTheTreeKeepsTheFocusInTheTree) {
  TDbExplorerForm* window = OpenSqlPage();
  EXPECT_EQ(QApplication::focusWidget(), window->QueryMemo);
  auto* tree = window->findChild<QTreeWidget*>("Tree_Databases");
  tree->setFocus();
  // Down moves the tree to another node: the shown object changes, the SQL page stays current and
  // the focus stays in the tree.
  QTest::keyClick(tree, Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(window->InfoPages->currentWidget(), window->TabSQL);
  EXPECT_NE(window->ShownObject()->Name(), "Tables");
  EXPECT_EQ(QApplication::focusWidget(), tree);
}

TEST_F(SqlPage, TheHotKeyPopsUpThePagesMenuFromThePage) {
  TDbExplorerForm* window = OpenSqlPage();
  // Alt+F10 in the memo opens the page's own menu, not the window's base menu.
  QTest::keyClick(window->QueryMemo, Qt::Key_F10, Qt::AltModifier);
  EXPECT_TRUE(window->QueryPopupMenu->isVisible());
  EXPECT_FALSE(window->BasePopupMenu->isVisible());
  // The menu is hidden again before the test ends.
  window->QueryPopupMenu->hide();
}

TEST_F(SqlPage, ThePopupEnablesTheTransactionItemsByTheButtonsAndTheFilterByAnOpenQuery) {
  TDbExplorerForm* window = OpenSqlPage();
  // The dataset-tool add-on shows the filter item.
  window->PMQFilter->setVisible(true);
  auto popup = [&] {
    // The menu's aboutToShow is emitted by hand, so the items are enabled as for a real popup
    // without showing it.
    emit window->QueryPopupMenu->aboutToShow();
    return std::vector<bool>{window->PMQBeginTran->isEnabled(), window->PMQCommitTran->isEnabled(),
                             window->PMQRollbackTran->isEnabled(), window->PMQFilter->isEnabled()};
  };
  // Before any transaction only Begin is enabled, and with no open query the filter is off.
  EXPECT_EQ(popup(), (std::vector<bool>{true, false, false, false}));
  window->PMQBeginTran->trigger();
  EXPECT_EQ(Execute(window, "SELECT 1"), kNoBoxes);
  // Inside a transaction with a query open, Begin is off and Commit, Rollback and the filter are
  // on.
  EXPECT_EQ(popup(), (std::vector<bool>{false, true, true, true}));
  window->PMQRollbackTran->trigger();
  // After the rollback Begin is on again; the query is still open, so the filter stays enabled.
  EXPECT_EQ(popup(), (std::vector<bool>{true, false, false, true}));
}

}  // namespace
