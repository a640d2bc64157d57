// The server dialects without a server: their definitions load and every kind describes itself,
// and the handlers give their results on objects built in memory below database nodes that are
// never connected.
#include "explorer/databases/Dialects.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "explorer/model/Mdmanager.h"
#include "platform/StringList.h"

namespace {

using Strings = std::vector<std::string>;

// Definitions of a small Ravelin kind set that describe themselves without a server, put in place
// of Ravelin's own for these tests (those read the catalog of a live database).
constexpr char kRavelinDefinitions[] = R"([RAVELSQL Properties]
RAVELSQL:Objects=Q:O:0M::Domains:Domain,Q:O:0M::Tables:Table
Domain:Definition=Dataset=SELECT 1
Domain:Dataset=Name=String:31,FieldType=Integer:0,Length=Integer:0,Scale=Integer:0,SegmentSize=Integer:0,Default=String:80,Rule=String:80
Domain:Category=Type
Domain:Name=Name
Domain:Attrs=FieldType=Field type:2::::VM=RavelinTypes
Domain:OnAfterLoad=TypeLoaded
Table:Definition=Dataset=SELECT 1
Table:Dataset=Name=String:31
Table:Name=Name
Table:Objects=Q:P:1M::Columns:Column,Q:O:0M::Triggers:Trigger
Column:Definition=Dataset=SELECT 1
Column:Dataset=Name=String:31,FieldType=Integer:0,Length=Integer:0,Scale=Integer:0,SegmentSize=Integer:0,Default=String:80
Column:Category=Column
Column:Name=Name
Column:Attrs=FieldType=Field type:2::::VM=RavelinTypes
Trigger:Definition=Dataset=SELECT 1
Trigger:Dataset=Name=String:31,Text=String:200
Trigger:Name=Name
RavelinTypes:Values=Closed,7=SMALLINT,8=INTEGER,10=FLOAT,11=DOUBLE PRECISION,27=NUMERIC,37=VARCHAR
)";

// Fixture that swaps the process-wide definitions for this suite and builds never-connected
// database nodes and their members in memory. Every node made through Db, or pushed by a test, is
// held in nodes_ and freed with the fixture.
class DialectsTest : public ::testing::Test {
 protected:
  // Runs once before the suite. It keeps a copy of every definition line in saved_ for
  // TearDownTestSuite, then installs a list that leaves out the "[RAVELSQL Properties]" section
  // and appends kRavelinDefinitions in its place.
  static void SetUpTestSuite() {
    TStringList lines;
    RequiresMDManager().GetStrings(lines);
    saved_ = std::make_unique<TStringList>();
    saved_->Assign(lines);
    TStringList kept;
    bool ravelin = false;
    // A line starting with '[' opens a section and resets the flag. So the Ravelin header and
    // every line up to the next header are dropped, while other sections, and any lines before the
    // first header, are kept.
    for (int i = 0; i < lines.Count(); ++i) {
      if (!lines[i].empty() && lines[i][0] == '[') ravelin = lines[i] == "[RAVELSQL Properties]";
      if (!ravelin) kept.Add(lines[i]);
    }
    TStringList extra;
    extra.SetText(kRavelinDefinitions);
    for (int i = 0; i < extra.Count(); ++i) kept.Add(extra[i]);
    RequiresMDManager().SetStrings(kept);
  }

  // Puts back the lines saved by SetUpTestSuite, so later suites see the full definitions; saved_
  // is set there before anything is changed.
  static void TearDownTestSuite() {
    RequiresMDManager().SetStrings(*saved_);
    saved_.reset();
  }

  // Makes a parentless database node of type T for `driver`; nodes_ owns it through TFreeNode, so
  // it lives until the test's fixture is destroyed.
  template <class T>
  T* Db(const std::string& driver) {
    T* db = TExploreObject::Create<T>(nullptr);
    db->SetDriverName(driver);
    nodes_.emplace_back(db);
    return db;
  }

  // A new member of the set of `owner` that `title` names.
  TEObject* Member(TEObjects* owner, const std::string& title) {
    TEObjectSet* set = SetOf(owner, title);
    // Each call adds a fresh member. Two calls with the same owner and title therefore put two
    // members into one set, which the tests with several columns or triggers rely on.
    auto* member = static_cast<TEObject*>(TExploreObject::Create<TDbSQLObject>(set));
    member->Unlock(lsNone);
    return member;
  }

  // The set of `owner` that its reference `title` leads to, made once without loading the others
  // (a database node that is never connected cannot load its children).
  TEObjectSet* SetOf(TEObjects* owner, const std::string& title) {
    // `made` is a reference into the map slot, so the assignment below also stores the new set for
    // later calls with the same owner and title.
    TEObjectSet*& made = sets_[{owner, title}];
    if (made) return made;
    // An owner that is an object uses its own references; any other owner, such as the database
    // node itself, uses the references of its root.
    TEObjectRefs* refs =
        owner->GetAsObject() ? owner->GetAsObject()->GetObjectRefs() : &owner->Root()->ObjectRefs();
    // Describe runs before ByTitle so the references given by the definitions are there to be
    // looked up.
    refs->Describe();
    TEObjectRef* ref = refs->ByTitle(title);
    made = TExploreObject::Create<TEObjectSet>(owner, ref);
    made->Unlock(lsNone);
    return made;
  }

  // Writes each named value through ResetValue. Every name must exist among the object's
  // properties, since ByName's result is cast and used without a check.
  static void Set(TEObjects* object,
                  std::initializer_list<std::pair<const char*, TVariant>> values) {
    for (const auto& [name, value] : values) {
      static_cast<TEProperty*>(object->Properties().ByName(name))->ResetValue(value);
    }
  }

  // Expands `item` on each child of `set` in child order, giving one text per member.
  static Strings Members(TEObjectSet* set, const std::string& item) {
    Strings texts;
    for (int i = 0; i < set->Children().GetCount(); ++i) {
      texts.push_back(static_cast<TEObjects*>(set->Children().GetItem(i))->ExpandTemplate(item));
    }
    return texts;
  }

  // Definition lines as they were before the suite, shared by all its tests.
  static std::unique_ptr<TStringList> saved_;
  std::vector<std::unique_ptr<TExploreObject, TFreeNode>> nodes_;
  std::map<std::pair<TEObjects*, std::string>, TEObjectSet*> sets_;  // made by SetOf
};

std::unique_ptr<TStringList> DialectsTest::saved_;

// For each driver, DbExplorerOf must give the expected class. Each listed kind must then load a
// definition with at least one property and at least one name.
TEST_F(DialectsTest, EachDriverHasItsClassAndEveryKindDescribesItself) {
  struct {
    const char* driver;
    const TExploreObject::TMeta* db_class;
    Strings kinds;
  } const cases[] = {
      {"RAVELSQL", &TDbRavelin::StaticClass(), {"Domain", "Table", "Column", "Trigger"}},
      {"ORACLE",
       &TDbOracle::StaticClass(),
       {"Table", "Column", "CheckConstraint", "Trigger", "Synonym"}},
      {"MSSQL",
       &TDbMSSQL::StaticClass(),
       {"Table", "Column", "ForeignKey", "KeyColumn", "Default"}},
      {"SYBASE", &TDbSybase::StaticClass(), {"Table", "Index", "CheckConstraint"}},
      {"INFORMIX", &TDbInformix::StaticClass(), {"Table", "Column", "Index", "IndexColumn"}},
      {"DB2", &TDbDB2::StaticClass(), {"Table", "Column", "Index", "IndexColumn"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(&DbExplorerOf(c.driver), c.db_class) << c.driver;
    // The node goes into nodes_ before any assertion, so a failing ASSERT_NE below still leaves it
    // to be freed.
    auto* db = static_cast<TDbSQL*>(c.db_class->Create(nullptr));
    nodes_.emplace_back(db);
    db->SetDriverName(c.driver);
    for (const std::string& kind : c.kinds) {
      TEObjectDef* definition = db->ObjectDefs().GetObjectDef(kind);
      // ASSERT ends the test at the first missing kind, since the two checks after it would use a
      // null definition.
      ASSERT_NE(definition, nullptr) << c.driver << " " << kind;
      EXPECT_GT(definition->PropDefs().GetCount(), 0) << c.driver << " " << kind;
      EXPECT_GT(definition->Names().Count(), 0) << c.driver << " " << kind;
    }
  }
}

// Each case pairs a field type, storage length and scale with the expected physical type. With a
// nonzero scale the text is NUMERIC, with a precision set by the length: 4 gives 9, 2 gives 4, 8
// gives 15. When the scale is larger, the precision becomes the scale, as length 2 with scale 6
// gives NUMERIC(6, 6). The scale-0 cases show a plain type name.
TEST_F(DialectsTest, ARavelinNumericColumnShowsItsPrecisionFromTheStorageLength) {
  auto* db = Db<TDbRavelin>("RAVELSQL");
  TEObject* table = Member(db, "Tables");
  Set(table, {{"Name", TVariant(std::string("T"))}});
  struct {
    int field_type;
    int length;
    int scale;
    const char* type;
  } const cases[] = {{8, 4, 2, "NUMERIC(9, 2)"},     {7, 2, 1, "NUMERIC(4, 1)"},
                     {11, 8, 3, "NUMERIC(15, 3)"},   {7, 2, 6, "NUMERIC(6, 6)"},
                     {27, 8, 0, "DOUBLE PRECISION"}, {8, 4, 0, "INTEGER"},
                     {37, 20, 0, "VARCHAR"}};
  // Each pass adds a new column to the same Columns set, since SetOf returns the set it made for
  // this table the first time.
  for (const auto& c : cases) {
    TEObject* column = Member(table, "Columns");
    Set(column, {{"FieldType", TVariant(c.field_type)},
                 {"Length", TVariant(c.length)},
                 {"Scale", TVariant(c.scale)}});
    EXPECT_EQ(column->ExpandTemplate("EPhysicalType"), c.type) << c.field_type;
  }
  // Only FieldType and SegmentSize are set here; a segment size of 80 on type 37 appends the
  // SEGMENT SIZE clause to the mapped name.
  TEObject* blob = Member(table, "Columns");
  Set(blob, {{"FieldType", TVariant(37)}, {"SegmentSize", TVariant(80)}});
  EXPECT_EQ(blob->ExpandTemplate("EPhysicalType"), "VARCHAR SEGMENT SIZE 80");
}

// A trigger whose text begins with CHECK after leading blanks counts as a system object. So does a
// domain named RDB$ followed by digits, while RDB$X does not.
TEST_F(DialectsTest, RavelinHidesCheckTriggersAndNumberedSystemDomains) {
  auto* db = Db<TDbRavelin>("RAVELSQL");
  TEObject* table = Member(db, "Tables");
  TEObject* check = Member(table, "Triggers");
  Set(check, {{"Text", TVariant(std::string("  CHECK (N > 0)"))}});
  TEObject* plain = Member(table, "Triggers");
  Set(plain, {{"Text", TVariant(std::string("AS BEGIN END"))}});
  EXPECT_TRUE(db->GetIsSystemObject(check));
  EXPECT_FALSE(db->GetIsSystemObject(plain));
  TEObject* system_domain = Member(db, "Domains");
  system_domain->SetName("RDB$12");
  TEObject* user_domain = Member(db, "Domains");
  user_domain->SetName("RDB$X");
  EXPECT_TRUE(db->GetIsSystemObject(system_domain));
  EXPECT_FALSE(db->GetIsSystemObject(user_domain));
}

// TypeLoaded, the OnAfterLoad handler of the Domain kind in kRavelinDefinitions, is called here
// directly with no sender. It strips the DEFAULT keyword and the CHECK keyword with its outer
// parentheses, and turns a scale of -2 into 2.
TEST_F(DialectsTest, RavelinLoadEventsStripTheirKeywordsAndTurnTheScale) {
  auto* db = Db<TDbRavelin>("RAVELSQL");
  TEObject* domain = Member(db, "Domains");
  Set(domain, {{"Default", TVariant(std::string("DEFAULT 'x'"))},
               {"Rule", TVariant(std::string("CHECK (VALUE > 0)"))},
               {"Scale", TVariant(-2)}});
  db->TypeLoaded(nullptr, domain);
  EXPECT_EQ(domain->GetNameDisplayText("Default"), "'x'");
  EXPECT_EQ(domain->GetNameDisplayText("Rule"), "VALUE > 0");
  EXPECT_EQ(domain->GetNameValue("Scale").AsInteger(), 2);
}

// A check whose text is a quoted column followed by IS NOT NULL is treated as a system object; a
// plain rule such as SAL > 0 is not.
TEST_F(DialectsTest, OracleHidesNotNullChecksAndNamesPublicSynonymsBare) {
  auto* db = Db<TDbOracle>("ORACLE");
  TEObject* table = Member(db, "Tables");
  Set(table,
      {{"OWNER", TVariant(std::string("SCOTT"))}, {"TABLE_NAME", TVariant(std::string("EMP"))}});
  TEObject* not_null = Member(table, "Checks");
  Set(not_null, {{"Text", TVariant(std::string("\"ENAME\" IS NOT NULL"))}});
  TEObject* rule = Member(table, "Checks");
  Set(rule, {{"Text", TVariant(std::string("SAL > 0"))}});
  EXPECT_TRUE(db->GetIsSystemObject(not_null));
  EXPECT_FALSE(db->GetIsSystemObject(rule));

  TEObject* synonym = Member(db, "Synonyms");
  Set(synonym, {{"OWNER", TVariant(std::string("PUBLIC"))},
                {"SYNONYM_NAME", TVariant(std::string("EMP"))},
                {"TABLE_OWNER", TVariant(std::string("SCOTT"))},
                {"TABLE_NAME", TVariant(std::string("EMP"))}});
  // The name is taken from the properties before the text is asked for. With OWNER PUBLIC the
  // statement uses the PUBLIC form and a bare synonym name, while the target keeps its owner,
  // SCOTT.EMP.
  synonym->SetName(synonym->GetNameFromProperties());
  EXPECT_EQ(synonym->GetObjectText(0), "CREATE PUBLIC SYNONYM EMP FOR SCOTT.EMP");
}

// Precision and scale arrive as strings. Both given yields NUMBER(10, 2), and an empty precision
// with scale 0 yields the * form. An empty scale leaves only the precision, and a type with
// neither is shown bare.
TEST_F(DialectsTest, OracleNumbersShowPrecisionAndScale) {
  auto* db = Db<TDbOracle>("ORACLE");
  TEObject* table = Member(db, "Tables");
  struct {
    const char* type;
    const char* precision;
    const char* scale;
    const char* text;
  } const cases[] = {{"NUMBER", "10", "2", "NUMBER(10, 2)"},
                     {"NUMBER", "", "0", "NUMBER(*, 0)"},
                     {"NUMBER", "5", "", "NUMBER(5)"},
                     {"VARCHAR2", "", "", "VARCHAR2"}};
  for (const auto& c : cases) {
    TEObject* column = Member(table, "Columns");
    Set(column, {{"Type", TVariant(std::string(c.type))},
                 {"Precision", TVariant(std::string(c.precision))},
                 {"Scale", TVariant(std::string(c.scale))}});
    EXPECT_EQ(column->ExpandTemplate("EType"), c.text);
  }
}

// In qualified names the unquoted parts come out upper-cased, while a quoted part keeps its case
// and its quotes.
TEST_F(DialectsTest, OracleNamesAreUpperCasedUnlessQuotedAndQuotedWhereNeeded) {
  auto* db = Db<TDbOracle>("ORACLE");
  TEObjectDef* table = db->ObjectDefs().GetObjectDef("Table");
  EXPECT_EQ(table->GetQualifiedName(false, true, "scott.emp"), "SCOTT.EMP");
  EXPECT_EQ(table->GetQualifiedName(false, true, "scott.\"my table\""), "SCOTT.\"my table\"");
  // A quoted part loses its quotes and its doubled quotes become one before it is quoted again.
  EXPECT_EQ(table->GetQualifiedName(false, true, "scott.\"a\"\"b\""), "SCOTT.\"a\"\"b\"");
  // With true, false the same name comes out unquoted, and its doubled quote becomes a single one.
  EXPECT_EQ(table->GetQualifiedName(true, false, "scott.\"a\"\"b\""), "SCOTT.a\"b");
  // RecaseNameParts with true works on each part in place: the quoted part loses its quotes and
  // its doubled quote, and "low" is upper-cased.
  TStringList parts;
  parts.Add("\"x\"\"y\"");
  parts.Add("low");
  RecaseNameParts(parts, true);
  EXPECT_EQ(parts[0], "x\"y");
  EXPECT_EQ(parts[1], "LOW");
}

// The text depends on the type code and the user type. Code 39 shows its length, char without a
// length shows (1), and decimal without a precision shows (18, 0). Numeric shows its precision and
// scale. UserType 100 gives the bare name despite code 39 and a length, and int with length 4
// shows no length.
TEST_F(DialectsTest, SqlServerTypesShowLengthOrPrecisionByTheirCode) {
  auto* db = Db<TDbMSSQL>("MSSQL");
  TEObject* table = Member(db, "Tables");
  struct {
    const char* type;
    int code;
    int user_type;
    TVariant length;
    TVariant precision;
    TVariant scale;
    const char* text;
  } const cases[] = {{"varchar", 39, 2, TVariant(30), TVariant(), TVariant(), "varchar(30)"},
                     {"char", 47, 1, TVariant(), TVariant(), TVariant(), "char(1)"},
                     {"decimal", 106, 24, TVariant(), TVariant(), TVariant(), "decimal(18, 0)"},
                     {"numeric", 108, 25, TVariant(), TVariant(9), TVariant(2), "numeric(9, 2)"},
                     {"money_t", 39, 100, TVariant(30), TVariant(), TVariant(), "money_t"},
                     {"int", 56, 7, TVariant(4), TVariant(), TVariant(), "int"}};
  for (const auto& c : cases) {
    TEObject* column = Member(table, "Columns");
    Set(column, {{"Type", TVariant(std::string(c.type))},
                 {"TypeCode", TVariant(c.code)},
                 {"UserType", TVariant(c.user_type)},
                 {"Length", c.length},
                 {"Precision", c.precision},
                 {"Scale", c.scale}});
    EXPECT_EQ(column->ExpandTemplate("EType"), c.text) << c.type;
  }
}

// keycnt 2 makes the key's Columns set read fkey1 and fkey2, giving members "1 3" and "2 1": the
// item number, then the column number.
TEST_F(DialectsTest, SqlServerKeysListTheirColumnsAndSystemDefaultsAreHidden) {
  auto* db = Db<TDbMSSQL>("MSSQL");
  TEObject* table = Member(db, "Tables");
  TEObject* key = Member(table, "Keys");
  Set(key, {{"name", TVariant(std::string("FK1"))},
            {"keycnt", TVariant(2)},
            {"fkey1", TVariant(3)},
            {"fkey2", TVariant(1)}});
  key->SetName("FK1");
  EXPECT_EQ(Members(SetOf(key, "Columns"), ":ItemNo' '=ColNo"), (Strings{"1 3", "2 1"}));
  TEObject* system_default = Member(db, "Defaults");
  // Only the category with bit 2048 set counts as a system default; the value 1 alone does not.
  Set(system_default, {{"category", TVariant(2048 | 1)}});
  TEObject* user_default = Member(db, "Defaults");
  Set(user_default, {{"category", TVariant(1)}});
  EXPECT_TRUE(db->GetIsSystemObject(system_default));
  EXPECT_FALSE(db->GetIsSystemObject(user_default));
  auto* text = static_cast<TEProperty*>(user_default->Properties().ByName("Text"));
  text->ResetValue(TVariant(std::string("((0))")));
  // PGetDefaultText rewrites the property in place: "((0))" loses one pair of parentheses, and a
  // whole "create default ... as" statement is cut down to its value.
  db->PGetDefaultText(text);
  EXPECT_EQ(text->GetText(0), "(0)");
  text->ResetValue(TVariant(std::string("create default zero as 0")));
  db->PGetDefaultText(text);
  EXPECT_EQ(text->GetText(0), "0");
}

// status2 with bit 2 as well as 8 marks a system index, while 8 alone does not. PStripCheck and
// PGetDefaultText then strip the CHECK and DEFAULT keywords from the Text property in place.
TEST_F(DialectsTest, SybaseHidesIndicesOfItsKeysAndStripsChecks) {
  auto* db = Db<TDbSybase>("SYBASE");
  TEObject* table = Member(db, "Tables");
  TEObject* key_index = Member(table, "Indices");
  Set(key_index, {{"status2", TVariant(2 | 8)}});
  TEObject* index = Member(table, "Indices");
  Set(index, {{"status2", TVariant(8)}});
  EXPECT_TRUE(db->GetIsSystemObject(key_index));
  EXPECT_FALSE(db->GetIsSystemObject(index));
  TEObject* check = Member(table, "Checks");
  auto* text = static_cast<TEProperty*>(check->Properties().ByName("Text"));
  text->ResetValue(TVariant(std::string("CHECK (n > 0)")));
  db->PStripCheck(text);
  EXPECT_EQ(text->GetText(0), "n > 0");
  text->ResetValue(TVariant(std::string("DEFAULT 5")));
  db->PGetDefaultText(text);
  EXPECT_EQ(text->GetText(0), "5");
}

// Each nonzero partN gives one member, in order. Its absolute value is the column number and a
// negative sign marks it descending, so 3 and -5 give "1 3 False" and "2 5 True"; part3 of 0 gives
// no member.
TEST_F(DialectsTest, InformixIndexColumnsCarryTheirDirectionInTheSign) {
  auto* db = Db<TDbInformix>("INFORMIX");
  TEObject* table = Member(db, "Tables");
  TEObject* index = Member(table, "Indices");
  Set(index, {{"idxname", TVariant(std::string("ix"))},
              {"part1", TVariant(3)},
              {"part2", TVariant(-5)},
              {"part3", TVariant(0)}});
  index->SetName("ix");
  EXPECT_EQ(Members(SetOf(index, "Columns"), ":ItemNo' '=ColNo' '=Descending"),
            (Strings{"1 3 False", "2 5 True"}));
}

// For DECIMAL and MONEY the length's high byte is the precision and its low byte the scale, so 8 *
// 256 + 2 gives (8,2). For VARCHAR the low byte comes first, so 10 * 256 + 40 gives (40,10). For
// DATETIME and INTERVAL the bits above the lowest four and the lowest four pick the start and end
// qualifiers. colmin -1 adds IN TABLE to TEXT, and BYTE and INTEGER show no length.
TEST_F(DialectsTest, InformixTypesShowTheirLengthsAndQualifiers) {
  auto* db = Db<TDbInformix>("INFORMIX");
  TEObject* table = Member(db, "Tables");
  struct {
    int code;
    int length;
    int colmin;
    const char* text;
  } const cases[] = {{5, 8 * 256 + 2, 0, "DECIMAL(8,2)"},
                     {8, 16 * 256 + 2, 0, "MONEY(16,2)"},
                     {13, 10 * 256 + 40, 0, "VARCHAR(40,10)"},
                     {10, (0 << 4) | 10, 0, "DATETIME  YEAR TO SECOND"},
                     {14, (4 << 4) | 13, 0, "INTERVAL  DAY TO FRACTION(3)"},
                     {14, (3 << 4) | 8, 0, "INTERVAL  3? TO MINUTE"},
                     {12, 56, -1, "TEXT IN TABLE"},
                     {11, 56, 0, "BYTE"},
                     {2, 4, 0, "INTEGER"}};
  for (const auto& c : cases) {
    TEObject* column = Member(table, "Columns");
    Set(column, {{"Type", TVariant(c.code)},
                 {"Length", TVariant(c.length)},
                 {"colmin", TVariant(c.colmin)}});
    EXPECT_EQ(column->ExpandTemplate("EType"), c.text) << c.code;
  }
}

// Outside ANSI mode both owner and name are lower-cased. After SetAnsiMode(true) the owner is
// upper-cased, the name stays lower case, and a quoted name is kept as written.
TEST_F(DialectsTest, InformixCasesOwnersByModeAndNamesInLowerCase) {
  auto* db = Db<TDbInformix>("INFORMIX");
  TEObjectDef* table = db->ObjectDefs().GetObjectDef("Table");
  EXPECT_EQ(table->GetQualifiedName(false, true, "Joe.Orders"), "joe.orders");
  db->SetAnsiMode(true);
  EXPECT_EQ(table->GetQualifiedName(false, true, "Joe.Orders"), "JOE.orders");
  EXPECT_EQ(table->GetQualifiedName(false, true, "joe.\"Big Orders\""), "JOE.\"Big Orders\"");
}

// A character type with code page 0 gets FOR BIT DATA while code page 1208 does not. DECIMAL shows
// its length and scale, and INTEGER is shown bare.
TEST_F(DialectsTest, Db2CharactersWithoutCodePageAreBitDataAndIndexColumnsKeepTheirOrder) {
  auto* db = Db<TDbDB2>("DB2");
  TEObject* table = Member(db, "Tables");
  struct {
    const char* type;
    int type_id;
    int length;
    TVariant scale;
    int code_page;
    const char* text;
  } const cases[] = {{"SYSIBM.CHARACTER", 52, 10, TVariant(), 0, "CHARACTER(10) FOR BIT DATA"},
                     {"SYSIBM.VARCHAR", 56, 30, TVariant(), 1208, "VARCHAR(30)"},
                     {"SYSIBM.DECIMAL", 16, 9, TVariant(2), 0, "DECIMAL(9, 2)"},
                     {"SYSIBM.INTEGER", 4, 4, TVariant(), 0, "INTEGER"}};
  for (const auto& c : cases) {
    TEObject* column = Member(table, "Columns");
    Set(column, {{"Type", TVariant(std::string(c.type))},
                 {"TYPEID", TVariant(c.type_id)},
                 {"Length", TVariant(c.length)},
                 {"Scale", c.scale},
                 {"CODEPAGE", TVariant(c.code_page)}});
    EXPECT_EQ(column->ExpandTemplate("EType"), c.text) << c.type;
  }
  // COLNAMES lists the index columns each after a sign, '+' ascending and '-' descending. The
  // members come out in that order, three as COLCOUNT says.
  TEObject* index = Member(table, "Indices");
  Set(index, {{"INDNAME", TVariant(std::string("IX"))},
              {"COLCOUNT", TVariant(3)},
              {"COLNAMES", TVariant(std::string("+NAME-PLACED+ID"))}});
  index->SetName("IX");
  EXPECT_EQ(Members(SetOf(index, "Columns"), "=ColName' '=Descending"),
            (Strings{"NAME False", "PLACED True", "ID False"}));
}

}  // namespace
