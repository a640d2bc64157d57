/*
 * Keeps the entries as a vector of text and object pairs, and reports each mutation through
 * Changed. Changed either calls OnChange at once or, inside a BeginUpdate/EndUpdate bracket, only
 * notes the change so the outermost EndUpdate fires it once. A sorted list keeps its order by
 * placing new entries through Find's binary search, and CheckNotSorted refuses index-based
 * placement. CompareStrings is the one ordering used by searching, sorting and name lookup. Bulk
 * loaders open an update bracket and also close it when an exception escapes, so the update count
 * is not left raised.
 */
#include "platform/StringList.h"

#include <algorithm>
#include <numeric>

#include "platform/Files.h"

KVL_CLASS_IMPL(TStringList)

namespace {

// Lowers only ASCII A to Z; bytes above 127 pass through, so case-insensitive comparison treats
// non-ASCII letters of different case as different.
char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Space and the control characters 0 to 31 count as blank; the unsigned cast keeps bytes 128 to
// 255 from turning negative and being taken as blank.
bool IsBlankChar(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

TStringList::TStringList() = default;

TStringList::TStringList(bool owns_objects) : owns_objects_(owns_objects) {}

TStringList::TStringList(std::initializer_list<std::string_view> strings) {
  for (std::string_view value : strings) items_.push_back(TItem{std::string(value), nullptr});
}

// Attached objects are deleted only when the list owns them; otherwise the caller keeps them
// alive.
TStringList::~TStringList() {
  if (owns_objects_) {
    for (TItem& item : items_) delete item.object;
  }
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

void TStringList::CheckNotSorted() const {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
}

void TStringList::FreeObject(TObject* object) const {
  if (owns_objects_) delete object;
}

// Inside an update bracket the notification is only recorded, so a bulk load fires OnChange once
// rather than per entry.
void TStringList::Changed() {
  if (update_count_ > 0) {
    changed_while_updating_ = true;
  } else if (OnChange) {
    OnChange(*this);
  }
}

// Only the outermost BeginUpdate clears the pending flag, so nested brackets share one
// notification.
void TStringList::BeginUpdate() {
  if (update_count_++ == 0) changed_while_updating_ = false;
}

void TStringList::EndUpdate() {
  // An unmatched EndUpdate is ignored, so the count never goes negative.
  if (update_count_ == 0) return;
  if (--update_count_ == 0 && changed_while_updating_) {
    changed_while_updating_ = false;
    if (OnChange) OnChange(*this);
  }
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

void TStringList::SetStrings(int index, std::string_view value) {
  CheckNotSorted();
  CheckIndex(index);
  items_[static_cast<size_t>(index)].text = value;
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].object;
}

void TStringList::SetObject(int index, TObject* object) {
  CheckIndex(index);
  // Storing the same object again must not free it, hence the comparison; the old object is freed
  // only after the new one is in place.
  TObject* old = items_[static_cast<size_t>(index)].object;
  items_[static_cast<size_t>(index)].object = object;
  if (old != object) FreeObject(old);
  Changed();
}

int TStringList::Add(std::string_view value) {
  return AddObject(value, nullptr);
}

// An unsorted list appends at Count(). A sorted list with dupAccept steps past all equal strings:
// for case-insensitive ["a","b","b","c"], Add("B") finds index 1, moves to 3 and inserts there.
int TStringList::AddObject(std::string_view value, TObject* object) {
  int index = Count();
  if (sorted_) {
    if (Find(value, index)) {
      if (duplicates_ == dupIgnore) return index;
      if (duplicates_ == dupError) throw EListError("String list does not allow duplicates");
      while (index < Count() &&
             CompareStrings(items_[static_cast<size_t>(index)].text, value) == 0) {
        ++index;
      }
    }
  }
  InsertItem(index, value, object);
  return index;
}

void TStringList::Insert(int index, std::string_view value) {
  InsertObject(index, value, nullptr);
}

void TStringList::InsertObject(int index, std::string_view value, TObject* object) {
  CheckNotSorted();
  if (index < 0 || index > Count()) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  InsertItem(index, value, object);
}

// Does no sorted or bounds check; callers must have done both.
void TStringList::InsertItem(int index, std::string_view value, TObject* object) {
  items_.insert(items_.begin() + index, TItem{std::string(value), object});
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  TObject* object = items_[static_cast<size_t>(index)].object;
  items_.erase(items_.begin() + index);
  FreeObject(object);
  Changed();
}

// The items are detached before their objects are freed, so the list is already empty meanwhile;
// an empty list returns without notifying.
void TStringList::Clear() {
  if (items_.empty()) return;
  std::vector<TItem> old;
  old.swap(items_);
  for (TItem& item : old) FreeObject(item.object);
  Changed();
}

// Erasing first and then inserting leaves the item at final position `to`: moving 0 to 2 in
// [a,b,c] gives [b,c,a]. `to` must be an existing index, so the last slot is Count()-1.
void TStringList::Move(int from, int to) {
  CheckNotSorted();
  CheckIndex(from);
  CheckIndex(to);
  if (from == to) return;
  TItem item = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
  Changed();
}

void TStringList::Exchange(int a, int b) {
  CheckNotSorted();
  CheckIndex(a);
  CheckIndex(b);
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
  Changed();
}

void TStringList::AddStrings(const TStringList& other) {
  BeginUpdate();
  try {
    std::vector<TItem> copy = other.items_;  // `other` may be this list
    for (const TItem& item : copy) AddObject(item.text, item.object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringList::AddStrings(const std::vector<std::string>& strings) {
  BeginUpdate();
  try {
    for (const std::string& value : strings) Add(value);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Copies the separators but not Sorted, CaseSensitive, Duplicates or ownership. A sorted target
// therefore reorders incoming entries and may drop duplicates.
void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  BeginUpdate();
  try {
    Clear();
    name_value_separator_ = other.name_value_separator_;
    delimiter_ = other.delimiter_;
    quote_char_ = other.quote_char_;
    strict_delimiter_ = other.strict_delimiter_;
    AddStrings(other);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::vector<std::string> TStringList::ToVector() const {
  std::vector<std::string> result;
  result.reserve(items_.size());
  for (const TItem& item : items_) result.push_back(item.text);
  return result;
}

// Results are normalized to -1, 0 or 1. When case-insensitive, folded bytes compare as unsigned
// and a matching prefix sorts the shorter string first: "ab" before "ABC".
int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  if (case_sensitive_) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(FoldCase(a[i]));
    auto y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Lower-bound search, meaningful only when items follow CompareStrings order. For ["a","c","e"],
// Find("d") ends with low 2 and returns false with index 2.
bool TStringList::Find(std::string_view value, int& index) const {
  int low = 0, high = Count();
  while (low < high) {
    int middle = low + (high - low) / 2;
    if (CompareStrings(items_[static_cast<size_t>(middle)].text, value) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  index = low;
  return low < Count() && CompareStrings(items_[static_cast<size_t>(low)].text, value) == 0;
}

int TStringList::IndexOf(std::string_view value) const {
  if (sorted_) {
    int index;
    return Find(value, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i) {
    if (CompareStrings(items_[static_cast<size_t>(i)].text, value) == 0) return i;
  }
  return -1;
}

// Linear even on a sorted list; entries without the separator are skipped, and the first name
// match wins.
int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    std::string_view text = items_[static_cast<size_t>(i)].text;
    size_t separator = text.find(name_value_separator_);
    if (separator != std::string_view::npos &&
        CompareStrings(text.substr(0, separator), name) == 0) {
      return i;
    }
  }
  return -1;
}

int TStringList::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<size_t>(i)].object == object) return i;
  }
  return -1;
}

std::string TStringList::Names(int index) const {
  const std::string& text = Strings(index);
  size_t separator = text.find(name_value_separator_);
  return separator == std::string::npos ? std::string() : text.substr(0, separator);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& text = Strings(index);
  size_t separator = text.find(name_value_separator_);
  return separator == std::string::npos ? std::string() : text.substr(separator + 1);
}

std::string TStringList::Values(std::string_view name) const {
  int index = IndexOfName(name);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValues(std::string_view name, std::string_view value) {
  int index = IndexOfName(name);
  // An empty value deletes the entry, which frees an owned object.
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string line = std::string(name) + name_value_separator_ + std::string(value);
  if (index < 0) {
    Add(line);
  } else if (sorted_) {
    TObject* object = items_[static_cast<size_t>(index)].object;
    items_.erase(items_.begin() + index);
    int position;
    Find(line, position);
    items_.insert(items_.begin() + position, TItem{line, object});
    Changed();
  } else {
    items_[static_cast<size_t>(index)].text = line;
    Changed();
  }
}

void TStringList::SortItems(const std::function<bool(const TItem&, const TItem&)>& less) {
  std::stable_sort(items_.begin(), items_.end(), less);
  Changed();
}

void TStringList::Sort() {
  SortItems([this](const TItem& a, const TItem& b) { return CompareStrings(a.text, b.text) < 0; });
}

// Sorts a list of indexes rather than the items, so `compare` can read the unchanged list by index
// during sorting; items are moved only afterwards.
void TStringList::CustomSort(const TStringListSortCompare& compare) {
  CheckNotSorted();
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<TItem> sorted;
  sorted.reserve(items_.size());
  for (int index : order) sorted.push_back(std::move(items_[static_cast<size_t>(index)]));
  items_.swap(sorted);
  Changed();
}

// Sorts before raising the flag; clearing it keeps the current order and sends no notification.
void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  if (sorted) Sort();
  sorted_ = sorted;
}

// A changed case rule changes the order, so a sorted list is re-sorted.
void TStringList::SetCaseSensitive(bool case_sensitive) {
  if (case_sensitive == case_sensitive_) return;
  case_sensitive_ = case_sensitive;
  if (sorted_) Sort();
}

std::string TStringList::Text() const {
  std::string text;
  for (const TItem& item : items_) {
    text += item.text;
    text += '\n';
  }
  return text;
}

// "a\r\nb\rc\n" gives "a","b","c"; empty lines inside are kept, so "a\n\nb" gives "a","","b".
void TStringList::SetText(std::string_view text) {
  BeginUpdate();
  try {
    Clear();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos) {
        Add(text.substr(start));
        break;
      }
      Add(text.substr(start, end - start));
      // CRLF is consumed as one break; a lone CR or LF counts as one.
      start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStringList::DelimitedText(char delimiter, char quote, bool strict) const {
  // Without this, one empty entry would be written as "", the same as an empty list.
  if (items_.size() == 1 && items_[0].text.empty()) return std::string(2, quote);
  std::string result;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) result += delimiter;
    const std::string& text = items_[i].text;
    // Empty entries among others are written as nothing: ["a",""] gives "a,", which
    // SetDelimitedText reads back as two entries.
    bool needs_quotes = std::any_of(text.begin(), text.end(), [&](char c) {
      return c == delimiter || c == quote || (!strict && IsBlankChar(c));
    });
    if (!needs_quotes) {
      result += text;
      continue;
    }
    result += quote;
    for (char c : text) {
      if (c == quote) result += quote;
      result += c;
    }
    result += quote;
  }
  return result;
}

// Text after a closing quote joins the same item up to the next separator: "\"a b\"c,d" gives "a
// bc","d". Without strict, blanks also split: "a b,c" gives "a","b","c". An unclosed quote takes
// the rest of the text.
void TStringList::SetDelimitedText(std::string_view text, char delimiter, char quote, bool strict) {
  auto is_separator = [&](char c) { return c == delimiter || (!strict && IsBlankChar(c)); };
  // A blank character used as the delimiter is not skipped here, so it still ends an item.
  auto skip_blanks = [&](size_t& pos) {
    while (!strict && pos < text.size() && IsBlankChar(text[pos]) && text[pos] != delimiter) ++pos;
  };
  BeginUpdate();
  try {
    Clear();
    size_t pos = 0;
    skip_blanks(pos);
    while (pos < text.size()) {
      std::string item;
      if (text[pos] == quote) {
        ++pos;
        while (pos < text.size()) {
          if (text[pos] == quote) {
            if (pos + 1 < text.size() && text[pos + 1] == quote) {
              item += quote;
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          item += text[pos++];
        }
      }
      while (pos < text.size() && !is_separator(text[pos])) item += text[pos++];
      Add(item);
      skip_blanks(pos);
      if (pos < text.size() && text[pos] == delimiter) {
        ++pos;
        skip_blanks(pos);
        // A delimiter at the very end yields a final empty item: "a," gives "a","".
        if (pos == text.size()) Add("");
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStringList::DelimitedText() const {
  return DelimitedText(delimiter_, quote_char_, strict_delimiter_);
}

void TStringList::SetDelimitedText(std::string_view text) {
  SetDelimitedText(text, delimiter_, quote_char_, strict_delimiter_);
}

std::string TStringList::CommaText() const {
  return DelimitedText(',', '"', false);
}

void TStringList::SetCommaText(std::string_view text) {
  SetDelimitedText(text, ',', '"', false);
}

void TStringList::LoadFromFile(const std::string& path) {
  std::string text = ReadFileBytes(path);
  std::string_view content = text;
  // The byte order mark is dropped only at the very start, before the text is split into lines.
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);  // UTF-8 byte order mark
  SetText(content);
}

void TStringList::SaveToFile(const std::string& path) const {
  WriteFileBytes(path, Text());
}
