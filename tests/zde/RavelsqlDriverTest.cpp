// The RAVELSQL driver on embedded Firebird database files: creating and opening databases, bad
// files, column types and blobs, table descriptions, isolation levels, cursors that outlive their
// transaction, names that need quoting and the server version property.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/zde/RaisedEngineError.h"
#include "zde/DbiErrors.h"
#include "zde/DriverRegistry.h"
#include "zde/drivers/ravelsql/RavelInternal.h"

// environ is passed to posix_spawnp so the child runs with this process's environment.
extern char** environ;

namespace {

using zde::TConnection;
using zde::TNameValues;
using zde::TRow;
using zde::TValue;

// PathOf places each database file in the test's temporary folder; Params defaults to CREATE, so a
// test's first connection makes the file.
class RavelsqlDriver : public TempFolderTest {
 protected:
  TNameValues Params(const std::string& file, const std::string& mode = "CREATE") {
    TNameValues params;
    params.Set("SERVER NAME", PathOf(file));
    params.Set("OPEN MODE", mode);
    return params;
  }

  // Each call is a new attachment made straight through the driver, with no session or alias.
  std::unique_ptr<TConnection> Connect(const TNameValues& params) {
    return zde::DriverByName("RAVELSQL").Connect(params);
  }

  // Runs a statement and drops any cursor it returns.
  static void Exec(TConnection& c, const std::string& sql) { c.Prepare(sql)->Execute(); }

  // The rows of a query, each bound parameter given as text.
  static std::vector<TRow> Rows(TConnection& c, const std::string& sql) {
    auto statement = c.Prepare(sql);
    auto cursor = statement->Execute();
    std::vector<TRow> rows;
    TRow row;
    while (cursor && cursor->Fetch(row)) rows.push_back(row);
    return rows;
  }
};

TEST_F(RavelsqlDriver, CreateModeMakesADatabaseWithTheGivenPageSizeThatReadWriteOpens) {
  TNameValues params = Params("new.fdb");
  params.Set("PAGE SIZE", "16384");
  {
    // The scope ends this creating connection before the file is opened again in READ/WRITE.
    auto c = Connect(params);
    Exec(*c, "CREATE TABLE t (v INTEGER)");
    Exec(*c, "INSERT INTO t VALUES (7)");
  }
  // Only OPEN MODE changes; the page size read back below comes from the file made in CREATE mode.
  params.Set("OPEN MODE", "READ/WRITE");
  auto c = Connect(params);
  EXPECT_EQ(Rows(*c, "SELECT v FROM t")[0][0].i, 7);
  EXPECT_EQ(Rows(*c, "SELECT MON$PAGE_SIZE FROM MON$DATABASE")[0][0].i, 16384);
  // SQL DIALECT was never given, so 3 is what a new database gets.
  EXPECT_EQ(Rows(*c, "SELECT MON$SQL_DIALECT FROM MON$DATABASE")[0][0].i, 3);
}

TEST_F(RavelsqlDriver, ReadWriteModeDoesNotCreateAMissingDatabase) {
  // READ/WRITE on a missing file fails with DBIERR_FILEOPEN, names the path, quotes the server's
  // I/O error and creates no file.
  auto error = EngineError([&] { Connect(Params("missing.fdb", "READ/WRITE")); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), DBIERR_FILEOPEN);
  EXPECT_NE(std::string(error->what()).find("Cannot open the database " + PathOf("missing.fdb")),
            std::string::npos);
  EXPECT_NE(std::string(error->what()).find("Firebird: I/O error"), std::string::npos)
      << error->what();
  EXPECT_FALSE(std::filesystem::exists(PathOf("missing.fdb")));
}

TEST_F(RavelsqlDriver, InvalidParametersAreRefusedBeforeConnecting) {
  struct TCase {
    const char* name;
    const char* value;
    const char* message;
  };
  // Each case spoils one parameter of otherwise valid CREATE parameters; a CHARACTER SET holding a
  // quote is refused rather than passed on.
  const TCase cases[] = {
      {"SERVER NAME", "", "The RAVELSQL database has no SERVER NAME"},
      {"OPEN MODE", "SOMETIMES",
       "Invalid OPEN MODE \"SOMETIMES\": use READ/WRITE, READ ONLY or CREATE"},
      {"CHARACTER SET", "UTF8'; DROP", "Invalid CHARACTER SET \"UTF8'; DROP\""},
      {"PAGE SIZE", "100", "Parameter PAGE SIZE must be between 4096 and 32768, not \"100\""},
      {"SQL DIALECT", "4", "Parameter SQL DIALECT must be between 1 and 3, not \"4\""},
  };
  for (const TCase& c : cases) {
    TNameValues params = Params("p.fdb");
    params.Set(c.name, c.value);
    auto error = EngineError([&] { Connect(params); });
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->ErrorCode(), DBIERR_INVALIDPARAM) << c.name;
    EXPECT_STREQ(error->what(), c.message);
  }
  // The mode is CREATE, yet no case made p.fdb: every check runs before the file is touched.
  EXPECT_FALSE(std::filesystem::exists(PathOf("p.fdb")));
}

// Bad files: each is refused with the server's own reason, and left as it was.
TEST_F(RavelsqlDriver, FilesThatAreNoUsableDatabaseGiveTheServersMessage) {
  { std::ofstream(PathOf("text.fdb")) << "not a database\n"; }
  { auto c = Connect(Params("newer.fdb")); }
  // The on-disk structure version sits after the page header and the page size; 13 is the
  // structure of a later server.
  {
    // Opened for both input and output, the stream does not truncate, so only the two written
    // bytes change; the scope closes it before any connection.
    std::fstream f(PathOf("newer.fdb"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(18);
    const unsigned char ods13[] = {13, 0x80};
    f.write(reinterpret_cast<const char*>(ods13), 2);
  }
  struct TCase {
    const char* file;
    const char* server_says;
  };
  const TCase cases[] = {
      {"text.fdb", "File size is less than expected"},
      {"newer.fdb", "unsupported on-disk structure"},
  };
  for (const TCase& c : cases) {
    auto size = std::filesystem::file_size(PathOf(c.file));
    // CREATE is tried too: on an existing file that is no usable database it must fail rather than
    // replace the file, as the size compared after both modes shows.
    for (const char* mode : {"READ/WRITE", "CREATE"}) {
      auto error = EngineError([&] { Connect(Params(c.file, mode)); });
      ASSERT_TRUE(error) << c.file;
      EXPECT_EQ(error->ErrorCode(), DBIERR_FILEOPEN) << c.file << ": " << error->what();
      EXPECT_NE(std::string(error->what()).find(c.server_says), std::string::npos) << error->what();
      // The last error entry carries the server's native code, which must be non-zero.
      const TDbiErrorEntry& entry = error->Errors(error->ErrorCount() - 1);
      EXPECT_NE(entry.NativeError, 0);
    }
    EXPECT_EQ(std::filesystem::file_size(PathOf(c.file)), size) << c.file;
  }
}

// Another process that has the file open with its own embedded engine holds it locked.
TEST_F(RavelsqlDriver, ADatabaseLockedByAnotherProcessGivesTheServersMessage) {
  { Connect(Params("locked.fdb")); }
  // to_child feeds the child's standard input and from_child carries its standard output; the file
  // actions close the parent's ends inside the child.
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  std::string path = PathOf("locked.fdb");
  const char* argv[] = {"isql-fb", "-q", "-user", "SYSDBA", path.c_str(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "isql-fb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends so that reads here see end of file once the child exits,
  // instead of blocking.
  close(to_child[0]);
  close(from_child[1]);
  ASSERT_EQ(spawned, 0) << "isql-fb (firebird3.0-utils) is needed for this test";
  // The child has the database open once it answers a query.
  const std::string query = "SELECT 'attached' FROM RDB$DATABASE;\n";
  ASSERT_EQ(write(to_child[1], query.data(), query.size()), static_cast<ssize_t>(query.size()));
  std::string answer;
  char buffer[256];
  // Reads until the word appears; end of file or a read error leaves the loop, so a child that
  // died does not hang the test.
  while (answer.find("attached") == std::string::npos) {
    ssize_t n = read(from_child[0], buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, n);
  }
  EXPECT_NE(answer.find("attached"), std::string::npos) << answer;

  // Attempted while the child still holds the file open.
  auto error = EngineError([&] { Connect(Params("locked.fdb", "READ/WRITE")); });
  // Closing the child's input ends its session; draining its output keeps it from blocking on a
  // full pipe, and waitpid reaps it before the file is opened again.
  close(to_child[1]);
  while (read(from_child[0], buffer, sizeof buffer) > 0) {
  }
  close(from_child[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), DBIERR_FILEOPEN) << error->what();
  EXPECT_NE(std::string(error->what()).find("Database already opened with engine instance"),
            std::string::npos)
      << error->what();
  // With the child gone the same parameters attach.
  auto c = Connect(Params("locked.fdb", "READ/WRITE"));
  EXPECT_TRUE(c->Connected()) << "free again once the other process let go";
}

// The embedded engine checks no password: it trusts the caller and takes the user name given.
TEST_F(RavelsqlDriver, EmbeddedEngineTakesAnyPasswordAndTheGivenUser) {
  { Connect(Params("users.fdb")); }
  TNameValues params = Params("users.fdb", "READ/WRITE");
  params.Set("USER NAME", "clerk");
  params.Set("PASSWORD", "certainly wrong");
  auto c = Connect(params);
  // The given name comes back upper-cased, "clerk" to "CLERK", and the wrong password is not
  // refused.
  EXPECT_EQ(c->UserName(), "CLERK");
}

// An empty result keeps the default lock folder, used when that one is usable or when neither
// folder is given; otherwise the runtime folder's firebird subfolder, or, when that is null or
// empty, home's .cache/zde-firebird-lock.
TEST(RavelsqlLockFolder, IsTheUsersOwnOnlyWhenTheDefaultOneIsClosed) {
  struct TCase {
    bool default_usable;
    const char* runtime_dir;
    const char* home;
    const char* expected;
  };
  const TCase cases[] = {
      {true, "/run/user/1000", "/home/u", ""},
      {false, "/run/user/1000", "/home/u", "/run/user/1000/firebird"},
      {false, "", "/home/u", "/home/u/.cache/zde-firebird-lock"},
      {false, nullptr, "/home/u", "/home/u/.cache/zde-firebird-lock"},
      {false, nullptr, nullptr, ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(zde::ravel::EmbeddedLockFolder(c.default_usable, c.runtime_dir, c.home), c.expected)
        << c.default_usable << " " << (c.runtime_dir ? c.runtime_dir : "(none)");
}

TEST_F(RavelsqlDriver, ReadOnlyModeRefusesChanges) {
  {
    auto c = Connect(Params("ro.fdb"));
    Exec(*c, "CREATE TABLE t (v INTEGER)");
  }
  // READ ONLY still reads the empty table, but the insert is refused with the server's read-only
  // transaction message.
  auto c = Connect(Params("ro.fdb", "READ ONLY"));
  EXPECT_TRUE(Rows(*c, "SELECT v FROM t").empty());
  auto error = EngineError([&] { Exec(*c, "INSERT INTO t VALUES (1)"); });
  ASSERT_TRUE(error);
  EXPECT_NE(std::string(error->what()).find("read-only transaction"), std::string::npos)
      << error->what();
}

TEST_F(RavelsqlDriver, ServerVersionPropertyGivesTheMajorVersion) {
  auto c = Connect(Params("v.fdb"));
  // ENGINE_VERSION is dotted text; stoi reads up to the first dot, so its major number must match
  // the property.
  std::string version = Rows(*c,
                             "SELECT rdb$get_context('SYSTEM', 'ENGINE_VERSION') "
                             "FROM RDB$DATABASE")[0][0]
                            .s;
  // dbSERVERVERSION holds an int16, dbSERVERVERSIONTEXT a string made of "Firebird " and the full
  // version text.
  auto major = c->Property(dbSERVERVERSION);
  ASSERT_TRUE(major);
  EXPECT_EQ(std::get<std::int16_t>(*major), std::stoi(version));
  EXPECT_EQ(std::get<std::int16_t>(*major), 3);
  auto text = c->Property(dbSERVERVERSIONTEXT);
  ASSERT_TRUE(text);
  EXPECT_EQ(std::get<std::string>(*text), "Firebird " + version);
  // An id the connection has no answer for gives an empty optional, not an error.
  EXPECT_FALSE(c->Property(0x04040099));
}

TEST_F(RavelsqlDriver, EveryColumnTypeMapsToAFieldTypeAndRoundTrips) {
  auto c = Connect(Params("types.fdb"));
  Exec(*c,
       "CREATE TABLE types (sm SMALLINT, i INTEGER NOT NULL, bi BIGINT, fl FLOAT, "
       "db DOUBLE PRECISION, nm NUMERIC(18,4), dc DECIMAL(4,1), d DATE, tm TIME, ts TIMESTAMP, "
       "ch CHAR(3), vc VARCHAR(5), bch CHAR(4) CHARACTER SET OCTETS, "
       "bvc VARCHAR(6) CHARACTER SET OCTETS, memo BLOB SUB_TYPE TEXT, bin BLOB, flag BOOLEAN)");
  struct TExpect {
    const char* name;
    TFieldType type;
    int size;
    const char* type_name;
  };
  // In column order: DOUBLE PRECISION also maps to ftFloat, DECIMAL is reported as NUMERIC with
  // its precision as size, and CHARACTER SET OCTETS turns CHAR and VARCHAR into ftBytes and
  // ftVarBytes.
  const TExpect expected[] = {
      {"SM", ftSmallint, 0, "SMALLINT"},
      {"I", ftInteger, 0, "INTEGER"},
      {"BI", ftLargeint, 0, "BIGINT"},
      {"FL", ftFloat, 0, "FLOAT"},
      {"DB", ftFloat, 0, "DOUBLE PRECISION"},
      {"NM", ftBCD, 18, "NUMERIC"},
      {"DC", ftBCD, 4, "NUMERIC"},
      {"D", ftDate, 0, "DATE"},
      {"TM", ftTime, 0, "TIME"},
      {"TS", ftDateTime, 0, "TIMESTAMP"},
      {"CH", ftFixedChar, 3, "CHAR"},
      {"VC", ftString, 5, "VARCHAR"},
      {"BCH", ftBytes, 4, "CHAR"},
      {"BVC", ftVarBytes, 6, "VARCHAR"},
      {"MEMO", ftMemo, 0, "BLOB SUB_TYPE TEXT"},
      {"BIN", ftBlob, 0, "BLOB"},
      {"FLAG", ftBoolean, 0, "BOOLEAN"},
  };
  zde::TTableInfo info = c->DescribeTable("types");
  EXPECT_EQ(info.name, "TYPES");
  EXPECT_EQ(info.table_type, "TABLE");
  ASSERT_EQ(info.columns.size(), std::size(expected));
  for (size_t i = 0; i < info.columns.size(); ++i) {
    EXPECT_EQ(info.columns[i].name, expected[i].name);
    EXPECT_EQ(info.columns[i].type, expected[i].type) << expected[i].name;
    EXPECT_EQ(info.columns[i].size, expected[i].size) << expected[i].name;
    EXPECT_EQ(info.columns[i].type_name, expected[i].type_name) << expected[i].name;
    // Only column 1, I, is NOT NULL.
    EXPECT_EQ(info.columns[i].required, i == 1) << expected[i].name;
  }
  // NM is NUMERIC(18,4), hence scale 4.
  EXPECT_EQ(info.columns[5].scale, 4);

  std::string long_binary;
  // 100000 bytes cycling through 0 to 250, zero bytes included, so the binary blob must round-trip
  // every such byte.
  for (int i = 0; i < 100000; ++i) long_binary += static_cast<char>(i % 251);
  // 70000 'x' characters followed by multi-byte UTF-8 characters, longer than 65535 bytes.
  std::string long_text(70000, 'x');
  long_text += "ünïcode";
  auto insert = c->Prepare(
      "INSERT INTO types VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?)");
  ASSERT_EQ(insert->ParamCount(), 17);
  const TValue values[] = {
      TValue::Int(-7),
      TValue::Int(123456),
      TValue::Int(9000000000LL),
      TValue::Float(1.5),
      TValue::Float(-2.25),
      TValue::Float(12345678.1234),
      TValue::Text("-123.4"),
      TValue::DateTime(45351),     // 2024-02-29
      TValue::DateTime(0.5),       // 12:00
      TValue::DateTime(45351.75),  // 2024-02-29 18:00
      TValue::Text("äb"),
      TValue::Text("héllo"),
      TValue::Bytes(std::string("\0\1\2\3", 4)),
      TValue::Bytes(std::string("\xff\0z", 3)),
      TValue::Text(long_text),
      TValue::Bytes(long_binary),
      TValue::Int(1),
  };
  const TFieldType hints[] = {ftSmallint, ftInteger,  ftLargeint, ftFloat,    ftFloat,     ftBCD,
                              ftBCD,      ftDate,     ftTime,     ftDateTime, ftFixedChar, ftString,
                              ftBytes,    ftVarBytes, ftMemo,     ftBlob,     ftBoolean};
  // Parameter numbers start at 1; each value is bound with its column's field type, so Int(1) goes
  // to the BOOLEAN column and Text("-123.4") to DECIMAL(4,1).
  for (int i = 0; i < 17; ++i) insert->Bind(i + 1, values[i], hints[i]);
  // An INSERT has no result set, so Execute returns no cursor.
  EXPECT_EQ(insert->Execute(), nullptr);
  EXPECT_EQ(insert->RowsAffected(), 1);

  auto select = c->Prepare("SELECT * FROM types");
  std::vector<zde::TColumn> columns = select->DescribeResult();
  ASSERT_EQ(columns.size(), 17u);
  EXPECT_EQ(columns[0].base_table, "TYPES");
  EXPECT_EQ(columns[0].base_column, "SM");
  auto cursor = select->Execute();
  ASSERT_TRUE(cursor);
  TRow row;
  ASSERT_TRUE(cursor->Fetch(row));
  EXPECT_EQ(row[0].i, -7);
  EXPECT_EQ(row[1].i, 123456);
  EXPECT_EQ(row[2].i, 9000000000LL);
  EXPECT_DOUBLE_EQ(row[3].f, 1.5);
  EXPECT_DOUBLE_EQ(row[4].f, -2.25);
  // NUMERIC values come back as text with the column's scale, e.g. 12345678.1234.
  EXPECT_EQ(row[5].s, "12345678.1234");
  EXPECT_EQ(row[6].s, "-123.4");
  EXPECT_EQ(row[7].kind, zde::TValueKind::kDateTime);
  // Dates, times and timestamps come back as kDateTime numbers: whole days for the date part, a
  // fraction of a day for the time, 0.5 being midday.
  EXPECT_DOUBLE_EQ(row[7].f, 45351);
  EXPECT_DOUBLE_EQ(row[8].f, 0.5);
  EXPECT_DOUBLE_EQ(row[9].f, 45351.75);
  EXPECT_EQ(row[10].s, "äb ") << "a CHAR keeps its padding to its length in characters";
  EXPECT_EQ(row[11].s, "héllo");
  EXPECT_EQ(row[12].kind, zde::TValueKind::kBytes);
  EXPECT_EQ(row[12].s, std::string("\0\1\2\3", 4));
  EXPECT_EQ(row[13].s, std::string("\xff\0z", 3));
  EXPECT_EQ(row[14].kind, zde::TValueKind::kText);
  EXPECT_EQ(row[14].s, long_text);
  EXPECT_EQ(row[15].kind, zde::TValueKind::kBytes);
  EXPECT_EQ(row[15].s, long_binary);
  EXPECT_EQ(row[16].i, 1);
  // The table holds just the one inserted row.
  EXPECT_FALSE(cursor->Fetch(row));
}

TEST_F(RavelsqlDriver, TableDescriptionsGiveKeysIndexesAndIdentityColumns) {
  auto c = Connect(Params("desc.fdb"));
  Exec(*c,
       "CREATE TABLE orders (id INTEGER GENERATED BY DEFAULT AS IDENTITY, code VARCHAR(10) NOT "
       "NULL, placed DATE, CONSTRAINT orders_pk PRIMARY KEY (id))");
  Exec(*c, "CREATE UNIQUE INDEX orders_code ON orders (code)");
  Exec(*c, "CREATE DESCENDING INDEX orders_placed ON orders (placed, code)");
  // An expression index has no fields to list: it is left out.
  Exec(*c, "CREATE INDEX orders_upper ON orders COMPUTED BY (UPPER(code))");
  Exec(*c, "CREATE VIEW recent AS SELECT id, placed FROM orders");
  // The unquoted "Orders" is looked up as ORDERS.
  zde::TTableInfo info = c->DescribeTable("Orders");
  EXPECT_EQ(info.name, "ORDERS");
  ASSERT_EQ(info.columns.size(), 3u);
  // An identity column is described as ftAutoInc.
  EXPECT_EQ(info.columns[0].type, ftAutoInc);
  EXPECT_TRUE(info.columns[1].required);
  // Three indexes, not four, since the COMPUTED BY one is left out; the primary key comes first,
  // then ORDERS_CODE, then ORDERS_PLACED.
  ASSERT_EQ(info.indexes.size(), 3u);
  EXPECT_EQ(info.indexes[0].name, "ORDERS_PK");
  EXPECT_TRUE(info.indexes[0].primary);
  EXPECT_EQ(info.indexes[0].fields, std::vector<std::string>{"ID"});
  EXPECT_EQ(info.indexes[1].name, "ORDERS_CODE");
  EXPECT_TRUE(info.indexes[1].unique);
  EXPECT_FALSE(info.indexes[1].primary);
  EXPECT_EQ(info.indexes[2].name, "ORDERS_PLACED");
  EXPECT_EQ(info.indexes[2].fields, (std::vector<std::string>{"PLACED", "CODE"}));
  // descending holds one flag per index field, true for both fields of a DESCENDING index.
  EXPECT_EQ(info.indexes[2].descending, (std::vector<bool>{true, true}));
  EXPECT_FALSE(info.indexes[2].unique);
  zde::TTableInfo view = c->DescribeTable("recent");
  EXPECT_EQ(view.table_type, "VIEW");
  EXPECT_EQ(view.columns.size(), 2u);
  EXPECT_TRUE(view.indexes.empty());
  EXPECT_EQ(c->RowIdColumn(), "RDB$DB_KEY");
  // TableNames(true) includes system tables; TableNames(false) lists only user tables and views.
  auto system = c->TableNames(true);
  EXPECT_NE(std::find(system.begin(), system.end(), "RDB$RELATIONS"), system.end());
  EXPECT_EQ(c->TableNames(false), (std::vector<std::string>{"ORDERS", "RECENT"}));
  auto error = EngineError([&] { c->DescribeTable("nowhere"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), DBIERR_TABLENOTFOUND);
}

// Quoted names keep their case and their quotes; the exact spelling wins over the upper-case one.
TEST_F(RavelsqlDriver, NamesWithQuotesAndMixedCaseRoundTrip) {
  auto c = Connect(Params("names.fdb"));
  const std::string odd = "Mixed \"q\" Name";
  // QuoteName wraps a name in quotes and doubles each inner quote, as the check below shows for
  // Mixed "q" Name.
  Exec(*c, "CREATE TABLE " + c->QuoteName(odd) + " (" + c->QuoteName("Col a") + " INTEGER)");
  // Quoted people keeps its lower case, so it and the unquoted PEOPLE are two tables.
  Exec(*c, "CREATE TABLE \"people\" (lower_one INTEGER)");
  Exec(*c, "CREATE TABLE people (upper_one INTEGER, other INTEGER)");
  EXPECT_EQ(c->QuoteName(odd), "\"Mixed \"\"q\"\" Name\"");
  auto names = c->TableNames(false);
  // Names are listed in their exact stored spelling, without quotes even when they hold spaces or
  // quotes.
  EXPECT_EQ(names, (std::vector<std::string>{"Mixed \"q\" Name", "PEOPLE", "people"}));
  zde::TTableInfo info = c->DescribeTable(names[0]);
  EXPECT_EQ(info.name, odd);
  EXPECT_EQ(info.columns.at(0).name, "Col a");
  // "people" matches the lower-case table exactly, 1 column; "People" matches none exactly and
  // falls to its upper-case form PEOPLE, 2 columns.
  EXPECT_EQ(c->DescribeTable("people").columns.size(), 1u);
  EXPECT_EQ(c->DescribeTable("People").columns.size(), 2u);
  Exec(*c, "INSERT INTO " + c->QuoteName(info.name) + " VALUES (5)");
  EXPECT_EQ(Rows(*c, "SELECT " + c->QuoteName("Col a") + " FROM " + c->QuoteName(odd))[0][0].i, 5);

  // A name with a dot is listed, described and named as a result's table in its quoted form.
  Exec(*c, "CREATE TABLE \"a.b\" (v INTEGER)");
  names = c->TableNames(false);
  // The dotted name is listed with its quotes, so it cannot be read as table b of a.
  EXPECT_NE(std::find(names.begin(), names.end(), "\"a.b\""), names.end());
  info = c->DescribeTable("\"a.b\"");
  EXPECT_EQ(info.name, "\"a.b\"");
  Exec(*c, "INSERT INTO " + c->QuoteName(info.name) + " VALUES (6)");
  auto select = c->Prepare("SELECT v FROM \"a.b\"");
  // A result's base table keeps the quoted form as well.
  EXPECT_EQ(select->DescribeResult().at(0).base_table, "\"a.b\"");
}

TEST_F(RavelsqlDriver, IsolationLevelsDecideWhatOtherConnectionsCommitsShow) {
  auto writer = Connect(Params("iso.fdb"));
  Exec(*writer, "CREATE TABLE t (v INTEGER)");
  auto reader = Connect(Params("iso.fdb", "READ/WRITE"));
  struct TCase {
    zde::TIsolation isolation;
    bool sees_later_commit;
  };
  // kDirtyRead and kReadCommitted see a commit made while their transaction runs; kRepeatableRead
  // keeps its snapshot.
  const TCase cases[] = {{zde::TIsolation::kDirtyRead, true},
                         {zde::TIsolation::kReadCommitted, true},
                         {zde::TIsolation::kRepeatableRead, false}};
  int committed = 0;
  for (const TCase& c : cases) {
    // The reader's transaction begins before the writer's insert, which the reader's count can see
    // only once committed.
    reader->StartTransaction(c.isolation);
    EXPECT_TRUE(reader->InTransaction());
    EXPECT_EQ(Rows(*reader, "SELECT count(*) FROM t")[0][0].i, committed);
    Exec(*writer, "INSERT INTO t VALUES (1)");
    ++committed;
    EXPECT_EQ(Rows(*reader, "SELECT count(*) FROM t")[0][0].i,
              c.sees_later_commit ? committed : committed - 1);
    // Each commit ends the case's transaction, so the next case's first count sees every earlier
    // insert.
    reader->Commit();
  }
  EXPECT_FALSE(reader->InTransaction());
}

// An attachment ended by another one (a row of MON$ATTACHMENTS deleted) has lost its link to the
// database: its next call fails with DBIERR_CONNECTIONLOST and the connection is no longer
// Connected; the other attachment goes on.
TEST_F(RavelsqlDriver, AnAttachmentShutDownByAnotherReportsItsConnectionLost) {
  auto victim = Connect(Params("lost.fdb"));
  Exec(*victim, "CREATE TABLE t (v INTEGER)");
  auto other = Connect(Params("lost.fdb", "READ/WRITE"));
  // CURRENT_CONNECTION is the victim's attachment id, the key of its MON$ATTACHMENTS row.
  const std::int64_t id = Rows(*victim, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE")[0][0].i;
  EXPECT_TRUE(victim->Connected());
  // Deleting that row from the other attachment ends the victim's attachment.
  Exec(*other, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(id));
  auto error = EngineError([&] { Rows(*victim, "SELECT count(*) FROM t"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), DBIERR_CONNECTIONLOST) << error->what();
  EXPECT_FALSE(victim->Connected());
  EXPECT_TRUE(other->Connected());
  // The other attachment still reads the table, still empty.
  EXPECT_EQ(Rows(*other, "SELECT count(*) FROM t")[0][0].i, 0);
}

TEST_F(RavelsqlDriver, CursorKeepsItsRowsWhenItsTransactionEnds) {
  auto c = Connect(Params("keep.fdb"));
  Exec(*c, "CREATE TABLE t (v INTEGER)");
  // All 50 inserts share one explicit transaction.
  c->StartTransaction(zde::TIsolation::kReadCommitted);
  auto insert = c->Prepare("INSERT INTO t VALUES (?)");
  for (int i = 1; i <= 50; ++i) {
    insert->Bind(1, TValue::Int(i), ftInteger);
    insert->Execute();
  }
  auto select = c->Prepare("SELECT v FROM t ORDER BY v");
  auto cursor = select->Execute();
  TRow row;
  ASSERT_TRUE(cursor->Fetch(row));
  EXPECT_EQ(row[0].i, 1);
  // The commit ends the transaction the cursor was opened in after only its first row was fetched.
  c->Commit();
  int expected = 2;
  while (cursor->Fetch(row)) EXPECT_EQ(row[0].i, expected++);
  EXPECT_EQ(expected, 51);
  // The commit kept all 50 inserted rows.
  EXPECT_EQ(Rows(*c, "SELECT count(*) FROM t")[0][0].i, 50);
}

TEST_F(RavelsqlDriver, SingletonResultsGiveTheirRowAndChangesThatMetNoRowGiveNone) {
  auto c = Connect(Params("ret.fdb"));
  Exec(*c, "CREATE TABLE t (id INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, v INTEGER)");
  Exec(*c, "CREATE PROCEDURE twice (x INTEGER) RETURNS (y INTEGER) AS BEGIN y = x * 2; END");
  struct TCase {
    const char* sql;
    std::vector<std::int64_t> returned;  // the first value of each row returned
  };
  // The identity starts at 1, so the first insert returns id 1; RETURNING that matches no row
  // gives no row, and EXECUTE PROCEDURE gives its outputs as one row, 21 × 2 = 42.
  const TCase cases[] = {
      {"INSERT INTO t (v) VALUES (10) RETURNING id", {1}},
      {"UPDATE t SET v = 11 WHERE id = 1 RETURNING id", {1}},
      {"UPDATE t SET v = 12 WHERE id = 99 RETURNING id", {}},
      {"DELETE FROM t WHERE id = 99 RETURNING id", {}},
      {"DELETE FROM t WHERE id = 1 RETURNING id", {1}},
      {"EXECUTE PROCEDURE twice(21)", {42}},
  };
  for (const TCase& tc : cases) {
    std::vector<std::int64_t> ids;
    // at(0) throws if a returned row has no columns.
    for (const TRow& row : Rows(*c, tc.sql)) ids.push_back(row.at(0).i);
    EXPECT_EQ(ids, tc.returned) << tc.sql;
  }
}

TEST_F(RavelsqlDriver, TransactionStatementsAreLeftToTheEngine) {
  auto c = Connect(Params("tx.fdb"));
  // Transaction control goes through StartTransaction and Commit; the SQL forms are refused at
  // Prepare with DBIERR_NOTSUPPORTED.
  for (const char* sql : {"COMMIT", "ROLLBACK", "SET TRANSACTION"}) {
    auto error = EngineError([&] { c->Prepare(sql); });
    ASSERT_TRUE(error) << sql;
    EXPECT_EQ(error->ErrorCode(), DBIERR_NOTSUPPORTED) << sql;
  }
}

TEST_F(RavelsqlDriver, ServerErrorsCarryTheFirebirdCodeAndSqlState) {
  auto c = Connect(Params("err.fdb"));
  Exec(*c, "CREATE TABLE t (v INTEGER NOT NULL, CONSTRAINT t_pos CHECK (v > 0))");
  struct TCase {
    const char* sql;
    DBIResult code;
    const char* state;
  };
  // NULL into the NOT NULL column and -1 against check t_pos share SQLSTATE 23000 yet map to
  // different codes; a missing table gives 42S02.
  const TCase cases[] = {
      {"INSERT INTO t VALUES (NULL)", DBIERR_REQUIRED, "23000"},
      {"INSERT INTO t VALUES (-1)", DBIERR_CONSTRAINT, "23000"},
      {"SELECT * FROM nowhere", DBIERR_TABLENOTFOUND, "42S02"},
  };
  for (const TCase& tc : cases) {
    auto error = EngineError([&] { Exec(*c, tc.sql); });
    ASSERT_TRUE(error) << tc.sql;
    EXPECT_EQ(error->ErrorCode(), tc.code) << tc.sql << ": " << error->what();
    const TDbiErrorEntry& entry = error->Errors(error->ErrorCount() - 1);
    EXPECT_NE(entry.NativeError, 0);
    EXPECT_EQ(entry.ServerState, tc.state) << tc.sql;
    // rfind from position 0 checks that the message starts with "Firebird: ".
    EXPECT_EQ(std::string(error->what()).rfind("Firebird: ", 0), 0u) << error->what();
  }
}

}  // namespace
