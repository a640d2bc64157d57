// Engine-native databases over real desktop tables and a real ODBC data source: the metadata
// list datasets, walking a folder of tables through the engine's lists, record properties and
// their byte positions, the edit switch, the rules of new tables and columns, and saving new,
// renamed and deleted tables and indexes, checked against pxlib and Debian's python3-dbf. The
// ODBC data sources are in odbc/DbzdeOdbcTest.cpp, a program of their own: their aliases would
// join every alias list of these tests.
#include "explorer/databases/Dbzde.h"

#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "explorer/model/Mrqerror.h"
#include "explorer/model/Mrqroot.h"
#include "platform/Files.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "zde/DbiErrors.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Runs python code, kept in `script`, on the system's Python (which has python3-dbf); its output.
std::string RunPython(const std::string& script, const std::string& code) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Python opens the script.
  std::ofstream(script) << code;
  // Merging stderr into the pipe puts any traceback in the returned text, and -W ignore keeps
  // Python warnings out of it; callers compare the whole output with an exact string such as
  // "ok\n", so any extra text fails the test.
  FILE* pipe = popen(("/usr/bin/python3 -W ignore " + script + " 2>&1").c_str(), "r");
  std::string out;
  // Lines longer than the buffer arrive in several fgets calls and are joined here. If popen
  // failed, the result is an empty string.
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  // The script's exit status is not kept; the captured text is the only result.
  if (pipe) pclose(pipe);
  return out;
}

// The fields of a Paradox table as pxlib reads them ("name:type:length") and its key count.
Strings PxlibFields(const std::string& path, int& primary_keys) {
  Strings fields;
  pxdoc_t* doc = PX_new();
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
  // function that returns Strings.
  EXPECT_EQ(PX_open_file(doc, path.c_str()), 0) << path;
  // The key count goes out through the reference from the file header as pxlib parsed it, not from
  // the field list.
  primary_keys = doc->px_head->px_primarykeyfields;
  for (int f = 0; f < PX_get_num_fields(doc); ++f) {
    pxfield_t* field = PX_get_field(doc, f);
    // The type is pxlib's raw numeric code. For example, the ORDERS table saved later with
    // CUSTOMER=ALPHA:30 reads back as "CUSTOMER:1:30".
    fields.push_back(std::string(field->px_fname) + ":" + std::to_string(field->px_ftype) + ":" +
                     std::to_string(field->px_flen));
  }
  // The document is closed before it is freed. PX_delete releases the pxdoc_t itself.
  PX_close(doc);
  PX_delete(doc);
  return fields;
}

// Names come in the order the node's Children list holds them. Tests compare the result with exact
// vectors, so that order matters.
Strings Names(TExploreObject* node) {
  Strings names;
  for (int i = 0; i < node->Children().GetCount(); ++i)
    names.push_back(node->Children().GetItem(i)->Name());
  return names;
}

// Each test gets its own temporary folder. SetUp points the alias DESK, of driver STANDARD, at its
// "desk" subfolder, and every table file the tests check lives there.
class DbZdeTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    fs::create_directories(PathOf("desk"));
    // The engine configuration file lives in the temporary folder, so whatever the session writes
    // stays inside the test's folder.
    Session.SetConfigFile(PathOf("zde.cfg"));
    // The alias is added while the config mode is narrowed to cmSession, and the mode is widened
    // again afterwards. TearDown narrows the mode the same way to remove the alias.
    Session.SetConfigMode({cmSession});
    TStringList params;
    params.Add("PATH=" + PathOf("desk"));
    Session.AddAlias("DESK", "STANDARD", params);
    Session.SetConfigMode(AllConfigModes());
  }

  void TearDown() override {
    // The explorer tree is freed before the session closes.
    root_.reset();
    // The password test installs a hook that captures its local variables by reference, so the
    // hook must not outlive that test.
    Session.OnPassword = nullptr;
    // Passwords given in one test must not open tables in the next.
    Session.RemoveAllPasswords();
    Session.Close();
    Session.SetConfigMode({cmSession});
    // The alias is deleted only if it is still registered.
    if (Session.IsAlias("DESK")) Session.DeleteAlias("DESK");
    Session.SetConfigMode(AllConfigModes());
    Session.SetConfigFile("");
    TempFolderTest::TearDown();
  }

  // The explorer's root, made with the edit switch as given; a new one drops the previous.
  TMrqRoot& Root(bool enable_edits) {
    // The old root is freed before the new one is built, so at most one tree exists. Any node
    // pointer taken before a call to Root must not be used after it.
    root_.reset();
    root_.reset(TExploreObject::Create<TMrqRoot>(nullptr));
    // The switch is set before any node under the root is looked up. The edit-switch test shows
    // that the attributes nodes offer depend on it.
    root_->SetEnableEdits(enable_edits);
    return *root_;
  }

  TExploreObject* At(const std::string& path) {
    // Precondition: Root has been called, so root_ is set. A path that is not found is reported
    // with the path and yields nullptr.
    TExploreObject* node = root_->Find(path);
    EXPECT_NE(node, nullptr) << path;
    return node;
  }

  // A new table in DESK with the columns "name=type[:size]" and, when `key` is given, an index
  // on that column (the primary one of a Paradox table, a tag of a dBASE table).
  TExploreObject* NewTable(const std::string& name, const std::string& type, const Strings& columns,
                           const std::string& key) {
    // An empty TVariant asks for a blank child. It is renamed and typed before its columns are
    // added.
    TExploreObject* table = At("/Databases/DESK/Tables")->New(TVariant());
    table->Rename(name);
    table->SetNameDisplayText("TYPE", type);
    for (const std::string& pair : columns) {
      TExploreObject* column = table->Find("Columns")->New(TVariant());
      column->Rename(NameOf(pair));
      // For example, "NAME=ALPHA:20" gives the name NAME, TYPE ALPHA and UNITS1 20. "ID=LONG" has
      // no ':', so substr(0, npos) keeps all of "LONG" and UNITS1 is left unset.
      std::string kind = ValueOf(pair);
      column->SetNameDisplayText("TYPE", kind.substr(0, kind.find(':')));
      if (kind.find(':') != std::string::npos)
        column->SetNameDisplayText("UNITS1", kind.substr(kind.find(':') + 1));
      // Each column is closed before the next one is created.
      column->EndModifying();
    }
    if (!key.empty()) {
      // The index is named "BY" plus the key, for example BYID. Its single member names the
      // column, and FIELDNUM is given the column's name rather than a number. A Paradox table
      // later reads this index back as PRIMARY.
      TExploreObject* index = table->Find("Indices")->New(TVariant());
      index->Rename("BY" + key);
      TExploreObject* member = index->Find("Fields")->New(TVariant());
      member->Rename(key);
      member->SetNameDisplayText("FIELDNUM", key);
      member->EndModifying();
      index->EndModifying();
    }
    // The table is closed after its columns and index but not saved. Callers decide whether to
    // call Save or Cancel.
    table->EndModifying();
    return table;
  }

  // With no '=', find returns npos, so the whole string is the name.
  static std::string NameOf(const std::string& pair) { return pair.substr(0, pair.find('=')); }
  // With no '=', npos + 1 wraps to 0 in size_t arithmetic, so the whole string is also the value.
  static std::string ValueOf(const std::string& pair) { return pair.substr(pair.find('=') + 1); }

  // This is freed through TFreeNode rather than plain delete. Root and TearDown reset it.
  std::unique_ptr<TMrqRoot, TFreeNode> root_;
};

TEST_F(DbZdeTest, ListFieldsAreKnownBeforeTheListOpens) {
  TIndexList indexes;
  // Update fills the field definitions of a list that was never opened.
  indexes.FieldDefs().Update();
  ASSERT_EQ(indexes.FieldDefs().Count(), 15);
  EXPECT_EQ(indexes.FieldDefs()[11].Name(), "KEYFIELDS");
  EXPECT_EQ(indexes.FieldDefs()[11].Size(), 32);
  TTableList tables;
  tables.FieldDefs().Update();
  EXPECT_EQ(tables.FieldDefs().Count(), 6) << "without extended information";
  tables.ExtendedInfo = true;
  // Update must run again after ExtendedInfo changes. The count goes from 6 to 8 only after this
  // second call.
  tables.FieldDefs().Update();
  EXPECT_EQ(tables.FieldDefs().Count(), 8);
}

TEST_F(DbZdeTest, AnUnknownTableRaisesTheEngineErrorAndTheListStaysClosed) {
  // Both a missing file name and an empty name must raise the engine's error class and leave the
  // list inactive.
  for (const std::string& name : {std::string("nothere.db"), std::string()}) {
    TFieldList fields;
    fields.SetDatabaseName("DESK");
    fields.ObjectName = name;
    EXPECT_EQ(RaisedClass([&] { fields.Open(); }), "EDBEngineError") << name;
    EXPECT_FALSE(fields.Active());
  }
  // The descriptor constructors raise on an unknown name. For DESK they report the STANDARD driver
  // that SetUp registered.
  EXPECT_EQ(RaisedClass([] { TDatabaseDesc desc("NOSUCHALIAS"); }), "EDBEngineError");
  EXPECT_EQ(RaisedClass([] { TDriverDesc desc("NOSUCHDRIVER"); }), "EDBEngineError");
  EXPECT_STREQ(TDatabaseDesc("DESK").Description().szDbType, "STANDARD");
  EXPECT_STREQ(TDriverDesc("STANDARD").Description().szType, "STANDARD");
}

TEST_F(DbZdeTest, PhysicalTypesGiveTheDriversCodesAndALocaleSetBeforeOpeningStays) {
  // python3-dbf writes a dBASE III file with the lower-case fields code C(6) and qty N(5,0).
  // Asserting its "ok" keeps the engine from reading a file that failed to be created.
  ASSERT_EQ(RunPython(PathOf("check.py"),
                      "import dbf\nt = dbf.Table('" + PathOf("desk/stock.dbf") +
                          "', 'code C(6); qty N(5,0)', dbf_type='db3')\nt.open(dbf.READ_WRITE)\n"
                          "t.close()\nprint('ok')\n"),
            "ok\n");
  // The same file is read once with PhysicalTypes on and once with it off.
  for (bool physical : {true, false}) {
    TFieldList fields;
    fields.SetDatabaseName("DESK");
    fields.ObjectName = "stock.dbf";
    fields.PhysicalTypes = physical;
    // The list's own address, cast to TLocale, serves only as a distinct value. The test checks
    // that it comes back unchanged through both getters after Open.
    auto* locale = reinterpret_cast<TLocale>(&fields);
    fields.SetLocale(locale);
    fields.Open();
    EXPECT_EQ(fields.Locale(), locale);
    EXPECT_EQ(fields.GetLocale(), locale);
    // The field was written as "code" but is reported upper-case.
    EXPECT_EQ(fields.FieldByName("NAME")->AsString(), "CODE");
    // With physical types, TYPE holds the driver's own code, the character 'C'. Without them it
    // holds the logical ftString.
    EXPECT_EQ(fields.FieldByName("TYPE")->AsInteger(), physical ? int{'C'} : int{ftString});
  }
  TTableTypesList types;
  types.DriverName = "DBASE";
  // The list opens on its first record, the DBASE driver's dBASE III type with extension DBF.
  types.Open();
  EXPECT_EQ(types.FieldByName("NAME")->AsString(), "DBASE III");
  EXPECT_EQ(types.FieldByName("EXTENSION")->AsString(), "DBF");
}

TEST_F(DbZdeTest, AFolderOfTablesIsWalkedThroughTheEngineLists) {
  // The memo field makes python3-dbf write stock.dbt beside stock.dbf. One record is appended so
  // the table is not empty.
  ASSERT_EQ(
      RunPython(PathOf("check.py"),
                "import dbf\nt = dbf.Table('" + PathOf("desk/stock.dbf") +
                    "', 'code C(6); qty N(5,0); memo M', dbf_type='db3')\n"
                    "t.open(dbf.READ_WRITE)\nt.append(('P1', 3, 'x'))\nt.close()\nprint('ok')\n"),
      "ok\n");
  Root(false);
  auto* db = dynamic_cast<TDbStandard*>(At("/Databases/DESK"));
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(Names(At("/Databases/DESK")), (Strings{"Tables"}));
  EXPECT_EQ(Names(At("/Databases/DESK/Tables")), (Strings{"stock.dbf"}));
  TExploreObject* table = At("/Databases/DESK/Tables/stock.dbf");
  EXPECT_EQ(table->GetNameDisplayText("TYPE"), "DBASE");
  // FILENAME drops the extension, while EXTENSION is given in upper case even though the file's is
  // lower case.
  EXPECT_EQ(table->GetNameDisplayText("FILENAME"), "stock");
  EXPECT_EQ(table->GetNameDisplayText("EXTENSION"), "DBF");
  EXPECT_EQ(table->GetNameDisplayText("TABLETYPE"), "DBASE III");
  EXPECT_EQ(Names(table->Find("Columns")), (Strings{"CODE", "QTY", "MEMO"}));
  TExploreObject* code = table->Find("Columns/CODE");
  EXPECT_EQ(code->GetNameDisplayText("TYPE"), "C");
  EXPECT_EQ(code->GetNameDisplayText("UNITS1"), "6");
  // The family lists the table file and its memo file, and the memo file's KIND is BLOB.
  EXPECT_EQ(Names(table->Find("Family")), (Strings{"stock.dbf", "stock.dbt"}));
  EXPECT_EQ(table->Find("Family/stock.dbt")->GetNameDisplayText("KIND"), "BLOB");
}

TEST_F(DbZdeTest, RecordPropertiesKnowTheirBytePositionsInTheEnginesRecords) {
  Root(false);
  auto* db = dynamic_cast<TDbZDE*>(At("/Databases/DESK"));
  ASSERT_NE(db, nullptr);
  struct TCase {
    const char* kind;      // the kind
    const char* property;  // one of its properties
    int position;          // its place in the record
    int size;              // the record's size
  };
  // Each case names a kind, one of its properties, that property's byte offset and the total
  // record size. For example, an index's KEYFIELDS starts at byte 436 of an 893-byte record.
  for (const TCase& c :
       {TCase{"Table", "OWNER", 300, 492}, TCase{"Index", "KEYFIELDS", 436, 893},
        TCase{"Index", "CONDITION", 704, 893}, TCase{"ValCheck", "MINVALUE", 10, 1219},
        TCase{"Reference", "OTHERFIELDS", 341, 373}, TCase{"Column", "TYPENAME", 44, 78},
        TCase{"Family", "KIND", 262, 294}}) {
    auto* kind = dynamic_cast<TDbZDEObjectDef*>(db->ObjectDefs().GetObjectDef(c.kind));
    ASSERT_NE(kind, nullptr) << c.kind;
    auto* property = dynamic_cast<TDbZDERecPropDef*>(kind->PropDefs().FindByName(c.property));
    ASSERT_NE(property, nullptr) << c.property;
    EXPECT_EQ(property->Position(), c.position) << c.kind << " " << c.property;
    EXPECT_EQ(kind->RecordSize(), c.size) << c.kind;
  }
  auto* checks = dynamic_cast<TDbZDEObjectDef*>(db->ObjectDefs().GetObjectDef("ValCheck"));
  auto* minimum = dynamic_cast<TDbZDERecPropDef*>(checks->PropDefs().FindByName("MINVALUE"));
  auto* number = dynamic_cast<TDbZDERecPropDef*>(checks->PropDefs().FindByName("FIELDNUM"));
  auto* required = dynamic_cast<TDbZDERecPropDef*>(checks->PropDefs().FindByName("REQUIRED"));
  // A zero-filled buffer the size of a ValCheck record, 1219 bytes.
  std::string record(static_cast<std::size_t>(checks->RecordSize()), '\0');
  minimum->WriteRecord(TVariant("10"), record, nullptr);
  number->WriteRecord(TVariant(3), record, nullptr);
  required->WriteRecord(TVariant(true), record, nullptr);
  // The buffer is read as the engine's DBIVchkDesc structure. This shows that the offsets the
  // properties write to match that structure's fields.
  const auto* desc = reinterpret_cast<const DBIVchkDesc*>(record.data());
  EXPECT_STREQ(desc->szMinVal, "10");
  EXPECT_EQ(desc->iFldNum, 3);
  EXPECT_EQ(desc->bRequired, DbiTrue);
  // Reading the same bytes back returns the values that were written.
  EXPECT_EQ(minimum->ReadRecord(record, nullptr).AsString(), "10");
  EXPECT_EQ(number->ReadRecord(record, nullptr).AsInteger(), 3);
  // A kind with no schema scope is refused with EMrqError, and the message names the kind.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { db->CreateDef("Trigger"); }),
            "No schemascope defined for Trigger");
}

TEST_F(DbZdeTest, WithoutTheEditSwitchNoDesktopObjectOffersEdits) {
  Root(false);
  // The count is discarded; the call is made so that the children are walked before Attributes is
  // read.
  At("/Databases/DESK/Tables")->Children().GetCount();
  EXPECT_FALSE(At("/Databases/DESK/Tables")->Attributes().Contains(eaNew));
  Root(true);
  At("/Databases/DESK/Tables")->Children().GetCount();
  EXPECT_TRUE(At("/Databases/DESK/Tables")->Attributes().Contains(eaNew));
  // The table is created with edits on and then reread under both settings. Table and index
  // attributes follow the switch, while columns of a saved table never offer changes.
  NewTable("ORDERS", "PARADOX", {"ID=LONG", "NAME=ALPHA:20"}, "ID")->Save();
  for (bool edits : {false, true}) {
    Root(edits);
    TExploreObject* table = At("/Databases/DESK/Tables/ORDERS.DB");
    for (TExploreAttribute a : {eaDelete, eaModify, eaRename})
      EXPECT_EQ(table->Attributes().Contains(a), edits) << edits << " " << a;
    TExploreObject* column = At("/Databases/DESK/Tables/ORDERS.DB/Columns/ID");
    for (TExploreAttribute a : {eaDelete, eaModify, eaRename})
      EXPECT_FALSE(column->Attributes().Contains(a)) << "columns change only in new tables";
    TExploreObject* indexes = At("/Databases/DESK/Tables/ORDERS.DB/Indices");
    indexes->Children().GetCount();
    EXPECT_EQ(indexes->Attributes().Contains(eaNew), edits);
  }
}

TEST_F(DbZdeTest, NewParadoxAndDbaseTablesWithKeyAndIndexOpenInIndependentReaders) {
  Root(true);
  NewTable("ORDERS", "PARADOX", {"ID=LONG", "CUSTOMER=ALPHA:30", "AMOUNT=MONEY"}, "ID")->Save();
  NewTable("ITEMS", "DBASE", {"CODE=C:10", "QTY=N:8"}, "CODE")->Save();
  int keys = 0;
  // pxlib reads the saved ORDERS.DB independently of the engine, and finds three fields and one
  // primary-key field.
  EXPECT_EQ(PxlibFields(PathOf("desk/ORDERS.DB"), keys),
            (Strings{"ID:4:4", "CUSTOMER:1:30", "AMOUNT:5:8"}));
  EXPECT_EQ(keys, 1);
  EXPECT_TRUE(fs::exists(PathOf("desk/ORDERS.px")));
  EXPECT_EQ(
      RunPython(PathOf("check.py"), "import dbf\nt = dbf.Table('" + PathOf("desk/ITEMS.DBF") +
                                        "')\nt.open()\nprint(t.structure())\nprint(len(t))\n"),
      "['code C(10)', 'qty N(8,0)']\n0\n");
  // The dBASE tag is stored in the table's .mdx file.
  EXPECT_TRUE(fs::exists(PathOf("desk/ITEMS.mdx")));
  Root(false);
  EXPECT_EQ(Names(At("/Databases/DESK/Tables")), (Strings{"ITEMS.DBF", "ORDERS.DB"}));
  EXPECT_EQ(Names(At("/Databases/DESK/Tables/ITEMS.DBF/Indices")), (Strings{"BYCODE"}));
  EXPECT_EQ(Names(At("/Databases/DESK/Tables/ITEMS.DBF/Indices/BYCODE/Fields")), (Strings{"CODE"}));
  // The Paradox key created as BYID reads back as PRIMARY, while the dBASE tag keeps its name
  // BYCODE.
  EXPECT_EQ(Names(At("/Databases/DESK/Tables/ORDERS.DB/Indices/PRIMARY/Fields")), (Strings{"ID"}));
}

TEST_F(DbZdeTest, ANewTableTurnedDbaseTakesItsExtensionAndTableType) {
  Root(true);
  TExploreObject* table = At("/Databases/DESK/Tables")->New(TVariant());
  table->Rename("T");
  // A fresh table defaults to Paradox, with extension DB and table type PARADOX 7.
  EXPECT_EQ(table->GetNameDisplayText("TYPE"), "PARADOX");
  EXPECT_EQ(table->GetNameDisplayText("EXTENSION"), "DB");
  EXPECT_EQ(table->GetNameDisplayText("TABLETYPE"), "PARADOX 7");
  EXPECT_FALSE(table->Find("Security")->Attributes().Contains(eaNew))
      << "the table type has no security";
  // Changing TYPE alone updates both EXTENSION and TABLETYPE.
  table->SetNameDisplayText("TYPE", "DBASE");
  EXPECT_EQ(table->GetNameDisplayText("EXTENSION"), "DBF");
  EXPECT_EQ(table->GetNameDisplayText("TABLETYPE"), "DBASE III");
  table->EndModifying();
  // Cancel discards the unsaved table, so nothing is written to the folder.
  table->Cancel();
}

TEST_F(DbZdeTest, AProtectedTablesTypeAsksForThePasswordOncePerFailure) {
  pxdoc_t* doc = PX_new();
  // The field array comes from the document's own allocator.
  auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t), "field"));
  fields[0].px_fname = PX_strdup(doc, "Secret");
  fields[0].px_ftype = pxfAlpha;
  fields[0].px_flen = 10;
  fields[0].px_fdc = 0;
  ASSERT_EQ(PX_create_file(doc, fields, 1, PathOf("desk/vault.db").c_str(), pxfFileTypNonIndexDB),
            0);
  // The password is set on the document before it is closed.
  PX_set_parameter(doc, "password", "hush");
  PX_close(doc);
  PX_delete(doc);
  Strings offered = {"wrong", "hush"};
  int asked = 0;
  // The hook hands out the offered passwords in turn and declines once they run out. It captures
  // locals by reference, which is why TearDown clears it.
  Session.OnPassword = [&](std::string& password) {
    if (asked >= static_cast<int>(offered.size())) return false;
    password = offered[static_cast<std::size_t>(asked++)];
    return true;
  };
  Root(false);
  // rfind with position 0 tests only the prefix. Reading TABLETYPE opens the table: "wrong" fails,
  // the hook is asked again, and "hush" succeeds, so it is asked twice.
  EXPECT_EQ(
      At("/Databases/DESK/Tables/vault.db")->GetNameDisplayText("TABLETYPE").rfind("PARADOX", 0),
      0u);
  EXPECT_EQ(asked, 2);

  Session.RemoveAllPasswords();
  // Setting the counter to the list's size makes the hook decline at once, and the password
  // accepted earlier has been removed.
  asked = static_cast<int>(offered.size());
  Root(false);
  TExploreObject* table = At("/Databases/DESK/Tables/vault.db");
  EXPECT_EQ(RaisedClass([&] { table->GetNameDisplayText("TABLETYPE"); }), "EDBEngineError");
}

TEST_F(DbZdeTest, ColumnRulesComeFromTheFieldTypes) {
  Root(true);
  TExploreObject* table = At("/Databases/DESK/Tables")->New(TVariant());
  table->Rename("ORDERS");
  TExploreObject* first = table->Find("Columns")->New(TVariant());
  first->Rename("ID");
  first->SetNameDisplayText("TYPE", "AUTOINC");
  first->EndModifying();
  // Choosing AUTOINC leaves UNITS1 non-editable.
  EXPECT_FALSE(first->Properties().ByName("UNITS1")->GetAttributes().Contains(paEditable))
      << "an auto-increment column has no size";
  TExploreObject* second = table->Find("Columns")->New(TVariant());
  second->Rename("OTHER");
  // FIELDNUM of the new column defaults to the next free number, 2, since ID took 1.
  EXPECT_EQ(second->GetNameDisplayText("FIELDNUM"), "2") << "the next free number";
  // A second AUTOINC column in the same table is rejected, and the message names the table.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { second->SetNameDisplayText("TYPE", "AUTOINC"); }),
            "There may only be 1 AUTOINC ORDERS");
  // Switching to ALPHA makes UNITS1 editable; the check inside the lambda runs before the size of
  // 300 raises, because the limit is 255.
  EXPECT_EQ(
      RaisedMessage<EMrqError>([&] {
        second->SetNameDisplayText("TYPE", "ALPHA");
        EXPECT_TRUE(second->Properties().ByName("UNITS1")->GetAttributes().Contains(paEditable));
        second->SetNameDisplayText("UNITS1", "300");
      }),
      "Size must be no greater than 255");
  second->EndModifying();
  table->EndModifying();
  // Cancel drops the unsaved table and its columns.
  table->Cancel();
}

// A Boolean property of a node.
bool Flag(TExploreObject* node, const char* name) {
  // Only the exact text "True" counts. Any other text, including an empty one, reads as false.
  return node->GetNameDisplayText(name) == "True";
}

TEST_F(DbZdeTest, ANewIndexTakesItsKindAndTheIndexTypeEnablesItsProperties) {
  Root(true);
  auto editable = [](TExploreObject* index, const char* name) {
    // Checks the static paEditNew attribute, that is, whether the property may be set on a new
    // object.
    return index->Properties().FindProperty(name)->StaticAttrs().Contains(paEditNew);
  };
  struct Case {
    const char* type;       // the table's type
    bool primary;           // the index is its table's primary one
    bool tag;               // TAGNAME may be set
    bool unique;            // UNIQUE may be set
    bool case_insensitive;  // CASEINSENSITIVE may be set
    bool descending;        // DESCENDING may be set
  };
  // A Paradox table's first index is primary, its second secondary; a dBASE index is a tag.
  const Case cases[] = {{"PARADOX", true, false, false, false, false},
                        {"PARADOX", false, false, false, true, true},
                        {"DBASE", false, true, true, false, false}};
  // Cases are filtered by type, so the Paradox table gets two indexes, named I0 and I1, and the
  // dBASE table gets one.
  for (const char* type : {"PARADOX", "DBASE"}) {
    TExploreObject* table = At("/Databases/DESK/Tables")->New(TVariant());
    table->Rename(std::string("T") + type);
    table->SetNameDisplayText("TYPE", type);
    std::vector<TExploreObject*> indexes;
    for (const Case& c : cases) {
      if (std::string(c.type) != type) continue;
      TExploreObject* index = table->Find("Indices")->New(TVariant());
      index->Rename("I" + std::to_string(indexes.size()));
      index->EndModifying();
      indexes.push_back(index);
      // The label counts indexes from 1, since it is built after the push.
      std::string what = std::string(type) + " index " + std::to_string(indexes.size());
      EXPECT_EQ(Flag(index, "PRIMARY"), c.primary) << what;
      // PRIMARY and KEYEXP are never editable for any of these indexes. Whether an index is
      // primary follows only from its position and the table type.
      EXPECT_FALSE(editable(index, "PRIMARY")) << what;
      EXPECT_EQ(editable(index, "TAGNAME"), c.tag) << what;
      EXPECT_EQ(editable(index, "UNIQUE"), c.unique) << what;
      EXPECT_EQ(editable(index, "CASEINSENSITIVE"), c.case_insensitive) << what;
      EXPECT_EQ(editable(index, "DESCENDING"), c.descending) << what;
      EXPECT_FALSE(editable(index, "KEYEXP")) << what;
    }
    table->EndModifying();
    table->Cancel();
  }
}

TEST_F(DbZdeTest, ANewParadoxTableGetsItsSecondaryIndexAndValidityCheck) {
  Root(true);
  TExploreObject* table = At("/Databases/DESK/Tables")->New(TVariant());
  table->Rename("PEOPLE");
  table->SetNameDisplayText("TYPE", "PARADOX");
  for (const char* name : {"ID", "NAME", "AGE"}) {
    TExploreObject* column = table->Find("Columns")->New(TVariant());
    column->Rename(name);
    column->SetNameDisplayText("TYPE", std::string(name) == "NAME" ? "ALPHA" : "LONG");
    if (std::string(name) == "NAME") column->SetNameDisplayText("UNITS1", "20");
    column->EndModifying();
  }
  // PK is the table's first index, so it becomes the primary key and later reads back as PRIMARY.
  TExploreObject* key = table->Find("Indices")->New(TVariant());
  key->Rename("PK");
  TExploreObject* key_field = key->Find("Fields")->New(TVariant());
  key_field->Rename("ID");
  key_field->SetNameDisplayText("FIELDNUM", "ID");
  key_field->EndModifying();
  key->EndModifying();
  TExploreObject* index = table->Find("Indices")->New(TVariant());
  index->Rename("BYNAME");
  index->SetNameDisplayText("CASEINSENSITIVE", "True");
  TExploreObject* member = index->Find("Fields")->New(TVariant());
  member->Rename("NAME");
  member->SetNameDisplayText("FIELDNUM", "NAME");
  member->EndModifying();
  index->EndModifying();
  // The check is named after the column it constrains and keeps its range of 0 to 130.
  TExploreObject* check = table->Find("Validity checks")->New(TVariant());
  check->Rename("AGE");
  check->SetNameDisplayText("FIELDNUM", "AGE");
  check->SetNameDisplayText("MINVALUE", "0");
  check->SetNameDisplayText("MAXVALUE", "130");
  check->EndModifying();
  table->EndModifying();
  // Saving writes the secondary index as the XG0/YG0 pair of files and the validity checks into
  // the .val file.
  table->Save();
  EXPECT_TRUE(fs::exists(PathOf("desk/PEOPLE.XG0")));
  EXPECT_TRUE(fs::exists(PathOf("desk/PEOPLE.YG0")));
  EXPECT_TRUE(fs::exists(PathOf("desk/PEOPLE.val")));
  Root(false);
  EXPECT_EQ(Names(At("/Databases/DESK/Tables/PEOPLE.DB/Indices")), (Strings{"BYNAME", "PRIMARY"}));
  TExploreObject* read = At("/Databases/DESK/Tables/PEOPLE.DB/Indices/BYNAME");
  EXPECT_TRUE(Flag(read, "CASEINSENSITIVE"));
  EXPECT_FALSE(Flag(read, "PRIMARY"));
  TExploreObject* age = At("/Databases/DESK/Tables/PEOPLE.DB/Validity checks/AGE");
  EXPECT_EQ(age->GetNameDisplayText("MINVALUE"), "0");
  EXPECT_EQ(age->GetNameDisplayText("MAXVALUE"), "130");
}

TEST_F(DbZdeTest, ANewTableNeverReplacesATableOfItsName) {
  Root(true);
  NewTable("ITEMS", "DBASE", {"CODE=C:10"}, "")->Save();
  std::string before = ReadFileBytes(PathOf("desk/ITEMS.DBF"));
  TExploreObject* again = NewTable("ITEMS", "DBASE", {"NAME=C:20", "QTY=N:8"}, "");
  // A save that would overwrite an existing file raises the engine error and leaves the file byte
  // for byte as it was.
  EXPECT_EQ(RaisedClass([&] { again->Save(); }), "EDBEngineError");
  EXPECT_EQ(ReadFileBytes(PathOf("desk/ITEMS.DBF")), before);
  // The pending duplicate is cancelled so it is not left open in the tree.
  again->Cancel();
}

TEST_F(DbZdeTest, IndexesAreAddedAndDroppedAndTablesRenamedAndDeleted) {
  Root(true);
  NewTable("ITEMS", "DBASE", {"CODE=C:10", "QTY=N:8"}, "CODE")->Save();
  // The tree is rebuilt between steps so each step works on what was read back from the folder,
  // and older node pointers are no longer used.
  Root(true);
  TExploreObject* index = At("/Databases/DESK/Tables/ITEMS.DBF/Indices")->New(TVariant());
  index->Rename("BYQTY");
  TExploreObject* member = index->Find("Fields")->New(TVariant());
  member->Rename("QTY");
  member->SetNameDisplayText("FIELDNUM", "QTY");
  member->EndModifying();
  index->EndModifying();
  // An index added to a saved table is saved through the index node itself.
  index->Save();
  Root(true);
  EXPECT_EQ(Names(At("/Databases/DESK/Tables/ITEMS.DBF/Indices")), (Strings{"BYCODE", "BYQTY"}));
  At("/Databases/DESK/Tables/ITEMS.DBF/Indices/BYCODE")->Delete();
  // A deleted index takes effect when its table is saved.
  At("/Databases/DESK/Tables/ITEMS.DBF")->Save();
  Root(true);
  EXPECT_EQ(Names(At("/Databases/DESK/Tables/ITEMS.DBF/Indices")), (Strings{"BYQTY"}));
  TExploreObject* table = At("/Databases/DESK/Tables/ITEMS.DBF");
  table->Rename("STOCK");
  // A rename takes effect when the table is saved, and it moves the file on disk.
  table->Save();
  EXPECT_TRUE(fs::exists(PathOf("desk/STOCK.DBF")));
  EXPECT_FALSE(fs::exists(PathOf("desk/ITEMS.DBF")));
  Root(true);
  At("/Databases/DESK/Tables/STOCK.DBF")->Delete();
  // A deleted table is removed by saving the Tables list, and its .mdx index file goes with it.
  At("/Databases/DESK/Tables")->Save();
  EXPECT_FALSE(fs::exists(PathOf("desk/STOCK.DBF")));
  EXPECT_FALSE(fs::exists(PathOf("desk/STOCK.mdx")));
}

}  // namespace
