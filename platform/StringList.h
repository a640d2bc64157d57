// TStringList: an ordered list of strings, each with an attached object, with name=value access,
// optional sorting, line and delimited text forms, and change notification.
#pragma once

#include "platform/Exception.h"

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Object.h"

// Raised for a bad index ("List index out of bounds (%d)"), a refused duplicate ("String list does
// not allow duplicates") or an operation that would break a sorted list ("Operation not allowed on
// sorted list").
KVL_EXCEPTION(EListError, Exception);

// What Add does with a string already present in a sorted list.
enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
// Orders the entries at two indexes of the list: negative, 0 or positive.
using TStringListSortCompare = std::function<int(const TStringList& list, int a, int b)>;

class TStringList : public TObject {
  KVL_CLASS(TStringList, TObject)

 public:
  TStringList();
  explicit TStringList(bool owns_objects);
  TStringList(std::initializer_list<std::string_view> strings);
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;
  ~TStringList() override;

  // --- entries (indexes are 0-based; a bad one raises EListError) ---
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  // Replaces the string at `index`; not allowed on a sorted list.
  void SetStrings(int index, std::string_view value);
  TObject* GetObject(int index) const;
  // Attaches `object`; a list that owns its objects frees the one it replaces.
  void SetObject(int index, TObject* object);

  // Appends (or, sorted, inserts in order) and returns the position; -1 is never returned, but a
  // sorted list with dupIgnore returns the position of the string already there.
  int Add(std::string_view value);
  int AddObject(std::string_view value, TObject* object);
  void Insert(int index, std::string_view value);
  void InsertObject(int index, std::string_view value, TObject* object);
  // Removes an entry; a list that owns its objects frees the entry's object.
  void Delete(int index);
  void Clear();
  void Move(int from, int to);
  void Exchange(int a, int b);
  void AddStrings(const TStringList& other);
  void AddStrings(const std::vector<std::string>& strings);
  // Becomes a copy of `other`'s strings and objects (shared, not copied) and of its separators.
  void Assign(const TStringList& other);
  std::vector<std::string> ToVector() const;

  // --- searching (by the CaseSensitive rule) ---
  int IndexOf(std::string_view value) const;
  int IndexOfName(std::string_view name) const;
  int IndexOfObject(const TObject* object) const;
  // Binary search of a sorted list: true when found, with `index` the first match; otherwise
  // `index` is where the string would go.
  bool Find(std::string_view value, int& index) const;

  // --- name=value entries ---
  // The text before the first NameValueSeparator; empty when there is none.
  std::string Names(int index) const;
  // The text after the first NameValueSeparator; empty when there is none.
  std::string ValueFromIndex(int index) const;
  std::string Values(std::string_view name) const;
  // Sets the value of `name`, adding the entry when missing; an empty value removes the entry.
  void SetValues(std::string_view name, std::string_view value);
  char NameValueSeparator() const { return name_value_separator_; }
  void SetNameValueSeparator(char separator) { name_value_separator_ = separator; }

  // --- order ---
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool case_sensitive);
  // Stable sort by the CaseSensitive rule.
  void Sort();
  // Stable sort by `compare`; not allowed on a sorted list.
  void CustomSort(const TStringListSortCompare& compare);
  // Compares two strings by the CaseSensitive rule (case-insensitive folds ASCII letters).
  int CompareStrings(std::string_view a, std::string_view b) const;

  // --- text forms ---
  // Every entry followed by "\n".
  std::string Text() const;
  // Replaces the entries by the lines of `text`, split at LF, CRLF or CR; a final line end adds no
  // empty line.
  void SetText(std::string_view text);
  // Entries joined by Delimiter; an entry holding the delimiter, the quote character, a space or
  // a control character (only the first two with StrictDelimiter) is quoted with QuoteChar, quotes
  // inside doubled. A single empty entry is written as two quote characters.
  std::string DelimitedText() const;
  // Replaces the entries by the items of `text`: split at Delimiter and, without StrictDelimiter,
  // at runs of spaces and control characters, which are also trimmed around items; quoted parts
  // keep everything up to the closing quote, a doubled quote standing for one.
  void SetDelimitedText(std::string_view text);
  // DelimitedText with ',' and '"', not strict.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char delimiter) { delimiter_ = delimiter; }
  char QuoteChar() const { return quote_char_; }
  void SetQuoteChar(char quote) { quote_char_ = quote; }
  bool StrictDelimiter() const { return strict_delimiter_; }
  void SetStrictDelimiter(bool strict) { strict_delimiter_ = strict; }

  // Reads the lines of a file, dropping a UTF-8 byte order mark (EFOpenError when it cannot) /
  // writes Text to it, replacing the file only when complete (EFCreateError).
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

  // --- ownership and notification ---
  bool OwnsObjects() const { return owns_objects_; }
  void SetOwnsObjects(bool owns) { owns_objects_ = owns; }
  // Between BeginUpdate and the matching EndUpdate, OnChange waits; EndUpdate calls it once when
  // anything changed.
  void BeginUpdate();
  void EndUpdate();
  std::function<void(TStringList& list)> OnChange;

 private:
  struct TItem {
    std::string text;
    TObject* object = nullptr;
  };

  void CheckIndex(int index) const;
  void CheckNotSorted() const;
  void InsertItem(int index, std::string_view value, TObject* object);
  void SortItems(const std::function<bool(const TItem&, const TItem&)>& less);
  void FreeObject(TObject* object) const;
  void Changed();
  std::string DelimitedText(char delimiter, char quote, bool strict) const;
  void SetDelimitedText(std::string_view text, char delimiter, char quote, bool strict);

  std::vector<TItem> items_;
  bool owns_objects_ = false;
  bool sorted_ = false;
  bool case_sensitive_ = false;
  bool strict_delimiter_ = false;
  TDuplicates duplicates_ = dupIgnore;
  char name_value_separator_ = '=';
  char delimiter_ = ',';
  char quote_char_ = '"';
  int update_count_ = 0;
  bool changed_while_updating_ = false;
};
