// The RAVELSQL driver: its parameters and connections.
#include "zde/drivers/ravelsql/RavelDriver.h"

#include <ibase.h>

#include "zde/drivers/ravelsql/RavelInternal.h"

namespace zde {
namespace {

std::string ClientVersion() {
  char version[128] = {};
  // The buffer starts zeroed, so the returned string ends at the first zero byte the library
  // leaves.
  isc_get_client_version(version);
  return version;
}

// Describes the driver and builds connections. Connect builds a TRavelConnection from the open
// parameters, and all work on a database happens there.
class TRavelDriver : public TDriver {
 public:
  std::string Name() const override { return "RAVELSQL"; }
  std::string Description() const override {
    return "Firebird databases through libfbclient, embedded on a file or on a server";
  }
  bool IsSQLBased() const override { return true; }
  bool UsesLogin() const override { return true; }
  std::vector<TDriverParam> InitParams() const override {
    // VERSION asks the client library each time this list is built.
    return {{"VERSION", ClientVersion(), "Version of the Firebird client library in use"},
            {"TYPE", "SERVER", "Kind of driver: a database server or an embedded database file"}};
  }
  std::vector<TDriverParam> OpenParams() const override {
    return {
        {"SERVER NAME", "",
         "The database: a file path alone opens it with the embedded engine; host:path or "
         "host/port:path reaches a Firebird server"},
        {"USER NAME", "SYSDBA",
         "Account to log in with; the password is asked at log-in, never stored"},
        {"ROLE", "", "SQL role to take after the log-in; empty for none"},
        {"CHARACTER SET", "UTF8", "Character set of the texts exchanged with the server"},
        {"OPEN MODE", "READ/WRITE",
         "READ/WRITE opens an existing database, READ ONLY opens it without changes, CREATE also "
         "creates a missing one"},
        {"PAGE SIZE", "8192", "Page size in bytes of a database the CREATE mode creates",
         TParamKind::kNumber},
        {"SQL DIALECT", "3", "SQL dialect of the statements and of a created database",
         TParamKind::kNumber},
    };
  }
  // Names the open parameter that holds the database.
  std::string PhysicalNameParam() const override { return "SERVER NAME"; }
  std::unique_ptr<TConnection> Connect(const TNameValues& params) override {
    return std::make_unique<ravel::TRavelConnection>(params);
  }
  std::vector<TMetaTableType> TableTypes() const override { return ravel::RavelTableTypes(); }
  // The field types are the same whatever the argument.
  std::vector<TMetaFieldType> FieldTypes(const std::string&) const override {
    return ravel::RavelFieldTypes();
  }
  std::vector<TMetaIndexType> IndexTypes() const override { return ravel::RavelIndexTypes(); }
};

}  // namespace

// Returns a new driver object on each call, owned by the caller.
std::unique_ptr<TDriver> CreateRavelDriver() {
  return std::make_unique<TRavelDriver>();
}

}  // namespace zde
