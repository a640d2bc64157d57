#include "zde/SqlNames.h"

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

}  // namespace

std::string QuoteSqlName(std::string_view name) {
  std::string out;
  size_t start = 0;
  while (true) {
    if (start < name.size() && name[start] == '"') {
      size_t end = QuotedPartEnd(name, start);
      if (end == std::string_view::npos || (end < name.size() && name[end] != '.')) {
        out += Quoted(name.substr(start));
        return out;
      }
      out += name.substr(start, end - start);
      start = end;
    } else {
      size_t dot = name.find('.', start);
      size_t end = dot == std::string_view::npos ? name.size() : dot;
      out += Quoted(name.substr(start, end - start));
      start = end;
    }
    if (start >= name.size()) return out;
    out += '.';
    ++start;
  }
}

}  // namespace zde
