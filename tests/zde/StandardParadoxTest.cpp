// Paradox tables of the STANDARD driver: tables written here read back through pxlib directly,
// keyed tables in key order with their primary index, passwords, rename and delete of the whole
// family of files, and damaged files refused.
// pxlib declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Files.h"
#include "tests/zde/RaisedEngineError.h"
#include "tests/zde/StandardTestSupport.h"
#include "zde/Dbi.h"
#include "zde/data/Session.h"

namespace fs = std::filesystem;

namespace {

using ParadoxTest = StandardTest;

// The rows of a Paradox file as pxlib reads them: text and whole-number fields, '|'-joined (pxlib's
// own blob reading overruns its stack on blob files, so blobs are left out).
std::vector<std::string> ReadWithPxlib(const std::string& path, int* primary_keys = nullptr) {
  pxdoc_t* doc = PX_new();
  EXPECT_EQ(PX_open_file(doc, path.c_str()), 0);
  if (primary_keys) *primary_keys = doc->px_head->px_primarykeyfields;
  std::vector<std::string> rows;
  std::vector<char> record(static_cast<std::size_t>(PX_get_recordsize(doc)));
  for (int r = 0; r < PX_get_num_records(doc); ++r) {
    PX_get_record(doc, r, record.data());
    std::string line;
    char* at = record.data();
    for (int f = 0; f < PX_get_num_fields(doc); ++f) {
      pxfield_t* field = PX_get_field(doc, f);
      if (f) line += '|';
      if (field->px_ftype == pxfAlpha) {
        char* value = nullptr;
        if (PX_get_data_alpha(doc, at, field->px_flen, &value) > 0) line += value;
        if (value) doc->free(doc, value);
      } else if (field->px_ftype == pxfLong || field->px_ftype == pxfAutoInc) {
        long value = 0;
        if (PX_get_data_long(doc, at, field->px_flen, &value) > 0) line += std::to_string(value);
      }
      at += field->px_flen;
    }
    rows.push_back(line);
  }
  PX_close(doc);
  PX_delete(doc);
  return rows;
}

void CreateCustomers(hDBIDb db) {
  CreateTable(
      db, "customer", "PARADOX",
      {FieldDesc("Id", "LONG"), FieldDesc("Name", "ALPHA", 30), FieldDesc("Notes", "MEMO", 20)},
      {IndexDesc("", {1}, true)});
}

void AddCustomers(const std::vector<std::pair<int, std::string>>& customers) {
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("customer.db");
  t.Open();
  for (const auto& [id, name] : customers) {
    t.Append();
    t.FieldByName("Id")->SetAsInteger(id);
    t.FieldByName("Name")->SetAsString(name);
    t.FieldByName("Notes")->SetAsString("about " + name + std::string(40, '.'));
    t.Post();
  }
}

TEST_F(ParadoxTest, KeyedTableWrittenHereReadsBackThroughPxlibInKeyOrder) {
  CreateCustomers(Db());
  EXPECT_TRUE(fs::exists(PathOf("customer.px")));
  AddCustomers({{30, "Cecil"}, {10, "Ada"}, {20, "Bram"}});
  int keys = 0;
  std::string dots(40, '.');
  EXPECT_EQ(ReadWithPxlib(PathOf("customer.db"), &keys),
            (std::vector<std::string>{"10|Ada|", "20|Bram|", "30|Cecil|"}));
  EXPECT_EQ(Rows("customer.db"),
            (std::vector<std::string>{"10|Ada|about Ada" + dots, "20|Bram|about Bram" + dots,
                                      "30|Cecil|about Cecil" + dots}));
  EXPECT_EQ(keys, 1);
  pxdoc_t* index = PX_new();
  ASSERT_EQ(PX_open_file(index, PathOf("customer.px").c_str()), 0);
  EXPECT_EQ(index->px_head->px_filetype, pxfFileTypPrimIndex);
  EXPECT_GE(PX_get_num_records(index), 1);
  PX_close(index);
  PX_delete(index);
}

TEST_F(ParadoxTest, TTableEditsAndDeletesAndKeepsTheKeyUnique) {
  CreateCustomers(Db());
  AddCustomers({{1, "One"}, {2, "Two"}, {3, "Three"}});
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("customer");
  t.SetIndexName("");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 3);
  t.First();
  t.Edit();
  t.FieldByName("Name")->SetAsString("Uno");
  t.Post();
  t.Next();
  t.Delete();
  t.Append();
  t.FieldByName("Id")->SetAsInteger(3);
  EXPECT_EQ(EngineError([&] { t.Post(); })->ErrorCode(), DBIERR_KEYVIOL);
  t.Cancel();
  t.Close();
  EXPECT_EQ(ReadWithPxlib(PathOf("customer.db")), (std::vector<std::string>{"1|Uno|", "3|Three|"}));
  std::string dots(40, '.');
  EXPECT_EQ(Rows("customer.db"),
            (std::vector<std::string>{"1|Uno|about One" + dots, "3|Three|about Three" + dots}));

  t.IndexDefs().Update();
  ASSERT_EQ(t.IndexDefs().Count(), 1);
  EXPECT_EQ(t.IndexDefs()[0].Name(), "") << "the primary index of a Paradox table has no name";
  EXPECT_EQ(t.IndexDefs()[0].Fields(), "Id");
}

TEST_F(ParadoxTest, AFailedRewriteLeavesTheTableAsItWas) {
  CreateCustomers(Db());
  AddCustomers({{1, "One"}});
  std::string db = ReadFileBytes(PathOf("customer.db"));
  std::string px = ReadFileBytes(PathOf("customer.px"));
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("customer.db");
  t.Open();
  t.Append();
  t.FieldByName("Id")->SetAsInteger(2);
  t.FieldByName("Name")->SetAsString(std::string(31, 'x'));
  EXPECT_EQ(EngineError([&] { t.Post(); })->ErrorCode(), DBIERR_INVALIDPARAM);
  t.Cancel();
  t.Close();
  EXPECT_EQ(ReadFileBytes(PathOf("customer.db")), db);
  EXPECT_EQ(ReadFileBytes(PathOf("customer.px")), px);
  for (const fs::directory_entry& e : fs::directory_iterator(folder_))
    EXPECT_EQ(e.path().string().find('~'), std::string::npos) << e.path();
}

TEST_F(ParadoxTest, APrimaryIndexIsAddedAndDroppedByRewritingTheTable) {
  CreateTable(Db(), "plain.db", "", {FieldDesc("Code", "ALPHA", 4), FieldDesc("Qty", "LONG")});
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("plain.db");
  t.Open();
  for (auto [code, qty] : {std::pair{"c", 3}, {"a", 1}, {"b", 2}, {"a", 4}}) {
    t.Append();
    t.FieldByName("Code")->SetAsString(code);
    t.FieldByName("Qty")->SetAsInteger(qty);
    t.Post();
  }
  t.Close();
  DBIIndexDesc on_code = IndexDesc("", {1}, true);
  EXPECT_EQ(DbiAddIndex(Db(), nullptr, "plain.db", nullptr, &on_code, nullptr), DBIERR_KEYVIOL);
  EXPECT_FALSE(fs::exists(PathOf("plain.px")));
  DBIIndexDesc on_both = IndexDesc("", {1, 2}, true);
  Check(DbiAddIndex(Db(), nullptr, "plain.db", nullptr, &on_both, nullptr));
  int keys = 0;
  EXPECT_EQ(ReadWithPxlib(PathOf("plain.db"), &keys),
            (std::vector<std::string>{"a|1", "a|4", "b|2", "c|3"}));
  EXPECT_EQ(keys, 2);
  EXPECT_TRUE(fs::exists(PathOf("plain.px")));
  DBIIndexDesc secondary = IndexDesc("ByQty", {2});
  EXPECT_EQ(DbiAddIndex(Db(), nullptr, "plain.db", nullptr, &secondary, nullptr),
            DBIERR_NOTSUPPORTED);
  Check(DbiDeleteIndex(Db(), nullptr, "plain.db", nullptr, "", nullptr, 0));
  EXPECT_FALSE(fs::exists(PathOf("plain.px")));
  ReadWithPxlib(PathOf("plain.db"), &keys);
  EXPECT_EQ(keys, 0);
  EXPECT_EQ(DbiDeleteIndex(Db(), nullptr, "plain.db", nullptr, "", nullptr, 0),
            DBIERR_INDEXNOTFOUND);
}

TEST_F(ParadoxTest, AProtectedTableNeedsItsPassword) {
  pxdoc_t* doc = PX_new();
  pxfield_t* fields = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t), "field"));
  fields[0].px_fname = PX_strdup(doc, "Secret");
  fields[0].px_ftype = pxfAlpha;
  fields[0].px_flen = 10;
  fields[0].px_fdc = 0;
  ASSERT_EQ(PX_create_file(doc, fields, 1, PathOf("vault.db").c_str(), pxfFileTypNonIndexDB), 0);
  PX_set_parameter(doc, "password", "hush");
  std::vector<char> record(10, '\0');
  char value[] = "gold";
  PX_put_data_alpha(doc, record.data(), 10, value);
  PX_put_record(doc, record.data());
  PX_close(doc);
  PX_delete(doc);

  hDBICur cursor = nullptr;
  EXPECT_EQ(DbiOpenTable(Db(), "vault.db", nullptr, nullptr, nullptr, dbiREADONLY, dbiOPENSHARED,
                         &cursor),
            10498);
  EXPECT_EQ(cursor, nullptr);
  Session.AddPassword("wrong");
  EXPECT_EQ(DbiOpenTable(Db(), "vault.db", nullptr, nullptr, nullptr, dbiREADONLY, dbiOPENSHARED,
                         &cursor),
            10498);
  Session.AddPassword("hush");
  Check(DbiOpenTable(Db(), "vault.db", nullptr, nullptr, nullptr, dbiREADONLY, dbiOPENSHARED,
                     &cursor));
  char type[260] = {};
  Check(DbiGetProp(cursor, curTABLETYPE, type, sizeof type));
  EXPECT_EQ(std::string(type).rfind("PARADOX", 0), 0u) << type;
  Check(DbiCloseCursor(&cursor));
  EXPECT_EQ(Rows("vault.db"), std::vector<std::string>{"gold"});
}

TEST_F(ParadoxTest, RenameAndDeleteTakeEveryFileOfTheTable) {
  CreateCustomers(Db());
  AddCustomers({{1, "One"}});
  ASSERT_TRUE(fs::exists(PathOf("customer.mb")));
  Check(DbiRenameTable(Db(), "customer", nullptr, "client"));
  for (const char* ext : {".db", ".px", ".mb"}) {
    EXPECT_FALSE(fs::exists(PathOf(std::string("customer") + ext))) << ext;
    EXPECT_TRUE(fs::exists(PathOf(std::string("client") + ext))) << ext;
  }
  EXPECT_EQ(ReadWithPxlib(PathOf("client.db")).size(), 1u);
  CreateTable(Db(), "other.dbf", "", {FieldDesc("X", "C", 2)});
  EXPECT_EQ(DbiRenameTable(Db(), "client", nullptr, "other.db"), DBIERR_NONE);
  EXPECT_EQ(DbiRenameTable(Db(), "other.db", nullptr, "other.dbf"), DBIERR_INVALIDNAME);
  Check(DbiDeleteTable(Db(), "other.db", nullptr));
  Check(DbiDeleteTable(Db(), "other.dbf", nullptr));
  EXPECT_TRUE(fs::is_empty(folder_) || fs::exists(PathOf("zde.cfg")));
  for (const fs::directory_entry& e : fs::directory_iterator(folder_))
    EXPECT_EQ(e.path().filename(), "zde.cfg");
  EXPECT_EQ(DbiDeleteTable(Db(), "other.db", nullptr), DBIERR_TABLENOTFOUND);
  EXPECT_EQ(DbiDeleteTable(Db(), "../escape.db", nullptr), DBIERR_INVALIDNAME);
}

// pxlib takes a key from the base header of any file whose key field is not the marker of the
// extended header; such a table needs that password here too, instead of being read as plain.
TEST_F(ParadoxTest, AKeyInTheBaseHeaderProtectsTheTable) {
  CreateCustomers(Db());
  AddCustomers({{1, "One"}});
  std::string bytes = ReadFileBytes(PathOf("customer.db"));
  bytes.replace(0x25, 4, std::string("\x00\xff\x01\x00", 4));
  WriteFileBytes(PathOf("customer.db"), bytes);
  std::optional<EDBEngineError> e = EngineError([&] { Rows("customer.db"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ErrorCode(), DBIERR_NOPASSWORD) << e->what();
}

TEST_F(ParadoxTest, DamagedFilesRaiseTheDamagedFileError) {
  CreateCustomers(Db());
  AddCustomers({{1, "One"}, {2, "Two"}});
  std::string good = ReadFileBytes(PathOf("customer.db"));
  std::string loop = good;
  std::size_t header = static_cast<unsigned char>(good[2]) | static_cast<unsigned char>(good[3])
                                                                 << 8;
  loop[header] = 1;  // the first block names itself as the next one
  loop[header + 1] = 0;
  std::string many = good;
  many[6] = 9;  // more records than the blocks hold
  const std::pair<const char*, std::string> cases[] = {
      {"empty file", ""},
      {"header cut", good.substr(0, 0x30)},
      {"field list cut", good.substr(0, 0x60)},
      {"data block cut", good.substr(0, good.size() - 10)},
      {"loop in the block chain", loop},
      {"record count beyond the blocks", many},
  };
  for (const auto& [what, bytes] : cases) {
    WriteFileBytes(PathOf("customer.db"), bytes);
    std::optional<EDBEngineError> e = EngineError([&] { Rows("customer.db"); });
    ASSERT_TRUE(e) << what;
    EXPECT_EQ(e->ErrorCode(), DBIERR_FILECORRUPT) << what << ": " << e->what();
  }
}

}  // namespace
