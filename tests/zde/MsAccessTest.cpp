// The MSACCESS driver on real Access files (the Northwind sample, a Jet 4 file with dates and an
// Access 2007 file): tables, columns, indexes, relationships and rows through the engine's
// calls and TTable; damaged files and writes are refused with clear engine errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "tests/zde/ListDataSet.h"
#include "zde/Dbi.h"
#include "zde/DbiLists.h"
#include "zde/DbiTables.h"
#include "zde/data/Database.h"
#include "zde/data/Fields.h"
#include "zde/data/Session.h"
#include "zde/data/Table.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// The folder of the Access files, from the build.
const std::string kFixtures = ZDE_ACCESS_FIXTURES;

class MsAccessTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // Each test gets its own configuration file in its temporary folder, and session mode keeps
    // the aliases it adds out of the other modes, so nothing outlives the test.
    Session.SetConfigFile(PathOf("zde.cfg"));
    Session.SetConfigMode({cmSession});
  }

  void TearDown() override {
    // The session is closed first, releasing the databases opened through the aliases; each alias
    // this test added is then deleted. All modes are restored and the configuration file is
    // cleared so that later tests start from the defaults.
    Session.Close();
    for (const std::string& alias : aliases_) Session.DeleteAlias(alias);
    Session.SetConfigMode(AllConfigModes());
    Session.SetConfigFile(std::string());
    TempFolderTest::TearDown();
  }

  // Points an alias of the MSACCESS driver at one Access file and records its name so that
  // TearDown deletes it.
  void AddAlias(const std::string& alias, const std::string& file) {
    TStringList params;
    params.Add("DATABASE NAME=" + file);
    Session.AddAlias(alias, "MSACCESS", params);
    aliases_.push_back(alias);
  }

  // The values of every row of a table, fields joined by '|'.
  static Strings Rows(const std::string& alias, const std::string& table) {
    // Opened by alias and table name, so each call reads the table afresh from the file.
    TTable t;
    t.SetDatabaseName(alias);
    t.SetTableName(table);
    t.Open();
    Strings rows;
    for (t.First(); !t.Eof(); t.Next()) {
      std::string line;
      // The first field gets no separator, so three fields give "a|b|c".
      for (int i = 0; i < t.FieldCount(); ++i) line += (i ? "|" : "") + t.Fields()[i]->AsString();
      rows.push_back(line);
    }
    return rows;
  }

  // One column of every row of a list of the alias.
  static Strings Column(const std::string& alias, const TListDataSet::TOpen& open,
                        const char* field) {
    // The list runs the given callback to get its cursor from the alias's database, then reads
    // like any dataset.
    TListDataSet list(alias, open);
    list.Open();
    Strings values;
    for (list.First(); !list.Eof(); list.Next())
      values.push_back(list.FieldByName(field)->AsString());
    return values;
  }

  // Aliases added by AddAlias, deleted in TearDown.
  Strings aliases_;
};

TEST_F(MsAccessTest, NorthwindTablesColumnsIndexesAndRelationshipsAreListed) {
  // The expected table names are in sorted order and include one with a non-ASCII name.
  AddAlias("NWIND", kFixtures + "nwind.mdb");
  EXPECT_EQ(Column(
                "NWIND",
                [](hDBIDb db, hDBICur* c) {
                  return DbiOpenTableList(db, DbiFalse, DbiFalse, nullptr, c);
                },
                "NAME"),
            (Strings{"Categories", "Customers", "Employees", "Order Details", "Orders", "Products",
                     "Shippers", "Suppliers", "Umsätze"}));
  EXPECT_EQ(Column(
                "NWIND",
                [](hDBIDb db, hDBICur* c) {
                  return DbiOpenFieldList(db, "Shippers", nullptr, DbiTrue, c);
                },
                "TYPENAME"),
            (Strings{"Long Integer", "Text", "Text"}));
  Strings indexes = Column(
      "NWIND", [](hDBIDb db, hDBICur* c) { return DbiOpenIndexList(db, "Orders", nullptr, c); },
      "NAME");
  // Orders has six indexes, and the primary key is listed first.
  ASSERT_EQ(indexes.size(), 6u);
  EXPECT_EQ(indexes[0], "PrimaryKey");
  // The other tables of every relationship of Orders, in sorted order.
  EXPECT_EQ(
      Column(
          "NWIND", [](hDBIDb db, hDBICur* c) { return DbiOpenRintList(db, "Orders", nullptr, c); },
          "OTHERTABLE"),
      (Strings{"Customers", "Employees", "Order Details", "Shippers"}));
}

TEST_F(MsAccessTest, RowsAreReadThroughTTable) {
  AddAlias("NWIND", kFixtures + "nwind.mdb");
  Strings shippers = Rows("NWIND", "Shippers");
  ASSERT_EQ(shippers.size(), 3u);
  // The search for '|' starts at 2, past the separator after the one-character id, so the row is
  // cut at its second separator: "1|Speedy Express|..." becomes "1|Speedy Express".
  EXPECT_EQ(shippers[0].substr(0, shippers[0].find('|', 2)), "1|Speedy Express");
  // Every row of the largest table is read, not only the first ones.
  EXPECT_EQ(Rows("NWIND", "Order Details").size(), 2155u);
  // The Access 2007 file goes through the same driver under a second alias.
  AddAlias("ACE", kFixtures + "ASampleDatabase.accdb");
  EXPECT_EQ(Column("ACE",
                   [](hDBIDb db, hDBICur* c) {
                     return DbiOpenTableList(db, DbiFalse, DbiFalse, nullptr, c);
                   },
                   "NAME"),
            (Strings{"Asset Items"}));
  EXPECT_FALSE(Rows("ACE", "Asset Items").empty());
}

TEST_F(MsAccessTest, AccessTablesAreReadOnly) {
  AddAlias("NWIND", kFixtures + "nwind.mdb");
  TTable t;
  t.SetDatabaseName("NWIND");
  t.SetTableName("Shippers");
  t.Open();
  // The rows are never changed; the exact engine message is compared.
  EXPECT_EQ(RaisedMessage<EDBEngineError>([&] {
              t.Append();
              t.Fields()[1]->SetAsString("New");
              t.Post();
            }),
            "Access files are read-only");
}

TEST_F(MsAccessTest, DamagedFilesGiveAClearEngineError) {
  // The real file is read whole, so that a cut-off copy of it can be made.
  std::ifstream in(kFixtures + "nwind.mdb", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct TCase {
    const char* file;     // the damaged copy
    std::string content;  // its bytes
    const char* message;  // the engine's message
  };
  // The text file and the empty file give the same message, while the real file cut to its first
  // 100000 bytes gives the message for a truncated file.
  for (const TCase& c :
       {TCase{"text.mdb", "not an access file at all", "Not an Access file"},
        TCase{"cut.mdb", bytes.substr(0, 100000), "The Access file is truncated or damaged"},
        TCase{"empty.mdb", std::string(), "Not an Access file"}}) {
    // The damaged copy is written to the temporary folder, and the alias is named after its stem:
    // "text", "cut" or "empty".
    std::ofstream(PathOf(c.file), std::ios::binary) << c.content;
    AddAlias(fs::path(c.file).stem().string(), PathOf(c.file));
    std::string message = RaisedMessage<EDBEngineError>(
        [&] { Session.OpenDatabase(fs::path(c.file).stem().string()); });
    // The message only has to contain the expected text. On a failure the file and the full
    // message are printed.
    EXPECT_NE(message.find(c.message), std::string::npos) << c.file << ": " << message;
  }
}

}  // namespace
