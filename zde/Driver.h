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

class TCursor {
 public:
  virtual ~TCursor() = default;
  virtual const std::vector<TColumn>& Columns() const = 0;
  // Reads the next row into row (resized to the column count); false at the end.
  virtual bool Fetch(TRow& row) = 0;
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
};

}  // namespace zde
