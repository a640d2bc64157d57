// Quoting of SQL names in the standard double-quote form that the SQL drivers share.
#pragma once

#include <string>
#include <string_view>

namespace zde {

// `name` quoted for use in a statement: each dot-separated part (owner.table) is put in double
// quotes with inner quotes doubled. A part that is already a well-formed quoted name ("a.b",
// "say ""hi""") is kept as it is; anything else that starts with a quote is quoted whole, so no
// name can end its quotes early and add text to the statement.
std::string QuoteSqlName(std::string_view name);

}  // namespace zde
