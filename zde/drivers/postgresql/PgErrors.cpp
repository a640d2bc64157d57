// The POSTGRESQL driver's errors: the SQLSTATE is kept as text and, packed six bits per
// character the way the server packs it, as the native code; the primary message is the text.
// A failure that leaves the connection broken is DBIERR_CONNECTIONLOST, whatever the server
// said before it went (an administrator's termination, a shutdown, a network failure).
#include <libpq-fe.h>

#include <algorithm>
#include <cstring>

#include "zde/DbiErrors.h"
#include "zde/drivers/postgresql/PgInternal.h"

namespace zde::pg {
namespace {

std::int32_t PackSqlState(const std::string& state) {
  if (state.size() != 5) return 0;
  std::int32_t code = 0;
  for (int i = 0; i < 5; ++i) code |= ((state[i] - '0') & 0x3F) << (6 * i);
  return code;
}

DBIResult Classify(const std::string& state, const std::string& message) {
  if (state == "23505") return DBIERR_KEYVIOL;
  if (state == "23502") return DBIERR_REQUIRED;
  if (state.rfind("23", 0) == 0) return DBIERR_CONSTRAINT;
  if (state == "42P01") return DBIERR_TABLENOTFOUND;
  // query_canceled: a cancel request, or the statement timeout of the connection.
  if (state == "57014") return DBIERR_CANCELLED;
  if (state == "28P01" || state == "28000") return DBIERR_LOGINFAILED;
  if (state.rfind("08", 0) == 0) return DBIERR_CONNECTIONLOST;
  if (state.empty() && message.find("no password supplied") != std::string::npos)
    return DBIERR_NOPASSWORD;
  if (state.empty() && message.find("password authentication failed") != std::string::npos)
    return DBIERR_LOGINFAILED;
  return DBIERR_SERVER;
}

std::string Trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The first message of a connection's error text without its severity ("FATAL:  "): when the
// server ended the connection, its reason, before libpq's own word that the link closed.
std::string FirstMessage(const char* text) {
  std::string s = text ? text : "";
  s = s.substr(0, s.find('\n'));
  size_t colon = s.find(":  ");
  if (colon != std::string::npos && colon > 0 &&
      std::all_of(s.begin(), s.begin() + colon, [](char c) { return c >= 'A' && c <= 'Z'; }))
    s.erase(0, colon + 3);
  return s;
}

}  // namespace

void TPgResultFree::operator()(PGresult* result) const {
  PQclear(result);
}

void RaisePg(PGconn* conn, const PGresult* result, TPgStage stage) {
  std::string state, message;
  if (result) {
    const char* s = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    state = s ? s : "";
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    message = primary ? primary : Trimmed(PQresultErrorMessage(result));
    const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
    if (detail) message += " (" + std::string(detail) + ")";
  }
  bool broken = !conn || PQstatus(conn) == CONNECTION_BAD;
  if (stage == TPgStage::kConnected && broken && state.empty() && conn)
    message = FirstMessage(PQerrorMessage(conn));
  if (message.empty() && conn) message = Trimmed(PQerrorMessage(conn));
  if (message.empty()) message = "unknown error";
  DBIResult code = Classify(state, message);
  if (stage == TPgStage::kConnecting && broken && state.empty()) code = DBIERR_CONNECTFAILED;
  std::vector<TDbiErrorEntry> entries;
  if (stage == TPgStage::kConnected && broken) {
    code = DBIERR_CONNECTIONLOST;
    entries.push_back({code, 0, std::string(), DbiErrorText(code)});
  }
  entries.push_back({code, PackSqlState(state), state, "PostgreSQL: " + message});
  throw EDBEngineError(std::move(entries));
}

}  // namespace zde::pg
