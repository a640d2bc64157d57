// Paradox secondary indexes: their .X and .Y files.
#include "zde/drivers/standard/ParadoxIndexes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/Numbers.h"
#include "zde/DbiErrors.h"
#include "zde/drivers/standard/FileBytes.h"
#include "zde/drivers/standard/ParadoxDoc.h"

namespace fs = std::filesystem;

namespace zde::standard {
namespace {

constexpr std::uint8_t kAscending = 0x01;
// Reading tests only bit 0x10 of the direction byte, so this value and kAscending differ there;
// kIgnoresCase is ORed on top of either.
constexpr std::uint8_t kDescending = 0x11;
constexpr std::uint8_t kIgnoresCase = 0x20;
// Written after the field numbers in the .X header; reading skips it without checking it.
constexpr const char* kSortOrder = "ANSIINTL";

// Matches ignoring case and raises instead of returning an invalid position, so callers may index
// fields with the result directly.
std::size_t FieldIndex(const std::vector<TPxField>& fields, const std::string& name) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (EqualsIgnoreCase(fields[i].name, name)) return i;
  RaiseEngine(DBIERR_INVALIDPARAM, "No field " + name + " for an index");
}

// Orders two cells of an index: null first, texts by bytes or ignoring ASCII case, numbers by
// value.
int CompareCells(const TValue& a, const TValue& b, bool case_insensitive) {
  // Two nulls are equal and a null sorts before any value: null against 5 gives -1, 5 against null
  // gives 1.
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
  if (a.kind == TValueKind::kText || a.kind == TValueKind::kBytes)
    return case_insensitive ? AsciiUpperCase(a.s).compare(AsciiUpperCase(b.s)) : a.s.compare(b.s);
  // An integer cell is widened to double and any other cell uses its f, so an integer 3 and a
  // float 3.0 compare equal.
  double x = a.kind == TValueKind::kInt ? static_cast<double>(a.i) : a.f;
  double y = b.kind == TValueKind::kInt ? static_cast<double>(b.i) : b.f;
  return x < y ? -1 : x > y ? 1 : 0;
}

// True only for one case-sensitive field whose index is unnamed or named after that field. It
// chooses the .Xnn name, the file types and whether header byte 0x15 is set.
bool IsSingleFieldFile(const TIndexInfo& index) {
  return index.fields.size() == 1 && !index.case_insensitive &&
         (index.name.empty() || EqualsIgnoreCase(index.name, index.fields[0]));
}

// An empty list counts as ascending, and a mix of flags also returns false; CheckSecondaryIndex
// refuses the mix.
bool Descending(const TIndexInfo& index) {
  return !index.descending.empty() &&
         std::all_of(index.descending.begin(), index.descending.end(), [](bool d) { return d; });
}

// Where the field names of an .X file's header begin.
std::size_t NamesOffset(const TByteView& view, std::size_t fields) {
  // A header whose byte 0x39 is 0x0C keeps the table name in 261 bytes, any other in 79. For 3
  // fields and 79 bytes this gives 0x78 + 6 + 4 + 12 + 79 = 221.
  std::size_t table_name = view.U8(0x39, "the header") == 0x0C ? 261 : 79;
  return 0x78 + fields * 2 + 4 + fields * 4 + table_name;
}

// The offset after the zero-terminated text at `at`, which must end before `limit`.
std::size_t SkipText(const TByteView& view, std::size_t at, std::size_t limit, std::string* text) {
  // Raises rather than reading past the header when no zero byte appears before limit; text is
  // filled only when non-null.
  std::string t;
  for (;; ++at) {
    if (at >= limit) RaiseCorrupt(view.File(), "a text that runs out of the header");
    char c = static_cast<char>(view.U8(at, "the header"));
    if (c == '\0') break;
    t += c;
  }
  if (text) *text = t;
  return at + 1;
}

// pxlib's field declarations for fields, allocated in doc.
pxfield_t* Declare(const TPxDoc& doc, const std::vector<TPxField>& fields, const TCodePage& page) {
  auto* out = static_cast<pxfield_t*>(
      doc->malloc(doc.get(), fields.size() * sizeof(pxfield_t), "index fields"));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Names are converted from UTF-8 into the table's code page, so the .X header holds them as
    // the table's own header does.
    out[i].px_fname = PX_strdup(doc.get(), FromUtf8(fields[i].name, page).c_str());
    out[i].px_ftype = static_cast<char>(fields[i].type);
    out[i].px_flen = fields[i].length;
    out[i].px_fdc = fields[i].decimals;
  }
  return out;
}

}  // namespace

void CheckSecondaryIndex(const TIndexInfo& index, const std::vector<TPxField>& fields, int keys) {
  // The primary key is tested first because every index entry also carries the key fields.
  if (keys == 0)
    RaiseEngine(DBIERR_INVALIDPARAM,
                "A Paradox table needs a primary key before a secondary index: " + index.name);
  if (index.fields.empty() || index.fields.size() > 16)
    RaiseEngine(DBIERR_INVALIDPARAM, "A secondary index has 1 to 16 fields: " + index.name);
  if (!index.expression.empty())
    RaiseEngine(DBIERR_NOTSUPPORTED, "A Paradox index has no key expression: " + index.name);
  if (index.unique)
    RaiseEngine(DBIERR_NOTSUPPORTED, "Paradox secondary indexes are not unique: " + index.name);
  if (index.fields.size() > 1 && index.name.empty())
    RaiseEngine(DBIERR_INVALIDNAME, "A secondary index of several fields needs a name");
  // Descending flags must be all set or all clear; an all-clear or empty list means ascending.
  bool some =
      std::any_of(index.descending.begin(), index.descending.end(), [](bool d) { return d; });
  if (some && !Descending(index))
    RaiseEngine(DBIERR_NOTSUPPORTED,
                "A Paradox index descends on all its fields or on none: " + index.name);
  // FieldIndex raises DBIERR_INVALIDPARAM for an unknown field before the blob type is looked at.
  for (const std::string& name : index.fields)
    if (IsBlobType(fields[FieldIndex(fields, name)].type))
      RaiseEngine(DBIERR_INVALIDPARAM, "A blob field cannot be indexed: " + name);
}

std::string SecondaryExtension(const TIndexInfo& index, const std::vector<TPxField>& fields,
                               const std::vector<std::string>& taken) {
  auto free = [&](const std::string& ext) {
    return std::none_of(taken.begin(), taken.end(),
                        [&](const std::string& t) { return EqualsIgnoreCase(t, ext); });
  };
  // Eight bytes hold ".X" with two hex digits or ".XG" with one, plus the terminating zero.
  char ext[8];
  // An index on the table's third field gives ".X03". When that name is taken it falls back to the
  // group names below.
  if (IsSingleFieldFile(index)) {
    std::snprintf(ext, sizeof ext, ".X%02X",
                  static_cast<unsigned>(FieldIndex(fields, index.fields[0]) + 1));
    if (free(ext)) return ext;
  }
  // Sixteen group names, ".XG0" to ".XGF", are tried in order, and the first free one is used.
  for (unsigned n = 0; n < 16; ++n) {
    std::snprintf(ext, sizeof ext, ".XG%X", n);
    if (free(ext)) return ext;
  }
  RaiseEngine(DBIERR_INVALIDPARAM, "A Paradox table has no room for the index " + index.name);
}

std::string IndexOfExtension(const std::string& x_extension) {
  std::string y = x_extension;
  // Only the second character changes and a lower-case x stays lower case: ".x03" gives ".y03" and
  // ".XG3" gives ".YG3". The extension needs at least two characters.
  y[1] = y[1] == 'x' ? 'y' : 'Y';
  return y;
}

void WriteSecondaryIndex(const std::string& x_path, const std::string& y_path,
                         const TIndexInfo& index, const std::vector<TPxField>& fields, int keys,
                         const std::vector<const TRow*>& rows, const std::vector<int>& blocks,
                         const TCodePage& page) {
  CheckSecondaryIndex(index, fields, keys);
  std::vector<std::size_t> columns;
  for (const std::string& name : index.fields) columns.push_back(FieldIndex(fields, name));
  std::size_t m = columns.size();
  // The index fields come first and the first keys fields of the table follow. An index on field 4
  // with a 2-field key gives columns {3, 0, 1}; Hint makes a fourth .X field.
  for (int k = 0; k < keys; ++k) columns.push_back(static_cast<std::size_t>(k));
  std::vector<TPxField> x_fields;
  for (std::size_t c : columns) x_fields.push_back(fields[c]);
  x_fields.push_back({"Hint", pxfShort, 2, 0});

  // The index rows: the key cells and the block, in the order of the index.
  bool descending = Descending(index);
  std::vector<std::pair<TRow, int>> entries;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    TRow key;
    // A row shorter than the field list contributes nulls, which sort first.
    for (std::size_t c : columns) key.push_back(c < rows[r]->size() ? (*rows[r])[c] : TValue());
    entries.emplace_back(std::move(key), blocks[r]);
  }
  // The sort is stable, so rows with equal keys keep their .db order. Descending order and case
  // folding apply only to the first m cells; the primary key cells always ascend,
  // case-sensitively.
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    for (std::size_t i = 0; i < a.first.size(); ++i) {
      bool secondary = i < m;
      int c = CompareCells(a.first[i], b.first[i], secondary && index.case_insensitive);
      if (c) return secondary && descending ? c > 0 : c < 0;
    }
    return false;
  });

  bool single = IsSingleFieldFile(index);
  {
    // The scope closes both documents, and Close writes the in-memory .X file to x_path, before
    // the header is read back below.
    TPxDoc x;
    pxfield_t* declared = Declare(x, x_fields, page);
    if (PX_create_file(x.get(), declared, static_cast<int>(x_fields.size()), x_path.c_str(),
                       single ? pxfFileTypIncSecIndex : pxfFileTypIncSecIndexG) < 0)
      x.Fail(DBIERR_FILEWRITE, "Cannot create the index file " + x_path);
    x.SetOpened();
    // Called right after the file is created, so every record below goes to memory rather than
    // through file calls.
    x.KeepInMemory(x_path);
    PX_set_value(x.get(), "codepage", static_cast<float>(page.code_page));
    // The index fields and the key fields make up pxlib's key; Hint stays outside it.
    PX_set_value(x.get(), "numprimkeys", static_cast<float>(m + static_cast<std::size_t>(keys)));
    std::size_t record_size = 0;
    for (const TPxField& f : x_fields) record_size += static_cast<std::size_t>(f.length);
    std::vector<char> record(record_size);
    for (const auto& [key, block] : entries) {
      std::fill(record.begin(), record.end(), '\0');
      char* at = record.data();
      for (std::size_t i = 0; i < x_fields.size(); ++i) {
        // Past the key cells only Hint is left, and it gets the row's block number.
        PutCell(x.get(), at, x_fields[i], i < key.size() ? key[i] : TValue::Int(block), page);
        at += x_fields[i].length;
      }
      if (PX_put_record(x.get(), record.data()) < 0)
        x.Fail(DBIERR_FILEWRITE, "Cannot write a record of " + x_path);
    }
    TPxDoc y;
    // The .Y file repeats the .X key fields without Hint, then adds three short fields.
    std::vector<TPxField> y_fields(x_fields.begin(), x_fields.end() - 1);
    for (const char* extra : {"block", "count", "unused"})
      y_fields.push_back({extra, pxfShort, 2, 0});
    pxfield_t* y_declared = Declare(y, y_fields, page);
    if (PX_create_file(y.get(), y_declared, static_cast<int>(y_fields.size()), y_path.c_str(),
                       single ? pxfFileTypSecIndex : pxfFileTypSecIndexG) < 0)
      y.Fail(DBIERR_FILEWRITE, "Cannot create the index file " + y_path);
    y.SetOpened();
    // pxlib builds the .Y file from the records just put into x. y is closed first, then x, whose
    // bytes reach disk only at its Close.
    if (PX_write_primary_index(x.get(), y.get()) < 0)
      y.Fail(DBIERR_FILEWRITE, "Cannot write the index file " + y_path);
    y.Close();
    x.Close();
  }

  // What the index is goes into the .X header, which pxlib leaves without it.
  std::string data = ReadWholeFile(x_path);
  TByteView view(data, x_path);
  std::size_t header_size = view.U16(0x02, "the header");
  std::size_t n = x_fields.size();
  view.Need(0, header_size, "the header");
  std::size_t at = NamesOffset(view, n);
  // Skipping the n field names reaches the place where the index description starts.
  for (std::size_t i = 0; i < n; ++i) at = SkipText(view, at, header_size, nullptr);
  std::string tail(2 * n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    PutU16(tail, 2 * i, static_cast<std::uint16_t>(i < columns.size() ? columns[i] + 1 : 0));
  tail += kSortOrder;
  tail += '\0';
  tail += FromUtf8(index.name.empty() ? index.fields[0] : index.name, page);
  tail += '\0';
  // The description must fit inside the header pxlib reserved; a long index name is refused rather
  // than overwriting data.
  if (at + tail.size() > header_size)
    RaiseEngine(DBIERR_INVALIDPARAM, "The index name does not fit its file: " + index.name);
  data.replace(at, tail.size(), tail);
  // pxlib marks a file with a primary key as a keyed table when it closes it.
  data[0x04] = static_cast<char>(single ? pxfFileTypIncSecIndex : pxfFileTypIncSecIndexG);
  // Set only for an .Xnn file, where it holds the 1-based number of the indexed field; otherwise
  // 0.
  data[0x15] = static_cast<char>(single ? columns[0] + 1 : 0);
  PutU16(data, 0x23, static_cast<std::uint16_t>(m + static_cast<std::size_t>(keys)));
  // A descending index that ignores case gets 0x11 | 0x20 = 0x31.
  data[0x55] = static_cast<char>((descending ? kDescending : kAscending) |
                                 (index.case_insensitive ? kIgnoresCase : 0));
  // Only the header is written back; the records pxlib wrote stay as they are.
  WriteAt(x_path, 0, std::string_view(data).substr(0, header_size));
}

TIndexInfo ReadSecondaryIndex(const std::string& x_path, const std::vector<TPxField>& fields,
                              int keys, const TCodePage& page) {
  std::string data = ReadWholeFile(x_path);
  TByteView view(data, x_path);
  std::uint8_t type = view.U8(0x04, "the header");
  // Both the incremental and the non-incremental types are accepted, for single-field and group
  // indexes alike.
  if (type != pxfFileTypNonIncSecIndex && type != pxfFileTypIncSecIndex &&
      type != pxfFileTypNonIncSecIndexG && type != pxfFileTypIncSecIndexG)
    RaiseCorrupt(x_path, "it is no secondary index");
  std::size_t header_size = view.U16(0x02, "the header");
  view.Need(0, header_size, "the header");
  std::size_t n = view.U16(0x21, "the header");
  std::size_t key_fields = view.U16(0x23, "the header");
  // m can wrap when key_fields is not above keys, but the first test below rejects that case
  // before m is used. n must be key_fields + 1 because of Hint.
  std::size_t m = key_fields - static_cast<std::size_t>(keys);
  if (key_fields <= static_cast<std::size_t>(keys) || m > 16 || key_fields + 1 != n)
    RaiseCorrupt(x_path, "its key does not suit the table's primary key");
  std::size_t at = NamesOffset(view, n);
  for (std::size_t i = 0; i < n; ++i) at = SkipText(view, at, header_size, nullptr);
  TIndexInfo index;
  for (std::size_t i = 0; i < m; ++i) {
    // Only the first m numbers are read back; the primary key and Hint entries that follow are not
    // checked.
    std::size_t number = view.U16(at + 2 * i, "the field numbers");
    if (number < 1 || number > fields.size())
      RaiseCorrupt(x_path, "an index field the table does not have");
    index.fields.push_back(fields[number - 1].name);
  }
  // Jumps past all n field numbers and then the sort order name, to reach the index name.
  at = SkipText(view, at + 2 * n, header_size, nullptr);
  std::string name;
  SkipText(view, at, header_size, &name);
  index.name = ToUtf8(name, page);
  std::uint8_t direction = view.U8(0x55, "the header");
  // The header has one direction byte, so every index field gets the same flag.
  index.descending.assign(m, (direction & 0x10) != 0);
  index.case_insensitive = (direction & kIgnoresCase) != 0;
  index.file_name = fs::path(x_path).filename().string();
  return index;
}

}  // namespace zde::standard
