// Writes a few small desktop tables of different shapes, in the input format of the fuzz target,
// into the folder given as argument, as the starting corpus.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Files.h"
#include "tests/zde/fuzz/FuzzInput.h"
#include "zde/drivers/standard/DbfIndex.h"
#include "zde/drivers/standard/DbfTable.h"
#include "zde/drivers/standard/ParadoxTable.h"

namespace fs = std::filesystem;

namespace {

// Size and scale default to 0 for column types written here without a width, such as "D", "LONG"
// and "DATE".
zde::TColumn Column(const char* name, const char* type, int size = 0, int scale = 0) {
  zde::TColumn c;
  c.name = name;
  c.type_name = type;
  c.size = size;
  c.scale = scale;
  return c;
}

// Cells are text, integer, date-time and memo, in the column order of both four-column tables
// below; the date is 45000 plus the number, so number 22 gives 45022.
zde::TRow Row(const char* text, std::int64_t number, const char* memo) {
  zde::TRow row(4);
  row[0].SetText(text);
  row[1].SetInt(number);
  row[2].SetDateTime(45000.0 + static_cast<double>(number));
  row[3].SetText(memo);
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 and a usage line unless exactly one folder is given.
  if (argc != 2) {
    std::fprintf(stderr, "usage: zde_standard_fuzz_seeds FOLDER\n");
    return 2;
  }
  const fs::path out = argv[1];
  // Tables are built in a work subfolder so their companion files can be read back, and the
  // subfolder is removed at the end, leaving only the seeds in the output folder.
  const fs::path work = out / "work";
  fs::create_directories(work);
  auto seed = [&](const std::string& name, const std::string& bytes) {
    // Each seed is one file, named after its kind, written straight into the output folder.
    std::ofstream(out / name, std::ios::binary | std::ios::trunc) << bytes;
  };

  zde::TTableDef dbf;
  dbf.name = "s.dbf";
  dbf.columns = {Column("NAME", "C", 8), Column("QTY", "N", 5), Column("WHEN", "D"),
                 Column("NOTES", "M")};
  std::string dbf_path = (work / "s.dbf").string();
  zde::standard::TDbfTable::Create(dbf_path, dbf);
  {
    zde::standard::TDbfTable t(dbf_path, false);
    t.Append(Row("one", 1, "a memo"));
    t.Append(Row("two", 22, "another memo, longer than the first one"));
    // Deleting the first record makes the seed hold a deleted record beside a live one.
    t.Delete(0);
  }
  // The same memo bytes serve three seeds; the fuzz target overwrites the table's first byte for
  // the dBASE IV and FoxPro kinds, so each seed reads them differently.
  std::string dbt = ReadFileBytes((work / "s.dbt").string());
  seed("dbf3", FuzzInput(kDbfWithDbt3, ReadFileBytes(dbf_path), dbt));
  seed("dbf4", FuzzInput(kDbfWithDbt4, ReadFileBytes(dbf_path), dbt));
  seed("fpt", FuzzInput(kDbfWithFpt, ReadFileBytes(dbf_path), dbt));
  zde::TIndexInfo tag;
  tag.name = "BYNAME";
  tag.fields = {"NAME"};
  // Writes an index file with one tag, BYNAME, on the NAME column.
  zde::standard::WriteMdxTags((work / "s.mdx").string(), "s.dbf", {tag}, dbf.columns);
  seed("mdx",
       FuzzInput(kDbfWithMdx, ReadFileBytes(dbf_path), ReadFileBytes((work / "s.mdx").string())));

  std::string ndx(512, '\0');
  // The index file is built by hand: 512 zero bytes with the text "UPPER(NAME)" over the 11 bytes
  // from offset 24, so the length stays 512.
  ndx.replace(24, 11, "UPPER(NAME)");
  seed("ndx", FuzzInput(kDbfWithNdx, ReadFileBytes(dbf_path), ndx));

  zde::TTableDef db;
  db.columns = {Column("Name", "ALPHA", 8), Column("Qty", "LONG"), Column("When", "DATE"),
                Column("Notes", "MEMO", 12)};
  zde::TIndexInfo key;
  // A primary key on Name; the checked table below reuses it.
  key.primary = true;
  key.fields = {"Name"};
  db.indexes = {key};
  std::string db_path = (work / "s.db").string();
  zde::standard::TParadoxTable::Create(db_path, db);
  {
    zde::standard::TParadoxTable t(db_path, false, {});
    t.Append(Row("one", 1, "short"));
    // A 300-character memo, against the short first one, so the two rows' memos differ in length.
    t.Append(Row("two", 2, std::string(300, 'm').c_str()));
  }
  seed("paradox",
       FuzzInput(kParadoxWithMb, ReadFileBytes(db_path), ReadFileBytes((work / "s.mb").string())));

  zde::TTableDef checked;
  // Besides the primary key, this table gets a secondary index on City and Qty and a check on Qty
  // (required, 1 to 99, default 5); Create writes the c.val and c.XG0 files read below.
  checked.columns = {Column("Name", "ALPHA", 8), Column("Qty", "LONG"), Column("City", "ALPHA", 8)};
  checked.indexes = {key};
  zde::TIndexInfo by_city;
  by_city.name = "ByCity";
  by_city.fields = {"City", "Qty"};
  checked.indexes.push_back(by_city);
  zde::TValCheckInfo check;
  check.field = "Qty";
  check.required = true;
  check.min_value = "1";
  check.max_value = "99";
  check.default_value = "5";
  checked.checks = {check};
  std::string checked_path = (work / "c.db").string();
  zde::standard::TParadoxTable::Create(checked_path, checked);
  {
    zde::standard::TParadoxTable t(checked_path, false, {});
    t.Append(zde::TRow{zde::TValue::Text("one"), zde::TValue::Int(3), zde::TValue::Text("Oslo")});
    // Qty is a default-constructed TValue, in the field the check marks as required and gives a
    // default.
    t.Append(zde::TRow{zde::TValue::Text("two"), zde::TValue(), zde::TValue::Text("Bonn")});
  }
  seed("paradox-val", FuzzInput(kParadoxWithVal, ReadFileBytes(checked_path),
                                ReadFileBytes((work / "c.val").string())));
  // The same table bytes go into two seeds, each with a different companion file.
  seed("paradox-xg0", FuzzInput(kParadoxWithXg0, ReadFileBytes(checked_path),
                                ReadFileBytes((work / "c.XG0").string())));
  fs::remove_all(work);
  return 0;
}
