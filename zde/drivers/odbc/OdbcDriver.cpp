// The ODBC driver: its parameters, connections, data sources and types.
#include "zde/drivers/odbc/OdbcDriver.h"

#include <sql.h>
#include <sqlext.h>

#include "zde/drivers/odbc/OdbcInternal.h"

namespace zde {
namespace {

// The engine's entry for the ODBC driver: fixed answers about parameters and types, connections
// built as odbc::TOdbcConnection, and the driver manager's list of data sources.
class TOdbcDriver : public TDriver {
 public:
  std::string Name() const override { return "ODBC"; }
  std::string Description() const override { return "ODBC data sources through unixODBC"; }
  bool IsSQLBased() const override { return true; }
  bool UsesLogin() const override { return true; }
  std::vector<TDriverParam> InitParams() const override {
    return {{"VERSION", "3", "ODBC version the driver asks of the driver manager"},
            {"TYPE", "SERVER", "Kind of driver: the data sources of the ODBC driver manager"}};
  }
  std::vector<TDriverParam> OpenParams() const override {
    return {
        {"ODBC DSN", "", "Name of the ODBC data source (odbc.ini)"},
        {"USER NAME", "", "Account to log in with; the password is asked at log-in, never stored"},
        {"LOGIN TIMEOUT", "0",
         "Seconds to wait for the data source to accept the log-in; 0 leaves the driver's wait",
         TParamKind::kNumber},
    };
  }
  std::string PhysicalNameParam() const override { return "ODBC DSN"; }
  // Each call builds a new odbc::TOdbcConnection from the given parameters.
  std::unique_ptr<TConnection> Connect(const TNameValues& params) override {
    return std::make_unique<odbc::TOdbcConnection>(params);
  }

  std::vector<TMetaTableType> TableTypes() const override {
    TMetaTableType t;
    t.name = "ODBC";
    t.description = "Table of an ODBC data source";
    t.checks = t.security = t.references = t.primary_keys = t.indexes = true;
    return {t};
  }
  // The argument is ignored: every table type gets the same list of ODBC SQL types.
  std::vector<TMetaFieldType> FieldTypes(const std::string&) const override {
    return odbc::OdbcFieldTypes();
  }
  std::vector<TMetaIndexType> IndexTypes() const override {
    TMetaIndexType t;
    t.name = "INDEX";
    t.description = "Index of an ODBC data source";
    t.kind = TIndexKind::kSql;
    t.primary = t.unique = t.maintained = t.field_descending = true;
    return {t};
  }

  // The data sources of the driver manager (user and system odbc.ini), in its order.
  std::vector<TDataSource> DataSources() const override {
    std::vector<TDataSource> sources;
    SQLHENV env = odbc::Environment();
    // SQL_FETCH_FIRST restarts the driver manager's enumeration, so each DataSources call lists
    // from the start; later calls in the loop continue with SQL_FETCH_NEXT.
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
      SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {0};
      SQLCHAR description[256] = {0};
      SQLSMALLINT name_length = 0, description_length = 0;
      SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &name_length, description,
                                    sizeof description, &description_length);
      // SQL_NO_DATA after the last source ends the loop, and so does any failure, keeping the
      // sources read so far. A description longer than its buffer comes back cut short with
      // SQL_SUCCESS_WITH_INFO, which still counts as success.
      if (!SQL_SUCCEEDED(rc)) break;
      direction = SQL_FETCH_NEXT;
      TDataSource s;
      s.name = reinterpret_cast<const char*>(name);
      s.description = reinterpret_cast<const char*>(description);
      // The physical name parameter carries the data source's name, so opening this alias connects
      // to that source.
      s.params.Set("ODBC DSN", s.name);
      sources.push_back(std::move(s));
    }
    return sources;
  }
};

}  // namespace

std::unique_ptr<TDriver> CreateOdbcDriver() {
  return std::make_unique<TOdbcDriver>();
}

}  // namespace zde
