// Language drivers: a fixed table of the character sets the engine names, each with its
// symbolic name, description, iconv name and product id. A handle is the address of an entry;
// loading counts its users so that unloading a handle that is not loaded is refused.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

#include "zde/DbiLists.h"

namespace {

struct TLanguageDriver {
  const char* symbolic;     // symbolic name, as "LANGDRIVER" stores it
  const char* description;  // readable name, at most 20 characters
  const char* charset;      // iconv's name of the character set
  std::uint16_t product;    // product id
};

const TLanguageDriver kDrivers[] = {
    {"ANSIINTL", "Windows Latin 1", "WINDOWS-1252", 1},
    {"UTF8", "Unicode UTF-8", "UTF-8", 2},
    {"ASCII", "US ASCII", "ASCII", 3},
    {"ISO8859_1", "ISO Latin 1", "ISO-8859-1", 4},
    {"ISO8859_15", "ISO Latin 9", "ISO-8859-15", 5},
    {"WIN1250", "Windows Central Eur", "WINDOWS-1250", 6},
    {"WIN1251", "Windows Cyrillic", "WINDOWS-1251", 7},
    {"DOS437", "DOS US", "CP437", 8},
    {"DOS850", "DOS Multilingual", "CP850", 9},
};

// Users of each loaded entry.
std::map<const TLanguageDriver*, int>& LoadCounts() {
  static auto* counts = new std::map<const TLanguageDriver*, int>;
  return *counts;
}

// Open searches: the index of the entry each hands out next.
std::map<const void*, size_t>& Searches() {
  static auto* searches = new std::map<const void*, size_t>;
  return *searches;
}

const TLanguageDriver* DriverOf(TLocale handle) {
  for (const TLanguageDriver& d : kDrivers)
    if (handle == &d) return &d;
  return nullptr;
}

DBIResult BadDriver() {
  return DbiFail(DBIERR_INVALIDHNDL, "Invalid language driver handle");
}

DBIResult PutText(const char* text, char* buffer, std::uint16_t max_len) {
  if (!buffer || max_len == 0) return DbiFail(DBIERR_INVALIDPARAM, "No buffer given");
  std::size_t n = std::min<std::size_t>(std::strlen(text), max_len - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return DBIERR_NONE;
}

}  // namespace

DBIResult OsLdLoadBySymbName(const char* name, TLocale* locale) {
  DbiClearErrors();
  if (!name || !locale) return DbiFail(DBIERR_INVALIDPARAM, "No name or handle given");
  *locale = nullptr;
  for (const TLanguageDriver& d : kDrivers)
    if (EqualsIgnoreCase(d.symbolic, name)) {
      ++LoadCounts()[&d];
      *locale = const_cast<TLanguageDriver*>(&d);
      return DBIERR_NONE;
    }
  return DbiFail(DBIERR_UNKNOWNLANGDRV, std::string("Unknown language driver: ") + name);
}

DBIResult OsLdUnloadObj(TLocale* locale) {
  DbiClearErrors();
  if (!locale) return BadDriver();
  const TLanguageDriver* d = DriverOf(*locale);
  auto it = d ? LoadCounts().find(d) : LoadCounts().end();
  if (it == LoadCounts().end()) return BadDriver();
  if (--it->second == 0) LoadCounts().erase(it);
  *locale = nullptr;
  return DBIERR_NONE;
}

DBIResult OsLdSearchInit(hDBILdSearch* search) {
  DbiClearErrors();
  if (!search) return DbiFail(DBIERR_INVALIDPARAM, "No search handle given");
  auto* handle = new char;  // only its address identifies the search
  Searches()[handle] = 0;
  *search = handle;
  return DBIERR_NONE;
}

DBIResult OsLdSearchNext(hDBILdSearch search, TLocale* driver) {
  DbiClearErrors();
  auto it = Searches().find(search);
  if (it == Searches().end() || !driver)
    return DbiFail(DBIERR_INVALIDHNDL, "Invalid language driver search");
  if (it->second >= std::size(kDrivers)) return DbiFail(DBIERR_EOF, "No further language driver");
  *driver = const_cast<TLanguageDriver*>(&kDrivers[it->second++]);
  return DBIERR_NONE;
}

DBIResult OsLdSearchEnd(hDBILdSearch search) {
  DbiClearErrors();
  auto it = Searches().find(search);
  if (it == Searches().end()) return DbiFail(DBIERR_INVALIDHNDL, "Invalid language driver search");
  Searches().erase(it);
  delete static_cast<char*>(search);
  return DBIERR_NONE;
}

DBIResult OsLdGetDescName(TLocale driver, char* text, std::uint16_t max_len) {
  DbiClearErrors();
  const TLanguageDriver* d = DriverOf(driver);
  return d ? PutText(d->description, text, max_len) : BadDriver();
}

DBIResult OsLdGetSymbName(TLocale driver, char* text, std::uint16_t max_len) {
  DbiClearErrors();
  const TLanguageDriver* d = DriverOf(driver);
  return d ? PutText(d->symbolic, text, max_len) : BadDriver();
}

DBIResult OsLdGetCharSet(TLocale driver, char* text, std::uint16_t max_len) {
  DbiClearErrors();
  const TLanguageDriver* d = DriverOf(driver);
  return d ? PutText(d->charset, text, max_len) : BadDriver();
}

DBIResult OsLdGetProductID(TLocale driver, std::uint16_t* id) {
  DbiClearErrors();
  const TLanguageDriver* d = DriverOf(driver);
  if (!d) return BadDriver();
  if (!id) return DbiFail(DBIERR_INVALIDPARAM, "No id given");
  *id = d->product;
  return DBIERR_NONE;
}
