// The table calls on the STANDARD driver and on the other drivers: cursors in index order with
// their table type, the tables of the folder, what DbiCreateTable refuses, and the answer of a
// driver without native tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/Files.h"
#include "platform/StringList.h"
#include "tests/zde/RaisedEngineError.h"
#include "tests/zde/StandardTestSupport.h"
#include "zde/Dbi.h"
#include "zde/EngineObjects.h"
#include "zde/data/Session.h"

namespace {

using StandardTablesTest = StandardTest;

std::vector<std::string> CursorRows(hDBICur cursor) {
  auto* c = static_cast<zde::TDbiCursor*>(TDbiObject::Live(cursor, TDbiKind::kCursor));
  std::vector<std::string> rows;
  zde::TRow row;
  while (c && c->Fetch(row)) rows.push_back(row[0].s);
  return rows;
}

TEST_F(StandardTablesTest, OpenTableReadsInTheOrderOfTheIndexAsked) {
  CreateTable(Db(), "words.dbf", "", {FieldDesc("WORD", "C", 8), FieldDesc("LEN", "N", 2)},
              {IndexDesc("BYLEN", {2}), IndexDesc("BYWORD", {1})});
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("words.dbf");
  t.Open();
  for (const char* w : {"pear", "fig", "banana", "apple"}) {
    t.Append();
    t.FieldByName("WORD")->SetAsString(w);
    t.FieldByName("LEN")->SetAsInteger(static_cast<int>(std::strlen(w)));
    t.Post();
  }
  t.Close();
  struct Case {
    const char* name;
    const char* tag;
    std::vector<std::string> rows;
  };
  const Case cases[] = {{nullptr, nullptr, {"pear", "fig", "banana", "apple"}},
                        {"BYLEN", nullptr, {"fig", "pear", "apple", "banana"}},
                        {nullptr, "byword", {"apple", "banana", "fig", "pear"}}};
  for (const Case& c : cases) {
    hDBICur cursor = nullptr;
    Check(DbiOpenTable(Db(), "words", nullptr, c.name, c.tag, dbiREADONLY, dbiOPENSHARED, &cursor));
    EXPECT_EQ(CursorRows(cursor), c.rows) << (c.name ? c.name : c.tag ? c.tag : "file order");
    char type[260] = {};
    Check(DbiGetProp(cursor, curTABLETYPE, type, sizeof type));
    EXPECT_STREQ(type, "DBASE III");
    Check(DbiCloseCursor(&cursor));
  }
  hDBICur cursor = nullptr;
  EXPECT_EQ(
      DbiOpenTable(Db(), "words", nullptr, "NOSUCH", nullptr, dbiREADONLY, dbiOPENSHARED, &cursor),
      DBIERR_INDEXNOTFOUND);
  EXPECT_EQ(
      DbiOpenTable(Db(), "nosuch", nullptr, nullptr, nullptr, dbiREADONLY, dbiOPENSHARED, &cursor),
      DBIERR_TABLENOTFOUND);
}

TEST_F(StandardTablesTest, TheTablesOfTheFolderAreItsParadoxAndDbaseFiles) {
  CreateTable(Db(), "b", "PARADOX", {FieldDesc("X", "ALPHA", 4)});
  CreateTable(Db(), "a", "DBASE", {FieldDesc("X", "C", 4)});
  WriteFileBytes(PathOf("notes.txt"), "not a table");
  TStringList names;
  Session.GetTableNames("DESK", "", true, false, names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "a.dbf");
  EXPECT_EQ(names[1], "b.db");
}

TEST_F(StandardTablesTest, CreateTableRefusesWhatItCannotWrite) {
  std::vector<DBIFieldDesc> fields{FieldDesc("ID", "LONG"), FieldDesc("NAME", "ALPHA", 10)};
  DBIVchkDesc check;
  std::memset(&check, 0, sizeof check);
  check.iFldNum = 1;
  check.bRequired = DbiTrue;
  CRTblDesc desc;
  std::memset(&desc, 0, sizeof desc);
  std::strcpy(desc.szTblName, "checked.db");
  desc.iFldCount = 2;
  desc.pFldDesc = fields.data();
  desc.iValChkCount = 1;
  desc.pVchkDesc = &check;
  std::strcpy(desc.szTblName, "checked.dbf");
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_NOTSUPPORTED)
      << "dBASE tables have no validity checks";
  std::strcpy(desc.szTblName, "checked.db");
  check.iFldNum = 3;
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_FIELDNOTFOUND);
  desc.iValChkCount = 0;
  DBIIndexDesc key = IndexDesc("", {2}, true);
  desc.iIdxCount = 1;
  desc.pIdxDesc = &key;
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_INVALIDPARAM)
      << "a Paradox key is made of the leading fields";
  key = IndexDesc("", {3}, true);
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_FIELDNOTFOUND);
  desc.iIdxCount = 0;
  Check(DbiCreateTable(Db(), false, &desc));
  EXPECT_EQ(DbiCreateTable(Db(), false, &desc), DBIERR_TABLEEXISTS);
  std::strcpy(desc.szTblName, "../outside.db");
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_INVALIDNAME);
}

TEST_F(StandardTablesTest, AFailedCreationLeavesTheTableItWouldReplace) {
  CreateTable(Db(), "keep.dbf", "", {FieldDesc("NAME", "C", 8)});
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("keep.dbf");
  t.Open();
  t.Append();
  t.FieldByName("NAME")->SetAsString("kept");
  t.Post();
  t.Close();
  std::vector<DBIFieldDesc> fields{FieldDesc("NAME", "C", 8), FieldDesc("BAD", "C", 999)};
  CRTblDesc desc;
  std::memset(&desc, 0, sizeof desc);
  std::strcpy(desc.szTblName, "KEEP.DBF");
  desc.iFldCount = 2;
  desc.pFldDesc = fields.data();
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_INVALIDPARAM);
  EXPECT_EQ(Rows("keep.dbf"), std::vector<std::string>{"kept"});
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder_))
    EXPECT_EQ(e.path().filename().string().find("~"), std::string::npos) << e.path();
  desc.iFldCount = 1;
  Check(DbiCreateTable(Db(), true, &desc));
  EXPECT_TRUE(Rows("keep.dbf").empty()) << "replaced by the new empty table";
}

TEST_F(StandardTablesTest, ADriverWithoutNativeTablesAnswersNotSupported) {
  TStringList params;
  params.Add("PATH=" + PathOf("sql.db"));
  params.Add("OPEN MODE=CREATE");
  Session.AddAlias("SQLDESK", "SQLITE", params);
  hDBIDb db = nullptr;
  Check(DbiOpenDatabase("SQLDESK", nullptr, nullptr, &db));
  hDBICur cursor = nullptr;
  EXPECT_EQ(DbiOpenTable(db, "t", nullptr, nullptr, nullptr, dbiREADONLY, dbiOPENSHARED, &cursor),
            DBIERR_NOTSUPPORTED);
  EXPECT_EQ(DbiDeleteTable(db, "t", nullptr), DBIERR_NOTSUPPORTED);
  EXPECT_EQ(DbiRenameTable(db, "t", nullptr, "u"), DBIERR_NOTSUPPORTED);
  Check(DbiCloseDatabase(&db));
  Session.DeleteAlias("SQLDESK");
}

}  // namespace
