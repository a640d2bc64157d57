// The metadata list calls: each builds its rows from the driver's answers and hands them out
// through an engine cursor whose columns are the members of the list's record.
#include "zde/DbiLists.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/Assert.h"
#include "zde/DriverRegistry.h"
#include "zde/EngineObjects.h"
#include "zde/config/ConfigStore.h"

namespace zde {
namespace {

// A column of a list record: its name, type and, for strings and bytes, its size in bytes.
struct TListColumn {
  const char* name;  // column name
  TFieldType type;   // ftString, ftBytes, ftSmallint, ftWord, ftBoolean or ftInteger
  int size;          // bytes of a string or bytes column, else 0
};

// The bytes a column takes in its record.
int RecordSize(const TColumn& c) {
  // String, bytes and varbytes columns take their declared size, which for a string includes its
  // terminator; every other type takes the fixed width that FieldTypeSize gives.
  if (c.type == ftString || c.type == ftBytes || c.type == ftVarBytes) return c.size;
  int size = FieldTypeSize(c.type);
  // A width of 0 means the type has no fixed place in a record, so it cannot be a list column.
  if (size == 0)
    RaiseEngine(DBIERR_TYPEMISMATCH, "No list record holds a column of type " +
                                         FieldTypeStrOf(c.type) + " (" + c.name + ")");
  return size;
}

// Turns the compact specs into engine columns and fills type_name from each type, so list cursors
// describe their columns like any other cursor.
std::vector<TColumn> Columns(std::initializer_list<TListColumn> specs) {
  std::vector<TColumn> columns;
  for (const TListColumn& s : specs) {
    TColumn c;
    c.name = s.name;
    c.type = s.type;
    c.size = s.size;
    c.type_name = FieldTypeStrOf(s.type);
    columns.push_back(std::move(c));
  }
  return columns;
}

// The record size the columns describe.
int TotalSize(const std::vector<TColumn>& columns) {
  // The byte count PackListRecord allocates; the two Get...TypeDesc calls assert that it equals
  // the size of the caller's record.
  int total = 0;
  for (const TColumn& c : columns) total += RecordSize(c);
  return total;
}

// A cursor over rows built in memory.
class TListCursor : public TCursor {
 public:
  // Owns both the column descriptions and the prebuilt rows; nothing is read from a driver after
  // construction.
  TListCursor(std::vector<TColumn> columns, std::vector<TRow> rows)
      : columns_(std::move(columns)), rows_(std::move(rows)) {}
  const std::vector<TColumn>& Columns() const override { return columns_; }
  // Each row is moved out as it is handed over, so a row can be fetched only once and next_ only
  // ever grows.
  bool Fetch(TRow& row) override {
    if (next_ >= rows_.size()) return false;
    row = std::move(rows_[next_++]);
    return true;
  }

 private:
  std::vector<TColumn> columns_;
  std::vector<TRow> rows_;
  size_t next_ = 0;  // the row Fetch hands out next
};

// Text cut to fit a buffer of size bytes with its terminator, at a character boundary.
std::string Fit(std::string_view text, int size) {
  // Keeps room for the terminator: size 8 allows 7 bytes, and a size of 0 or less allows none.
  size_t limit = size > 0 ? static_cast<size_t>(size - 1) : 0;
  if (text.size() <= limit) return std::string(text);
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

// Builds one row column by column, checking each value against its column.
class TRowBuilder {
 public:
  // Holds the columns by reference, so the column vector must outlive the builder; the static
  // column lists of this file do.
  explicit TRowBuilder(const std::vector<TColumn>& columns) : columns_(columns) {}
  // Values must be added in column order; each text is cut with Fit to its column's size, leaving
  // room for the terminator.
  TRowBuilder& Text(std::string_view text) {
    const TColumn& c = Next(ftString);
    row_.push_back(TValue::Text(Fit(text, c.size)));
    return *this;
  }
  TRowBuilder& Int(std::int64_t value) {
    // Does not go through Next, because a number may go to any of three integer column types; it
    // is kept as 64 bits and narrowed only when PackListRecord writes the record.
    KVL_ASSERT(row_.size() < columns_.size(), "a row has no more values than columns");
    const TColumn& c = columns_[row_.size()];
    KVL_ASSERT(c.type == ftSmallint || c.type == ftWord || c.type == ftInteger,
               "a number goes to a number column");
    row_.push_back(TValue::Int(value));
    return *this;
  }
  TRowBuilder& Bool(bool value) {
    Next(ftBoolean);
    // Stored as the number 0 or 1; PackListRecord writes DbiTrue or DbiFalse for it.
    row_.push_back(TValue::Int(value ? 1 : 0));
    return *this;
  }
  // A bytes column of Words, the unused ones 0.
  TRowBuilder& Words(const std::vector<int>& values) {
    const TColumn& c = Next(ftBytes);
    std::string bytes(c.size, '\0');
    // Writes two bytes per number in the machine's byte order, each number cut to 16 bits. A
    // 32-byte column holds 16 numbers, and any numbers beyond that are dropped.
    for (size_t i = 0; i < values.size() && 2 * i + 1 < bytes.size(); ++i) {
      auto v = static_cast<std::uint16_t>(values[i]);
      std::memcpy(&bytes[2 * i], &v, 2);
    }
    row_.push_back(TValue::Bytes(bytes));
    return *this;
  }
  // A bytes column of flags, one byte each, the unused ones 0.
  TRowBuilder& Flags(const std::vector<bool>& values) {
    const TColumn& c = Next(ftBytes);
    std::string bytes(c.size, '\0');
    // One byte per flag, 1 or 0; flags beyond the column's size are dropped and the rest stay 0.
    for (size_t i = 0; i < values.size() && i < bytes.size(); ++i) bytes[i] = values[i] ? 1 : 0;
    row_.push_back(TValue::Bytes(bytes));
    return *this;
  }
  // The row, cut to the first `count` columns (all when negative).
  TRow Done(int count = -1) {
    // The whole row is checked before it is cut, so even a non-extended list fills every column of
    // the full record first; count then drops the trailing values.
    KVL_ASSERT(row_.size() == columns_.size(), "a row fills every column of its record");
    if (count >= 0) row_.resize(count);
    return std::move(row_);
  }

 private:
  // Returns the column the next value fills, after asserting that its type is the one the caller
  // writes.
  const TColumn& Next(TFieldType type) {
    KVL_ASSERT(row_.size() < columns_.size(), "a row has no more values than columns");
    const TColumn& c = columns_[row_.size()];
    KVL_ASSERT(c.type == type, "a value goes to a column of its type");
    return c;
  }

  const std::vector<TColumn>& columns_;
  TRow row_;
};

// ---- The engine's own database, on which the cursors of lists without a database live.

class TCatalogConnection : public TConnection {
 public:
  // Every call that would run SQL or read a schema raises DBIERR_NOTSUPPORTED. The state queries
  // answer with no transaction, an empty user name and no row id column.
  std::unique_ptr<TStatement> Prepare(const std::string&) override { Refuse(); }
  std::string Placeholder(int) const override { Refuse(); }
  std::string QuoteName(std::string_view) const override { Refuse(); }
  void StartTransaction(TIsolation) override { Refuse(); }
  void Commit() override { Refuse(); }
  void Rollback() override { Refuse(); }
  bool InTransaction() override { return false; }
  std::string UserName() override { return std::string(); }
  std::vector<std::string> TableNames(bool) override { Refuse(); }
  TTableInfo DescribeTable(const std::string&) override { Refuse(); }
  std::string RowIdColumn() const override { return std::string(); }
  void FlushSchemaCache(const std::string&) override {}

 private:
  [[noreturn]] static void Refuse() {
    RaiseEngine(DBIERR_NOTSUPPORTED, "The engine's list cursors run no statements");
  }
};

// The driver behind EngineCatalog: it is not SQL based, needs no login, has no parameters, and
// each connection it makes is a TCatalogConnection.
class TCatalogDriver : public TDriver {
 public:
  std::string Name() const override { return "ENGINE"; }
  std::string Description() const override { return "The engine's lists"; }
  bool IsSQLBased() const override { return false; }
  bool UsesLogin() const override { return false; }
  std::vector<TDriverParam> InitParams() const override { return {}; }
  std::vector<TDriverParam> OpenParams() const override { return {}; }
  std::string PhysicalNameParam() const override { return std::string(); }
  std::unique_ptr<TConnection> Connect(const TNameValues&) override {
    return std::make_unique<TCatalogConnection>();
  }
};

TDbiDatabase& EngineCatalog() {
  // Never destroyed, like the session: cursors on it may be closed by static destructors.
  static auto* driver = new TCatalogDriver;
  // Connects with an empty parameter list, which TCatalogDriver::Connect does not read.
  static auto* db = new TDbiDatabase(*driver, driver->Connect({}), "ENGINE");
  return *db;
}

// ---- Call-interface plumbing.

template <class F>
DBIResult Guard(F body) {
  // Runs a call-interface body and turns its exceptions into a result code, as invariant 1 of
  // DbiErrors.h describes.
  try {
    // Cleared first, so after success the stack is empty and after failure it holds only this
    // call's entries.
    DbiClearErrors();
    return body();
  } catch (const EDBEngineError& e) {
    // Engine errors are caught before std::exception so their entries survive intact; DbiFail
    // stores them and returns the first code.
    return DbiFail(e);
  } catch (const std::exception& e) {
    // Any other standard exception becomes a single DBIERR_INTERNAL entry carrying its what()
    // text.
    return DbiFail(DBIERR_INTERNAL, e.what());
  }
}

TDbiDatabase& DatabaseOf(hDBIDb h) {
  // Live returns null unless the handle names a live database object; that case becomes
  // DBIERR_INVALIDHNDL.
  auto* db = static_cast<TDbiDatabase*>(TDbiObject::Live(h, TDbiKind::kDatabase));
  if (!db) RaiseEngine(DBIERR_INVALIDHNDL, "Invalid database handle");
  return *db;
}

// Checks the output pointer and nulls it before any other work, so a call that fails later leaves
// the caller's handle null rather than stale.
void CheckOut(hDBICur* cursor) {
  if (!cursor) RaiseEngine(DBIERR_INVALIDPARAM, "No cursor handle given");
  *cursor = nullptr;
}

// A null text counts as empty; for a wildcard, empty means that every name matches.
std::string Arg(const char* text) {
  return text ? std::string(text) : std::string();
}

// The table argument of a list call: a SQL table named by FILENAME "." EXTENSION with an empty
// extension may come with a trailing dot.
std::string TableArg(TDbiDatabase& db, const char* table) {
  if (!table) RaiseEngine(DBIERR_INVALIDPARAM, "No table name given");
  std::string name = table;
  if (name.empty()) RaiseEngine(DBIERR_TABLENOTFOUND, "Table does not exist: (no name)");
  // Only SQL-based drivers lose the dot, and only when a name remains: "ORDERS." becomes "ORDERS",
  // while "." is kept as it is.
  if (db.driver.IsSQLBased() && name.size() > 1 && name.back() == '.') name.pop_back();
  return name;
}

// The rows and columns move into a TListCursor wrapped in a new TDbiCursor on db, and that cursor
// is returned as the caller's handle.
hDBICur Open(TDbiDatabase& db, std::vector<TColumn> columns, std::vector<TRow> rows) {
  return new TDbiCursor(db, std::make_unique<TListCursor>(std::move(columns), std::move(rows)));
}

// The 1-based number of a column of the table, 0 when it has none of that name.
int FieldNumber(const TTableInfo& info, const std::string& column) {
  // An exact match is tried across all columns before the case-insensitive pass, so with columns
  // "Name" and "NAME", the name "NAME" picks the second.
  for (size_t i = 0; i < info.columns.size(); ++i)
    if (info.columns[i].name == column) return static_cast<int>(i + 1);
  for (size_t i = 0; i < info.columns.size(); ++i)
    if (EqualsIgnoreCase(info.columns[i].name, column)) return static_cast<int>(i + 1);
  return 0;
}

// Gives one number per name, in the same order, with 0 for any name the table lacks.
std::vector<int> FieldNumbers(const TTableInfo& info, const std::vector<std::string>& columns) {
  std::vector<int> numbers;
  for (const std::string& c : columns) numbers.push_back(FieldNumber(info, c));
  return numbers;
}

// The first word of a table type's name: its family ("PARADOX" of "PARADOX 7").
std::string FamilyOf(const std::string& table_type) {
  // With no space, find returns npos and the whole name is the family: "TEXT" stays "TEXT".
  return table_type.substr(0, table_type.find(' '));
}

// The driver argument of the type lists: a driver's name, or the family of some of a driver's
// table types ("PARADOX"), which limits the lists to the types of that family.
struct TDriverArg {
  TDriver* driver = nullptr;  // the driver
  std::string family;         // empty: every type of the driver
};

TDriverArg DriverArg(const char* driver) {
  // A null or empty name is refused before any lookup.
  if (!driver || !*driver) RaiseEngine(DBIERR_INVALIDPARAM, "No driver name given");
  // An exact driver name wins and leaves the family empty, so every type of that driver is listed.
  if (TDriver* d = FindDriver(driver)) return {d, std::string()};
  // Otherwise the first driver with a table type of the form "FAMILY VERSION", whose family equals
  // the argument ignoring case, is chosen. The family returned keeps the driver's own spelling.
  for (TDriver* d : Drivers()) {
    std::vector<TMetaTableType> types;
    try {
      types = d->TableTypes();
    } catch (const EDBEngineError&) {
      // A driver that fails to list its table types is skipped rather than failing the whole
      // lookup.
      continue;
    }
    for (const TMetaTableType& t : types)
      if (t.name.find(' ') != std::string::npos && EqualsIgnoreCase(FamilyOf(t.name), driver))
        return {d, FamilyOf(t.name)};
  }
  // When neither a driver nor a family matched, the name goes to DriverByName as given.
  return {&DriverByName(driver), std::string()};
}

// With a family set, keeps only the types whose first word equals it ignoring case, in the
// driver's order; with none, returns every type.
std::vector<TMetaTableType> TableTypesOf(const TDriverArg& arg) {
  std::vector<TMetaTableType> types = arg.driver->TableTypes();
  if (arg.family.empty()) return types;
  std::vector<TMetaTableType> own;
  for (const TMetaTableType& t : types)
    if (EqualsIgnoreCase(FamilyOf(t.name), arg.family)) own.push_back(t);
  return own;
}

// Index types that name no family belong to every family and are always kept.
std::vector<TMetaIndexType> IndexTypesOf(const TDriverArg& arg) {
  std::vector<TMetaIndexType> own;
  for (const TMetaIndexType& t : arg.driver->IndexTypes())
    if (arg.family.empty() || t.family.empty() || EqualsIgnoreCase(t.family, arg.family))
      own.push_back(t);
  return own;
}

// ---- The records' columns, in the order of ListRecords.h.

const std::vector<TColumn>& DatabaseColumns() {
  // Built once on first use and never rebuilt, so references held by TRowBuilder and by callers of
  // ListColumns stay valid.
  static const auto columns = Columns({{"NAME", ftString, 32},
                                       {"TEXT", ftString, 128},
                                       {"PHYNAME", ftString, 260},
                                       {"DBTYPE", ftString, 32}});
  return columns;
}

const std::vector<TColumn>& TableColumns() {
  static const auto columns = Columns({{"NAME", ftString, 128},
                                       {"FILENAME", ftString, 128},
                                       {"EXTENSION", ftString, 8},
                                       {"TYPE", ftString, 32},
                                       {"VIEW", ftBoolean, 0},
                                       {"SYSTEM", ftBoolean, 0},
                                       {"OWNER", ftString, 64},
                                       {"REMARKS", ftString, 128}});
  return columns;
}
// The non-extended table list keeps NAME through SYSTEM; OWNER and REMARKS come only with the
// extended list.
constexpr int kTableBasicColumns = 6;

const std::vector<TColumn>& ProcedureColumns() {
  static const auto columns = Columns({{"PROCEDURE", ftString, 128},
                                       {"OVERLOAD", ftWord, 0},
                                       {"FUNCTION", ftBoolean, 0},
                                       {"OWNER", ftString, 64},
                                       {"SYSTEM", ftBoolean, 0},
                                       {"REMARKS", ftString, 162}});
  return columns;
}
// The non-extended procedure list keeps PROCEDURE, OVERLOAD and FUNCTION.
constexpr int kProcedureBasicColumns = 3;

const std::vector<TColumn>& FieldColumns() {
  static const auto columns = Columns({{"FIELDNUM", ftWord, 0},
                                       {"NAME", ftString, 32},
                                       {"TYPE", ftWord, 0},
                                       {"UNITS1", ftInteger, 0},
                                       {"UNITS2", ftInteger, 0},
                                       {"TYPENAME", ftString, 32},
                                       {"REQUIRED", ftBoolean, 0}});
  return columns;
}

const std::vector<TColumn>& ParamColumns() {
  static const auto columns = Columns({{"PARAMNUM", ftWord, 0},
                                       {"NAME", ftString, 64},
                                       {"DIRECTION", ftWord, 0},
                                       {"TYPE", ftWord, 0},
                                       {"UNITS1", ftInteger, 0},
                                       {"UNITS2", ftInteger, 0},
                                       {"TYPENAME", ftString, 32}});
  return columns;
}

const std::vector<TColumn>& IndexColumns() {
  // KEYFIELDS holds up to 16 two-byte field numbers and DESCFIELDS up to 16 one-byte flags, as
  // TRowBuilder::Words and Flags fill them.
  static const auto columns = Columns({{"NAME", ftString, 128},
                                       {"TAGNAME", ftString, 32},
                                       {"FILENAME", ftString, 260},
                                       {"INDEXID", ftWord, 0},
                                       {"PRIMARY", ftBoolean, 0},
                                       {"UNIQUE", ftBoolean, 0},
                                       {"DESCENDING", ftBoolean, 0},
                                       {"AUTO", ftBoolean, 0},
                                       {"EXPRESSION", ftBoolean, 0},
                                       {"CASEINSENSITIVE", ftBoolean, 0},
                                       {"KEYCOUNT", ftWord, 0},
                                       {"KEYFIELDS", ftBytes, 32},
                                       {"DESCFIELDS", ftBytes, 16},
                                       {"KEYEXP", ftString, 220},
                                       {"CONDITION", ftString, 189}});
  return columns;
}

const std::vector<TColumn>& VchkColumns() {
  static const auto columns = Columns({{"FIELDNUM", ftWord, 0},
                                       {"REQUIRED", ftBoolean, 0},
                                       {"HASMIN", ftBoolean, 0},
                                       {"HASMAX", ftBoolean, 0},
                                       {"HASDEFAULT", ftBoolean, 0},
                                       {"MINVALUE", ftString, 255},
                                       {"MAXVALUE", ftString, 255},
                                       {"DEFAULT", ftString, 255},
                                       {"NAME", ftString, 64},
                                       {"PICTURE", ftString, 176},
                                       {"CHECK", ftString, 204}});
  return columns;
}

const std::vector<TColumn>& RintColumns() {
  // THISFIELDS and OTHERFIELDS each hold up to 16 two-byte field numbers.
  static const auto columns = Columns({{"RINTNUM", ftWord, 0},
                                       {"NAME", ftString, 32},
                                       {"TYPE", ftWord, 0},
                                       {"OTHERTABLE", ftString, 267},
                                       {"MODOP", ftWord, 0},
                                       {"DELOP", ftWord, 0},
                                       {"FIELDCOUNT", ftWord, 0},
                                       {"THISFIELDS", ftBytes, 32},
                                       {"OTHERFIELDS", ftBytes, 32}});
  return columns;
}

const std::vector<TColumn>& SecurityColumns() {
  // FIELDRIGHTS is a 512-byte column filled by Words, so it has room for 256 two-byte numbers.
  static const auto columns = Columns({{"SECNUM", ftWord, 0},
                                       {"TABLERIGHTS", ftWord, 0},
                                       {"GRANTABLE", ftBoolean, 0},
                                       {"PASSWORD", ftString, 32},
                                       {"FIELDRIGHTS", ftBytes, 512},
                                       {"GRANTEE", ftString, 256},
                                       {"GRANTOR", ftString, 256},
                                       {"FAMILYRIGHTS", ftWord, 0}});
  return columns;
}

const std::vector<TColumn>& FamilyColumns() {
  static const auto columns =
      Columns({{"ID", ftWord, 0}, {"NAME", ftString, 260}, {"KIND", ftString, 32}});
  return columns;
}

const std::vector<TColumn>& TableTypeColumns() {
  static const auto columns = Columns({{"NAME", ftString, 32},
                                       {"DESCRIPTION", ftString, 128},
                                       {"EXTENSION", ftString, 8},
                                       {"CANCREATE", ftBoolean, 0},
                                       {"CANRESTRUCTURE", ftBoolean, 0},
                                       {"VALCHECKS", ftBoolean, 0},
                                       {"SECURITY", ftBoolean, 0},
                                       {"REFINTEGRITY", ftBoolean, 0},
                                       {"PRIMARYKEYS", ftBoolean, 0},
                                       {"INDEXING", ftBoolean, 0},
                                       {"NEEDPRIMARY", ftBoolean, 0},
                                       {"MAXFIELDS", ftWord, 0}});
  return columns;
}

const std::vector<TColumn>& FieldTypeColumns() {
  static const auto columns = Columns({{"PHYSICALTYPE", ftWord, 0},
                                       {"NAME", ftString, 32},
                                       {"DESCRIPTION", ftString, 128},
                                       {"LOGICALTYPE", ftWord, 0},
                                       {"CANCREATE", ftBoolean, 0},
                                       {"ONCEPERTABLE", ftBoolean, 0},
                                       {"FIXEDSIZE", ftBoolean, 0},
                                       {"MINUNITS1", ftInteger, 0},
                                       {"MAXUNITS1", ftInteger, 0},
                                       {"MINUNITS2", ftInteger, 0},
                                       {"MAXUNITS2", ftInteger, 0},
                                       {"REQUIRED", ftBoolean, 0},
                                       {"DEFAULT", ftBoolean, 0},
                                       {"MINVALUE", ftBoolean, 0},
                                       {"MAXVALUE", ftBoolean, 0}});
  return columns;
}

const std::vector<TColumn>& IndexTypeColumns() {
  static const auto columns = Columns({{"ID", ftWord, 0},
                                       {"NAME", ftString, 32},
                                       {"DESCRIPTION", ftString, 90},
                                       {"KIND", ftWord, 0},
                                       {"PRIMARY", ftBoolean, 0},
                                       {"UNIQUE", ftBoolean, 0},
                                       {"MAINTAINED", ftBoolean, 0},
                                       {"EXPRESSION", ftBoolean, 0},
                                       {"SUBSET", ftBoolean, 0},
                                       {"DESCENDING", ftBoolean, 0},
                                       {"CASEINSENSITIVE", ftBoolean, 0},
                                       {"FIELDDESCENDING", ftBoolean, 0},
                                       {"SINGLEFIELD", ftBoolean, 0},
                                       {"MAXKEYFIELDS", ftWord, 0},
                                       {"MAXKEYLENGTH", ftWord, 0}});
  return columns;
}

// ---- Rows.

TRow TableTypeRow(const TMetaTableType& t) {
  // The same row feeds both the table type list and DbiGetTableTypeDesc, so the two always report
  // the same values.
  return TRowBuilder(TableTypeColumns())
      .Text(t.name)
      .Text(t.description)
      .Text(t.extension)
      .Bool(t.can_create)
      .Bool(t.can_restructure)
      .Bool(t.checks)
      .Bool(t.security)
      .Bool(t.references)
      .Bool(t.primary_keys)
      .Bool(t.indexes)
      .Bool(t.needs_primary)
      .Int(t.max_fields)
      .Done();
}

TRow FieldTypeRow(const TMetaFieldType& t) {
  // The same row feeds both the field type list and DbiGetFieldTypeDesc.
  return TRowBuilder(FieldTypeColumns())
      .Int(t.physical_type)
      .Text(t.name)
      .Text(t.description)
      .Int(t.logical)
      .Bool(t.can_create)
      .Bool(t.once_per_table)
      .Bool(t.fixed_size)
      .Int(t.min_units1)
      .Int(t.max_units1)
      .Int(t.min_units2)
      .Int(t.max_units2)
      .Bool(t.checks_required)
      .Bool(t.checks_default)
      .Bool(t.checks_min)
      .Bool(t.checks_max)
      .Done();
}

// Maps parameter directions to list codes: in, out, in-out and result become 0 to 3, and a value
// outside the enumeration gives 0.
int DirectionCode(TParamDirection d) {
  switch (d) {
    case TParamDirection::kIn:
      return 0;
    case TParamDirection::kOut:
      return 1;
    case TParamDirection::kInOut:
      return 2;
    case TParamDirection::kResult:
      return 3;
  }
  return 0;
}

// Maps referential actions to codes 0 to 4; a value outside the enumeration gives 4, the same code
// as kNoAction.
int ActionCode(TRefAction a) {
  switch (a) {
    case TRefAction::kRestrict:
      return 0;
    case TRefAction::kCascade:
      return 1;
    case TRefAction::kSetNull:
      return 2;
    case TRefAction::kSetDefault:
      return 3;
    case TRefAction::kNoAction:
      return 4;
  }
  return 4;
}

const TMetaTableType& FindTableType(const std::vector<TMetaTableType>& types,
                                    const std::string& name, const TDriver& driver) {
  // An empty type list is an error even when no name was asked for.
  if (types.empty()) RaiseEngine(DBIERR_UNKNOWNTBLTYPE, driver.Name() + " has no table types");
  // An empty name picks the driver's first table type.
  if (name.empty()) return types.front();
  // Names are compared ignoring case; the type returned carries the driver's spelling.
  for (const TMetaTableType& t : types)
    if (EqualsIgnoreCase(t.name, name)) return t;
  RaiseEngine(DBIERR_UNKNOWNTBLTYPE, "Unknown table type " + name + " of driver " + driver.Name());
}

// The field types of a driver's table type, checking that the table type exists.
std::vector<TMetaFieldType> FieldTypesOf(const TDriverArg& arg, const std::string& table_type) {
  // The table type is looked up within arg's family, so a type from another family of the same
  // driver is reported as unknown.
  std::vector<TMetaTableType> types = TableTypesOf(arg);
  // Passes the driver's own spelling of the type name, not the caller's.
  return arg.driver->FieldTypes(FindTableType(types, table_type, *arg.driver).name);
}

}  // namespace

// Lays a row out as the fixed record its columns describe. Each column takes RecordSize bytes at a
// running offset in a zero-filled buffer, so a null or missing value reads as zeros.
std::string PackListRecord(const std::vector<TColumn>& columns, const TRow& row) {
  std::string record(TotalSize(columns), '\0');
  size_t at = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    const TColumn& c = columns[i];
    int size = RecordSize(c);
    const TValue* v = i < row.size() ? &row[i] : nullptr;
    if (v && !v->IsNull()) {
      if (c.type == ftString || c.type == ftBytes || c.type == ftVarBytes) {
        // Strings are cut with Fit so a terminator always fits; bytes are cut to the column size,
        // and shorter ones keep the zero fill.
        std::string bytes = c.type == ftString ? Fit(v->s, size) : v->s.substr(0, size);
        std::memcpy(&record[at], bytes.data(), bytes.size());
      } else if (c.type == ftBoolean) {
        // Booleans take two bytes holding DbiTrue or DbiFalse, whatever nonzero value the row
        // held.
        std::int16_t b = v->i ? DbiTrue : DbiFalse;
        std::memcpy(&record[at], &b, 2);
      } else if (size == 2) {
        auto n = static_cast<std::int16_t>(v->i);
        std::memcpy(&record[at], &n, 2);
      } else if (size == 4) {
        auto n = static_cast<std::int32_t>(v->i);
        std::memcpy(&record[at], &n, 4);
      } else {
        double f = v->kind == TValueKind::kInt ? static_cast<double>(v->i) : v->f;
        std::memcpy(&record[at], &f, sizeof f);
      }
    }
    // The offset advances for nulls too, keeping every later column in its place.
    at += size;
  }
  return record;
}

const std::vector<TColumn>& ListColumns(TMetaList list) {
  switch (list) {
    case TMetaList::kDatabases:
      return DatabaseColumns();
    case TMetaList::kTables:
      return TableColumns();
    case TMetaList::kProcedures:
      return ProcedureColumns();
    case TMetaList::kFields:
      return FieldColumns();
    case TMetaList::kIndexes:
      return IndexColumns();
    case TMetaList::kChecks:
      return VchkColumns();
    case TMetaList::kReferences:
      return RintColumns();
    case TMetaList::kSecurity:
      return SecurityColumns();
    case TMetaList::kFamily:
      return FamilyColumns();
    case TMetaList::kProcParams:
      return ParamColumns();
    case TMetaList::kTableTypes:
      return TableTypeColumns();
    case TMetaList::kFieldTypes:
      return FieldTypeColumns();
    case TMetaList::kIndexTypes:
      return IndexTypeColumns();
  }
  // Reached only for a value outside the enumeration.
  RaiseEngine(DBIERR_INVALIDPARAM, "Unknown list");
}

// Matches case-insensitively with '*' for any run and '?' for one byte, comparing letters through
// toupper one byte at a time; an empty pattern matches every name.
bool WildcardMatches(std::string_view wildcard, std::string_view name) {
  if (wildcard.empty()) return true;
  // Iterative glob matching with one back-tracking point for the last '*'.
  size_t w = 0, n = 0, star = std::string_view::npos, mark = 0;
  auto same = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  };
  // Traces "*R" against "ORDER": the star is recorded at mark 0, and 'R' fails on 'O', then fails
  // on 'D' and 'E' as mark moves on. It first matches the middle 'R', but the name is not used up,
  // so the star retries from there until the final 'R' ends both strings.
  while (n < name.size()) {
    if (w < wildcard.size() && wildcard[w] == '*') {
      star = w++;
      mark = n;
    } else if (w < wildcard.size() && (wildcard[w] == '?' || same(wildcard[w], name[n]))) {
      ++w;
      ++n;
    } else if (star != std::string_view::npos) {
      w = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (w < wildcard.size() && wildcard[w] == '*') ++w;
  // Trailing stars match the empty rest, and the pattern must be used up completely: "CUST" does
  // not match "CUSTOMER", while "CUST*" does.
  return w == wildcard.size();
}

}  // namespace zde

using namespace zde;

DBIResult DbiOpenDatabaseList(hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    // No database is involved, so the cursor is opened on EngineCatalog; aliases are read under
    // the session's configuration mode.
    TDbiSession& session = EngineSession();
    std::vector<TRow> rows;
    for (const std::string& name : session.Config().AliasNames(session.config_mode)) {
      TAliasEntry entry = session.Config().Alias(name, session.config_mode);
      // An alias whose driver is not registered is still listed, with empty TEXT and PHYNAME.
      TDriver* driver = FindDriver(entry.driver);
      rows.push_back(TRowBuilder(DatabaseColumns())
                         .Text(entry.name)
                         .Text(driver ? driver->Description() : std::string())
                         .Text(driver ? entry.params.Get(driver->PhysicalNameParam()) : "")
                         .Text(entry.driver)
                         .Done());
    }
    *cursor = Open(EngineCatalog(), DatabaseColumns(), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenTableList(hDBIDb db, std::int16_t extended, std::int16_t system_tables,
                           const char* wildcard, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    TDbiDatabase& d = DatabaseOf(db);
    // Non-extended lists cut each row and the column list to kTableBasicColumns; the two cuts use
    // the same count so rows and columns agree.
    int count = extended ? -1 : kTableBasicColumns;
    std::vector<TRow> rows;
    for (const TMetaTable& t : d.connection->MetaTables(system_tables != 0)) {
      // The wildcard is applied after the connection's list is fetched, on the table name only.
      if (!WildcardMatches(Arg(wildcard), t.name)) continue;
      // FILENAME falls back to the table name when the connection gives no file name.
      rows.push_back(TRowBuilder(TableColumns())
                         .Text(t.name)
                         .Text(t.file_name.empty() ? t.name : t.file_name)
                         .Text(t.extension)
                         .Text(t.type)
                         .Bool(t.view)
                         .Bool(t.system)
                         .Text(t.owner)
                         .Text(t.remarks)
                         .Done(count));
    }
    std::vector<TColumn> columns = TableColumns();
    if (count >= 0) columns.resize(count);
    *cursor = Open(d, std::move(columns), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenSPList(hDBIDb db, std::int16_t extended, std::int16_t system_procs,
                        const char* wildcard, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    TDbiDatabase& d = DatabaseOf(db);
    // Built the same way as the table list, cut to kProcedureBasicColumns unless extended is set.
    int count = extended ? -1 : kProcedureBasicColumns;
    std::vector<TRow> rows;
    for (const TMetaProcedure& p : d.connection->MetaProcedures(system_procs != 0)) {
      if (!WildcardMatches(Arg(wildcard), p.name)) continue;
      rows.push_back(TRowBuilder(ProcedureColumns())
                         .Text(p.name)
                         .Int(p.overload)
                         .Bool(p.function)
                         .Text(p.owner)
                         .Bool(p.system)
                         .Text(p.remarks)
                         .Done(count));
    }
    std::vector<TColumn> columns = ProcedureColumns();
    if (count >= 0) columns.resize(count);
    *cursor = Open(d, std::move(columns), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenFieldList(hDBIDb db, const char* table, const char*, std::int16_t physical,
                           hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    TDbiDatabase& d = DatabaseOf(db);
    // FIELDNUM counts from 1 in the table's column order. TYPE is the physical or the logical type
    // as physical asks, and UNITS1 and UNITS2 carry the size and scale.
    const TTableInfo& info = d.TableInfo(TableArg(d, table));
    std::vector<TRow> rows;
    int number = 0;
    for (const TColumn& c : info.columns)
      rows.push_back(TRowBuilder(FieldColumns())
                         .Int(++number)
                         .Text(c.name)
                         .Int(physical ? c.physical_type : static_cast<int>(c.type))
                         .Int(c.size)
                         .Int(c.scale)
                         .Text(c.type_name)
                         .Bool(c.required)
                         .Done());
    *cursor = Open(d, FieldColumns(), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenIndexList(hDBIDb db, const char* table, const char*, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    TDbiDatabase& d = DatabaseOf(db);
    std::string name = TableArg(d, table);
    const TTableInfo& info = d.TableInfo(name);
    std::vector<TRow> rows;
    int id = 0;
    for (const TIndexInfo& index : info.indexes) {
      // DESCENDING is set only when every key field is descending; an index without flags counts
      // as ascending, and mixed directions show only in DESCFIELDS.
      bool all_descending =
          !index.descending.empty() &&
          std::all_of(index.descending.begin(), index.descending.end(), [](bool b) { return b; });
      // TAGNAME, KEYEXP and CONDITION stay empty, AUTO is always true and EXPRESSION always false.
      // FILENAME is the table's name, and INDEXID is the index's position from 1.
      rows.push_back(TRowBuilder(IndexColumns())
                         .Text(index.name)
                         .Text("")
                         .Text(info.name)
                         .Int(++id)
                         .Bool(index.primary)
                         .Bool(index.unique)
                         .Bool(all_descending)
                         .Bool(true)
                         .Bool(false)
                         .Bool(index.case_insensitive)
                         .Int(static_cast<int>(index.fields.size()))
                         .Words(FieldNumbers(info, index.fields))
                         .Flags(index.descending)
                         .Text("")
                         .Text("")
                         .Done());
    }
    *cursor = Open(d, IndexColumns(), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenVchkList(hDBIDb db, const char* table, const char* driver, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    TDbiDatabase& d = DatabaseOf(db);
    std::string name = TableArg(d, table);
    const TTableInfo& info = d.TableInfo(name);
    // HASMIN, HASMAX and HASDEFAULT come from non-empty texts, so an empty text counts as no
    // value.
    std::vector<TRow> rows;
    // FIELDNUM is 0 for a check that names no column, and also for a column the table lacks.
    for (const TMetaCheck& c : d.connection->MetaChecks(name, Arg(driver)))
      rows.push_back(TRowBuilder(VchkColumns())
                         .Int(c.column.empty() ? 0 : FieldNumber(info, c.column))
                         .Bool(c.required)
                         .Bool(!c.min_value.empty())
                         .Bool(!c.max_value.empty())
                         .Bool(!c.default_value.empty())
                         .Text(c.min_value)
                         .Text(c.max_value)
                         .Text(c.default_value)
                         .Text(c.name)
                         .Text(c.picture)
                         .Text(c.check)
                         .Done());
    *cursor = Open(d, VchkColumns(), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenRintList(hDBIDb db, const char* table, const char* driver, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    TDbiDatabase& d = DatabaseOf(db);
    std::string name = TableArg(d, table);
    // The keys are read before this table's info, and each key's other table is described
    // separately below.
    std::vector<TMetaForeignKey> keys = d.connection->MetaForeignKeys(name, Arg(driver));
    const TTableInfo& info = d.TableInfo(name);
    std::vector<TRow> rows;
    int number = 0;
    for (const TMetaForeignKey& k : keys) {
      std::vector<int> other_numbers;
      // If the other table does not exist in this database, its field numbers are all 0 and the
      // key is still listed; any other error ends the call.
      try {
        other_numbers = FieldNumbers(d.TableInfo(k.other_table), k.other_fields);
      } catch (const EDBEngineError& e) {
        if (e.ErrorCode() != DBIERR_TABLENOTFOUND) throw;
        other_numbers.assign(k.other_fields.size(), 0);
      }
      // TYPE is 2 when the connection marks this table as the master side of the key, and 1
      // otherwise.
      rows.push_back(TRowBuilder(RintColumns())
                         .Int(++number)
                         .Text(k.name)
                         .Int(k.master ? 2 : 1)
                         .Text(k.other_table)
                         .Int(ActionCode(k.on_update))
                         .Int(ActionCode(k.on_delete))
                         .Int(static_cast<int>(k.fields.size()))
                         .Words(FieldNumbers(info, k.fields))
                         .Words(other_numbers)
                         .Done());
    }
    *cursor = Open(d, RintColumns(), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenSecurityList(hDBIDb db, const char* table, const char* driver, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    TDbiDatabase& d = DatabaseOf(db);
    std::vector<TRow> rows;
    int number = 0;
    // PASSWORD stays empty, FIELDRIGHTS all zeros and FAMILYRIGHTS 0; only the rights,
    // grantability, grantee and grantor come from the connection.
    for (const TMetaSecurity& s : d.connection->MetaSecurity(TableArg(d, table), Arg(driver)))
      rows.push_back(TRowBuilder(SecurityColumns())
                         .Int(++number)
                         .Int(s.rights)
                         .Bool(s.grantable)
                         .Text("")
                         .Words({})
                         .Text(s.grantee)
                         .Text(s.grantor)
                         .Int(0)
                         .Done());
    *cursor = Open(d, SecurityColumns(), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenFamilyList(hDBIDb db, const char* table, const char* driver, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    TDbiDatabase& d = DatabaseOf(db);
    std::vector<TRow> rows;
    int number = 0;
    // Gives one row per family member, numbered from 1 in the connection's order.
    for (const TMetaFamilyMember& m : d.connection->MetaFamily(TableArg(d, table), Arg(driver)))
      rows.push_back(TRowBuilder(FamilyColumns()).Int(++number).Text(m.name).Text(m.kind).Done());
    *cursor = Open(d, FamilyColumns(), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenSPParamList(hDBIDb db, const char* procedure, std::int16_t physical,
                             std::uint16_t overload, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    TDbiDatabase& d = DatabaseOf(db);
    // The procedure name must be non-null and non-empty; overload is passed to the connection
    // unchanged.
    if (!procedure || !*procedure) RaiseEngine(DBIERR_INVALIDPARAM, "No procedure name given");
    std::vector<TRow> rows;
    int number = 0;
    for (const TMetaProcParam& p : d.connection->MetaProcParams(procedure, overload)) {
      const TColumn& c = p.column;
      // PARAMNUM counts from 1 in the connection's order; TYPE follows the physical flag as in the
      // field list.
      rows.push_back(TRowBuilder(ParamColumns())
                         .Int(++number)
                         .Text(c.name)
                         .Int(DirectionCode(p.direction))
                         .Int(physical ? c.physical_type : static_cast<int>(c.type))
                         .Int(c.size)
                         .Int(c.scale)
                         .Text(c.type_name)
                         .Done());
    }
    *cursor = Open(d, ParamColumns(), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenTableTypesList(const char* driver, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    std::vector<TRow> rows;
    // Types are limited to one family when the driver argument named a family rather than a
    // driver.
    for (const TMetaTableType& t : TableTypesOf(DriverArg(driver))) rows.push_back(TableTypeRow(t));
    *cursor = Open(EngineCatalog(), TableTypeColumns(), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenFieldTypesList(const char* driver, const char* table_type, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    std::vector<TRow> rows;
    // An unknown table type, or a driver without table types, fails here with
    // DBIERR_UNKNOWNTBLTYPE; an empty table_type selects the driver's first type.
    for (const TMetaFieldType& t : FieldTypesOf(DriverArg(driver), Arg(table_type)))
      rows.push_back(FieldTypeRow(t));
    *cursor = Open(EngineCatalog(), FieldTypeColumns(), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiOpenIndexTypesList(const char* driver, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    CheckOut(cursor);
    std::vector<TRow> rows;
    // ID is the position from 1 in the filtered list, so the same index type can get another ID
    // when a family filters others out.
    int id = 0;
    for (const TMetaIndexType& t : IndexTypesOf(DriverArg(driver)))
      rows.push_back(TRowBuilder(IndexTypeColumns())
                         .Int(++id)
                         .Text(t.name)
                         .Text(t.description)
                         .Int(static_cast<int>(t.kind))
                         .Bool(t.primary)
                         .Bool(t.unique)
                         .Bool(t.maintained)
                         .Bool(t.expression)
                         .Bool(t.subset)
                         .Bool(t.descending)
                         .Bool(t.case_insensitive)
                         .Bool(t.field_descending)
                         .Bool(t.single_field)
                         .Int(t.max_key_fields)
                         .Int(t.max_key_length)
                         .Done());
    *cursor = Open(EngineCatalog(), IndexTypeColumns(), std::move(rows));
    return DBIERR_NONE;
  });
}

DBIResult DbiGetTableTypeDesc(const char* driver, const char* table_type, DBITblType* desc) {
  return Guard([&]() -> DBIResult {
    // desc is checked before any lookup and written only on success, by a single copy of the
    // packed record.
    if (!desc) RaiseEngine(DBIERR_INVALIDPARAM, "No description record given");
    TDriverArg d = DriverArg(driver);
    std::vector<TMetaTableType> types = TableTypesOf(d);
    std::string record = PackListRecord(
        TableTypeColumns(), TableTypeRow(FindTableType(types, Arg(table_type), *d.driver)));
    // The packed record must match DBITblType byte for byte before it is copied.
    KVL_ASSERT(record.size() == sizeof *desc, "the columns describe the record");
    std::memcpy(desc, record.data(), sizeof *desc);
    return DBIERR_NONE;
  });
}

DBIResult DbiGetFieldTypeDesc(const char* driver, const char* table_type,
                              std::uint16_t physical_type, DBIFldType* desc) {
  return Guard([&]() -> DBIResult {
    if (!desc) RaiseEngine(DBIERR_INVALIDPARAM, "No description record given");
    TDriverArg d = DriverArg(driver);
    // The first field type with the requested physical type is packed and returned, so any later
    // entry with the same number is never used.
    for (const TMetaFieldType& t : FieldTypesOf(d, Arg(table_type))) {
      if (t.physical_type != physical_type) continue;
      std::string record = PackListRecord(FieldTypeColumns(), FieldTypeRow(t));
      KVL_ASSERT(record.size() == sizeof *desc, "the columns describe the record");
      std::memcpy(desc, record.data(), sizeof *desc);
      return DBIERR_NONE;
    }
    // Reached when no field type of the resolved table type has that physical number.
    RaiseEngine(DBIERR_UNKNOWNFLDTYPE, "Unknown field type " + std::to_string(physical_type) +
                                           " of driver " + d.driver->Name());
  });
}
