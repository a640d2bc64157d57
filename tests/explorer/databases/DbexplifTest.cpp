// The database list and the database node over real SQLite aliases in a private zde.cfg: the
// listing over the configuration modes, the registries, names, connections, the alias
// operations through the node, the reference entries, and the state restored after failures.
#include "explorer/databases/Dbexplif.h"
#include "explorer/databases/Dbsql.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "explorer/model/Mrqerror.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "zde/DbiErrors.h"
#include "zde/config/ConfigStore.h"
#include "zde/data/Database.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

using Strings = std::vector<std::string>;

// A database class for the registry tests.
class TOtherDb : public TDb {
  KVL_CLASS(TOtherDb, TDb)

 public:
  using TDb::TDb;
};

KVL_CLASS_IMPL(TOtherDb)

class DatabasesTest : public TempFolderTest {
 protected:
  // Points the session at a zde.cfg in the temporary folder and puts SALES in persistent mode and
  // LOCAL in session mode, so every test starts with one alias in each mode and all modes visible.
  void SetUp() override {
    TempFolderTest::SetUp();
    Session.SetConfigFile(PathOf("zde.cfg"));
    Session.SetConfigMode(AllConfigModes());
    AddAlias("SALES", cmPersistent, "sales.db");
    AddAlias("LOCAL", cmSession, "local.db");
    Session.SetConfigMode(AllConfigModes());
  }

  // The cached list is released before the session closes. Each alias name a test may create is
  // then deleted in each mode separately, because DeleteAlias acts on the current mode. Finally
  // the config file is detached.
  void TearDown() override {
    list_.reset();
    Session.Close();
    for (const char* name : {"SALES", "LOCAL", "NEWONE", "RENAMED"}) {
      for (TConfigMode mode : {cmSession, cmPersistent}) {
        Session.SetConfigMode({mode});
        if (Session.IsAlias(name)) Session.DeleteAlias(name);
      }
    }
    Session.SetConfigMode(AllConfigModes());
    Session.SetConfigFile("");
    TempFolderTest::TearDown();
  }

  // Narrows the mode to the one given, so the alias lands only there. Persistent aliases are saved
  // to zde.cfg at once. All modes are restored after, as most tests expect.
  void AddAlias(const std::string& name, TConfigMode mode, const std::string& file) {
    Session.SetConfigMode({mode});
    TStringList params;
    params.Add("PATH=" + PathOf(file));
    params.Add("OPEN MODE=CREATE");
    Session.AddAlias(name, "SQLITE", params);
    if (mode == cmPersistent) Session.SaveConfigFile();
    Session.SetConfigMode(AllConfigModes());
  }

  // The list is built once per test and cached; later alias changes reach it without rebuilding,
  // as the tests after AddAlias and DeleteAlias show.
  TDatabases& List() {
    if (!list_) list_.reset(TExploreObject::Create<TDatabases>(nullptr));
    return *list_;
  }

  // Null when no child has that name or the child is not a TDb.
  TDb* Db(const std::string& name) { return dynamic_cast<TDb*>(List().Find(name)); }

  // Child names in list order; the expectations show them sorted, so LOCAL comes before SALES.
  Strings Names() {
    Strings names;
    for (int i = 0; i < List().Children().GetCount(); ++i) {
      names.push_back(List().Children().GetItem(i)->Name());
    }
    return names;
  }

  // Reads the whole file, so tests can check what was written to disk and not only what the
  // session holds.
  std::string ConfigText() {
    std::ifstream file(PathOf("zde.cfg"));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::unique_ptr<TDatabases, TFreeNode> list_;
};

// SALES now exists in both modes but is listed once, as the session one. After the session copy is
// deleted, the persistent one is listed again.
TEST_F(DatabasesTest, EveryAliasIsListedOnceInTheModeThatHoldsIt) {
  AddAlias("SALES", cmSession, "other.db");
  EXPECT_EQ(List().GetHint(), "All Database Aliases");
  EXPECT_EQ(Names(), (Strings{"LOCAL", "SALES"}));
  TDb* sales = Db("SALES");
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(sales->Mode(), cmSession);
  EXPECT_EQ(sales->GetObjectClass(), "SQLITE");
  EXPECT_EQ(sales->GetObjectCategory(), ecDatabase);
  EXPECT_TRUE(sales->StaticAttrs().Contains(eaRename));

  Session.SetConfigMode({cmSession});
  Session.DeleteAlias("SALES");
  Session.SetConfigMode(AllConfigModes());
  EXPECT_EQ(Names(), (Strings{"LOCAL", "SALES"}));
  EXPECT_EQ(Db("SALES")->Mode(), cmPersistent);

  Session.SetConfigMode({cmSession});
  Session.DeleteAlias("LOCAL");
  Session.SetConfigMode(AllConfigModes());
  EXPECT_EQ(Names(), (Strings{"SALES"}));
  AddAlias("NEWONE", cmSession, "new.db");
  EXPECT_EQ(Names(), (Strings{"NEWONE", "SALES"}));
}

// The driver registry is global, so the class first registered for sqlite is saved and restored at
// the end. Lookup ignores case: registering "Sqlite" replaces "SQLITE". Unknown drivers get
// DefaultDbExplorer, or TDb when that is null.
TEST_F(DatabasesTest, TheRegisteredClassOfADriverMakesItsNodes) {
  const TExploreObject::TMeta& package_class = DbExplorerOf("sqlite");
  EXPECT_EQ(&package_class, &TDbSQL::StaticClass());
  RegisterDbExplorer(TDb::StaticClass(), "SQLITE");
  RegisterDbExplorer(TOtherDb::StaticClass(), "Sqlite");
  EXPECT_EQ(&DbExplorerOf("SQLITE"), &TOtherDb::StaticClass());
  EXPECT_TRUE(Db("SALES")->InheritsFrom(TOtherDb::StaticClass()));
  RegisterDbExplorer(TDb::StaticClass(), "SQLITE");
  DefaultDbExplorer() = &TOtherDb::StaticClass();
  EXPECT_EQ(&DbExplorerOf("NOSUCHDRIVER"), &TOtherDb::StaticClass());
  DefaultDbExplorer() = nullptr;
  EXPECT_EQ(&DbExplorerOf("NOSUCHDRIVER"), &TDb::StaticClass());
  RegisterDbExplorer(package_class, "SQLITE");
}

// 31 characters pass and 32 fail. An existing alias name is refused in any case, so "local"
// clashes with LOCAL.
TEST_F(DatabasesTest, AliasNamesHaveOneToThirtyOneCharactersWithoutColonOrBackslash) {
  TDb* sales = Db("SALES");
  struct {
    std::string name;
    bool valid;
  } const cases[] = {{"", false},
                     {std::string(32, 'A'), false},
                     {std::string(31, 'A'), true},
                     {"A:B", false},
                     {"A\\B", false},
                     {"LOCAL", false},
                     {"local", false},
                     {"NEW ONE", true}};
  for (const auto& c : cases) {
    TMrqErrorPtr error = sales->CheckValidName(c.name);
    EXPECT_EQ(error == nullptr, c.valid) << c.name;
  }
  EXPECT_EQ(sales->CheckValidName("A:B")->Message(), "\"A:B\" is not a valid name");
}

// DbOf gives the node's connection only while it is open, and null after Close.
TEST_F(DatabasesTest, OpeningANodeConnectsItsAlias) {
  TDb* sales = Db("SALES");
  EXPECT_FALSE(sales->GetActive());
  sales->Open();
  ASSERT_TRUE(sales->GetActive());
  EXPECT_TRUE(sales->Database()->Connected());
  EXPECT_EQ(DbOf(sales), sales->Database());
  TQuery query;
  query.SQL().SetText("CREATE TABLE T (N INTEGER)");
  sales->ExecuteQuery(query);
  query.SQL().SetText("INSERT INTO T VALUES (1)");
  sales->ExecuteQuery(query);
  EXPECT_EQ(query.RowsAffected(), 1);
  sales->Close();
  EXPECT_FALSE(sales->GetActive());
  EXPECT_EQ(DbOf(sales), nullptr);
}

// The Identity property shows the driver name under the title Type. The alias PATH parameter
// becomes a property at title level 2.
TEST_F(DatabasesTest, AliasParametersAreProperties) {
  TDb* sales = Db("SALES");
  EXPECT_EQ(sales->GetNameDisplayText("Identity"), "SQLITE");
  EXPECT_EQ(sales->Properties().ByName("Identity")->Title(), "Type");
  TEProperty* path = sales->Properties().ByName("PATH");
  EXPECT_EQ(path->GetText(1), PathOf("sales.db"));
  EXPECT_EQ(path->TitleLevel(), 2);
  EXPECT_FALSE(path->GetHint().empty());
  EXPECT_EQ(sales->RootId(false), "SQLITE");
}

// A node made by New only becomes an alias after Save. It is then in persistent mode and in the
// file, and its state is esOld.
TEST_F(DatabasesTest, ANewNodeSavedCreatesItsAlias) {
  TExploreObject* node = List().New(TVariant("SQLITE"));
  node->Rename("NEWONE");
  node->SetNameDisplayText("PATH", PathOf("new.db"));
  node->EndModifying();
  node->Save();
  EXPECT_EQ(node->State(), esOld);
  Session.SetConfigMode({cmPersistent});
  EXPECT_TRUE(Session.IsAlias("NEWONE"));
  Session.SetConfigMode(AllConfigModes());
  EXPECT_NE(ConfigText().find("NEWONE"), std::string::npos);
}

// Setting a parameter marks the node esModified; Save writes it both to the session and to
// zde.cfg.
TEST_F(DatabasesTest, ChangedParametersAreWrittenBySave) {
  TDb* sales = Db("SALES");
  sales->SetNameDisplayText("PATH", PathOf("moved.db"));
  EXPECT_EQ(sales->State(), esModified);
  sales->Save();
  TStringList params;
  Session.GetAliasParams("SALES", params);
  EXPECT_EQ(params.Values("PATH"), PathOf("moved.db"));
  EXPECT_NE(ConfigText().find("moved.db"), std::string::npos);
}

// On an unchanged node, Rename and Delete act on the alias at once, without Save, and the node
// stays esOld.
TEST_F(DatabasesTest, AnUnchangedNodeRenamesAndDeletesItsAliasAtOnce) {
  TDb* sales = Db("SALES");
  sales->Rename("RENAMED");
  EXPECT_EQ(sales->State(), esOld);
  Session.SetConfigMode({cmPersistent});
  EXPECT_TRUE(Session.IsAlias("RENAMED"));
  EXPECT_FALSE(Session.IsAlias("SALES"));
  Session.SetConfigMode(AllConfigModes());
  EXPECT_EQ(Names(), (Strings{"LOCAL", "RENAMED"}));

  Db("RENAMED")->Delete();
  EXPECT_EQ(Names(), (Strings{"LOCAL"}));
  EXPECT_EQ(ConfigText().find("RENAMED"), std::string::npos);
}

// Each refused name leaves SALES in the session and the file. list_ is reset on each pass, so the
// next pass gets a fresh node.
TEST_F(DatabasesTest, ARenameTheEngineRefusesKeepsTheAliasAsItWas) {
  for (const char* refused : {"A]B", " LEADING", "sales\x01"}) {
    TDb* sales = Db("SALES");
    EXPECT_THROW(sales->Rename(refused), Exception) << refused;
    Session.SetConfigMode({cmPersistent});
    EXPECT_TRUE(Session.IsAlias("SALES")) << refused;
    Session.SetConfigMode(AllConfigModes());
    EXPECT_NE(ConfigText().find("[ALIAS SALES]"), std::string::npos) << refused;
    list_.reset();
  }
  // A new spelling of the same name is the same alias.
  Db("SALES")->Rename("Sales");
  Session.SetConfigMode({cmPersistent});
  EXPECT_TRUE(Session.IsAlias("Sales"));
  Session.SetConfigMode(AllConfigModes());
  EXPECT_EQ(Names(), (Strings{"LOCAL", "Sales"}));
}

// A property named BAD[NAME makes ModifyAlias throw. ConfigOp must still restore the two-mode
// setting after each failure and leave the session event hook in place. The new alias showing up
// in the list proves the hook still works.
TEST_F(DatabasesTest, AFailedAliasOperationRestoresTheModeAndTheHook) {
  TDb* sales = Db("SALES");
  Session.SetConfigMode({cmSession, cmPersistent});
  sales->Properties().Load();
  TEProperty* bad = TEPropertyDef::Create<TDbAliasProperty>(&sales->Properties(), "BAD[NAME");
  bad->ResetValue(TVariant("x"));
  EXPECT_THROW(sales->ConfigOp([&] { sales->ModifyAlias(); }), Exception);
  EXPECT_EQ(Session.ConfigMode(), (TConfigModes{cmSession, cmPersistent}));
  EXPECT_THROW(sales->ConfigOp([&] { sales->RenameAlias("SALES", "A:B"); }), EMrqError);
  EXPECT_EQ(Session.ConfigMode(), (TConfigModes{cmSession, cmPersistent}));
  ASSERT_TRUE(Session.OnDatabaseEvent);
  Session.SetConfigMode(AllConfigModes());
  AddAlias("NEWONE", cmSession, "new.db");
  EXPECT_NE(List().Find("NEWONE"), nullptr);
}

TEST_F(DatabasesTest, ReferenceEntriesGiveTypeCardinalityAndDirection) {
  struct {
    const char* type;
    const char* cardinality;
    TRefType ref_type;
    TCardinality expected;
    bool inverse;
  } const cases[] = {
      {"C", "0M", rfContains, cy0M, false},  {"O", "11", rfOwns, cy11, false},
      {"P", "01", rfHasPart, cy01, false},   {"R", "M1", rfRefers, cy1M, true},
      {"R", "", rfRefers, cy1M, true},       {"I", "", rfIsA, cy1M, true},
      {"", "", rfUnknown, cyUnknown, false}, {"X", "", rfContains, cy0M, false},
      {"C", "M0", rfContains, cy0M, true},   {"O", "?", rfOwns, cy0M, false},
  };
  for (const auto& c : cases) {
    TRefType type = TDbObjectRef::RefOf(c.type);
    bool inverse = false;
    EXPECT_EQ(type, c.ref_type) << c.type;
    EXPECT_EQ(TDbObjectRef::GetCar(c.cardinality, type, inverse), c.expected)
        << c.type << ":" << c.cardinality;
    EXPECT_EQ(inverse, c.inverse) << c.type << ":" << c.cardinality;
  }
  EXPECT_EQ(RaisedMessage<EMrqError>([] { ObjectRefOf('#'); }),
            "Mapping error: No reference class for the letter #");
}

// ZDESetIntProp returns the previous value. The second call restores it and gets 1 back; the third
// finds the value unchanged and returns it as is.
TEST_F(DatabasesTest, AnIntegerPropertyIsWrittenOnlyWhenItDiffers) {
  hDBISes session = Session.Handle();
  int32_t first = ZDESetIntProp(session, sesCFGNOTSETTLED, 1);
  EXPECT_EQ(ZDESetIntProp(session, sesCFGNOTSETTLED, first), 1);
  EXPECT_EQ(ZDESetIntProp(session, sesCFGNOTSETTLED, first), first);
}

// A virtual alias cannot be deleted or renamed. Saving a change moves it to persistent mode, which
// allows Delete. Cleanup deletes it from the file and clears the virtual list, so later tests
// don't see VIRT.
TEST_F(DatabasesTest, AVirtualAliasIsChangedInPersistentMode) {
  zde::TAliasEntry entry;
  entry.name = "VIRT";
  entry.driver = "SQLITE";
  entry.params.Set("PATH", PathOf("virt.db"));
  entry.mode = cmVirtual;
  Session.Config().SetVirtualAliases({entry});
  TDb* virt = Db("VIRT");
  ASSERT_NE(virt, nullptr);
  EXPECT_EQ(virt->Mode(), cmVirtual);
  EXPECT_FALSE(virt->StaticAttrs().ContainsAny({eaDelete, eaRename}));
  virt->SetNameDisplayText("PATH", PathOf("moved.db"));
  virt->Save();
  EXPECT_EQ(virt->Mode(), cmPersistent);
  EXPECT_TRUE(virt->StaticAttrs().Contains(eaDelete));
  Session.SetConfigMode({cmPersistent});
  TStringList params;
  Session.GetAliasParams("VIRT", params);
  Session.DeleteAlias("VIRT");
  Session.SaveConfigFile();
  Session.SetConfigMode(AllConfigModes());
  EXPECT_EQ(params.Values("PATH"), PathOf("moved.db"));
  Session.Config().SetVirtualAliases({});
}

// The environment variable names a file of connection parameters supplied by the ctest fixture.
// The process id in the table name keeps concurrent runs apart, and a temporary table is dropped
// with the connection.
TEST_F(DatabasesTest, APostgreSqlAliasConnectsAndRunsStatements) {
  const char* env = std::getenv("ZDE_PG_TEST_ENV");
  ASSERT_NE(env, nullptr) << "run the tests through ctest: the PostgreSQL server is a fixture";
  TStringList params;
  params.LoadFromFile(env);
  Session.SetConfigMode({cmSession});
  Session.AddAlias("PGDB", "POSTGRESQL", params);
  Session.SetConfigMode(AllConfigModes());
  TDb* pg = Db("PGDB");
  ASSERT_NE(pg, nullptr);
  EXPECT_EQ(pg->GetObjectClass(), "POSTGRESQL");
  EXPECT_EQ(pg->Mode(), cmSession);
  pg->Open();
  ASSERT_TRUE(pg->GetActive());
  TQuery query;
  std::string table = "zdb_" + std::to_string(getpid());
  query.SQL().SetText("CREATE TEMPORARY TABLE " + table + " (n integer)");
  pg->ExecuteQuery(query);
  query.SQL().SetText("INSERT INTO " + table + " VALUES (1), (2)");
  pg->ExecuteQuery(query);
  EXPECT_EQ(query.RowsAffected(), 2);
  query.SQL().SetText("SELECT count(*) FROM " + table);
  pg->ExecuteQuery(query);
  EXPECT_EQ(query.Fields()[0]->AsLargeInt(), 2);
  query.Close();
  pg->Close();
  EXPECT_FALSE(pg->GetActive());
  Session.SetConfigMode({cmSession});
  Session.DeleteAlias("PGDB");
  Session.SetConfigMode(AllConfigModes());
  EXPECT_EQ(Db("PGDB"), nullptr);
}

// The identity is empty until Open calls OnGetIdentity. RootId(false) then uses the identity
// value, while RootId(true) keeps the driver class.
TEST_F(DatabasesTest, TheIdentityOfAConnectedDatabaseNamesItsSections) {
  TDb* sales = Db("SALES");
  sales->OnGetIdentity = [](TDb* db) { db->SetIdentity("SQLite 3", "SQLITE3"); };
  EXPECT_EQ(sales->GetIdentityValue(), "");
  sales->Open();
  EXPECT_EQ(sales->GetIdentityValue(), "SQLITE3");
  EXPECT_EQ(sales->RootId(false), "SQLITE3");
  EXPECT_EQ(sales->RootId(true), "SQLITE");
  EXPECT_EQ(sales->GetNameDisplayText("Identity"), "SQLite 3");
}

// Field numbers start at 1, so NAME, the second selected column, is field 2.
TEST_F(DatabasesTest, APhysicalFieldDescriptorComesFromTheCursor) {
  TDb* sales = Db("SALES");
  TQuery query;
  query.SQL().SetText("CREATE TABLE P (ID INTEGER, NAME VARCHAR(20))");
  sales->ExecuteQuery(query);
  query.SQL().SetText("SELECT ID, NAME FROM P");
  sales->ExecuteQuery(query);
  DBIFieldDesc desc = sales->GetPhysicalFLDDesc(*query.FieldByName("NAME"));
  EXPECT_STREQ(desc.szName, "NAME");
  EXPECT_EQ(desc.iFldNum, 2);
}

// Source keys without a target take the target keys by position, so the extra target key Z is
// unused. An explicit pair such as D=W is kept as given.
TEST_F(DatabasesTest, ReferenceKeysPairSourceAndTargetKeys) {
  TDb* sales = Db("SALES");
  auto* source = new TEObjectDef(sales, "Source");
  auto* target = new TEObjectDef(sales, "Target");
  TStringList keys{"A", "B"};
  source->SetKeys(keys);
  TStringList target_keys{"X", "Y", "Z"};
  target->SetKeys(target_keys);
  TStringList list;
  TDb::NormalizeReferences(source, target, list);
  EXPECT_EQ(list.CommaText(), "A=X,B=Y");
  TStringList given{"C", "D=W"};
  TDb::NormalizeReferences(source, target, given);
  EXPECT_EQ(given.CommaText(), "C=X,D=W");
}

}  // namespace
