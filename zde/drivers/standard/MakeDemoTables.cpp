// zdedemotables FOLDER: writes the desktop tables of the demo into FOLDER: a keyed Paradox table
// of suppliers with notes and a dBASE table of parts with a memo and two index tags. Existing
// tables are replaced.
#include <cstdio>
#include <filesystem>
#include <string>

#include "zde/DbiErrors.h"
#include "zde/drivers/standard/DbfIndex.h"
#include "zde/drivers/standard/DbfTable.h"
#include "zde/drivers/standard/ParadoxTable.h"

namespace fs = std::filesystem;

namespace {

// size and scale stay 0 where a call gives none, as for the LONG, DATE, L and M columns.
zde::TColumn Column(const char* name, const char* type, int size = 0, int scale = 0) {
  zde::TColumn c;
  c.name = name;
  c.type_name = type;
  c.size = size;
  c.scale = scale;
  return c;
}

zde::TIndexInfo Index(const char* name, std::vector<std::string> fields, bool primary) {
  zde::TIndexInfo index;
  index.name = name;
  index.fields = std::move(fields);
  // A primary index is also unique; the index tags of parts pass false, so they are neither.
  index.primary = index.unique = primary;
  return index;
}

void WriteSuppliers(const std::string& folder) {
  zde::TTableDef def;
  def.columns = {Column("Id", "LONG"), Column("Name", "ALPHA", 30), Column("City", "ALPHA", 20),
                 Column("Since", "DATE"), Column("Notes", "MEMO", 20)};
  // The one index is the primary key on Id; its name is left empty.
  def.indexes = {Index("", {"Id"}, true)};
  std::string path = (fs::path(folder) / "suppliers.db").string();
  zde::standard::TParadoxTable::Create(path, def);
  zde::standard::TParadoxTable table(path, false, {});
  // cities[i % 5] gives Gent for row 1 and Utrecht for row 5, so each city appears five times over
  // the 25 rows.
  const char* cities[] = {"Utrecht", "Gent", "Leiden", "Brugge", "Delft"};
  for (int i = 1; i <= 25; ++i) {
    zde::TRow row(5);
    row[0].SetInt(i);
    row[1].SetText("Supplier " + std::to_string(i));
    row[2].SetText(cities[i % 5]);
    // Dates are 97 days apart, counted from 40000 upwards.
    row[3].SetDateTime(40000.0 + i * 97);
    // Only suppliers 3, 6, … 24 get notes; the other rows leave the memo null.
    if (i % 3 == 0)
      row[4].SetText("Delivers on Mondays only; call ahead for supplier " + std::to_string(i));
    table.Append(row);
  }
}

void WriteParts(const std::string& folder) {
  zde::TTableDef def;
  def.columns = {Column("CODE", "C", 8),     Column("NAME", "C", 30), Column("SUPPLIER", "N", 5),
                 Column("PRICE", "N", 9, 2), Column("INSTOCK", "L"),  Column("REMARKS", "M")};
  std::string path = (fs::path(folder) / "parts.dbf").string();
  zde::standard::TDbfTable::Create(path, def);
  zde::standard::TDbfTable table(path, false);
  for (int i = 1; i <= 60; ++i) {
    zde::TRow row(6);
    char code[16];
    // P%04d pads to four digits: row 7 gets P0007.
    std::snprintf(code, sizeof code, "P%04d", i);
    row[0].SetText(code);
    row[1].SetText("Part number " + std::to_string(i));
    // Because 7 and 25 share no factor, rows 1 to 25 use every supplier Id from 1 to 25 once; row
    // 4 gives 1 + 28 % 25 = 4.
    row[2].SetInt(1 + (i * 7) % 25);
    // Row 1 gives 1.25 * 37 = 46.25; values are multiples of 0.25 up to 248.75, which fit N 9,2.
    row[3].SetFloat(1.25 * ((i * 37) % 200));
    // Every fourth part is out of stock.
    row[4].SetInt(i % 4 != 0);
    // Every fifth part gets a remark: row 5 reads boxes of 6.
    if (i % 5 == 0) row[5].SetText("Sold in boxes of " + std::to_string(i % 12 + 1));
    table.Append(row);
  }
  // The tags are written once all 60 rows are in the table.
  zde::standard::WriteMdxTags(
      (fs::path(folder) / "parts.mdx").string(), "parts.dbf",
      {Index("BYSUPPLIER", {"SUPPLIER", "CODE"}, false), Index("BYNAME", {"NAME"}, false)},
      def.columns);
}

}  // namespace

// Exit code 2 means wrong arguments, 1 an engine error, 0 success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zdedemotables FOLDER\n");
    return 2;
  }
  try {
    fs::create_directories(argv[1]);
    WriteSuppliers(argv[1]);
    WriteParts(argv[1]);
  } catch (const EDBEngineError& e) {
    std::fprintf(stderr, "zdedemotables: %s\n", e.what());
    return 1;
  }
  return 0;
}
