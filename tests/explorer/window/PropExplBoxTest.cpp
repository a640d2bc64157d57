// The property inspector on the offscreen platform, over the properties of real SQLite schema
// objects: rows and their painting, editing in place, value lists through the drop-down button,
// editors, refused values, read-only rows, the keys of both focus modes, the divider and the
// expansion of rows.
#include "explorer/window/Propexplbox.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "explorer/databases/Dbsql.h"
#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqerror.h"
#include "explorer/model/Mrqroot.h"
#include "tests/explorer/window/OffscreenApp.h"
#include "tests/support/TempFolder.h"
#include "zde/DbiErrors.h"
#include "zde/LongCalls.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

using Strings = std::vector<std::string>;

// The one table every test works on: three columns, so the table's Columns row reads 3, and
// credit, the column with a default, is the one whose properties the column tests show.
constexpr char kSchema[] =
    "CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT NOT NULL, credit NUMERIC DEFAULT 0)";
// Paths below the LITE database node, in the form At hands to the database's Find; kColumn is the
// third column, so its Name row starts as credit and its Type as NUMERIC.
constexpr char kTable[] = "Tables/customer";
constexpr char kColumn[] = "Tables/customer/Columns/credit";

// Definition lines that the tests change, so that the SQLite kinds offer every kind of property:
// an editable integer (Root page), a sorted closed value list (a column's Type), a property that
// applies every keystroke (a column's Name), one with sub-properties (a column's Default) and an
// editable one for the empty value list below (a column's Key position).
const std::pair<const char*, const char*> kDefinitionChanges[] = {
    {"Table:Attrs=name=Name:1:+E,sql=Definition:3:+E",
     "Table:Attrs=name=Name:1:+E,sql=Definition:3:+E,rootpage=Root page:4:+E"},
    {"Column:Attrs=NAME=Name:1:+E,TYPE=Type:1:+N,POSITION=Position:2,NOT_NULL=Not null:2:+N,"
     "DEFAULT_VALUE=Default:2:+N,PK=Key position:2",
     "Column:Attrs=NAME=Name:1:+EA,TYPE=Type:1:+ES:::VM=ColumnTypes,POSITION=Position:2,"
     "NOT_NULL=Not null:2,DEFAULT_VALUE=Default:2:+P,PK=Key position:2:+E"},
    {"Column:EAttrs=Text,Refresh,New,Delete,Rename,Save,Cancel",
     "Column:EAttrs=Text,Refresh,Modify"},
};
// SetUp inserts this line right before the replaced Column EAttrs line; its name matches
// VM=ColumnTypes on the Type attribute, and Closed is why a typed BLOB is stored yet reported. The
// drop-down shows the entries sorted, INTEGER NUMERIC REAL TEXT, while stepping keeps this order.
constexpr char kColumnTypes[] =
    "ColumnTypes:Values=Closed,TEXT=TEXT,NUMERIC=NUMERIC,INTEGER=INTEGER,REAL=REAL";

// The editor dialog of a table's definition, as a configuration editor would register one: each
// run writes a new text, or fails when told to.
class TDefinitionEditor : public TERegisteredEditor {
 public:
  // Registers for the Table kind's sql attribute, the one behind the Definition row, which is why
  // that row gets the dots glyph; the owner passed is null.
  TDefinitionEditor() : TERegisteredEditor(nullptr, "Table", "sql") {}

  // MrqError comes before the count, so a failing run leaves runs and the property untouched;
  // otherwise run n writes a text ending in (nN), e.g. the third run writes CREATE TABLE customer
  // (n3), which lets a test tell the button, Ctrl+Enter and a double click apart.
  void Edit(TEProperty* property) override {
    if (fail) MrqError("The editor failed");
    ++runs;
    property->SetPropertyValue(TVariant("CREATE TABLE customer (n" + std::to_string(runs) + ")"));
  }

  int runs = 0;       // times it wrote a text
  bool fail = false;  // raise instead
};

// A value list without entries, as a configuration value list is when the system has none to
// offer: choosing steps the value instead.
class TEmptyValues : public TERegisteredValues {
 public:
  // Registers for the Column kind's PK attribute, the Key position row, which the changed Column
  // line makes editable.
  TEmptyValues() : TERegisteredValues(nullptr, "Column", "PK") {}

  // Appends 1 to the current text rather than choosing an entry: credit's Key position reads 0, so
  // one press of the button gives 01.
  void Edit(TEProperty* property) override {
    property->SetPropertyValue(TVariant(VToS(property->GetValue()) + "1"));
  }
};

// Each test gets an SQLite file in its own temporary folder behind the alias LITE, the changed
// definition lines, both registered editors, fresh root and database nodes, and a shown, active
// 400 by 300 host holding the box above a line edit that the focus can leave to.
class PropExplBox : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The application must exist before any widget below is made.
    RequireApplication();
    Session.SetConfigFile(PathOf("zde.cfg"));
    // The alias is written in session mode alone and the mode is then set back to all; TearDown
    // deletes it the same way.
    Session.SetConfigMode({cmSession});
    TStringList params;
    params.Add("PATH=" + PathOf("lite.db"));
    params.Add("OPEN MODE=CREATE");
    Session.AddAlias("LITE", "SQLITE", params);
    Session.SetConfigMode(AllConfigModes());
    TQueryScript query;
    query.SetDatabaseName("LITE");
    query.SQL().SetText(kSchema);
    // Open runs the CREATE TABLE; a statement that returns no rows ends in ENoResultSet, so
    // catching it is the normal outcome here.
    try {
      query.Open();
    } catch (const ENoResultSet&) {
    }

    // Saving every line first lets TearDown restore them all, including those a test changes
    // through ChangeDefinition.
    RequiresMDManager().GetStrings(saved_definitions_);
    TStringList lines;
    lines.Assign(saved_definitions_);
    // Each line to replace must be found exactly as written; otherwise ASSERT_GE stops SetUp and
    // names the line.
    for (const auto& [from, to] : kDefinitionChanges) {
      const int index = lines.IndexOf(from);
      ASSERT_GE(index, 0) << from;
      lines.SetStrings(index, to);
    }
    // IndexOf finds the replaced EAttrs line, so the value list goes in just before it.
    lines.Insert(lines.IndexOf(kDefinitionChanges[2].second), kColumnTypes);
    RequiresMDManager().SetStrings(lines);
    editor_ = new TDefinitionEditor;
    values_ = new TEmptyValues;

    // Both are made with no parent and freed through TFreeNode; TearDown releases the list before
    // the root, the reverse of this order.
    root_.reset(TExploreObject::Create<TMrqRoot>(nullptr));
    list_.reset(TExploreObject::Create<TDatabases>(nullptr));

    host_ = std::make_unique<QWidget>();
    host_->resize(400, 300);
    // The box takes the top 250 pixels and after_ the strip below, so both live in the one active
    // window and focus can pass between them.
    box_ = new TPropExplBox(host_.get());
    box_->setObjectName("PropList");
    box_->setGeometry(0, 0, 400, 250);
    after_ = new QLineEdit(host_.get());
    after_->setGeometry(0, 260, 100, 20);
    // Records every property the box reports as selected, in order; the range test clears it
    // before each step.
    box_->OnSelectProperty = [this](TEPropertyDef* property) { selected_.push_back(property); };
    // Focus changes only take effect in an active window.
    ShowActive(host_.get());
  }

  void TearDown() override {
    // The host goes first, deleting the box and its rows before the nodes whose properties those
    // rows point at are freed.
    host_.reset();
    list_.reset();
    root_.reset();
    delete editor_;
    delete values_;
    // The editors are gone by now, so the restored definitions are read with neither registered.
    RequiresMDManager().SetStrings(saved_definitions_);
    // The session is closed before the alias is deleted from the session configuration.
    Session.Close();
    Session.SetConfigMode({cmSession});
    if (Session.IsAlias("LITE")) Session.DeleteAlias("LITE");
    Session.SetConfigMode(AllConfigModes());
    Session.SetConfigFile("");
    TempFolderTest::TearDown();
  }

  // The node at `path` when first asked, also after a test renamed it.
  // Replaces a definition line before the database reads it (the fixture restores them all).
  void ChangeDefinition(const std::string& from, const std::string& to) {
    // Reads the current lines, so SetUp's changes stay; an ASSERT failure in this void helper
    // returns only from the helper, and the calling test goes on.
    TStringList lines;
    RequiresMDManager().GetStrings(lines);
    const int index = lines.IndexOf(from);
    ASSERT_GE(index, 0) << from;
    lines.SetStrings(index, to);
    RequiresMDManager().SetStrings(lines);
  }

  // nodes_[path] inserts a null entry on first use and the reference lets the Find fill it in
  // place; a failed Find leaves it null, so the next call searches again.
  TExploreObject* At(const std::string& path) {
    TExploreObject*& node = nodes_[path];
    if (!node) node = dynamic_cast<TDb*>(list_->Find("LITE"))->Find(path);
    EXPECT_NE(node, nullptr) << path;
    return node;
  }

  // Looks the property up by attribute name (name, rootpage, PK, TYPE), not by the row title the
  // box shows.
  TEProperty* Property(const std::string& path, const std::string& name) {
    return At(path)->Properties().ByName(name);
  }

  // GetText(1) is the display text, the same text a non-raw row shows and Edit is loaded with.
  std::string Text(const std::string& path, const std::string& name) {
    return Property(path, name)->GetText(1);
  }

  // Fills the box with the node's properties, as the window does.
  void Show(const std::string& path, bool raw = false) {
    // Reset empties the box and drops its current row, so every Show starts at row -1; the adds go
    // between BeginUpdate and EndUpdate as one batch.
    TEProperties& properties = At(path)->Properties();
    box_->Reset();
    box_->BeginUpdate();
    for (int i = 0; i < properties.GetCount(); ++i) {
      box_->AddProperty(static_cast<TEProperty*>(properties.GetItem(i)), raw);
    }
    box_->EndUpdate();
  }

  int Row(const std::string& title) {
    // FindItem matches a whole title regardless of case, as the table test checks; a miss gives -1
    // and a failed expectation.
    const int row = box_->FindItem(title);
    EXPECT_GE(row, 0) << title;
    return row;
  }

  // Makes the row current with the focus in its value.
  void Select(const std::string& path, const std::string& title) {
    Show(path);
    // Selecting loads the row's text into Edit; the focus must then be in Edit before any key a
    // test types is taken as editing.
    box_->SelectItem(Row(title));
    box_->Edit->setFocus();
    ASSERT_TRUE(box_->Edit->hasFocus());
  }

  std::string EditText() const { return box_->Edit->text().toStdString(); }

  // A press or release of the left button at `point` of `widget`, at `time`.
  static void Mouse(QWidget* widget, QEvent::Type type, const QPoint& point, ulong time) {
    // Qt reports the buttons still held after the event, so a release holds none while a press
    // holds the left one; the button that changed is left in both.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), Qt::LeftButton,
                      buttons, Qt::NoModifier);
    // The timestamp lets a test space its clicks on the clock, as the second-click test does
    // through ClickTime.
    event.setTimestamp(time);
    QApplication::sendEvent(widget, &event);
  }

  // A point in the name column of `row`.
  QPoint NameOf(int row) const {
    // x is half the divider's position and y is three pixels into the row, counted from the top
    // visible row; e.g. row 2 with TopIndex 0 and ItemHeight 20 gives y 43.
    return QPoint(box_->Middle() / 2, (row - box_->TopIndex()) * box_->ItemHeight() + 3);
  }

  TStringList saved_definitions_;
  TDefinitionEditor* editor_ = nullptr;  // owned: the registry only lists it
  TEmptyValues* values_ = nullptr;       // owned: the registry only lists it
  std::unique_ptr<TMrqRoot, TFreeNode> root_;
  std::unique_ptr<TDatabases, TFreeNode> list_;
  std::unique_ptr<QWidget> host_;
  TPropExplBox* box_ = nullptr;
  QLineEdit* after_ = nullptr;
  // Every property reported through OnSelectProperty, in order.
  std::vector<TEPropertyDef*> selected_;
  std::map<std::string, TExploreObject*> nodes_;  // by the path they were found under
};

TEST_F(PropExplBox, AnEmptyBoxHasNoRowsSelectsNothingAndShowsNoOverlay) {
  EXPECT_EQ(box_->GetCount(), 0);
  // With no rows, asking for row 3 leaves the box without a current row.
  box_->SelectItem(3);
  EXPECT_EQ(box_->CurrentIndex(), -1);
  EXPECT_EQ(box_->GetSelectedItem(), nullptr);
  EXPECT_FALSE(box_->Selection->isVisible());
  // Focus on an empty box picks no row either.
  box_->setFocus();
  EXPECT_EQ(box_->CurrentIndex(), -1);
  const QImage image = box_->viewport()->grab().toImage();
  const QColor window = box_->palette().color(QPalette::Base);
  // A corner and the centre both show the Base colour: neither rows nor the selection overlay are
  // painted.
  EXPECT_EQ(image.pixelColor(5, 5), window);
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), window);
}

TEST_F(PropExplBox, ATableNodesPropertiesAreShownOneRowEachByTitleAndDisplayText) {
  Show(kTable);
  // Expected rows in box order; Index names is empty because the table has no index, and Columns
  // counts its three columns.
  const std::pair<std::string, std::string> rows[] = {
      {"Name", "customer"},     {"Definition", kSchema}, {"Root page", "2"},  {"type", "table"},
      {"tbl_name", "customer"}, {"Columns", "3"},        {"Index names", ""},
  };
  ASSERT_EQ(box_->GetCount(), 7);
  for (int i = 0; i < box_->GetCount(); ++i) {
    EXPECT_EQ(box_->GetItem(i)->GetName(), rows[i].first);
    EXPECT_EQ(box_->GetItem(i)->GetValue(), rows[i].second) << rows[i].first;
    // Level 0: nothing is expanded, so every row is top-level.
    EXPECT_EQ(box_->GetItem(i)->Level, 0);
  }
  // Showing alone selects no row.
  EXPECT_EQ(box_->CurrentIndex(), -1);
  EXPECT_EQ(box_->FindItem("ROOT PAGE"), 2);
  EXPECT_EQ(box_->FindItem("Root"), -1);

  Show(kTable, true);
  // In raw mode the name pairs the attribute name with its quoted title, and the value pairs the
  // display text with its quoted form.
  EXPECT_EQ(box_->GetItem(0)->GetName(), "name->\"Name\"");
  EXPECT_EQ(box_->GetItem(0)->GetValue(), "customer->\"customer\"");
}

TEST_F(PropExplBox, RowsThatNobodyEditedAreNotWrittenBackByEnterOrEscape) {
  // Visits every row in both modes, pressing Return and then Escape on each, and the column must
  // still be unchanged afterwards.
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw);
    Show(kColumn, raw);
    box_->SelectItem(0);
    box_->Edit->setFocus();
    for (int row = 0; row < box_->GetCount(); ++row) {
      ASSERT_EQ(box_->CurrentIndex(), row);
      // A raw row edits the display text alone.
      EXPECT_EQ(EditText(), box_->GetSelectedItem()->Property->GetText(1)) << row;
      QTest::keyClick(box_->Edit, Qt::Key_Return);
      QTest::keyClick(box_->Edit, Qt::Key_Escape);
      QTest::keyClick(box_->Edit, Qt::Key_Down);
    }
    EXPECT_EQ(At(kColumn)->State(), esOld);
  }
  // Typing the text that is there already writes nothing either.
  Select(kColumn, "Key position");
  // Select leaves the whole text selected, so typing 0 replaces the 0 with itself: Edit counts as
  // modified, yet the text equals the loaded one and moving up writes nothing.
  QTest::keyClicks(box_->Edit, "0");
  EXPECT_TRUE(box_->Edit->isModified());
  QTest::keyClick(box_->Edit, Qt::Key_Up);
  EXPECT_EQ(At(kColumn)->State(), esOld);
  Select(kColumn, "Key position");
  // Here 7 replaces the selected 0, and Return stores it, which marks the column modified.
  QTest::keyClicks(box_->Edit, "7");
  QTest::keyClick(box_->Edit, Qt::Key_Return);
  EXPECT_EQ(Text(kColumn, "PK"), "7");
  EXPECT_EQ(At(kColumn)->State(), esModified);
}

TEST_F(PropExplBox, EachKindOfPropertyGetsItsButtonAndEditMode) {
  // gArrow is the drop-down glyph of a value list, gDots the glyph of an editor dialog.
  enum TGlyph { gNone, gArrow, gDots };
  const struct {
    const char* path;
    const char* title;
    TGlyph glyph;
    bool read_only;
    bool sorted;
  } cases[] = {
      {kTable, "Name", gNone, false, false},       {kTable, "Root page", gNone, false, false},
      {kTable, "Columns", gNone, true, false},     {kTable, "type", gNone, true, false},
      {kTable, "Definition", gDots, false, false}, {kColumn, "Type", gArrow, false, true},
      {kColumn, "Position", gNone, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Select(c.path, c.title);
    // A row has a button exactly when it has a value list or an editor.
    EXPECT_EQ(box_->HasEditor(), c.glyph != gNone);
    EXPECT_EQ(box_->ListButton->isVisible(), c.glyph != gNone);
    if (c.glyph != gNone) {
      const QPixmap& glyph = c.glyph == gArrow ? box_->ArrowGlyph() : box_->DotsGlyph();
      // Comparing cache keys checks that the button holds the box's own glyph pixmap, not merely
      // one that looks alike.
      EXPECT_EQ(box_->ListButton->Glyph().cacheKey(), glyph.cacheKey());
      EXPECT_EQ(box_->ListButton->Sorted(), c.sorted);
    }
    EXPECT_EQ(box_->Edit->isReadOnly(), c.read_only);
    EXPECT_EQ(EditText(), Text(c.path, box_->GetSelectedItem()->Property->Name()));
    // The whole text is selected, so typing replaces it.
    EXPECT_EQ(box_->Edit->selectedText(), box_->Edit->text());
    const int width = box_->viewport()->width();
    // TopIndex is 0 here, so the overlay's y is CurrentIndex times ItemHeight.
    EXPECT_EQ(box_->Selection->geometry(),
              QRect(0, box_->CurrentIndex() * box_->ItemHeight(), width, box_->ItemHeight()));
    // Edit sits inside the overlay, three pixels right of the divider, and gives up one ItemHeight
    // for the button when there is one; e.g. with width 398, Middle 198 and ItemHeight 19, a row
    // with a button gets 398 - 198 - 4 - 19 = 177 pixels.
    EXPECT_EQ(box_->Edit->geometry(),
              QRect(box_->Middle() + 3, 1,
                    width - box_->Middle() - 4 - (box_->HasEditor() ? box_->ItemHeight() : 0),
                    box_->ItemHeight() - 2));
  }
}

TEST_F(PropExplBox, TypingAValueAndEnterStoresItWhileEscapeGoesBackToTheLoadedText) {
  const struct {
    Qt::Key key;
    const char* stored;
  } cases[] = {{Qt::Key_Escape, "customer"}, {Qt::Key_Return, "clients"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Select(kTable, "Name");
    QTest::keyClicks(box_->Edit, "clients");
    // Typing alone writes nothing for this row; only Return, moving away or leaving stores it.
    EXPECT_EQ(Text(kTable, "name"), "customer");
    const Strings messages = MessagesOf([&] { QTest::keyClick(box_->Edit, c.key); });
    EXPECT_EQ(messages, Strings{});
    EXPECT_EQ(Text(kTable, "name"), c.stored);
    EXPECT_EQ(EditText(), c.stored);
    EXPECT_EQ(box_->CurrentIndex(), Row("Name"));
    // After Return or Escape, Edit holds the stored text and no longer counts as modified.
    EXPECT_FALSE(box_->Edit->isModified());
  }
  // Only the Return case changed the name, yet that is enough for the table to be modified.
  EXPECT_EQ(At(kTable)->State(), esModified);
}

TEST_F(PropExplBox, ReadOnlyRowsCannotBeChanged) {
  for (const char* title : {"Columns", "type"}) {
    SCOPED_TRACE(title);
    Select(kTable, title);
    const std::string before = EditText();
    // Digits and letters both: neither changes a read-only row.
    QTest::keyClicks(box_->Edit, "99tT");
    EXPECT_EQ(EditText(), before);
    EXPECT_EQ(box_->GetSelectedItem()->GetName(), title);
    // Return on a read-only row neither writes nor shows a box.
    const Strings messages = MessagesOf([&] { QTest::keyClick(box_->Edit, Qt::Key_Return); });
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(box_->GetSelectedItem()->Property->GetText(1), before);
  }
  EXPECT_EQ(At(kTable)->State(), esOld);
}

TEST_F(PropExplBox, AValueTheModelRefusesLeavesThePropertyAsItWasAndTheBoxSaysWhy) {
  const struct {
    const char* path;
    const char* title;
    const char* name;
    const char* typed;
    const char* message;
  } cases[] = {
      {kTable, "Root page", "rootpage", "abc",
       "Could not convert variant of type (String) into type (Integer)"},
      {kTable, "Root page", "rootpage", "99999999999999999999",
       "Overflow while converting variant of type (String) into type (Integer)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Select(c.path, c.title);
    const std::string before = Text(c.path, c.name);
    const int row = box_->CurrentIndex();
    QTest::keyClicks(box_->Edit, c.typed);
    // The model refuses the text: the box shows its message, and the property keeps the value it
    // had.
    Strings messages = MessagesOf([&] { QTest::keyClick(box_->Edit, Qt::Key_Return); });
    EXPECT_EQ(messages, Strings{c.message});
    EXPECT_EQ(Text(c.path, c.name), before);
    // Edit is reloaded from the property and keeps the row current and the focus, so the user can
    // type again.
    EXPECT_EQ(EditText(), before);
    EXPECT_EQ(box_->CurrentIndex(), row);
    EXPECT_TRUE(box_->Edit->hasFocus());

    // Moving away stores the pending value first, and stays when it is refused.
    QTest::keyClicks(box_->Edit, c.typed);
    // Down first tries to store the pending text; when that is refused the current row stays.
    messages = MessagesOf([&] { QTest::keyClick(box_->Edit, Qt::Key_Down); });
    EXPECT_EQ(messages, Strings{c.message});
    EXPECT_EQ(box_->CurrentIndex(), row);
    EXPECT_EQ(EditText(), before);
    // Edit now holds the loaded text again, so there is nothing to store and Down moves on.
    QTest::keyClick(box_->Edit, Qt::Key_Down);
    EXPECT_EQ(box_->CurrentIndex(), row + 1);
  }
}

TEST_F(PropExplBox, AValueOutsideAClosedListIsStoredAndThenReportedAsTheModelDoes) {
  Select(kColumn, "Type");
  QTest::keyClicks(box_->Edit, "BLOB");
  // Unlike a refused integer, the text is stored first and the model's complaint follows, so both
  // the property and Edit keep BLOB.
  const Strings messages = MessagesOf([&] { QTest::keyClick(box_->Edit, Qt::Key_Return); });
  EXPECT_EQ(messages, Strings{"Type cannot have a value of BLOB"});
  EXPECT_EQ(Text(kColumn, "TYPE"), "BLOB");
  EXPECT_EQ(EditText(), "BLOB");
  EXPECT_EQ(box_->CurrentIndex(), Row("Type"));
}

TEST_F(PropExplBox, LeavingTheBoxStoresThePendingValue) {
  Select(kTable, "Name");
  QTest::keyClicks(box_->Edit, "clients");
  // Moving the focus to the line edit below stores the pending text.
  after_->setFocus();
  EXPECT_EQ(Text(kTable, "name"), "clients");

  Select(kTable, "Root page");
  QTest::keyClicks(box_->Edit, "abc");
  // A refused value on leaving shows the message and keeps the old page, 2.
  const Strings messages = MessagesOf([&] { after_->setFocus(); });
  EXPECT_EQ(messages, Strings{"Could not convert variant of type (String) into type (Integer)"});
  EXPECT_EQ(Text(kTable, "rootpage"), "2");
}

TEST_F(PropExplBox, TheFocusLeavingWhileALongCallRunsKeepsThePendingValueUntilALaterLeaving) {
  Select(kTable, "Name");
  QTest::keyClicks(box_->Edit, "clients");
  std::string during;
  {
    // As the window's busy indicator takes the focus while the call runs.
    zde::TLongCallScope busy([&](const std::function<void()>& call, const std::function<void()>&) {
      after_->setFocus();
      during = Text(kTable, "name");
      call();
    });
    TQuery query;
    query.SetDatabaseName("LITE");
    query.SQL().SetText("SELECT 1");
    // ExecSQL on LITE goes through the hook; what the SELECT returns does not matter.
    query.ExecSQL();
  }
  // A focus loss during a long call does not store, yet Edit keeps the typed text.
  EXPECT_EQ(during, "customer");
  EXPECT_EQ(EditText(), "clients");
  // The focus must come back into Edit and leave again before the pending text is stored.
  box_->Edit->setFocus();
  after_->setFocus();
  EXPECT_EQ(Text(kTable, "name"), "clients");
}

TEST_F(PropExplBox, AValueIsChosenFromTheListOfTheDropDownButton) {
  Select(kColumn, "Type");
  QTest::mouseClick(box_->ListButton, Qt::LeftButton);
  // A click on the arrow opens the list and gives it the focus.
  ASSERT_TRUE(box_->ListButton->GetDropped());
  EXPECT_EQ(box_->ListButton->Items(), QStringList({"INTEGER", "NUMERIC", "REAL", "TEXT"}));
  // Index 1 of the sorted entries is NUMERIC, the current type; one Down and Return choose REAL.
  EXPECT_EQ(box_->ListButton->ItemIndex(), 1);
  EXPECT_TRUE(box_->ListButton->hasFocus());
  QTest::keyClick(box_->ListButton, Qt::Key_Down);
  QTest::keyClick(box_->ListButton, Qt::Key_Return);
  EXPECT_FALSE(box_->ListButton->GetDropped());
  EXPECT_EQ(Text(kColumn, "TYPE"), "REAL");
  EXPECT_EQ(EditText(), "REAL");
  // Choosing stores the value at once and hands the focus back to Edit.
  EXPECT_TRUE(box_->Edit->hasFocus());

  // Alt+Down drops the list from the value; Escape closes it and keeps the value.
  QTest::keyClick(box_->Edit, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(box_->ListButton->GetDropped());
  // REAL is now the current entry, index 2.
  EXPECT_EQ(box_->ListButton->ItemIndex(), 2);
  QTest::keyClick(box_->ListButton, Qt::Key_Up);
  // Escape closes the list without choosing INTEGER, the entry Up moved to.
  QTest::keyClick(box_->ListButton, Qt::Key_Escape);
  EXPECT_EQ(Text(kColumn, "TYPE"), "REAL");
  EXPECT_TRUE(box_->Edit->hasFocus());

  // A click on an entry chooses it.
  box_->ListButton->DropDown();
  TPopupListBox* list = box_->ListButton->List();
  // Entry 3 of the sorted list is TEXT.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(3)).center());
  EXPECT_EQ(Text(kColumn, "TYPE"), "TEXT");
  EXPECT_EQ(EditText(), "TEXT");
  // The list is at least as wide as the value column, the viewport right of the divider.
  EXPECT_EQ(box_->ListButton->List()->width(),
            std::max(box_->viewport()->width() - box_->Middle(), box_->ListButton->ListWidth()));
}

TEST_F(PropExplBox, AResetWithTheListOpenClosesItWithoutReadingThePropertiesThatWent) {
  Select(kColumn, "Type");
  box_->ListButton->DropDown();
  ASSERT_TRUE(box_->ListButton->GetDropped());
  // The properties are gone before the reset, so the list must close without reading the rows it
  // was opened for.
  At(kColumn)->Properties().Clear();
  box_->Reset();
  EXPECT_FALSE(box_->ListButton->GetDropped());
  EXPECT_EQ(box_->GetCount(), 0);
  EXPECT_EQ(box_->CurrentIndex(), -1);
  EXPECT_FALSE(box_->Selection->isVisible());
  // With no row left, the focus goes to the box itself.
  EXPECT_TRUE(box_->hasFocus());
}

TEST_F(PropExplBox, APressOnTheScrollBarClosesTheList) {
  Select(kColumn, "Type");
  box_->ListButton->DropDown();
  ASSERT_TRUE(box_->ListButton->GetDropped());
  // Pressing the scroll bar closes the list without choosing, so the type stays NUMERIC.
  QTest::mousePress(box_->verticalScrollBar(), Qt::LeftButton);
  EXPECT_FALSE(box_->ListButton->GetDropped());
  EXPECT_EQ(Text(kColumn, "TYPE"), "NUMERIC");
  // Releasing ends the press the scroll bar took.
  QTest::mouseRelease(box_->verticalScrollBar(), Qt::LeftButton);
}

TEST_F(PropExplBox, TheEditorOpensFromItsButtonCtrlEnterAndADoubleClickAndItsErrorsAreShown) {
  Select(kTable, "Definition");
  QTest::mouseClick(box_->ListButton, Qt::LeftButton);
  // A dots button runs the editor and drops no list.
  EXPECT_FALSE(box_->ListButton->GetDropped());
  EXPECT_EQ(editor_->runs, 1);
  EXPECT_EQ(EditText(), "CREATE TABLE customer (n1)");
  QTest::keyClick(box_->Edit, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(EditText(), "CREATE TABLE customer (n2)");
  QTest::mouseDClick(box_->Edit, Qt::LeftButton);
  EXPECT_EQ(EditText(), "CREATE TABLE customer (n3)");

  editor_->fail = true;
  // A failing editor shows its message and writes nothing, so the third text stays.
  const Strings messages = MessagesOf([&] { QTest::mouseClick(box_->ListButton, Qt::LeftButton); });
  EXPECT_EQ(messages, Strings{"The editor failed"});
  EXPECT_EQ(Text(kTable, "sql"), "CREATE TABLE customer (n3)");
  EXPECT_EQ(EditText(), "CREATE TABLE customer (n3)");
}

TEST_F(PropExplBox, ASecondClickOnTheValueOfAJustSelectedRowStepsItsValueList) {
  Show(kColumn);
  const int type = Row("Type");
  // The first click, on the name column, makes the row current, puts the focus in Edit and keeps
  // its time in ClickTime.
  Mouse(box_->viewport(), QEvent::MouseButtonPress, NameOf(type), 1000);
  Mouse(box_->viewport(), QEvent::MouseButtonRelease, NameOf(type), 1010);
  EXPECT_EQ(box_->CurrentIndex(), type);
  EXPECT_TRUE(box_->Edit->hasFocus());
  EXPECT_EQ(box_->Edit->ClickTime, 1000);
  // A click on the value 100 ms after that counts as the second click: it steps Type from NUMERIC
  // to the next entry in the list's own order and clears ClickTime.
  Mouse(box_->Edit, QEvent::MouseButtonPress, QPoint(5, 5), 1100);
  Mouse(box_->Edit, QEvent::MouseButtonRelease, QPoint(5, 5), 1110);
  // The list steps in its own order: TEXT, NUMERIC, INTEGER, REAL.
  EXPECT_EQ(Text(kColumn, "TYPE"), "INTEGER");
  EXPECT_EQ(box_->Edit->ClickTime, 0);
  // A later click is an ordinary one.
  Mouse(box_->Edit, QEvent::MouseButtonPress, QPoint(5, 5), 1200);
  Mouse(box_->Edit, QEvent::MouseButtonRelease, QPoint(5, 5), 1210);
  EXPECT_EQ(Text(kColumn, "TYPE"), "INTEGER");
}

TEST_F(PropExplBox, DraggingWithTheButtonHeldSelectsTheRowsUnderTheMouseAndScrollsPastAnEdge) {
  Show(kTable);
  // Keeps the frame and sets the viewport to exactly four rows, so the seven rows need scrolling.
  box_->resize(400, box_->height() - box_->viewport()->height() + 4 * box_->ItemHeight());
  ASSERT_EQ(box_->viewport()->height() / box_->ItemHeight(), 4);
  // A press in the name column starts select tracking and makes row 1 current.
  Mouse(box_->viewport(), QEvent::MouseButtonPress, NameOf(1), 0);
  EXPECT_EQ(box_->TrackMode(), tmSelect);
  EXPECT_EQ(box_->CurrentIndex(), 1);
  auto move_to = [&](int y) {
    const QPoint at(NameOf(0).x(), y);
    // Moves carry the left button as held, which keeps the tracking going.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(box_->viewport()->mapToGlobal(at)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box_->viewport(), &move);
  };
  const int below = box_->viewport()->height() + 30;
  const struct {
    int y;
    int row;
    int top;
  } steps[] = {{NameOf(2).y(), 2, 0}, {below, 4, 1}, {below, 5, 2}, {-30, 1, 1}, {-30, 0, 0}};
  for (const auto& step : steps) {
    move_to(step.y);
    EXPECT_EQ(box_->CurrentIndex(), step.row) << step.y;
    EXPECT_EQ(box_->TopIndex(), step.top) << step.y;
  }
  // Releasing the button ends the tracking.
  Mouse(box_->viewport(), QEvent::MouseButtonRelease, NameOf(0), 0);
  EXPECT_EQ(box_->TrackMode(), tmNone);
}

TEST_F(PropExplBox, AFontChangeResizesTheRowsAndTheOverlay) {
  Select(kTable, "Root page");
  QFont font = box_->font();
  // Doubling the point size must change the row height.
  font.setPointSize(font.pointSize() * 2);
  box_->setFont(font);
  // A row is the font's height plus 3 pixels.
  EXPECT_EQ(box_->ItemHeight(), QFontMetrics(font).height() + 3);
  // The overlay follows the current row, Root page at index 2, at the new height.
  EXPECT_EQ(box_->Selection->geometry(),
            QRect(0, 2 * box_->ItemHeight(), box_->viewport()->width(), box_->ItemHeight()));
}

TEST_F(PropExplBox, TheMouseShowsTheSplitCursorNearTheDivider) {
  Show(kTable);
  const struct {
    int offset;
    Qt::CursorShape shape;
  } cases[] = {{0, Qt::SplitHCursor},
               {2, Qt::SplitHCursor},
               {-2, Qt::SplitHCursor},
               {3, Qt::ArrowCursor},
               {-30, Qt::ArrowCursor}};
  for (const auto& c : cases) {
    // Moves on row 5 at offsets from the divider: within two pixels the split cursor shows, from
    // three pixels on the arrow.
    const QPoint at(box_->Middle() + c.offset, 5 * box_->ItemHeight());
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(box_->viewport()->mapToGlobal(at)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box_->viewport(), &move);
    EXPECT_EQ(box_->viewport()->cursor().shape(), c.shape) << c.offset;
  }
}

TEST_F(PropExplBox, AValueListWithoutEntriesOpensNoListAndStepsTheValue) {
  Select(kColumn, "Key position");
  // It still has the arrow glyph of a value list.
  EXPECT_EQ(box_->ListButton->Glyph().cacheKey(), box_->ArrowGlyph().cacheKey());
  QTest::mouseClick(box_->ListButton, Qt::LeftButton);
  EXPECT_FALSE(box_->ListButton->GetDropped());
  // With no entries to show, a click calls Edit on the values, which appends 1 to the 0.
  EXPECT_EQ(Text(kColumn, "PK"), "01");
  EXPECT_EQ(EditText(), "01");
  EXPECT_TRUE(box_->Edit->hasFocus());
}

TEST_F(PropExplBox, TheNameIsBoldForReadOnlyRowsAndMarkedForRowsWithSubProperties) {
  Show(kColumn);
  auto name_of = [&](int row) {
    // Only the name column of the row, leaving out its last pixel line.
    const QRect area(0, row * box_->ItemHeight(), box_->Middle(), box_->ItemHeight() - 1);
    // The repaint makes the grab show the property's current attributes.
    box_->viewport()->repaint();
    return box_->viewport()->grab(area).toImage();
  };
  const int name = Row("Name");
  const QImage editable = name_of(name);
  TEProperty* property = Property(kColumn, "NAME");
  // Taking paEditable away makes the row read-only and repaints its name; adding it back must give
  // the first image again.
  property->SetStaticAttrs(property->StaticAttrs() - TEPropertyAttributes{paEditable});
  EXPECT_NE(name_of(name), editable);
  property->SetStaticAttrs(property->StaticAttrs() + TEPropertyAttributes{paEditable});
  EXPECT_EQ(name_of(name), editable);

  const int parent = Row("Default");
  const QImage collapsed = name_of(parent);
  // AdjustItem toggles the expansion of a row that has sub-properties, and the mark in its name
  // shows it; a second call undoes it.
  box_->AdjustItem(parent);
  EXPECT_NE(name_of(parent), collapsed);
  box_->AdjustItem(parent);
  EXPECT_EQ(name_of(parent), collapsed);
}

TEST_F(PropExplBox, AValueThatCannotBeReadIsPaintedWithoutABoxAndReportedWhenSelected) {
  // Must run before the node is first read; the column count now comes from a query on a table
  // that does not exist.
  ChangeDefinition(
      "Table:AttrReference:COLUMN_COUNT=SELECT count(*) FROM pragma_table_info(`:name`)",
      "Table:AttrReference:COLUMN_COUNT=SELECT count(*) FROM no_such_table");
  Show(kTable);
  // Painting a row whose value fails to read shows no message box.
  EXPECT_EQ(MessagesOf([&] { box_->viewport()->repaint(); }), Strings{});
  box_->SelectItem(Row("tbl_name"));
  box_->Edit->setFocus();
  // Moving onto the Columns row reads its value and reports the failure once; the row still
  // becomes current.
  const Strings messages = MessagesOf([&] { QTest::keyClick(box_->Edit, Qt::Key_Down); });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("no_such_table"), std::string::npos) << messages[0];
  EXPECT_EQ(box_->CurrentIndex(), Row("Columns"));
}

TEST_F(PropExplBox, RowsArePaintedWithTheTextThePropertyHasAtThatMoment) {
  Show(kTable);
  box_->SelectItem(Row("Name"));
  const int row = Row("tbl_name");
  const QRect area(0, row * box_->ItemHeight(), box_->viewport()->width(), box_->ItemHeight());
  auto paint = [&] {
    box_->viewport()->repaint();
    return box_->viewport()->grab(area).toImage();
  };
  const QImage before = paint();
  TEProperty* property = Property(kTable, "tbl_name");
  // ResetValue changes the property behind the box, and the next paint shows it without a new
  // Show.
  property->ResetValue(TVariant("orders"));
  EXPECT_NE(paint(), before);
  property->ResetValue(TVariant("customer"));
  EXPECT_EQ(paint(), before);

  // The current row's value is read again when the row is selected again.
  Property(kTable, "name")->ResetValue(TVariant("orders"));
  box_->SelectItem(Row("Name"));
  EXPECT_EQ(EditText(), "orders");
}

TEST_F(PropExplBox, RowsAreSelectedWithinTheirRangeAndTheSelectionIsReported) {
  Show(kTable);
  const struct {
    int index;
    int selected;
  } cases[] = {{-5, 0}, {3, 3}, {100, 6}, {6, 6}};
  for (const auto& c : cases) {
    selected_.clear();
    const int before = box_->CurrentIndex();
    box_->SelectItem(c.index);
    EXPECT_EQ(box_->CurrentIndex(), c.selected) << c.index;
    EXPECT_TRUE(box_->Selection->isVisible());
    if (before == c.selected) {
      EXPECT_TRUE(selected_.empty());
    } else {
      EXPECT_EQ(selected_, std::vector<TEPropertyDef*>{box_->GetSelectedItem()->Property});
    }
  }
}

TEST_F(PropExplBox, ArrowAndPageKeysMoveTheCurrentRowAfterStoringTheValue) {
  // Makes only a few rows visible, so a page is smaller than the seven rows.
  box_->resize(400, 5 * QFontMetrics(box_->font()).height() + 30);
  Select(kTable, "Name");
  // A page is one less than the visible rows; e.g. four visible rows give a page of 3, so PageDown
  // goes 0 to 3 to 6 and stops there.
  const int page = box_->viewport()->height() / box_->ItemHeight() - 1;
  ASSERT_GE(page, 1);
  QTest::keyClicks(box_->Edit, "clients");
  // Down stores the typed name before moving.
  QTest::keyClick(box_->Edit, Qt::Key_Down);
  EXPECT_EQ(Text(kTable, "name"), "clients");
  EXPECT_EQ(box_->CurrentIndex(), 1);
  QTest::keyClick(box_->Edit, Qt::Key_Up);
  EXPECT_EQ(box_->CurrentIndex(), 0);
  QTest::keyClick(box_->Edit, Qt::Key_PageDown);
  EXPECT_EQ(box_->CurrentIndex(), page);
  QTest::keyClick(box_->Edit, Qt::Key_PageDown);
  QTest::keyClick(box_->Edit, Qt::Key_PageDown);
  EXPECT_EQ(box_->CurrentIndex(), 6);
  // The current row is scrolled into view.
  EXPECT_LE(box_->TopIndex(), 6);
  EXPECT_GT(box_->TopIndex() + box_->viewport()->height() / box_->ItemHeight(), 6);
  // Ctrl+PageUp from row 6 moves back one page.
  QTest::keyClick(box_->Edit, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(box_->CurrentIndex(), 6 - page);
  // Ctrl+Tab goes on to the control after the box.
  QTest::keyClick(box_->Edit, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(after_->hasFocus());
}

TEST_F(PropExplBox, TypingNamesInNavigationModeSelectsTheFirstSiblingThatBeginsWithThem) {
  Select(kTable, "Name");
  // Tab moves the focus from Edit to the overlay, which puts the box in navigation mode.
  QTest::keyClick(box_->Edit, Qt::Key_Tab);
  ASSERT_TRUE(box_->Selection->hasFocus());
  const struct {
    int key;
    const char* row;
    const char* prefix;
  } steps[] = {
      {Qt::Key_T, "type", "t"},        {Qt::Key_B, "tbl_name", "tb"},
      {Qt::Key_X, "tbl_name", "tb"},   {Qt::Key_Backspace, "type", "t"},
      {Qt::Key_Escape, "type", ""},    {Qt::Key_R, "Root page", "R"},
      {Qt::Key_Backspace, "Name", ""}, {Qt::Key_Backspace, "Name", ""},
  };
  const QFontMetrics metrics(box_->font());
  for (const auto& step : steps) {
    QTest::keyClick(box_->Selection, static_cast<Qt::Key>(step.key));
    EXPECT_EQ(box_->GetSelectedItem()->GetName(), step.row) << step.row;
    EXPECT_EQ(box_->SelectString(), step.prefix) << step.row;
    // The caret sits after the prefix: its width plus 8 pixels, 2 pixels down.
    EXPECT_EQ(box_->Selection->CaretPos(), QPoint(metrics.horizontalAdvance(step.prefix) + 8, 2));
    EXPECT_TRUE(box_->Selection->hasFocus());
  }
  QTest::keyClick(box_->Selection, Qt::Key_Down);
  EXPECT_EQ(box_->CurrentIndex(), 1);
  QTest::keyClick(box_->Selection, Qt::Key_Return);
  // Return leaves navigation and puts the focus back in Edit.
  EXPECT_TRUE(box_->Edit->hasFocus());
  QTest::keyClick(box_->Edit, Qt::Key_Tab);
  // With an empty prefix, Escape also returns to Edit.
  QTest::keyClick(box_->Selection, Qt::Key_Escape);
  EXPECT_TRUE(box_->Edit->hasFocus());
}

TEST_F(PropExplBox, AnExpandedRowTakesItsSubPropertiesBelowItAndBackspaceCollapsesIt) {
  Select(kColumn, "Default");
  const int parent = box_->CurrentIndex();
  const int count = box_->GetCount();
  QTest::keyClick(box_->Edit, Qt::Key_Tab);
  // A full stop expands a collapsed row in place, keeping it current.
  QTest::keyClicks(box_->Selection, ".");
  EXPECT_TRUE(box_->GetSelectedItem()->Expanded);
  EXPECT_EQ(box_->CurrentIndex(), parent);
  // A property added while the row is expanded goes below it at level 1.
  box_->AddProperty(Property(kColumn, "PK"), false);
  ASSERT_EQ(box_->GetCount(), count + 1);
  EXPECT_EQ(box_->GetItem(parent + 1)->Level, 1);
  EXPECT_EQ(box_->GetItem(parent + 1)->GetName(), "Key position");
  // A full stop on an expanded row moves to its first sub-row.
  QTest::keyClicks(box_->Selection, ".");
  EXPECT_EQ(box_->CurrentIndex(), parent + 1);
  // k matches only among the sub-row's siblings; the caret is 10 pixels further right for level 1.
  QTest::keyClicks(box_->Selection, "k");
  EXPECT_EQ(box_->SelectString(), "K");
  EXPECT_EQ(box_->Selection->CaretPos().x(),
            QFontMetrics(box_->font()).horizontalAdvance("K") + 10 + 8);
  QTest::keyClick(box_->Selection, Qt::Key_Escape);
  // With the prefix cleared, Backspace goes up to the parent and collapses it, removing the
  // sub-row.
  QTest::keyClick(box_->Selection, Qt::Key_Backspace);
  EXPECT_EQ(box_->CurrentIndex(), parent);
  EXPECT_FALSE(box_->GetSelectedItem()->Expanded);
  EXPECT_EQ(box_->GetCount(), count);

  // A double click on a row toggles it too; rows without sub-properties ignore it.
  QTest::mouseDClick(box_->viewport(), Qt::LeftButton, {}, NameOf(parent));
  EXPECT_TRUE(box_->GetItem(parent)->Expanded);
  // Name has no sub-properties, so toggling it leaves it collapsed.
  box_->AdjustItem(0);
  EXPECT_FALSE(box_->GetItem(0)->Expanded);
}

TEST_F(PropExplBox, ALiveUpdatePropertyIsWrittenOnEveryKeystrokeAndEscapeWritesTheLoadedText) {
  Select(kColumn, "Name");
  // Name is a live-update row: each keystroke writes the text at once.
  QTest::keyClicks(box_->Edit, "a");
  EXPECT_EQ(Text(kColumn, "NAME"), "a");
  QTest::keyClicks(box_->Edit, "b");
  EXPECT_EQ(Text(kColumn, "NAME"), "ab");
  // Escape writes back the text loaded on selection, credit.
  QTest::keyClick(box_->Edit, Qt::Key_Escape);
  EXPECT_EQ(Text(kColumn, "NAME"), "credit");
  EXPECT_EQ(EditText(), "credit");
}

TEST_F(PropExplBox, TheDividerIsDraggedWithinItsBoundsAndADragEndedByAKeyOrAnotherWindowLeavesIt) {
  Show(kTable);
  box_->SelectItem(0);
  const int width = box_->viewport()->width();
  const int height = box_->ItemHeight();
  // The divider starts in the middle of the viewport, one pixel left of half.
  EXPECT_EQ(box_->Middle(), width / 2 - 1);
  const struct {
    int to;
    int middle;
  } cases[] = {{0, 2 * height}, {width, width - 3 * height}, {150, 150}};
  for (const auto& c : cases) {
    const QPoint start(box_->Middle() + 1, 3 * height + 2);
    // A press within reach of the divider starts resize tracking instead of selecting.
    Mouse(box_->viewport(), QEvent::MouseButtonPress, start, 0);
    EXPECT_EQ(box_->TrackMode(), tmResize);
    // The press was one pixel right of the divider: the divider follows one pixel left of the
    // mouse.
    const QPoint to(c.to + 1, start.y());
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(box_->viewport()->mapToGlobal(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box_->viewport(), &move);
    // During the drag only DragPos moves; Middle changes on release.
    EXPECT_EQ(box_->DragPos(), c.middle);
    Mouse(box_->viewport(), QEvent::MouseButtonRelease, to, 0);
    EXPECT_EQ(box_->TrackMode(), tmNone);
    EXPECT_EQ(box_->Middle(), c.middle) << c.to;
    // The release moves Edit along with the divider.
    EXPECT_EQ(box_->Edit->x(), c.middle + 3);
  }
  // A key, or another window taking the activation, ends a drag and leaves the divider.
  auto drag_to_100 = [&] {
    // Middle is 150 from the last case, so this press is one pixel right of it, and a move to 100
    // drags it to 99.
    Mouse(box_->viewport(), QEvent::MouseButtonPress, QPoint(151, 3 * height + 2), 0);
    const QPoint to(100, 3 * height + 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(box_->viewport()->mapToGlobal(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box_->viewport(), &move);
    EXPECT_EQ(box_->DragPos(), 99);
  };
  drag_to_100();
  box_->Edit->setFocus();
  // A key in Edit ends the drag and leaves Middle at 150.
  QTest::keyClick(box_->Edit, Qt::Key_Left);
  EXPECT_EQ(box_->TrackMode(), tmNone);
  EXPECT_EQ(box_->Middle(), 150);
  drag_to_100();
  QWidget other;
  // Another window taking the activation ends the drag too.
  ShowActive(&other);
  EXPECT_EQ(box_->TrackMode(), tmNone);
  // With tracking ended, the late release moves nothing.
  Mouse(box_->viewport(), QEvent::MouseButtonRelease, QPoint(100, 3 * height + 2), 0);
  EXPECT_EQ(box_->Middle(), 150);
}

}  // namespace
