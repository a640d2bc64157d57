// The definition-driven engine on the sample root over a real SQLite database: the tree and its
// lazy loading, properties and value lists, templates, names, references, the edit cycle, drag
// and drop, validation, cached text, refresh, and the errors of bad definitions.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "explorer/engine/Eobjdefs.h"
#include "explorer/engine/Eobject.h"
#include "explorer/engine/Eprops.h"
#include "explorer/engine/Expander.h"
#include "explorer/model/Mdmanager.h"
#include "explorer/model/Mrqroot.h"
#include "explorer/model/Strutil.h"
#include "platform/StringList.h"
#include "tests/explorer/engine/SampleRoot.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

using TRootPtr = std::unique_ptr<TSampleDb, TFreeNode>;

// Fixture over the sample root. Each test gets its own SQLite file and alias holding EMP, DEPT,
// SYS_LOG and the view RICH, and the sample definitions replace the global ones until TearDown
// restores them.
class EngineTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The current definitions are saved before UseDefinitions replaces them, for TearDown.
    RequiresMDManager().GetStrings(saved_);
    UseDefinitions("");
    static int serial = 0;
    alias_ = "SAMPLE" + std::to_string(++serial);
    Session.SetConfigMode({cmSession});
    TStringList params;
    params.Add("PATH=" + PathOf("sample.db"));
    params.Add("OPEN MODE=CREATE");
    Session.AddAlias(alias_, "SQLITE", params);
    Exec(
        "CREATE TABLE EMP (ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL, DEPT INTEGER, "
        "SALARY NUMERIC)");
    Exec("CREATE INDEX EMP_BY_DEPT ON EMP (DEPT, NAME)");
    Exec("CREATE TABLE DEPT (ID INTEGER, TITLE TEXT)");
    Exec("CREATE VIEW RICH AS SELECT NAME FROM EMP WHERE SALARY > 1000");
    Exec("CREATE TABLE SYS_LOG (LINE TEXT)");
  }

  // The root goes first, while the definitions it was built from are still in place. The cached
  // value lists are then cleared so the next test reads them from its own definitions.
  void TearDown() override {
    root_.reset();
    ClearStrings(CachedValues());
    RequiresMDManager().SetStrings(saved_);
    TempFolderTest::TearDown();
  }

  // The sample definitions with `extra` lines added to its section (a later key of the same name
  // wins, because lookups read the first line of a key: extra lines go first).
  void UseDefinitions(const std::string& extra) {
    // kSampleDefinitions must start with exactly this header line, since the extra lines are
    // inserted at the header's length.
    std::string text = kSampleDefinitions;
    std::string head = "[SampleDb Properties]\n";
    text.insert(head.size(), extra);
    TStringList lines;
    lines.SetText(text);
    // Value lists cached from earlier definitions are dropped so lookups read the new ones. A root
    // already built is not rebuilt here, which is why tests reset root_ after changing
    // definitions.
    ClearStrings(CachedValues());
    RequiresMDManager().SetStrings(lines);
  }

  void Exec(const std::string& sql) {
    TQuery query;
    query.SetDatabaseName(alias_);
    query.SQL().SetText(sql);
    query.ExecSQL();
  }

  TSampleDb& Root() {
    // The root is made on first use and then kept, so a test that changes definitions afterwards
    // resets root_ to have it rebuilt.
    if (!root_) root_.reset(TExploreObject::Create<TSampleDb>(nullptr, "Sample", alias_));
    return *root_;
  }

  // Gives null, with a recorded failure, when the path is missing or leads to a node that is not a
  // TEObjects. Object and Set cast again and give null for the other kind.
  TEObjects* At(const std::string& path) {
    auto* node = dynamic_cast<TEObjects*>(Root().Find(path));
    EXPECT_NE(node, nullptr) << path;
    return node;
  }
  TEObject* Object(const std::string& path) { return dynamic_cast<TEObject*>(At(path)); }
  TEObjectSet* Set(const std::string& path) { return dynamic_cast<TEObjectSet*>(At(path)); }

  static std::vector<std::string> Names(TExploreObject* node) {
    std::vector<std::string> names;
    for (int i = 0; i < node->Children().GetCount(); ++i) {
      names.push_back(node->Children().GetItem(i)->Name());
    }
    return names;
  }

  TStringList saved_;
  std::string alias_;
  TRootPtr root_;
};

using Strings = std::vector<std::string>;

// datasets_made stays 0 until the Tables set is listed, and listing it makes one dataset for all
// four rows. Later steps bring loads to 6.
TEST_F(EngineTest, TheTreeIsBuiltFromTheDefinitionsOnDemand) {
  EXPECT_EQ(Names(&Root()), (Strings{"Shortcuts", "Tables"}));
  EXPECT_EQ(Root().datasets_made, 0);
  EXPECT_EQ(Names(Set("Tables")), (Strings{"DEPT", "EMP", "RICH", "SYS_LOG"}));
  EXPECT_EQ(Root().datasets_made, 1);
  // A table keeps its row, and makes no property list, until its properties are first used.
  TEObject* rich = Object("Tables/RICH");
  EXPECT_EQ(rich->PeekProperties(), nullptr);
  EXPECT_FALSE(rich->Properties().Loaded());
  EXPECT_EQ(rich->GetNameDefinitionText("KIND"), "VIEW");
  EXPECT_TRUE(rich->Properties().Loaded());
  TEObject* emp = Object("Tables/EMP");
  EXPECT_EQ(emp->GetObjectClass(), "Table");
  EXPECT_EQ(emp->GetObjectCategory(), ecDataset);
  // EMP shows its three sets, Columns, Indexes and Key; DEPT has no primary key, so its Key set is
  // empty.
  EXPECT_EQ(Names(emp), (Strings{"Columns", "Indexes", "Key"}));
  EXPECT_EQ(Names(Set("Tables/EMP/Columns")), (Strings{"ID", "NAME", "DEPT", "SALARY"}));
  EXPECT_EQ(Names(Set("Tables/EMP/Key")), (Strings{"PK_EMP"}));
  EXPECT_TRUE(Names(Set("Tables/DEPT/Key")).empty());
  EXPECT_EQ(Set("Tables/EMP/Columns")->GetObjectCategory(), ecColumn);
  // DEPT's columns came along with DEPT: the column kind was in use by then.
  EXPECT_EQ(Root().loads, 6);
}

// A text, a number and an empty text kept from the row reach the properties made later.
TEST_F(EngineTest, AKeptRowGivesEachPropertyItsValueOfTheRow) {
  struct TCase {
    const char* path;      // the object
    const char* property;  // one of its field properties
    const char* value;     // the value's text
  };
  // The cases cover a text, an empty text and a number. Each is read while PeekProperties is still
  // null, so the value comes from the kept row.
  for (const TCase& c : {TCase{"Tables/RICH", "KIND", "view"}, TCase{"Tables/EMP", "REMARKS", ""},
                         TCase{"Tables/EMP/Indexes/EMP_BY_DEPT", "UNIQUE", "0"}}) {
    TEObject* object = Object(c.path);
    ASSERT_NE(object, nullptr) << c.path;
    EXPECT_EQ(object->PeekProperties(), nullptr) << c.path;
    EXPECT_EQ(VToS(object->GetNameValue(c.property)), c.value) << c.path;
  }
}

// Small rows share blocks, a row larger than a block has its own, and every piece outlives the
// store for as long as its row holds it; the last hold frees the block (the sanitizer watches
// the reads and the leaks).
TEST(RowStoreTest, PiecesAreAlignedApartAndOutliveTheStore) {
  struct TPiece {
    TERowStore::TBlock* block;  // the row's hold
    std::byte* data;            // the piece
    std::size_t size;           // its size
    std::byte fill;             // what was written into it
  };
  std::vector<TPiece> pieces;
  {
    TERowStore store;
    // Forty rounds of these eight sizes give 320 pieces, mixing small ones with 70000 and 64 *
    // 1024.
    const std::size_t sizes[] = {1, 100, 7, 70000, 3, 64 * 1024, 5000, 24};
    for (int round = 0; round < 40; ++round) {
      for (std::size_t size : sizes) {
        // The fill is the piece's index mod 251, so neighbouring pieces hold different bytes and
        // any overlap would fail the check below.
        TPiece piece{nullptr, nullptr, size, static_cast<std::byte>(pieces.size() % 251)};
        piece.data = store.Allocate(size, piece.block);
        ASSERT_NE(piece.block, nullptr);
        // Every piece must start at a multiple of alignof(std::max_align_t).
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece.data) % alignof(std::max_align_t), 0u);
        std::memset(piece.data, static_cast<int>(piece.fill), size);
        pieces.push_back(std::move(piece));
      }
    }
  }
  // The store was destroyed at the end of the block above; each piece is still read back intact
  // through the hold it gave.
  for (const TPiece& piece : pieces) {
    for (std::size_t i = 0; i < piece.size; ++i) ASSERT_EQ(piece.data[i], piece.fill);
  }
  // One Release per Allocate gives up each piece's hold once.
  for (const TPiece& piece : pieces) TERowStore::Release(piece.block);
}

// Once EMP's columns are listed the column kind is in use. Listing DEPT then makes more datasets
// and loads DEPT's columns without their set being opened.
TEST_F(EngineTest, AnObjectLoadsTheSetsOfKindsAlreadyInUse) {
  Names(Object("Tables/EMP"));
  Names(Set("Tables/EMP/Columns"));
  int made = Root().datasets_made;
  Names(Object("Tables/DEPT"));
  // DEPT's columns load with DEPT because the column kind is described; its indexes too.
  EXPECT_GT(Root().datasets_made, made);
  EXPECT_TRUE(Set("Tables/DEPT/Columns")->Children().Loaded());
}

TEST_F(EngineTest, PathStepsFollowOwnersReferencesAndTheRoot) {
  // "<" leads to the owning object and "^" to the root, and a leading blank is ignored. ">"
  // followed by a kind or a quoted title leads to the set that reference names.
  TEObject* dept = Object("Tables/EMP/Columns/DEPT");
  EXPECT_EQ(dept->Find("<"), Object("Tables/EMP"));
  EXPECT_EQ(dept->Find("^"), &Root());
  EXPECT_EQ(dept->Find(" <"), Object("Tables/EMP"));
  EXPECT_EQ(Root().Find(">Table"), Set("Tables"));
  EXPECT_EQ(Root().Find(">\"Shortcuts\""), Set("Shortcuts"));
  EXPECT_EQ(Object("Tables/EMP")->Find(">Index"), Set("Tables/EMP/Indexes"));
  // An unknown reference raises "does not exist"; a ">" step from the Tables set raises an
  // internal error, checked by its prefix.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { Root().Find(">Nothing"); }),
            "Object Nothing does not exist");
  EXPECT_EQ(
      RaisedMessage<EMrqError>([&] { Set("Tables")->Find(">Table"); }).rfind("Internal error", 0),
      0u);
}

TEST_F(EngineTest, FieldPropertiesShowTheirValueMaps) {
  TEObject* emp = Object("Tables/EMP");
  // KIND shows the map's display text "Table", while its definition text is the stored "TABLE".
  EXPECT_EQ(emp->GetNameDisplayText("KIND"), "Table");
  EXPECT_EQ(emp->GetNameDefinitionText("KIND"), "TABLE");
  EXPECT_EQ(Object("Tables/RICH")->GetNameDisplayText("KIND"), "View");
  EXPECT_EQ(Object("Tables/EMP/Indexes/EMP_BY_DEPT")->GetNameDisplayText("UNIQUE"), "No");

  struct {
    const char* column;
    const char* display;
    const char* definition;
  } const cases[] = {
      {"ID", "[Key]", "PRIMARY KEY"}, {"NAME", "[Not null]", "NOT NULL"}, {"DEPT", "[]", ""}};
  // FLAGS lists the names of its set bits in brackets; no bits give "[]" and an empty definition.
  for (const auto& c : cases) {
    TEObject* column = Object(std::string("Tables/EMP/Columns/") + c.column);
    EXPECT_EQ(column->GetNameDisplayText("FLAGS"), c.display) << c.column;
    EXPECT_EQ(column->GetNameDefinitionText("FLAGS"), c.definition) << c.column;
  }
}

// "[Not null, Key]" stores 3 (Not null 1, Key 2), and "[]" stores null. An unknown name raises.
// The stored 9 (8 + 1) shows only [Not null], as 8 has no name.
TEST_F(EngineTest, AValueSetIsWrittenAsItsNamesAndRejectsUnknownOnes) {
  TEObject* dept = Object("Tables/EMP/Columns/DEPT");
  dept->SetNameDisplayText("FLAGS", "[Not null, Key]");
  EXPECT_EQ(dept->GetNameValue("FLAGS").AsInteger(), 3);
  EXPECT_EQ(dept->GetNameDefinitionText("FLAGS"), "NOT NULL PRIMARY KEY");
  dept->SetNameDisplayText("FLAGS", "[]");
  EXPECT_TRUE(dept->GetNameValue("FLAGS").IsNull());
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { dept->SetNameDisplayText("FLAGS", "[Key, Odd]"); }),
            "[Key, Odd] cannot contain Odd");
  dept->ResetValue("FLAGS", TVariant(9), false);
  EXPECT_EQ(dept->GetNameDisplayText("FLAGS"), "[Not null]");
}

// The extra UNIQUE line reads ColumnFlags through a mask of 1. So 3 shows only Not null on the
// index, while the column's FLAGS, with no mask, still shows both names.
TEST_F(EngineTest, PropertiesSharingAValueSetKeepTheirOwnMasks) {
  // The index's UNIQUE reads the column flags with a mask of its own.
  UseDefinitions("Index:Attrs=UNIQUE=Unique:1:+EV:::VS=ColumnFlags:1\n");
  TEObject* id = Object("Tables/EMP/Columns/ID");
  id->ResetValue("FLAGS", TVariant(3), false);
  EXPECT_EQ(id->GetNameDisplayText("FLAGS"), "[Not null, Key]");
  TEObject* index = Object("Tables/EMP/Indexes/EMP_BY_DEPT");
  index->ResetValue("UNIQUE", TVariant(3), false);
  EXPECT_EQ(index->GetNameDisplayText("UNIQUE"), "[Not null]");
  EXPECT_EQ(id->GetNameDisplayText("FLAGS"), "[Not null, Key]");
}

TEST_F(EngineTest, AClosedValueListRejectsOtherValues) {
  TEObject* emp = Object("Tables/EMP");
  // "Index" is not among the closed list's texts, so setting it raises; GetDisplayTexts offers the
  // list's two texts in order.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { emp->SetNameDisplayText("KIND", "Index"); }),
            "Kind cannot have a value of Index");
  std::vector<std::string> offered;
  emp->Properties().ByName("KIND")->GetDisplayTexts(
      [&](const std::string& text) { offered.push_back(text); });
  EXPECT_EQ(offered, (Strings{"Table", "View"}));
}

TEST_F(EngineTest, StaticValueListsAreCachedAlsoWhenMissing) {
  // A missing list gives null and is cached too, so the second lookup adds nothing to
  // CachedValues.
  EXPECT_EQ(GetStaticValues(&Root(), "Nothing", MakeValues<TEValueMap>), nullptr);
  int cached = CachedValues()->Count();
  EXPECT_EQ(GetStaticValues(&Root(), "Nothing", MakeValues<TEValueMap>), nullptr);
  EXPECT_EQ(CachedValues()->Count(), cached);
  TESimpleValues* kinds = GetStaticValues(&Root(), "TableKinds", MakeValues<TEValueMap>);
  ASSERT_NE(kinds, nullptr);
  EXPECT_FALSE(kinds->Open);
  // A later lookup of the same name returns the list already cached, even with a different
  // factory.
  EXPECT_EQ(kinds, GetStaticValues(&Root(), "TableKinds", MakeValues<TEValueSet>));
}

// Backquoted parts expand in the object's context. DEPT, the third column, gives 2 for `#`, and
// `{<}N` names its owner. A list over DEPT's empty indexes drops the whole backquoted part,
// literals included, leaving "xy".
TEST_F(EngineTest, TemplatesExpandInTheContextOfAnObject) {
  TEObject* emp = Object("Tables/EMP");
  TEObject* dept = Object("Tables/EMP/Columns/DEPT");
  struct {
    TEObjects* node;
    const char* text;
    const char* expected;
  } const cases[] = {
      {emp, "no templates", "no templates"},
      {emp, "`N`", "EMP"},
      {emp, "`NQ`", "'EMP'"},
      {emp, "`:NAME`", "'EMP'"},
      {emp, "`=KIND` `@KIND` `\"Kind\"`", "TABLE Table Table"},
      {emp, "a`'lit'`b`\\N`c`\\Q`", "alitb\nc'"},
      {dept, "`#`", "2"},
      {dept, "`{<}N`", "EMP"},
      {emp, "`[Column:%s, %s:N]`", "ID, NAME, DEPT, SALARY"},
      {emp, "`[Column::N]`", "ID\nNAME\nDEPT\nSALARY"},
      {Object("Tables/DEPT"), "x`'(' [Index:%s, %s:N] ')'`y", "xy"},
      {emp, "`ETemplates ColumnList`", "ID, NAME, DEPT, SALARY"},
      {emp, "`EColumnCount` columns", "4 columns"},
      {emp, "`EDefaultName`", "EMP"},
      {emp, "`!@REMARKS 'x'`", ""},
      {emp, "`!! @REMARKS 'x'`", "x"},
      {emp, "``", ""},
      {emp, "`*`", "CREATE TABLE EMP (ID INTEGER, NAME TEXT, DEPT INTEGER, SALARY NUMERIC)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.node->ExpandTemplates(c.text), c.expected) << c.text;
  // The index's text lists its columns in index order.
  EXPECT_EQ(Object("Tables/EMP/Indexes/EMP_BY_DEPT")->GetObjectText(0),
            "CREATE INDEX EMP_BY_DEPT ON EMP (DEPT, NAME)");
}

// The remark "`N`" comes out literally, not as the table's name.
TEST_F(EngineTest, ATemplateWhoseExpansionHoldsABackquoteIsNotExpandedAgain) {
  TEObject* emp = Object("Tables/EMP");
  emp->ResetValue("REMARKS", TVariant("`N`"), false);
  EXPECT_EQ(emp->ExpandTemplates("`@REMARKS`"), "`N`");
}

// Each malformed template raises EMrqError with the message shown; the errors about methods and
// properties carry no "Mapping error" prefix.
TEST_F(EngineTest, BadTemplatesRaiseMappingErrors) {
  TEObject* emp = Object("Tables/EMP");
  struct {
    const char* text;
    const char* message;
  } const cases[] = {
      {"a `b", "Mapping error: Bad template: a `b"},
      {"`\\X`", "Mapping error: Bad template: \\X"},
      {"`[Nope:%s:N]`", "Mapping error: No link object found: [Nope:%s:N]"},
      {"`'open`", "Mapping error: Token not found: 'open"},
      {"`[Column:%s`", "Mapping error: Token not found: [Column:%s"},
      {"`ENoSuch`", "Internal error: Method ENoSuch not found in Sample"},
      {"`PTrim`", "Internal error: Method PTrim not found in Sample"},
      {"`:NOPE`", "Property NOPE does not exist"},
      {"`)`", "Mapping error: Bad template: )"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RaisedMessage<EMrqError>([&] { emp->ExpandTemplates(c.text); }), c.message) << c.text;
  }
}

// EMP has a single name part, so index 0 is its name and any index from 1 up is a bad template.
TEST_F(EngineTest, ANameIndexPastTheLastPartIsAMappingError) {
  TEObject* emp = Object("Tables/EMP");
  EXPECT_EQ(emp->ExpandTemplates("`N0`"), "EMP");
  for (const char* text : {"`N1`", "`N0-2`", "`OQ3`"}) {
    // Drops the outer backquotes, since the message names only the inner template.
    std::string inner = std::string(text).substr(1, std::string(text).size() - 2);
    EXPECT_EQ(RaisedMessage<EMrqError>([&] { emp->ExpandTemplates(text); }),
              "Mapping error: Bad template: " + inner)
        << text;
  }
}

// A raw value not in KIND's map is shown as it is, even when it looks like a template. The second
// half shows that a map entry's own text is expanded, giving "4 columns".
TEST_F(EngineTest, AValueOutsideItsMapIsDataAndNeverATemplate) {
  TEObject* emp = Object("Tables/EMP");
  for (const char* value : {"`EColumnCount`", "`N`", "`"}) {
    emp->ResetValue("KIND", TVariant(value), false);
    EXPECT_EQ(emp->GetNameDisplayText("KIND"), value);
    EXPECT_EQ(emp->GetNameDefinitionText("KIND"), value);
  }
  UseDefinitions("TableKinds:Values=Closed,table=`EColumnCount` columns:Table\n");
  // The root is rebuilt so the new TableKinds definition takes effect.
  root_.reset();
  EXPECT_EQ(Object("Tables/EMP")->GetNameDefinitionText("KIND"), "4 columns");
}

TEST_F(EngineTest, TemplatesThatCallThemselvesEndWithAnError) {
  // The Loop template expands to itself; expansion ends with an error instead of recursing without
  // end.
  UseDefinitions("Template:Loop=`ETemplates Loop`\n");
  EXPECT_EQ(RaisedMessage<EMrqError>([&] {
              Object("Tables/EMP")->ExpandTemplates("`ETemplates Loop`");
            }).rfind("Mapping error: Templates nest or repeat too often", 0),
            0u);
}

// Each list line names a target and a group of the match. "*N=1" renames the object to group 1,
// "-REMARKS=2" sets REMARKS from group 2, and "3=a=b" replaces group 3 in the expression's text
// with "a=b".
TEST_F(EngineTest, ReplaceTemplatesWritesGroupsBackIntoTheObject) {
  TEObject* emp = Object("Tables/EMP");
  TRegularExpression expression("^CREATE TABLE ([A-Z]+) /\\* (.*) \\*/ (x=y)$");
  ASSERT_TRUE(expression.Match("CREATE TABLE STAFF /* all people */ x=y"));
  emp->BeginModifying();
  TStringList lines;
  lines.SetText("*N=1\n-REMARKS=2\n3=a=b\n1=`N`\n*ignored=1");
  emp->ReplaceTemplates(expression, lines);
  emp->EndModifying();
  EXPECT_EQ(emp->Name(), "STAFF");
  EXPECT_EQ(emp->GetNameDisplayText("REMARKS"), "all people");
  EXPECT_EQ(expression.Text(), "CREATE TABLE STAFF /* all people */ a=b");
  TRegularExpression other("^X$");
  other.Match("Y");
  // An expression that did not match gives "Syntax error".
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { emp->ReplaceTemplates(other, lines); }), "Syntax error");
}

TEST_F(EngineTest, NamesAreSplitAndMadeValidByTheKind) {
  TEObjectDef* table = Root().ObjectDefs().GetObjectDef("Table");
  TStringList parts;
  // SplitName returns null on success. It keeps the empty part between two dots, drops a trailing
  // empty part, and gives no parts for an empty name.
  EXPECT_EQ(table->SplitName(false, "A..B", parts), nullptr);
  EXPECT_EQ(parts.CommaText(), "A,,B");
  table->SplitName(false, "A.", parts);
  EXPECT_EQ(parts.CommaText(), "A");
  table->SplitName(false, "", parts);
  EXPECT_EQ(parts.Count(), 0);

  // With a name expression set, its groups become the parts and a name it does not match gives an
  // error. An expression without groups yields the whole name.
  table->SetNameRE(
      std::make_unique<TRegularExpression>("^([a-z]+)\\.([a-z]+)$", TREOptions{reCaseInsensitive}));
  table->SplitName(false, "SALES.EMP", parts);
  EXPECT_EQ(parts.CommaText(), "SALES,EMP");
  TMrqErrorPtr error = table->SplitName(false, "EMP", parts);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->Message(), "\"EMP\" is not a valid name");
  table->SetNameRE(std::make_unique<TRegularExpression>("^[a-z]+$", TREOptions{reCaseInsensitive}));
  table->SplitName(false, "EMP", parts);
  EXPECT_EQ(parts.CommaText(), "EMP");
  // Clearing the expression brings back splitting at dots for later calls.
  table->SetNameRE(nullptr);

  // An empty base gives the kind's name with 1 appended. With true a taken name gets a number
  // added; with false the name comes back as given.
  EXPECT_EQ(table->GetValidName(Set("Tables"), "", true), "Table1");
  EXPECT_EQ(table->GetValidName(Set("Tables"), "EMP", true), "EMP1");
  EXPECT_EQ(table->GetValidName(Set("Tables"), "EMP", false), "EMP");
  TEObjectDef* column = Root().ObjectDefs().GetObjectDef("Column");
  EXPECT_EQ(column->GetValidName(Set("Tables/EMP/Columns"), "NAME", true), "NAME1");
}

// T5000 and T5001 both exist, so the next free name is T5002; a free name like T4094 is returned
// unchanged.
TEST_F(EngineTest, AUniqueNameIsNeverOneThatIsTakenWhateverItsNumber) {
  Exec("CREATE TABLE T5000 (N INTEGER)");
  Exec("CREATE TABLE T5001 (N INTEGER)");
  TEObjectDef* table = Root().ObjectDefs().GetObjectDef("Table");
  EXPECT_EQ(table->GetValidName(Set("Tables"), "T5000", true), "T5002");
  EXPECT_EQ(table->GetValidName(Set("Tables"), "T4094", true), "T4094");
}

TEST_F(EngineTest, AnObjectNamedByANumberFieldTakesItsTextAndKeepsItsValue) {
  // Naming columns by POSITION makes their names the number texts, while the property keeps its
  // integer value.
  UseDefinitions("Column:Name=POSITION\n");
  EXPECT_EQ(Names(Set("Tables/EMP/Columns")), (Strings{"1", "2", "3", "4"}));
  TEObject* second = Object("Tables/EMP/Columns/2");
  TVariant position = second->GetNameValue("POSITION");
  EXPECT_EQ(position.VarType(), vtInteger);
  EXPECT_EQ(position.AsInteger(), 2);
  EXPECT_EQ(second->GetNameDisplayText("NAME"), "NAME");
}

TEST_F(EngineTest, OwnedObjectsCarryTheirOwnersName) {
  TEObjectSet* indexes = Set("Tables/EMP/Indexes");
  TEObject* index = Object("Tables/EMP/Indexes/EMP_BY_DEPT");
  // The owner's name EMP is taken off the front of EMP_BY_DEPT.
  EXPECT_EQ(index->GetBaseObjectName(), "_BY_DEPT");
  EXPECT_EQ(index->GetOwningObject(), Object("Tables/EMP"));
  // New owned names get the owner's name in front, and a taken one gets 1 appended.
  EXPECT_EQ(indexes->GetValidName("TRG", true), "EMPTRG");
  EXPECT_EQ(indexes->GetValidName("EMP_BY_DEPT", true), "EMP_BY_DEPT1");
}

TEST_F(EngineTest, AReferencePropertyFollowsItsTarget) {
  // The index column's Column reference leads to the table column of the same name. Renaming that
  // column renames the index column, and the index's text follows.
  TEObject* index_column = Object("Tables/EMP/Indexes/EMP_BY_DEPT/Columns/DEPT");
  TEObject* dept = Object("Tables/EMP/Columns/DEPT");
  EXPECT_EQ(index_column->GetPTarget("Column"), dept);
  EXPECT_EQ(Names(Set("Tables/EMP/Indexes/EMP_BY_DEPT/Columns")), (Strings{"DEPT", "NAME"}));
  EXPECT_EQ(index_column->GetNameDefinitionText("Column"), "DEPT");

  dept->Rename("DEPTNO");
  EXPECT_EQ(index_column->Name(), "DEPTNO");
  EXPECT_EQ(Object("Tables/EMP/Indexes/EMP_BY_DEPT")->GetObjectText(0),
            "CREATE INDEX EMP_BY_DEPT ON EMP (DEPTNO, NAME)");

  std::vector<std::string> offered;
  index_column->Properties().ByName("Column")->GetDisplayTexts(
      [&](const std::string& text) { offered.push_back(text); });
  EXPECT_EQ(offered, (Strings{"<none>", "ID", "NAME", "DEPTNO", "SALARY"}));
}

// HIRED is added after the Columns set was loaded. With a refresh time of now the missing target
// gives null; with one 1500 ticks back the set is read again and HIRED is found.
TEST_F(EngineTest, ATargetMissingFromALoadedSetIsLookedUpAgainOnlyAfterASecond) {
  TEObjectSet* columns = Set("Tables/EMP/Columns");
  TEObject* index_column = Object("Tables/EMP/Indexes/EMP_BY_DEPT/Columns/NAME");
  Names(columns);
  auto* ref =
      dynamic_cast<TEObjectRef*>(index_column->ObjectDef()->ObjectRefs().FindByClass("Column"));
  ASSERT_NE(ref, nullptr);
  Exec("ALTER TABLE EMP ADD COLUMN HIRED TEXT");
  index_column->ResetValue("COLUMN_NAME", TVariant("HIRED"), false);
  columns->SetLastRefresh(TickCount());
  EXPECT_EQ(ref->GetTarget(index_column), nullptr);
  columns->SetLastRefresh(TickCount() - 1500);
  TEObjects* found = ref->GetTarget(index_column);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name(), "HIRED");
}

TEST_F(EngineTest, NewObjectsStartWithANameAnOrderAndAReference) {
  TEObjectSet* columns = Set("Tables/EMP/Columns");
  // A new column starts at POSITION 5, one past the four existing ones; Cancel after EndModifying
  // removes it again.
  TExploreObject* column = columns->New(TVariant());
  EXPECT_EQ(column->State(), esNew);
  EXPECT_EQ(column->GetNameValue("POSITION").AsInteger(), 5);
  column->Rename(column->GetValidName("", true));
  EXPECT_EQ(column->Name(), "Column1");
  column->EndModifying();
  column->Cancel();
  EXPECT_EQ(Names(columns), (Strings{"ID", "NAME", "DEPT", "SALARY"}));

  TEObjectSet* index_columns = Set("Tables/EMP/Indexes/EMP_BY_DEPT/Columns");
  // Each new index column takes a table column not yet in the index, ID first and then SALARY.
  // With all four used, a third New raises.
  TExploreObject* first = index_columns->New(TVariant());
  EXPECT_EQ(first->Name(), "ID");
  first->EndModifying();
  TExploreObject* second = index_columns->New(TVariant());
  EXPECT_EQ(second->Name(), "SALARY");
  second->EndModifying();
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { index_columns->New(TVariant()); }),
            "Cannot create a new IndexColumn");
  EXPECT_EQ(index_columns->Children().GetCount(), 4);
}

TEST_F(EngineTest, DroppingAColumnReordersTheColumns) {
  TEObjectSet* columns = Set("Tables/EMP/Columns");
  TEObject* salary = Object("Tables/EMP/Columns/SALARY");
  // Moving SALARY onto its own set puts it first, and dropping DEPT onto ID puts DEPT right after
  // ID. The POSITIONs are renumbered 1 to 4 each time.
  EXPECT_TRUE(columns->CanAccept(salary).Contains(atMove));
  columns->Accept(salary, atMove);
  EXPECT_EQ(Names(columns), (Strings{"SALARY", "ID", "NAME", "DEPT"}));
  TEObject* id = Object("Tables/EMP/Columns/ID");
  TEObject* dept = Object("Tables/EMP/Columns/DEPT");
  id->Accept(dept, atMove);
  EXPECT_EQ(Names(columns), (Strings{"SALARY", "ID", "DEPT", "NAME"}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(columns->Children().GetItem(i)->GetNameValue("POSITION").AsInteger(), i + 1);
  }
  // The Tables set accepts nothing for a column.
  EXPECT_TRUE(Set("Tables")->CanAccept(salary).Empty());
}

// Copying onto Tables gives a new EMP1 with its columns, index and key. The index name's EMP
// prefix becomes EMP1, the key keeps PK_EMP, and the source stays esOld.
TEST_F(EngineTest, AnObjectDroppedOnASetOfItsKindIsCopiedWithItsOwnedParts) {
  TEObjectSet* tables = Set("Tables");
  TEObject* emp = Object("Tables/EMP");
  TEAcceptTypes offered = tables->CanAccept(emp);
  EXPECT_TRUE(offered.Contains(atCopy));
  EXPECT_TRUE(offered.Contains(atMove));
  TExploreObject* copy = tables->Accept(emp, atCopy);
  ASSERT_NE(copy, emp);
  EXPECT_EQ(copy->Name(), "EMP1");
  EXPECT_EQ(copy->State(), esNew);
  EXPECT_EQ(Names(copy->Find("Indexes")), (Strings{"EMP1_BY_DEPT"}));
  EXPECT_EQ(Names(copy->Find("Columns")), (Strings{"ID", "NAME", "DEPT", "SALARY"}));
  EXPECT_EQ(Names(copy->Find("Indexes/EMP1_BY_DEPT/Columns")), (Strings{"DEPT", "NAME"}));
  EXPECT_EQ(Names(copy->Find("Key")), (Strings{"PK_EMP"}));
  copy->EndModifying();
  EXPECT_EQ(emp->State(), esOld);
}

TEST_F(EngineTest, ValidationCountsTheObjectsOfRequiredSets) {
  TExploreObject* table = Set("Tables")->New(TVariant());
  table->Rename("T");
  // A new table without columns fails EndModifying on its required Columns set, while Validate
  // collects the same message into a list.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { table->EndModifying(); }), "No Columns defined for T");
  TStringList messages;
  table->Validate(&messages);
  EXPECT_NE(messages.IndexOf("No Columns defined for T"), -1) << messages.Text();
  EXPECT_EQ(table->Find("Columns")->State(), esNew);
}

TEST_F(EngineTest, SystemObjectsOfferNoEdits) {
  // The properties are loaded and the attributes adjusted first, so the system check and the edit
  // attributes both reflect the row.
  TEObject* log = Object("Tables/SYS_LOG");
  log->Properties().Load();
  log->AdjustAttrs();
  EXPECT_TRUE(log->GetIsSystemObject());
  EXPECT_FALSE(log->Attributes().ContainsAny({eaDelete, eaModify, eaRename, eaSave}));
  EXPECT_TRUE(Object("Tables/EMP")->Attributes().Contains(eaDelete));
}

TEST_F(EngineTest, CachedTextIsResetByChangesUnlessEditedByHand) {
  TEObject* emp = Object("Tables/EMP");
  TEObject* id = Object("Tables/EMP/Columns/ID");
  // The first GetObjectText fills the cache; a rename in a child resets it, so the next text shows
  // EMPNO.
  std::string text = emp->GetObjectText(0);
  EXPECT_EQ(emp->CachedText(), text);
  id->Rename("EMPNO");
  EXPECT_EQ(emp->GetObjectText(0),
            "CREATE TABLE EMP (EMPNO INTEGER, NAME TEXT, DEPT INTEGER, SALARY NUMERIC)");

  // Text set by hand marks the object as edited, and later changes leave that text alone.
  // ResetCachedText with true clears the mark, so the text is made again from the tree.
  emp->SetObjectText(0, "CREATE TABLE EMP (X)");
  EXPECT_TRUE(emp->TextEdited());
  Object("Tables/EMP/Columns/NAME")->Rename("FULLNAME");
  EXPECT_EQ(emp->GetObjectText(0), "CREATE TABLE EMP (X)");
  emp->ResetCachedText({}, true, "");
  EXPECT_FALSE(emp->TextEdited());
  EXPECT_EQ(emp->GetObjectText(0),
            "CREATE TABLE EMP (EMPNO INTEGER, FULLNAME TEXT, DEPT INTEGER, SALARY NUMERIC)");
}

TEST_F(EngineTest, AnObjectWhoseRowIsGoneLeavesTheTreeOnRefresh) {
  TEObject* dept = Object("Tables/DEPT");
  // After its table is dropped, Refresh on DEPT removes it from Tables; a refresh of an existing
  // table keeps the same node and its values.
  Exec("DROP TABLE DEPT");
  dept->Refresh();
  EXPECT_EQ(Names(Set("Tables")), (Strings{"EMP", "RICH", "SYS_LOG"}));
  TEObject* emp = Object("Tables/EMP");
  emp->Refresh();
  EXPECT_EQ(Object("Tables/EMP"), emp);
  EXPECT_EQ(emp->GetNameDisplayText("KIND"), "Table");
}

TEST_F(EngineTest, LinksAreNamedFromTheirPath) {
  // A shortcut is named by its set's name, a dot and its target's name, and its path name is the
  // target's path under the root.
  TEObject* link = Object("Shortcuts/\"Shortcuts.EMP\"");
  EXPECT_EQ(Names(Set("Shortcuts")),
            (Strings{"Shortcuts.DEPT", "Shortcuts.EMP", "Shortcuts.SYS_LOG"}));
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->InheritsFrom(TERefObject::StaticClass()));
  EXPECT_EQ(link->GetPathName(), "Sample/Shortcuts/EMP");
  EXPECT_TRUE(link->Children().Loaded());
}

TEST_F(EngineTest, IsInSubTreeKnowsTheRootKind) {
  // IsInSubTree accepts the root's own class and its base TERoot; a parentless plain node is in no
  // such tree.
  EXPECT_TRUE(IsInSubTree(Object("Tables/EMP"), TSampleDb::StaticClass()));
  EXPECT_TRUE(IsInSubTree(Object("Tables/EMP"), TERoot::StaticClass()));
  auto plain =
      std::unique_ptr<TExploreObject, TFreeNode>(TExploreObject::Create<TExploreObject>(nullptr));
  EXPECT_FALSE(IsInSubTree(plain.get(), TERoot::StaticClass()));
  // ValueText quotes strings, doubling their quotes, and leaves integers bare.
  EXPECT_EQ(Root().ValueText(ftString, TVariant("it's")), "'it''s'");
  EXPECT_EQ(Root().ValueText(ftInteger, TVariant(42)), "42");
}

// Each bad line is added to the definitions and the tree rebuilt. The lambda loads the path, its
// children and its text so the error surfaces, and the message is matched by its start.
TEST_F(EngineTest, BadDefinitionsGiveClearErrors) {
  struct {
    const char* extra;
    const char* path;
    const char* message;
  } const cases[] = {
      {"Table:Category=Nonsense\n", "Tables", "Mapping error"},
      {"Table:Attrs=NOPE=x\n", "Tables", "Property NOPE does not exist"},
      {"Table:Attrs=KIND=Kind:2::::VX=TableKinds\n", "Tables",
       "Mapping error: Invalid value map: Kind:2::::VX=TableKinds"},
      {"Table:Attrs=KIND=Kind:2::::VM=Missing\n", "Tables", "No editor defined for Missing"},
      {"Table:Attrs=KIND=Kind:x\n", "Tables", "'x' is not a valid integer value"},
      {"Table:OnAfterLoad=Nothing\n", "Tables",
       "Internal error: Method Nothing not found in Sample"},
      {"Table:Warning=Some\n", "Tables", "Mapping error"},
      {"SampleDb:Refs=Tables>Ghost:0M:C\n", "Tables", "Mapping error: No kind Ghost is described"},
      {"SampleDb:Refs=Tables>Table:9M:C\n", "Tables", "Mapping error: Unknown cardinality in"},
      {"SampleDb:Refs=Tables>Table:0M:Z\n", "Tables", "Mapping error: Unknown reference type in"},
      {"SampleDb:Refs=Tables\n", "Tables", "Mapping error: Bad reference: Tables"},
      {"Table:Text=`N\n", "Tables/EMP", "Mapping error: Bad template: `N"},
  };
  for (const auto& c : cases) {
    root_.reset();
    UseDefinitions(c.extra);
    std::string message = RaisedMessage<Exception>([&] {
      TExploreObject* node = Root().Find(c.path);
      // A missing node raises too, so a case that finds nothing fails on its own message rather
      // than passing.
      if (!node) throw EMrqError("not found");
      Names(node);
      if (auto* object = dynamic_cast<TEObject*>(node)) object->GetObjectText(0);
    });
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.extra << " gave " << message;
  }
}

}  // namespace
