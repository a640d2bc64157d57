// The MSACCESS driver: an Access file through mdbtools, read-only.
#include "zde/drivers/msaccess/MsAccessDriver.h"

#include <mdbtools.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "zde/DbiErrors.h"
#include "zde/DbiTables.h"

namespace zde {
namespace {

// The bytes one column of a row is read into (texts of memos are cut there).
constexpr std::size_t kBindSize = 65536;

// The first page of an Access file: its magic number and format name, and its version byte.
constexpr std::size_t kJetHeader = 0x15;

// Refuses what is not a whole Access file: mdbtools trusts the file's own sizes.
void CheckFile(const std::string& path) {
  // Opening at the end lets tellg report the file size without a second seek.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) RaiseEngine(DBIERR_FILEOPEN, "Cannot open the Access file " + path);
  auto size = static_cast<std::size_t>(in.tellg());
  // The buffer starts zeroed, and a file shorter than the header fails the read, so the stream
  // test in the magic check turns false.
  char head[kJetHeader] = {};
  in.seekg(0);
  in.read(head, sizeof head);
  // The first four bytes must match exactly, and one of the two 15-byte format names must follow
  // at offset 4.
  bool magic = in && head[0] == 0 && head[1] == 1 && head[2] == 0 && head[3] == 0 &&
               (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 ||
                std::memcmp(head + 4, "Standard ACE DB", 15) == 0);
  if (!magic) RaiseEngine(DBIERR_FILECORRUPT, "Not an Access file: " + path);
  // The version byte picks the page size: zero means 2048-byte pages, anything else means 4096.
  std::size_t page = head[0x14] == 0 ? 2048 : 4096;
  // The file must hold at least three whole pages and end on a page boundary. With 2048-byte
  // pages, 6144 bytes passes, while 6000 (not a multiple) and 4096 (two pages) are refused.
  if (size < 3 * page || size % page != 0)
    RaiseEngine(DBIERR_FILECORRUPT, "The Access file is truncated or damaged: " + path);
}

// The logical type of a column.
TFieldType FieldTypeOf(const MdbColumn& c) {
  // Each mdbtools column type maps to one engine type. Types not listed, MDB_COMPLEX among them,
  // fall through to ftInteger.
  switch (c.col_type) {
    case MDB_BOOL:
      return ftBoolean;
    case MDB_BYTE:
      return ftWord;
    case MDB_INT:
      return ftSmallint;
    case MDB_LONGINT:
      // A long integer marked as auto-numbered becomes ftAutoInc; every other long integer becomes
      // ftInteger.
      return c.is_long_auto ? ftAutoInc : ftInteger;
    case MDB_MONEY:
      return ftCurrency;
    case MDB_FLOAT:
    // Single and double both become ftFloat; only the type name still tells them apart.
    case MDB_DOUBLE:
      return ftFloat;
    case MDB_DATETIME:
      return ftDateTime;
    case MDB_BINARY:
      return ftBytes;
    case MDB_TEXT:
      return ftString;
    case MDB_OLE:
      return ftBlob;
    case MDB_MEMO:
      return ftMemo;
    case MDB_REPID:
      return ftGuid;
    case MDB_NUMERIC:
      return ftBCD;
    default:
      return ftInteger;
  }
}

// The type names Access shows.
std::string TypeNameOf(int type) {
  // This takes a bare type code rather than a column, so FieldTypes can call it without a column.
  // Unlike FieldTypeOf, it knows MDB_COMPLEX.
  switch (type) {
    case MDB_BOOL:
      return "Boolean";
    case MDB_BYTE:
      return "Byte";
    case MDB_INT:
      return "Integer";
    case MDB_LONGINT:
      return "Long Integer";
    case MDB_MONEY:
      return "Currency";
    case MDB_FLOAT:
      return "Single";
    case MDB_DOUBLE:
      return "Double";
    case MDB_DATETIME:
      return "DateTime";
    case MDB_BINARY:
      return "Binary";
    case MDB_TEXT:
      return "Text";
    case MDB_OLE:
      return "OLE";
    case MDB_MEMO:
      return "Memo";
    case MDB_REPID:
      return "Replication ID";
    case MDB_NUMERIC:
      return "Numeric";
    case MDB_COMPLEX:
      return "Complex";
    default:
      return "Unknown";
  }
}

// The column of a table description as the engine names it.
TColumn ColumnOf(MdbHandle* mdb, const MdbColumn& c) {
  TColumn column;
  column.name = c.name;
  column.type = FieldTypeOf(c);
  column.physical_type = c.col_type;
  column.type_name = TypeNameOf(c.col_type);
  // Outside JET3 the text size is halved, so a col_size of 100 reports a size of 50.
  if (c.col_type == MDB_TEXT) {
    column.size = mdb->f->jet_version == MDB_VER_JET3 ? c.col_size : c.col_size / 2;
  } else if (c.col_type == MDB_NUMERIC) {
    // Numeric columns report their precision as the size and carry the scale.
    column.size = c.col_prec;
    column.scale = c.col_scale;
  } else if (c.col_type == MDB_BINARY || c.col_type == MDB_REPID) {
    // Replication IDs always report 38, whatever col_size holds. Types not named here keep
    // TColumn's default size and scale.
    column.size = c.col_type == MDB_REPID ? 38 : c.col_size;
  }
  return column;
}

// A cell from the text mdbtools gives for it.
TValue CellOf(const TColumn& column, const char* text, int length) {
  // A zero or negative length gives Null, so an empty text cell cannot be told apart from a null
  // one.
  if (length <= 0) return TValue::Null();
  std::string value(text, static_cast<std::size_t>(std::max(length, 0)));
  switch (column.type) {
    case ftBoolean:
      // Only "1" and "TRUE" in any case count as true. Every other text, "0" and "yes" included,
      // gives 0.
      return TValue::Int(value == "1" || EqualsIgnoreCase(value, "TRUE") ? 1 : 0);
    case ftWord:
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
      // Text that does not parse as an integer becomes Null instead of raising an error.
      if (auto i = TextToInt64(value)) return TValue::Int(*i);
      return TValue::Null();
    case ftCurrency:
    case ftFloat:
    case ftBCD:
      // Currency and BCD values are carried as floating-point values, not as exact decimals.
      if (auto f = TextToFloat(value)) return TValue::Float(*f);
      return TValue::Null();
    case ftDateTime:
      // The parse relies on the date format set in the TMdbFile constructor; an unparsable date
      // gives Null.
      if (auto d = TryStrToDateTime(value)) return TValue::DateTime(*d);
      return TValue::Null();
    case ftBytes:
    case ftBlob:
      // Binary and OLE text is kept as raw bytes, with no conversion.
      return TValue::Bytes(value);
    default:
      // Text, memo, GUID and any other type arrive as the text mdbtools formatted.
      return TValue::Text(value);
  }
}

// An open Access file.
class TMdbFile {
 public:
  // CheckFile runs first, so mdbtools only ever opens files that passed the size and header
  // checks.
  explicit TMdbFile(const std::string& path) : path_(path) {
    CheckFile(path);
    mdb_ = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb_) RaiseEngine(DBIERR_FILECORRUPT, "mdbtools cannot open the Access file " + path);
    // This bind size must match the buffers TMdbTable allocates for each column.
    mdb_set_bind_size(mdb_, kBindSize);
    // This format is the one CellOf expects TryStrToDateTime to parse.
    mdb_set_date_fmt(mdb_, "%Y-%m-%d %H:%M:%S");
    // The handle is closed by hand here because a constructor that throws never runs the
    // destructor.
    if (!mdb_read_catalog(mdb_, MDB_TABLE)) {
      mdb_close(mdb_);
      RaiseEngine(DBIERR_FILECORRUPT, "The catalog of the Access file is damaged: " + path);
    }
  }
  // Copying is forbidden because each copy would close the same handle in its destructor.
  TMdbFile(const TMdbFile&) = delete;
  TMdbFile& operator=(const TMdbFile&) = delete;
  ~TMdbFile() { mdb_close(mdb_); }

  MdbHandle* Handle() const { return mdb_; }

  // The catalog entries of the user tables (with system tables also those).
  std::vector<MdbCatalogEntry*> Tables(bool system_tables) const {
    std::vector<MdbCatalogEntry*> tables;
    // Non-table catalog objects are skipped. User tables are always listed; system tables only
    // when requested. The returned pointers point into the handle's catalog array.
    for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
      if (entry->object_type != MDB_TABLE) continue;
      if (mdb_is_user_table(entry) || (system_tables && mdb_is_system_table(entry)))
        tables.push_back(entry);
    }
    return tables;
  }

  // The table of that name (ignoring case); DBIERR_TABLENOTFOUND when there is none.
  MdbCatalogEntry* Find(const std::string& name) const {
    // The search includes system tables, which lets ReadRelationships find MSysRelationships. The
    // first match that ignores case wins.
    for (MdbCatalogEntry* entry : Tables(true))
      if (EqualsIgnoreCase(entry->object_name, name)) return entry;
    RaiseEngine(DBIERR_TABLENOTFOUND, "Table does not exist: " + name);
  }

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  MdbHandle* mdb_ = nullptr;
};

// A table definition of mdbtools, freed with its columns and indexes.
struct TTableDefDeleter {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TTableDefPtr = std::unique_ptr<MdbTableDef, TTableDefDeleter>;

// The definition is read first and then its columns. If the column read raises, the unique_ptr
// still frees the definition.
TTableDefPtr ReadTable(MdbCatalogEntry* entry) {
  TTableDefPtr table(mdb_read_table(entry));
  if (!table)
    RaiseEngine(DBIERR_FILECORRUPT, std::string("Cannot read the table ") + entry->object_name);
  if (!mdb_read_columns(table.get()))
    RaiseEngine(DBIERR_FILECORRUPT,
                std::string("Cannot read the columns of ") + entry->object_name);
  return table;
}

TTableInfo Describe(MdbHandle* mdb, MdbTableDef* table) {
  TTableInfo info;
  info.name = table->name;
  info.table_type = "TABLE";
  // Columns are pushed in definition order, so an index's 1-based key numbers below can index into
  // them.
  for (unsigned i = 0; i < table->num_cols; ++i)
    info.columns.push_back(
        ColumnOf(mdb, *static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i))));
  // The indexes land in the table definition; the call's result tells nothing.
  mdb_read_indices(table);
  // Without an indexes array the description holds columns only.
  if (!table->indices) return info;
  for (unsigned i = 0; i < table->num_idxs; ++i) {
    auto* idx = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, i));
    // Type 2 marks the indexes Access keeps for the foreign side of a relationship.
    if (idx->index_type == 2) continue;
    TIndexInfo index;
    index.name = idx->name;
    // Index type 1 is taken as the primary key, and a primary key always counts as unique.
    index.primary = idx->index_type == 1;
    index.unique = index.primary || (idx->flags & MDB_IDX_UNIQUE) != 0;
    // The loop stops at whichever comes first, num_keys or MDB_MAX_IDX_COLS, so it never reads
    // past the key arrays.
    for (unsigned k = 0; k < idx->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
      int number = idx->key_col_num[k];
      // Key numbers outside 1..column count are skipped. Key number 3, for example, names
      // columns[2].
      if (number < 1 || number > static_cast<int>(info.columns.size())) continue;
      index.fields.push_back(info.columns[static_cast<std::size_t>(number - 1)].name);
      index.descending.push_back(idx->key_col_order[k] == MDB_DESC);
    }
    // An index left with no usable key column is dropped.
    if (index.fields.empty()) continue;
    // The primary key goes to the front; the other indexes keep the catalog's order.
    if (index.primary) {
      info.indexes.insert(info.indexes.begin(), index);
    } else {
      info.indexes.push_back(index);
    }
  }
  return info;
}

// A table with its rows read whole.
class TMdbTable : public TNativeTable {
 public:
  // All rows are read here, so Read and RecordCount later work from memory only.
  TMdbTable(const TMdbFile& file, MdbCatalogEntry* entry) {
    TTableDefPtr table = ReadTable(entry);
    info_ = Describe(file.Handle(), table.get());
    std::size_t n = table->num_cols;
    // Each column gets its own kBindSize buffer, bound by its 1-based number. Each fetch writes
    // that column's byte count into lengths[i]. The buffers and lengths must outlive the fetch
    // loop.
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<int> lengths(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      buffers.push_back(std::make_unique<char[]>(kBindSize));
      mdb_bind_column(table.get(), static_cast<int>(i + 1), buffers[i].get(), &lengths[i]);
    }
    // The table is rewound so that fetching starts at the first row.
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
      TRow row(n);
      for (std::size_t i = 0; i < n; ++i) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        // A non-empty OLE cell is read in full through mdb_ole_read_full rather than from the bind
        // buffer. The returned block is released with free once it has been copied.
        if (column->col_type == MDB_OLE && lengths[i] > 0) {
          std::size_t size = 0;
          void* bytes = mdb_ole_read_full(file.Handle(), column, &size);
          row[i] = bytes ? TValue::Bytes(std::string_view(static_cast<char*>(bytes), size))
                         : TValue::Null();
          std::free(bytes);
          continue;
        }
        // The length is capped at kBindSize, so a longer memo yields at most 65536 bytes of text.
        row[i] = CellOf(info_.columns[i], buffers[i].get(),
                        std::min<int>(lengths[i], static_cast<int>(kBindSize)));
      }
      rows_.push_back(std::move(row));
    }
  }

  const TTableInfo& Info() const override { return info_; }
  std::string TableType() const override { return "MSACCESS"; }
  std::string LanguageDriver() const override { return std::string(); }
  std::vector<TValCheckInfo> Checks() const override { return {}; }
  int RecordCount() override { return static_cast<int>(rows_.size()); }
  // Record numbers are 0-based. Anything outside 0..RecordCount()-1 raises DBIERR_RECNOTFOUND, and
  // a valid one copies the stored row.
  bool Read(int recno, TRow& row) override {
    if (recno < 0 || recno >= RecordCount())
      RaiseEngine(DBIERR_RECNOTFOUND, "No record " + std::to_string(recno));
    row = rows_[static_cast<std::size_t>(recno)];
    return true;
  }
  // These compile without a return statement because ReadOnly is [[noreturn]].
  int Append(const TRow&) override { ReadOnly(); }
  int Write(int, const TRow&) override { ReadOnly(); }
  void Delete(int) override { ReadOnly(); }

 private:
  [[noreturn]] static void ReadOnly() {
    RaiseEngine(DBIERR_READONLY, "Access files are read-only");
  }

  TTableInfo info_;
  std::vector<TRow> rows_;
};

// One line of MSysRelationships.
struct TRelationLine {
  std::string name;        // szRelationship
  std::string table;       // szObject: the referencing table
  std::string column;      // szColumn
  std::string referenced;  // szReferencedObject
  std::string ref_column;  // szReferencedColumn
  // Within one relationship this orders the column pairs; MetaForeignKeys sorts on it.
  int position = 0;        // icolumn
  long flags = 0;          // grbit
};

std::vector<TRelationLine> ReadRelationships(const TMdbFile& file) {
  std::vector<TRelationLine> lines;
  MdbCatalogEntry* entry = nullptr;
  // A file without MSysRelationships gives an empty list instead of an error.
  try {
    entry = file.Find("MSysRelationships");
  } catch (const EDBEngineError&) {
    return lines;
  }
  // The system table is read whole through TMdbTable, the same way a user table is.
  TMdbTable table(file, entry);
  const TTableInfo& info = table.Info();
  // The lookup ignores case and raises DBIERR_FILECORRUPT if the column is missing.
  auto column = [&](const char* name) {
    for (std::size_t i = 0; i < info.columns.size(); ++i)
      if (EqualsIgnoreCase(info.columns[i].name, name)) return static_cast<int>(i);
    RaiseEngine(DBIERR_FILECORRUPT, std::string("MSysRelationships has no column ") + name);
  };
  // All seven columns are resolved before any row is read, so a missing column raises before any
  // line is built.
  int object = column("szObject"), col = column("szColumn"),
      referenced = column("szReferencedObject"), ref_col = column("szReferencedColumn"),
      name = column("szRelationship"), position = column("icolumn"), flags = column("grbit");
  TRow row;
  for (int r = 0; r < table.RecordCount(); ++r) {
    table.Read(r, row);
    TRelationLine line;
    line.name = row[static_cast<std::size_t>(name)].s;
    line.table = row[static_cast<std::size_t>(object)].s;
    line.column = row[static_cast<std::size_t>(col)].s;
    line.referenced = row[static_cast<std::size_t>(referenced)].s;
    line.ref_column = row[static_cast<std::size_t>(ref_col)].s;
    line.position = static_cast<int>(row[static_cast<std::size_t>(position)].i);
    line.flags = static_cast<long>(row[static_cast<std::size_t>(flags)].i);
    lines.push_back(line);
  }
  return lines;
}

class TMsAccessConnection : public TConnection {
 public:
  // The file is opened and checked here, so a bad DATABASE NAME makes Connect raise.
  explicit TMsAccessConnection(const TNameValues& params) : file_(params.Get("DATABASE NAME")) {}

  std::unique_ptr<TStatement> Prepare(const std::string&) override {
    RaiseEngine(DBIERR_NOTSUPPORTED, "Access files are read here without SQL");
  }
  // Names are never quoted, and the placeholder is never used, because Prepare refuses all SQL.
  std::string Placeholder(int) const override { return "?"; }
  std::string QuoteName(std::string_view name) const override { return std::string(name); }
  void StartTransaction(TIsolation) override {
    RaiseEngine(DBIERR_NOTSUPPORTED, "Access files are read-only");
  }
  void Commit() override { RaiseEngine(DBIERR_NOACTIVETRAN, "No transaction is active"); }
  void Rollback() override { RaiseEngine(DBIERR_NOACTIVETRAN, "No transaction is active"); }
  bool InTransaction() override { return false; }
  std::string UserName() override { return std::string(); }
  // Names come back sorted in plain byte order.
  std::vector<std::string> TableNames(bool system_tables) override {
    std::vector<std::string> names;
    for (MdbCatalogEntry* entry : file_.Tables(system_tables)) names.push_back(entry->object_name);
    std::sort(names.begin(), names.end());
    return names;
  }
  // Each call reads the definition afresh. Nothing is cached, which is why FlushSchemaCache has
  // nothing to do.
  TTableInfo DescribeTable(const std::string& name) override {
    TTableDefPtr table = ReadTable(file_.Find(name));
    return Describe(file_.Handle(), table.get());
  }
  std::string RowIdColumn() const override { return std::string(); }
  void FlushSchemaCache(const std::string&) override {}

  std::vector<TMetaTable> MetaTables(bool system_tables) override {
    std::vector<TMetaTable> tables;
    for (const std::string& name : TableNames(system_tables)) {
      TMetaTable t;
      t.name = name;
      t.type = "TABLE";
      // The system flag comes from the name prefix alone, ignoring case, so "msysObjects" becomes
      // a SYSTEM TABLE.
      t.system = EqualsIgnoreCase(name.substr(0, 4), "MSys");
      if (t.system) t.type = "SYSTEM TABLE";
      tables.push_back(t);
    }
    return tables;
  }
  std::vector<TMetaProcedure> MetaProcedures(bool) override { return {}; }
  // Nothing is returned, but an unknown table still raises DBIERR_TABLENOTFOUND through Find.
  std::vector<TMetaCheck> MetaChecks(const std::string& table, const std::string&) override {
    file_.Find(table);
    return {};
  }
  std::vector<TMetaForeignKey> MetaForeignKeys(const std::string& table,
                                               const std::string&) override {
    // The catalog's own spelling is taken, so relationship lines are compared against that name.
    std::string own = file_.Find(table)->object_name;
    std::map<std::string, TMetaForeignKey> keys;
    std::vector<TRelationLine> lines = ReadRelationships(file_);
    // Sorting by relationship name and then by position appends each key's columns in key order.
    std::sort(lines.begin(), lines.end(), [](const TRelationLine& a, const TRelationLine& b) {
      return a.name != b.name ? a.name < b.name : a.position < b.position;
    });
    for (const TRelationLine& line : lines) {
      // A line counts when the table is the referencing side or the referenced side. A
      // relationship of a table with itself counts as referencing only.
      bool dependent = EqualsIgnoreCase(line.table, own);
      bool master = EqualsIgnoreCase(line.referenced, own);
      if (!dependent && !master) continue;
      // The side marker keeps one entry per relationship and side. The map also returns the keys
      // sorted by name.
      TMetaForeignKey& key = keys[line.name + (dependent ? "\1" : "\2")];
      key.name = line.name;
      key.master = !dependent;
      key.other_table = dependent ? line.referenced : line.table;
      key.fields.push_back(dependent ? line.column : line.ref_column);
      key.other_fields.push_back(dependent ? line.ref_column : line.column);
      // Every line of a key sets its actions again. Bit 0x100 makes updates cascade and 0x1000
      // makes deletes cascade, while 0x2 overrides both with no action. For example, 0x1100
      // cascades both, and 0x1102 gives no action for both.
      key.on_update = line.flags & 0x100 ? TRefAction::kCascade : TRefAction::kRestrict;
      key.on_delete = line.flags & 0x1000 ? TRefAction::kCascade : TRefAction::kRestrict;
      if (line.flags & 0x2) key.on_update = key.on_delete = TRefAction::kNoAction;
    }
    std::vector<TMetaForeignKey> result;
    for (auto& [name, key] : keys) result.push_back(key);
    return result;
  }
  std::vector<TMetaSecurity> MetaSecurity(const std::string& table, const std::string&) override {
    file_.Find(table);
    return {};
  }
  std::vector<TMetaFamilyMember> MetaFamily(const std::string& table, const std::string&) override {
    file_.Find(table);
    return {};
  }

  // Opening reads every row at once. The remaining arguments are ignored.
  std::unique_ptr<TNativeTable> OpenTable(const std::string& name, bool,
                                          const std::vector<std::string>&) override {
    return std::make_unique<TMdbTable>(file_, file_.Find(name));
  }

 private:
  TMdbFile file_;
};

class TMsAccessDriver : public TDriver {
 public:
  std::string Name() const override { return "MSACCESS"; }
  std::string Description() const override { return "Microsoft Access file (read-only)"; }
  bool IsSQLBased() const override { return false; }
  bool UsesLogin() const override { return false; }
  std::vector<TDriverParam> InitParams() const override {
    return {{"TYPE", "FILE", "Kind of driver: one file holds the database"}};
  }
  std::vector<TDriverParam> OpenParams() const override {
    return {{"DATABASE NAME", "", "The Access file (.mdb or .accdb)"}};
  }
  // This is the same key the connection reads the file name from.
  std::string PhysicalNameParam() const override { return "DATABASE NAME"; }
  std::unique_ptr<TConnection> Connect(const TNameValues& params) override {
    return std::make_unique<TMsAccessConnection>(params);
  }
  std::vector<TMetaTableType> TableTypes() const override {
    TMetaTableType t;
    t.name = "MSACCESS";
    t.description = "Table of a Microsoft Access file";
    t.primary_keys = t.indexes = t.references = true;
    return {t};
  }
  std::vector<TMetaFieldType> FieldTypes(const std::string&) const override {
    std::vector<TMetaFieldType> types;
    // MDB_COMPLEX is left out of this list, although TypeNameOf names it.
    for (int code :
         {MDB_BOOL, MDB_BYTE, MDB_INT, MDB_LONGINT, MDB_MONEY, MDB_FLOAT, MDB_DOUBLE, MDB_DATETIME,
          MDB_BINARY, MDB_TEXT, MDB_OLE, MDB_MEMO, MDB_REPID, MDB_NUMERIC}) {
      TMetaFieldType t;
      t.physical_type = code;
      t.name = TypeNameOf(code);
      t.description = t.name;
      // The column is zero-initialized, with only its type set, so a long integer maps to
      // ftInteger and never to ftAutoInc.
      MdbColumn column{};
      column.col_type = code;
      t.logical = FieldTypeOf(column);
      // No type can be created, because the driver never writes.
      t.can_create = false;
      // Only text, binary and numeric report a variable size, which matches the types ColumnOf
      // gives a size.
      t.fixed_size = code != MDB_TEXT && code != MDB_BINARY && code != MDB_NUMERIC;
      types.push_back(t);
    }
    return types;
  }
  std::vector<TMetaIndexType> IndexTypes() const override {
    TMetaIndexType t;
    t.name = "INDEX";
    t.description = "Index of a Microsoft Access table";
    t.primary = t.unique = t.maintained = t.field_descending = true;
    t.max_key_fields = MDB_MAX_IDX_COLS;
    return {t};
  }
};

}  // namespace

std::unique_ptr<TDriver> CreateMsAccessDriver() {
  return std::make_unique<TMsAccessDriver>();
}

}  // namespace zde
