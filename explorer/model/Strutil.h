// Text utilities of the explorer: character sets, the string functions that take definition
// entries and paths apart (NameOf, NextArgOf, DQuote ...), list helpers, object lifetime helpers
// and small arithmetic helpers.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStringList;

// A set of 8-bit characters.
class TCharSet {
 public:
  TCharSet() = default;
  // The characters of `chars` (a NUL inside the view counts as character 0).
  TCharSet(std::string_view chars);  // NOLINT(google-explicit-constructor): sets read as texts
  TCharSet(const char* chars) : TCharSet(std::string_view(chars)) {}  // NOLINT
  // The characters with codes first..last.
  static TCharSet Range(unsigned char first, unsigned char last);

  bool Contains(char c) const { return bits_[static_cast<unsigned char>(c)]; }
  TCharSet& Include(char c);
  friend TCharSet operator+(TCharSet a, const TCharSet& b);

 private:
  std::bitset<256> bits_;
};

// Ordinal, case-sensitive comparison: negative, zero or positive.
int CompareStr(std::string_view a, std::string_view b);
// Comparison ignoring the case of ASCII letters.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
// Equality of UTF-8 texts ignoring case as the user's locale (LC_CTYPE) folds letters; bytes
// that are no valid UTF-8 compare as they stand.
bool SameTextLocale(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);

// Parts of a text around a character; see each function.
std::string LeftOfFirst(std::string_view s, char c);   // before the first c, or all of s
std::string RightOfFirst(std::string_view s, char c);  // after the first c, or empty
std::string LeftOfLast(std::string_view s, char c);    // before the last c, or empty
std::string RightOfLast(std::string_view s, char c);   // after the last c, or empty
std::string NameOf(std::string_view s);                // LeftOfFirst(s, '=')
std::string ValueOf(std::string_view s);               // RightOfFirst(s, '=')
std::string TableOf(std::string_view s);               // LeftOfLast(s, '.')
std::string ColumnOf(std::string_view s);              // RightOfLast(s, '.')
std::string ArgOf(std::string_view s);                 // LeftOfFirst(s, ':')
// ArgOf(s); s keeps what follows the first colon (empty when there is none).
std::string NextArgOf(std::string& s);

// s in double quotes, inner double quotes doubled.
std::string DQuote(std::string_view s);
// When s starts with a double quote: the quoted text with doubled quotes made single, anything
// after the closing quote dropped; otherwise s.
std::string DeDQuote(std::string_view s);

// "" -> #0; one character -> itself; "#n" -> the character with decimal code n (EConvertError
// when n is no decimal number from 0 to 255); "'x'..." -> x (#0 for "''"); anything else -> #0.
char StrToChar(std::string_view s);
// #0 -> "#0", codes 1..32 -> "#" and the code, any other character -> itself.
std::string CharToStr(char c);

// True when `text` at the 1-based `position` starts with `pattern` (ASCII case folded when
// `ignoreCase`); false for a position below 1 or a rest shorter than the pattern.
bool Match(std::string_view pattern, std::string_view text, int position, bool ignore_case);
// s without the characters of `set`.
std::string Strip(std::string_view s, const TCharSet& set);
// `s` without leading and trailing blanks and control characters.
std::string Trim(std::string_view s);
// True when s from the 1-based `start` on holds a character of `set`. A multi-byte UTF-8
// character counts as one character and never matches; a start inside one moves past it.
bool ContainsChars(std::string_view s, int start, const TCharSet& set);
std::string StrRepeat(int n, char c);

// Index of s in array[0..high] ignoring case (high -1: the whole array), or -1.
int FindString(std::string_view s, const std::vector<std::string>& array, int high = -1);
// As FindString; a missing s raises EMrqError "Mapping error: <s> not found in string list".
int StringOrd(std::string_view s, const std::vector<std::string>& array, int high = -1);

// The list becomes the pieces of s between characters of `delimiters`: empty pieces between two
// delimiters and before a leading one are kept, a trailing delimiter adds none, "" gives none.
void DelimList(std::string_view s, const TCharSet& delimiters, TStringList& list);
// The entries of the list joined with c.
std::string UnDelimList(const TStringList& list, char c);

// Object lifetime helpers. FreeObject deletes and clears the pointer; ClearList deletes every
// item from the last to the first and empties the vector; FreeList also deletes the vector.
template <class T>
void FreeObject(T*& object) {
  delete object;
  object = nullptr;
}
template <class T>
void ClearList(std::vector<T*>& list) {
  while (!list.empty()) {
    T* item = list.back();
    list.pop_back();
    delete item;
  }
}
template <class T>
void FreeList(std::vector<T*>*& list) {
  if (!list) return;
  ClearList(*list);
  FreeObject(list);
}
// Deletes the object of every entry from the last to the first, then empties the list; nothing
// for nullptr. FreeStrings also deletes the list and clears the pointer.
void ClearStrings(TStringList* list);
void FreeStrings(TStringList*& list);

// Arithmetic helpers.
int Sign(int64_t i);
int MaxIntOf(int a, int b);
int MinIntOf(int a, int b);
uint16_t MaxWordOf(uint16_t a, uint16_t b);
uint16_t MinWordOf(uint16_t a, uint16_t b);
int64_t MaxLongOf(int64_t a, int64_t b);
int64_t MinLongOf(int64_t a, int64_t b);
int PreInc(int& i, int n);   // adds n, returns the new value
int PostInc(int& i, int n);  // adds n, returns the old value
bool CompareMem(const void* a, const void* b, size_t length);
