// Benchmark: the objects of one set loaded through the definition-driven engine (a root whose
// set is read with an engine TQuery over SQLite: one object per row, its field properties set
// from the row, its name made from its name property), against reading the same rows with a
// bare TQuery (every field of every row). Prints the best of five of each and their ratio.
//
// Run by hand, best on a release build:   build/release/bin/engine_bench [ROWS [bare|engine]]
// The second argument runs one loop only. Under callgrind each loop ends with a dump of its own
// (valgrind --tool=callgrind --dump-instr=no engine_bench 20000), so that the instructions of
// the two loops can be read apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KVL_BENCH_DUMP(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define KVL_BENCH_DUMP(name)
#endif

#include "explorer/engine/Eobjdefs.h"
#include "explorer/engine/Eobject.h"
#include "explorer/engine/Eprops.h"
#include "explorer/model/Mdmanager.h"
#include "platform/StringList.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

constexpr int kRepeats = 5;
constexpr char kAlias[] = "ENGINEBENCH";

constexpr char kDefinitions[] = R"([BenchDb Properties]
Row:Name=NAME
Row:Dataset=NAME=String:32,AMOUNT=Integer:0,NOTE=String:64
Row:Attrs=NAME=Name:1:+E,AMOUNT=Amount:1:+E,NOTE=Note:1:+E
)";

// A root with one set, "Rows", of the kind Row read from the table ROWS.
class TBenchDb : public TERoot {
  KVL_CLASS(TBenchDb, TERoot)

 public:
  using TERoot::TERoot;

  bool GetActive() override { return true; }
  void CreateRefs(TEObjectRefs& refs) override {
    if (refs.SourceDef()) return;
    auto* ref = new TEObjectRef(&refs, "Rows", "Row");
    ref->SetCardinality(cy0M);
    ref->SetRefType(rfContains);
  }
  TEObjectDef* CreateDef(const std::string& name) override {
    auto* definition = new TEObjectDef(this, name);
    definition->SetObjectClass(&TEObject::StaticClass());
    definition->DescribeDataset();
    definition->Describe();
    return definition;
  }
  std::unique_ptr<TDataSet> CreateDataset(TEObjectSet*) override {
    auto query = std::make_unique<TQuery>();
    query->SetDatabaseName(kAlias);
    query->SQL().SetText("SELECT NAME, AMOUNT, NOTE FROM ROWS");
    return query;
  }
};

KVL_CLASS_IMPL(TBenchDb)

double Seconds(const std::function<void()>& work) {
  double best = 1e100;
  for (int i = 0; i < kRepeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void Exec(const std::string& sql) {
  TQuery query;
  query.SetDatabaseName(kAlias);
  query.SQL().SetText(sql);
  query.ExecSQL();
}

}  // namespace

int main(int argc, char** argv) {
  int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::string only = argc > 2 ? argv[2] : "";
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("engine_bench_" + std::to_string(getpid()) + ".db");
  Session.SetConfigMode({cmSession});
  TStringList params;
  params.Add("PATH=" + file.string());
  params.Add("OPEN MODE=CREATE");
  Session.AddAlias(kAlias, "SQLITE", params);
  Exec("CREATE TABLE ROWS (NAME TEXT, AMOUNT INTEGER, NOTE TEXT)");
  Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
       std::to_string(rows) +
       ") INSERT INTO ROWS SELECT 'row' || i, i * 7, 'a note of some length ' || i FROM n");
  TStringList lines;
  lines.SetText(kDefinitions);
  RequiresMDManager().SetStrings(lines);

  long long checksum = 0;
  KVL_BENCH_DUMP("setup");
  double bare = only == "engine" ? 0 : Seconds([&] {
    TQuery query;
    query.SetDatabaseName(kAlias);
    query.SQL().SetText("SELECT NAME, AMOUNT, NOTE FROM ROWS");
    query.Open();
    for (; !query.Eof(); query.Next()) {
      checksum += static_cast<long long>(query.Fields()[0]->AsString().size()) +
                  query.Fields()[1]->AsLargeInt() +
                  static_cast<long long>(query.Fields()[2]->AsString().size());
    }
  });
  KVL_BENCH_DUMP("bare");
  // The engine's time, and of it the best teardown (freeing the tree with its objects).
  double teardown = 1e100;
  double engine = only == "bare" ? 0 : Seconds([&] {
    std::unique_ptr<TBenchDb, TFreeNode> root(
        TExploreObject::Create<TBenchDb>(nullptr, std::string("Bench")));
    TExploreObject* set = root->Find("Rows");
    checksum += set->Children().GetCount();
    auto start = std::chrono::steady_clock::now();
    root.reset();
    teardown = std::min(
        teardown, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  });
  KVL_BENCH_DUMP("engine");
  std::filesystem::remove(file);
  std::printf("%d rows: bare TQuery %.3f s, engine set %.3f s", rows, bare, engine);
  if (engine > 0) std::printf(" (teardown %.3f s)", teardown);
  if (bare > 0 && engine > 0) std::printf(", ratio %.2f", engine / bare);
  std::printf(" (checksum %lld)\n", checksum);
  return 0;
}
