// Backends of the conformance suite. SQLite databases are files in a temporary folder; the
// PostgreSQL database comes from the settings file that scripts/pg-test-server writes.
#include "tests/zde/Backends.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "zde/Driver.h"
#include "zde/DriverRegistry.h"

namespace {

zde::TNameValues SqliteDatabase() {
  static int counter = 0;
  std::string dir = testing::TempDir();
  std::string path = dir + "/zde-conformance-" + std::to_string(getpid()) + "-" +
                     std::to_string(++counter) + ".db";
  std::remove(path.c_str());
  zde::TNameValues params;
  params.Set("PATH", path);
  params.Set("OPEN MODE", "CREATE");
  return params;
}

std::string SqliteFailing(const std::string& col, int at) {
  // abs() of the smallest integer overflows, which SQLite reports as an error of that row.
  return "abs(CASE WHEN " + col + " = " + std::to_string(at) +
         " THEN -9223372036854775807 - 1 ELSE " + col + " END)";
}

zde::TNameValues PgSettings() {
  const char* file = std::getenv("ZDE_PG_TEST_ENV");
  zde::TNameValues params;
  if (!file) return params;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) params.Set(line.substr(0, eq), line.substr(eq + 1));
  }
  return params;
}

zde::TNameValues PgDatabase() {
  zde::TNameValues settings = PgSettings();
  if (settings.Empty())
    ADD_FAILURE() << "The PostgreSQL test server is not running: ZDE_PG_TEST_ENV ("
                  << (std::getenv("ZDE_PG_TEST_ENV") ? std::getenv("ZDE_PG_TEST_ENV") : "unset")
                  << ") names no settings file; run the tests through ctest";
  // Every test works in an empty schema of its own, so that tests may also run side by side.
  static int counter = 0;
  std::string schema = "zt_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  auto connection = zde::DriverByName("POSTGRESQL").Connect(settings);
  connection->Prepare("CREATE SCHEMA " + schema)->Execute();
  settings.Set("SEARCH PATH", schema);
  return settings;
}

std::string PgFailing(const std::string& col, int at) {
  return "(" + col + " / (" + col + " - " + std::to_string(at) + ") * 0 + " + col + ")";
}

}  // namespace

const std::vector<TBackend>& Backends() {
  static const std::vector<TBackend> backends = {
      {"SQLITE", SqliteDatabase, "BLOB", "INTEGER PRIMARY KEY", SqliteFailing},
      {"POSTGRESQL", PgDatabase, "BYTEA", "SERIAL PRIMARY KEY", PgFailing},
  };
  return backends;
}

std::string BackendName(const TBackend& backend) {
  return backend.driver == "SQLITE" ? "Sqlite" : "Postgres";
}
