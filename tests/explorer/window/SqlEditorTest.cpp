// The SQL editor of the Enter SQL page on the offscreen platform: the colours of each dialect's
// keywords, strings, quoted names, numbers and comments (also across lines), the bracket marks,
// the line-number margin, and the completion of table and column names of a real SQLite
// database's tree, typed through the window as a user types.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QTest>
#include <QTextBlock>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "explorer/window/Sqlhighlight.h"
#include "platform/StringList.h"
#include "tests/explorer/window/DatabaseWindow.h"

namespace {

// A piece of a snippet and the token it must be coloured as: 'K' keyword, 'S' string, 'I' quoted
// identifier, 'N' number, 'C' comment, '.' plain.
using TPiece = std::pair<std::string, char>;

char LetterOf(TSqlToken token) {
  switch (token) {
    case stKeyword:
      return 'K';
    case stString:
      return 'S';
    case stIdentifier:
      return 'I';
    case stNumber:
      return 'N';
    case stComment:
      return 'C';
    case stNone:
      break;
  }
  return '.';
}

// The letters of the text's characters as the editor coloured them, lines joined by '\n'.
std::string Marks(const TSqlEditor& editor) {
  std::string marks;
  for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
    if (block != editor.document()->begin()) marks += '\n';
    for (int i = 0; i < block.length() - 1; ++i) {
      marks += LetterOf(TSqlHighlighter::TokenAt(block, i));
    }
  }
  return marks;
}

struct THighlightCase {
  TSqlDialect dialect;
  std::vector<TPiece> pieces;
};

class SqlEditor : public ::testing::Test {
 protected:
  void SetUp() override { RequireApplication(); }
};

TEST_F(SqlEditor, EachDialectColoursKeywordsStringsQuotedNamesNumbersAndComments) {
  const THighlightCase cases[] = {
      {sdGeneric,
       {{"SELECT", 'K'},
        {" name ", '.'},
        {"FROM", 'K'},
        {" ", '.'},
        {"\"Order\"", 'I'},
        {" ", '.'},
        {"where", 'K'},
        {" id = ", '.'},
        {"42", 'N'},
        {" ", '.'},
        {"-- a note", 'C'}}},
      // Keywords inside names and names with digits are plain.
      {sdGeneric,
       {{"select", 'K'}, {" selected, from_date, t1 ", '.'}, {"FROM", 'K'}, {" t", '.'}}},
      {sdGeneric,
       {{"3.14", 'N'},
        {" + ", '.'},
        {"1e10", 'N'},
        {" - ", '.'},
        {".5", 'N'},
        {" ", '.'},
        {"'it''s'", 'S'}}},
      // A block comment and a string that span lines colour every line they cover.
      {sdSQLite,
       {{"SELECT", 'K'},
        {" ", '.'},
        {"1", 'N'},
        {" ", '.'},
        {"/* one\ntwo\nthree */", 'C'},
        {" ", '.'},
        {"FROM", 'K'},
        {" t\n", '.'},
        {"WHERE", 'K'},
        {" a = ", '.'},
        {"'two\nlines'", 'S'},
        {" ", '.'},
        {"AND", 'K'},
        {" b", '.'}}},
      {sdSQLite,
       {{"PRAGMA", 'K'},
        {" ", '.'},
        {"[order]", 'I'},
        {" ", '.'},
        {"`x`", 'I'},
        {" ilike ", '.'},
        {"0x1F", 'N'},
        {" ", '.'},
        {"X'00'", 'S'}}},
      // A dollar-quoted body is one string over its lines, whatever it holds.
      {sdPostgreSQL,
       {{"CREATE", 'K'},
        {" ", '.'},
        {"FUNCTION", 'K'},
        {" f() ", '.'},
        {"RETURNS", 'K'},
        {" ", '.'},
        {"int", 'K'},
        {" ", '.'},
        {"AS", 'K'},
        {" ", '.'},
        {"$body$\nSELECT 'x' -- no comment\n/* nor this\n$body$", 'S'},
        {" ", '.'},
        {"LANGUAGE", 'K'},
        {" sql", '.'}}},
      {sdPostgreSQL,
       {{"SELECT", 'K'},
        {" ", '.'},
        {"$$a $x$ b$$", 'S'},
        {", $1, ", '.'},
        {"E'a\\'b'", 'S'},
        {" ", '.'},
        {"ILIKE", 'K'},
        {" ", '.'},
        {"/* a /* b */ c */", 'C'},
        {" a$b", '.'}}},
      {sdFirebird,
       {{"RECREATE", 'K'},
        {" ", '.'},
        {"TABLE", 'K'},
        {" RDB$RELATIONS ", '.'},
        {"SUSPEND", 'K'},
        {" ", '.'},
        {"/* a /* b */", 'C'},
        {" c */ ilike", '.'}}},
      {sdGeneric, {{"RECREATE PRAGMA ILIKE $1", '.'}}},
  };
  TSqlEditor editor;
  for (const THighlightCase& c : cases) {
    std::string text;
    std::string marks;
    for (const auto& [piece, letter] : c.pieces) {
      text += piece;
      for (char ch : piece) marks += ch == '\n' ? '\n' : letter;
    }
    editor.setPlainText("");
    editor.SetDialect(c.dialect);
    editor.setPlainText(QString::fromStdString(text));
    EXPECT_EQ(Marks(editor), marks) << text;
  }
}

TEST_F(SqlEditor, ChangingTheDialectColoursTheTextAnew) {
  TSqlEditor editor;
  editor.SetDialect(sdSQLite);
  editor.setPlainText("ILIKE PRAGMA");
  EXPECT_EQ(Marks(editor), "......KKKKKK");
  editor.SetDialect(sdPostgreSQL);
  EXPECT_EQ(Marks(editor), "KKKKK.......");
}

TEST_F(SqlEditor, ClosingACommentRecoloursTheLinesAfterIt) {
  TSqlEditor editor;
  editor.setPlainText("/* open\nSELECT 1\nFROM t");
  EXPECT_EQ(Marks(editor), "CCCCCCC\nCCCCCCCC\nCCCCCC");
  QTextCursor cursor(editor.document());
  cursor.movePosition(QTextCursor::EndOfBlock);
  cursor.insertText(" */");
  EXPECT_EQ(Marks(editor), "CCCCCCCCCC\nKKKKKK.N\nKKKK..");
}

TEST_F(SqlEditor, TheDriverPicksTheDialect) {
  const std::pair<const char*, TSqlDialect> cases[] = {
      {"SQLITE", sdSQLite},
      {"POSTGRESQL", sdPostgreSQL},
      {"RAVELSQL", sdFirebird},
      {"SQLite3 ODBC Driver", sdSQLite},
      {"PostgreSQL Unicode", sdPostgreSQL},
      {"Firebird", sdFirebird},
      {"STANDARD", sdGeneric},
      {"MSACCESS", sdGeneric},
      {"ORACLE", sdGeneric},
  };
  for (const auto& [driver, dialect] : cases) {
    EXPECT_EQ(SqlDialectOfDriver(driver), dialect) << driver;
  }
}

TEST_F(SqlEditor, NamesAreQuotedWhereTheDialectWouldReadThemOtherwise) {
  struct TCase {
    TSqlDialect dialect;
    const char* name;
    const char* written;
  };
  const TCase cases[] = {
      {sdSQLite, "item", "item"},
      {sdSQLite, "Item", "Item"},
      {sdSQLite, "order lines", "\"order lines\""},
      {sdSQLite, "group", "\"group\""},
      {sdSQLite, "say\"hi", "\"say\"\"hi\""},
      {sdSQLite, "2nd", "\"2nd\""},
      {sdPostgreSQL, "orders", "orders"},
      {sdPostgreSQL, "Orders", "\"Orders\""},
      {sdFirebird, "ORDERS", "ORDERS"},
      {sdFirebird, "RDB$RELATIONS", "RDB$RELATIONS"},
      {sdFirebird, "orders", "\"orders\""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(QuoteSqlIdentifier(c.dialect, c.name).toStdString(), c.written) << c.name;
  }
}

struct TBracketCase {
  TSqlDialect dialect;
  std::string text;
  int cursor;              // where the cursor stands
  std::vector<int> marks;  // the places marked, in order
  bool matched;            // whether the marks are a matching pair
};

// The places the editor marks and whether they have the colour of a matching pair.
std::pair<std::vector<int>, bool> BracketMarks(const TSqlEditor& editor) {
  std::vector<int> places;
  bool matched = true;
  for (const QTextEdit::ExtraSelection& mark : editor.extraSelections()) {
    EXPECT_EQ(mark.cursor.selectionEnd() - mark.cursor.selectionStart(), 1);
    places.push_back(mark.cursor.selectionStart());
    if (mark.format.background().color() != TSqlEditor::kMatchColor) matched = false;
  }
  return {places, matched};
}

TEST_F(SqlEditor, TheBracketAtTheCursorAndItsPartnerAreMarked) {
  const TBracketCase cases[] = {
      // The bracket after the cursor, then the one before it.
      {sdGeneric, "SELECT (a + (b))", 7, {7, 15}, true},
      {sdGeneric, "SELECT (a + (b))", 16, {7, 15}, true},
      {sdGeneric, "SELECT (a + (b))", 13, {12, 14}, true},
      {sdGeneric, "SELECT (a + (b))", 9, {}, true},
      // Across lines, past brackets in strings and comments.
      {sdGeneric, "(\n  ')'\n)", 0, {0, 8}, true},
      {sdGeneric, "(\n  ')'\n)", 9, {0, 8}, true},
      {sdSQLite, "f( /* ) */ )", 1, {1, 11}, true},
      {sdGeneric, "count(x -- )\n)", 14, {5, 13}, true},
      // No partner.
      {sdGeneric, "((a)", 0, {0}, false},
      {sdGeneric, "a)", 2, {1}, false},
      // Not a bracket: inside a string; square brackets quote a name in SQLite.
      {sdGeneric, "'('", 1, {}, true},
      {sdPostgreSQL, "a[1]", 1, {1, 3}, true},
      {sdSQLite, "[a]", 0, {}, true},
  };
  TSqlEditor editor;
  for (const TBracketCase& c : cases) {
    editor.SetDialect(c.dialect);
    editor.setPlainText(QString::fromStdString(c.text));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(c.cursor);
    editor.setTextCursor(cursor);
    auto [places, matched] = BracketMarks(editor);
    EXPECT_EQ(places, c.marks) << c.text << " at " << c.cursor;
    EXPECT_EQ(matched, c.matched) << c.text << " at " << c.cursor;
  }
}

TEST_F(SqlEditor, TypingABracketMarksItsPartner) {
  TSqlEditor editor;
  ShowActive(&editor);
  editor.setFocus();
  QTest::keyClicks(&editor, "f(a");
  EXPECT_EQ(BracketMarks(editor).first, std::vector<int>{});
  QTest::keyClicks(&editor, ")");
  EXPECT_EQ(BracketMarks(editor), std::make_pair(std::vector<int>{1, 3}, true));
}

// Where the text starts, counted from the margin's left edge.
int TextLeft(const TSqlEditor& editor) {
  return editor.viewport()->x() - editor.LineNumberArea()->x();
}

TEST_F(SqlEditor, TheLineNumberMarginGrowsWithTheNumberOfLines) {
  TSqlEditor editor;
  editor.resize(400, 300);
  ShowActive(&editor);
  auto lines = [&](int count) {
    QStringList text;
    for (int i = 0; i < count; ++i) text << QString("SELECT %1").arg(i);
    editor.setPlainText(text.join('\n'));
    EXPECT_EQ(TextLeft(editor), editor.LineNumberAreaWidth()) << count;
    EXPECT_EQ(editor.LineNumberArea()->width(), editor.LineNumberAreaWidth()) << count;
    return editor.LineNumberAreaWidth();
  };
  int one = lines(1);
  EXPECT_GT(one, 0);
  EXPECT_EQ(lines(9), one);
  int ten = lines(10);
  EXPECT_GT(ten, one);
  EXPECT_EQ(lines(99), ten);
  EXPECT_GT(lines(100), ten);
  EXPECT_EQ(lines(3), one);
  // Typing the tenth line widens the margin too.
  lines(9);
  editor.moveCursor(QTextCursor::End);
  editor.setFocus();
  QTest::keyClick(&editor, Qt::Key_Return);
  EXPECT_EQ(editor.LineNumberAreaWidth(), ten);
  EXPECT_EQ(TextLeft(editor), ten);
  // A larger font widens it as well.
  QFont font = editor.font();
  font.setPointSize(font.pointSize() * 3);
  editor.setFont(font);
  EXPECT_GT(editor.LineNumberAreaWidth(), ten);
  EXPECT_EQ(TextLeft(editor), editor.LineNumberAreaWidth());
}

// The completion of names on the Enter SQL page of a window over the LITE database, with keys
// typed into the window as the window system delivers them (to the popup while it is open).
class SqlEditorCompletion : public DatabaseWindowTest {
 protected:
  void SetUp() override {
    DatabaseWindowTest::SetUp();
    Run("LITE",
        "CREATE TABLE customer_orders (order_id INTEGER, customer TEXT)\n---\n"
        "CREATE TABLE \"Order Lines\" (line INTEGER)\n---\n"
        "CREATE TABLE \"group\" (x INTEGER)\n");
  }

  static void Keys(TDbExplorerForm* window, const std::string& keys) {
    for (char key : keys) QTest::keyClick(window->windowHandle(), key);
  }

  static void Key(TDbExplorerForm* window, Qt::Key key,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), key, modifiers);
  }

  static bool PopupShown(TDbExplorerForm* window) {
    return window->QueryMemo->Completer()->popup()->isVisible();
  }

  // The names the popup offers, in order.
  static std::vector<std::string> Offered(TDbExplorerForm* window) {
    std::vector<std::string> names;
    QAbstractItemModel* model = window->QueryMemo->Completer()->completionModel();
    for (int row = 0; row < model->rowCount(); ++row) {
      names.push_back(model->index(row, 0).data().toString().toStdString());
    }
    return names;
  }

  // Clears the memo and gives it the focus.
  static void StartTyping(TDbExplorerForm* window) {
    window->QueryMemo->clear();
    window->QueryMemo->setFocus();
    QApplication::processEvents();
  }

  // Whether the columns of table `table` are loaded in the tree.
  static bool ColumnsLoaded(TDbExplorerForm* window, const std::string& table) {
    QTreeWidgetItem* tables = ChildNode(Tree(window)->topLevelItem(0), "LITE");
    tables = tables ? ChildNode(tables, "Tables") : nullptr;
    QTreeWidgetItem* node = tables ? ChildNode(tables, table) : nullptr;
    TExploreObject* object = node ? TDbExplorerForm::NodeToEO(node) : nullptr;
    if (!object || !object->ChildrenLoaded()) return false;
    for (TExploreObject* child : object->Children().Items()) {
      if (child->Name() == "Columns") return child->ChildrenLoaded();
    }
    return false;
  }
};

TEST_F(SqlEditorCompletion, ThePageColoursTheSqlOfItsDatabasesDialect) {
  TDbExplorerForm* window = OpenSqlPage();
  EXPECT_EQ(window->QueryMemo->Dialect(), sdSQLite);
  Type(window, "PRAGMA table_info(item)");
  EXPECT_EQ(Marks(*window->QueryMemo), "KKKKKK.................");
}

TEST_F(SqlEditorCompletion, SelectingAnotherKindOfDatabaseColoursTheTextInItsDialect) {
  AddServerAlias("PG");

  TDbExplorerForm* window = OpenSqlPage();
  Type(window, "SELECT 'a' ILIKE 'A', $1");
  const std::string sqlite = "KKKKKK.SSS.......SSS....";
  const std::string postgresql = "KKKKKK.SSS.KKKKK.SSS....";
  EXPECT_EQ(Marks(*window->QueryMemo), sqlite);
  Walk(window, {"PG", "Schemas"});
  window->InfoPages->setCurrentWidget(window->TabSQL);
  QApplication::processEvents();
  EXPECT_EQ(window->QueryMemo->Dialect(), sdPostgreSQL);
  EXPECT_EQ(Marks(*window->QueryMemo), postgresql);
  Walk(window, {"LITE", "Tables"});
  window->InfoPages->setCurrentWidget(window->TabSQL);
  QApplication::processEvents();
  EXPECT_EQ(window->QueryMemo->Dialect(), sdSQLite);
  EXPECT_EQ(Marks(*window->QueryMemo), sqlite);
}

TEST_F(SqlEditorCompletion, TypingAFewLettersOffersTheTablesAndEnterInsertsTheChosenOne) {
  TDbExplorerForm* window = OpenSqlPage();
  StartTyping(window);
  Keys(window, "select * from cu");
  EXPECT_FALSE(PopupShown(window));
  Keys(window, "s");
  ASSERT_TRUE(PopupShown(window));
  EXPECT_EQ(Offered(window), (std::vector<std::string>{"customer_orders"}));
  Key(window, Qt::Key_Return);
  EXPECT_FALSE(PopupShown(window));
  EXPECT_EQ(MemoText(window), "select * from customer_orders");
  // The insertion is one step of the memo's undo.
  window->QueryMemo->undo();
  EXPECT_EQ(MemoText(window), "select * from cus");
}

TEST_F(SqlEditorCompletion, NamesThatNeedQuotesAreInsertedQuoted) {
  TDbExplorerForm* window = OpenSqlPage();
  const std::pair<const char*, const char*> cases[] = {
      {"select * from ord", "select * from \"Order Lines\""},
      {"select * from \"ord", "select * from \"Order Lines\""},
      {"select * from gro", "select * from \"group\""},
  };
  for (const auto& [typed, inserted] : cases) {
    StartTyping(window);
    Keys(window, typed);
    ASSERT_TRUE(PopupShown(window)) << typed;
    Key(window, Qt::Key_Tab);
    EXPECT_EQ(MemoText(window), inserted);
  }
}

TEST_F(SqlEditorCompletion, CtrlSpaceOffersTheNamesOfTheWordBeforeTheCursorEscapeKeepsTheText) {
  TDbExplorerForm* window = OpenSqlPage();
  StartTyping(window);
  Keys(window, "select * from i");
  EXPECT_FALSE(PopupShown(window));
  Key(window, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(PopupShown(window));
  EXPECT_EQ(Offered(window), (std::vector<std::string>{"item"}));
  Key(window, Qt::Key_Escape);
  EXPECT_FALSE(PopupShown(window));
  EXPECT_EQ(MemoText(window), "select * from i");
  // With no word before the cursor every name is offered; Down chooses the second.
  Keys(window, " ");
  Key(window, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(PopupShown(window));
  EXPECT_EQ(Offered(window),
            (std::vector<std::string>{"customer_orders", "group", "item", "Order Lines"}));
  Key(window, Qt::Key_Down);
  Key(window, Qt::Key_Return);
  EXPECT_EQ(MemoText(window), "select * from i \"group\"");
}

TEST_F(SqlEditorCompletion, ColumnsAreOfferedOnceTheTreeHasLoadedThemAndNotLoadedForIt) {
  TDbExplorerForm* window = OpenSqlPage();
  StartTyping(window);
  // Only table names until the tree has loaded the columns; completing loads none.
  Keys(window, "select order_");
  EXPECT_FALSE(PopupShown(window));
  EXPECT_FALSE(ColumnsLoaded(window, "customer_orders"));

  Walk(window, {"LITE", "Tables", "customer_orders", "Columns", "customer"});
  ASSERT_TRUE(ColumnsLoaded(window, "customer_orders"));
  window->InfoPages->setCurrentWidget(window->TabSQL);
  StartTyping(window);
  Keys(window, "select cust");
  ASSERT_TRUE(PopupShown(window));
  EXPECT_EQ(Offered(window), (std::vector<std::string>{"customer", "customer_orders"}));
  Key(window, Qt::Key_Return);
  Keys(window, " from customer_orders where ord");
  ASSERT_TRUE(PopupShown(window));
  EXPECT_EQ(Offered(window), (std::vector<std::string>{"Order Lines", "order_id"}));
  Key(window, Qt::Key_Down);
  Key(window, Qt::Key_Return);
  EXPECT_EQ(MemoText(window), "select customer from customer_orders where order_id");
  EXPECT_FALSE(ColumnsLoaded(window, "item"));
}

}  // namespace
