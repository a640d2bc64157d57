// The POSTGRESQL driver: its parameters and connections.
#include "zde/drivers/postgresql/PgDriver.h"

#include <libpq-fe.h>

#include "zde/drivers/postgresql/PgInternal.h"

namespace zde {
namespace {

// Engine driver registered under the name POSTGRESQL; it keeps no state of its own, describes its
// parameters and metadata types, and hands each open to a new TPgConnection.
class TPgDriver : public TDriver {
 public:
  std::string Name() const override { return "POSTGRESQL"; }
  std::string Description() const override { return "PostgreSQL servers through libpq"; }
  bool IsSQLBased() const override { return true; }
  bool UsesLogin() const override { return true; }
  std::vector<TDriverParam> InitParams() const override {
    // VERSION is read when the list is built, from the libpq actually linked in, as libpq's
    // integer form of its version.
    return {{"VERSION", std::to_string(PQlibVersion()), "Version of the libpq library in use"},
            {"TYPE", "SERVER", "Kind of driver: a database server"}};
  }
  std::vector<TDriverParam> OpenParams() const override {
    // Entries without a fourth item keep TDriverParam's default kind; the numeric ones are marked
    // kNumber so their text is expected to hold a number.
    return {
        {"SERVER NAME", "localhost",
         "Host name or address of the server, or the folder of its Unix socket"},
        {"PORT", "5432", "TCP port of the server", TParamKind::kNumber},
        {"DATABASE NAME", "", "Name of the database on the server"},
        {"USER NAME", "",
         "Account to log in with; the password is asked at log-in or read "
         "from the libpq password file, never stored"},
        {"CONNECT TIMEOUT", "10",
         "Seconds to wait for the server to accept the log-in before failing; 0 waits forever",
         TParamKind::kNumber},
        {"KEEPALIVE IDLE", "60",
         "Seconds without traffic before the link to the server is probed; 0 turns the probes "
         "off",
         TParamKind::kNumber},
        {"KEEPALIVE INTERVAL", "10", "Seconds between two probes of a silent link",
         TParamKind::kNumber},
        {"KEEPALIVE COUNT", "6",
         "Unanswered probes after which the connection counts as lost; a command sent to a "
         "server that went away fails after as many seconds as the probes take",
         TParamKind::kNumber},
        {"STATEMENT TIMEOUT", "0",
         "Seconds after which the server cancels a statement; 0 lets statements run as long as "
         "they take",
         TParamKind::kNumber},
        {"SEARCH PATH", "",
         "Schemas searched for unqualified names, separated by commas; empty: the server's "
         "default"},
        {"SSL MODE", "prefer",
         "libpq sslmode: disable, allow, prefer, require, verify-ca or "
         "verify-full"},
    };
  }
  // The database name is the parameter that identifies the physical database, not the server or
  // port.
  std::string PhysicalNameParam() const override { return "DATABASE NAME"; }
  // Each call opens a separate connection from the open parameters; the driver keeps no pointer to
  // it, so the caller owns it alone.
  std::unique_ptr<TConnection> Connect(const TNameValues& params) override {
    return std::make_unique<pg::TPgConnection>(params);
  }
  std::vector<TMetaTableType> TableTypes() const override { return pg::PgTableTypes(); }
  // The table type argument is ignored: every table type offers the same field types.
  std::vector<TMetaFieldType> FieldTypes(const std::string&) const override {
    return pg::PgFieldTypes();
  }
  std::vector<TMetaIndexType> IndexTypes() const override { return pg::PgIndexTypes(); }
};

}  // namespace

// TPgDriver sits in an anonymous namespace, so this factory is the only way other sources can
// obtain the driver.
std::unique_ptr<TDriver> CreatePgDriver() {
  return std::make_unique<TPgDriver>();
}

}  // namespace zde
