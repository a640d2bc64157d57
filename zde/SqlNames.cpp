#include "zde/SqlNames.h"

#include <algorithm>

namespace zde {
namespace {

std::string Quoted(std::string_view part) {
  std::string out = "\"";
  for (char c : part) {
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
      if (end == std::string_view::npos || (end < name.size() && name[end] != '.')) {
        parts.emplace_back(name.substr(start));
        return parts;
      }
      parts.push_back(Unquoted(name, start, end));
    } else {
      end = std::min(name.find('.', start), name.size());
      parts.emplace_back(name.substr(start, end - start));
    }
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

}  // namespace zde
