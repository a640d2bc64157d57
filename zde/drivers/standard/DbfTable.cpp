// dBASE tables: header and field parsing, record reading and writing, new tables.
#include "zde/drivers/standard/DbfTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "zde/DbiErrors.h"
#include "zde/drivers/standard/CellValues.h"
#include "zde/drivers/standard/DbfIndex.h"
#include "zde/drivers/standard/DbfMemo.h"
#include "zde/drivers/standard/FileBytes.h"
#include "zde/drivers/standard/TableFiles.h"

namespace zde::standard {
namespace {

bool IsFoxPro(std::uint8_t version) {
  return version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5 ||
         version == 0xFB;
}

// Matches version bytes whose low three bits are 4, such as 0x04 and 0x8C. Those tables use
// 48-byte field descriptors that start at offset 68.
bool IsLevel7(std::uint8_t version) {
  return (version & 0x07) == 4;
}

// M, G and P fields always live in the memo file. A B field does so only when it is not 8 bytes
// wide; an 8-byte B field holds a double inside the record.
bool IsMemoType(char type, int length) {
  return (type == 'M' || type == 'G' || (type == 'B' && length != 8) || type == 'P');
}

TFieldType LogicalType(const TDbfTable::TField& f) {
  switch (f.type) {
    case 'C':
      return ftString;
    case 'N':
    case 'F':
      // Number fields are typed by width and decimals. Example: N(9,0) is ftInteger, N(10,0) is
      // ftLargeint, and N(19,0) or N(10,2) is ftFloat.
      return f.decimals == 0 && f.length <= 9    ? ftInteger
             : f.decimals == 0 && f.length <= 18 ? ftLargeint
                                                 : ftFloat;
    case 'D':
      return ftDate;
    case 'L':
      return ftBoolean;
    case 'M':
      return ftMemo;
    case 'G':
    case 'P':
      return ftGraphic;
    case 'B':
      return f.length == 8 ? ftFloat : ftBlob;
    case 'I':
      return ftInteger;
    case '+':
      return ftAutoInc;
    case 'T':
    case '@':
      return ftDateTime;
    case 'Y':
      return ftCurrency;
    case 'O':
      return ftFloat;
  }
  // Unknown type letters are exposed as raw bytes.
  return ftBytes;
}

std::string Trim(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string();
  size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

// LE32 reads a signed little-endian value, while BE32 gives an unsigned big-endian one.
std::int32_t LE32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(p[i]);
  return static_cast<std::int32_t>(v);
}

std::uint32_t BE32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(p[i]);
  return v;
}

// The dBASE type letter a column is stored as: its one-letter type name, else by its type.
TDbfTable::TField FieldOfColumn(const TColumn& c) {
  TDbfTable::TField f;
  f.name = AsciiUpperCase(c.name);
  if (f.name.empty() || f.name.size() > 10)
    RaiseEngine(DBIERR_INVALIDNAME, "A dBASE field name has 1 to 10 characters: " + c.name);
  // The type letter is chosen in order of priority. A one-character type name comes first,
  // uppercased. Next comes a physical type from 1 to 127 used as a character. Only when neither
  // gives a letter does the logical type decide.
  char letter = c.type_name.size() == 1
                    ? static_cast<char>(std::toupper(static_cast<unsigned char>(c.type_name[0])))
                : c.physical_type > 0 && c.physical_type < 128 ? static_cast<char>(c.physical_type)
                                                               : '\0';
  if (!letter) {
    switch (c.type) {
      case ftString:
      case ftFixedChar:
      case ftWideString:
        letter = 'C';
        break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLargeint:
      case ftFloat:
      case ftCurrency:
      case ftBCD:
      case ftFMTBcd:
        letter = 'N';
        break;
      case ftDate:
        letter = 'D';
        break;
      case ftBoolean:
        letter = 'L';
        break;
      case ftMemo:
      case ftFmtMemo:
      case ftWideMemo:
        letter = 'M';
        break;
      case ftBlob:
      case ftGraphic:
      case ftTypedBinary:
        letter = 'B';
        break;
      default:
        RaiseEngine(DBIERR_NOTSUPPORTED, "dBASE tables have no field type for " + c.name);
    }
  }
  f.type = letter;
  switch (letter) {
    case 'C':
      // A character field without a size defaults to 10 characters.
      f.length = c.size > 0 ? c.size : 10;
      if (f.length > 254)
        RaiseEngine(DBIERR_INVALIDPARAM, "A dBASE character field has at most 254 characters");
      break;
    case 'N':
    case 'F': {
      bool whole = c.type == ftSmallint || c.type == ftInteger || c.type == ftWord ||
                   c.type == ftAutoInc || c.type == ftLargeint;
      // With no size given, whole number types become N(11,0) and the others N(20,4). Example: an
      // ftFloat of size 0 gives 20 digits with 4 decimals. A given size takes its decimals from
      // the column's scale.
      f.length = c.size > 0 ? c.size : whole ? 11 : 20;
      f.decimals = whole ? 0 : c.size > 0 ? c.scale : 4;
      if (f.length > 20 || f.decimals < 0 || f.decimals > 15 || f.decimals >= f.length)
        RaiseEngine(DBIERR_INVALIDPARAM, "A dBASE number field " + c.name +
                                             " has at most 20 digits, with fewer decimals");
      break;
    }
    case 'D':
      f.length = 8;
      break;
    case 'L':
      f.length = 1;
      break;
    case 'M':
    case 'B':
    case 'G':
      // A memo pointer field holds the block number as 10 characters of text.
      f.length = 10;
      break;
    default:
      // Letters outside C, N, F, D, L, M, B and G are refused here, even when a one-letter type
      // name supplied them.
      RaiseEngine(DBIERR_NOTSUPPORTED,
                  std::string("New dBASE tables have no field type ") + letter);
  }
  return f;
}

// Stamps header bytes 1 to 3 with the local date: the year minus 1900, the month from 1 to 12, and
// the day.
void PutDate(std::string& header) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  header[1] = static_cast<char>(tm.tm_year);
  header[2] = static_cast<char>(tm.tm_mon + 1);
  header[3] = static_cast<char>(tm.tm_mday);
}

}  // namespace

TDbfTable::TDbfTable(const std::string& path, bool read_only)
    : path_(path),
      read_only_(read_only),
      lock_(std::make_unique<TTableLock>(path, read_only ? TLockMode::kRead : TLockMode::kWrite)),
      data_(ReadWholeFile(path)) {
  // ParseHeader also opens the memo file and reads the .mdx tags, so all of that happens before a
  // reader's lock is released below.
  ParseHeader();
  // A reader holds the lock only while it reads the files; a writer while it is open.
  if (read_only_) lock_.reset();
}

TDbfTable::~TDbfTable() = default;

// Reads the record count at 4, the header size at 8, the record size at 10 and the code page byte
// at 29. Field descriptors then run until a 0x0D byte or the end of the header.
void TDbfTable::ParseHeader() {
  TByteView view(data_, path_);
  version_ = view.U8(0, "the header");
  record_count_ = view.U32(4, "the header");
  header_size_ = view.U16(8, "the header");
  record_size_ = view.U16(10, "the header");
  page_ = &CodePageOfDbaseId(view.U8(29, "the header"));
  bool level7 = IsLevel7(version_);
  std::size_t at = level7 ? 68 : 32;
  std::size_t size = level7 ? 48 : 32;
  // Offsets start at 1 because byte 0 of every record is its deletion flag.
  std::size_t offset = 1;
  view.Need(0, header_size_, "the header");
  while (at < header_size_ && view.U8(at, "the field list") != 0x0D) {
    std::string_view d = view.Slice(at, size, "a field descriptor");
    TField f;
    std::size_t name_size = level7 ? 32 : 11;
    f.name = std::string(d.substr(0, name_size).substr(0, d.substr(0, name_size).find('\0')));
    f.name = ToUtf8(Trim(f.name), *page_);
    f.type = d[level7 ? 32 : 11];
    f.length = static_cast<std::uint8_t>(d[level7 ? 33 : 16]);
    f.decimals = static_cast<std::uint8_t>(d[level7 ? 34 : 17]);
    // Outside level 7, a character field's decimals byte is the high byte of its length. Example:
    // length byte 44 and decimals 1 give 300 characters.
    if (f.type == 'C' && !level7) {
      f.length += f.decimals * 256;
      f.decimals = 0;
    }
    if (f.length == 0) RaiseCorrupt(path_, "the field " + f.name + " has no length");
    f.offset = static_cast<int>(offset);
    offset += static_cast<std::size_t>(f.length);
    if (f.name.empty()) RaiseCorrupt(path_, "a field without a name");
    fields_.push_back(f);
    at += size;
  }
  if (fields_.empty()) RaiseCorrupt(path_, "no fields");
  if (offset > record_size_) RaiseCorrupt(path_, "the fields take more room than a record has");
  // The count may not exceed the whole records that fit after the header. Example: a header of 97
  // bytes, records of 50 bytes and a file of 1098 bytes allow (1098 - 97) / 50 = 20 records.
  if (record_count_ > (data_.size() - std::min(data_.size(), header_size_)) / record_size_)
    RaiseCorrupt(path_,
                 "the file is shorter than its " + std::to_string(record_count_) + " records");

  info_.name = std::filesystem::path(path_).stem().string();
  info_.table_type = "TABLE";
  bool has_memo = false;
  for (const TField& f : fields_) {
    TColumn c;
    c.name = f.name;
    c.type = LogicalType(f);
    // Only text and float columns report a size, namely the field width. Only N and F fields carry
    // a scale.
    c.size = c.type == ftString ? f.length : c.type == ftFloat ? f.length : 0;
    c.scale = f.type == 'N' || f.type == 'F' ? f.decimals : 0;
    c.physical_type = static_cast<unsigned char>(f.type);
    c.type_name = std::string(1, f.type);
    info_.columns.push_back(c);
    if (IsMemoType(f.type, f.length)) has_memo = true;
  }
  if (has_memo) {
    bool fox = IsFoxPro(version_);
    // FoxPro versions look for an .fpt file. Other versions look for a .dbt file first and fall
    // back to .fpt, which is then read as FoxPro. A .dbt file is taken as dBASE III for version
    // 0x83 and as dBASE IV otherwise.
    std::string memo_path = FindCompanion(path_, fox ? ".fpt" : ".dbt");
    if (memo_path.empty() && !fox)
      memo_path = FindCompanion(path_, ".fpt"), fox = !memo_path.empty();
    if (memo_path.empty())
      RaiseEngine(DBIERR_FILEOPEN, "The memo file of the table " + path_ + " is missing");
    TDbfMemo::TKind kind = fox                ? TDbfMemo::TKind::kFoxPro
                           : version_ == 0x83 ? TDbfMemo::TKind::kDbase3
                                              : TDbfMemo::TKind::kDbase4;
    memo_ = std::make_unique<TDbfMemo>(memo_path, kind);
  }
  // The tags are read whether or not the header marks a production index: the engine writes
  // tag declarations without key pages and leaves the mark off, so that other programs do not
  // take the empty pages for the index.
  std::string mdx = FindCompanion(path_, ".mdx");
  if (!mdx.empty()) info_.indexes = ReadMdxTags(mdx, info_.columns);
}

// Names the format from the version byte. Any unlisted byte is DBASE 7 when it passes IsLevel7,
// and DBASE IV otherwise.
std::string TDbfTable::TableType() const {
  switch (version_) {
    case 0x03:
    case 0x83:
      return "DBASE III";
    case 0x30:
    case 0x31:
    case 0x32:
      return "VISUAL FOXPRO";
    case 0xF5:
    case 0xFB:
      return "FOXPRO";
    case 0x05:
      return "DBASE 5";
  }
  return IsLevel7(version_) ? "DBASE 7" : "DBASE IV";
}

std::string TDbfTable::LanguageDriver() const {
  // When the code page byte is 0 the result is empty, even though page_ then falls back to the
  // Windows Latin-1 entry.
  return TByteView(data_, path_).U8(29, "the header") == 0 ? std::string() : page_->dbase_driver;
}

// The cell starts null, and each case leaves it null when the stored bytes cannot be read.
void TDbfTable::ReadCell(const TField& f, std::string_view b, TValue& cell) {
  cell.SetNull();
  switch (f.type) {
    case 'C': {
      // Trailing spaces and zero bytes are dropped. A field holding nothing else stays null rather
      // than becoming an empty text.
      std::size_t end = b.find_last_not_of(std::string_view(" \0", 2));
      if (end != std::string_view::npos) cell.SetText(ToUtf8(b.substr(0, end + 1), *page_));
      return;
    }
    case 'N':
    case 'F': {
      std::string t = Trim(b);
      // A field that is blank or made only of '*' characters stays null.
      if (t.empty() || t.find_first_not_of('*') == std::string::npos) return;
      // A field with no decimals and at most 18 digits is read as a whole number; all others are
      // read as floats. Example: "  42" in N(5,0) gives the integer 42. If the integer parse fails
      // the cell stays null, with no float fallback.
      if (f.decimals == 0 && f.length <= 18) {
        if (std::optional<std::int64_t> v = TextToInt64(t)) cell.SetInt(*v);
        return;
      }
      if (std::optional<double> v = TextToFloat(t)) cell.SetFloat(*v);
      return;
    }
    case 'D': {
      std::string t = Trim(b);
      // The date must be exactly eight digits, YYYYMMDD. EncodeDate raises for days a month lacks,
      // such as day 31 of a 30-day month, and the cell is then null.
      if (t.size() != 8 || t.find_first_not_of("0123456789") != std::string::npos) return;
      int y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(4, 2)),
          d = std::stoi(t.substr(6, 2));
      if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return;
      try {
        cell.SetDateTime(EncodeDate(y, m, d));
      } catch (const Exception&) {
        cell.SetNull();
      }
      return;
    }
    case 'L':
      // T, t, Y and y give 1; F, f, N and n give 0. Any other byte, such as '?' or a space, leaves
      // the cell null.
      if (b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y') cell.SetInt(1);
      if (b[0] == 'F' || b[0] == 'f' || b[0] == 'N' || b[0] == 'n') cell.SetInt(0);
      return;
    case 'I':
      if (f.length == 4) cell.SetInt(LE32(b.data()));
      return;
    case '+':
      // The big-endian value has its sign bit flipped. Example: bytes 80 00 00 05 give 5, and 7F
      // FF FF FF give -1.
      if (f.length == 4) cell.SetInt(static_cast<std::int32_t>(BE32(b.data()) ^ 0x80000000u));
      return;
    case 'Y':
      if (f.length == 8) {
        // A 64-bit little-endian count of ten-thousandths. Example: a stored 123456 reads as
        // 12.3456.
        std::int64_t v = static_cast<std::uint32_t>(LE32(b.data())) |
                         static_cast<std::int64_t>(LE32(b.data() + 4)) << 32;
        cell.SetFloat(static_cast<double>(v) / 10000.0);
      }
      return;
    case 'T':
      // A Julian day number is followed by milliseconds since midnight. Example: day 2415020 with
      // 43200000 ms gives 1 + 0.5 = 1.5. Day 0 stays null.
      if (f.length == 8 && LE32(b.data()) != 0)
        cell.SetDateTime(static_cast<double>(LE32(b.data()) - kJulianDayOfOrigin) +
                         LE32(b.data() + 4) / 86400000.0);
      return;
    case '@':
      // The same layout as 'T', but both halves are read big-endian.
      if (f.length == 8 && BE32(b.data()) != 0)
        cell.SetDateTime(
            static_cast<double>(static_cast<std::int64_t>(BE32(b.data())) - kJulianDayOfOrigin) +
            BE32(b.data() + 4) / 86400000.0);
      return;
    case 'O':
    case 'B':
      // An 8-byte B field is copied directly into a double. O fields come out as raw bytes, and
      // every other B field falls through to the memo case below.
      if (f.length == 8 && f.type == 'B') {
        double v;
        std::memcpy(&v, b.data(), 8);
        cell.SetFloat(v);
        return;
      }
      if (f.type == 'O') {
        cell.SetBytes(b);
        return;
      }
      break;
  }
  // The block pointer is a 4-byte binary number in 4-byte fields, and 10 characters of text
  // otherwise. A blank pointer, block 0 or a table without a memo file leaves the cell null. Only
  // M values are converted to UTF-8.
  if (IsMemoType(f.type, f.length)) {
    std::uint32_t block = 0;
    if (f.length == 4) {
      block = static_cast<std::uint32_t>(LE32(b.data()));
    } else {
      std::string t = Trim(b);
      if (t.empty()) return;
      std::optional<std::int64_t> v = TextToInt64(t);
      if (!v || *v < 0 || *v > 0xFFFFFFFFLL) RaiseCorrupt(path_, "a bad memo block number");
      block = static_cast<std::uint32_t>(*v);
    }
    if (block == 0 || !memo_) return;
    std::string value = memo_->Read(block);
    if (f.type == 'M')
      cell.SetText(ToUtf8(value, *page_));
    else
      cell.SetBytes(value);
    return;
  }
  cell.SetBytes(b);
}

// A record whose flag byte is '*' is deleted: the method returns false and leaves row untouched. A
// number outside 0 to count - 1 raises DBIERR_RECNOTFOUND.
bool TDbfTable::Read(int recno, TRow& row) {
  if (recno < 0 || static_cast<std::size_t>(recno) >= record_count_)
    RaiseEngine(DBIERR_RECNOTFOUND, "No record " + std::to_string(recno) + " in " + path_);
  std::string_view record =
      std::string_view(data_).substr(RecordOffset(static_cast<std::size_t>(recno)), record_size_);
  if (record[0] == '*') return false;
  row.resize(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i)
    ReadCell(fields_[i],
             record.substr(static_cast<std::size_t>(fields_[i].offset),
                           static_cast<std::size_t>(fields_[i].length)),
             row[i]);
  return true;
}

void TDbfTable::EncodeCell(const TField& f, const TValue& value, char* out) {
  std::size_t n = static_cast<std::size_t>(f.length);
  // The field is filled with spaces first, so a null value leaves it blank.
  std::memset(out, ' ', n);
  auto too_long = [&](const std::string& text) {
    RaiseEngine(DBIERR_INVALIDPARAM, "The value " + text + " does not fit the field " + f.name);
  };
  switch (f.type) {
    case 'C': {
      std::optional<std::string> text = CellAsText(value);
      if (!text) return;
      // The text is converted to the table's code page before the width check, so the limit
      // applies to stored bytes.
      std::string stored = FromUtf8(*text, *page_);
      if (stored.size() > n) too_long(*text);
      std::memcpy(out, stored.data(), stored.size());
      return;
    }
    case 'N':
    case 'F': {
      std::optional<double> v = CellAsDouble(value, f.name);
      if (!v) return;
      char buffer[64];
      // Writes a right-aligned number with fixed decimals. Example: 3.14159 in N(8,2) becomes "
      // 3.14". 123456789 in N(5,0) needs 9 characters and raises.
      std::snprintf(buffer, sizeof buffer, "%*.*f", f.length, f.decimals, *v);
      std::string text = buffer;
      if (text.size() > n) too_long(text);
      std::memcpy(out, text.data(), text.size());
      return;
    }
    case 'D': {
      std::optional<double> v = CellAsDateTime(value, f.name);
      if (!v) return;
      int y, m, d;
      DecodeDate(*v, y, m, d);
      char buffer[16];
      // The year is taken modulo 10000, so exactly eight digits are written.
      std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", y % 10000, m, d);
      std::memcpy(out, buffer, 8);
      return;
    }
    case 'L': {
      std::optional<bool> v = CellAsBool(value, f.name);
      // A null value is stored as '?', which ReadCell reads back as null.
      out[0] = !v ? '?' : *v ? 'T' : 'F';
      return;
    }
    case 'I': {
      std::optional<std::int64_t> v = CellAsInt(value, f.name);
      // A null value is stored as 0. A value outside the 32-bit range raises instead of being cut
      // short.
      std::int32_t i = v ? static_cast<std::int32_t>(*v) : 0;
      if (v && *v != i) too_long(std::to_string(*v));
      for (int k = 0; k < 4; ++k)
        out[k] = static_cast<char>(static_cast<std::uint32_t>(i) >> (8 * k));
      return;
    }
  }
  // Only 10-character memo pointers are written, and only when a memo file is open. Null or empty
  // text writes no block and leaves the pointer blank. Binary values go to the memo file
  // unconverted.
  if (IsMemoType(f.type, f.length) && f.length == 10 && memo_) {
    std::optional<std::string> text = CellAsText(value);
    if (!text || text->empty()) return;
    bool is_text = f.type == 'M';
    std::uint32_t block = memo_->Append(is_text ? FromUtf8(*text, *page_) : *text, is_text);
    char buffer[16];
    // The block number is written right-aligned in 10 characters, the form ReadCell parses back.
    std::snprintf(buffer, sizeof buffer, "%10u", block);
    std::memcpy(out, buffer, 10);
    return;
  }
  // Every other type is refused, including T, @, Y, + and O fields and 4-byte memo pointers.
  RaiseEngine(DBIERR_NOTSUPPORTED,
              std::string("Fields of type ") + f.type + " cannot be written: " + f.name);
}

// The record starts as all spaces, so its deletion flag is a blank. Cells missing at the end of
// row are written as nulls.
std::string TDbfTable::EncodeRecord(const TRow& row) {
  if (read_only_) RaiseEngine(DBIERR_READONLY, "The table " + path_ + " is open read only");
  std::string record(record_size_, ' ');
  for (std::size_t i = 0; i < fields_.size(); ++i)
    EncodeCell(fields_[i], i < row.size() ? row[i] : TValue(), record.data() + fields_[i].offset);
  return record;
}

void TDbfTable::TouchHeader() {
  PutDate(data_);
  PutU32(data_, 4, static_cast<std::uint32_t>(record_count_));
  // Only the first 8 bytes go to disk: the version byte, the date and the record count.
  WriteAt(path_, 0, std::string_view(data_).substr(0, 8));
}

void TDbfTable::WriteRecord(std::size_t recno, const std::string& record) {
  data_.replace(RecordOffset(recno), record_size_, record);
  WriteAt(path_, RecordOffset(recno), record);
}

// The new record overwrites the old end-of-file byte and anything after the last record. A new
// 0x1A marker follows it. The count in the header is updated only after the record is on disk.
int TDbfTable::Append(const TRow& row) {
  std::string record = EncodeRecord(row);
  std::size_t recno = record_count_;
  std::size_t at = RecordOffset(recno);
  data_.resize(at);
  data_ += record;
  data_ += '\x1A';
  WriteAt(path_, at, std::string_view(data_).substr(at));
  ++record_count_;
  TouchHeader();
  return static_cast<int>(recno);
}

int TDbfTable::Write(int recno, const TRow& row) {
  if (recno < 0 || static_cast<std::size_t>(recno) >= record_count_)
    RaiseEngine(DBIERR_RECNOTFOUND, "No record " + std::to_string(recno) + " in " + path_);
  std::string record = EncodeRecord(row);
  // A rewritten record keeps its current deletion flag, so writing a deleted record does not
  // restore it.
  record[0] = data_[RecordOffset(static_cast<std::size_t>(recno))];
  WriteRecord(static_cast<std::size_t>(recno), record);
  TouchHeader();
  return recno;
}

// The record is only marked with '*'. It stays in the file and in the record count.
void TDbfTable::Delete(int recno) {
  if (read_only_) RaiseEngine(DBIERR_READONLY, "The table " + path_ + " is open read only");
  if (recno < 0 || static_cast<std::size_t>(recno) >= record_count_)
    RaiseEngine(DBIERR_RECNOTFOUND, "No record " + std::to_string(recno) + " in " + path_);
  std::string record = data_.substr(RecordOffset(static_cast<std::size_t>(recno)), record_size_);
  record[0] = '*';
  WriteRecord(static_cast<std::size_t>(recno), record);
  TouchHeader();
}

// The name must be a plain file name ending in .ndx or .mdx, in any case, and it is looked up
// beside the table. A file whose indexes are already loaded is skipped. An .ndx file adds one
// index and an .mdx file adds every tag it holds.
void TDbfTable::OpenIndexFile(const std::string& file) {
  CheckPlainName(file);
  std::string ext = AsciiUpperCase(std::filesystem::path(file).extension().string());
  if (ext != ".NDX" && ext != ".MDX")
    RaiseEngine(DBIERR_INVALIDNAME, "A dBASE index file ends in .ndx or .mdx: " + file);
  std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  std::string found = FindCompanion((folder / file).string(), ext == ".NDX" ? ".ndx" : ".mdx");
  if (found.empty()) RaiseEngine(DBIERR_INDEXNOTFOUND, "The index file does not exist: " + file);
  std::string name = std::filesystem::path(found).filename().string();
  for (const TIndexInfo& index : info_.indexes)
    if (EqualsIgnoreCase(index.file_name, name)) return;
  if (ext == ".NDX") {
    info_.indexes.push_back(ReadNdxIndex(found, info_.columns));
    return;
  }
  for (TIndexInfo& tag : ReadMdxTags(found, info_.columns)) info_.indexes.push_back(std::move(tag));
}

// Accepts 1 to 255 fields whose names are unique after uppercasing. Records may take at most 4000
// bytes, counting the flag byte. The table has no records; a memo field adds a dBASE III .dbt file
// and version byte 0x83 instead of 0x03.
void TDbfTable::Create(const std::string& path, const TTableDef& def) {
  if (def.columns.empty()) RaiseEngine(DBIERR_INVALIDPARAM, "A table needs at least one field");
  if (def.columns.size() > 255)
    RaiseEngine(DBIERR_INVALIDPARAM, "A dBASE table has at most 255 fields");
  std::vector<TField> fields;
  bool memo = false;
  std::size_t record_size = 1;
  for (const TColumn& c : def.columns) {
    TField f = FieldOfColumn(c);
    for (const TField& other : fields)
      if (other.name == f.name) RaiseEngine(DBIERR_INVALIDNAME, "Duplicate field name " + f.name);
    f.offset = static_cast<int>(record_size);
    record_size += static_cast<std::size_t>(f.length);
    memo = memo || IsMemoType(f.type, f.length);
    fields.push_back(f);
  }
  if (record_size > 4000) RaiseEngine(DBIERR_INVALIDPARAM, "A dBASE record has at most 4000 bytes");
  const TCodePage& page = CodePageOfDriver(def.language_driver);
  // 32 header bytes, 32 per field and one 0x0D terminator. Example: 3 fields give 129 bytes.
  std::size_t header_size = 32 + 32 * fields.size() + 1;
  std::string file(header_size, '\0');
  file[0] = static_cast<char>(memo ? 0x83 : 0x03);
  PutDate(file);
  PutU16(file, 8, static_cast<std::uint16_t>(header_size));
  PutU16(file, 10, static_cast<std::uint16_t>(record_size));
  file[29] = static_cast<char>(page.dbase_id);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    char* d = file.data() + 32 + 32 * i;
    std::memcpy(d, fields[i].name.data(), fields[i].name.size());
    d[11] = fields[i].type;
    d[16] = static_cast<char>(fields[i].length);
    d[17] = static_cast<char>(fields[i].decimals);
  }
  file[header_size - 1] = 0x0D;
  file += '\x1A';
  std::filesystem::path p(path);
  // replace_extension changes only the copy p, so the table itself is still written to path below,
  // after its memo file.
  if (memo) TDbfMemo::Create(p.replace_extension(".dbt").string(), TDbfMemo::TKind::kDbase3);
  ReplaceFile(path, file);
}

}  // namespace zde::standard
