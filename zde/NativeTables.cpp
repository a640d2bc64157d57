// The native-table section of the driver interface: the answers of a connection or table that
// does not offer a call.
#include "zde/DbiErrors.h"
#include "zde/Driver.h"

namespace zde {

// The base connection answers each native-table call with DBIERR_NOTSUPPORTED, and each message
// names the operation. A driver therefore overrides only the calls it really offers.
std::unique_ptr<TNativeTable> TConnection::OpenTable(const std::string&, bool,
                                                     const std::vector<std::string>&) {
  RaiseEngine(DBIERR_NOTSUPPORTED, "The driver opens tables only through SQL");
}
void TConnection::CreateTable(const TTableDef&, bool) {
  RaiseEngine(DBIERR_NOTSUPPORTED, "The driver creates tables only through SQL");
}
void TConnection::RenameTable(const std::string&, const std::string&) {
  RaiseEngine(DBIERR_NOTSUPPORTED, "The driver renames tables only through SQL");
}
void TConnection::DeleteTable(const std::string&) {
  RaiseEngine(DBIERR_NOTSUPPORTED, "The driver deletes tables only through SQL");
}
void TConnection::AddIndex(const std::string&, const TIndexInfo&) {
  RaiseEngine(DBIERR_NOTSUPPORTED, "The driver adds indexes only through SQL");
}
void TConnection::DeleteIndex(const std::string&, const std::string&, const std::string&) {
  RaiseEngine(DBIERR_NOTSUPPORTED, "The driver drops indexes only through SQL");
}

// The refused file name goes into the message, so the caller can tell which index file was asked
// for.
void TNativeTable::OpenIndexFile(const std::string& file) {
  RaiseEngine(DBIERR_NOTSUPPORTED, "Only dBASE tables open index files: " + file);
}

}  // namespace zde
