// Paradox tables of the STANDARD driver: tables written here read back through pxlib directly,
// keyed tables in key order with their primary index, passwords, rename and delete of the whole
// family of files, damaged files refused, and rewrites cut short by a kill finished or undone
// when the table is next opened.
// pxlib declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>

#include "platform/Files.h"
#include "tests/zde/ListDataSet.h"
#include "tests/zde/RaisedEngineError.h"
#include "tests/zde/StandardTestSupport.h"
#include "zde/Dbi.h"
#include "zde/DbiLists.h"
#include "zde/data/Session.h"

namespace fs = std::filesystem;

namespace {

using ParadoxTest = StandardTest;

// The rows of a Paradox file as pxlib reads them: text and whole-number fields, '|'-joined (pxlib's
// own blob reading overruns its stack on blob files, so blobs are left out).
std::vector<std::string> ReadWithPxlib(const std::string& path, int* primary_keys = nullptr) {
  // The rows are read in file order. For a keyed table that order is key order, which the tests
  // rely on.
  pxdoc_t* doc = PX_new();
  EXPECT_EQ(PX_open_file(doc, path.c_str()), 0);
  // The primary key's field count is read from the header before any rows, so callers get it even
  // for an empty table.
  if (primary_keys) *primary_keys = doc->px_head->px_primarykeyfields;
  std::vector<std::string> rows;
  // One buffer of the table's record size is reused for every record.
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
        // A value is added only when pxlib reports one. The string pxlib allocates is released
        // through the document's own free.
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

// One primary key over Id. The notes written by AddCustomers are longer than the memo's declared
// size of 20.
void CreateCustomers(hDBIDb db) {
  CreateTable(
      db, "customer", "PARADOX",
      {FieldDesc("Id", "LONG"), FieldDesc("Name", "ALPHA", 30), FieldDesc("Notes", "MEMO", 20)},
      {IndexDesc("", {1}, true)});
}

// Each note is "about " plus the name plus 40 dots, so the tests can rebuild the expected memo
// text.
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
  // The ids are added out of order (30, 10, 20) but are expected back in key order, and the key
  // count must be 1.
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
  // customer.px must open in pxlib as a primary index file with at least one entry.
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
  // An empty index name selects the primary index, so First, Next and the key check work in Id
  // order.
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
  // An Id of 3 already exists, so Post is refused with DBIERR_KEYVIOL. Cancel then drops the new
  // row, leaving Uno and Three.
  EXPECT_EQ(EngineError([&] { t.Post(); })->ErrorCode(), DBIERR_KEYVIOL);
  t.Cancel();
  t.Close();
  EXPECT_EQ(ReadWithPxlib(PathOf("customer.db")), (std::vector<std::string>{"1|Uno|", "3|Three|"}));
  std::string dots(40, '.');
  // Only the name of row 1 was edited, so its memo still reads "about One".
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
  // The name is one character longer than the ALPHA 30 field, so Post fails. The test then checks
  // that both files are byte for byte as before and that no temporary file with '~' is left.
  EXPECT_EQ(EngineError([&] { t.Post(); })->ErrorCode(), DBIERR_INVALIDPARAM);
  t.Cancel();
  t.Close();
  EXPECT_EQ(ReadFileBytes(PathOf("customer.db")), db);
  EXPECT_EQ(ReadFileBytes(PathOf("customer.px")), px);
  for (const fs::directory_entry& e : fs::directory_iterator(folder_))
    EXPECT_EQ(e.path().string().find('~'), std::string::npos) << e.path();
}

// The files of the folder (but the configuration), name to contents.
std::map<std::string, std::string> FolderFiles(const std::string& folder) {
  // The result is a map, so two folders compare equal when they hold the same names with the same
  // bytes, whatever the order of listing.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    if (e.path().filename() != "zde.cfg")
      files[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return files;
}

// A rewrite killed between its renames is finished when the table is next opened; one killed
// before them is undone. Either way no new file is left behind.
TEST_F(ParadoxTest, ARewriteKilledHalfWayIsFinishedOrUndoneOnTheNextOpen) {
  // A table with a memo, a primary key and a secondary index on Qty. One append therefore rewrites
  // several files.
  CreateTable(Db(), "stock.db", "",
              {FieldDesc("Code", "ALPHA", 4), FieldDesc("Qty", "LONG"), FieldDesc("Note", "MEMO", 10)},
              {IndexDesc("", {1}, true), IndexDesc("Qty", {2})});
  auto add = [](const char* code, int qty) {
    TTable t;
    t.SetDatabaseName("DESK");
    t.SetTableName("stock.db");
    t.Open();
    t.Append();
    t.FieldByName("Code")->SetAsString(code);
    t.FieldByName("Qty")->SetAsInteger(qty);
    t.FieldByName("Note")->SetAsString(std::string("note of ") + code);
    t.Post();
  };
  add("b", 2);
  // before and after are the folder just ahead of and just after one rewrite. They must list the
  // same files, so the rewrite replaces files without adding any.
  std::map<std::string, std::string> before = FolderFiles(folder_);
  add("a", 1);
  std::map<std::string, std::string> after = FolderFiles(folder_);
  ASSERT_EQ(before.size(), after.size());
  ASSERT_GE(after.size(), 5u) << "the table, its blob, primary and secondary index files";
  struct TCase {
    const char* state;
    bool journal;                     // the renames were listed before the kill
    std::vector<std::string> rows;    // what the next opening finds
  };
  const TCase cases[] = {
      {"killed after the index files were renamed, before the table", true,
       {"a|1|note of a", "b|2|note of b"}},
      {"killed while the new files were written", false, {"b|2|note of b"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.state);
    std::string journal;
    // Each case rebuilds every file from before or after, so whatever the previous case left does
    // not matter. The journal lists all renames, including those already done whose .new~ no
    // longer exists.
    for (const auto& [name, bytes] : after) {
      bool renamed = c.journal && name != "stock.db";
      // In the journal case every file but stock.db already holds its new bytes, and only stock.db
      // still waits as stock.db.new~. Without a journal every file holds its old bytes beside a
      // .new~ copy.
      WriteFileBytes(PathOf(name), renamed ? bytes : before.at(name));
      if (!renamed) WriteFileBytes(PathOf(name + ".new~"), bytes);
      journal += "rename\t" + name + ".new~\t" + name + "\n";
    }
    if (c.journal) WriteFileBytes(PathOf("stock.db.commit~"), journal);
    EXPECT_EQ(Rows("stock.db"), c.rows);
    // An exact match with after or before also shows that every .new~ file and the commit journal
    // were removed.
    EXPECT_EQ(FolderFiles(folder_), c.journal ? after : before);
    std::vector<std::string> pxlib_rows;
    // pxlib leaves the memo cell empty, so the memo text after the last '|' is cut off: "a|1|note
    // of a" becomes "a|1|".
    for (const std::string& row : c.rows) pxlib_rows.push_back(row.substr(0, row.rfind('|') + 1));
    EXPECT_EQ(ReadWithPxlib(PathOf("stock.db")), pxlib_rows);
  }
}

// A key over many data blocks: the table is written in memory and out whole, its rows in key
// order, and its primary index refers to every data block.
TEST_F(ParadoxTest, AKeyOverManyBlocksIsBuiltWithAnEntryForEachBlock) {
  // c%05d gives six characters, such as c00042, which fit the eight-byte buffer with the
  // terminator.
  const int count = 2000;
  auto code = [](int id) {
    char text[8];
    std::snprintf(text, sizeof text, "c%05d", id);
    return std::string(text);
  };
  {
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, 2 * sizeof(pxfield_t), "fields"));
    fields[0] = {PX_strdup(doc, "Code"), pxfAlpha, 200, 0};
    fields[1] = {PX_strdup(doc, "Qty"), pxfLong, 4, 0};
    ASSERT_EQ(PX_create_file(doc, fields, 2, PathOf("many.db").c_str(), pxfFileTypNonIndexDB), 0);
    std::vector<char> record(204);
    for (int i = 0; i < count; ++i) {
      // 7919 shares no factor with 2000, so i*7919 mod 2000 takes each value from 0 to 1999
      // exactly once. For example, i=1 gives 1919 and i=2 gives 1838.
      int id = (i * 7919) % count;  // every id once, out of order
      std::fill(record.begin(), record.end(), '\0');
      std::string text = code(id);
      PX_put_data_alpha(doc, record.data(), 200, text.data());
      PX_put_data_long(doc, record.data() + 200, 4, id);
      PX_put_record(doc, record.data());
    }
    PX_close(doc);
    PX_delete(doc);
  }
  DBIIndexDesc key = IndexDesc("", {1}, true);
  // Adding a primary key to this unkeyed table rewrites it in key order. The codes sort the same
  // way as the ids, so row number id must hold code(id).
  Check(DbiAddIndex(Db(), nullptr, "many.db", nullptr, &key, nullptr));
  std::vector<std::string> rows = ReadWithPxlib(PathOf("many.db"));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
  for (int id : {0, 1, count / 2, count - 1})
    EXPECT_EQ(rows[static_cast<std::size_t>(id)], code(id) + "|" + std::to_string(id));
  pxdoc_t* index = PX_new();
  ASSERT_EQ(PX_open_file(index, PathOf("many.px").c_str()), 0);
  pxdoc_t* table = PX_new();
  ASSERT_EQ(PX_open_file(table, PathOf("many.db").c_str()), 0);
  // The primary index must have at least one entry per data block of the table.
  EXPECT_GE(PX_get_num_records(index), table->px_head->px_fileblocks);
  EXPECT_GT(table->px_head->px_fileblocks, 10);
  PX_close(table);
  PX_delete(table);
  PX_close(index);
  PX_delete(index);
  EXPECT_EQ(Rows("many.db").size(), static_cast<std::size_t>(count));
}

TEST_F(ParadoxTest, IndexesAreAddedAndDroppedByRewritingTheTable) {
  CreateTable(Db(), "plain.db", "", {FieldDesc("Code", "ALPHA", 4), FieldDesc("Qty", "LONG")});
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("plain.db");
  t.Open();
  // Code a appears twice, so a key on Code alone cannot be unique, while Code with Qty can.
  for (auto [code, qty] : {std::pair{"c", 3}, {"a", 1}, {"b", 2}, {"a", 4}}) {
    t.Append();
    t.FieldByName("Code")->SetAsString(code);
    t.FieldByName("Qty")->SetAsInteger(qty);
    t.Post();
  }
  t.Close();
  DBIIndexDesc on_code = IndexDesc("", {1}, true);
  // The refused key leaves no customer-style .px behind, so the failure is undone.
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
  Check(DbiAddIndex(Db(), nullptr, "plain.db", nullptr, &secondary, nullptr));
  // Paradox indexes are dropped by the name in the fifth argument, with "" meaning the primary
  // key.
  EXPECT_EQ(DbiDeleteIndex(Db(), nullptr, "plain.db", nullptr, "", nullptr, 0), DBIERR_INVALIDPARAM)
      << "the secondary index needs the primary key";
  Check(DbiDeleteIndex(Db(), nullptr, "plain.db", nullptr, "ByQty", nullptr, 0));
  // The secondary index on Qty is stored as plain.XG0, which must be gone once it is dropped.
  EXPECT_FALSE(fs::exists(PathOf("plain.XG0")));
  Check(DbiDeleteIndex(Db(), nullptr, "plain.db", nullptr, "", nullptr, 0));
  EXPECT_FALSE(fs::exists(PathOf("plain.px")));
  // With the primary key dropped, the table's header reports no key fields.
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
  // The password is set on the document after the file is created and before the record is
  // written.
  PX_set_parameter(doc, "password", "hush");
  std::vector<char> record(10, '\0');
  char value[] = "gold";
  PX_put_data_alpha(doc, record.data(), 10, value);
  PX_put_record(doc, record.data());
  PX_close(doc);
  PX_delete(doc);

  hDBICur cursor = nullptr;
  // Neither a missing nor a wrong password opens the table, and no cursor is handed back.
  EXPECT_EQ(DbiOpenTable(Db(), "vault.db", nullptr, nullptr, nullptr, dbiREADONLY, dbiOPENSHARED,
                         &cursor),
            10498);
  EXPECT_EQ(cursor, nullptr);
  Session.AddPassword("wrong");
  EXPECT_EQ(DbiOpenTable(Db(), "vault.db", nullptr, nullptr, nullptr, dbiREADONLY, dbiOPENSHARED,
                         &cursor),
            10498);
  // The session still holds "wrong" but also "hush" now, and the table opens. The session
  // therefore tries each password it holds.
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
  // Renaming by the bare name moves the .db, .px and .mb files together.
  Check(DbiRenameTable(Db(), "customer", nullptr, "client"));
  for (const char* ext : {".db", ".px", ".mb"}) {
    EXPECT_FALSE(fs::exists(PathOf(std::string("customer") + ext))) << ext;
    EXPECT_TRUE(fs::exists(PathOf(std::string("client") + ext))) << ext;
  }
  EXPECT_EQ(ReadWithPxlib(PathOf("client.db")).size(), 1u);
  CreateTable(Db(), "other.dbf", "", {FieldDesc("X", "C", 2)});
  // A .db table may take the base name of an existing .dbf, but renaming it onto the .dbf's name
  // is refused with DBIERR_INVALIDNAME.
  EXPECT_EQ(DbiRenameTable(Db(), "client", nullptr, "other.db"), DBIERR_NONE);
  EXPECT_EQ(DbiRenameTable(Db(), "other.db", nullptr, "other.dbf"), DBIERR_INVALIDNAME);
  Check(DbiDeleteTable(Db(), "other.db", nullptr));
  Check(DbiDeleteTable(Db(), "other.dbf", nullptr));
  // After both deletes, the only file allowed to remain in the folder is zde.cfg.
  EXPECT_TRUE(fs::is_empty(folder_) || fs::exists(PathOf("zde.cfg")));
  for (const fs::directory_entry& e : fs::directory_iterator(folder_))
    EXPECT_EQ(e.path().filename(), "zde.cfg");
  EXPECT_EQ(DbiDeleteTable(Db(), "other.db", nullptr), DBIERR_TABLENOTFOUND);
  // A name that reaches outside the folder is refused by name before any file is looked up.
  EXPECT_EQ(DbiDeleteTable(Db(), "../escape.db", nullptr), DBIERR_INVALIDNAME);
}

// pxlib takes a key from the base header of any file whose key field is not the marker of the
// extended header; such a table needs that password here too, instead of being read as plain.
TEST_F(ParadoxTest, AKeyInTheBaseHeaderProtectsTheTable) {
  CreateCustomers(Db());
  AddCustomers({{1, "One"}});
  // The header of a table just written here is altered in place, so only the key field differs
  // from a table that opens.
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
  // The 16-bit little-endian value at bytes 2 and 3 is used as the offset of the first data block.
  std::size_t header = static_cast<unsigned char>(good[2]) | static_cast<unsigned char>(good[3])
                                                                 << 8;
  loop[header] = 1;  // the first block names itself as the next one
  loop[header + 1] = 0;
  std::string many = good;
  many[6] = 9;  // more records than the blocks hold
  std::string version = good;
  version[0x39] = 0x0F;  // a version pxlib reads only the start of the header of
  const std::pair<const char*, std::string> cases[] = {
      {"empty file", ""},
      {"header cut", good.substr(0, 0x30)},
      {"field list cut", good.substr(0, 0x60)},
      {"data block cut", good.substr(0, good.size() - 10)},
      {"loop in the block chain", loop},
      {"record count beyond the blocks", many},
      {"unknown file version", version},
  };
  // Only the .db is replaced in each case. Every damage must give DBIERR_FILECORRUPT instead of a
  // crash or an empty result.
  for (const auto& [what, bytes] : cases) {
    WriteFileBytes(PathOf("customer.db"), bytes);
    std::optional<EDBEngineError> e = EngineError([&] { Rows("customer.db"); });
    ASSERT_TRUE(e) << what;
    EXPECT_EQ(e->ErrorCode(), DBIERR_FILECORRUPT) << what << ": " << e->what();
  }
}

}  // namespace

namespace {

// A Paradox table of orders keyed on Id, with a required Customer, and a Qty from 1 to 99 that
// is 5 unless given.
void CreateOrders(hDBIDb db) {
  CreateTable(
      db, "orders.db", "PARADOX",
      {FieldDesc("Id", "LONG"), FieldDesc("Customer", "ALPHA", 20), FieldDesc("Qty", "SHORT")},
      {IndexDesc("", {1}, true)}, {VchkDesc(2, true), VchkDesc(3, false, "1", "99", "5")});
}

// Reads a little-endian 16-bit value; bytes 0x34, 0x12 give 0x1234.
std::uint16_t U16At(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Two little-endian halves, the lower one first.
std::uint32_t U32At(const std::string& bytes, std::size_t at) {
  return U16At(bytes, at) | static_cast<std::uint32_t>(U16At(bytes, at + 2)) << 16;
}

}  // namespace

TEST_F(ParadoxTest, ValidityChecksAreWrittenToTheValFileInItsDocumentedLayout) {
  CreateOrders(Db());
  ASSERT_TRUE(fs::exists(PathOf("orders.val")));
  EXPECT_EQ(ReadWithPxlib(PathOf("orders.db")), std::vector<std::string>{})
      << "the table still opens in pxlib";
  std::string val = ReadFileBytes(PathOf("orders.val"));
  // The file must at least cover the block before 0x35 and two checks of 0x1D bytes each.
  ASSERT_GT(val.size(), 0x35u + 2 * 0x1Du);
  EXPECT_EQ(val[1], 0x09) << "file version";
  EXPECT_EQ(val[2], 2) << "two checks";
  std::size_t footer = U32At(val, 0x09);
  EXPECT_EQ(U32At(val, 0x0D), footer) << "no referential integrity";
  // The first check: field 2, required, no values.
  EXPECT_EQ(val[0x35], 2);
  EXPECT_EQ(val[0x35 + 0x1C], 1);
  EXPECT_EQ(U32At(val, 0x35 + 0x0C), 0u);
  // The second: field 3 with minimum, maximum and default as Paradox stores a short.
  std::size_t second = 0x35 + 0x1D;
  EXPECT_EQ(val[second], 3);
  EXPECT_EQ(val[second + 0x1C], 0);
  // The minimum, maximum and default are all given, so each of their three slots is non-zero.
  for (std::size_t marker : {0x0C, 0x10, 0x14}) EXPECT_NE(U32At(val, second + marker), 0u);
  EXPECT_EQ(U32At(val, second + 0x18), 0u) << "no picture";
  // The three values follow the two checks, two bytes each, and the footer starts right after
  // them.
  EXPECT_EQ(val.substr(second + 0x1D, 6), std::string("\x80\x01\x80\x63\x80\x05", 6));
  EXPECT_EQ(footer, second + 0x1D + 6);
  // The footer: the table's three fields with their types and sizes, its name, their names.
  EXPECT_EQ(U16At(val, footer), 3);
  EXPECT_EQ(U16At(val, footer + 6), 1);
  EXPECT_EQ(U16At(val, footer + 10), 3);
  EXPECT_EQ(val.substr(footer + 12, 6), std::string("\x04\x04\x01\x14\x03\x02", 6));
  EXPECT_EQ(val.substr(footer + 18, 6), std::string("orders", 6));
  EXPECT_EQ(val.substr(footer + 18 + 79), std::string("Id\0Customer\0Qty\0", 16));

  // The same checks read back through DbiOpenVchkList. Each row joins seven columns with a '|'
  // after each, and values that are absent come out empty.
  TListDataSet list("DESK",
                    [](hDBIDb db, hDBICur* c) { return DbiOpenVchkList(db, "orders.db", "", c); });
  list.Open();
  std::vector<std::string> rows;
  for (list.First(); !list.Eof(); list.Next()) {
    std::string row;
    for (const char* column :
         {"FIELDNUM", "REQUIRED", "HASMIN", "MINVALUE", "HASMAX", "MAXVALUE", "DEFAULT"})
      row += list.FieldByName(column)->AsString() + "|";
    rows.push_back(row);
  }
  EXPECT_EQ(rows,
            (std::vector<std::string>{"2|True|False||False|||", "3|False|True|1|True|99|5|"}));
}

TEST_F(ParadoxTest, TTableRefusesARowThatBreaksACheckAndFillsTheDefault) {
  CreateOrders(Db());
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("orders.db");
  t.Open();
  t.Append();
  t.FieldByName("Id")->SetAsInteger(1);
  t.FieldByName("Customer")->SetAsString("Ada");
  t.Post();
  // Qty was never set, so the new row takes the default of 5 on Post.
  EXPECT_EQ(t.FieldByName("Qty")->AsInteger(), 5) << "the default of a new row";
  struct Case {
    const char* customer;
    int qty;
    DBIResult error;
  };
  const Case cases[] = {
      {"", 3, DBIERR_REQUIRED}, {"Bo", 0, DBIERR_CONSTRAINT}, {"Bo", 100, DBIERR_CONSTRAINT}};
  // Every case reuses Id 2, since Cancel discards each refused row. An unset Customer breaks the
  // required check, and 0 or 100 falls outside 1 to 99.
  for (const Case& c : cases) {
    t.Append();
    t.FieldByName("Id")->SetAsInteger(2);
    if (*c.customer) t.FieldByName("Customer")->SetAsString(c.customer);
    t.FieldByName("Qty")->SetAsInteger(c.qty);
    auto error = EngineError([&] { t.Post(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), c.error) << c.customer << " " << c.qty;
    t.Cancel();
  }
  t.First();
  t.Edit();
  // The range check also applies when an existing row is edited, not only on append.
  t.FieldByName("Qty")->SetAsInteger(200);
  auto error = EngineError([&] { t.Post(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), DBIERR_CONSTRAINT);
  t.Cancel();
  t.Close();
  // Qty is a SHORT field, which ReadWithPxlib does not print, so the third cell stays empty.
  EXPECT_EQ(ReadWithPxlib(PathOf("orders.db")), std::vector<std::string>{"1|Ada|"});
}

TEST_F(ParadoxTest, APictureFollowsItsCheckInTheValFileAndEveryRowMustMatchIt) {
  CreateTable(
      Db(), "codes.db", "PARADOX",
      {FieldDesc("Id", "LONG"), FieldDesc("Zip", "ALPHA", 10), FieldDesc("Answer", "ALPHA", 3)},
      {IndexDesc("", {1}, true)},
      {VchkDesc(2, false, "", "", "", "#####[-####]"), VchkDesc(3, false, "", "", "", "{Yes,No}")});
  std::string val = ReadFileBytes(PathOf("codes.val"));
  EXPECT_EQ(val[0x35], 2);
  // "#####[-####]" has 12 characters, and its stored length of 13 counts the terminating zero.
  EXPECT_EQ(val[0x35 + 1], 13) << "the picture's length with its zero";
  EXPECT_NE(U32At(val, 0x35 + 0x18), 0u);
  EXPECT_EQ(val.substr(0x35 + 0x1D, 13), std::string("#####[-####]\0", 13));
  EXPECT_EQ(val[0x35 + 0x1D + 13], 3) << "the next check follows the picture";

  TListDataSet list("DESK",
                    [](hDBIDb db, hDBICur* c) { return DbiOpenVchkList(db, "codes.db", "", c); });
  list.Open();
  EXPECT_EQ(list.FieldByName("PICTURE")->AsString(), "#####[-####]");
  list.Close();

  struct Case {
    const char* zip;
    const char* answer;
    bool accepted;
  };
  // The picture allows 5 digits with an optional dash and 4 more digits. The Answer field must be
  // Yes or No, and "yes" is also accepted.
  const Case cases[] = {{"12345", "Yes", true}, {"12345-6789", "No", true},
                        {"1234", "Yes", false}, {"12345-67", "Yes", false},
                        {"1234a", "No", false}, {"12345", "Yo", false},
                        {"54321", "yes", true}};
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("codes.db");
  t.Open();
  int id = 0;
  for (const Case& c : cases) {
    t.Append();
    t.FieldByName("Id")->SetAsInteger(++id);
    t.FieldByName("Zip")->SetAsString(c.zip);
    t.FieldByName("Answer")->SetAsString(c.answer);
    if (c.accepted) {
      t.Post();
      continue;
    }
    auto error = EngineError([&] { t.Post(); });
    ASSERT_TRUE(error) << c.zip << " " << c.answer;
    EXPECT_EQ(error->ErrorCode(), DBIERR_CONSTRAINT) << c.zip << " " << c.answer;
    t.Cancel();
  }
  // Only the three accepted rows remain. The ids of the refused rows were used and then cancelled.
  EXPECT_EQ(t.RecordCount(), 3);
  t.Close();

  std::vector<DBIFieldDesc> fields{FieldDesc("Id", "LONG")};
  // A picture with an unclosed '[' is refused at creation with DBIERR_INVALIDPARAM, and no table
  // file is made.
  DBIVchkDesc bad = VchkDesc(1, false, "", "", "", "[##");
  CRTblDesc desc;
  std::memset(&desc, 0, sizeof desc);
  std::strcpy(desc.szTblName, "bad.db");
  desc.iFldCount = 1;
  desc.pFldDesc = fields.data();
  desc.iValChkCount = 1;
  desc.pVchkDesc = &bad;
  EXPECT_EQ(DbiCreateTable(Db(), false, &desc), DBIERR_INVALIDPARAM);
  EXPECT_FALSE(fs::exists(PathOf("bad.db")));
}

TEST_F(ParadoxTest, ADamagedValFileRaisesTheDamagedFileError) {
  CreateOrders(Db());
  std::string val = ReadFileBytes(PathOf("orders.val"));
  // The damages are: a file cut inside its checks, a footer offset pointing far past the end, and
  // a first check naming field 9 of a table with 3 fields.
  const std::pair<const char*, std::string> damages[] = {
      {"cut short", val.substr(0, 0x40)},
      {"footer beyond the end",
       val.substr(0, 9) + std::string("\xff\xff\x00\x00", 4) + val.substr(13)},
      {"check on no field", val.substr(0, 0x35) + '\x09' + val.substr(0x36)},
  };
  for (const auto& [what, bytes] : damages) {
    WriteFileBytes(PathOf("orders.val"), bytes);
    hDBICur cursor = nullptr;
    // The .val file is checked when the table opens, so DbiOpenTable itself must report each
    // damage.
    EXPECT_EQ(DbiOpenTable(Db(), "orders.db", nullptr, nullptr, nullptr, dbiREADONLY, dbiOPENSHARED,
                           &cursor),
              DBIERR_FILECORRUPT)
        << what;
  }
}

TEST_F(ParadoxTest, SecondaryIndexesAreWrittenBesideTheTableAndOrderAndNarrowIt) {
  DBIIndexDesc by_name = IndexDesc("ByName", {2, 3});
  by_name.bCaseInsensitive = DbiTrue;
  CreateTable(
      Db(), "people.db", "PARADOX",
      {FieldDesc("Id", "LONG"), FieldDesc("Name", "ALPHA", 10), FieldDesc("City", "ALPHA", 10)},
      {IndexDesc("", {1}, true), IndexDesc("City", {3}), by_name});
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("people.db");
  t.Open();
  for (auto [id, name, city] :
       {std::tuple{1, "bea", "Oslo"}, {2, "Al", "Bonn"}, {3, "cy", "Athens"}, {4, "al", "Oslo"}}) {
    t.Append();
    t.FieldByName("Id")->SetAsInteger(id);
    t.FieldByName("Name")->SetAsString(name);
    t.FieldByName("City")->SetAsString(city);
    t.Post();
  }
  t.Close();
  // The single-field City index is written as people.X03 and people.Y03, and ByName as people.XG0
  // and people.YG0.
  for (const char* file : {"people.X03", "people.Y03", "people.XG0", "people.YG0"})
    EXPECT_TRUE(fs::exists(PathOf(file))) << file;
  // pxlib reads the .X files as tables of index rows in index order: fields, key, block.
  EXPECT_EQ(ReadWithPxlib(PathOf("people.X03")),
            (std::vector<std::string>{"Athens|3|", "Bonn|2|", "Oslo|1|", "Oslo|4|"}));
  // The two al rows are ordered by City after their names compare equal without regard to case.
  EXPECT_EQ(ReadWithPxlib(PathOf("people.XG0")),
            (std::vector<std::string>{"Al|Bonn|2|", "al|Oslo|4|", "bea|Oslo|1|", "cy|Athens|3|"}));

  TListDataSet list("DESK",
                    [](hDBIDb db, hDBICur* c) { return DbiOpenIndexList(db, "people.db", "", c); });
  list.Open();
  std::vector<std::string> indexes;
  for (list.First(); !list.Eof(); list.Next())
    indexes.push_back(list.FieldByName("NAME")->AsString() + "|" +
                      list.FieldByName("KEYCOUNT")->AsString() + "|" +
                      list.FieldByName("CASEINSENSITIVE")->AsString());
  // The primary index is listed first with an empty name, followed by the secondary indexes in the
  // order they were created.
  EXPECT_EQ(indexes, (std::vector<std::string>{"|1|False", "City|1|False", "ByName|2|True"}));

  EXPECT_EQ(Rows("people.db", "City"),
            (std::vector<std::string>{"3|cy|Athens", "2|Al|Bonn", "1|bea|Oslo", "4|al|Oslo"}));
  t.SetIndexName("City");
  t.Open();
  // The range is set through the key fields rather than values. Its ends are inclusive: Bonn to
  // Oslo keeps Bonn and both Oslo rows, and the cursor starts on Id 2.
  t.SetRangeStart();
  t.FieldByName("City")->SetAsString("Bonn");
  t.SetRangeEnd();
  t.FieldByName("City")->SetAsString("Oslo");
  t.ApplyRange();
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 2);
  t.Close();

  // Dropping ByName removes both of its files and leaves the City index's files in place.
  Check(DbiDeleteIndex(Db(), nullptr, "people.db", nullptr, "ByName", nullptr, 0));
  EXPECT_FALSE(fs::exists(PathOf("people.XG0")));
  EXPECT_FALSE(fs::exists(PathOf("people.YG0")));
  EXPECT_TRUE(fs::exists(PathOf("people.X03")));
}
