/*
 * String helpers on byte strings and 1-based positions: byte sets over the 256 values, comparisons
 * and splitting, double quoting, the "#n" character notation and string lists. Case folding
 * touches only the letters a to z, except in SameTextLocale, which decodes UTF-8 and folds through
 * towupper of the current C locale. The functions share no state; ClearStrings and FreeStrings
 * also dispose of the objects attached to a list.
 */
#include "explorer/model/Strutil.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"

TCharSet::TCharSet(std::string_view chars) {
  for (char c : chars) Include(c);
}

TCharSet TCharSet::Range(unsigned char first, unsigned char last) {
  TCharSet set;
  // `code` is wider than unsigned char, so Range(0, 255) stops after 255 instead of wrapping, and
  // first > last gives an empty set.
  for (unsigned code = first; code <= last; ++code) set.bits_.set(code);
  return set;
}

TCharSet& TCharSet::Include(char c) {
  bits_.set(static_cast<unsigned char>(c));
  return *this;
}

TCharSet operator+(TCharSet a, const TCharSet& b) {
  a.bits_ |= b.bits_;
  return a;
}

namespace {

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

int CompareStr(std::string_view a, std::string_view b) {
  int result = a.compare(b);
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
    auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
    // Bytes compare as unsigned after folding a to z, and a prefix sorts first: "ab" < "ABC" and
    // "abd" > "ABC".
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
  return CompareText(a, b) == 0;
}

namespace {

// The code point of the UTF-8 sequence at s[i], advancing i past it; a byte that starts no valid
// sequence is returned as itself, with 0x110000 added so that it never equals a code point.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t length = 0;
  if (lead >= 0xC2 && lead < 0xE0) length = 2;
  if (lead >= 0xE0 && lead < 0xF0) length = 3;
  if (lead >= 0xF0 && lead < 0xF5) length = 4;
  bool valid = length != 0 && i + length <= s.size();
  // 0x7F >> length keeps the lead byte's 5, 4 or 3 payload bits: "é" is C3 A9, length 2, code 3,
  // then (3 << 6) | 0x29 = 0xE9.
  char32_t code = lead & (0x7F >> length);
  for (size_t k = 1; valid && k < length; ++k) {
    auto trail = static_cast<unsigned char>(s[i + k]);
    valid = (trail & 0xC0) == 0x80;
    code = (code << 6) | (trail & 0x3F);
  }
  // A bad lead byte, a cut-off sequence or a bad trail byte consumes only the lead byte, so
  // decoding resumes at the next byte.
  if (!valid) return 0x110000 + static_cast<unsigned char>(s[i++]);
  i += length;
  return code;
}

}  // namespace

bool SameTextLocale(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = NextCodePoint(a, i), y = NextCodePoint(b, j);
    // Equal code points, equal invalid bytes included, match at once; an invalid byte against
    // anything else never does.
    if (x == y) continue;
    if (x >= 0x110000 || y >= 0x110000) return false;
    if (std::towupper(static_cast<wint_t>(x)) != std::towupper(static_cast<wint_t>(y))) {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

std::string UpperCase(std::string_view s) {
  std::string result(s);
  for (char& c : result) c = AsciiUpper(c);
  return result;
}

// Without `c`, LeftOfFirst returns the whole text but the other three return empty, so TableOf and
// ColumnOf of a name without '.' are both empty.
std::string LeftOfFirst(std::string_view s, char c) {
  size_t at = s.find(c);
  return std::string(at == std::string_view::npos ? s : s.substr(0, at));
}

std::string RightOfFirst(std::string_view s, char c) {
  size_t at = s.find(c);
  return at == std::string_view::npos ? std::string() : std::string(s.substr(at + 1));
}

std::string LeftOfLast(std::string_view s, char c) {
  size_t at = s.rfind(c);
  return at == std::string_view::npos ? std::string() : std::string(s.substr(0, at));
}

std::string RightOfLast(std::string_view s, char c) {
  size_t at = s.rfind(c);
  return at == std::string_view::npos ? std::string() : std::string(s.substr(at + 1));
}

std::string NameOf(std::string_view s) {
  return LeftOfFirst(s, '=');
}
std::string ValueOf(std::string_view s) {
  return RightOfFirst(s, '=');
}
std::string TableOf(std::string_view s) {
  return LeftOfLast(s, '.');
}
std::string ColumnOf(std::string_view s) {
  return RightOfLast(s, '.');
}
std::string ArgOf(std::string_view s) {
  return LeftOfFirst(s, ':');
}

// Pops the first ':'-separated argument: "a:b:c" yields "a" and leaves "b:c"; the last argument
// leaves `s` empty.
std::string NextArgOf(std::string& s) {
  std::string arg = ArgOf(s);
  s = RightOfFirst(s, ':');
  return arg;
}

std::string DQuote(std::string_view s) {
  std::string result = "\"";
  for (char c : s) {
    if (c == '"') result += '"';
    result += c;
  }
  result += '"';
  return result;
}

std::string DeDQuote(std::string_view s) {
  if (s.empty() || s[0] != '"') return std::string(s);
  std::string result;
  for (size_t i = 1; i < s.size(); ++i) {
    // Reads up to the first lone quote, turning each doubled quote into one; text after the
    // closing quote is dropped, and an unclosed text keeps its rest.
    if (s[i] == '"') {
      if (i + 1 < s.size() && s[i + 1] == '"') {
        result += '"';
        ++i;
      } else {
        break;
      }
    } else {
      result += s[i];
    }
  }
  return result;
}

namespace {

// The character whose code the decimal text gives; EConvertError unless the text is a decimal
// number from 0 to 255.
char CharOfCode(std::string_view text) {
  bool decimal = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  // Only digits pass, and the fallback 256 makes text that StrToIntDef cannot convert fail like a
  // too-large code, so "256", "-1" and an empty text all raise.
  int code = decimal ? StrToIntDef(text, 256) : 256;
  if (code > 255) throw EConvertError("'" + std::string(text) + "' is not a valid character code");
  return static_cast<char>(code);
}

}  // namespace

char StrToChar(std::string_view s) {
  // A single character stands for itself, "#n" for code n, and text starting with a quote for its
  // second character ("''" gives #0); any other longer text gives #0.
  if (s.empty()) return '\0';
  if (s.size() == 1) return s[0];
  if (s[0] == '#') return CharOfCode(s.substr(1));
  if (s[0] == '\'') return s[1] == '\'' ? '\0' : s[1];
  return '\0';
}

std::string CharToStr(char c) {
  auto code = static_cast<unsigned char>(c);
  // Codes 0 to 32 become "#n", which StrToChar reads back, so the space is written "#32".
  if (code <= 32) return "#" + std::to_string(code);
  return std::string(1, c);
}

bool Match(std::string_view pattern, std::string_view text, int position, bool ignore_case) {
  // The pattern must fit before the text end, so an empty pattern matches at every position from 1
  // to size+1.
  if (position < 1) return false;
  size_t start = static_cast<size_t>(position) - 1;
  if (start > text.size() || text.size() - start < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char a = pattern[i];
    char b = text[start + i];
    if (ignore_case ? AsciiUpper(a) != AsciiUpper(b) : a != b) return false;
  }
  return true;
}

std::string Strip(std::string_view s, const TCharSet& set) {
  std::string result;
  for (char c : s) {
    if (!set.Contains(c)) result += c;
  }
  return result;
}

std::string Trim(std::string_view s) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t start = 0;
  size_t end = s.size();
  while (start < end && blank(s[start])) ++start;
  while (end > start && blank(s[end - 1])) --end;
  return std::string(s.substr(start, end - start));
}

namespace {

// Length of the UTF-8 sequence that the lead byte `c` starts (1 for single bytes).
size_t SequenceLength(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

bool IsTrailByte(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

bool ContainsChars(std::string_view s, int start, const TCharSet& set) {
  size_t i = start < 1 ? 0 : static_cast<size_t>(start) - 1;
  while (i < s.size() && IsTrailByte(static_cast<unsigned char>(s[i]))) ++i;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t length = SequenceLength(c);
    // Only one-byte characters are tested; sequences are skipped whole by their lead byte's
    // length, so bytes 128..255 in `set` never match inside a sequence that a lead byte C0..F7
    // starts.
    if (length == 1) {
      if (set.Contains(s[i])) return true;
      ++i;
    } else {
      i += length;
    }
  }
  return false;
}

std::string StrRepeat(int n, char c) {
  return n > 0 ? std::string(n, c) : std::string();
}

int FindString(std::string_view s, const std::vector<std::string>& array, int high) {
  // A negative `high` searches the whole array, otherwise indices 0 to high clamped to the array;
  // names compare ignoring ASCII case.
  int last = high < 0 ? static_cast<int>(array.size()) - 1
                      : std::min(high, static_cast<int>(array.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    if (SameText(s, array[i])) return i;
  }
  return -1;
}

int StringOrd(std::string_view s, const std::vector<std::string>& array, int high) {
  int index = FindString(s, array, high);
  if (index < 0) MrqErrorCxt(SErrorMapping, std::string(s) + " not found in string list");
  return index;
}

void DelimList(std::string_view s, const TCharSet& delimiters, TStringList& list) {
  list.Clear();
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Each delimiter ends one item, so "a,,b," gives "a", "", "b": inner empty items stay, the one
    // after a final delimiter does not, and an empty text gives no items.
    if (delimiters.Contains(s[i])) {
      list.Add(std::string(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (start < s.size()) list.Add(std::string(s.substr(start)));
}

std::string UnDelimList(const TStringList& list, char c) {
  std::string result;
  for (int i = 0; i < list.Count(); ++i) {
    if (i > 0) result += c;
    result += list[i];
  }
  return result;
}

void ClearStrings(TStringList* list) {
  if (!list) return;
  // Each object is detached from last to first before the strings go; one that the list does not
  // own is deleted here.
  for (int i = list->Count() - 1; i >= 0; --i) {
    TObject* object = list->GetObject(i);
    list->SetObject(i, nullptr);  // an owning list frees the object here
    if (!list->OwnsObjects()) delete object;
  }
  list->Clear();
}

void FreeStrings(TStringList*& list) {
  if (!list) return;
  ClearStrings(list);
  FreeObject(list);
}

int Sign(int64_t i) {
  return i < 0 ? -1 : i > 0 ? 1 : 0;
}
int MaxIntOf(int a, int b) {
  return std::max(a, b);
}
int MinIntOf(int a, int b) {
  return std::min(a, b);
}
uint16_t MaxWordOf(uint16_t a, uint16_t b) {
  return std::max(a, b);
}
uint16_t MinWordOf(uint16_t a, uint16_t b) {
  return std::min(a, b);
}
int64_t MaxLongOf(int64_t a, int64_t b) {
  return std::max(a, b);
}
int64_t MinLongOf(int64_t a, int64_t b) {
  return std::min(a, b);
}

int PreInc(int& i, int n) {
  i += n;
  return i;
}

int PostInc(int& i, int n) {
  int old = i;
  i += n;
  return old;
}

bool CompareMem(const void* a, const void* b, size_t length) {
  // A zero length counts as equal without handing either pointer to memcmp.
  return length == 0 || std::memcmp(a, b, length) == 0;
}
