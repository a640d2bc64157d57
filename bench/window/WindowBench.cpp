// Benchmark: the Data page's grid (TDataSourceModel in a QTableView on the offscreen platform)
// over a table of ten million rows, on SQLite and PostgreSQL. For each backend it prints
//   - the time from opening the table to its first row (TTable::Open and the first row's cells),
//   - the time from opening the table to the grid's first screen painted (goal: at most 50 ms
//     more than the first row),
//   - the process's resident memory after the first screen and after scrolling through 100,000
//     and 1,000,000 rows: it grows with the rows scrolled, not with the table.
// `window_bench [ROWS]` changes the row count (default 10,000,000).
//
// Run by hand on a release build:   bench/window/run-bench build/release
// (starts a PostgreSQL test server for the run). Alone, the program measures SQLite and, when
// ZDE_PG_TEST_ENV names the settings file of scripts/pg-test-server, PostgreSQL.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "explorer/window/Datagrid.h"
#include "zde/data/Session.h"
#include "zde/data/Table.h"

namespace {

int rows_wanted = 10000000;  // rows of the table, the first argument

using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Resident memory of the process in megabytes.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void AddAlias(const std::string& name, const std::string& driver, const TStringList& params) {
  Session.SetConfigMode({cmSession});
  if (Session.IsAlias(name)) Session.DeleteAlias(name);
  Session.AddAlias(name, driver, params);
  Session.SetConfigMode(AllConfigModes());
}

// Opens the table in a grid and reports the times and the memory.
void Measure(const char* backend, const std::string& alias) {
  // The connection is made first, so that both times below start from an open database.
  {
    TTable warm_up;
    warm_up.SetDatabaseName(alias);
    warm_up.SetTableName("bench");
    warm_up.Open();
  }
  // Time to the first row, without a grid.
  double first_row = 0;
  {
    TTable table;
    table.SetDatabaseName(alias);
    table.SetTableName("bench");
    TClock::time_point start = TClock::now();
    table.Open();
    std::string name = table.Fields()[1]->AsString();
    first_row = MillisecondsSince(start);
    if (name.empty()) std::printf("%s: no first row\n", backend);
  }
  TTable table;
  table.SetDatabaseName(alias);
  table.SetTableName("bench");
  TDataSourceModel model;
  model.SetDataSet(&table);
  QTableView grid;
  grid.resize(800, 600);
  grid.verticalHeader()->setDefaultSectionSize(20);
  grid.setModel(&model);
  grid.show();
  QApplication::processEvents();
  TClock::time_point start = TClock::now();
  table.Open();
  // The view asks for its first rows when it lays itself out (from its event loop), then paints
  // them.
  while (model.rowCount() == 0 && model.canFetchMore(QModelIndex())) {
    QApplication::processEvents();
  }
  grid.viewport()->repaint();
  double first_screen = MillisecondsSince(start);
  double base = ResidentMegabytes();
  std::printf("%s: first row %.1f ms, first screen %.1f ms (%.1f ms more; goal at most 50)\n",
              backend, first_row, first_screen, first_screen - first_row);
  std::printf("%s: %.1f MB after the first screen (%d rows fetched of %d)\n", backend, base,
              model.rowCount(), rows_wanted);
  for (int target : {100000, 1000000}) {
    if (target > rows_wanted) break;
    while (model.rowCount() < target && model.canFetchMore(QModelIndex())) {
      grid.scrollToBottom();
      QApplication::processEvents();
    }
    grid.viewport()->repaint();
    std::printf("%s: %.1f MB after scrolling through %d rows (+%.1f MB)\n", backend,
                ResidentMegabytes(), model.rowCount(), ResidentMegabytes() - base);
  }
  model.SetDataSet(nullptr);
  table.Close();
}

void BenchSqlite() {
  std::string folder = std::filesystem::temp_directory_path() / "window-bench";
  std::filesystem::create_directories(folder);
  std::string file = folder + "/bench.db";
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string create =
      "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
      "CREATE TABLE bench (id INTEGER PRIMARY KEY, name TEXT, amount REAL, qty INTEGER); "
      "INSERT INTO bench WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i "
      "< " +
      std::to_string(rows_wanted) + ") SELECT i, 'name ' || i, i * 0.25, i % 100 FROM n;";
  char* error = nullptr;
  if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::printf("SQLite: cannot create the table: %s\n", error);
    std::exit(1);
  }
  sqlite3_close(db);
  TStringList params;
  params.Add("PATH=" + file);
  AddAlias("BENCH_LITE", "SQLITE", params);
  Measure("SQLite", "BENCH_LITE");
  Session.Close();
  std::filesystem::remove_all(folder);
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
  PQclear(PQexec(conn, "ALTER TABLE bench ADD PRIMARY KEY (id)"));
  PQfinish(conn);
  AddAlias("BENCH_PG", "POSTGRESQL", params);
  Measure("PostgreSQL", "BENCH_PG");
  Session.Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc > 1) rows_wanted = std::atoi(argv[1]);
  std::printf("A grid over a table of %d rows of 4 columns\n", rows_wanted);
  BenchSqlite();
  const char* pg = std::getenv("ZDE_PG_TEST_ENV");
  if (pg && *pg) {
    BenchPostgres(pg);
  } else {
    std::printf(
        "PostgreSQL: skipped (ZDE_PG_TEST_ENV names no server; use bench/window/run-bench)\n");
  }
  return 0;
}
