// Paradox tables through pxlib: checking, reading, rewriting and creating them.
#include "zde/drivers/standard/ParadoxTable.h"

// pxlib declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "zde/DbiErrors.h"
#include "zde/drivers/standard/CellValues.h"
#include "zde/drivers/standard/FileBytes.h"
#include "zde/drivers/standard/ParadoxCells.h"
#include "zde/drivers/standard/ParadoxChecks.h"
#include "zde/drivers/standard/ParadoxDoc.h"
#include "zde/drivers/standard/ParadoxIndexes.h"
#include "zde/drivers/standard/TableFiles.h"
#include "zde/drivers/standard/TableLocks.h"

// pxlib's checksum of a password, as it keeps it in the header of an encrypted file.
extern "C" long px_passwd_checksum(const char* password);
// Decrypts one data block of an encrypted table; `blockno` counts the blocks from 1.
extern "C" void px_decrypt_db_block(unsigned char* src, unsigned char* dest,
                                    unsigned long encryption, unsigned long blocksize,
                                    unsigned long blockno);

namespace fs = std::filesystem;

namespace zde::standard {
namespace {

// The header byte a .val file repeats to show which state of the table it belongs to.
constexpr std::size_t kChangeCountOffset = 0x2D;

// Maps a pxlib field type code to the engine's logical field type. Every code not listed gives
// ftUnknown, which Load rejects as a corrupt field. StoredType maps the other way, so a table
// written from these types keeps them when it is read back.
TFieldType LogicalType(int type) {
  switch (type) {
    case pxfAlpha:
      return ftString;
    case pxfDate:
      return ftDate;
    case pxfShort:
      return ftSmallint;
    case pxfLong:
      return ftInteger;
    case pxfCurrency:
      return ftCurrency;
    case pxfNumber:
      return ftFloat;
    case pxfLogical:
      return ftBoolean;
    case pxfMemoBLOb:
      return ftMemo;
    case pxfBLOb:
      return ftBlob;
    case pxfFmtMemoBLOb:
      return ftFmtMemo;
    case pxfOLE:
      return ftParadoxOle;
    case pxfGraphic:
      return ftGraphic;
    case pxfTime:
      return ftTime;
    case pxfTimestamp:
      return ftDateTime;
    case pxfAutoInc:
      return ftAutoInc;
    case pxfBCD:
      return ftBCD;
    case pxfBytes:
      return ftBytes;
  }
  return ftUnknown;
}

// Gives the type name that Load stores in TColumn::type_name and that StoredType matches first.
// Codes without a name give an empty string, which StoredType skips, so an empty type_name never
// matches a type.
const char* TypeName(int type) {
  switch (type) {
    case pxfAlpha:
      return "ALPHA";
    case pxfDate:
      return "DATE";
    case pxfShort:
      return "SHORT";
    case pxfLong:
      return "LONG";
    case pxfCurrency:
      return "MONEY";
    case pxfNumber:
      return "NUMBER";
    case pxfLogical:
      return "LOGICAL";
    case pxfMemoBLOb:
      return "MEMO";
    case pxfBLOb:
      return "BINARY";
    case pxfFmtMemoBLOb:
      return "FMTMEMO";
    case pxfOLE:
      return "OLE";
    case pxfGraphic:
      return "GRAPHIC";
    case pxfTime:
      return "TIME";
    case pxfTimestamp:
      return "TIMESTAMP";
    case pxfAutoInc:
      return "AUTOINC";
    case pxfBCD:
      return "BCD";
    case pxfBytes:
      return "BYTES";
  }
  return "";
}

// The fixed size of a field type, 0 where the column gives it.
int FixedSize(int type) {
  // WriteParadox takes this size before any column size. A BCD column, for example, always gets 17
  // bytes whatever its size says. Types that return 0 (alpha, bytes and the blob types) are sized
  // from the column instead.
  switch (type) {
    case pxfDate:
    case pxfLong:
    case pxfTime:
    case pxfAutoInc:
      return 4;
    case pxfShort:
      return 2;
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp:
      return 8;
    case pxfLogical:
      return 1;
    case pxfBCD:
      return 17;
  }
  return 0;
}

// The stored type of a column: its type name, its physical type, or else by its logical type.
int StoredType(const TColumn& c) {
  // Type codes run from 1 to pxfNumTypes and names are compared ignoring case, so a type_name of
  // "money" gives pxfCurrency. A matching name wins over both physical_type and the logical type.
  for (int t = 1; t <= pxfNumTypes; ++t)
    if (*TypeName(t) && EqualsIgnoreCase(TypeName(t), c.type_name)) return t;
  // A physical type is used only when it is in range and has a name. Any other code falls through
  // to the mapping by logical type.
  if (c.physical_type > 0 && c.physical_type <= pxfNumTypes && *TypeName(c.physical_type))
    return c.physical_type;
  // Several logical types share one stored type. For example, ftSmallint and ftWord both become
  // pxfShort, and ftDateTime and ftTimeStamp both become pxfTimestamp.
  switch (c.type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return pxfAlpha;
    case ftDate:
      return pxfDate;
    case ftSmallint:
    case ftWord:
      return pxfShort;
    case ftInteger:
    case ftLargeint:
      return pxfLong;
    case ftCurrency:
      return pxfCurrency;
    case ftFloat:
      return pxfNumber;
    case ftBoolean:
      return pxfLogical;
    case ftMemo:
    case ftWideMemo:
      return pxfMemoBLOb;
    case ftFmtMemo:
      return pxfFmtMemoBLOb;
    case ftBlob:
    case ftTypedBinary:
      return pxfBLOb;
    case ftGraphic:
      return pxfGraphic;
    case ftParadoxOle:
      return pxfOLE;
    case ftTime:
      return pxfTime;
    case ftDateTime:
    case ftTimeStamp:
      return pxfTimestamp;
    case ftAutoInc:
      return pxfAutoInc;
    case ftBCD:
    case ftFMTBcd:
      return pxfBCD;
    case ftBytes:
    case ftVarBytes:
      return pxfBytes;
    default:
      break;
  }
  // Every other logical type gets DBIERR_NOTSUPPORTED, with the column's name in the message.
  RaiseEngine(DBIERR_NOTSUPPORTED, "Paradox tables have no field type for " + c.name);
}

// Compares two cells of one column for key order: null first.
int CompareCells(const TValue& a, const TValue& b) {
  // Null sorts before every value and two nulls are equal. For example, null against 5 gives -1.
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
  // Text and bytes compare byte by byte through std::string::compare, which can return any
  // negative or positive number. Callers test only the sign or zero.
  if (a.kind == TValueKind::kText || a.kind == TValueKind::kBytes) return a.s.compare(b.s);
  // Integers are widened to double so that integer and float cells compare by value. For example,
  // 3 against 2.5 gives 1.
  double x = a.kind == TValueKind::kInt ? static_cast<double>(a.i) : a.f;
  double y = b.kind == TValueKind::kInt ? static_cast<double>(b.i) : b.f;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Checks the header fields that pxlib trusts.
void CheckHeader(const std::string& path, const std::string& data) {
  // Takes the same header fields that CheckBlocks reads again, so that pxlib never opens a file
  // whose sizes would send it out of bounds.
  TByteView view(data, path);
  std::size_t record_size = view.U16(0x00, "the header");
  std::size_t header_size = view.U16(0x02, "the header");
  // This header byte counts kilobytes. For example, a byte of 4 gives blocks of 4096 bytes.
  std::size_t block_size = std::size_t{view.U8(0x05, "the header")} * 1024;
  std::size_t fields = view.U16(0x21, "the header");
  // Each block needs its 6-byte header plus room for at least one record. This keeps per_block in
  // CheckBlocks at 1 or more, and the nonzero record_size keeps its division defined.
  if (record_size == 0 || header_size < 0x58 || block_size == 0 || block_size > 32 * 1024 ||
      fields == 0 || fields > 255 || record_size + 6 > block_size)
    RaiseCorrupt(path, "a bad header");
  // The whole header, and the field list of two bytes per field from 0x58, must lie inside the
  // file before pxlib reads them.
  view.Need(0, header_size, "the header");
  view.Need(0x58, fields * 2, "the field list");
  // pxlib reads the rest of the header of the versions it knows only (3.0 to 7); for any other
  // it would take its password key from memory it never read.
  std::uint8_t version = view.U8(0x39, "the header");
  // This also bounds the version byte that Load tests against 5 to find the extended header.
  if (version < 3 || version > 12) RaiseCorrupt(path, "an unknown file version");
}

// Checks the chain of data blocks: the blocks lie inside the file, each is
// visited at most once and together they hold the records the header counts. The blocks of an
// encrypted file (`encryption` is its password checksum) are read through pxlib's decryption.
void CheckBlocks(const std::string& path, const std::string& data, std::uint32_t encryption) {
  TByteView view(data, path);
  std::size_t record_size = view.U16(0x00, "the header");
  std::size_t header_size = view.U16(0x02, "the header");
  std::size_t block_size = std::size_t{view.U8(0x05, "the header")} * 1024;
  std::size_t records = view.U32(0x06, "the header");
  std::size_t blocks = view.U16(0x0C, "the header");
  std::size_t first = view.U16(0x0E, "the header");
  // Records that fit in one block. For example, with 2048-byte blocks and 100-byte records, (2048
  // - 6) / 100 = 20.
  std::size_t per_block = (block_size - 6) / record_size;
  std::size_t counted = 0, visited = 0;
  // Block number 0 ends the chain. The loop also stops at once when the header counts no records,
  // so an empty table's chain is never walked.
  for (std::size_t block = first; block != 0 && records > 0;) {
    // A chain longer than the header's block count can only come from a loop or a bad count, and
    // either way it stops here.
    if (++visited > blocks) RaiseCorrupt(path, "a loop in the chain of data blocks");
    // Blocks are numbered from 1 and start after the header. For example, block 3, with a
    // 2048-byte header and 2048-byte blocks, starts at 2048 + 2 * 2048 = 6144.
    std::size_t at = header_size + (block - 1) * block_size;
    view.Need(at, block_size, "a data block");
    std::string plain;
    // By default, head reads the file and at is the block's offset. For an encrypted file, head
    // reads the decrypted copy from offset 0, so the same two reads below serve both cases.
    TByteView head = view;
    if (encryption != 0) {
      std::string source(data, at, block_size);
      plain.resize(block_size);
      px_decrypt_db_block(reinterpret_cast<unsigned char*>(source.data()),
                          reinterpret_cast<unsigned char*>(plain.data()), encryption, block_size,
                          block);
      head = TByteView(plain, path);
      at = 0;
    }
    // Bytes 4 and 5 of a block hold the offset of its last record as a signed number. A negative
    // value marks an empty block, which counts no records.
    std::int16_t last = static_cast<std::int16_t>(head.U16(at + 4, "a data block"));
    if (last >= 0) {
      // For example, a last offset of 200 with 100-byte records gives records at 0, 100 and 200,
      // which makes 3 in the block.
      std::size_t in_block = static_cast<std::size_t>(last) / record_size + 1;
      if (in_block > per_block) RaiseCorrupt(path, "a data block with too many records");
      counted += in_block;
    }
    // Bytes 0 and 1 of a block hold the number of the next block in the chain.
    block = head.U16(at, "a data block");
  }
  // Records in the walked blocks must equal the header's count exactly. Both more and fewer raise
  // an error.
  if (counted != records)
    RaiseCorrupt(path, "the data blocks hold " + std::to_string(counted) + " records, not " +
                           std::to_string(records));
}

// A blob field's value: inline in the record when it is short, else in the blob file. The last
// ten bytes of the field point into the blob file (4 bytes: block offset and entry, 4: length,
// 2: modification number); the bytes before them hold the start of the value. A block of type 2
// holds one blob after a 9-byte header; a block of type 3 holds up to 64 small blobs, found by
// 5-byte entries from offset 12 whose first byte gives the data's offset in units of 16 bytes.
std::optional<std::string> ReadBlob(const TByteView& mb, std::string_view field) {
  // Load rejects blob fields shorter than 10 bytes, so this subtraction cannot wrap.
  std::size_t leader = field.size() - 10;
  TByteView pointer(field, mb.File());
  std::uint32_t offset = pointer.U32(leader, "a blob pointer");
  std::uint32_t length = pointer.U32(leader + 4, "a blob pointer");
  // A zero length means no value: the caller leaves the cell as it was constructed. WriteParadox
  // writes zero bytes for null and empty blobs, so both read back here.
  if (length == 0) return std::nullopt;
  // A value that fits in the leading bytes is taken from the record itself. For example, a 20-byte
  // field has a 10-byte leader, so a length of 7 takes its first 7 bytes.
  if (length <= leader) return std::string(field.substr(0, length));
  // The low byte of the offset selects the entry and the rest gives the block's position in the
  // blob file. For example, 0x3005 gives block 0x3000 and entry 5.
  std::size_t block = offset & ~0xFFu;
  std::uint8_t entry = offset & 0xFF;
  std::uint8_t type = mb.U8(block, "a blob block");
  if (type == 2) return std::string(mb.Slice(block + 9, length, "a blob"));
  if (type != 3 || entry >= 64) RaiseCorrupt(mb.File(), "a blob pointer to no blob");
  // Entry 5, for example, is read at block + 12 + 25 = block + 37. Its first byte times 16 gives
  // where the blob's data starts in the block.
  std::size_t start = std::size_t{mb.U8(block + 12 + entry * 5u, "a blob entry")} * 16;
  // The blob must end inside the 4096 bytes of its block.
  if (start + length > 4096) RaiseCorrupt(mb.File(), "a blob beyond its block");
  return std::string(mb.Slice(block + start, length, "a blob"));
}

// The journal of a rewrite of the table at path. Each line is one step, the steps in order:
//   rename <TAB> temporary file <TAB> final file   the new file takes the old one's place
//   remove <TAB> file                              a file the table no longer has
// File names are given without their folder, which is the table's. The journal exists only
// while the steps run: one found when the table is opened belongs to a change cut short, which
// is finished by running its steps again (those already done are skipped).
std::string JournalOf(const std::string& path) {
  // The journal sits beside the table under the table's full file name with ".commit~" appended.
  // HasInterruptedChange tests for it under this name.
  return path + ".commit~";
}

// Renames are written before removals. FinishInterruptedChange replays the lines in file order, so
// a replay follows the same order as WriteParadox.
void WriteJournal(const std::string& journal,
                  const std::vector<std::pair<std::string, std::string>>& renames,
                  const std::vector<std::string>& removals) {
  // std::ios::trunc replaces any older journal of this table.
  std::ofstream out(journal, std::ios::binary | std::ios::trunc);
  auto name = [](const std::string& f) { return fs::path(f).filename().string(); };
  for (const auto& [temp, final_path] : renames)
    out << "rename\t" << name(temp) << '\t' << name(final_path) << '\n';
  for (const std::string& f : removals) out << "remove\t" << name(f) << '\n';
  // The stream is closed before its state is tested, so a failure while flushing is also caught. A
  // journal that may be partial is removed, so it is never replayed.
  out.close();
  if (!out) {
    std::error_code ignored;
    fs::remove(journal, ignored);
    RaiseEngine(DBIERR_FILEWRITE, "Cannot write " + journal);
  }
}

// Finishes a rewrite of the table at path that was cut short after its journal was written,
// and removes the new files of one cut short before: the table is then either as the change
// left it or as it was before. The caller holds the table's lock for writing.
void FinishInterruptedChange(const std::string& path) {
  fs::path folder = fs::path(path).parent_path();
  std::string journal = JournalOf(path);
  std::error_code error;
  if (fs::exists(journal, error)) {
    std::ifstream in(journal, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> parts;
      // Splits the line at each tab. For example, "rename\ta\tb" gives three parts, and a line
      // without tabs gives one.
      for (std::size_t at = 0;;) {
        std::size_t tab = line.find('\t', at);
        parts.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
      }
      // Each file name from the journal goes through CheckPlainName before it is joined to the
      // table's folder.
      for (std::size_t i = 1; i < parts.size(); ++i) CheckPlainName(parts[i]);
      if (parts.size() == 3 && parts[0] == "rename") {
        fs::path temp = folder / parts[1];
        // The rename runs only while the temporary file still exists. A step finished before the
        // interruption is therefore skipped, which makes a replay of the whole journal harmless.
        if (fs::exists(temp, error)) fs::rename(temp, folder / parts[2], error);
        // This also reports an error from the exists test. The journal stays in place, so the next
        // open tries again.
        if (error) RaiseEngine(DBIERR_FILEWRITE, "Cannot finish the last change of " + path);
      } else if (parts.size() == 2 && parts[0] == "remove") {
        // Removing a file that is already gone is not an error in std::filesystem, so a removal
        // done before the interruption passes.
        fs::remove(folder / parts[1], error);
      } else {
        // An unknown step stops the replay and keeps the journal.
        RaiseCorrupt(journal, "a step it does not know");
      }
    }
    // The journal goes only after every step has run.
    fs::remove(journal, error);
  }
  // New files of a change that never reached its journal.
  std::string stem = fs::path(path).stem().string();
  // A leftover counts only when the name minus ".new~" has the table's stem. For example,
  // "ORDERS.MB.new~" becomes "ORDERS.MB", whose stem "ORDERS" matches the table ORDERS.DB. The
  // comparison is case sensitive.
  for (const fs::directory_entry& e : fs::directory_iterator(folder, error)) {
    std::string name = e.path().filename().string();
    const std::string suffix = ".new~";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(),
                                                    suffix) == 0 &&
        fs::path(name.substr(0, name.size() - suffix.size())).stem().string() == stem)
      fs::remove(e.path(), error);
  }
}

// Whether the table at path has a rewrite cut short to finish or the files of one to remove.
bool HasInterruptedChange(const std::string& path) {
  // Applies the same tests as FinishInterruptedChange but changes nothing, so the constructor can
  // take the write lock only when there is work to finish.
  std::error_code error;
  if (fs::exists(JournalOf(path), error)) return true;
  std::string stem = fs::path(path).stem().string();
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(path).parent_path(), error)) {
    std::string name = e.path().filename().string();
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".new~") == 0 &&
        fs::path(name.substr(0, name.size() - 5)).stem().string() == stem)
      return true;
  }
  return false;
}

}  // namespace

TParadoxTable::TParadoxTable(const std::string& path, bool read_only,
                             const std::vector<std::string>& passwords)
    : path_(path), read_only_(read_only) {
  // A read-only open asks only for a read lock.
  TLockMode mode = read_only ? TLockMode::kRead : TLockMode::kWrite;
  auto lock = std::make_unique<TTableLock>(path_, mode);
  // The inner scope ends the write lock before the first lock is dropped and taken again in the
  // requested mode. The files are therefore finished before Load reads them.
  if (HasInterruptedChange(path_)) {
    {
      TTableLock writing(path_, TLockMode::kWrite);
      FinishInterruptedChange(path_);
    }
    lock.reset();
    lock = std::make_unique<TTableLock>(path_, mode);
  }
  // Load runs while the lock is held, so it reads a consistent set of files.
  Load(passwords);
  // A reader holds the lock only while it reads the files; a writer while it is open.
  if (!read_only) lock_ = std::move(lock);
}

void TParadoxTable::Load(const std::vector<std::string>& passwords) {
  // The file is read once into memory. CheckHeader, CheckBlocks and pxlib (through ReadInMemory)
  // all work from this copy.
  std::string data = ReadWholeFile(path_);
  CheckHeader(path_, data);
  // The password checksum of an encrypted file, found where pxlib finds it: in the base header,
  // unless that holds the marker 0xFF00FF00, which points to the extended header of files from
  // version 4 on (version byte 5 and above).
  TByteView view(data, path_);
  std::uint32_t encryption = view.U32(0x25, "the header");
  // Without the version check, a marker in an older file would be read as a checksum. Such a file
  // is taken as unencrypted instead.
  if (encryption == 0xFF00FF00u)
    encryption = view.U8(0x39, "the header") >= 5 ? view.U32(0x5C, "the header") : 0;
  if (encryption != 0) {
    // The first given password whose pxlib checksum equals the stored value is kept. When none
    // match, the open fails with DBIERR_NOPASSWORD.
    auto match = std::find_if(passwords.begin(), passwords.end(), [&](const std::string& p) {
      return static_cast<std::uint32_t>(px_passwd_checksum(p.c_str())) == encryption;
    });
    if (match == passwords.end())
      RaiseEngine(DBIERR_NOPASSWORD, "The table " + path_ + " is protected by a password");
    password_ = *match;
  }
  // pxlib walks the chain of data blocks while it opens the file, so the chain is checked first.
  CheckBlocks(path_, data, encryption);
  TPxDoc doc;
  if (PX_open_file(doc.get(), path_.c_str()) < 0)
    doc.Fail(DBIERR_FILECORRUPT, "Cannot open " + path_);
  doc.SetOpened();
  doc.ReadInMemory(data);
  // pxlib gets the password so that the record reads below are decrypted.
  if (!password_.empty()) PX_set_parameter(doc.get(), "password", password_.c_str());
  pxhead_t* head = doc->px_head;
  // Only data tables, with or without a primary index, are accepted. Index files and other Paradox
  // files are rejected.
  if (head->px_filetype != pxfFileTypIndexDB && head->px_filetype != pxfFileTypNonIndexDB)
    RaiseCorrupt(path_, "it is no Paradox table");
  file_version_ = head->px_fileversion;
  // page_ keeps the address of the code page that CodePageOfNumber returns. All name and text
  // conversions of this table go through it.
  page_ = &CodePageOfNumber(head->px_doscodepage);
  primary_keys_ = head->px_primarykeyfields;
  int n = PX_get_num_fields(doc.get());
  std::size_t offset = 0;
  bool blobs = false;
  // offset adds up the field lengths. The check after the loop makes sure the fields cover the
  // record exactly, so the cell cursor in the record loop never leaves the buffer.
  for (int i = 0; i < n; ++i) {
    pxfield_t* f = PX_get_field(doc.get(), i);
    if (!f || !f->px_fname) RaiseCorrupt(path_, "a field without a name");
    TPxField field{ToUtf8(f->px_fname, *page_), static_cast<unsigned char>(f->px_ftype), f->px_flen,
                   f->px_fdc};
    if (LogicalType(field.type) == ftUnknown || field.length <= 0)
      RaiseCorrupt(path_, "the field " + field.name + " has an unknown type");
    // ReadBlob needs at least 10 bytes for the blob pointer at the end of the field.
    if (IsBlobType(field.type) && field.length < 10) RaiseCorrupt(path_, "a blob field too short");
    offset += static_cast<std::size_t>(field.length);
    blobs = blobs || IsBlobType(field.type);
    fields_.push_back(field);
  }
  if (offset != static_cast<std::size_t>(PX_get_recordsize(doc.get())))
    RaiseCorrupt(path_, "the fields do not fill a record");
  // CompareKeys and DescribeKey index the first primary_keys_ fields, so the count must lie
  // between 0 and the number of fields.
  if (primary_keys_ < 0 || primary_keys_ > n) RaiseCorrupt(path_, "a bad primary key");
  // The blob file is sought only when a blob field exists. When it is missing, blob reads work on
  // empty data under the label "path (.mb)".
  std::string blob_file = blobs ? FindCompanion(path_, ".mb") : std::string();
  std::string blob_data = blob_file.empty() ? std::string() : ReadWholeFile(blob_file);

  info_.name = fs::path(path_).stem().string();
  info_.table_type = "TABLE";
  for (const TPxField& f : fields_) {
    TColumn c;
    c.name = f.name;
    c.type = LogicalType(f.type);
    // Alpha, bytes and blob columns report their field length, BCD reports 32 and every other type
    // 0. Only BCD carries a scale, taken from the field's decimals.
    c.size = f.type == pxfAlpha || f.type == pxfBytes || IsBlobType(f.type) ? f.length
             : f.type == pxfBCD                                             ? 32
                                                                            : 0;
    c.scale = f.type == pxfBCD ? f.decimals : 0;
    c.physical_type = f.type;
    c.type_name = TypeName(f.type);
    info_.columns.push_back(c);
  }
  // Family files with a four-character extension whose letter after the dot is X or x are read as
  // secondary indexes.
  for (const std::string& f : TableFamily({path_, TTableFormat::kParadox})) {
    std::string ext = fs::path(f).extension().string();
    if (ext.size() == 4 && (ext[1] == 'x' || ext[1] == 'X'))
      secondary_.push_back(ReadSecondaryIndex(f, fields_, primary_keys_, *page_));
  }
  // Sorting by upper-cased file name makes the index order independent of the order of the
  // directory listing.
  std::sort(secondary_.begin(), secondary_.end(), [](const TIndexInfo& a, const TIndexInfo& b) {
    return AsciiUpperCase(a.file_name) < AsciiUpperCase(b.file_name);
  });
  // Must follow the reading of secondary_, because DescribeKey copies it into info_.indexes.
  DescribeKey();
  std::string val_file = FindCompanion(path_, ".val");
  // Without a .val file, checks_ stays empty and rows get no defaults or checks.
  if (!val_file.empty())
    checks_ = DecodeValFile(ReadWholeFile(val_file), val_file, fields_, *page_);

  // Records are read by position. Deleted ones are skipped, so rows_ starts with live rows only
  // and record numbers count from 0 over them.
  int count = PX_get_num_records(doc.get());
  std::vector<char> buffer(static_cast<std::size_t>(PX_get_recordsize(doc.get())));
  for (int r = 0; r < count; ++r) {
    int deleted = 0;
    pxdatablockinfo_t block;
    if (!PX_get_record2(doc.get(), r, buffer.data(), &deleted, &block))
      doc.Fail(DBIERR_FILECORRUPT, "Cannot read record " + std::to_string(r) + " of " + path_);
    if (deleted) continue;
    TRow row(fields_.size());
    char* at = buffer.data();
    // at walks the record field by field, moving by each field's length, the same lengths summed
    // to the record size above.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const TPxField& f = fields_[i];
      TValue& cell = row[i];
      int len = f.length;
      if (!IsBlobType(f.type)) {
        cell = GetCell(doc.get(), at, f, *page_);
      } else if (std::optional<std::string> bytes = ReadBlob(
                     TByteView(blob_data, blob_file.empty() ? path_ + " (.mb)" : blob_file),
                     std::string_view(at, static_cast<std::size_t>(len)))) {
        // Memo text is converted from the table's code page to UTF-8. Other blob types keep their
        // raw bytes.
        if (f.type == pxfMemoBLOb || f.type == pxfFmtMemoBLOb)
          cell.SetText(ToUtf8(*bytes, *page_));
        else
          cell.SetBytes(*bytes);
      }
      at += len;
    }
    rows_.push_back(std::move(row));
  }
}

// Rebuilds info_.indexes: first the primary key, when there is one, as a unique ascending index
// over the leading primary_keys_ fields with the table's .px file, then each secondary index in
// secondary_ order. The callers run it only after a change has been written.
void TParadoxTable::DescribeKey() {
  info_.indexes.clear();
  if (primary_keys_ > 0) {
    TIndexInfo primary;
    primary.primary = primary.unique = true;
    for (int i = 0; i < primary_keys_; ++i)
      primary.fields.push_back(fields_[static_cast<std::size_t>(i)].name);
    primary.descending.assign(primary.fields.size(), false);
    primary.file_name = fs::path(path_).replace_extension(".px").filename().string();
    info_.indexes.push_back(primary);
  }
  info_.indexes.insert(info_.indexes.end(), secondary_.begin(), secondary_.end());
}

// A missing name defaults to the first field's name, and names compare ignoring case. The
// extensions already taken are passed so that SecondaryExtension picks a new one. If Rewrite
// fails, the index is popped again, so memory matches the files that stayed.
void TParadoxTable::AddSecondaryIndex(const TIndexInfo& index) {
  if (read_only_) RaiseEngine(DBIERR_READONLY, "The table " + path_ + " is open read only");
  CheckSecondaryIndex(index, fields_, primary_keys_);
  TIndexInfo named = index;
  if (named.name.empty()) named.name = index.fields[0];
  std::vector<std::string> taken;
  for (const TIndexInfo& s : secondary_) {
    if (EqualsIgnoreCase(s.name, named.name))
      RaiseEngine(DBIERR_INVALIDNAME, "The index exists already: " + named.name);
    taken.push_back(fs::path(s.file_name).extension().string());
  }
  named.file_name = fs::path(path_).stem().string() + SecondaryExtension(named, fields_, taken);
  secondary_.push_back(named);
  try {
    Rewrite();
  } catch (...) {
    secondary_.pop_back();
    throw;
  }
  DescribeKey();
}

// The index's position is remembered so a failed Rewrite puts it back in the same place.
// WriteParadox removes the files of any index no longer in secondary_.
void TParadoxTable::DropSecondaryIndex(const std::string& name) {
  if (read_only_) RaiseEngine(DBIERR_READONLY, "The table " + path_ + " is open read only");
  auto it = std::find_if(secondary_.begin(), secondary_.end(),
                         [&](const TIndexInfo& s) { return EqualsIgnoreCase(s.name, name); });
  if (it == secondary_.end()) RaiseEngine(DBIERR_INDEXNOTFOUND, "Index does not exist: " + name);
  TIndexInfo dropped = *it;
  std::size_t at = static_cast<std::size_t>(it - secondary_.begin());
  secondary_.erase(it);
  try {
    Rewrite();
  } catch (...) {
    secondary_.insert(secondary_.begin() + static_cast<long>(at), dropped);
    throw;
  }
  DescribeKey();
}

// Compares the leading KeyCount fields in order; the first difference decides. Without a key,
// every pair is equal, so the stable sort in Rewrite keeps the rows in their stored order.
int TParadoxTable::CompareKeys(const TRow& a, const TRow& b) const {
  for (int k = 0; k < KeyCount(); ++k) {
    int c = CompareCells(a[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(k)]);
    if (c) return c;
  }
  return 0;
}

// Accepts 0 to the number of fields. 0 removes the key, which is refused while secondary indexes
// exist.
void TParadoxTable::SetPrimaryKey(int keys) {
  if (read_only_) RaiseEngine(DBIERR_READONLY, "The table " + path_ + " is open read only");
  if (keys < 0 || keys > static_cast<int>(fields_.size()))
    RaiseEngine(DBIERR_INVALIDPARAM, "A primary key of " + std::to_string(keys) + " fields");
  if (keys == 0 && !secondary_.empty())
    RaiseEngine(DBIERR_INVALIDPARAM,
                "The secondary indexes of " + path_ + " need its primary key: drop them first");
  int old = primary_keys_;
  // Set before sorting because CompareKeys reads the count through KeyCount. Every failure below
  // restores the old value.
  primary_keys_ = keys;
  try {
    // Sorting pointers to the live rows puts duplicate keys next to each other, so one pass over
    // neighbours finds them. With no key, the pass is skipped.
    std::vector<const TRow*> rows;
    for (const TRow& r : rows_)
      if (!r.empty()) rows.push_back(&r);
    std::sort(rows.begin(), rows.end(),
              [&](const TRow* a, const TRow* b) { return CompareKeys(*a, *b) < 0; });
    for (std::size_t i = 1; keys > 0 && i < rows.size(); ++i)
      if (CompareKeys(*rows[i - 1], *rows[i]) == 0)
        RaiseEngine(DBIERR_KEYVIOL, "Two rows of " + path_ + " share the new primary key");
    Rewrite();
  } catch (...) {
    primary_keys_ = old;
    throw;
  }
  DescribeKey();
}

// For example, a file_version_ of 70 gives "PARADOX 7" and 45 gives "PARADOX 4.5".
std::string TParadoxTable::TableType() const {
  return "PARADOX " + std::to_string(file_version_ / 10) +
         (file_version_ % 10 ? "." + std::to_string(file_version_ % 10) : std::string());
}

int TParadoxTable::KeyCount() const {
  return primary_keys_;
}

// A number out of range raises an error. A deleted slot returns false and leaves row unchanged.
bool TParadoxTable::Read(int recno, TRow& row) {
  if (recno < 0 || static_cast<std::size_t>(recno) >= rows_.size())
    RaiseEngine(DBIERR_RECNOTFOUND, "No record " + std::to_string(recno) + " in " + path_);
  if (rows_[static_cast<std::size_t>(recno)].empty()) return false;
  row = rows_[static_cast<std::size_t>(recno)];
  return true;
}

// Finds another live row with the same key. The row object itself is skipped by address, so a row
// already in rows_ never matches itself. Without a key, same starts false and the result is always
// -1, so key violations cannot occur.
int TParadoxTable::PositionOf(const TRow& row) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].empty() || &rows_[i] == &row) continue;
    bool same = KeyCount() > 0;
    for (int k = 0; k < KeyCount() && same; ++k)
      same = CompareCells(rows_[i][static_cast<std::size_t>(k)],
                          row[static_cast<std::size_t>(k)]) == 0;
    if (same) return static_cast<int>(i);
  }
  return -1;
}

int TParadoxTable::Append(const TRow& row) {
  if (read_only_) RaiseEngine(DBIERR_READONLY, "The table " + path_ + " is open read only");
  // The row is padded or cut to the table's field count.
  TRow stored = row;
  stored.resize(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].type == pxfAutoInc && stored[i].IsNull()) {
      std::int64_t top = 0;
      for (const TRow& r : rows_)
        if (!r.empty() && r[i].kind == TValueKind::kInt) top = std::max(top, r[i].i);
      stored[i].SetInt(top + 1);
    }
  // Defaults are filled in before the checks run, so a required field with a default passes.
  ApplyDefaults(checks_, fields_, *page_, stored);
  CheckRow(checks_, fields_, *page_, stored, path_);
  if (PositionOf(stored) >= 0) RaiseEngine(DBIERR_KEYVIOL, "Key violation in " + path_);
  // The row is added before Rewrite because Rewrite writes rows_. A failure pops it again. The new
  // record number is the last slot, since deleted slots stay in rows_.
  rows_.push_back(stored);
  try {
    Rewrite();
  } catch (...) {
    rows_.pop_back();
    throw;
  }
  return static_cast<int>(rows_.size() - 1);
}

// Only a live record can be written. Unlike Append, no defaults or AutoInc values are filled in
// here.
int TParadoxTable::Write(int recno, const TRow& row) {
  if (read_only_) RaiseEngine(DBIERR_READONLY, "The table " + path_ + " is open read only");
  if (recno < 0 || static_cast<std::size_t>(recno) >= rows_.size() ||
      rows_[static_cast<std::size_t>(recno)].empty())
    RaiseEngine(DBIERR_RECNOTFOUND, "No record " + std::to_string(recno) + " in " + path_);
  TRow stored = row;
  stored.resize(fields_.size());
  CheckRow(checks_, fields_, *page_, stored, path_);
  int other = PositionOf(stored);
  // The row's own slot may keep its key unchanged. Any other row with that key is a violation.
  if (other >= 0 && other != recno) RaiseEngine(DBIERR_KEYVIOL, "Key violation in " + path_);
  TRow old = rows_[static_cast<std::size_t>(recno)];
  rows_[static_cast<std::size_t>(recno)] = stored;
  try {
    Rewrite();
  } catch (...) {
    rows_[static_cast<std::size_t>(recno)] = old;
    throw;
  }
  return recno;
}

void TParadoxTable::Delete(int recno) {
  if (read_only_) RaiseEngine(DBIERR_READONLY, "The table " + path_ + " is open read only");
  if (recno < 0 || static_cast<std::size_t>(recno) >= rows_.size() ||
      rows_[static_cast<std::size_t>(recno)].empty())
    RaiseEngine(DBIERR_RECNOTFOUND, "No record " + std::to_string(recno) + " in " + path_);
  TRow old;
  // Swapping leaves an empty row in the slot. Later record numbers stay the same, Rewrite skips
  // the slot, and a failure swaps the row back.
  old.swap(rows_[static_cast<std::size_t>(recno)]);
  try {
    Rewrite();
  } catch (...) {
    old.swap(rows_[static_cast<std::size_t>(recno)]);
    throw;
  }
}

namespace {

// Writes rows (already in key order) as a Paradox table at path with the given fields, its
// blob file beside it when it has blob fields and its primary index when keys > 0. The new .db
// file takes the old one's place through lock when there is one, so that it stays locked.
void WriteParadox(const std::string& path, const std::string& table_name,
                  const std::vector<TColumn>& columns, const std::vector<int>& types, int keys,
                  const TCodePage& page, const std::string& password,
                  const std::vector<const TRow*>& rows, const std::vector<TValCheckInfo>& checks,
                  const std::vector<TIndexInfo>& secondary, TTableLock* lock) {
  // Gives the path of a companion file: the table's path with its extension replaced.
  auto beside = [&](const std::string& ext) {
    return fs::path(path).replace_extension(ext).string();
  };
  // All new files end in ".new~", which HasInterruptedChange and FinishInterruptedChange recognise
  // as leftovers of a change that never reached its journal.
  std::string db_temp = path + ".new~";
  std::string mb_temp = beside(".mb") + ".new~";
  std::string px_temp = beside(".px") + ".new~";
  std::string val_temp = beside(".val") + ".new~";
  // The .X and .Y files of each secondary index, new and final.
  std::vector<std::pair<std::string, std::string>> index_files;
  // Each secondary index contributes its X file and the matching Y file given by IndexOfExtension.
  for (const TIndexInfo& index : secondary) {
    std::string x = fs::path(index.file_name).extension().string();
    index_files.emplace_back(beside(x), beside(IndexOfExtension(x)));
  }
  std::error_code ignored;
  // Removes every temporary file this call may have created. Errors are ignored because some files
  // are never made.
  auto cleanup = [&] {
    fs::remove(db_temp, ignored);
    fs::remove(mb_temp, ignored);
    fs::remove(px_temp, ignored);
    fs::remove(val_temp, ignored);
    for (const auto& [x, y] : index_files) {
      fs::remove(x + ".new~", ignored);
      fs::remove(y + ".new~", ignored);
    }
  };
  bool blobs = std::any_of(types.begin(), types.end(), IsBlobType);
  try {
    TPxDoc doc;
    std::size_t n = columns.size();
    // The field array is allocated through the document's own allocator.
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc.get(), n * sizeof(pxfield_t), "fields"));
    std::size_t record_size = 0;
    std::vector<TPxField> cells;
    for (std::size_t i = 0; i < n; ++i) {
      std::string name = FromUtf8(columns[i].name, page);
      fields[i].px_fname = PX_strdup(doc.get(), name.c_str());
      fields[i].px_ftype = static_cast<char>(types[i]);
      int fixed = FixedSize(types[i]);
      // For example, an alpha column of size 0 gets 20 and one of size 300 gets 255. A memo of
      // size 5 gets 10, the smallest that holds the blob pointer. Other types sized by the column
      // get 1 to 255.
      fields[i].px_flen =
          fixed                  ? fixed
          : types[i] == pxfAlpha ? std::clamp(columns[i].size > 0 ? columns[i].size : 20, 1, 255)
          : IsBlobType(types[i]) ? std::clamp(columns[i].size > 0 ? columns[i].size : 10, 10, 240)
                                 : std::clamp(columns[i].size > 0 ? columns[i].size : 1, 1, 255);
      fields[i].px_fdc = types[i] == pxfBCD ? std::clamp(columns[i].scale, 0, 32) : 0;
      // cells repeats each field with the column's UTF-8 name, for PutCell and the index writers.
      cells.push_back({columns[i].name, types[i], fields[i].px_flen, fields[i].px_fdc});
      record_size += static_cast<std::size_t>(fields[i].px_flen);
    }
    // The 4000-byte limit is checked before pxlib creates the file.
    if (record_size > 4000)
      RaiseEngine(DBIERR_INVALIDPARAM, "A Paradox record has at most 4000 bytes");
    if (PX_create_file(doc.get(), fields, static_cast<int>(n), db_temp.c_str(),
                       keys > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0)
      doc.Fail(DBIERR_FILEWRITE, "Cannot create " + path);
    doc.SetOpened();
    doc.KeepInMemory(db_temp);
    if (!password.empty()) PX_set_parameter(doc.get(), "password", password.c_str());
    PX_set_parameter(doc.get(), "tablename", FromUtf8(table_name, page).c_str());
    // pxlib takes numeric parameters as float.
    PX_set_value(doc.get(), "codepage", static_cast<float>(page.code_page));
    if (keys > 0) PX_set_value(doc.get(), "numprimkeys", static_cast<float>(keys));
    // The blob file is attached only when a field needs it, so tables without blobs get no .mb
    // file.
    if (blobs && PX_set_blob_file(doc.get(), mb_temp.c_str()) < 0)
      doc.Fail(DBIERR_FILEWRITE, "Cannot create the blob file of " + path);
    std::vector<char> record(record_size);
    for (const TRow* row : rows) {
      // The record is zeroed for each row. Blob fields that are not written stay all zero, which
      // Load reads back as length 0, meaning no value.
      std::fill(record.begin(), record.end(), '\0');
      char* at = record.data();
      for (std::size_t i = 0; i < n; ++i) {
        // A row shorter than the field list gets a default value for the cells it lacks.
        const TValue& v = i < row->size() ? (*row)[i] : TValue();
        int len = fields[i].px_flen;
        if (!IsBlobType(types[i])) {
          PutCell(doc.get(), at, cells[i], v, page);
        } else if (std::optional<std::string> t = CellAsText(v); t && !t->empty()) {
          std::string s =
              types[i] == pxfMemoBLOb || types[i] == pxfFmtMemoBLOb ? FromUtf8(*t, page) : *t;
          PX_put_data_blob(doc.get(), at, len, s.data(), static_cast<int>(s.size()));
        }
        at += len;
      }
      // Records are written in the order given, which Rewrite has already put in key order.
      if (PX_put_record(doc.get(), record.data()) < 0)
        doc.Fail(DBIERR_FILEWRITE, "Cannot write a record of " + path);
    }
    // The primary index holds the key fields, copied from the table, followed by three two-byte
    // fields, so keys + 3 entries are allocated.
    if (keys > 0) {
      TPxDoc index;
      auto* key_fields = static_cast<pxfield_t*>(index->malloc(
          index.get(), static_cast<std::size_t>(keys + 3) * sizeof(pxfield_t), "keys"));
      for (int k = 0; k < keys; ++k) {
        key_fields[k].px_fname = PX_strdup(index.get(), fields[k].px_fname);
        key_fields[k].px_ftype = fields[k].px_ftype;
        key_fields[k].px_flen = fields[k].px_flen;
        key_fields[k].px_fdc = fields[k].px_fdc;
      }
      const char* extra[] = {"block", "count", "unused"};
      for (int k = 0; k < 3; ++k) {
        key_fields[keys + k].px_fname = PX_strdup(index.get(), extra[k]);
        key_fields[keys + k].px_ftype = pxfShort;
        key_fields[keys + k].px_flen = 2;
        key_fields[keys + k].px_fdc = 0;
      }
      if (PX_create_file(index.get(), key_fields, keys + 3, px_temp.c_str(), pxfFileTypPrimIndex) <
          0)
        index.Fail(DBIERR_FILEWRITE, "Cannot create the primary index of " + path);
      index.SetOpened();
      if (PX_write_primary_index(doc.get(), index.get()) < 0)
        index.Fail(DBIERR_FILEWRITE, "Cannot write the primary index of " + path);
      index.Close();
    }
    // The table is closed before its file is read back, so the header read below is the one
    // written.
    doc.Close();
    // The block of each row, as pxlib fills the blocks of the new file in turn.
    std::string head = ReadWholeFile(db_temp);
    TByteView view(head, db_temp);
    // Uses the same formula as CheckBlocks. For example, with 20 records per block, row 45 lies in
    // block 45 / 20 + 1 = 3.
    std::size_t per_block =
        (std::size_t{view.U8(0x05, "the header")} * 1024 - 6) / view.U16(0x00, "the header");
    std::vector<int> blocks;
    for (std::size_t r = 0; r < rows.size(); ++r)
      blocks.push_back(static_cast<int>(r / per_block) + 1);
    // Each secondary index is built from the same ordered rows and their block numbers.
    for (std::size_t i = 0; i < secondary.size(); ++i)
      WriteSecondaryIndex(index_files[i].first + ".new~", index_files[i].second + ".new~",
                          secondary[i], cells, keys, rows, blocks, page);
    if (!checks.empty()) {
      std::string val =
          EncodeValFile(cells, checks, table_name, view.U8(kChangeCountOffset, "the header"), page);
      std::ofstream out(val_temp, std::ios::binary | std::ios::trunc);
      out.write(val.data(), static_cast<std::streamsize>(val.size()));
      out.close();
      if (!out) RaiseEngine(DBIERR_FILEWRITE, "Cannot write " + val_temp);
    }
  } catch (...) {
    // Any failure before the journal removes every new file, so the old table stays as it was.
    cleanup();
    throw;
  }
  // Every new file is complete. The renames that put them in place of the old ones, and the
  // removals of files no longer needed, are listed in the journal before the first of them, so
  // that a change cut short between them is finished when the table is next opened.
  std::vector<std::pair<std::string, std::string>> renames;
  std::vector<std::string> removals;
  std::string old_px = FindCompanion(path, ".px"), old_mb = FindCompanion(path, ".mb");
  std::string old_val = FindCompanion(path, ".val");
  // An existing companion keeps its file name, including its case. Otherwise the new file is named
  // beside the table.
  if (blobs) renames.emplace_back(mb_temp, old_mb.empty() ? beside(".mb") : old_mb);
  if (keys > 0) renames.emplace_back(px_temp, old_px.empty() ? beside(".px") : old_px);
  if (!checks.empty()) renames.emplace_back(val_temp, old_val.empty() ? beside(".val") : old_val);
  // Index files of indexes that are gone go; the others are replaced.
  std::vector<std::string> kept;
  for (const auto& [x, y] : index_files) {
    // Both files of every remaining index are replaced, and their names go into kept.
    renames.emplace_back(x + ".new~", x);
    renames.emplace_back(y + ".new~", y);
    kept.push_back(fs::path(x).filename().string());
    kept.push_back(fs::path(y).filename().string());
  }
  // Index files in the table's family that are not in kept belong to dropped indexes and are
  // removed.
  for (const std::string& f : TableFamily({path, TTableFormat::kParadox})) {
    std::string ext = fs::path(f).extension().string();
    bool index =
        ext.size() == 4 && (ext[1] == 'x' || ext[1] == 'X' || ext[1] == 'y' || ext[1] == 'Y');
    std::string name = fs::path(f).filename().string();
    if (index && std::none_of(kept.begin(), kept.end(),
                              [&](const std::string& k) { return EqualsIgnoreCase(k, name); }))
      removals.push_back(f);
  }
  // The .db file is renamed last, after all its companions are in place.
  renames.emplace_back(db_temp, path);
  // Without a key, the old .px goes. Without checks, the old .val goes.
  if (keys == 0 && !old_px.empty()) removals.push_back(old_px);
  if (checks.empty() && !old_val.empty()) removals.push_back(old_val);
  std::string journal = JournalOf(path);
  try {
    // If the journal cannot be written, no rename has happened yet, so removing the new files
    // leaves the old table intact.
    WriteJournal(journal, renames, removals);
  } catch (...) {
    cleanup();
    throw;
  }
  for (const auto& [temp, final_path] : renames) {
    std::error_code error;
    // An open writer replaces the .db through its lock so that the file stays locked. Create
    // passes no lock and renames directly.
    if (temp == db_temp && lock) {
      try {
        lock->Replace(temp, final_path);
      } catch (...) {
        error = std::make_error_code(std::errc::io_error);
      }
    } else {
      fs::rename(temp, final_path, error);
    }
    if (error) {
      // After a failed rename, the new files still waiting and the journal are removed, then the
      // error is raised.
      cleanup();
      fs::remove(journal, ignored);
      RaiseEngine(DBIERR_FILEWRITE, "Cannot replace " + final_path);
    }
  }
  // Removals run only after every rename. Removing the journal marks the change as complete.
  for (const std::string& f : removals) fs::remove(f, ignored);
  fs::remove(journal, ignored);
}

}  // namespace

// Writes the whole table from rows_: the live rows, stably sorted by key when there is one,
// otherwise kept in slot order. The row pointers stay valid only for this call.
void TParadoxTable::Rewrite() {
  std::vector<const TRow*> rows;
  for (const TRow& r : rows_)
    if (!r.empty()) rows.push_back(&r);
  int keys = KeyCount();
  if (keys > 0)
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const TRow* a, const TRow* b) { return CompareKeys(*a, *b) < 0; });
  std::vector<int> types;
  for (const TPxField& f : fields_) types.push_back(f.type);
  // Passes the held lock so that the new .db file replaces the old one under it.
  WriteParadox(path_, info_.name, info_.columns, types, keys, *page_, password_, rows, checks_,
               secondary_, lock_.get());
}

void TParadoxTable::Create(const std::string& path, const TTableDef& def,
                           const std::string& table_name) {
  // A table needs 1 to 255 fields, and each field name has 1 to 25 bytes of UTF-8.
  if (def.columns.empty()) RaiseEngine(DBIERR_INVALIDPARAM, "A table needs at least one field");
  if (def.columns.size() > 255)
    RaiseEngine(DBIERR_INVALIDPARAM, "A Paradox table has at most 255 fields");
  std::vector<int> types;
  for (const TColumn& c : def.columns) {
    if (c.name.empty() || c.name.size() > 25)
      RaiseEngine(DBIERR_INVALIDNAME, "A Paradox field name has 1 to 25 characters: " + c.name);
    types.push_back(StoredType(c));
  }
  int keys = 0;
  // The primary index must name the table's leading columns, in order. Its field count becomes the
  // key count.
  for (const TIndexInfo& index : def.indexes) {
    if (!index.primary) continue;
    // The primary key is made of the leading fields, in order.
    for (std::size_t k = 0; k < index.fields.size(); ++k)
      if (k >= def.columns.size() || !EqualsIgnoreCase(index.fields[k], def.columns[k].name))
        RaiseEngine(DBIERR_INVALIDPARAM,
                    "The primary key of a Paradox table is made of its first fields, in order");
    keys = static_cast<int>(index.fields.size());
  }
  const TCodePage& page = CodePageOfDriver(def.language_driver);
  std::vector<TPxField> fields;
  for (std::size_t i = 0; i < def.columns.size(); ++i)
    fields.push_back({def.columns[i].name, types[i], 0, 0});
  std::vector<TIndexInfo> secondary;
  std::vector<std::string> taken;
  // Secondary indexes get the same default names and distinct extensions as in AddSecondaryIndex.
  // taken collects the extensions as they are chosen.
  for (const TIndexInfo& index : def.indexes) {
    if (index.primary) continue;
    CheckSecondaryIndex(index, fields, keys);
    TIndexInfo named = index;
    if (named.name.empty()) named.name = index.fields[0];
    std::string ext = SecondaryExtension(named, fields, taken);
    taken.push_back(ext);
    named.file_name = fs::path(path).stem().string() + ext;
    secondary.push_back(named);
  }
  // A new table has no rows, no password and no lock. Its name defaults to the file's stem.
  WriteParadox(path, table_name.empty() ? fs::path(path).stem().string() : table_name, def.columns,
               types, keys, page, std::string(), {}, def.checks, secondary, nullptr);
}

}  // namespace zde::standard
