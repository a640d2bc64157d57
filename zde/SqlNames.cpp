/*
 * Splits, builds and quotes dotted SQL names, and finds the first keyword of a statement.
 * SplitSqlName walks a name one part at a time. QuotedPartEnd finds where a quoted part closes,
 * and Unquoted undoubles that part's inner quotes. QuoteSqlName quotes each part that SplitSqlName
 * returns with Quoted. SqlNamePart quotes a single name only when splitting would otherwise cut it
 * or change it.
 */
#include "zde/SqlNames.h"

#include <algorithm>
#include <cctype>

#include "platform/Numbers.h"

namespace zde {
namespace {

std::string Quoted(std::string_view part) {
  std::string out = "\"";
  for (char c : part) {
    // Doubling the inner quote lets it be read back: say "hi" becomes "say ""hi""".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// The end (one past the closing quote) of the quoted part starting at `start`, or npos when the
// quotes do not close.
size_t QuotedPartEnd(std::string_view name, size_t start) {
  for (size_t i = start + 1; i < name.size(); ++i) {
    if (name[i] != '"') continue;
    // A doubled quote is text inside the part, not its end, so both characters are skipped.
    if (i + 1 < name.size() && name[i + 1] == '"') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

// The text of the quoted part name[start, end): without the outer quotes, inner ones undoubled.
std::string Unquoted(std::string_view name, size_t start, size_t end) {
  std::string out;
  for (size_t i = start + 1; i + 1 < end; ++i) {
    out += name[i];
    // Keeps one quote of each doubled pair by stepping over the second.
    if (name[i] == '"') ++i;
  }
  return out;
}

}  // namespace

std::vector<std::string> SplitSqlName(std::string_view name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end;
    if (start < name.size() && name[start] == '"') {
      end = QuotedPartEnd(name, start);
      // A quoted part followed by anything but a dot or the end is not well formed. For example,
      // "a"b.c closes at 3, where name[3] is 'b', so the rest is returned as one plain part.
      if (end == std::string_view::npos || (end < name.size() && name[end] != '.')) {
        parts.emplace_back(name.substr(start));
        return parts;
      }
      parts.push_back(Unquoted(name, start, end));
    } else {
      // When there is no further dot, find gives npos, and min turns that into the end of the
      // name.
      end = std::min(name.find('.', start), name.size());
      parts.emplace_back(name.substr(start, end - start));
    }
    // A trailing dot yields a final empty part: a. gives a and an empty string.
    if (end >= name.size()) return parts;
    start = end + 1;
  }
}

std::string SqlNamePart(std::string_view name) {
  bool plain = name.find('.') == std::string_view::npos && (name.empty() || name[0] != '"');
  return plain ? std::string(name) : Quoted(name);
}

std::string QuoteSqlName(std::string_view name) {
  std::string out;
  for (const std::string& part : SplitSqlName(name)) {
    if (!out.empty()) out += '.';
    out += Quoted(part);
  }
  return out;
}

std::string LeadingKeyword(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size()) {
    if (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(') {
      ++i;
    } else if (sql.compare(i, 2, "--") == 0) {
      i = sql.find('\n', i);
      if (i == std::string_view::npos) return std::string();
    } else if (sql.compare(i, 2, "/*") == 0) {
      i = sql.find("*/", i + 2);
      if (i == std::string_view::npos) return std::string();
      i += 2;
    } else {
      break;
    }
  }
  size_t e = i;
  while (e < sql.size() && std::isalpha(static_cast<unsigned char>(sql[e]))) ++e;
  // Only letters count, so "  (-- x\nselect 1" gives SELECT, and a statement that starts with a
  // digit gives an empty string.
  return AsciiUpperCase(sql.substr(i, e - i));
}

}  // namespace zde
