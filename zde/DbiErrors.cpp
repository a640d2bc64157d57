// Engine error stack, standard texts and the exception classes.
#include "zde/DbiErrors.h"

#include <unordered_map>

namespace {

// The stack that failing call-interface functions fill and Check drains. It is thread_local, so
// each thread sees only the errors of its own calls.
thread_local std::vector<TDbiErrorEntry> last_errors;

// Joins the entries' messages one per line. Empty messages are skipped, and so is any message
// already contained in the text built so far: "Table does not exist: ORDERS" followed by "Table
// does not exist" gives one line, while the reverse order keeps both.
std::string JoinMessages(const std::vector<TDbiErrorEntry>& entries) {
  std::string text;
  for (const TDbiErrorEntry& e : entries) {
    if (e.Message.empty()) continue;
    if (text.find(e.Message) != std::string::npos) continue;
    if (!text.empty()) text += '\n';
    text += e.Message;
  }
  return text;
}

}  // namespace

ENoResultSet::ENoResultSet() : EDatabaseError("The statement returned no result set") {}

EDBEngineError::EDBEngineError(std::vector<TDbiErrorEntry> entries)
    : EDatabaseError(JoinMessages(entries)), entries_(std::move(entries)) {}

// Builds a one-entry error with an empty server state; an empty message takes the code's standard
// text from DbiErrorText.
EDBEngineError::EDBEngineError(DBIResult code, const std::string& message, std::int32_t native)
    : EDBEngineError(std::vector<TDbiErrorEntry>{
          {code, native, std::string(), message.empty() ? DbiErrorText(code) : message}}) {}

// The new entry goes first, ahead of copies of the existing ones, because the first entry is the
// most general and supplies ErrorCode; this object itself stays unchanged.
EDBEngineError EDBEngineError::WithContext(DBIResult code, const std::string& message) const {
  std::vector<TDbiErrorEntry> entries;
  entries.push_back({code, 0, std::string(), message});
  entries.insert(entries.end(), entries_.begin(), entries_.end());
  return EDBEngineError(std::move(entries));
}

std::string DbiErrorText(DBIResult code) {
  static const std::unordered_map<DBIResult, const char*> texts = {
      {DBIERR_INTERNAL, "Internal engine error"},
      {DBIERR_UNKNOWNALIAS, "Unknown database alias"},
      {DBIERR_UNKNOWNDRIVER, "Unknown driver"},
      {DBIERR_TABLENOTFOUND, "Table does not exist"},
      {DBIERR_FIELDNOTFOUND, "Field not found"},
      {DBIERR_RECNOTFOUND, "Record not found"},
      {DBIERR_INDEXNOTFOUND, "Index does not exist"},
      {DBIERR_CFGPATHNOTFOUND, "Configuration path not found"},
      {DBIERR_UNKNOWNDATABASE, "Unknown database"},
      {DBIERR_CFGREAD, "Cannot read the configuration file"},
      {DBIERR_CFGWRITE, "Cannot write the configuration file"},
      {DBIERR_FILEOPEN, "Cannot open the database file"},
      {DBIERR_FILECORRUPT, "The table file is damaged"},
      {DBIERR_FILEWRITE, "Cannot write the table file"},
      {DBIERR_TABLEEXISTS, "The table exists already"},
      {DBIERR_INVALIDHNDL, "Invalid handle"},
      {DBIERR_INVALIDPARAM, "Invalid parameter"},
      {DBIERR_NOSUCHPROP, "The object has no such property"},
      {DBIERR_BUFFTOOSMALL, "Buffer too small"},
      {DBIERR_READONLYPROP, "The property is read only"},
      {DBIERR_INVALIDNAME, "Invalid name"},
      {DBIERR_TYPEMISMATCH, "Type mismatch"},
      {DBIERR_KEYVIOL, "Key violation"},
      {DBIERR_CONSTRAINT, "Constraint violation"},
      {DBIERR_REQUIRED, "Field value required"},
      {DBIERR_RECCHANGED, "Record changed or deleted by another user"},
      {DBIERR_NOTSUPPORTED, "Not supported by this driver"},
      {DBIERR_READONLY, "The cursor is read only"},
      {DBIERR_NOUPDATEKEY, "The table has no key to update its rows by"},
      {DBIERR_CFGDAMAGED, "The configuration file is damaged"},
      {DBIERR_ALIASEXISTS, "The alias already exists"},
      {DBIERR_ALIASREADONLY, "The alias cannot be changed in this mode"},
      {DBIERR_CFGNOMODE, "No configuration mode allows this"},
      {DBIERR_CFGNOTLOADED, "The configuration file was not loaded"},
      {DBIERR_QRYSYNTAX, "Invalid statement"},
      {DBIERR_PARAMNOTSET, "A parameter has no value"},
      {DBIERR_PARAMTYPE, "A parameter has a value of the wrong type"},
      {DBIERR_FILTERSYNTAX, "Invalid filter expression"},
      {DBIERR_CANCELLED, "The operation was cancelled"},
      {DBIERR_LOGINFAILED, "Log-in failed"},
      {DBIERR_NOPASSWORD, "A password is needed"},
      {DBIERR_LOGINCANCELLED, "Log-in cancelled"},
      {DBIERR_CONNECTFAILED, "Cannot connect to the database"},
      {DBIERR_CONNECTIONLOST, "The connection to the server was lost"},
      {DBIERR_ACTIVETRAN, "A transaction is already active"},
      {DBIERR_NOACTIVETRAN, "No transaction is active"},
      {DBIERR_SERVER, "Server error"},
      {DBIERR_NOCURRREC, "No current record"},
      {DBIERR_CURSORBUSY, "The connection is busy with another cursor"},
      {DBIERR_NOTPREPARED, "The statement is not prepared"},
      {DBIERR_ENGINEBUSY, "The engine is busy with a call that has not ended"},
      {DBIERR_FILELOCKED, "Table is locked"},
  };
  // Codes missing from the table still get a text: for example, 12345 gives "Engine error 12345".
  auto it = texts.find(code);
  if (it != texts.end()) return it->second;
  return "Engine error " + std::to_string(code);
}

void Check(DBIResult result) {
  if (result == DBIERR_NONE) return;
  std::vector<TDbiErrorEntry> entries;
  // The stack is taken only when its first code matches result, so entries left by an older
  // failure never decorate an unrelated result.
  if (!last_errors.empty() && last_errors.front().ErrorCode == result) entries.swap(last_errors);
  // Cleared in both cases, so a second Check of the same code cannot raise the same entries again.
  last_errors.clear();
  if (entries.empty()) entries.push_back({result, 0, std::string(), DbiErrorText(result)});
  throw EDBEngineError(std::move(entries));
}

void DbiError(DBIResult code) {
  // A zero code still raises, as DBIERR_INTERNAL, because the function is declared never to
  // return.
  Check(code == DBIERR_NONE ? DBIERR_INTERNAL : code);
  throw EDBEngineError(DBIERR_INTERNAL, std::string());
}

// The reference is to the live stack, so its contents change with the next failing call, Guard or
// Check on this thread.
const std::vector<TDbiErrorEntry>& DbiLastErrors() {
  return last_errors;
}

void DbiClearErrors() {
  last_errors.clear();
}

// Copies the error's entries onto this thread's stack, replacing what was there, and returns the
// first code. An error without entries is given one internal entry, so the result is never 0.
DBIResult DbiFail(const EDBEngineError& error) {
  last_errors = error.Entries();
  if (last_errors.empty()) last_errors.push_back({DBIERR_INTERNAL, 0, {}, "Internal engine error"});
  return last_errors.front().ErrorCode;
}

// Wraps code and message in a one-entry error; an empty message gets the code's standard text.
DBIResult DbiFail(DBIResult code, const std::string& message) {
  return DbiFail(EDBEngineError(code, message));
}

void RaiseEngine(DBIResult code, const std::string& message, std::int32_t native) {
  throw EDBEngineError(code, message, native);
}
