// Writes the private ODBC configuration at program start; see OdbcSources.h.
#include "tests/zde/OdbcSources.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zde/DriverRegistry.h"

namespace {

// The folder of the drivers (libsqliteodbc, odbc-postgresql), from the build.
const char* kOdbcLibs = ZDE_ODBC_DRIVERS;

std::string Folder() {
  static const std::string folder = testing::TempDir() + "/zde-odbc-" + std::to_string(getpid());
  return folder;
}

std::string SqlitePath() {
  return Folder() + "/sqlite.db";
}

std::string PgDatabaseName() {
  return "zde_odbc_" + std::to_string(getpid());
}

zde::TNameValues PgSettings() {
  zde::TNameValues params;
  const char* file = std::getenv("ZDE_PG_TEST_ENV");
  if (!file) return params;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) params.Set(line.substr(0, eq), line.substr(eq + 1));
  }
  return params;
}

// Writes the ini files and points the driver manager at them; removes them at exit.
struct TOdbcFiles {
  TOdbcFiles() {
    std::filesystem::create_directories(Folder());
    std::ofstream(Folder() + "/odbcinst.ini")
        << "[ZDE SQLite]\nDriver=" << kOdbcLibs << "libsqlite3odbc.so\nDontDLClose=1\n\n"
        << "[ZDE PostgreSQL]\nDriver=" << kOdbcLibs << "psqlodbca.so\nDontDLClose=1\n";
    zde::TNameValues pg = PgSettings();
    std::ofstream(Folder() + "/odbc.ini")
        << "[ZDE_SQLITE]\nDriver=ZDE SQLite\nDescription=SQLite test file\nDatabase="
        << SqlitePath() << "\n\n"
        << "[ZDE_PG]\nDriver=ZDE PostgreSQL\nDescription=PostgreSQL test database\nServername="
        << pg.Get("SERVER NAME") << "\nPort=" << pg.Get("PORT") << "\nDatabase=" << PgDatabaseName()
        << "\n"
        // Booleans as SQL_BIT, TEXT as a string, rows fetched on demand through a server
        // cursor, the catalog's own tables listed when asked for, and statements prepared by
        // the driver itself, whose error texts name no statement of the server that differs
        // from one preparation to the next.
        << "BoolsAsChar=0\nTextAsLongVarchar=0\nUseDeclareFetch=1\nFetch=100\n"
        << "ShowSystemTables=1\nUseServerSidePrepare=0\n";
    // The SQLite driver loads libodbcinst for its settings and unloads it again, which leaves
    // the library's kept allocations without a name in leak reports; held loaded, they carry it.
    dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    setenv("ODBCSYSINI", Folder().c_str(), 1);
    setenv("ODBCINI", (Folder() + "/odbc.ini").c_str(), 1);
  }
  ~TOdbcFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  }
};

const TOdbcFiles files;

}  // namespace

zde::TNameValues OdbcSqliteDatabase() {
  std::remove(SqlitePath().c_str());
  zde::TNameValues params;
  params.Set("ODBC DSN", "ZDE_SQLITE");
  return params;
}

zde::TNameValues OdbcPgDatabase() {
  zde::TNameValues settings = PgSettings();
  if (settings.Empty()) {
    ADD_FAILURE() << "The PostgreSQL test server is not running: run the tests through ctest";
    return settings;
  }
  static bool created = false;
  if (!created) {
    auto server = zde::DriverByName("POSTGRESQL").Connect(settings);
    server->Prepare("DROP DATABASE IF EXISTS " + PgDatabaseName())->Execute();
    server->Prepare("CREATE DATABASE " + PgDatabaseName())->Execute();
    created = true;
  }
  settings.Set("DATABASE NAME", PgDatabaseName());
  auto db = zde::DriverByName("POSTGRESQL").Connect(settings);
  db->Prepare("DROP SCHEMA IF EXISTS public CASCADE")->Execute();
  db->Prepare("CREATE SCHEMA public")->Execute();
  zde::TNameValues params;
  params.Set("ODBC DSN", "ZDE_PG");
  params.Set("USER NAME", settings.Get("USER NAME"));
  return params;
}
