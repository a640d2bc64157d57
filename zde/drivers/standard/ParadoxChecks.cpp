// Paradox validity checks: the .val file and the test of a row.
#include "zde/drivers/standard/ParadoxChecks.h"

#include <algorithm>
#include <optional>

#include "platform/Numbers.h"
#include "zde/DbiErrors.h"
#include "zde/drivers/standard/CellValues.h"
#include "zde/drivers/standard/FileBytes.h"
#include "zde/drivers/standard/ParadoxDoc.h"
#include "zde/drivers/standard/Pictures.h"

namespace zde::standard {
namespace {

// EncodeValFile puts the change count at 0, the version at 1, the check count at 2, and the footer
// offset at 0x09 and again at 0x0D.
constexpr std::size_t kHeaderSize = 0x35;
// The fixed head of each check entry; its stored values and picture follow it directly.
constexpr std::size_t kEntryHead = 0x1D;
// The table name fills 79 bytes of the footer: at most 78 bytes of name, then NUL padding.
constexpr std::size_t kTableNameSize = 79;
constexpr std::uint8_t kFileVersion = 0x09;
// What a present value's marker holds: the high byte the files show, then the value's offset.
constexpr std::uint32_t kMarker = 0x6B000000u;

// The byte that declares a field's size in a header: the decimals of a BCD field, else its length.
std::uint8_t DeclaredSize(const TPxField& f) {
  // The footer stores this byte for each field, and DecodeValFile compares it, so a .val file
  // written for another layout of the table is rejected.
  return static_cast<std::uint8_t>(f.type == pxfBCD ? f.decimals : f.length);
}

std::size_t FieldIndex(const std::vector<TPxField>& fields, const std::string& name) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (EqualsIgnoreCase(fields[i].name, name)) return i;
  RaiseEngine(DBIERR_INVALIDPARAM, "No field " + name + " for a validity check");
}

// The stored bytes of a check's value; DBIERR_INVALIDPARAM when the field cannot hold it.
std::string Stored(const TPxDoc& doc, const TPxField& field, const std::string& text,
                   const TCodePage& page, const char* what) {
  std::string bytes(static_cast<std::size_t>(field.length), '\0');
  try {
    // PutCell's errors, such as a type mismatch or a text too long, are raised again as
    // DBIERR_INVALIDPARAM naming the role of the value.
    PutCell(doc.get(), bytes.data(), field, TValue::Text(text), page);
  } catch (const EDBEngineError&) {
    RaiseEngine(DBIERR_INVALIDPARAM,
                "The " + std::string(what) + " " + text + " does not suit the field " + field.name);
  }
  // Reading the bytes back rejects a text that leaves the cell blank, so a stored minimum, maximum
  // or default always reads back as a value.
  if (GetCell(doc.get(), bytes.data(), field, page).IsNull())
    RaiseEngine(DBIERR_INVALIDPARAM,
                "The " + std::string(what) + " " + text + " does not suit the field " + field.name);
  return bytes;
}

// A cell as the field stores it: numbers, texts and dates in one form for comparing.
TValue AsStored(const TPxDoc& doc, const TPxField& field, const TValue& cell,
                const TCodePage& page) {
  // Round-tripping through the field's bytes puts a value in the form the file holds: in a date
  // field 1.75 becomes 1.0, and text passes through the code page.
  std::string bytes(static_cast<std::size_t>(field.length), '\0');
  PutCell(doc.get(), bytes.data(), field, cell, page);
  return GetCell(doc.get(), bytes.data(), field, page);
}

int Compare(const TValue& a, const TValue& b) {
  // Only a's kind chooses the comparison; the callers pass two values stored through the same
  // field, so both have one kind, with ints compared as doubles.
  if (a.kind == TValueKind::kText || a.kind == TValueKind::kBytes) return a.s.compare(b.s);
  double x = a.kind == TValueKind::kInt ? static_cast<double>(a.i) : a.f;
  double y = b.kind == TValueKind::kInt ? static_cast<double>(b.i) : b.f;
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

std::string EncodeValFile(const std::vector<TPxField>& fields,
                          const std::vector<TValCheckInfo>& checks, const std::string& table_name,
                          std::uint8_t change_count, const TCodePage& page) {
  // The count must fit the single byte at offset 2.
  if (checks.size() > 255) RaiseEngine(DBIERR_INVALIDPARAM, "A table has at most 255 checks");
  TPxDoc doc;
  std::string out(kHeaderSize, '\0');
  out[0] = static_cast<char>(change_count);
  out[1] = static_cast<char>(kFileVersion);
  out[2] = static_cast<char>(checks.size());
  std::vector<bool> checked(fields.size(), false);
  for (const TValCheckInfo& c : checks) {
    std::size_t i = FieldIndex(fields, c.field);
    const TPxField& f = fields[i];
    if (IsBlobType(f.type))
      RaiseEngine(DBIERR_INVALIDPARAM, "A blob field takes no validity check: " + f.name);
    // checked makes a second check on the same field an error, as DecodeValFile also does.
    if (checked[i]) RaiseEngine(DBIERR_INVALIDPARAM, "A field takes one validity check: " + f.name);
    checked[i] = true;
    std::string entry(kEntryHead, '\0');
    // Field numbers are 1-based, and the required flag takes the last byte of the head.
    entry[0] = static_cast<char>(i + 1);
    entry[0x1C] = c.required ? 1 : 0;
    const std::pair<const std::optional<std::string>*, std::size_t> values[] = {
        {&c.min_value, 0x0C}, {&c.max_value, 0x10}, {&c.default_value, 0x14}};
    const char* names[] = {"minimum", "maximum", "default"};
    for (std::size_t v = 0; v < 3; ++v) {
      if (!*values[v].first) continue;
      // Each present value puts kMarker | (its offset in the entry) into its slot, then appends
      // field.length bytes. A minimum alone sits at 0x1D with the marker 0x6B00001D, and a maximum
      // would follow at 0x1D + length.
      PutU32(entry, values[v].second, kMarker | static_cast<std::uint32_t>(entry.size()));
      entry += Stored(doc, f, **values[v].first, page, names[v]);
    }
    if (c.picture) {
      std::string picture = FromUtf8(*c.picture, page);
      // The picture is limited to 175 bytes in the code page; its length byte at 0x01 counts the
      // closing NUL, so it holds at most 176.
      if (picture.empty() || picture.size() > 175 || !IsValidPicture(picture))
        RaiseEngine(DBIERR_INVALIDPARAM,
                    "The picture " + *c.picture + " of the field " + f.name + " is not valid");
      entry[0x01] = static_cast<char>(picture.size() + 1);
      PutU32(entry, 0x18, kMarker | static_cast<std::uint32_t>(entry.size()));
      entry += picture;
      entry += '\0';
    }
    out += entry;
  }
  std::size_t footer = out.size();
  PutU32(out, 0x09, static_cast<std::uint32_t>(footer));
  // DecodeValFile requires the two copies of the footer offset to be equal.
  PutU32(out, 0x0D, static_cast<std::uint32_t>(footer));
  // The footer starts with 6 bytes, of which only the first two are set, to the field count. One
  // 16-bit number per field follows: for 3 fields that is 3, then 1, 2, 3.
  std::string tail(6, '\0');
  PutU16(tail, 0, static_cast<std::uint16_t>(fields.size()));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    tail += std::string(2, '\0');
    PutU16(tail, tail.size() - 2, static_cast<std::uint16_t>(i + 1));
  }
  // Type and declared size pairs follow; DecodeValFile finds them at footer + 6 + 2n.
  for (const TPxField& f : fields) {
    tail += static_cast<char>(f.type);
    tail += static_cast<char>(DeclaredSize(f));
  }
  // Cutting to 78 bytes leaves at least one NUL after the name.
  std::string name = FromUtf8(table_name, page).substr(0, kTableNameSize - 1);
  name.resize(kTableNameSize, '\0');
  tail += name;
  for (const TPxField& f : fields) {
    // Field names follow the table name, each ended by a NUL.
    tail += FromUtf8(f.name, page);
    tail += '\0';
  }
  return out + tail;
}

std::vector<TValCheckInfo> DecodeValFile(std::string_view bytes, const std::string& file,
                                         const std::vector<TPxField>& fields,
                                         const TCodePage& page) {
  TByteView view(bytes, file);
  view.Need(0, kHeaderSize, "the header");
  std::size_t count = view.U8(0x02, "the header");
  std::size_t footer = view.U32(0x09, "the header");
  std::size_t integrity = view.U32(0x0D, "the header");
  // The footer must lie after the header and inside the file, and both copies of its offset must
  // agree.
  if (footer < kHeaderSize || footer > bytes.size() || integrity != footer)
    RaiseCorrupt(file, "bad section offsets in its header");
  // The footer must describe the table's own fields.
  std::size_t n = view.U16(footer, "the footer");
  if (n != fields.size()) RaiseCorrupt(file, "it describes another number of fields");
  // Skips the 6-byte footer head and the n field numbers to reach the type and size pairs.
  std::size_t at = footer + 6 + 2 * n;
  for (const TPxField& f : fields) {
    if (view.U8(at, "the footer") != f.type || view.U8(at + 1, "the footer") != DeclaredSize(f))
      RaiseCorrupt(file, "it describes the field " + f.name + " otherwise");
    at += 2;
  }
  TPxDoc doc;
  std::vector<TValCheckInfo> checks;
  std::vector<bool> checked(fields.size(), false);
  at = kHeaderSize;
  // Entries lie back to back from kHeaderSize; each one ends where its last value or picture ends.
  for (std::size_t k = 0; k < count; ++k) {
    view.Need(at, kEntryHead, "a check");
    std::size_t number = view.U8(at, "a check");
    if (number < 1 || number > fields.size() || checked[number - 1])
      RaiseCorrupt(file, "a check on no field or on a field checked before");
    checked[number - 1] = true;
    const TPxField& f = fields[number - 1];
    if (IsBlobType(f.type)) RaiseCorrupt(file, "a check on the blob field " + f.name);
    // The byte at +2 and the word at +4 must be zero, or the file is refused as
    // DBIERR_NOTSUPPORTED.
    if (view.U8(at + 2, "a check") != 0 || view.U32(at + 4, "a check") != 0)
      RaiseEngine(DBIERR_NOTSUPPORTED,
                  "Lookup tables of validity checks are not supported: " + file);
    std::size_t picture = view.U8(at + 1, "a check");
    TValCheckInfo c;
    c.field = f.name;
    c.required = view.U8(at + 0x1C, "a check") != 0;
    std::size_t value_at = at + kEntryHead;
    std::optional<std::string>* values[] = {&c.min_value, &c.max_value, &c.default_value};
    const std::size_t markers[] = {0x0C, 0x10, 0x14};
    for (std::size_t v = 0; v < 3; ++v) {
      // A nonzero marker marks a present value; values are read in the fixed order minimum,
      // maximum, default, each field.length bytes long, and the offset held in the marker is not
      // used.
      if (view.U32(at + markers[v], "a check") == 0) continue;
      std::string stored(view.Slice(value_at, static_cast<std::size_t>(f.length), "a value"));
      TValue cell = GetCell(doc.get(), stored.data(), f, page);
      *values[v] = CellAsText(cell).value_or(std::string());
      value_at += static_cast<std::size_t>(f.length);
    }
    // The picture's length byte and its marker must both be zero or both be set.
    if ((picture != 0) != (view.U32(at + 0x18, "a check") != 0))
      RaiseCorrupt(file, "a picture marked otherwise than its length says");
    if (picture != 0) {
      std::string_view stored = view.Slice(value_at, picture, "a picture");
      // The length counts a closing NUL, so the picture's text is one byte shorter; picture is at
      // least 1 here, so back() has a byte to read.
      if (stored.back() != '\0' || !IsValidPicture(stored.substr(0, picture - 1)))
        RaiseCorrupt(file, "a picture that is not valid");
      c.picture = ToUtf8(stored.substr(0, picture - 1), page);
      value_at += picture;
    }
    // An entry may not reach past the footer's offset.
    if (value_at > footer) RaiseCorrupt(file, "a check that runs into the footer");
    checks.push_back(c);
    at = value_at;
  }
  return checks;
}

void ApplyDefaults(const std::vector<TValCheckInfo>& checks, const std::vector<TPxField>& fields,
                   const TCodePage& page, TRow& row) {
  TPxDoc doc;
  for (const TValCheckInfo& c : checks) {
    std::size_t i = FieldIndex(fields, c.field);
    // Only null cells of fields that have a default are filled, in stored form: a default of 12 in
    // a long field becomes the integer 12. Cells beyond the end of the row are left alone.
    if (c.default_value && i < row.size() && row[i].IsNull())
      row[i] = AsStored(doc, fields[i], TValue::Text(*c.default_value), page);
  }
}

void CheckRow(const std::vector<TValCheckInfo>& checks, const std::vector<TPxField>& fields,
              const TCodePage& page, const TRow& row, const std::string& table) {
  TPxDoc doc;
  for (const TValCheckInfo& c : checks) {
    std::size_t i = FieldIndex(fields, c.field);
    const TPxField& f = fields[i];
    // A cell beyond the end of the row counts as null. AsStored may raise PutCell's error for a
    // value of the wrong kind or size.
    TValue cell = i < row.size() ? AsStored(doc, f, row[i], page) : TValue();
    if (cell.IsNull()) {
      if (c.required)
        RaiseEngine(DBIERR_REQUIRED, "The field " + f.name + " of " + table + " needs a value");
      continue;
    }
    // Both the cell and the limit are in stored form before they are compared, so a date limit
    // ignores any time of day.
    if (c.min_value && Compare(cell, AsStored(doc, f, TValue::Text(*c.min_value), page)) < 0)
      RaiseEngine(DBIERR_CONSTRAINT, "The value of " + f.name + " in " + table +
                                         " is less than its minimum " + *c.min_value);
    if (c.max_value && Compare(cell, AsStored(doc, f, TValue::Text(*c.max_value), page)) > 0)
      RaiseEngine(DBIERR_CONSTRAINT, "The value of " + f.name + " in " + table +
                                         " is greater than its maximum " + *c.max_value);
    // The picture is matched against the text of the stored value, not the value as given.
    if (c.picture && !MatchesPicture(*c.picture, CellAsText(cell).value_or(std::string())))
      RaiseEngine(DBIERR_CONSTRAINT, "The value of " + f.name + " in " + table +
                                         " does not match its picture " + *c.picture);
  }
}

}  // namespace zde::standard
