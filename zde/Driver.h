// Driver: the interface every backend implements, one folder per backend under
// zde/drivers/. A driver describes itself and its parameters and opens connections; a
// connection prepares statements, runs transactions and describes tables; a statement binds
// parameters and executes; a cursor hands out rows one at a time.
//
// Lifetime rules:
//  1. A cursor stays valid until its statement is executed again or destroyed; a cursor whose
//     statement moved on reports no further rows.
//  2. Statements and cursors must be destroyed before their connection.
//  3. Drivers raise EDBEngineError for every failure, built in one function per driver that
//     carries the server's own code and message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/FieldTypes.h"
#include "zde/DbiTypes.h"
#include "zde/NameValues.h"
#include "zde/RowSink.h"
#include "zde/Value.h"

namespace zde {

enum class TIsolation { kDirtyRead, kReadCommitted, kRepeatableRead };

// What a parameter's value must be.
enum class TParamKind {
  kText,    // any text
  kNumber,  // a whole decimal number; anything else is refused (TNameValues::GetInt)
};

// A connection or alias parameter of a driver.
struct TDriverParam {
  std::string name;                     // for example "PATH"
  std::string default_value;            // value of a new alias
  std::string help;                     // the text DbiCfgGetHelp gives
  TParamKind kind = TParamKind::kText;  // what a value must be
};

// A property value as the engine hands it out: a 2-byte or a 4-byte integer, or a text. The
// call interface alone turns it into the caller's buffer (DbiGetProp).
using TPropValue = std::variant<std::int16_t, std::int32_t, std::string>;

// A result or table column.
struct TColumn {
  std::string name;             // column name as the server gives it
  TFieldType type = ftUnknown;  // logical field type
  int size = 0;                 // characters of a string, bytes of a byte field, precision
  int scale = 0;                // digits after the point of a BCD field
  int physical_type = 0;        // the driver's own type code
  std::string type_name;        // the driver's own type name
  bool required = false;        // NOT NULL
  std::string base_table;       // the table a result column is read from, when known
  std::string base_column;      // the column of base_table it is, when known
};

struct TIndexInfo {
  std::string name;                 // index name; empty for an unnamed primary key
  std::vector<std::string> fields;  // key fields in order
  std::vector<bool> descending;     // per key field
  bool primary = false;
  bool unique = false;
  bool case_insensitive = false;
  std::string expression;  // key expression of a dBASE index, empty when it is the fields
  std::string file_name;   // the file holding it, for desktop tables (CUSTOMER.MDX), else empty
};

struct TTableInfo {
  std::string name;                 // the name as the server spells it, ready for QuoteName
  std::string table_type;           // "TABLE", "VIEW" ...
  std::vector<TColumn> columns;     // in table order
  std::vector<TIndexInfo> indexes;  // the primary index first when there is one
};

// ---- Metadata lists ----
// What a driver tells of its catalog for the engine's list calls (DbiLists.h). Columns and
// indexes of a table come from DescribeTable; everything else from the functions below, whose
// defaults raise DBIERR_NOTSUPPORTED, so that a driver answers only the lists it can.

// One table or view of a database.
struct TMetaTable {
  std::string name;       // the name as DescribeTable takes it
  std::string file_name;  // what opens it: a desktop table's file without extension, else name
  std::string extension;  // a desktop table's file extension without dot, else empty
  std::string type;       // "TABLE", "VIEW", "SYSTEM TABLE", or a desktop table type
  std::string owner;      // schema or owner, empty when the server has none
  std::string remarks;    // the server's comment on it, empty when none
  bool view = false;      // a view, read-only
  bool system = false;    // one of the server's own catalog tables
};

// One stored procedure or function.
struct TMetaProcedure {
  std::string name;       // the name a call uses
  std::string owner;      // schema or owner, empty when none
  std::string remarks;    // the server's comment, empty when none
  int overload = 0;       // 0 when the name is unique, else 1, 2 ... among its namesakes
  bool function = false;  // returns a value
  bool system = false;    // one of the server's own
};

// How a procedure parameter passes its value.
enum class TParamDirection { kIn, kOut, kInOut, kResult };

// One formal parameter of a procedure, or its result.
struct TMetaProcParam {
  TColumn column;                                    // name, types and size
  TParamDirection direction = TParamDirection::kIn;  // how it passes
};

// A rule on the values of a table: a column's NOT NULL and default, or a check constraint.
struct TMetaCheck {
  std::string name;           // the constraint's name, empty for a column's own rules
  std::string column;         // the column it governs, empty for a rule on the whole table
  bool required = false;      // the column refuses NULL
  std::string default_value;  // the column's default as written, empty when none
  std::string min_value;      // smallest value allowed, empty when none
  std::string max_value;      // largest value allowed, empty when none
  std::string picture;        // a template the value's text must match, empty when none
  std::string check;          // a check constraint's condition, empty when none
};

// What a referential constraint does when the referenced key changes.
enum class TRefAction { kRestrict, kCascade, kSetNull, kSetDefault, kNoAction };

// A referential constraint as one of its two tables sees it.
struct TMetaForeignKey {
  std::string name;                       // constraint name
  bool master = false;                    // this table is the one referenced
  std::string other_table;                // the table at the other end, as DescribeTable takes it
  std::vector<std::string> fields;        // this table's columns, in key order
  std::vector<std::string> other_fields;  // the other table's columns, in the same order
  TRefAction on_update = TRefAction::kNoAction;  // when the referenced key changes
  TRefAction on_delete = TRefAction::kNoAction;  // when the referenced row goes
};

// Rights on a table, as bits of TMetaSecurity::rights.
constexpr int kRightRead = 1;
constexpr int kRightInsert = 2;
constexpr int kRightUpdate = 4;
constexpr int kRightDelete = 8;
constexpr int kRightReferences = 16;
constexpr int kRightAlter = 32;

// The rights one user or role holds on a table.
struct TMetaSecurity {
  std::string grantee;     // who holds them ("PUBLIC" for everyone)
  std::string grantor;     // who gave them, empty when unknown
  int rights = 0;          // kRight... bits
  bool grantable = false;  // the holder may pass them on
};

// A file that belongs to a table (a desktop table's indexes, memos, checks).
struct TMetaFamilyMember {
  std::string name;  // file name with extension
  std::string kind;  // "TABLE", "INDEX", "BLOB", "VALCHECK" ...
};

// A table type of a driver and what it allows.
struct TMetaTableType {
  std::string name;              // "PARADOX", or the driver's name for a server
  std::string description;       // a readable name
  std::string extension;         // file extension of a desktop table, empty for a server
  bool can_create = false;       // DbiCreateTable makes tables of it
  bool can_restructure = false;  // existing tables can be changed
  bool checks = false;           // validity checks
  bool security = false;         // rights and passwords
  bool references = false;       // referential integrity
  bool primary_keys = false;     // primary keys
  bool indexes = false;          // secondary indexes
  bool needs_primary = false;    // a table must have a primary index
  int max_fields = 0;            // most columns in one table, 0 when not limited
};

// A field type of a table type and what it allows.
struct TMetaFieldType {
  int physical_type = 0;           // the driver's code, as TColumn::physical_type gives it
  std::string name;                // the driver's name ("VARCHAR", "A", "N" ...)
  std::string description;         // a readable name
  TFieldType logical = ftUnknown;  // the dataset field type it reads as
  bool can_create = true;          // a new column may have it
  bool once_per_table = false;     // at most one column of a table may have it
  bool fixed_size = false;         // it takes no units
  int min_units1 = 0;              // smallest size or precision
  int max_units1 = 0;              // largest size or precision (equal to min: no range)
  int min_units2 = 0;              // smallest scale
  int max_units2 = 0;              // largest scale
  bool checks_required = true;     // a validity check may make it required
  bool checks_default = true;      // ... give it a default
  bool checks_min = true;          // ... give it a minimum
  bool checks_max = true;          // ... give it a maximum
};

// What kind of index an index type makes.
enum class TIndexKind { kPrimary = 1, kSecondary, kSecondaryNoCase, kTag, kSql };

// An index type of a driver and what its indexes may be.
struct TMetaIndexType {
  std::string name;                    // short name
  std::string description;             // a readable name
  TIndexKind kind = TIndexKind::kSql;  // what it makes
  bool primary = false;                // it may be a primary index
  bool unique = false;                 // it may be unique
  bool maintained = false;             // it is kept up to date on every change
  bool expression = false;             // its key may be an expression
  bool subset = false;                 // it may cover only the rows of a condition
  bool descending = false;             // it may be descending as a whole
  bool case_insensitive = false;       // it may ignore case
  bool field_descending = false;       // each key field may be descending on its own
  bool single_field = false;           // its key has one field only
  int max_key_fields = 16;             // most key fields
  int max_key_length = 0;              // most bytes in a key, 0 when not limited
  std::string family;                  // the table types it serves by their first word
                                       // ("PARADOX"); empty: every table type of the driver
};

// A data source another layer defines (an ODBC DSN), offered as an alias in virtual mode.
struct TDataSource {
  std::string name;         // the source's name, the alias name
  std::string description;  // what the other layer says of it
  TNameValues params;       // the alias parameters that open it
};

class TCursor {
 public:
  virtual ~TCursor() = default;
  virtual const std::vector<TColumn>& Columns() const = 0;
  // Reads the next row into row (resized to the column count); false at the end.
  virtual bool Fetch(TRow& row) = 0;
  // Reads the next row as Fetch does and also writes it to sink (BeginRow, one Put per cell) for
  // a buffered dataset to keep. A driver overrides it to write each cell straight from its own
  // buffers; by default the row Fetch read is written.
  virtual bool FetchBuffered(TRow& row, TRowSink& sink) {
    if (!Fetch(row)) return false;
    sink.PutRow(row);
    return true;
  }
};

class TStatement {
 public:
  virtual ~TStatement() = default;
  virtual int ParamCount() const = 0;
  // Binds parameter index (1-based). hint is the type the caller declared, ftUnknown if none.
  virtual void Bind(int index, const TValue& value, TFieldType hint) = 0;
  // The result columns without running the statement; empty when it gives no rows. Columns
  // read straight from a table name it in base_table and base_column.
  virtual std::vector<TColumn> DescribeResult() = 0;
  // Runs the statement: a cursor over its rows, or null when it gives none.
  virtual std::unique_ptr<TCursor> Execute() = 0;
  // Rows changed by the last execution; -1 when it returned rows or changed none by count.
  virtual std::int64_t RowsAffected() const = 0;
};

// --- Native tables -------------------------------------------------------------------------
// Drivers whose tables are files that the engine reads and writes itself (desktop tables) open
// them as TNativeTable and create, rename and delete them through the connection's native-table
// calls. Every other connection answers those calls with DBIERR_NOTSUPPORTED.

// A validity check on one column of a native table. Values are texts in the form the column's
// field type reads from text (ValueConvert); an empty optional means none.
struct TValCheckInfo {
  std::string field;                         // the column checked
  bool required = false;                     // the column may not be empty
  std::optional<std::string> min_value;      // smallest value allowed
  std::optional<std::string> max_value;      // largest value allowed
  std::optional<std::string> default_value;  // value of a new row
  std::optional<std::string> picture;        // a template the value's text must match
};

// What a native table is made of, for creating one.
struct TTableDef {
  std::string name;                   // table name, with or without its extension
  std::string type;                   // "PARADOX" or "DBASE"; empty: by the extension
  std::vector<TColumn> columns;       // type_name or physical_type chooses the stored type
  std::vector<TIndexInfo> indexes;    // a primary index, then secondary indexes or tags
  std::vector<TValCheckInfo> checks;  // validity checks
  std::string language_driver;        // symbolic language driver; empty: the default
};

// An open native table. Rows are addressed by record number, 0 to RecordCount() - 1, in the
// order the file stores them; deleted rows keep their number until the table is rewritten.
class TNativeTable {
 public:
  virtual ~TNativeTable() = default;
  // Columns and indexes; the primary index first when there is one.
  virtual const TTableInfo& Info() const = 0;
  // The table type ("PARADOX 7", "DBASE IV" ...), the value of cursor property curTABLETYPE.
  virtual std::string TableType() const = 0;
  // The symbolic name of the language driver the file declares; empty when none.
  virtual std::string LanguageDriver() const = 0;
  virtual std::vector<TValCheckInfo> Checks() const = 0;
  virtual int RecordCount() = 0;
  // Reads a row (one cell per column); false for a deleted row.
  virtual bool Read(int recno, TRow& row) = 0;
  // Adds a row and gives its record number.
  virtual int Append(const TRow& row) = 0;
  // Replaces the row at recno; it may move (a keyed table keeps key order): the new number.
  virtual int Write(int recno, const TRow& row) = 0;
  virtual void Delete(int recno) = 0;
  // Opens one more index file beside the table (a dBASE .ndx or .mdx file, named without
  // folder); its indexes join Info(). DBIERR_NOTSUPPORTED for a table kind without index files.
  virtual void OpenIndexFile(const std::string& file);
};

class TConnection {
 public:
  virtual ~TConnection() = default;
  // Prepares one statement whose parameters are written with Placeholder(n).
  virtual std::unique_ptr<TStatement> Prepare(const std::string& sql) = 0;
  virtual std::string Placeholder(int index) const = 0;
  // Quotes a name; a dotted name (owner.table) is quoted part by part.
  virtual std::string QuoteName(std::string_view name) const = 0;
  virtual void StartTransaction(TIsolation isolation) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() = 0;
  // False once the link to the server is lost for good; the connection only fails from then on.
  virtual bool Connected() const { return true; }
  virtual std::string UserName() = 0;
  // Names of the tables and views reached by their plain name (a server's search path),
  // sorted; with system tables also the server's own catalog tables.
  virtual std::vector<std::string> TableNames(bool system_tables) = 0;
  // Columns and indexes of a table or view; raises DBIERR_TABLENOTFOUND when unknown.
  virtual TTableInfo DescribeTable(const std::string& name) = 0;
  // A hidden column that identifies a row of a table without key, empty when none.
  virtual std::string RowIdColumn() const = 0;
  // Forgets what is cached about a table's structure.
  virtual void FlushSchemaCache(const std::string& table) = 0;
  // A driver-specific database property; nothing when the driver has no such property.
  virtual std::optional<TPropValue> Property(std::uint32_t prop);
  // Runs a statement without parameters in one exchange with the server, discarding any rows it
  // returns: the rows it changed, as RowsAffected counts them. With `own_transaction` it runs in
  // a transaction of its own at that isolation, begun as StartTransaction begins one (with its
  // errors), committed when it succeeds and rolled back when it or the commit fails. Nothing,
  // before anything is done, when the driver has no such path for the statement: the caller then
  // prepares it and handles the transaction itself. Its errors are those of that prepared path.
  virtual std::optional<std::int64_t> ExecuteDirect(
      [[maybe_unused]] const std::string& sql,
      [[maybe_unused]] std::optional<TIsolation> own_transaction) {
    return std::nullopt;
  }

  // ---- Metadata lists (see the structures above); each default raises DBIERR_NOTSUPPORTED.
  // table_type is the table's type where the caller names one (a desktop table's "PARADOX"),
  // else empty or the driver's name. A table that does not exist raises DBIERR_TABLENOTFOUND.
  virtual std::vector<TMetaTable> MetaTables(bool system_tables);
  virtual std::vector<TMetaProcedure> MetaProcedures(bool system_procedures);
  // The procedure's parameters, the result first when it has one; overload 0 means the first.
  virtual std::vector<TMetaProcParam> MetaProcParams(const std::string& procedure, int overload);
  virtual std::vector<TMetaCheck> MetaChecks(const std::string& table,
                                             const std::string& table_type);
  // The constraints in which the table references another one, and those referencing it.
  virtual std::vector<TMetaForeignKey> MetaForeignKeys(const std::string& table,
                                                       const std::string& table_type);
  virtual std::vector<TMetaSecurity> MetaSecurity(const std::string& table,
                                                  const std::string& table_type);
  virtual std::vector<TMetaFamilyMember> MetaFamily(const std::string& table,
                                                    const std::string& table_type);

  // --- native tables (see TNativeTable); the defaults raise DBIERR_NOTSUPPORTED ---
  // Opens a table by name; passwords are the ones the session knows, for a protected table
  // (DBIERR_NOPASSWORD when none of them opens it).
  virtual std::unique_ptr<TNativeTable> OpenTable(const std::string& name, bool read_only,
                                                  const std::vector<std::string>& passwords);
  // Creates a table; an existing one is replaced only with overwrite.
  virtual void CreateTable(const TTableDef& def, bool overwrite);
  virtual void RenameTable(const std::string& from, const std::string& to);
  virtual void DeleteTable(const std::string& name);
  virtual void AddIndex(const std::string& table, const TIndexInfo& index);
  // Drops an index by name, or the tag of a dBASE index file.
  virtual void DeleteIndex(const std::string& table, const std::string& index,
                           const std::string& tag);

  // ---- Cancel ----
  // Asks the server to stop the statement that runs on this connection now. It is the one call
  // that may come from another thread while the connection's own thread waits in a statement,
  // and it never raises. The stopped statement fails with DBIERR_CANCELLED and the server's
  // message, and leaves the connection and its transaction as any failed statement does: the
  // next statement works. When no statement runs nothing happens; a request that comes before
  // the statement reaches the server may be lost, and may be made again. False when no request
  // was made: the driver has no way to stop its work (its calls then run to their end), or the
  // request could not reach the server.
  virtual bool Cancel() { return false; }
};

class TDriver {
 public:
  virtual ~TDriver() = default;
  virtual std::string Name() const = 0;
  virtual std::string Description() const = 0;
  virtual bool IsSQLBased() const = 0;
  // Whether a connection asks for "USER NAME" and "PASSWORD" (a log-in).
  virtual bool UsesLogin() const = 0;
  // The driver's own settings ("\DRIVERS\name\INIT").
  virtual std::vector<TDriverParam> InitParams() const = 0;
  // The parameters of an alias and their defaults ("\DRIVERS\name\DB OPEN").
  virtual std::vector<TDriverParam> OpenParams() const = 0;
  // The parameter that names the database's physical location ("PATH", "DATABASE NAME").
  virtual std::string PhysicalNameParam() const = 0;
  virtual std::unique_ptr<TConnection> Connect(const TNameValues& params) = 0;

  // ---- Metadata lists (see the structures above); each default raises DBIERR_NOTSUPPORTED.
  virtual std::vector<TMetaTableType> TableTypes() const;
  // The field types of a table type (empty: the driver's first).
  virtual std::vector<TMetaFieldType> FieldTypes(const std::string& table_type) const;
  virtual std::vector<TMetaIndexType> IndexTypes() const;
  // The data sources offered as aliases in virtual mode; none by default.
  virtual std::vector<TDataSource> DataSources() const { return {}; }
};

}  // namespace zde
