// The ODBC driver's answers to the engine's metadata lists, from the ODBC catalog functions:
// SQLTables, SQLProcedures, SQLProcedureColumns, SQLColumns, SQLForeignKeys and
// SQLTablePrivileges. ODBC has no catalog of check constraints, so the validity checks are the
// columns' NOT NULL and defaults.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <map>

#include "zde/DbiLists.h"
#include "zde/SqlNames.h"
#include "zde/drivers/odbc/OdbcInternal.h"

namespace zde::odbc {
namespace {

// An empty text is passed as a null pointer, so the catalog call puts no restriction on that
// argument rather than asking for a zero-length name. The string must be non-const because the
// call takes a mutable pointer.
SQLCHAR* Chars(std::string& text) {
  return text.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(text.data());
}

SQLSMALLINT Length(const std::string& text) {
  return static_cast<SQLSMALLINT>(text.size());
}

// Compared upper-cased, so "sys" and "Sys" both count as system schemas.
bool IsSystemSchema(const std::string& schema) {
  std::string u = AsciiUpperCase(schema);
  return u == "PG_CATALOG" || u == "INFORMATION_SCHEMA" || u == "SYS" || u == "SYSIBM";
}

// Any rule not listed, including SQL_NO_ACTION and the fallback used for a NULL rule, maps to
// kNoAction.
TRefAction ActionOf(long long rule) {
  switch (rule) {
    case SQL_CASCADE:
      return TRefAction::kCascade;
    case SQL_RESTRICT:
      return TRefAction::kRestrict;
    case SQL_SET_NULL:
      return TRefAction::kSetNull;
    case SQL_SET_DEFAULT:
      return TRefAction::kSetDefault;
  }
  return TRefAction::kNoAction;
}

// TRUNCATE counts as a delete right; any privilege not named here becomes kRightAlter.
int RightOf(const std::string& privilege) {
  std::string u = AsciiUpperCase(privilege);
  if (u == "SELECT") return kRightRead;
  if (u == "INSERT") return kRightInsert;
  if (u == "UPDATE") return kRightUpdate;
  if (u == "DELETE" || u == "TRUNCATE") return kRightDelete;
  if (u == "REFERENCES") return kRightReferences;
  return kRightAlter;
}

// A result-set column counts as an output; SQL_PARAM_INPUT and any unknown kind become inputs.
TParamDirection DirectionOf(long long type) {
  switch (type) {
    case SQL_PARAM_OUTPUT:
    case SQL_RESULT_COL:
      return TParamDirection::kOut;
    case SQL_PARAM_INPUT_OUTPUT:
      return TParamDirection::kInOut;
    case SQL_RETURN_VALUE:
      return TParamDirection::kResult;
  }
  return TParamDirection::kIn;
}

// The name a table list gives a table: qualified where the schema is not the only one seen.
std::string ListedName(const std::string& schema, const std::string& table, bool qualify) {
  return qualify && !schema.empty() ? SqlNamePart(schema) + "." + SqlNamePart(table)
                                    : SqlNamePart(table);
}

}  // namespace

std::vector<TMetaTable> TOdbcConnection::MetaTables(bool system_tables) {
  TCatalogStatement q(dbc_);
  // No name at all rather than "%": some drivers (PostgreSQL's) match nothing with it.
  std::string types = system_tables ? "TABLE,VIEW,SYSTEM TABLE" : "TABLE,VIEW";
  // Catalog, schema and table name are all null, so every table of the listed types comes back;
  // system tables are requested only when wanted.
  q.Check(SQLTables(q.Handle(), nullptr, 0, nullptr, 0, nullptr, 0, Chars(types), Length(types)),
          "SQLTables");
  std::vector<TMetaTable> tables;
  while (q.Fetch()) {
    // Column 1, the catalog, is read and dropped so that each row's reads stay in ascending column
    // order.
    q.Text(1);
    TMetaTable t;
    t.owner = q.Text(2);
    t.name = t.file_name = SqlNamePart(q.Text(3));
    std::string type = AsciiUpperCase(q.Text(4));
    t.remarks = q.Text(5);
    t.view = type == "VIEW";
    // A table in a system schema counts as system even when the driver reports it as a plain TABLE
    // or VIEW, so it is dropped below unless system tables were asked for.
    t.system = type == "SYSTEM TABLE" || IsSystemSchema(t.owner);
    if (t.system && !system_tables) continue;
    // Being a system table takes precedence over being a view: a system view is typed "SYSTEM
    // TABLE".
    t.type = t.system ? "SYSTEM TABLE" : t.view ? "VIEW" : "TABLE";
    tables.push_back(std::move(t));
  }
  return tables;
}

std::vector<TMetaProcedure> TOdbcConnection::MetaProcedures(bool system_procedures) {
  TCatalogStatement q(dbc_);
  q.Check(SQLProcedures(q.Handle(), nullptr, 0, nullptr, 0, nullptr, 0), "SQLProcedures");
  std::vector<TMetaProcedure> procedures;
  while (q.Fetch()) {
    q.Text(1);
    TMetaProcedure p;
    p.owner = q.Text(2);
    p.name = q.Text(3);
    // Columns 4 to 6, the parameter and result set counts in ODBC's layout, are read and dropped
    // to keep the reads in column order.
    q.Int(4);
    q.Int(5);
    q.Int(6);
    p.remarks = q.Text(7);
    // Only SQL_PT_FUNCTION marks a function; other procedure types and a NULL (read as 0) do not.
    p.function = q.Int(8) == SQL_PT_FUNCTION;
    p.system = IsSystemSchema(p.owner);
    if (p.system && !system_procedures) continue;
    procedures.push_back(std::move(p));
  }
  // Names listed more than once are numbered 1, 2, ... in listing order: "f", "g", "f" gives the
  // first f overload 1 and the second overload 2, while g keeps its default. Counting uses the raw
  // names, before SqlNamePart rewrites them.
  std::map<std::string, int> namesakes, seen;
  for (const TMetaProcedure& p : procedures) ++namesakes[p.name];
  for (TMetaProcedure& p : procedures)
    if (namesakes[p.name] > 1) p.overload = ++seen[p.name];
  for (TMetaProcedure& p : procedures) p.name = SqlNamePart(p.name);
  return procedures;
}

std::vector<TMetaProcParam> TOdbcConnection::MetaProcParams(const std::string& procedure,
                                                            int overload) {
  // One part is searched in any schema; two parts give schema and procedure; anything else is not
  // found.
  std::vector<std::string> parts = SplitSqlName(procedure);
  if (parts.empty() || parts.size() > 2)
    RaiseEngine(DBIERR_OBJNOTFOUND, "Procedure does not exist: " + procedure);
  std::string schema = parts.size() == 2 ? Escaped(parts[0]) : std::string();
  std::string name = Escaped(parts.back());
  TCatalogStatement q(dbc_);
  q.Check(SQLProcedureColumns(q.Handle(), nullptr, 0, Chars(schema), Length(schema), Chars(name),
                              Length(name), nullptr, 0),
          "SQLProcedureColumns");
  // The rows of each overload follow one another; a position that does not grow starts the
  // next one.
  std::vector<std::vector<TMetaProcParam>> overloads;
  long long last_position = -1;
  while (q.Fetch()) {
    q.Text(1);
    q.Text(2);
    // Only rows for exactly the requested procedure name are kept, whatever the search pattern
    // matched.
    if (q.Text(3) != parts.back()) continue;
    TMetaProcParam p;
    std::string column = q.Text(4);
    p.direction = DirectionOf(q.Int(5));
    auto sql_type = static_cast<int>(q.Int(6));
    std::string type_name = q.Text(7);
    long long size = q.Int(8);
    q.Int(9);
    auto digits = static_cast<int>(q.Int(10));
    // Columns 11 to 17 are read and dropped so that column 18, the ordinal position, is read in
    // order after them.
    for (int col = 11; col <= 17; ++col) q.Text(col);
    long long position = q.Int(18);
    // Example: positions 1, 2, 1, 2, 3 split into an overload of two parameters and one of three,
    // since the third row's 1 is not above the 2 before it.
    if (overloads.empty() || position <= last_position) overloads.emplace_back();
    last_position = position;
    p.column = ColumnOfSqlType(column, sql_type, type_name, size, digits);
    overloads.back().push_back(std::move(p));
  }
  // An overload of 0 or less means the first one.
  int index = overload > 0 ? overload - 1 : 0;
  if (index >= static_cast<int>(overloads.size())) {
    // A procedure without parameters has no rows; it exists when SQLProcedures lists it.
    for (const TMetaProcedure& p : MetaProcedures(true))
      if (p.name == SqlNamePart(parts.back()) && (overload <= 1 || p.overload == overload))
        return {};
    RaiseEngine(DBIERR_OBJNOTFOUND, "Procedure does not exist: " + procedure);
  }
  return overloads[index];
}

std::vector<TMetaCheck> TOdbcConnection::MetaChecks(const std::string& table, const std::string&) {
  // ResolveTable raises for an unknown table and gives schema and name as the catalog spells them;
  // Escaped turns them into patterns for SQLColumns.
  auto [schema, name] = ResolveTable(table);
  std::string s = Escaped(schema), t = Escaped(name);
  TCatalogStatement q(dbc_);
  q.Check(SQLColumns(q.Handle(), nullptr, 0, Chars(s), Length(s), Chars(t), Length(t), nullptr, 0),
          "SQLColumns");
  std::vector<TMetaCheck> checks;
  while (q.Fetch()) {
    q.Text(1);
    // Rows are kept only when their schema and table equal the resolved ones exactly.
    if (q.Text(2) != schema || q.Text(3) != name) continue;
    TMetaCheck c;
    c.column = q.Text(4);
    for (int col = 5; col <= 10; ++col) q.Text(col);
    // Column 11 is the nullability; a NULL there falls back to SQL_NULLABLE_UNKNOWN, so the column
    // is not marked required.
    c.required = q.Int(11, SQL_NULLABLE_UNKNOWN) == SQL_NO_NULLS;
    q.Text(12);
    // Column 13 is the default as the driver writes it, empty when the default is NULL.
    c.default_value = q.Text(13);
    // Columns with neither NOT NULL nor a default give no entry, so a table with none of either
    // yields an empty list.
    if (c.required || !c.default_value.empty()) checks.push_back(std::move(c));
  }
  return checks;
}

std::vector<TMetaForeignKey> TOdbcConnection::MetaForeignKeys(const std::string& table,
                                                              const std::string&) {
  auto [schema, name] = ResolveTable(table);
  // The other table's name is schema-qualified only when the caller gave this table with a schema.
  bool qualify = !SplitTable(table).first.empty();
  std::vector<TMetaForeignKey> keys;
  // First the keys this table holds (it is the foreign key table), then those referencing it.
  for (bool master : {false, true}) {
    TCatalogStatement q(dbc_);
    std::string s = schema, t = name;
    // SQLForeignKeys takes plain names, not patterns, so the resolved schema and name go
    // unescaped; the copies exist because Chars needs mutable strings. With master the table fills
    // the primary key arguments, listing keys that reference it; otherwise it fills the foreign
    // key arguments, listing the keys it holds.
    SQLRETURN rc = master ? SQLForeignKeys(q.Handle(), nullptr, 0, Chars(s), Length(s), Chars(t),
                                           Length(t), nullptr, 0, nullptr, 0, nullptr, 0)
                          : SQLForeignKeys(q.Handle(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                           0, Chars(s), Length(s), Chars(t), Length(t));
    q.Check(rc, "SQLForeignKeys");
    // Rows of one key share a group key, so the map gathers the columns of a multi-column key into
    // one entry; it starts empty for each direction.
    std::map<std::string, size_t> by_key;
    while (q.Fetch()) {
      q.Text(1);
      std::string pk_schema = q.Text(2);
      std::string pk_table = q.Text(3);
      std::string pk_column = q.Text(4);
      q.Text(5);
      std::string fk_schema = q.Text(6);
      std::string fk_table = q.Text(7);
      std::string fk_column = q.Text(8);
      q.Int(9);
      long long update_rule = q.Int(10, SQL_NO_ACTION);
      long long delete_rule = q.Int(11, SQL_NO_ACTION);
      std::string fk_name = q.Text(12);
      std::string other = master ? ListedName(fk_schema, fk_table, qualify)
                                 : ListedName(pk_schema, pk_table, qualify);
      // A named key is grouped by its name and the other table; an unnamed one by the other table
      // and the foreign key table, so all unnamed keys between the same two tables merge into one
      // entry.
      std::string key = fk_name.empty() ? other + "." + fk_table : fk_name + "." + other;
      auto it = by_key.find(key);
      if (it == by_key.end()) {
        TMetaForeignKey k;
        // An unnamed key is named after its foreign key table and its place among this pass's
        // keys: for table orders with two keys before it, "orders_fk3". Numbering restarts for the
        // referencing pass.
        k.name = fk_name.empty() ? fk_table + "_fk" + std::to_string(by_key.size() + 1) : fk_name;
        k.master = master;
        k.other_table = other;
        k.on_update = ActionOf(update_rule);
        k.on_delete = ActionOf(delete_rule);
        it = by_key.emplace(key, keys.size()).first;
        keys.push_back(std::move(k));
      }
      // Each row adds one column pair: fields always takes this table's column and other_fields
      // the other table's, whichever side this table is on.
      keys[it->second].fields.push_back(master ? pk_column : fk_column);
      keys[it->second].other_fields.push_back(master ? fk_column : pk_column);
    }
  }
  return keys;
}

std::vector<TMetaSecurity> TOdbcConnection::MetaSecurity(const std::string& table,
                                                         const std::string&) {
  auto [schema, name] = ResolveTable(table);
  std::string s = Escaped(schema), t = Escaped(name);
  TCatalogStatement q(dbc_);
  q.Check(SQLTablePrivileges(q.Handle(), nullptr, 0, Chars(s), Length(s), Chars(t), Length(t)),
          "SQLTablePrivileges");
  std::vector<TMetaSecurity> entries;
  while (q.Fetch()) {
    q.Text(1);
    if (q.Text(2) != schema || q.Text(3) != name) continue;
    std::string grantor = q.Text(4);
    std::string grantee = q.Text(5);
    int right = RightOf(q.Text(6));
    bool grantable = AsciiUpperCase(q.Text(7)) == "YES";
    auto it = std::find_if(entries.begin(), entries.end(), [&](const TMetaSecurity& e) {
      return e.grantee == grantee && e.grantor == grantor;
    });
    // One entry per grantee and grantor pair; later rows OR their right in, and the entry is
    // grantable once any of its rows is. For example SELECT then UPDATE from the same grantor give
    // one entry with kRightRead | kRightUpdate.
    if (it == entries.end()) it = entries.insert(entries.end(), {grantee, grantor, 0, false});
    it->rights |= right;
    it->grantable = it->grantable || grantable;
  }
  return entries;
}

std::vector<TMetaFamilyMember> TOdbcConnection::MetaFamily(const std::string& table,
                                                           const std::string&) {
  // Called only so that an unknown table raises DBIERR_TABLENOTFOUND; the list is always empty.
  ResolveTable(table);
  return {};
}

std::vector<TMetaFieldType> OdbcFieldTypes() {
  struct TSpec {
    int sql_type;      // ODBC SQL type
    const char* name;  // its ODBC name
    const char* text;  // description
    int max_units1;    // largest size or precision, 0 when fixed
    int max_units2;    // largest scale
  };
  const TSpec specs[] = {
      {SQL_CHAR, "CHAR", "Fixed-length text", 8000, 0},
      {SQL_VARCHAR, "VARCHAR", "Text of limited length", 8000, 0},
      {SQL_LONGVARCHAR, "LONGVARCHAR", "Long text", 0, 0},
      {SQL_WCHAR, "WCHAR", "Fixed-length Unicode text", 4000, 0},
      {SQL_WVARCHAR, "WVARCHAR", "Unicode text of limited length", 4000, 0},
      {SQL_DECIMAL, "DECIMAL", "Exact number", 38, 38},
      {SQL_NUMERIC, "NUMERIC", "Exact number", 38, 38},
      {SQL_SMALLINT, "SMALLINT", "16-bit integer", 0, 0},
      {SQL_INTEGER, "INTEGER", "32-bit integer", 0, 0},
      {SQL_BIGINT, "BIGINT", "64-bit integer", 0, 0},
      {SQL_REAL, "REAL", "Single precision", 0, 0},
      {SQL_DOUBLE, "DOUBLE", "Double precision", 0, 0},
      {SQL_BIT, "BIT", "Boolean", 0, 0},
      {SQL_TYPE_DATE, "DATE", "Date", 0, 0},
      {SQL_TYPE_TIME, "TIME", "Time of day", 0, 0},
      {SQL_TYPE_TIMESTAMP, "TIMESTAMP", "Date and time", 0, 0},
      {SQL_BINARY, "BINARY", "Fixed-length binary data", 8000, 0},
      {SQL_VARBINARY, "VARBINARY", "Binary data of limited length", 8000, 0},
      {SQL_LONGVARBINARY, "LONGVARBINARY", "Long binary data", 0, 0},
      {SQL_GUID, "GUID", "Unique identifier", 0, 0},
  };
  std::vector<TMetaFieldType> types;
  for (const TSpec& s : specs) {
    // The type's largest size and scale go through ColumnOfSqlType to pick the logical and
    // physical type: DECIMAL with scale 38 becomes ftBCD, CHAR with 8000 becomes ftFixedChar.
    TColumn c = ColumnOfSqlType("", s.sql_type, s.name, s.max_units1, s.max_units2);
    TMetaFieldType t;
    t.physical_type = c.physical_type;
    t.name = s.name;
    t.description = s.text;
    t.logical = c.type;
    // A type with no largest size is fixed and takes no size, so its smallest size is 0; sized
    // types need at least 1.
    t.fixed_size = s.max_units1 == 0;
    t.min_units1 = t.fixed_size ? 0 : 1;
    t.max_units1 = s.max_units1;
    t.max_units2 = s.max_units2;
    types.push_back(std::move(t));
  }
  return types;
}

}  // namespace zde::odbc
