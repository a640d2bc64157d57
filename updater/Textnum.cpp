/*
 * Text and number helpers in two families. DecimalInt trims spaces and accepts only a whole signed
 * integer, and VersionBuild, VersionParts and IntOrDefault build on it, turning its nullopt into 0
 * or a fallback. VersionNumber and ParseDecimal read characters themselves and never fail: they
 * skip what they cannot use or stop at it. NextSysKey is the only routine here that raises.
 */
#include "updater/Textnum.h"

#include <charconv>

#include "platform/Numbers.h"

std::string RightStr(std::string_view s, int n) {
  if (n <= 0) return std::string();
  if (static_cast<size_t>(n) >= s.size()) return std::string(s);
  return std::string(s.substr(s.size() - n));
}

int PosOfOccurrence(std::string_view sub, std::string_view s, int n) {
  if (sub.empty()) return 0;
  if (n == 0) {
    // n = 0 searches from the end, so "a" in "banana" gives 6.
    size_t at = s.rfind(sub);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
  }
  size_t from = 0;
  for (int found = 0;; ++found) {
    size_t at = s.find(sub, from);
    if (at == std::string_view::npos) return 0;
    if (found + 1 == n) return static_cast<int>(at) + 1;
    // The search resumes one past the match, so overlapping matches count: "aa" in "aaa" with n =
    // 2 gives 2.
    from = at + 1;
  }
}

int64_t VersionNumber(std::string_view v) {
  std::string digits;
  int part = 0;
  for (char c : v) {
    if (c == '.') {
      // The third dot ends the scan, so a fourth part never adds digits; characters other than
      // digits and dots are skipped.
      if (++part == 3) break;
    } else if (c >= '0' && c <= '9') {
      digits += c;
    }
  }
  int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  (void)end;
  // No digits at all, or more than fit in 64 bits, make from_chars fail, and the result is 0.
  return error == std::errc() ? value : 0;
}

int64_t VersionBuild(std::string_view v) {
  size_t dot = v.rfind('.');
  std::string_view last = dot == std::string_view::npos ? v : v.substr(dot + 1);
  return DecimalInt(last).value_or(0);
}

std::array<int64_t, 4> VersionParts(std::string_view v) {
  std::array<int64_t, 4> parts{0, 0, 0, 0};
  size_t start = 0;
  for (size_t i = 0; i < parts.size() && start <= v.size(); ++i) {
    size_t dot = v.find('.', start);
    std::string_view part =
        v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    auto number = DecimalInt(part);
    // A negative or unreadable part becomes 0; fewer than four parts leave the rest 0 and a fifth
    // is never read: "2.x" gives {2, 0, 0, 0}.
    parts[i] = number && *number >= 0 ? *number : 0;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

double ParseDecimal(std::string_view s) {
  double value = 0;
  double weight = 0.1;
  bool negative = false;
  bool fraction = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (i == 0 && (c == '+' || c == '-')) {
      negative = c == '-';
    } else if (c == ',' || c == '.') {
      // A second separator ends the number: "1.234,5" gives 1.234 and "-1,5" gives -1.5.
      if (fraction) break;
      fraction = true;
    } else if (c >= '0' && c <= '9') {
      if (fraction) {
        value += (c - '0') * weight;
        weight /= 10;
      } else {
        value = value * 10 + (c - '0');
      }
    } else {
      // Any other character, including a sign past the first position, stops reading: "12a" gives
      // 12.
      break;
    }
  }
  return negative ? -value : value;
}

namespace {

constexpr std::string_view kBase36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t kSysKeyDigits = 8;

}  // namespace

std::string NextSysKey(std::string_view key) {
  if (key.size() < kSysKeyDigits)
    throw ESysKeyError("Systeemsleutel \"" + std::string(key) + "\" is korter dan 8 tekens");
  std::string next(key);
  for (size_t i = kSysKeyDigits; i-- > 0;) {
    size_t digit = kBase36.find(next[i]);
    if (digit == std::string_view::npos)
      throw ESysKeyError("Systeemsleutel \"" + std::string(key) + "\" is geen base-36 getal");
    if (digit + 1 < kBase36.size()) {
      next[i] = kBase36[digit + 1];
      return next;
    }
    // A Z wraps to 0 and carries one position left: "0000000Z" becomes "00000010".
    next[i] = '0';
  }
  throw ESysKeyError("Systeemsleutel \"" + std::string(key) +
                     "\" kan niet verder worden opgehoogd");
}

std::optional<int64_t> DecimalInt(std::string_view s) {
  s = TrimSpaces(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  // One leading plus is allowed; "++5" is refused.
  if (s.empty() || s[0] == '+') return std::nullopt;
  int64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Trailing text such as "12a", or a value beyond 64 bits, gives nullopt.
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

int IntOrDefault(std::string_view s, int fallback) {
  auto value = DecimalInt(s);
  // The range is checked on the 64-bit value before narrowing, so 3000000000 yields the fallback
  // instead of a wrapped int.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return fallback;
  return static_cast<int>(*value);
}
