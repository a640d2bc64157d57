// libFuzzer target: writes each input as a desktop table and its companion file (see FuzzInput.h)
// and reads every row through the dBASE or Paradox reader (with an .ndx file opened, a Paradox
// table's blob, validity check or secondary index file beside it), then appends and deletes a row.
// Engine errors are expected; a crash, a sanitizer report, a hang or a huge allocation is a
// finding.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/zde/fuzz/FuzzInput.h"
#include "zde/DbiErrors.h"
#include "zde/drivers/standard/DbfTable.h"
#include "zde/drivers/standard/ParadoxTable.h"

#include "tests/support/FuzzScratch.h"

namespace fs = std::filesystem;

namespace {

const std::string& Root() {
  return FuzzScratchFolder("zdefuzz");
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Exercise(zde::TNativeTable& table) {
  zde::TRow row;
  int count = table.RecordCount();
  for (int r = 0; r < count; ++r) table.Read(r, row);
  zde::TRow fresh(table.Info().columns.size());
  int recno = table.Append(fresh);
  table.Read(recno, row);
  table.Delete(recno);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  auto kind = static_cast<TFuzzKind>(data[0] % 8);
  std::size_t table_size = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
  std::string table(reinterpret_cast<const char*>(data) + 3, table_size);
  std::string other(reinterpret_cast<const char*>(data) + 3 + table_size, size - 3 - table_size);
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(Root(), error)) fs::remove(e, error);
  try {
    if (kind == kParadoxWithMb || kind == kParadoxWithVal || kind == kParadoxWithXg0) {
      Write(Root() + "/t.db", table);
      Write(Root() + (kind == kParadoxWithMb    ? "/t.mb"
                      : kind == kParadoxWithVal ? "/t.val"
                                                : "/t.XG0"),
            other);
      zde::standard::TParadoxTable t(Root() + "/t.db", false, {"secret"});
      Exercise(t);
    } else {
      if (kind == kDbfWithDbt3 || kind == kDbfWithDbt4) Write(Root() + "/t.dbt", other);
      if (kind == kDbfWithFpt) Write(Root() + "/t.fpt", other);
      if (kind == kDbfWithMdx) Write(Root() + "/t.mdx", other);
      if (kind == kDbfWithNdx) Write(Root() + "/x.ndx", other);
      if (!table.empty())
        table[0] = static_cast<char>(kind == kDbfWithDbt4  ? 0x8B
                                     : kind == kDbfWithFpt ? 0xF5
                                                           : table[0]);
      Write(Root() + "/t.dbf", table);
      zde::standard::TDbfTable t(Root() + "/t.dbf", false);
      if (kind == kDbfWithNdx) t.OpenIndexFile("x.ndx");
      Exercise(t);
    }
  } catch (const EDBEngineError&) {
  }
  return 0;
}
