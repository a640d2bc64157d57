// The table calls on the STANDARD driver and on the other drivers: cursors in index order with
// their table type, the tables of the folder, what DbiCreateTable refuses, and the answer of a
// driver without native tables; tables kept apart between processes, deletes and renames that
// touch only their own table's files, and names the lists cannot hold.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "tests/zde/RaisedEngineError.h"
#include "tests/zde/StandardTestSupport.h"
#include "zde/Dbi.h"
#include "zde/EngineObjects.h"
#include "zde/data/Session.h"

namespace {

using StandardTablesTest = StandardTest;

// Tests of the table calls, run against the STANDARD desktop driver and against one driver without
// native tables. The StandardTest fixture gives each test a fresh folder and the alias DESK over
// it. Each test builds tables with CreateTable or TTable, then calls DbiOpenTable, DbiCreateTable,
// DbiDeleteTable, DbiRenameTable or Session.GetTableNames, and checks both the returned error code
// and the files left in folder_. CursorRows collects the first field of each row from a cursor.
// TOtherWriter forks a second process that keeps a table open for writing while the parent probes
// it; the two processes take turns over two pipes.
std::vector<std::string> CursorRows(hDBICur cursor) {
  // If Live gives null, the loop never runs and the result is empty.
  auto* c = static_cast<zde::TDbiCursor*>(TDbiObject::Live(cursor, TDbiKind::kCursor));
  std::vector<std::string> rows;
  zde::TRow row;
  while (c && c->Fetch(row)) rows.push_back(row[0].s);
  return rows;
}

TEST_F(StandardTablesTest, OpenTableReadsInTheOrderOfTheIndexAsked) {
  // Key field numbers count from 1, so {2} is LEN and {1} is WORD.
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
  // The first case uses neither name nor tag, which gives file order. The lengths are fig 3, pear
  // 4, apple 5, banana 6, which gives the BYLEN order. The tag "byword" is lower case, and the
  // expected order is that of BYWORD.
  const Case cases[] = {{nullptr, nullptr, {"pear", "fig", "banana", "apple"}},
                        {"BYLEN", nullptr, {"fig", "pear", "apple", "banana"}},
                        {nullptr, "byword", {"apple", "banana", "fig", "pear"}}};
  for (const Case& c : cases) {
    hDBICur cursor = nullptr;
    // The table is named without its extension and with no type, so the driver has to find
    // words.dbf on its own.
    Check(DbiOpenTable(Db(), "words", nullptr, c.name, c.tag, dbiREADONLY, dbiOPENSHARED, &cursor));
    EXPECT_EQ(CursorRows(cursor), c.rows) << (c.name ? c.name : c.tag ? c.tag : "file order");
    char type[260] = {};
    Check(DbiGetProp(cursor, curTABLETYPE, type, sizeof type));
    // A .dbf created with an empty type reports itself as DBASE III.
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

// The Paradox table is created first, but the list is expected sorted by name, and the text file
// is expected to be left out.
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
  // Field number 1 is ID.
  check.iFldNum = 1;
  check.bRequired = DbiTrue;
  CRTblDesc desc;
  std::memset(&desc, 0, sizeof desc);
  std::strcpy(desc.szTblName, "checked.db");
  desc.iFldCount = 2;
  desc.pFldDesc = fields.data();
  desc.iValChkCount = 1;
  desc.pVchkDesc = &check;
  // The same descriptor, validity check included, is tried first as a dBASE table.
  std::strcpy(desc.szTblName, "checked.dbf");
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_NOTSUPPORTED)
      << "dBASE tables have no validity checks";
  std::strcpy(desc.szTblName, "checked.db");
  // Only two fields exist, so field 3 is unknown.
  check.iFldNum = 3;
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_FIELDNOTFOUND);
  desc.iValChkCount = 0;
  // A key on the second field alone skips the leading field ID.
  DBIIndexDesc key = IndexDesc("", {2}, true);
  desc.iIdxCount = 1;
  desc.pIdxDesc = &key;
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_INVALIDPARAM)
      << "a Paradox key is made of the leading fields";
  key = IndexDesc("", {3}, true);
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_FIELDNOTFOUND);
  desc.iIdxCount = 0;
  // With false here, a second creation under the same name is refused instead of replacing the
  // table, while the helpers always pass true.
  Check(DbiCreateTable(Db(), false, &desc));
  EXPECT_EQ(DbiCreateTable(Db(), false, &desc), DBIERR_TABLEEXISTS);
  // A name that climbs out of the database folder is refused.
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
  // BAD is given a width of 999, which is expected to make the whole creation fail after the old
  // table was found.
  std::vector<DBIFieldDesc> fields{FieldDesc("NAME", "C", 8), FieldDesc("BAD", "C", 999)};
  CRTblDesc desc;
  std::memset(&desc, 0, sizeof desc);
  // The upper-case name is expected to address the existing keep.dbf, as the replacement checked
  // at the end shows.
  std::strcpy(desc.szTblName, "KEEP.DBF");
  desc.iFldCount = 2;
  desc.pFldDesc = fields.data();
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_INVALIDPARAM);
  EXPECT_EQ(Rows("keep.dbf"), std::vector<std::string>{"kept"});
  // No file with '~' in its name may be left behind by the failed attempt.
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder_))
    EXPECT_EQ(e.path().filename().string().find("~"), std::string::npos) << e.path();
  desc.iFldCount = 1;
  Check(DbiCreateTable(Db(), true, &desc));
  EXPECT_TRUE(Rows("keep.dbf").empty()) << "replaced by the new empty table";
}

TEST_F(StandardTablesTest, ADriverWithoutNativeTablesAnswersNotSupported) {
  TStringList params;
  // OPEN MODE=CREATE lets the open make the database file sql.db in the folder.
  params.Add("PATH=" + PathOf("sql.db"));
  params.Add("OPEN MODE=CREATE");
  Session.AddAlias("SQLDESK", "SQLITE", params);
  hDBIDb db = nullptr;
  Check(DbiOpenDatabase("SQLDESK", nullptr, nullptr, &db));
  hDBICur cursor = nullptr;
  // The database opens, but each native table call on it is answered DBIERR_NOTSUPPORTED.
  EXPECT_EQ(DbiOpenTable(db, "t", nullptr, nullptr, nullptr, dbiREADONLY, dbiOPENSHARED, &cursor),
            DBIERR_NOTSUPPORTED);
  EXPECT_EQ(DbiDeleteTable(db, "t", nullptr), DBIERR_NOTSUPPORTED);
  EXPECT_EQ(DbiRenameTable(db, "t", nullptr, "u"), DBIERR_NOTSUPPORTED);
  Check(DbiCloseDatabase(&db));
  Session.DeleteAlias("SQLDESK");
}


// Another process that holds a table open for writing, after adding a row through it, until the
// object ends.
class TOtherWriter {
 public:
  // The pipes are made before fork so that both processes share them. The child never returns from
  // RunChild.
  explicit TOtherWriter(const std::string& table) {
    EXPECT_EQ(pipe(ready_), 0);
    EXPECT_EQ(pipe(go_), 0);
    pid_ = fork();
    if (pid_ == 0) RunChild(table);
    // Each side closes the pipe ends it does not use. This way a child that dies without writing
    // makes the read below return 0 instead of blocking forever.
    close(ready_[1]);
    close(go_[0]);
    char answer = 0;
    // Blocks until the child answers 'r' (it holds the table with its row posted) or 'e' (it
    // raised an error).
    EXPECT_EQ(read(ready_[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'r') << "the other process could not write the table";
  }
  ~TOtherWriter() {
    char go = 'g';
    // The 'g' must be written before waitpid, because the child blocks reading go_ and would never
    // exit otherwise.
    EXPECT_EQ(write(go_[1], &go, 1), 1);
    int status = 0;
    waitpid(pid_, &status, 0);
    // The child's exit code is 0 only when the table work and both pipe transfers succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready_[0]);
    close(go_[1]);
  }
  pid_t Pid() const { return pid_; }

 private:
  [[noreturn]] void RunChild(const std::string& table) {
    close(ready_[0]);
    close(go_[1]);
    char answer = 'r';
    int code = 0;
    try {
      TTable t;
      t.SetDatabaseName("DESK");
      t.SetTableName(table);
      t.Open();
      t.Append();
      t.FieldByName("ID")->SetAsInteger(99);
      t.FieldByName("NAME")->SetAsString("other");
      t.Post();
      // From here the table stays open in this process until the parent sends its byte.
      if (write(ready_[1], &answer, 1) != 1) code = 1;
      char go = 0;
      if (read(go_[0], &go, 1) != 1) code = 1;
      t.Close();
    } catch (...) {
      answer = 'e';
      code = 1;
      if (write(ready_[1], &answer, 1) != 1) code = 2;
    }
    // _exit ends the child without running exit handlers or the static destructors copied from the
    // parent. The exit code is 0 on success, 1 after a table or pipe failure, and 2 when even the
    // 'e' answer could not be sent.
    _exit(code);
  }

  pid_t pid_ = -1;
  int ready_[2] = {-1, -1};  // the child says it holds the table
  int go_[2] = {-1, -1};     // the parent lets it close the table
};

TEST_F(StandardTablesTest, ATableOpenForWritingInAnotherProcessIsLockedToEveryOtherUse) {
  // A keyed Paradox table and a plain dBASE table are both held by the other process in turn.
  CreateTable(Db(), "keyed.db", "", {FieldDesc("ID", "LONG"), FieldDesc("NAME", "ALPHA", 8)},
              {IndexDesc("", {1}, true)});
  CreateTable(Db(), "plain.dbf", "", {FieldDesc("ID", "N", 4), FieldDesc("NAME", "C", 8)});
  for (const char* table : {"keyed.db", "plain.dbf"}) {
    SCOPED_TRACE(table);
    {
      TOtherWriter other(table);
      // The error text is expected to name the holding process by its id.
      std::string holder = "process " + std::to_string(other.Pid());
      // Both a read-only and a read-write open must be refused while the other process writes.
      for (bool read_only : {true, false}) {
        auto error = EngineError([&] {
          TTable t;
          t.SetDatabaseName("DESK");
          t.SetTableName(table);
          t.SetReadOnly(read_only);
          t.Open();
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ErrorCode(), DBIERR_FILELOCKED) << error->what();
        EXPECT_NE(std::string(error->what()).find(holder), std::string::npos) << error->what();
      }
      // Delete and rename are refused too, and the table file stays where it was.
      EXPECT_EQ(DbiDeleteTable(Db(), table, nullptr), DBIERR_FILELOCKED);
      EXPECT_EQ(DbiRenameTable(Db(), table, nullptr, "moved"), DBIERR_FILELOCKED);
      EXPECT_TRUE(std::filesystem::exists(PathOf(table)));
    }
    // The writer's destructor has let the child close the table, so its posted row is now
    // readable. Rows joins the fields with '|'.
    EXPECT_EQ(Rows(table), std::vector<std::string>{"99|other"});
  }
}

TEST_F(StandardTablesTest, ADeleteThatCannotRemoveAFileLeavesTheTableWhole) {
  CreateTable(Db(), "parts.db", "", {FieldDesc("ID", "LONG"), FieldDesc("NAME", "ALPHA", 8)},
              {IndexDesc("", {1}, true)});
  TTable t;
  t.SetDatabaseName("DESK");
  t.SetTableName("parts.db");
  t.Open();
  t.Append();
  t.FieldByName("ID")->SetAsInteger(1);
  t.FieldByName("NAME")->SetAsString("bolt");
  t.Post();
  t.Close();
  // A folder named like one of the table's index files cannot be removed as a file is.
  std::filesystem::create_directory(PathOf("parts.X03"));
  WriteFileBytes(PathOf("parts.X03/inside"), "x");
  std::map<std::string, std::string> files;
  // The bytes of the table and its primary index are kept, to show that the failed delete touched
  // neither.
  for (const char* name : {"parts.db", "parts.px"}) files[name] = ReadFileBytes(PathOf(name));
  // The directory blocks the removal of parts.X03, and the delete is expected to report
  // DBIERR_FILEWRITE and remove nothing at all.
  EXPECT_EQ(DbiDeleteTable(Db(), "parts", nullptr), DBIERR_FILEWRITE);
  for (const auto& [name, bytes] : files) EXPECT_EQ(ReadFileBytes(PathOf(name)), bytes) << name;
  EXPECT_TRUE(std::filesystem::exists(PathOf("parts.X03/inside")));
  // The blocking folder has to go before the table is read back.
  std::filesystem::remove_all(PathOf("parts.X03"));
  EXPECT_EQ(Rows("parts.db"), std::vector<std::string>{"1|bolt"});
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder_))
    EXPECT_EQ(e.path().filename().string().find('~'), std::string::npos) << e.path();
}

TEST_F(StandardTablesTest, TablesWhoseNamesDifferInCaseKeepTheirOwnFiles) {
  // A primary key and the secondary index QTY give the table several index files besides the table
  // file.
  CreateTable(Db(), "Case.db", "", {FieldDesc("ID", "LONG"), FieldDesc("QTY", "LONG")},
              {IndexDesc("", {1}, true), IndexDesc("QTY", {2})});
  // The other table: the same files under the upper-case name, with a blob file of its own
  // that Case.db lacks.
  std::map<std::string, std::string> other;
  // Each Case.* file is copied under "CASE" plus its upper-cased extension, for example Case.db to
  // CASE.DB. substr(4) keeps the dot.
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder_)) {
    std::string name = e.path().filename().string();
    if (name.rfind("Case.", 0) == 0)
      other["CASE" + AsciiUpperCase(name.substr(4))] = ReadFileBytes(e.path());
  }
  ASSERT_GE(other.size(), 4u) << "the table, its primary index and its secondary index files";
  other["CASE.MB"] = "blobs of CASE.DB";
  // The copies are written after the scan, so the scan sees only the original table's files.
  for (const auto& [name, bytes] : other) WriteFileBytes(PathOf(name), bytes);
  // The delete must remove every Case.* file and leave each upper-case copy with its exact bytes.
  Check(DbiDeleteTable(Db(), "Case.db", nullptr));
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder_))
    EXPECT_NE(e.path().filename().string().rfind("Case.", 0), 0u) << e.path();
  for (const auto& [name, bytes] : other) EXPECT_EQ(ReadFileBytes(PathOf(name)), bytes) << name;
}

TEST_F(StandardTablesTest, ARenameOntoFilesOfAnotherFamilyIsRefused) {
  CreateTable(Db(), "a.db", "", {FieldDesc("ID", "LONG"), FieldDesc("NOTE", "MEMO", 10)},
              {IndexDesc("", {1}, true)});
  CreateTable(Db(), "m.dbf", "", {FieldDesc("NOTE", "M")});
  struct TCase {
    const char* from;
    const char* to;
    std::vector<std::string> strays;  // files of the target's name without its table file
  };
  // No target table file exists in any case, yet stray files of the target's family, some in
  // another case, are expected to make the rename refuse with DBIERR_TABLEEXISTS. The target "z"
  // has no extension, so it takes the source's family.
  const TCase cases[] = {{"a.db", "z", {"z.mb", "z.px"}},
                         {"a.db", "y.db", {"Y.VAL"}},
                         {"m.dbf", "z.dbf", {"Z.DBT"}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.to);
    for (const std::string& stray : c.strays) WriteFileBytes(PathOf(stray), "not " + stray);
    EXPECT_EQ(DbiRenameTable(Db(), c.from, nullptr, c.to), DBIERR_TABLEEXISTS);
    EXPECT_TRUE(std::filesystem::exists(PathOf(c.from)));
    // The strays keep their bytes, and the source table stays in place.
    for (const std::string& stray : c.strays)
      EXPECT_EQ(ReadFileBytes(PathOf(stray)), "not " + stray);
  }
  EXPECT_TRUE(Rows("a.db").empty());
  EXPECT_TRUE(Rows("m.dbf").empty());
}

TEST_F(StandardTablesTest, ANameTheTableListsCannotHoldIsRefusedBeforeAnythingIsWritten) {
  // A base name of 124 characters plus ".db" is expected to be accepted and to come back whole
  // from the table list.
  std::string longest(124, 'n');
  CreateTable(Db(), longest, "PARADOX", {FieldDesc("X", "ALPHA", 4)});
  TStringList names;
  Session.GetTableNames("DESK", "", true, false, names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], longest + ".db");
  std::vector<DBIFieldDesc> fields{FieldDesc("X", "C", 4)};
  CRTblDesc desc;
  std::memset(&desc, 0, sizeof desc);
  // 200 characters plus ".dbf" exceeds what the lists can hold.
  std::string too_long(200, 'l');
  std::strcpy(desc.szTblName, (too_long + ".dbf").c_str());
  desc.iFldCount = 1;
  desc.pFldDesc = fields.data();
  EXPECT_EQ(DbiCreateTable(Db(), true, &desc), DBIERR_INVALIDNAME);
  // Renaming to a base name of 125 characters is refused as well.
  EXPECT_EQ(DbiRenameTable(Db(), (longest + ".db").c_str(), nullptr, (longest + "x").c_str()),
            DBIERR_INVALIDNAME);
  std::vector<std::string> files;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder_))
    if (e.path().filename() != "zde.cfg") files.push_back(e.path().filename().string());
  // Only the long table remains, so neither refused call wrote a file.
  EXPECT_EQ(files, std::vector<std::string>{longest + ".db"});
}

}  // namespace
