// The POSTGRESQL driver: its parameters and connections.
#include "zde/drivers/postgresql/PgDriver.h"

#include <libpq-fe.h>

#include "zde/drivers/postgresql/PgInternal.h"

namespace zde {
namespace {

class TPgDriver : public TDriver {
 public:
  std::string Name() const override { return "POSTGRESQL"; }
  std::string Description() const override { return "PostgreSQL servers through libpq"; }
  bool IsSQLBased() const override { return true; }
  bool UsesLogin() const override { return true; }
  std::vector<TDriverParam> InitParams() const override {
    return {{"VERSION", std::to_string(PQlibVersion()), "Version of the libpq library in use"},
            {"TYPE", "SERVER", "Kind of driver: a database server"}};
  }
  std::vector<TDriverParam> OpenParams() const override {
    return {
        {"SERVER NAME", "localhost",
         "Host name or address of the server, or the folder of its Unix socket"},
        {"PORT", "5432", "TCP port of the server"},
        {"DATABASE NAME", "", "Name of the database on the server"},
        {"USER NAME", "",
         "Account to log in with; the password is asked at log-in or read "
         "from the libpq password file, never stored"},
        {"CONNECT TIMEOUT", "10", "Seconds to wait for the server before failing"},
        {"SEARCH PATH", "",
         "Schemas searched for unqualified names, separated by commas; empty: the server's "
         "default"},
        {"SSL MODE", "prefer",
         "libpq sslmode: disable, allow, prefer, require, verify-ca or "
         "verify-full"},
    };
  }
  std::string PhysicalNameParam() const override { return "DATABASE NAME"; }
  std::unique_ptr<TConnection> Connect(const TNameValues& params) override {
    return std::make_unique<pg::TPgConnection>(params);
  }
};

}  // namespace

std::unique_ptr<TDriver> CreatePgDriver() {
  return std::make_unique<TPgDriver>();
}

}  // namespace zde
