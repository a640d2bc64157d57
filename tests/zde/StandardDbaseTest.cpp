// dBASE tables of the STANDARD driver: files written here open in an independent reader, files
// of other writers are read, TTable edits them, tags order them, damaged files are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/DateTime.h"
#include "platform/Files.h"
#include "tests/zde/RaisedEngineError.h"
#include "tests/zde/StandardTestSupport.h"
#include "zde/Dbi.h"

namespace {

using DbaseTest = StandardTest;

// A Python script for the dbf package. It prints each row that is not marked deleted, with its
// values '|'-joined, stripped, and None shown as empty. The '%s' is filled with the table's path
// by snprintf.
const char kDumpRows[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1] if len(sys.argv) > 1 else '%s')
t.open()
for r in t:
    if dbf.is_deleted(r):
        continue
    print('|'.join('' if v is None else str(v).strip() for v in r))
t.close()
)";

// The path is put into the script's single '%s'. The script has no other '%' that snprintf would
// treat as a conversion.
std::string DumpWithPython(const std::string& path) {
  char code[1024];
  std::snprintf(code, sizeof code, kDumpRows, path.c_str());
  return RunPython(code);
}

// The memo field NOTES is why the test below expects a people.dbt beside people.dbf.
void CreatePeople(hDBIDb db) {
  CreateTable(db, "people", "DBASE",
              {FieldDesc("NAME", "C", 20), FieldDesc("AGE", "N", 3), FieldDesc("PAY", "N", 8, 2),
               FieldDesc("BORN", "D"), FieldDesc("ACTIVE", "L"), FieldDesc("NOTES", "M")});
}

TEST_F(DbaseTest, TableWrittenThroughTTableOpensInAnIndependentReader) {
  CreatePeople(Db());
  ASSERT_TRUE(std::filesystem::exists(PathOf("people.dbf")));
  ASSERT_TRUE(std::filesystem::exists(PathOf("people.dbt")));
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("people.dbf");
  t.Open();
  struct Person {
    const char* name;
    int age;
    double pay;
    TDateTime born;
    bool active;
    const char* notes;
  };
  const Person people[] = {{"Ann", 41, 1234.5, EncodeDate(1983, 4, 5), true, "first line\nsecond"},
                           {"Bob", 7, 0.25, EncodeDate(2017, 12, 31), false, ""},
                           {"Cor", 99, 99999.99, EncodeDate(1925, 1, 1), true, "gone"}};
  for (const Person& p : people) {
    t.Append();
    t.FieldByName("NAME")->SetAsString(p.name);
    t.FieldByName("AGE")->SetAsInteger(p.age);
    t.FieldByName("PAY")->SetAsFloat(p.pay);
    t.FieldByName("BORN")->SetAsDateTime(p.born);
    t.FieldByName("ACTIVE")->SetAsBoolean(p.active);
    if (*p.notes) t.FieldByName("NOTES")->SetAsString(p.notes);
    t.Post();
  }
  // First then Next lands on Bob: his memo is set and his age goes from 7 to 8. Last then Delete
  // marks Cor deleted, so neither reader shows him.
  t.First();
  t.Next();
  t.Edit();
  t.FieldByName("NOTES")->SetAsString("now with a memo");
  t.FieldByName("AGE")->SetAsInteger(8);
  t.Post();
  t.Last();
  t.Delete();
  t.Close();

  // The Python reader is independent of the driver, so agreement here shows that the file layout,
  // memo file and deletion flag are written in the format other dBASE readers expect.
  EXPECT_EQ(DumpWithPython(PathOf("people.dbf")),
            "Ann|41|1234.5|1983-04-05|True|first line\nsecond\n"
            "Bob|8|0.25|2017-12-31|False|now with a memo\n");
  EXPECT_EQ(Rows("people"),
            (std::vector<std::string>{"Ann|41|1234.5|1983-04-05|True|first line\nsecond",
                                      "Bob|8|0.25|2017-12-31|False|now with a memo"}));
}

// The table is written by the dbf package as a dBASE III file with a memo. The second row has a
// None date and an empty memo, which read back as empty cells.
TEST_F(DbaseTest, TablesOfAnotherWriterAreRead) {
  std::string code =
      R"(
import dbf, datetime
t = dbf.Table(')" +
      PathOf("stock.dbf") +
      R"(', 'code C(6); qty N(5,0); price N(9,2); since D; ok L; memo M', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('P001', 12, 3.5, datetime.date(2020, 2, 29), True, 'long text ' * 20))
t.append(('P002', -4, 0, None, False, ''))
t.close()
print('ok')
)";
  ASSERT_EQ(RunPython(code), "ok\n");
  std::vector<std::string> rows = Rows("stock.dbf");
  ASSERT_EQ(rows.size(), 2u);
  std::string memo;
  // The expected memo keeps the trailing space of 'long text ' * 20, so the reader must not trim
  // memo text.
  for (int i = 0; i < 20; ++i) memo += "long text ";
  EXPECT_EQ(rows[0], "P001|12|3.5|2020-02-29|True|" + memo);
  EXPECT_EQ(rows[1], "P002|-4|0||False|");
}

// The Visual FoxPro types I, T and Y (integer, date-time and currency) are read through their own
// accessors. The table type is then read back as a property of the open cursor.
TEST_F(DbaseTest, VisualFoxProTablesWithTheirMemoFileAreRead) {
  std::string code = R"(
import dbf, datetime
t = dbf.Table(')" + PathOf("fox.dbf") +
                     R"(', 'name C(8); n I; at T; cost Y; notes M', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append(('fox', -42, datetime.datetime(2021, 3, 4, 5, 6, 7), 12.5, 'in the memo file'))
t.close()
print('ok')
)";
  ASSERT_EQ(RunPython(code), "ok\n");
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("fox.dbf");
  t.Open();
  EXPECT_EQ(t.FieldByName("NAME")->AsString(), "fox");
  EXPECT_EQ(t.FieldByName("N")->AsInteger(), -42);
  EXPECT_EQ(t.FieldByName("AT")->AsDateTime(), EncodeDateTime(2021, 3, 4, 5, 6, 7));
  EXPECT_EQ(t.FieldByName("COST")->AsFloat(), 12.5);
  EXPECT_EQ(t.FieldByName("NOTES")->AsString(), "in the memo file");
  char type[260] = {};
  // DbiGetProp fills a text buffer of the given size; 260 bytes leaves room for the type name and
  // its terminator.
  Check(DbiGetProp(t.Handle(), curTABLETYPE, type, sizeof type));
  EXPECT_STREQ(type, "VISUAL FOXPRO");
}

TEST_F(DbaseTest, TagsOrderTheRowsAndRangesNarrowThem) {
  CreateTable(Db(), "items.dbf", "", {FieldDesc("CODE", "C", 4), FieldDesc("QTY", "N", 4)},
              {IndexDesc("BYQTY", {2}), IndexDesc("BYCODE", {1}, false, true)});
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("items.dbf");
  t.Open();
  for (auto [code, qty] : {std::pair{"b", 3}, {"a", 9}, {"d", 1}, {"c", 5}}) {
    t.Append();
    t.FieldByName("CODE")->SetAsString(code);
    t.FieldByName("QTY")->SetAsInteger(qty);
    t.Post();
  }
  t.Close();
  // Update reads the index list while the table is closed, so the indexes come from the files
  // written by the appends.
  t.IndexDefs().Update();
  ASSERT_EQ(t.IndexDefs().Count(), 2);
  EXPECT_EQ(t.IndexDefs()[0].Name(), "BYQTY");
  EXPECT_EQ(t.IndexDefs()[1].Fields(), "CODE");
  EXPECT_EQ(Rows("items.dbf", "BYQTY"), (std::vector<std::string>{"d|1", "b|3", "c|5", "a|9"}));
  EXPECT_EQ(Rows("items.dbf", "BYCODE"), (std::vector<std::string>{"d|1", "c|5", "b|3", "a|9"}));

  t.SetIndexName("BYQTY");
  t.Open();
  // Both ends of the range are inclusive, so quantities 3 to 5 give b (3) and c (5).
  t.SetRange({TVariant(3)}, {TVariant(5)});
  std::vector<std::string> seen;
  for (t.First(); !t.Eof(); t.Next()) seen.push_back(t.FieldByName("CODE")->AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "c"}));
  // The range's lower end is reopened and made exclusive, then applied again. That drops b at
  // exactly 3 and leaves only c.
  t.EditRangeStart();
  t.SetKeyExclusive(true);
  t.ApplyRange();
  seen.clear();
  for (t.First(); !t.Eof(); t.Next()) seen.push_back(t.FieldByName("CODE")->AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{"c"}));
}

TEST_F(DbaseTest, IndexesAreAddedAndDroppedByName) {
  CreateTable(Db(), "tags.dbf", "", {FieldDesc("A", "C", 4), FieldDesc("B", "N", 4)});
  DBIIndexDesc index = IndexDesc("BYB", {2});
  // A second index under the same name is refused with DBIERR_INVALIDNAME instead of replacing the
  // first.
  Check(DbiAddIndex(Db(), nullptr, "tags.dbf", nullptr, &index, nullptr));
  EXPECT_EQ(EngineError([&] {
              Check(DbiAddIndex(Db(), nullptr, "tags.dbf", nullptr, &index, nullptr));
            })->ErrorCode(),
            DBIERR_INVALIDNAME);
  TTable t;
  t.SetDatabaseName("DESK");
  // The table name is given without its extension and still finds tags.dbf.
  t.SetTableName("tags");
  t.IndexDefs().Update();
  ASSERT_EQ(t.IndexDefs().Count(), 1);
  EXPECT_EQ(t.IndexDefs()[0].Fields(), "B");
  // dBASE indexes are dropped by the name in the sixth argument. Dropping the same one again
  // reports DBIERR_INDEXNOTFOUND.
  Check(DbiDeleteIndex(Db(), nullptr, "tags.dbf", nullptr, nullptr, "BYB", 0));
  t.IndexDefs().Update();
  EXPECT_EQ(t.IndexDefs().Count(), 0);
  EXPECT_EQ(DbiDeleteIndex(Db(), nullptr, "tags.dbf", nullptr, nullptr, "BYB", 0),
            DBIERR_INDEXNOTFOUND);
}

TEST_F(DbaseTest, IndexFilesOpenedWithTheTableJoinItsIndexes) {
  CreateTable(Db(), "words.dbf", "", {FieldDesc("WORD", "C", 8), FieldDesc("LEN", "N", 2)});
  // Each row is appended through a fresh TTable opened on the same file.
  for (auto [word, len] : {std::pair{"kiwi", 4}, {"fig", 3}, {"Apple", 5}}) {
    TTable t;
    t.SetDatabaseName("DESK");
    t.SetTableName("words.dbf");
    t.Open();
    t.Append();
    t.FieldByName("WORD")->SetAsString(word);
    t.FieldByName("LEN")->SetAsInteger(len);
    t.Post();
  }
  // A bare index file: 512 zero bytes with only the key expression written at offset 24. The
  // driver must take the indexed field and the case option from that text.
  std::string ndx(512, '\0');
  std::string expression = "UPPER(WORD)";
  ndx.replace(24, expression.size(), expression);
  WriteFileBytes(PathOf("BYWORD.NDX"), ndx);
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("words.dbf");
  // The file is named in lower case while it was written as BYWORD.NDX. The index is still found,
  // and its name is reported in upper case.
  t.IndexFiles().Add("byword.ndx");
  t.IndexDefs().Update();
  ASSERT_EQ(t.IndexDefs().Count(), 1);
  EXPECT_EQ(t.IndexDefs()[0].Name(), "BYWORD");
  EXPECT_EQ(t.IndexDefs()[0].Fields(), "WORD");
  EXPECT_TRUE(t.IndexDefs()[0].Options().Contains(ixCaseInsensitive));
  t.SetIndexName("BYWORD");
  t.Open();
  std::vector<std::string> seen;
  for (t.First(); !t.Eof(); t.Next()) seen.push_back(t.FieldByName("WORD")->AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{"Apple", "fig", "kiwi"}));
  t.Close();
  t.IndexFiles().Clear();
  t.IndexFiles().Add("missing.ndx");
  // An index file that cannot be found makes Open fail with DBIERR_INDEXNOTFOUND instead of
  // opening without it.
  EXPECT_EQ(EngineError([&] { t.Open(); })->ErrorCode(), DBIERR_INDEXNOTFOUND);
}

TEST_F(DbaseTest, CodePageByteNamesTheLanguageDriverAndTextsAreConverted) {
  CRTblDesc desc;
  std::memset(&desc, 0, sizeof desc);
  std::strcpy(desc.szTblName, "cp.dbf");
  std::strcpy(desc.szLangDriver, "DB850US0");
  std::vector<DBIFieldDesc> fields{FieldDesc("T", "C", 10)};
  desc.iFldCount = 1;
  desc.pFldDesc = fields.data();
  Check(DbiCreateTable(Db(), true, &desc));
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("cp.dbf");
  t.Open();
  EXPECT_EQ(t.GetLanguageDriverName(), "DB850US0");
  t.Append();
  t.FieldByName("T")->SetAsString("Müller");
  t.Post();
  t.Close();
  std::string file = ReadFileBytes(PathOf("cp.dbf"));
  // Byte 29 of a dBASE header holds the code-page mark that the table's language driver is named
  // from.
  EXPECT_EQ(static_cast<unsigned char>(file[29]), 0x02);
  EXPECT_NE(file.find("M\x81ller"), std::string::npos) << "stored in code page 850";
  EXPECT_EQ(Rows("cp.dbf"), std::vector<std::string>{"Müller"});
}

TEST_F(DbaseTest, DamagedFilesRaiseTheDamagedFileError) {
  CreatePeople(Db());
  {
    TTable t;
    t.SetDatabaseName("DESK");
    t.SetTableName("people.dbf");
    t.Open();
    for (int i = 0; i < 3; ++i) {
      t.Append();
      t.FieldByName("NAME")->SetAsString("x" + std::to_string(i));
      t.FieldByName("NOTES")->SetAsString("memo " + std::to_string(i));
      t.Post();
    }
  }
  std::string good = ReadFileBytes(PathOf("people.dbf"));
  std::string memo = ReadFileBytes(PathOf("people.dbt"));
  struct Case {
    const char* what;
    std::string dbf;
    std::string dbt;
  };
  std::string no_terminator = good;
  no_terminator[9] = '\x7f';  // a header longer than the file
  std::string bad_memo_block = good;
  // The first row's memo cell is found by its stored text, a block number right-aligned in ten
  // characters, and then pointed far beyond the memo file.
  std::size_t memo_cell = good.find("         1");
  ASSERT_NE(memo_cell, std::string::npos);
  bad_memo_block.replace(memo_cell, 10, "     99999");
  // Each case pairs a damaged table with a good memo file, or a good table with a cut memo file.
  // This way every check is reached on its own.
  const Case cases[] = {
      {"empty file", "", memo},
      {"header cut", good.substr(0, 20), memo},
      {"field list cut", good.substr(0, 70), memo},
      {"records cut", good.substr(0, good.size() - 30), memo},
      {"header longer than the file", no_terminator, memo},
      {"memo block beyond the memo file", bad_memo_block, memo},
      {"memo file cut", good, memo.substr(0, 2)},
  };
  // Both files are rewritten for each case, so a case never sees the damage of the one before.
  // ASSERT stops the loop at the first case that opens without an error.
  for (const Case& c : cases) {
    WriteFileBytes(PathOf("people.dbf"), c.dbf);
    WriteFileBytes(PathOf("people.dbt"), c.dbt);
    std::optional<EDBEngineError> e = EngineError([&] { Rows("people.dbf"); });
    ASSERT_TRUE(e) << c.what;
    EXPECT_EQ(e->ErrorCode(), DBIERR_FILECORRUPT) << c.what << ": " << e->what();
  }
}

}  // namespace
