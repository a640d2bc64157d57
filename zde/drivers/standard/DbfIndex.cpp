// Reading and writing the tag declarations of .mdx files.
#include "zde/drivers/standard/DbfIndex.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/Numbers.h"
#include "zde/DbiErrors.h"
#include "zde/drivers/standard/FileBytes.h"

namespace zde::standard {
namespace {

// Page numbers in the tag table and tag headers are counted in these 512-byte units; page p starts
// at byte p * 512.
constexpr std::size_t kPage = 512;
constexpr std::size_t kTagTable = 544;
constexpr std::size_t kTagEntry = 32;
// The largest tag count the tag table may declare; both ReadMdxTags and WriteMdxTags enforce it.
constexpr std::size_t kTagSlots = 48;
// The width of the key expression area in a tag header. A written expression must be shorter than
// this so that a zero byte still ends it.
constexpr std::size_t kExpressionSize = 220;

// Strips spaces and tabs at both ends. A text that is blank throughout becomes empty.
std::string Trim(std::string text) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

// The argument of FN(...) when term has that form, else term itself.
std::string Unwrap(const std::string& term, bool& upper) {
  // Unwraps only a term that has a '(' and ends with ')'. Any other term comes back unchanged, to
  // be matched as a bare field name.
  std::size_t open = term.find('(');
  if (open == std::string::npos || term.back() != ')') return term;
  std::string fn = AsciiUpperCase(Trim(term.substr(0, open)));
  std::string inner = term.substr(open + 1, term.size() - open - 2);
  // `upper` is shared by every term of the expression, so one UPPER(...) term marks the whole key
  // as case-insensitive.
  if (fn == "UPPER") {
    upper = true;
    return Trim(inner);
  }
  // Keeps only the first argument. Example: "STR(AMOUNT,10,2)" gives "AMOUNT", and "LEFT(NAME,5)"
  // gives "NAME".
  if (fn == "DTOS" || fn == "STR" || fn == "LEFT") return Trim(inner.substr(0, inner.find(',')));
  // Any other function gives an empty term. No column matches an empty term, so the caller rejects
  // the whole expression.
  return std::string();
}

}  // namespace

// Splits the expression at every '+', unwraps each term and matches it to a column name, ignoring
// case. It returns the columns' own spelling in order. Example: "UPPER(last)+DTOS(HIRED)" gives
// {LAST, HIRED} and sets case_insensitive.
std::vector<std::string> KeyExpressionFields(const std::string& expression,
                                             const std::vector<TColumn>& columns,
                                             bool& case_insensitive) {
  std::vector<std::string> fields;
  case_insensitive = false;
  std::string rest = expression;
  while (true) {
    std::size_t plus = rest.find('+');
    std::string term = Trim(rest.substr(0, plus));
    term = Trim(Unwrap(term, case_insensitive));
    bool found = false;
    for (const TColumn& c : columns)
      if (!term.empty() && EqualsIgnoreCase(c.name, term)) {
        fields.push_back(c.name);
        found = true;
        break;
      }
    // A single term that names no column discards every field found so far.
    if (!found) return {};
    if (plus == std::string::npos) break;
    rest = rest.substr(plus + 1);
  }
  return fields;
}

std::vector<TIndexInfo> ReadMdxTags(const std::string& path, const std::vector<TColumn>& columns) {
  std::string data = ReadWholeFile(path);
  TByteView view(data, path);
  std::uint16_t count = view.U16(28, "the index header");
  // The entry size byte must be 32 and the tag count may not exceed 48. Otherwise the file is
  // treated as corrupt before any entry is read.
  if (view.U8(26, "the index header") != kTagEntry || count > kTagSlots)
    RaiseCorrupt(path, "a bad tag table");
  std::vector<TIndexInfo> tags;
  std::string file = std::filesystem::path(path).filename().string();
  for (std::size_t i = 0; i < count; ++i) {
    // Example: tag 2's entry lies at 544 + 2 * 32 = 608.
    std::size_t entry = kTagTable + i * kTagEntry;
    std::uint32_t page = view.U32(entry, "the tag table");
    std::string_view name = view.Slice(entry + 4, 11, "the tag table");
    std::uint8_t format = view.U8(entry + 15, "the tag table");
    // Example: a tag header on page 4 starts at byte 2048, so its expression starts at 2072.
    std::size_t header = static_cast<std::size_t>(page) * kPage;
    std::string_view expression = view.Slice(header + 24, kExpressionSize, "a tag header");
    TIndexInfo tag;
    tag.name = Trim(std::string(name.substr(0, name.find('\0'))));
    tag.expression = Trim(std::string(expression.substr(0, expression.find('\0'))));
    if (tag.name.empty() || tag.expression.empty()) RaiseCorrupt(path, "a tag without a name");
    tag.unique = (view.U8(header + 23, "a tag header") & 0x40) != 0;
    // A tag whose expression is not of the recognised form keeps an empty field list but still
    // stays among the tags.
    tag.fields = KeyExpressionFields(tag.expression, columns, tag.case_insensitive);
    // The key format byte holds one descending flag, which is applied alike to every field of the
    // key.
    tag.descending.assign(tag.fields.size(), (format & 0x08) != 0);
    tag.file_name = file;
    tags.push_back(std::move(tag));
  }
  return tags;
}

// An .ndx file carries one key. Its unique flag is any nonzero byte at 23, and its keys are never
// marked descending.
TIndexInfo ReadNdxIndex(const std::string& path, const std::vector<TColumn>& columns) {
  std::string data = ReadWholeFile(path);
  TByteView view(data, path);
  std::string_view expression = view.Slice(24, 100, "the index header");
  TIndexInfo index;
  index.name = std::filesystem::path(path).stem().string();
  index.expression = Trim(std::string(expression.substr(0, expression.find('\0'))));
  if (index.expression.empty()) RaiseCorrupt(path, "an index without a key expression");
  index.unique = view.U8(23, "the index header") != 0;
  index.fields = KeyExpressionFields(index.expression, columns, index.case_insensitive);
  index.descending.assign(index.fields.size(), false);
  index.file_name = std::filesystem::path(path).filename().string();
  return index;
}

// Builds the whole file in memory and then replaces the old one. It writes tag declarations and
// root page numbers but leaves every key page zero-filled. Example: 3 tags need 4 + 6 = 10 pages,
// which is 5120 bytes.
void WriteMdxTags(const std::string& path, const std::string& table_name,
                  const std::vector<TIndexInfo>& tags, const std::vector<TColumn>& columns) {
  if (tags.size() > kTagSlots)
    RaiseEngine(DBIERR_INVALIDPARAM, "A dBASE table has at most 48 index tags");
  // Header and tag table take pages 0 to 3; each tag has a header page and an empty root page.
  std::size_t pages = 4 + 2 * tags.size();
  std::string data(pages * kPage, '\0');
  data[0] = 2;
  std::string base = AsciiUpperCase(std::filesystem::path(table_name).stem().string());
  // The table's base name is stored uppercased, cut to 16 bytes, and left zero-padded by the
  // buffer.
  std::memcpy(data.data() + 4, base.data(), std::min<std::size_t>(base.size(), 16));
  PutU16(data, 20, 2);
  // Two pages of 512 bytes per block give this block size of 1024.
  PutU16(data, 22, 1024);
  data[24] = 1;
  data[25] = static_cast<char>(kTagSlots);
  data[26] = static_cast<char>(kTagEntry);
  PutU16(data, 28, static_cast<std::uint16_t>(tags.size()));
  // The next free page comes right after the last tag's root page.
  PutU32(data, 32, static_cast<std::uint32_t>(pages));
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const TIndexInfo& tag = tags[i];
    std::string name = AsciiUpperCase(tag.name);
    // The name is uppercased first. At most 10 characters fit the 11-byte field with its
    // terminating zero.
    if (name.empty() || name.size() > 10)
      RaiseEngine(DBIERR_INVALIDNAME, "A dBASE tag name has 1 to 10 characters: " + tag.name);
    // An expression that was given is kept as it is; only an empty one is built from the fields.
    std::string expression = tag.expression;
    if (expression.empty()) {
      // Keys of several fields join texts: numbers and dates are turned into text first.
      for (const std::string& f : tag.fields) {
        auto column = std::find_if(columns.begin(), columns.end(),
                                   [&](const TColumn& c) { return EqualsIgnoreCase(c.name, f); });
        std::string term = f;
        // Only keys of several fields convert their terms to text; a single field stays bare.
        // Example: {NAME text, HIRED date, AGE integer} gives "NAME+DTOS(HIRED)+STR(AGE)". A field
        // with no matching column stays bare and then fails the check below.
        if (tag.fields.size() > 1 && column != columns.end() && column->type == ftDate)
          term = "DTOS(" + f + ")";
        else if (tag.fields.size() > 1 && column != columns.end() && column->type != ftString)
          term = "STR(" + f + ")";
        expression += (expression.empty() ? "" : "+") + term;
      }
      if (tag.case_insensitive) expression = "UPPER(" + expression + ")";
    }
    bool ignored;
    // Every written expression must parse back through KeyExpressionFields, so ReadMdxTags can
    // find its fields again.
    if (expression.empty() || expression.size() >= kExpressionSize ||
        KeyExpressionFields(expression, columns, ignored).empty())
      RaiseEngine(DBIERR_INVALIDPARAM, "The index " + tag.name + " has no usable key");
    // Tag i takes header page 4 + 2i, and its root page is the one after. Example: tag 0 has its
    // header at byte 2048 and its root on page 5.
    std::size_t header_page = 4 + 2 * i;
    std::size_t entry = kTagTable + i * kTagEntry;
    PutU32(data, entry, static_cast<std::uint32_t>(header_page));
    std::memcpy(data.data() + entry + 4, name.data(), name.size());
    // Only the first field's descending flag decides the whole tag's key format.
    bool descending = !tag.descending.empty() && tag.descending[0];
    data[entry + 15] = static_cast<char>(descending ? 0x08 : 0);
    // Every written tag declares a character key type.
    data[entry + 20] = 'C';
    std::size_t header = header_page * kPage;
    PutU32(data, header, static_cast<std::uint32_t>(header_page + 1));
    data[header + 8] = static_cast<char>(descending ? 0x08 : 0);
    data[header + 9] = 'C';
    data[header + 23] = static_cast<char>(tag.unique ? 0x40 : 0);
    std::memcpy(data.data() + header + 24, expression.data(), expression.size());
  }
  ReplaceFile(path, data);
}

}  // namespace zde::standard
