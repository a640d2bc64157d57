// The RAVELSQL driver's errors: the first error code of the status vector is the native code,
// its SQLSTATE the state, and the server's interpreted messages, joined, the text. Any code of
// the vector may pick the engine code: a key violation is reported under a general one.
#include <ibase.h>
#include <iberror.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "zde/DbiErrors.h"
#include "zde/drivers/ravelsql/RavelInternal.h"

namespace zde::ravel {
namespace {

static_assert(std::is_same_v<ISC_STATUS, TStatusWord>);
static_assert(sizeof(isc_db_handle) == sizeof(THandle));

// The error codes of the status vector, in order.
std::vector<std::intptr_t> Codes(const TStatusWord* status) {
  std::vector<std::intptr_t> codes;
  for (int i = 0; status[i] != isc_arg_end;) {
    switch (status[i]) {
      case isc_arg_gds:
        codes.push_back(status[i + 1]);
        i += 2;
        break;
      case isc_arg_cstring:
        i += 3;
        break;
      default:
        i += 2;
    }
  }
  return codes;
}

// The codes that say the link to the database is gone for good.
bool IsLinkLost(std::intptr_t code) {
  switch (code) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_conn_lost:
    case isc_lost_db_connection:
    case isc_shutdown:
    case isc_att_shutdown:
      return true;
    default:
      return false;
  }
}

DBIResult Classify(const std::vector<std::intptr_t>& codes) {
  for (std::intptr_t code : codes) {
    switch (code) {
      case isc_unique_key_violation:
      case isc_no_dup:
        return DBIERR_KEYVIOL;
      case isc_not_valid:
        return DBIERR_REQUIRED;
      case isc_foreign_key:
      case isc_check_constraint:
        return DBIERR_CONSTRAINT;
      case isc_dsql_relation_err:
        return DBIERR_TABLENOTFOUND;
      case isc_login:
        return DBIERR_LOGINFAILED;
      case isc_cancelled:
        return DBIERR_CANCELLED;
      case isc_io_error:
      case isc_bad_db_format:
      case isc_wrong_ods:
        return DBIERR_FILEOPEN;
    }
    if (IsLinkLost(code)) return DBIERR_CONNECTIONLOST;
  }
  return DBIERR_SERVER;
}

}  // namespace

bool FileMissing(const TStatusWord* status) {
  // The embedded engine gives the system's error number; a server sends it as its text.
  for (int i = 0; status[i] != isc_arg_end; i += status[i] == isc_arg_cstring ? 3 : 2) {
    if (status[i] == isc_arg_unix && status[i + 1] == ENOENT) return true;
    if (status[i] == isc_arg_interpreted &&
        std::strcmp(reinterpret_cast<const char*>(status[i + 1]), "No such file or directory") ==
            0) {
      return true;
    }
  }
  return false;
}

bool ConnectionLost(const TStatusWord* status) {
  for (std::intptr_t code : Codes(status))
    if (IsLinkLost(code)) return true;
  return false;
}

void RaiseRavel(const TStatusWord* status, const std::string& context) {
  std::vector<std::intptr_t> codes = Codes(status);
  std::string message;
  const ISC_STATUS* cursor = status;
  char line[1024];
  while (fb_interpret(line, sizeof line, &cursor) > 0) {
    if (!message.empty()) message += "; ";
    message += line;
  }
  if (message.empty()) message = "unknown error";
  char state[6] = {};
  fb_sqlstate(state, status);
  DBIResult code = Classify(codes);
  std::int32_t native = codes.empty() ? 0 : static_cast<std::int32_t>(codes.front());
  std::vector<TDbiErrorEntry> entries;
  if (!context.empty()) entries.push_back({code, 0, std::string(), context});
  entries.push_back({code, native, state, "Firebird: " + message});
  throw EDBEngineError(std::move(entries));
}

}  // namespace zde::ravel
