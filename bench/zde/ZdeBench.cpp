// Benchmark: one million rows of four columns (integer, text, float, integer) read through
// TQuery and through the backend's own C API loop in the same process, for SQLite, PostgreSQL
// and Firebird (an embedded database file); prints rows per second and the ratio engine / C API
// (goal: at least 0.9; for Firebird, whose issue asks for 0.8, at least 0.8).
// `zde_bench [ROWS [REPEATS [BACKENDS]]]` changes the row count, the runs of each loop and the
// backends measured (a comma-separated list of sqlite, firebird, firebird-catalog, postgresql;
// all by default; firebird-catalog lists a database of 2,000 tables instead of reading rows).
// Under callgrind, which a busy machine does not disturb, each loop's instructions go to a dump
// of their own, named for the loop:
//   valgrind --tool=callgrind zde_bench 100000 1 sqlite
//   grep -e '^desc: Trigger' -e '^totals' callgrind.out.*
//
// Run by hand on a release build:   bench/zde/run-bench build/release
// (starts a PostgreSQL test server for the run). Alone, the program measures SQLite and Firebird
// and, when ZDE_PG_TEST_ENV names the settings file of scripts/pg-test-server, PostgreSQL.
#include <ibase.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zde/DriverRegistry.h"
#include "zde/data/Database.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

int rows_wanted = 1000000;  // rows of the table, the first argument
int repeats = 5;            // runs of each loop, the second argument
std::string backends =
    "sqlite,firebird,firebird-catalog,postgresql";  // backends measured, the third argument
const char* kSelect = "SELECT id, name, amount, qty FROM bench";

// What each loop reads, so that nothing is optimised away and both loops do the same work.
struct TTotals {
  long long ints = 0;
  long long text_bytes = 0;
  double floats = 0;
  long long rows = 0;
};

bool Wanted(std::string_view backend) {
  std::string_view rest = backends;
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    if (rest.substr(0, comma) == backend) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

// The time a loop took: wall clock, and the processor time of this thread (user and system, so
// page faults count), which other work on a busy machine disturbs less.
struct TTimes {
  double wall = 1e100;  // best wall clock seconds
  double cpu = 1e100;   // best processor seconds
  long faults = 0;      // page faults of the last run (a virtual machine makes them dear)
};

long PageFaults() {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs loop once and keeps the better times in best; under callgrind its instructions, and only
// they, go to a dump named label.
void Time(const char* label, const std::function<TTotals()>& loop, TTotals& totals, TTimes& best) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds();
  const long faults_start = PageFaults();
  CALLGRIND_ZERO_STATS;
  totals = loop();
  CALLGRIND_DUMP_STATS_AT(label);
  best.faults = PageFaults() - faults_start;
  best.cpu = std::min(best.cpu, CpuSeconds() - cpu_start);
  best.wall = std::min(
      best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

TTotals EngineLoop(const std::string& alias, bool uni_directional) {
  TTotals t;
  TQuery q;
  q.SetDatabaseName(alias);
  q.SetUniDirectional(uni_directional);
  q.SQL().SetText(kSelect);
  q.Open();
  TField* id = q.Fields()[0];
  TField* name = q.Fields()[1];
  TField* amount = q.Fields()[2];
  TField* qty = q.Fields()[3];
  for (; !q.Eof(); q.Next()) {
    t.ints += id->AsLargeInt() + qty->AsLargeInt();
    t.text_bytes += static_cast<long long>(name->AsString().size());
    t.floats += amount->AsFloat();
    ++t.rows;
  }
  return t;
}

TTotals SqliteLoop(const std::string& path) {
  TTotals t;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    t.ints += sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 3);
    sqlite3_column_text(st, 1);
    t.text_bytes += sqlite3_column_bytes(st, 1);
    t.floats += sqlite3_column_double(st, 2);
    ++t.rows;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return t;
}

TTotals PgLoop(const std::string& conninfo) {
  TTotals t;
  PGconn* conn = PQconnectdb(conninfo.c_str());
  PQsendQuery(conn, kSelect);
  PQsetSingleRowMode(conn);
  while (PGresult* r = PQgetResult(conn)) {
    if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
      t.ints += std::atoll(PQgetvalue(r, 0, 0)) + std::atoll(PQgetvalue(r, 0, 3));
      t.text_bytes += PQgetlength(r, 0, 1);
      t.floats += std::strtod(PQgetvalue(r, 0, 2), nullptr);
      ++t.rows;
    }
    PQclear(r);
  }
  PQfinish(conn);
  return t;
}

TTotals FirebirdLoop(const std::string& path) {
  TTotals t;
  ISC_STATUS_ARRAY status;
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  isc_stmt_handle stmt = 0;
  const char dpb[] = {isc_dpb_version1,
                      isc_dpb_user_name,
                      6,
                      'S',
                      'Y',
                      'S',
                      'D',
                      'B',
                      'A',
                      isc_dpb_lc_ctype,
                      4,
                      'U',
                      'T',
                      'F',
                      '8'};
  isc_attach_database(status, 0, path.c_str(), &db, sizeof dpb, dpb);
  isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
  isc_dsql_allocate_statement(status, &db, &stmt);
  std::vector<char> storage(XSQLDA_LENGTH(4));
  XSQLDA* da = reinterpret_cast<XSQLDA*>(storage.data());
  da->version = SQLDA_VERSION1;
  da->sqln = 4;
  isc_dsql_prepare(status, &tr, &stmt, 0, kSelect, 3, da);
  ISC_LONG id = 0, qty = 0;
  double amount = 0;
  std::vector<char> name(da->sqlvar[1].sqllen + 2);
  short nulls[4] = {};
  da->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
  da->sqlvar[1].sqldata = name.data();
  da->sqlvar[2].sqldata = reinterpret_cast<char*>(&amount);
  da->sqlvar[3].sqldata = reinterpret_cast<char*>(&qty);
  for (int i = 0; i < 4; ++i) da->sqlvar[i].sqlind = &nulls[i];
  isc_dsql_execute(status, &tr, &stmt, 3, nullptr);
  while (isc_dsql_fetch(status, &stmt, SQLDA_VERSION1, da) == 0) {
    t.ints += id + qty;
    short length;
    std::memcpy(&length, name.data(), sizeof length);
    t.text_bytes += length;
    t.floats += amount;
    ++t.rows;
  }
  isc_dsql_free_statement(status, &stmt, DSQL_drop);
  isc_commit_transaction(status, &tr);
  isc_detach_database(status, &db);
  return t;
}

// Runs the three loops in turn, repeats times, and keeps each loop's best time, so that a
// busy machine slows all of them alike.
void Report(const char* backend, const std::function<TTotals()>& c_loop,
            const std::function<TTotals(bool)>& engine_loop) {
  TTotals c_totals, e_totals, u_totals;
  TTimes c, e, u;
  const std::string c_label = std::string(backend) + " C API";
  const std::string u_label = std::string(backend) + " TQuery uni";
  const std::string e_label = std::string(backend) + " TQuery";
  for (int i = 0; i < repeats; ++i) {
    Time(c_label.c_str(), c_loop, c_totals, c);
    Time(
        u_label.c_str(), [&] { return engine_loop(true); }, u_totals, u);
    Time(
        e_label.c_str(), [&] { return engine_loop(false); }, e_totals, e);
  }
  if (c_totals.rows != rows_wanted || e_totals.rows != rows_wanted ||
      u_totals.rows != rows_wanted || c_totals.ints != e_totals.ints ||
      c_totals.text_bytes != u_totals.text_bytes) {
    std::printf("%s: the loops read different data\n", backend);
    std::exit(1);
  }
  std::printf("%-10s C API      %10.0f rows/s                                  %6ld page faults\n",
              backend, rows_wanted / c.wall, c.faults);
  std::printf(
      "%-10s TQuery     %10.0f rows/s   ratio %.2f, processor time %.2f  %6ld page faults\n",
      backend, rows_wanted / e.wall, c.wall / e.wall, c.cpu / e.cpu, e.faults);
  std::printf(
      "%-10s TQuery uni %10.0f rows/s   ratio %.2f, processor time %.2f  %6ld page faults "
      "(UniDirectional)\n",
      backend, rows_wanted / u.wall, c.wall / u.wall, c.cpu / u.cpu, u.faults);
}

void AddAlias(const std::string& name, const std::string& driver, TStringList& params) {
  Session.SetConfigMode({cmSession});
  Session.AddAlias(name, driver, params);
}

void BenchSqlite() {
  std::string path = "/tmp/zde-bench-" + std::to_string(getpid()) + ".db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string create =
      "CREATE TABLE bench (id INTEGER, name TEXT, amount DOUBLE PRECISION, qty INTEGER);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(rows_wanted) +
      ") INSERT INTO bench SELECT i, 'name ' || i, i * 0.25, i % 100 FROM n;";
  sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  TStringList params;
  params.Add("PATH=" + path);
  AddAlias("BENCH_SQLITE", "SQLITE", params);
  Report(
      "SQLite", [&] { return SqliteLoop(path); },
      [](bool uni) { return EngineLoop("BENCH_SQLITE", uni); });
  Session.Close();
  std::remove(path.c_str());
}

void BenchPostgres(const char* settings_file) {
  std::ifstream in(settings_file);
  TStringList params;
  std::string line, host, port, dbname, user;
  while (std::getline(in, line)) {
    params.Add(line);
    size_t eq = line.find('=');
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "SERVER NAME") host = value;
    if (key == "PORT") port = value;
    if (key == "DATABASE NAME") dbname = value;
    if (key == "USER NAME") user = value;
  }
  std::string conninfo = "host=" + host + " port=" + port + " dbname=" + dbname + " user=" + user;
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::printf("PostgreSQL: cannot connect: %s", PQerrorMessage(conn));
    std::exit(1);
  }
  PQclear(PQexec(conn, "DROP TABLE IF EXISTS bench"));
  std::string create =
      "CREATE TABLE bench AS SELECT i AS id, 'name ' || i AS name, i * 0.25::float8 AS amount, "
      "i % 100 AS qty FROM generate_series(1, " +
      std::to_string(rows_wanted) + ") i";
  PQclear(PQexec(conn, create.c_str()));
  PQfinish(conn);
  AddAlias("BENCH_PG", "POSTGRESQL", params);
  Report(
      "PostgreSQL", [&] { return PgLoop(conninfo); },
      [](bool uni) { return EngineLoop("BENCH_PG", uni); });
  Session.Close();
}

void BenchFirebird() {
  std::string path = "/tmp/zde-bench-" + std::to_string(getpid()) + ".fdb";
  std::remove(path.c_str());
  TStringList params;
  params.Add("SERVER NAME=" + path);
  params.Add("USER NAME=SYSDBA");
  {
    zde::TNameValues create;
    create.Set("SERVER NAME", path);
    create.Set("OPEN MODE", "CREATE");
    auto connection = zde::DriverByName("RAVELSQL").Connect(create);
    connection
        ->Prepare(
            "CREATE TABLE bench (id INTEGER, name VARCHAR(20), amount DOUBLE PRECISION, "
            "qty INTEGER)")
        ->Execute();
    connection
        ->Prepare("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= " +
                  std::to_string(rows_wanted) +
                  ") DO BEGIN INSERT INTO bench VALUES (:i, 'name ' || :i, :i * 0.25, "
                  "MOD(:i, 100)); i = i + 1; END END")
        ->Execute();
  }
  AddAlias("BENCH_FB", "RAVELSQL", params);
  Report(
      "Firebird", [&] { return FirebirdLoop(path); },
      [](bool uni) { return EngineLoop("BENCH_FB", uni); });
  Session.Close();
  std::remove(path.c_str());
}

// Turns the forced writes of a Firebird database file on or off (they make every commit wait for
// the disk).
void SetForcedWrites(const std::string& path, bool on) {
  ISC_STATUS_ARRAY status;
  isc_db_handle db = 0;
  const char dpb[] = {isc_dpb_version1,
                      isc_dpb_user_name,
                      6,
                      'S',
                      'Y',
                      'S',
                      'D',
                      'B',
                      'A',
                      isc_dpb_force_write,
                      1,
                      static_cast<char>(on ? 1 : 0)};
  if (isc_attach_database(status, 0, path.c_str(), &db, sizeof dpb, dpb)) {
    std::printf("Firebird catalog: cannot set forced writes of %s\n", path.c_str());
    std::exit(1);
  }
  isc_detach_database(status, &db);
}

// Lists a Firebird database of kTables tables through the driver: the names
// (TableNames), then the columns and indexes of each (DescribeTable), on a fresh connection per
// run; prints the best time of each step.
void BenchFirebirdCatalog() {
  constexpr int kTables = 2000;
  std::string path = "/tmp/zde-bench-catalog-" + std::to_string(getpid()) + ".fdb";
  std::remove(path.c_str());
  zde::TNameValues params;
  params.Set("SERVER NAME", path);
  params.Set("OPEN MODE", "CREATE");
  zde::DriverByName("RAVELSQL").Connect(params);
  params.Set("OPEN MODE", "READ/WRITE");
  // The tables are made without waiting for the disk; the listing runs as a database in use
  // does, with forced writes.
  SetForcedWrites(path, false);
  {
    auto connection = zde::DriverByName("RAVELSQL").Connect(params);
    connection->StartTransaction(zde::TIsolation::kReadCommitted);
    for (int i = 1; i <= kTables; ++i) {
      const std::string n = std::to_string(i);
      connection
          ->Prepare("CREATE TABLE item_" + n +
                    " (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), amount NUMERIC(12,2), "
                    "created TIMESTAMP, note BLOB SUB_TYPE TEXT)")
          ->Execute();
      connection->Prepare("CREATE INDEX item_" + n + "_name ON item_" + n + " (name)")->Execute();
    }
    connection->Commit();
  }
  SetForcedWrites(path, true);
  double list = 1e100, describe = 1e100;
  std::size_t columns = 0;
  for (int run = 0; run < repeats; ++run) {
    auto connection = zde::DriverByName("RAVELSQL").Connect(params);
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> names = connection->TableNames(false);
    auto listed = std::chrono::steady_clock::now();
    columns = 0;
    for (const std::string& name : names) columns += connection->DescribeTable(name).columns.size();
    auto described = std::chrono::steady_clock::now();
    if (names.size() != kTables || columns != 5u * kTables) {
      std::printf("Firebird catalog: %zu tables, %zu columns listed\n", names.size(), columns);
      std::exit(1);
    }
    list = std::min(list, std::chrono::duration<double>(listed - start).count());
    describe = std::min(describe, std::chrono::duration<double>(described - listed).count());
  }
  std::printf(
      "Firebird catalog of %d tables: TableNames %.1f ms, DescribeTable of each %.0f ms "
      "(%.2f ms a table)\n",
      kTables, list * 1e3, describe * 1e3, describe * 1e3 / kTables);
  std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) rows_wanted = std::atoi(argv[1]);
  if (argc > 2) repeats = std::atoi(argv[2]);
  if (argc > 3) backends = argv[3];
  std::printf("Reading %d rows of 4 columns, best of %d runs\n", rows_wanted, repeats);
  if (Wanted("sqlite")) BenchSqlite();
  if (Wanted("firebird")) BenchFirebird();
  if (Wanted("firebird-catalog")) BenchFirebirdCatalog();
  if (!Wanted("postgresql")) return 0;
  const char* pg = std::getenv("ZDE_PG_TEST_ENV");
  if (pg && *pg)
    BenchPostgres(pg);
  else
    std::printf("PostgreSQL: skipped (ZDE_PG_TEST_ENV names no server; use bench/zde/run-bench)\n");
  return 0;
}
