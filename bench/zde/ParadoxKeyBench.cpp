// Benchmark: giving a Paradox table of N rows (a LONG key in shuffled order and an ALPHA field)
// its primary key through the engine (DbiAddIndex on the STANDARD driver), against building the
// same keyed table and primary index with pxlib alone (rows sorted in memory, written, and the
// index made by PX_write_primary_index). Prints the seconds of each and their ratio.
// `zde_paradox_key_bench [ROWS...]` (default 20000 50000 200000); each size runs in a fresh
// temporary folder that is removed afterwards. Run on a release build.
extern "C" {
#include <paradox.h>
}

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/StringList.h"
#include "zde/Dbi.h"
#include "zde/DbiTables.h"
#include "zde/data/Database.h"
#include "zde/data/Session.h"

namespace fs = std::filesystem;

namespace {

// The rows: keys 1..n shuffled, each with a name made from its key.
std::vector<int> ShuffledKeys(int n) {
  std::vector<int> keys(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) keys[static_cast<std::size_t>(i)] = i + 1;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  return keys;
}

// Writes the rows with pxlib as a table at path, keyed on its first field when keyed.
void WriteWithPxlib(const std::string& path, const std::vector<int>& keys, bool keyed) {
  pxdoc_t* doc = PX_new();
  auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, 2 * sizeof(pxfield_t), "fields"));
  fields[0] = {PX_strdup(doc, "Id"), pxfLong, 4, 0};
  fields[1] = {PX_strdup(doc, "Name"), pxfAlpha, 20, 0};
  PX_create_file(doc, fields, 2, path.c_str(), keyed ? pxfFileTypIndexDB : pxfFileTypNonIndexDB);
  if (keyed) PX_set_value(doc, "numprimkeys", 1);
  char record[24];
  for (int key : keys) {
    std::fill(std::begin(record), std::end(record), '\0');
    PX_put_data_long(doc, record, 4, key);
    std::string name = "name " + std::to_string(key);
    PX_put_data_alpha(doc, record + 4, 20, name.data());
    PX_put_record(doc, record);
  }
  if (keyed) {
    pxdoc_t* index = PX_new();
    auto* key_fields = static_cast<pxfield_t*>(index->malloc(index, 4 * sizeof(pxfield_t), "keys"));
    key_fields[0] = {PX_strdup(index, "Id"), pxfLong, 4, 0};
    key_fields[1] = {PX_strdup(index, "block"), pxfShort, 2, 0};
    key_fields[2] = {PX_strdup(index, "count"), pxfShort, 2, 0};
    key_fields[3] = {PX_strdup(index, "unused"), pxfShort, 2, 0};
    std::string px = fs::path(path).replace_extension(".px").string();
    PX_create_file(index, key_fields, 4, px.c_str(), pxfFileTypPrimIndex);
    PX_write_primary_index(doc, index);
    PX_close(index);
    PX_delete(index);
  }
  PX_close(doc);
  PX_delete(doc);
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {20000, 50000, 200000};
  std::printf("%10s %12s %12s %8s\n", "rows", "engine s", "pxlib s", "ratio");
  for (int n : sizes) {
    fs::path folder = fs::temp_directory_path() / ("zde-key-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<int> keys = ShuffledKeys(n);
    WriteWithPxlib((folder / "plain.db").string(), keys, false);

    Session.SetConfigFile((folder / "zde.cfg").string());
    Session.SetConfigMode({cmSession});
    TStringList params;
    params.Add("PATH=" + folder.string());
    Session.AddAlias("BENCH", "STANDARD", params);
    TDatabase* database = Session.OpenDatabase("BENCH");
    DBIIndexDesc key{};
    key.bPrimary = DbiTrue;
    key.bUnique = DbiTrue;
    key.iFldsInKey = 1;
    key.aiKeyFld[0] = 1;
    auto start = std::chrono::steady_clock::now();
    Check(DbiAddIndex(database->Handle(), nullptr, "plain.db", nullptr, &key, nullptr));
    double engine = Seconds(start);
    Session.CloseDatabase(database);
    Session.Close();
    Session.DeleteAlias("BENCH");

    start = std::chrono::steady_clock::now();
    std::vector<int> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    WriteWithPxlib((folder / "alone.db").string(), sorted, true);
    double alone = Seconds(start);
    std::printf("%10d %12.3f %12.3f %8.2f\n", n, engine, alone, engine / alone);
    fs::remove_all(folder);
  }
  return 0;
}
