// The engine's metadata lists: read through a dataset as the explorer reads them, over the
// SQLite and PostgreSQL catalogs, and the driver-type lists, the alias list and the language
// drivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "tests/zde/Backends.h"
#include "tests/zde/ListDataSet.h"
#include "tests/zde/RaisedEngineError.h"
#include "zde/Dbi.h"
#include "zde/DbiLists.h"
#include "zde/EngineObjects.h"
#include "zde/data/Database.h"
#include "zde/data/Session.h"

namespace {

// The backends whose drivers answer the lists, with what their catalogs say of the schema below.
struct TListBackend {
  TBackend backend;              // where the database lives
  int varchar_physical;          // physical type code of VARCHAR(30)
  bool table_checks_by_column;   // a one-column table constraint is reported on its column
  bool has_procedures;           // the test makes procedures there and reads them
  const char* descending_index;  // makes emp_dept on (dept_id, id), dept_id descending
  bool all_descending;           // the server's descending indexes are descending as a whole
};

// Builds one entry per backend of Backends() whose driver is SQLITE, POSTGRESQL or RAVELSQL; any
// other driver gets no entry and so no test instance. The first two make emp_dept with only
// dept_id descending, while the third makes an index that is descending as a whole.
std::vector<TListBackend> ListBackends() {
  std::vector<TListBackend> list;
  for (const TBackend& b : Backends()) {
    const char* per_field = "CREATE INDEX emp_dept ON emp (dept_id DESC, id)";
    if (b.driver == "SQLITE") list.push_back({b, 3, false, false, per_field, false});
    if (b.driver == "POSTGRESQL") list.push_back({b, 1043, true, true, per_field, false});
    // Firebird keeps names written without quotes in upper case; 448 is SQL_VARYING.
    if (b.driver == "RAVELSQL")
      list.push_back(
          {b, 448, true, false, "CREATE DESCENDING INDEX emp_dept ON emp (dept_id, id)", true});
  }
  return list;
}

// Lets googletest print a parameter as its driver name.
void PrintTo(const TListBackend& b, std::ostream* out) {
  *out << b.backend.driver;
}

// Reads one field of every row from the first row to the end. The dataset is left at Eof, so a
// caller must move before it reads a current row again.
std::vector<std::string> Column(TDataSet& ds, const char* field) {
  std::vector<std::string> values;
  for (ds.First(); !ds.Eof(); ds.Next()) values.push_back(ds.FieldByName(field)->AsString());
  return values;
}

// Moves to the row whose field holds value; fails the test when there is none.
bool Locate(TDataSet& ds, const char* field, const std::string& value) {
  for (ds.First(); !ds.Eof(); ds.Next())
    if (ds.FieldByName(field)->AsString() == value) return true;
  ADD_FAILURE() << "no row with " << field << " = " << value;
  return false;
}

// The current row's raw record.
template <class Record>
Record RecordOf(TListDataSet& ds) {
  // Rebuilds the raw record of the current row from each field's cell in field order, packed with
  // the cursor's own column list and then copied into Record. A size mismatch fails the test, and
  // the copy takes at most the smaller size so it stays within both the bytes and the record.
  zde::TRow row;
  for (int i = 0; i < ds.FieldCount(); ++i) row.push_back(ds.Fields()[i]->Cell());
  std::string bytes =
      zde::PackListRecord(static_cast<zde::TDbiCursor*>(ds.Handle())->Columns(), row);
  Record record;
  EXPECT_EQ(bytes.size(), sizeof record);
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  return record;
}

class Lists : public testing::TestWithParam<TListBackend> {
 protected:
  // Each test works in session mode, with a config file of its own name in the temp folder.
  void SetUp() override {
    Session.SetConfigFile(testing::TempDir() + "/zde-lists-unused.cfg");
    Session.SetConfigMode({cmSession});
    // The static counter gives every test its own alias (LISTS1, LISTS2 and so on), so a new alias
    // never takes the name of an earlier test's alias.
    static int counter = 0;
    alias_ = "LISTS" + std::to_string(++counter);
    zde::TNameValues params = GetParam().backend.fresh_database();
    // fresh_database reports its problems as test failures, and setup stops here instead of
    // opening an alias without a database.
    ASSERT_FALSE(HasFailure());
    db_ = OpenTestAlias(alias_, GetParam().backend.driver, params);
    // Creates the schema that every test reads. dept has a NOT NULL column with a default and a
    // named table check. emp has a foreign key to dept that cascades deletes, plus a column check.
    // Last come the backend's emp_dept index and a view over emp.
    db_->Execute(
        "CREATE TABLE dept (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(30) DEFAULT 'none' "
        "NOT NULL, CONSTRAINT dept_name_len CHECK (name <> ''))");
    db_->Execute(
        "CREATE TABLE emp (id INTEGER NOT NULL PRIMARY KEY, dept_id INTEGER REFERENCES "
        "dept (id) ON DELETE CASCADE, salary INTEGER CHECK (salary >= 0))");
    db_->Execute(GetParam().descending_index);
    db_->Execute("CREATE VIEW emp_view AS SELECT id FROM emp");
  }

  void TearDown() override { DropTestAlias(db_, alias_); }

  // Each list dataset opens on this test's alias and runs open when it creates its cursor.
  std::unique_ptr<TListDataSet> List(TListDataSet::TOpen open) {
    return std::make_unique<TListDataSet>(alias_, std::move(open));
  }

  const std::string& Driver() const { return GetParam().backend.driver; }
  // A name written without quotes as the server keeps it.
  std::string Stored(const std::string& name) const { return GetParam().backend.stored_name(name); }
  // Maps each name to the spelling the server stores, for example emp to EMP on a server that
  // keeps unquoted names in upper case.
  std::vector<std::string> StoredAll(std::vector<std::string> names) const {
    for (std::string& name : names) name = Stored(name);
    return names;
  }

  std::string alias_;
  TDatabase* db_ = nullptr;
};

// An argument of -1 gives extended information, which adds the OWNER field, and 0 leaves it out.
// The system flag 1 lists system tables, and every tested catalog has more than three of them. For
// server tables FILENAME equals NAME and EXTENSION is empty.
TEST_P(Lists, TableListShowsTablesAndViewsAndHonoursTheWildcard) {
  auto all = List([](hDBIDb db, hDBICur* c) { return DbiOpenTableList(db, -1, 0, "", c); });
  all->Open();
  EXPECT_EQ(Column(*all, "NAME"), StoredAll({"dept", "emp", "emp_view"}));
  EXPECT_EQ(Column(*all, "TYPE"), (std::vector<std::string>{"TABLE", "TABLE", "VIEW"}));
  EXPECT_EQ(Column(*all, "FILENAME"), Column(*all, "NAME"));
  EXPECT_EQ(Column(*all, "EXTENSION"), (std::vector<std::string>{"", "", ""}));
  ASSERT_TRUE(Locate(*all, "NAME", Stored("emp_view")));
  EXPECT_TRUE(all->FieldByName("VIEW")->AsBoolean());
  EXPECT_NE(all->FindField("OWNER"), nullptr) << "extended information";

  // E* matches names that start with e in either case, so emp and emp_view pass and dept does not.
  auto some = List([](hDBIDb db, hDBICur* c) { return DbiOpenTableList(db, 0, 0, "E*", c); });
  some->Open();
  EXPECT_EQ(Column(*some, "NAME"), StoredAll({"emp", "emp_view"}));
  EXPECT_EQ(some->FindField("OWNER"), nullptr) << "no extended information";

  auto system = List([](hDBIDb db, hDBICur* c) { return DbiOpenTableList(db, 0, 1, "", c); });
  system->Open();
  EXPECT_GT(system->RecordCount(), 3);
}

// With 0 the field list gives logical types. name is field 2, an ftString of 30 units, and it is
// required because of its NOT NULL.
TEST_P(Lists, FieldListGivesLogicalOrPhysicalTypes) {
  auto logical = List([](hDBIDb db, hDBICur* c) { return DbiOpenFieldList(db, "dept", "", 0, c); });
  logical->Open();
  EXPECT_EQ(Column(*logical, "NAME"), StoredAll({"id", "name"}));
  ASSERT_TRUE(Locate(*logical, "NAME", Stored("name")));
  EXPECT_EQ(logical->FieldByName("FIELDNUM")->AsInteger(), 2);
  EXPECT_EQ(logical->FieldByName("TYPE")->AsInteger(), ftString);
  EXPECT_EQ(logical->FieldByName("UNITS1")->AsInteger(), 30);
  EXPECT_TRUE(logical->FieldByName("REQUIRED")->AsBoolean());
  // The raw DBIFieldDesc holds the same values as the dataset fields. The unary plus prints small
  // integer members as numbers rather than as characters.
  DBIFieldDesc desc = RecordOf<DBIFieldDesc>(*logical);
  EXPECT_EQ(+desc.iFldNum, 2);
  EXPECT_EQ(desc.szName, Stored("name"));
  EXPECT_EQ(+desc.iUnits1, 30);
  EXPECT_EQ(+desc.bRequired, DbiTrue);

  // A table file of an empty extension, FILENAME "." EXTENSION, names the same table.
  auto physical =
      List([](hDBIDb db, hDBICur* c) { return DbiOpenFieldList(db, "dept.", "", -1, c); });
  // -1 asks for physical types, so TYPE is the server's own code for VARCHAR(30), which each
  // backend supplies in varchar_physical.
  physical->Open();
  ASSERT_TRUE(Locate(*physical, "NAME", Stored("name")));
  EXPECT_EQ(physical->FieldByName("TYPE")->AsInteger(), GetParam().varchar_physical);
}

TEST_P(Lists, IndexListGivesKeyFieldsAndDescendingFlagsInTheRawRecord) {
  // The primary key comes first. emp_dept is found by name because the server may add an index for
  // the foreign key as well.
  auto indexes = List([](hDBIDb db, hDBICur* c) { return DbiOpenIndexList(db, "emp", "", c); });
  indexes->Open();
  ASSERT_GE(indexes->RecordCount(), 2) << "the primary key, emp_dept and any of the foreign key";
  indexes->First();
  EXPECT_TRUE(indexes->FieldByName("PRIMARY")->AsBoolean());
  ASSERT_TRUE(Locate(*indexes, "NAME", Stored("emp_dept")));
  EXPECT_FALSE(indexes->FieldByName("PRIMARY")->AsBoolean());
  EXPECT_FALSE(indexes->FieldByName("UNIQUE")->AsBoolean());
  EXPECT_EQ(indexes->FieldByName("KEYCOUNT")->AsInteger(), 2);
  // Key fields are 1-based field numbers of emp in key order: dept_id (2), then id (1), with 0
  // after the last key field. Where the index marks its fields one by one, only the first flag is
  // set. Where the whole index is descending, both flags and bDescending are set.
  DBIIndexDesc desc = RecordOf<DBIIndexDesc>(*indexes);
  EXPECT_EQ(+desc.iFldsInKey, 2);
  EXPECT_EQ(+desc.aiKeyFld[0], 2) << "dept_id";
  EXPECT_EQ(+desc.aiKeyFld[1], 1) << "id";
  EXPECT_EQ(+desc.aiKeyFld[2], 0);
  EXPECT_EQ(+desc.abDescending[0], 1);
  EXPECT_EQ(+desc.abDescending[1], GetParam().all_descending ? 1 : 0);
  EXPECT_EQ(+desc.bDescending, GetParam().all_descending ? DbiTrue : DbiFalse);
  EXPECT_EQ(desc.szFileName, Stored("emp"));
}

// The row for field 2 of dept carries its NOT NULL and DEFAULT 'none'. The check dept_name_len is
// a separate row, on field 2 where the catalog ties a one-column check to its column and on field
// 0 otherwise.
TEST_P(Lists, ValidityChecksGiveRequiredColumnsDefaultsAndCheckConstraints) {
  auto dept = List([](hDBIDb db, hDBICur* c) { return DbiOpenVchkList(db, "dept", "", c); });
  dept->Open();
  ASSERT_TRUE(Locate(*dept, "FIELDNUM", "2"));
  EXPECT_TRUE(dept->FieldByName("REQUIRED")->AsBoolean());
  EXPECT_TRUE(dept->FieldByName("HASDEFAULT")->AsBoolean());
  EXPECT_NE(dept->FieldByName("DEFAULT")->AsString().find("'none'"), std::string::npos);
  ASSERT_TRUE(Locate(*dept, "NAME", Stored("dept_name_len")));
  EXPECT_NE(dept->FieldByName("CHECK")->AsString().find("<>"), std::string::npos);
  EXPECT_EQ(dept->FieldByName("FIELDNUM")->AsInteger(), GetParam().table_checks_by_column ? 2 : 0);

  // The check on salary is found by its text, since the statement never gave it a name, and every
  // row with that text must be on field 3.
  auto emp = List([](hDBIDb db, hDBICur* c) { return DbiOpenVchkList(db, "emp", "", c); });
  emp->Open();
  bool found = false;
  for (emp->First(); !emp->Eof(); emp->Next())
    if (emp->FieldByName("CHECK")->AsString().find(">= 0") != std::string::npos) {
      found = true;
      EXPECT_EQ(emp->FieldByName("FIELDNUM")->AsInteger(), 3) << "the check of column salary";
    }
  EXPECT_TRUE(found);
}

// On emp the single foreign key shows as the dependent end (eType 1), with cascading delete, field
// 2 of emp against field 1 of dept.
TEST_P(Lists, ReferentialIntegrityListShowsBothEndsOfAForeignKey) {
  auto emp = List([](hDBIDb db, hDBICur* c) { return DbiOpenRintList(db, "emp", "", c); });
  emp->Open();
  ASSERT_EQ(emp->RecordCount(), 1);
  emp->First();
  EXPECT_EQ(emp->FieldByName("OTHERTABLE")->AsString(), Stored("dept"));
  DBIRintDesc dependent = RecordOf<DBIRintDesc>(*emp);
  EXPECT_EQ(+dependent.eType, 1);
  EXPECT_EQ(+dependent.eDelOp, 1) << "cascade";
  EXPECT_EQ(+dependent.iFldCount, 1);
  EXPECT_EQ(+dependent.aiThisTabFld[0], 2) << "emp.dept_id";
  EXPECT_EQ(+dependent.aiOthTabFld[0], 1) << "dept.id";

  // On dept the same key shows as the master end (eType 2), with the field numbers swapped and the
  // same constraint name.
  auto dept = List([](hDBIDb db, hDBICur* c) { return DbiOpenRintList(db, "dept", "", c); });
  dept->Open();
  ASSERT_EQ(dept->RecordCount(), 1);
  dept->First();
  EXPECT_EQ(dept->FieldByName("OTHERTABLE")->AsString(), Stored("emp"));
  DBIRintDesc master = RecordOf<DBIRintDesc>(*dept);
  EXPECT_EQ(+master.eType, 2);
  EXPECT_EQ(+master.aiThisTabFld[0], 1) << "dept.id";
  EXPECT_EQ(+master.aiOthTabFld[0], 2) << "emp.dept_id";
  EXPECT_STREQ(master.szRintName, dependent.szRintName);
}

// Only PostgreSQL is expected to report rights, and the owner's row must include read; on the
// other backends the list only has to open. No backend here has table families, so that list is
// empty.
TEST_P(Lists, SecurityAndFamilyListsOpenForEveryTable) {
  auto security =
      List([](hDBIDb db, hDBICur* c) { return DbiOpenSecurityList(db, "dept", "", c); });
  security->Open();
  if (Driver() == "POSTGRESQL") {
    ASSERT_GE(security->RecordCount(), 1) << "the owner's rights";
    security->First();
    EXPECT_EQ(security->FieldByName("TABLERIGHTS")->AsInteger() & zde::kRightRead, zde::kRightRead);
  }
  auto family = List([](hDBIDb db, hDBICur* c) { return DbiOpenFamilyList(db, "dept", "", c); });
  family->Open();
  EXPECT_EQ(family->RecordCount(), 0);
}

// Each of the five list calls, given an unknown or an empty table name, makes Open raise
// DBIERR_TABLENOTFOUND and leaves the dataset inactive instead of open and empty.
TEST_P(Lists, UnknownTableIsAnEngineErrorAndTheListStaysClosed) {
  using TListCall = DBIResult (*)(hDBIDb, const char*, const char*, hDBICur*);
  for (TListCall call : {&DbiOpenIndexList, &DbiOpenVchkList, &DbiOpenRintList,
                         &DbiOpenSecurityList, &DbiOpenFamilyList}) {
    // An empty name is a name like any other: of no table.
    for (const char* table : {"no_such_table", ""}) {
      auto list = List([call, table](hDBIDb db, hDBICur* c) { return call(db, table, "", c); });
      auto error = EngineError([&] { list->Open(); });
      ASSERT_TRUE(error);
      EXPECT_EQ(error->ErrorCode(), DBIERR_TABLENOTFOUND) << "\"" << table << "\"";
      EXPECT_FALSE(list->Active());
    }
  }
}

// Without procedures the list is empty, and asking for the parameters of any name gives
// DBIERR_OBJNOTFOUND. Otherwise two overloads of raise_pay and a procedure move_emp are created.
TEST_P(Lists, ProceduresAndTheirParameters) {
  if (!GetParam().has_procedures) {
    auto none = List([](hDBIDb db, hDBICur* c) { return DbiOpenSPList(db, -1, 0, "", c); });
    none->Open();
    EXPECT_EQ(none->RecordCount(), 0);
    auto params =
        List([](hDBIDb db, hDBICur* c) { return DbiOpenSPParamList(db, "nothing", 0, 0, c); });
    auto error = EngineError([&] { params->Open(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), DBIERR_OBJNOTFOUND);
    return;
  }
  db_->Execute(
      "CREATE FUNCTION raise_pay(who integer, by_percent numeric) RETURNS integer "
      "LANGUAGE sql AS 'SELECT 1'");
  db_->Execute("CREATE FUNCTION raise_pay(who integer) RETURNS integer LANGUAGE sql AS 'SELECT 2'");
  db_->Execute(
      "CREATE PROCEDURE move_emp(who integer, INOUT dept integer) LANGUAGE sql AS 'SELECT 1'");
  auto procs = List([](hDBIDb db, hDBICur* c) { return DbiOpenSPList(db, -1, 0, "", c); });
  procs->Open();
  // Rows come in name order. The procedure has overload 0, the two functions have overloads 1 and
  // 2, and FUNCTION tells the kinds apart.
  EXPECT_EQ(Column(*procs, "PROCEDURE"),
            (std::vector<std::string>{"move_emp", "raise_pay", "raise_pay"}));
  EXPECT_EQ(Column(*procs, "OVERLOAD"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(Column(*procs, "FUNCTION"), (std::vector<std::string>{"False", "True", "True"}));

  // Overload 1 is the two-argument raise_pay. Its result comes first as RESULT with direction 3,
  // then the inputs with direction 0 in declared order. who has iParamNum 2, so RESULT counts as
  // parameter 1.
  auto first =
      List([](hDBIDb db, hDBICur* c) { return DbiOpenSPParamList(db, "raise_pay", 0, 1, c); });
  first->Open();
  EXPECT_EQ(Column(*first, "NAME"), (std::vector<std::string>{"RESULT", "who", "by_percent"}));
  EXPECT_EQ(Column(*first, "DIRECTION"), (std::vector<std::string>{"3", "0", "0"}));
  first->First();
  EXPECT_EQ(first->FieldByName("TYPE")->AsInteger(), ftInteger);
  first->Next();
  DBISPParamDesc param = RecordOf<DBISPParamDesc>(*first);
  EXPECT_STREQ(param.szName, "who");
  EXPECT_EQ(+param.iParamNum, 2);
  // -1 asks for physical types, and overload 2 is the one-argument function.
  auto second =
      List([](hDBIDb db, hDBICur* c) { return DbiOpenSPParamList(db, "raise_pay", -1, 2, c); });
  second->Open();
  EXPECT_EQ(Column(*second, "NAME"), (std::vector<std::string>{"RESULT", "who"}));
  EXPECT_EQ(Column(*second, "TYPE"), (std::vector<std::string>{"23", "23"})) << "int4 oids";
  auto procedure =
      List([](hDBIDb db, hDBICur* c) { return DbiOpenSPParamList(db, "move_emp", 0, 0, c); });
  // A procedure has no RESULT row, and its INOUT parameter has direction 2.
  procedure->Open();
  EXPECT_EQ(Column(*procedure, "NAME"), (std::vector<std::string>{"who", "dept"}));
  EXPECT_EQ(Column(*procedure, "DIRECTION"), (std::vector<std::string>{"0", "2"}));
  // raise_pay has no overload 3, so opening fails with DBIERR_OBJNOTFOUND.
  auto missing =
      List([](hDBIDb db, hDBICur* c) { return DbiOpenSPParamList(db, "raise_pay", 0, 3, c); });
  auto error = EngineError([&] { missing->Open(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), DBIERR_OBJNOTFOUND);
}

// The type lists take a driver name and ignore the database handle. Each driver reports one table
// type named after itself, which has referential integrity but cannot be created; PARADOX is an
// unknown table type there.
TEST_P(Lists, DriverTypeListsAndDescriptionsAgree) {
  std::string driver = Driver();
  auto tables =
      List([driver](hDBIDb, hDBICur* c) { return DbiOpenTableTypesList(driver.c_str(), c); });
  tables->Open();
  tables->First();
  EXPECT_EQ(tables->FieldByName("NAME")->AsString(), driver);
  DBITblType type;
  Check(DbiGetTableTypeDesc(driver.c_str(), driver.c_str(), &type));
  EXPECT_STREQ(type.szName, driver.c_str());
  EXPECT_EQ(+type.bRefIntegrity, DbiTrue);
  EXPECT_EQ(+type.bCanCreate, DbiFalse);
  EXPECT_EQ(DbiGetTableTypeDesc(driver.c_str(), "PARADOX", &type), DBIERR_UNKNOWNTBLTYPE);

  auto fields = List([driver](hDBIDb, hDBICur* c) {
    return DbiOpenFieldTypesList(driver.c_str(), driver.c_str(), c);
  });
  fields->Open();
  // The field type row for the VARCHAR code agrees in name and logical type with
  // DbiGetFieldTypeDesc, while 65000 is a code the driver does not know.
  ASSERT_TRUE(Locate(*fields, "PHYSICALTYPE", std::to_string(GetParam().varchar_physical)));
  DBIFldType field;
  Check(DbiGetFieldTypeDesc(driver.c_str(), "", GetParam().varchar_physical, &field));
  EXPECT_EQ(field.szName, fields->FieldByName("NAME")->AsString());
  EXPECT_EQ(+field.iLogType, fields->FieldByName("LOGICALTYPE")->AsInteger());
  EXPECT_EQ(DbiGetFieldTypeDesc(driver.c_str(), "", 65000, &field), DBIERR_UNKNOWNFLDTYPE);

  auto indexes =
      List([driver](hDBIDb, hDBICur* c) { return DbiOpenIndexTypesList(driver.c_str(), c); });
  // There is a single index type, and it is unique.
  indexes->Open();
  ASSERT_EQ(indexes->RecordCount(), 1);
  indexes->First();
  DBIIdxType index = RecordOf<DBIIdxType>(*indexes);
  EXPECT_EQ(+index.iKind, 5) << "a server index";
  EXPECT_EQ(+index.bUnique, DbiTrue);
}

// The first row of each list, packed with its columns, must fill its record type exactly. The
// table list without extended information ends where szOwner would start, so its record leaves out
// the owner fields.
TEST_P(Lists, EveryListRowPacksIntoItsRecordWhole) {
  struct TCase {
    const char* what;
    TListDataSet::TOpen open;
    size_t record;  // the record's size
  };
  std::string driver = Driver();
  const TCase cases[] = {
      {"tables", [](hDBIDb db, hDBICur* c) { return DbiOpenTableList(db, -1, 0, "", c); },
       sizeof(DBITableDesc)},
      {"tables without extended information",
       [](hDBIDb db, hDBICur* c) { return DbiOpenTableList(db, 0, 0, "", c); },
       offsetof(DBITableDesc, szOwner)},
      {"fields", [](hDBIDb db, hDBICur* c) { return DbiOpenFieldList(db, "emp", "", 0, c); },
       sizeof(DBIFieldDesc)},
      {"indexes", [](hDBIDb db, hDBICur* c) { return DbiOpenIndexList(db, "emp", "", c); },
       sizeof(DBIIndexDesc)},
      {"checks", [](hDBIDb db, hDBICur* c) { return DbiOpenVchkList(db, "dept", "", c); },
       sizeof(DBIVchkDesc)},
      {"references", [](hDBIDb db, hDBICur* c) { return DbiOpenRintList(db, "emp", "", c); },
       sizeof(DBIRintDesc)},
      {"table types",
       [driver](hDBIDb, hDBICur* c) { return DbiOpenTableTypesList(driver.c_str(), c); },
       sizeof(DBITblType)},
      {"field types",
       [driver](hDBIDb, hDBICur* c) { return DbiOpenFieldTypesList(driver.c_str(), "", c); },
       sizeof(DBIFldType)},
      {"index types",
       [driver](hDBIDb, hDBICur* c) { return DbiOpenIndexTypesList(driver.c_str(), c); },
       sizeof(DBIIdxType)},
  };
  for (const TCase& c : cases) {
    auto list = List(c.open);
    list->Open();
    ASSERT_FALSE(list->Eof()) << c.what;
    zde::TRow row;
    for (int i = 0; i < list->FieldCount(); ++i) row.push_back(list->Fields()[i]->Cell());
    EXPECT_EQ(
        zde::PackListRecord(static_cast<zde::TDbiCursor*>(list->Handle())->Columns(), row).size(),
        c.record)
        << c.what;
  }
  // The lists that may stay empty here have their sizes checked on their columns alone.
  const std::pair<TListDataSet::TOpen, size_t> sized[] = {
      {[](hDBIDb db, hDBICur* c) { return DbiOpenSecurityList(db, "dept", "", c); },
       sizeof(DBISecDesc)},
      {[](hDBIDb db, hDBICur* c) { return DbiOpenFamilyList(db, "dept", "", c); },
       sizeof(DBIFamDesc)},
      {[](hDBIDb db, hDBICur* c) { return DbiOpenSPList(db, -1, 0, "", c); }, sizeof(DBISPDesc)},
  };
  // Packing an empty row gives a size that depends on the column list alone, so these lists are
  // checked even when they have no rows.
  for (const auto& [open, size] : sized) {
    auto list = List(open);
    list->Open();
    EXPECT_EQ(
        zde::PackListRecord(static_cast<zde::TDbiCursor*>(list->Handle())->Columns(), {}).size(),
        size);
  }
}

// Makes one instance per entry of ListBackends(), named by BackendName.
INSTANTIATE_TEST_SUITE_P(Drivers, Lists, testing::ValuesIn(ListBackends()),
                         [](const testing::TestParamInfo<TListBackend>& info) {
                           return BackendName(info.param.backend);
                         });

// SQLite keeps no catalog of check constraints: they are read from the CREATE TABLE statement.
TEST(EngineLists, SqliteChecksAreReadFromTheTableStatement) {
  Session.SetConfigFile(testing::TempDir() + "/zde-lists-checks.cfg");
  Session.SetConfigMode({cmSession});
  std::string path = testing::TempDir() + "/zde-lists-checks.db";
  // The database file is removed first so that OPEN MODE=CREATE makes a new one and CREATE TABLE
  // does not meet an old table.
  std::remove(path.c_str());
  TStringList params;
  params.Add("PATH=" + path);
  params.Add("OPEN MODE=CREATE");
  Session.AddAlias("CHECKS", "SQLITE", params);
  {
    // The database and the dataset live in this block, so both are gone before the alias is
    // deleted.
    std::unique_ptr<TDatabase> db(Session.OpenDatabase("CHECKS"));
    // The statement holds what a reader of the text must get past: quoted names with a space, a
    // default string that spells CHECK (x), a comment with CHECK (y), a check whose string holds a
    // closing parenthesis and a doubled quote, and a constraint name quoted in brackets.
    db->Execute(
        "CREATE TABLE \"odd table\" (\"a b\" INTEGER CONSTRAINT positive CHECK (\"a b\" > 0), "
        "note TEXT DEFAULT 'CHECK (x)' /* CHECK (y) */ CHECK (note <> 'it''s ) here'), "
        "CONSTRAINT [under 100] CHECK (((\"a b\") < 100)))");
    TListDataSet checks(
        "CHECKS", [](hDBIDb db, hDBICur* c) { return DbiOpenVchkList(db, "odd table", "", c); });
    checks.Open();
    std::vector<std::string> rows;
    for (checks.First(); !checks.Eof(); checks.Next())
      rows.push_back(checks.FieldByName("FIELDNUM")->AsString() + "|" +
                     checks.FieldByName("NAME")->AsString() + "|" +
                     checks.FieldByName("DEFAULT")->AsString() + "|" +
                     checks.FieldByName("CHECK")->AsString());
    // The rows come in this order: the default of column 2 with no check, the named column check,
    // the unnamed column check, and the table check on field 0. Neither CHECK (x) nor CHECK (y)
    // gives a row, and each check keeps its outer parentheses.
    EXPECT_EQ(rows, (std::vector<std::string>{"2||'CHECK (x)'|", "1|positive||(\"a b\" > 0)",
                                              "2|||(note <> 'it''s ) here')",
                                              "0|under 100||(((\"a b\") < 100))"}));
  }
  Session.DeleteAlias("CHECKS");
  Session.SetConfigMode(AllConfigModes());
}

// Reads the database list cursor directly, without a dataset. Fetch fills row until the end, and
// column 0 holds the alias name. The packed row is a DBIDatabaseDesc whose physical name is the
// alias's PATH and whose type is its driver.
TEST(EngineLists, DatabaseListShowsTheAliasesOfTheSessionMode) {
  Session.SetConfigFile(testing::TempDir() + "/zde-lists-aliases.cfg");
  Session.SetConfigMode({cmSession});
  TStringList params;
  params.Add("PATH=/tmp/lists-alias.db");
  Session.AddAlias("LISTALIAS", "SQLITE", params);
  hDBICur cursor = nullptr;
  Check(DbiOpenDatabaseList(&cursor));
  auto* c = static_cast<zde::TDbiCursor*>(cursor);
  zde::TRow row;
  bool found = false;
  while (c->Fetch(row)) {
    if (row[0].s != "LISTALIAS") continue;
    found = true;
    DBIDatabaseDesc desc;
    std::string bytes = zde::PackListRecord(c->Columns(), row);
    ASSERT_EQ(bytes.size(), sizeof desc);
    std::memcpy(&desc, bytes.data(), sizeof desc);
    EXPECT_STREQ(desc.szPhyName, "/tmp/lists-alias.db");
    EXPECT_STREQ(desc.szDbType, "SQLITE");
  }
  EXPECT_TRUE(found);
  // The cursor is closed and the alias deleted so LISTALIAS does not outlive the test.
  Check(DbiCloseCursor(&cursor));
  Session.DeleteAlias("LISTALIAS");
  Session.SetConfigMode(AllConfigModes());
}

TEST(EngineLists, UnknownDriverOrMissingCursorHandleIsRefused) {
  // A null cursor pointer gives DBIERR_INVALIDPARAM even with an unknown driver, so the pointer is
  // checked before the driver is looked up. With a pointer, the unknown driver gives
  // DBIERR_UNKNOWNDRIVER and the cursor stays null.
  EXPECT_EQ(DbiOpenTableTypesList("NO_SUCH_DRIVER", nullptr), DBIERR_INVALIDPARAM);
  hDBICur cursor = nullptr;
  EXPECT_EQ(DbiOpenTableTypesList("NO_SUCH_DRIVER", &cursor), DBIERR_UNKNOWNDRIVER);
  EXPECT_EQ(cursor, nullptr);
}

TEST(EngineLists, WildcardsMatchIgnoringCase) {
  struct TCase {
    const char* wildcard;
    const char* name;
    bool matches;
  };
  // An empty wildcard matches every name, and * also matches the empty name. ? stands for exactly
  // one character, so ?mp fails on mp. The whole name must match, so emp does not match emp_view.
  const TCase cases[] = {
      {"", "anything", true},       {"*", "", true},          {"e*", "EMP", true},
      {"e*", "dept", false},        {"?mp", "emp", true},     {"?mp", "mp", false},
      {"*_view", "emp_view", true}, {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},
      {"emp", "emp_view", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(zde::WildcardMatches(c.wildcard, c.name), c.matches)
        << c.wildcard << " on " << c.name;
}

TEST(EngineLists, LanguageDriversLoadUnloadAndEnumerate) {
  TLocale ld = nullptr;
  // The symbolic name is looked up regardless of case, so ansiintl loads and reports itself as
  // ANSIINTL.
  Check(OsLdLoadBySymbName("ansiintl", &ld));
  // The buffer has 21 bytes: up to 20 characters of a symbolic name, as the loop below checks,
  // plus the terminator.
  char text[21];
  Check(OsLdGetSymbName(ld, text));
  EXPECT_STREQ(text, "ANSIINTL");
  char charset[32];
  Check(OsLdGetCharSet(ld, charset, sizeof charset));
  EXPECT_STREQ(charset, "WINDOWS-1252");
  // Unloading sets the handle to null. The copy still holds the old value, and unloading through
  // it is refused, so a driver is unloaded only once.
  TLocale copy = ld;
  Check(OsLdUnloadObj(&ld));
  EXPECT_EQ(ld, nullptr);
  EXPECT_EQ(OsLdUnloadObj(&copy), DBIERR_INVALIDHNDL) << "unloaded once only";
  EXPECT_EQ(OsLdLoadBySymbName("KLINGON", &ld), DBIERR_UNKNOWNLANGDRV);

  // The search yields one driver per call until DBIERR_EOF. Each driver must have a name of at
  // most 20 characters, a description and a non-zero product id. Ending the search a second time
  // gives DBIERR_INVALIDHNDL.
  hDBILdSearch search = nullptr;
  Check(OsLdSearchInit(&search));
  std::set<std::string> names;
  TLocale driver = nullptr;
  DBIResult result;
  while ((result = OsLdSearchNext(search, &driver)) == DBIERR_NONE) {
    Check(OsLdGetSymbName(driver, text));
    EXPECT_LE(std::strlen(text), 20u);
    names.insert(text);
    Check(OsLdGetDescName(driver, text));
    std::uint16_t id = 0;
    Check(OsLdGetProductID(driver, &id));
    EXPECT_NE(id, 0);
  }
  EXPECT_EQ(result, DBIERR_EOF);
  Check(OsLdSearchEnd(search));
  EXPECT_EQ(OsLdSearchEnd(search), DBIERR_INVALIDHNDL);
  EXPECT_TRUE(names.count("ANSIINTL"));
  EXPECT_TRUE(names.count("UTF8"));
}

}  // namespace
