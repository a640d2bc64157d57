// The SQLITE driver: its parameters and connections.
#include "zde/drivers/sqlite/SqliteDriver.h"

#include <sqlite3.h>

#include "zde/drivers/sqlite/SqliteInternal.h"

namespace zde {
namespace {

// Tells the host how the SQLITE driver is named, which parameters it takes and which metadata it
// reports. Connect opens a TSqliteConnection with the given parameters.
class TSqliteDriver : public TDriver {
 public:
  std::string Name() const override { return "SQLITE"; }
  std::string Description() const override {
    return std::string("SQLite ") + sqlite3_libversion() + " database files";
  }
  bool IsSQLBased() const override { return true; }
  // Connecting needs no user name or password, only the open parameters.
  bool UsesLogin() const override { return false; }
  std::vector<TDriverParam> InitParams() const override {
    return {{"VERSION", sqlite3_libversion(), "Version of the SQLite library in use"},
            {"TYPE", "FILE", "Kind of driver: a database in one file"}};
  }
  std::vector<TDriverParam> OpenParams() const override {
    // These defaults must match the ones TSqliteConnection reads: OPEN MODE READ/WRITE, BUSY
    // TIMEOUT 5000 and FOREIGN KEYS TRUE.
    return {
        {"PATH", "", "Path of the SQLite database file"},
        {"OPEN MODE", "READ/WRITE",
         "READ/WRITE opens an existing file, READ ONLY opens it without changes, CREATE also "
         "creates a missing file"},
        {"BUSY TIMEOUT", "5000",
         "Milliseconds to wait for a lock held by another connection before failing",
         TParamKind::kNumber},
        {"FOREIGN KEYS", "TRUE", "TRUE enforces foreign key constraints"},
    };
  }
  // PATH is the parameter that names the database file.
  std::string PhysicalNameParam() const override { return "PATH"; }
  std::unique_ptr<TConnection> Connect(const TNameValues& params) override {
    return std::make_unique<sqlite::TSqliteConnection>(params);
  }
  std::vector<TMetaTableType> TableTypes() const override { return sqlite::SqliteTableTypes(); }
  // The argument is ignored, and the same field types are returned for any value.
  std::vector<TMetaFieldType> FieldTypes(const std::string&) const override {
    return sqlite::SqliteFieldTypes();
  }
  std::vector<TMetaIndexType> IndexTypes() const override { return sqlite::SqliteIndexTypes(); }
};

}  // namespace

// Returns a new driver object on each call.
std::unique_ptr<TDriver> CreateSqliteDriver() {
  return std::make_unique<TSqliteDriver>();
}

}  // namespace zde
