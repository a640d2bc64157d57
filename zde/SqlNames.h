// SQL names in the standard double-quote form that the SQL drivers share: reading a dotted name
// (owner.table) into its parts, spelling one name as such a part, and quoting a name for a
// statement; and the leading keyword by which drivers tell what a statement does.
//
// The rule: a dotted name is a list of parts separated by dots. A part is either a well-formed
// quoted name ("a.b", "say ""hi""": inner quotes doubled), followed by a dot or the end, or plain
// text up to the next dot. Plain text that starts with a quote but is not a well-formed quoted
// part is one plain part up to the end of the name, so no name can end its quotes early.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zde {

// The parts of a dotted name read by the rule above; quoted parts come back without their
// quotes: `sales."a.b"` gives sales and a.b.
std::vector<std::string> SplitSqlName(std::string_view name);

// One name spelled as a part of a dotted name, so that SplitSqlName reads it back whole: as it
// is, or quoted when it holds a dot or starts with a double quote.
std::string SqlNamePart(std::string_view name);

// `name` quoted for use in a statement: each part (SplitSqlName) in double quotes with inner
// quotes doubled, joined by dots.
std::string QuoteSqlName(std::string_view name);

// The first keyword of a statement in upper case, after blanks, opening parentheses, line
// comments and (not nested) block comments; empty when there is none.
std::string LeadingKeyword(std::string_view sql);

}  // namespace zde
