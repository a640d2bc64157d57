// The defaults of the drivers' metadata section: a list a driver does not answer is not
// supported.
#include "zde/DbiErrors.h"
#include "zde/Driver.h"

namespace zde {
namespace {

// NotSupported is [[noreturn]], so each default below can end in it without a return statement;
// the caller gets DBIERR_NOTSUPPORTED with the list's name in the message.
[[noreturn]] void NotSupported(const char* list) {
  RaiseEngine(DBIERR_NOTSUPPORTED, std::string("The driver gives no ") + list);
}

}  // namespace

// The arguments here and in the other connection defaults are ignored; a driver answers a list
// only by overriding its method.
std::vector<TMetaTable> TConnection::MetaTables(bool) {
  NotSupported("table list");
}

std::vector<TMetaProcedure> TConnection::MetaProcedures(bool) {
  NotSupported("procedure list");
}

std::vector<TMetaProcParam> TConnection::MetaProcParams(const std::string&, int) {
  NotSupported("procedure parameter list");
}

std::vector<TMetaCheck> TConnection::MetaChecks(const std::string&, const std::string&) {
  NotSupported("validity check list");
}

std::vector<TMetaForeignKey> TConnection::MetaForeignKeys(const std::string&, const std::string&) {
  NotSupported("referential integrity list");
}

std::vector<TMetaSecurity> TConnection::MetaSecurity(const std::string&, const std::string&) {
  NotSupported("security list");
}

std::vector<TMetaFamilyMember> TConnection::MetaFamily(const std::string&, const std::string&) {
  NotSupported("family list");
}

// These three are the driver-wide lists: they are const and take no connection, unlike the
// connection methods above.
std::vector<TMetaTableType> TDriver::TableTypes() const {
  NotSupported("table type list");
}

std::vector<TMetaFieldType> TDriver::FieldTypes(const std::string&) const {
  NotSupported("field type list");
}

std::vector<TMetaIndexType> TDriver::IndexTypes() const {
  NotSupported("index type list");
}

}  // namespace zde
