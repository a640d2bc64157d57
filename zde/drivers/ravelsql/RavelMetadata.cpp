// The RAVELSQL driver's answers to the engine's metadata lists, read from the RDB$ catalog:
// relations, procedures and functions with their parameters, columns' NOT NULL and defaults,
// check and foreign-key constraints, and the users' privileges.
#include <ibase.h>

#include <map>

#include "zde/DbiLists.h"
#include "zde/SqlNames.h"
#include "zde/drivers/ravelsql/RavelInternal.h"

namespace zde::ravel {
namespace {

// Gives the text of a value, or an empty string for a value of any other kind. A NULL catalog
// column, such as a missing default source, therefore reads as "".
std::string Text(const TValue& v) {
  return v.kind == TValueKind::kText ? v.s : std::string();
}

// Gives the integer of a value, or 0 for a value of any other kind. A NULL that the query did not
// COALESCE also lands on 0, and a boolean column read as an integer gives 1 or 0.
int Int(const TValue& v) {
  return v.kind == TValueKind::kInt ? static_cast<int>(v.i) : 0;
}

// The columns of RDB$FIELDS that describe a type, read after a query's first `at` columns.
const char* kTypeColumns =
    "f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0), COALESCE(f.RDB$FIELD_SCALE, 0), "
    "COALESCE(f.RDB$FIELD_LENGTH, 0), COALESCE(f.RDB$FIELD_PRECISION, 0), "
    "COALESCE(f.RDB$CHARACTER_SET_ID, 0)";

// Expects the six columns of kTypeColumns in order from index `at`. The catalog type code goes
// through SqlTypeOfCatalogType. For SQL_TEXT and SQL_VARYING the subtype is replaced by the
// character set id, because TSqlType keeps a text's character set there. For every other type it
// keeps the catalog's sub type.
TColumn TypedColumn(TRavelConnection& connection, const std::string& name, const TRow& row,
                    size_t at) {
  TSqlType type;
  type.sqltype = SqlTypeOfCatalogType(Int(row[at]));
  type.subtype = Int(row[at + 1]);
  type.scale = Int(row[at + 2]);
  type.length = Int(row[at + 3]);
  type.precision = Int(row[at + 4]);
  if (type.sqltype == SQL_TEXT || type.sqltype == SQL_VARYING) {
    type.subtype = Int(row[at + 5]);
    // The length stays in bytes; ColumnOfSqlType can use bytes_per_char to turn it into
    // characters.
    type.bytes_per_char = connection.BytesPerChar(type.subtype);
  }
  return ColumnOfSqlType(name, type);
}

// Maps a referential rule as the catalog spells it. Any other text, including the empty text of a
// NULL rule, gives kNoAction.
TRefAction ActionOf(const std::string& rule) {
  if (rule == "CASCADE") return TRefAction::kCascade;
  if (rule == "SET NULL") return TRefAction::kSetNull;
  if (rule == "SET DEFAULT") return TRefAction::kSetDefault;
  if (rule == "RESTRICT") return TRefAction::kRestrict;
  return TRefAction::kNoAction;
}

// Maps the one-letter privilege code of RDB$USER_PRIVILEGES to a right bit. Every letter other
// than S, I, U, D and R gives kRightAlter.
int RightOf(const std::string& privilege) {
  if (privilege == "S") return kRightRead;
  if (privilege == "I") return kRightInsert;
  if (privilege == "U") return kRightUpdate;
  if (privilege == "D") return kRightDelete;
  if (privilege == "R") return kRightReferences;
  return kRightAlter;
}

}  // namespace

// The bound "1" or "0" makes the WHERE clause pass system relations only when system_tables is
// set. The ORDER BY sorts by trimmed name.
std::vector<TMetaTable> TRavelConnection::MetaTables(bool system_tables) {
  std::vector<TMetaTable> tables;
  for (const TRow& row :
       Query("SELECT TRIM(RDB$RELATION_NAME), RDB$VIEW_BLR IS NULL, COALESCE(RDB$SYSTEM_FLAG, 0), "
             "TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS "
             "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 OR CAST(? AS INTEGER) = 1 ORDER BY 1",
             {system_tables ? "1" : "0"})) {
    TMetaTable t;
    t.name = t.file_name = SqlNamePart(Text(row[0]));
    // Column 1 is true when the relation has no view BLR, so it reads 1 for a table and 0 for a
    // view.
    t.view = Int(row[1]) == 0;
    t.system = Int(row[2]) != 0;
    // A system relation is reported as SYSTEM TABLE even when it is a view.
    t.type = t.system ? "SYSTEM TABLE" : t.view ? "VIEW" : "TABLE";
    t.owner = Text(row[3]);
    tables.push_back(std::move(t));
  }
  return tables;
}

// Procedures and functions outside packages come from one UNION ALL query sorted by name. Column 3
// is 0 for a procedure and 1 for a function. The flag is bound twice because each branch has its
// own placeholder.
std::vector<TMetaProcedure> TRavelConnection::MetaProcedures(bool system_procedures) {
  std::vector<TMetaProcedure> procedures;
  for (const TRow& row :
       Query("SELECT TRIM(RDB$PROCEDURE_NAME), TRIM(RDB$OWNER_NAME), COALESCE(RDB$SYSTEM_FLAG, 0), "
             "0 FROM RDB$PROCEDURES WHERE RDB$PACKAGE_NAME IS NULL "
             "AND (COALESCE(RDB$SYSTEM_FLAG, 0) = 0 OR CAST(? AS INTEGER) = 1) "
             "UNION ALL SELECT TRIM(RDB$FUNCTION_NAME), TRIM(RDB$OWNER_NAME), "
             "COALESCE(RDB$SYSTEM_FLAG, 0), 1 FROM RDB$FUNCTIONS WHERE RDB$PACKAGE_NAME IS NULL "
             "AND (COALESCE(RDB$SYSTEM_FLAG, 0) = 0 OR CAST(? AS INTEGER) = 1) ORDER BY 1",
             {system_procedures ? "1" : "0", system_procedures ? "1" : "0"})) {
    TMetaProcedure p;
    p.name = SqlNamePart(Text(row[0]));
    p.owner = Text(row[1]);
    p.system = Int(row[2]) != 0;
    p.function = Int(row[3]) != 0;
    procedures.push_back(std::move(p));
  }
  return procedures;
}

std::vector<TMetaProcParam> TRavelConnection::MetaProcParams(const std::string& procedure,
                                                             int overload) {
  // Only an unqualified name with overload 0 or 1 is looked up; anything else is reported as not
  // found.
  std::vector<std::string> parts = SplitSqlName(procedure);
  if (parts.size() != 1 || overload > 1)
    RaiseEngine(DBIERR_OBJNOTFOUND, "Procedure does not exist: " + procedure);
  // The name as spelled first, else in upper case, as for tables.
  for (const std::string& name : {parts[0], AsciiUpperCase(parts[0])}) {
    // Asks both catalogs for the name. The first row returned decides: 0 reads procedure
    // parameters, 1 reads function arguments.
    std::vector<TRow> procs = Query(
        "SELECT 0 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = CAST(? AS VARCHAR(63)) AND "
        "RDB$PACKAGE_NAME IS NULL UNION ALL SELECT 1 FROM RDB$FUNCTIONS WHERE "
        "RDB$FUNCTION_NAME = CAST(? AS VARCHAR(63)) AND RDB$PACKAGE_NAME IS NULL",
        {name, name});
    // No match under this spelling: try the upper-case one. When the name is already upper case,
    // the same query simply runs twice.
    if (procs.empty()) continue;
    std::vector<TMetaProcParam> params;
    // Procedure parameters: RDB$PARAMETER_TYPE 0 is an input, any other value an output. The ORDER
    // BY lists the inputs first, each group by parameter number.
    if (Int(procs[0][0]) == 0) {
      for (const TRow& row :
           Query(std::string("SELECT TRIM(p.RDB$PARAMETER_NAME), p.RDB$PARAMETER_TYPE, ") +
                     kTypeColumns +
                     " FROM RDB$PROCEDURE_PARAMETERS p JOIN RDB$FIELDS f ON "
                     "f.RDB$FIELD_NAME = p.RDB$FIELD_SOURCE WHERE p.RDB$PROCEDURE_NAME = "
                     "CAST(? AS VARCHAR(63)) AND p.RDB$PACKAGE_NAME IS NULL "
                     "ORDER BY p.RDB$PARAMETER_TYPE, p.RDB$PARAMETER_NUMBER",
                 {name})) {
        TMetaProcParam p;
        // The type columns start at index 2, after the name and the parameter type.
        p.column = TypedColumn(*this, Text(row[0]), row, 2);
        p.direction = Int(row[1]) == 0 ? TParamDirection::kIn : TParamDirection::kOut;
        params.push_back(std::move(p));
      }
      return params;
    }
    // Function arguments: an unnamed argument is named RESULT. Column 1 is 1 for the argument at
    // the function's return position, and ORDER BY 2 DESC puts that one first, followed by the
    // inputs by position.
    for (const TRow& row :
         Query(std::string("SELECT TRIM(COALESCE(a.RDB$ARGUMENT_NAME, 'RESULT')), "
                           "CASE WHEN a.RDB$ARGUMENT_POSITION = fn.RDB$RETURN_ARGUMENT "
                           "THEN 1 ELSE 0 END, ") +
                   kTypeColumns +
                   " FROM RDB$FUNCTION_ARGUMENTS a JOIN RDB$FUNCTIONS fn ON "
                   "fn.RDB$FUNCTION_NAME = a.RDB$FUNCTION_NAME AND fn.RDB$PACKAGE_NAME IS NULL "
                   "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = a.RDB$FIELD_SOURCE "
                   "WHERE a.RDB$FUNCTION_NAME = CAST(? AS VARCHAR(63)) "
                   "AND a.RDB$PACKAGE_NAME IS NULL "
                   "ORDER BY 2 DESC, a.RDB$ARGUMENT_POSITION",
               {name})) {
      TMetaProcParam p;
      p.column = TypedColumn(*this, Text(row[0]), row, 2);
      p.direction = Int(row[1]) ? TParamDirection::kResult : TParamDirection::kIn;
      params.push_back(std::move(p));
    }
    return params;
  }
  // Reached when neither spelling names a procedure or a function.
  RaiseEngine(DBIERR_OBJNOTFOUND, "Procedure does not exist: " + procedure);
}

std::vector<TMetaCheck> TRavelConnection::MetaChecks(const std::string& table, const std::string&) {
  // Uses the name that DescribeTable reports, as its first name part, so the catalog is searched
  // with the stored spelling.
  std::string stored = SplitSqlName(DescribeTable(table).name).front();
  std::vector<TMetaCheck> checks;
  // One row per column in field order. The column's own NOT NULL flag and default take precedence
  // over those of its domain.
  for (const TRow& row :
       Query("SELECT TRIM(rf.RDB$FIELD_NAME), COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), "
             "COALESCE(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE) "
             "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = "
             "rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = CAST(? AS VARCHAR(63)) "
             "ORDER BY rf.RDB$FIELD_POSITION",
             {stored})) {
    TMetaCheck c;
    c.column = Text(row[0]);
    c.required = Int(row[1]) != 0;
    c.default_value = Text(row[2]);
    // The catalog keeps the clause as written: "DEFAULT 'none'".
    if (AsciiUpperCase(c.default_value).rfind("DEFAULT ", 0) == 0) c.default_value.erase(0, 8);
    // A column with neither NOT NULL nor a default adds no entry.
    if (c.required || !c.default_value.empty()) checks.push_back(std::move(c));
  }
  // Lists the table's CHECK constraints, each with the source of its trigger of type 1. Two
  // subqueries give how many distinct columns of this table that trigger depends on, and the
  // smallest of their names.
  for (const TRow& row :
       Query("SELECT TRIM(rc.RDB$CONSTRAINT_NAME), t.RDB$TRIGGER_SOURCE, "
             "(SELECT COUNT(DISTINCT d.RDB$FIELD_NAME) FROM RDB$DEPENDENCIES d "
             "WHERE d.RDB$DEPENDENT_NAME = t.RDB$TRIGGER_NAME "
             "AND d.RDB$DEPENDED_ON_NAME = rc.RDB$RELATION_NAME), "
             "(SELECT MIN(TRIM(d.RDB$FIELD_NAME)) FROM RDB$DEPENDENCIES d "
             "WHERE d.RDB$DEPENDENT_NAME = t.RDB$TRIGGER_NAME "
             "AND d.RDB$DEPENDED_ON_NAME = rc.RDB$RELATION_NAME) "
             "FROM RDB$RELATION_CONSTRAINTS rc JOIN RDB$CHECK_CONSTRAINTS cc ON "
             "cc.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME JOIN RDB$TRIGGERS t ON "
             "t.RDB$TRIGGER_NAME = cc.RDB$TRIGGER_NAME AND t.RDB$TRIGGER_TYPE = 1 "
             "WHERE rc.RDB$RELATION_NAME = CAST(? AS VARCHAR(63)) "
             "AND rc.RDB$CONSTRAINT_TYPE = 'CHECK' ORDER BY 1",
             {stored})) {
    TMetaCheck c;
    c.name = Text(row[0]);
    c.check = Text(row[1]);
    // A check on one column of the table governs that column.
    if (Int(row[2]) == 1) c.column = Text(row[3]);
    // The catalog keeps the clause as written: "CHECK (...)".
    if (AsciiUpperCase(c.check).rfind("CHECK", 0) == 0) {
      c.check.erase(0, 5);
      c.check.erase(0, c.check.find_first_not_of(" \t\r\n"));
    }
    checks.push_back(std::move(c));
  }
  return checks;
}

// One query returns both the keys this table holds (column 7 is 0) and the keys of other tables
// that refer to it (column 7 is 1). A self-referencing key matches the first case, so it is listed
// once as held.
std::vector<TMetaForeignKey> TRavelConnection::MetaForeignKeys(const std::string& table,
                                                               const std::string&) {
  std::string stored = SplitSqlName(DescribeTable(table).name).front();
  std::vector<TMetaForeignKey> keys;
  // One row per key column; the keys this table holds come first.
  for (const TRow& row :
       Query("SELECT TRIM(rc.RDB$CONSTRAINT_NAME), TRIM(rc.RDB$RELATION_NAME), "
             "TRIM(pk.RDB$RELATION_NAME), TRIM(ref.RDB$UPDATE_RULE), TRIM(ref.RDB$DELETE_RULE), "
             "TRIM(fs.RDB$FIELD_NAME), TRIM(ps.RDB$FIELD_NAME), "
             "CASE WHEN rc.RDB$RELATION_NAME = CAST(? AS VARCHAR(63)) THEN 0 ELSE 1 END "
             "FROM RDB$RELATION_CONSTRAINTS rc "
             "JOIN RDB$REF_CONSTRAINTS ref ON ref.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
             "JOIN RDB$RELATION_CONSTRAINTS pk ON pk.RDB$CONSTRAINT_NAME = ref.RDB$CONST_NAME_UQ "
             "JOIN RDB$INDEX_SEGMENTS fs ON fs.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
             "JOIN RDB$INDEX_SEGMENTS ps ON ps.RDB$INDEX_NAME = pk.RDB$INDEX_NAME "
             "AND ps.RDB$FIELD_POSITION = fs.RDB$FIELD_POSITION "
             "WHERE rc.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' "
             "AND (rc.RDB$RELATION_NAME = CAST(? AS VARCHAR(63)) "
             "OR pk.RDB$RELATION_NAME = CAST(? AS VARCHAR(63))) "
             "ORDER BY 8, 1, fs.RDB$FIELD_POSITION",
             {stored, stored, stored})) {
    // master is set when the key lives in another table and this table is the one referred to.
    bool master = Int(row[7]) != 0;
    // Rows come sorted by side, key name and field position, so all columns of one key are
    // contiguous. A new entry starts whenever the name or the side changes.
    if (keys.empty() || keys.back().name != Text(row[0]) || keys.back().master != master) {
      TMetaForeignKey k;
      k.name = Text(row[0]);
      k.master = master;
      // other_table is the referring table for a master entry, else the referred one.
      k.other_table = SqlNamePart(Text(row[master ? 1 : 2]));
      k.on_update = ActionOf(Text(row[3]));
      k.on_delete = ActionOf(Text(row[4]));
      keys.push_back(std::move(k));
    }
    // fields always name this table's columns and other_fields the other table's, whichever side
    // holds the key.
    keys.back().fields.push_back(Text(row[master ? 6 : 5]));
    keys.back().other_fields.push_back(Text(row[master ? 5 : 6]));
  }
  return keys;
}

// Reads only table-level privileges (RDB$FIELD_NAME IS NULL). Each grantee and grantor pair
// becomes one entry.
std::vector<TMetaSecurity> TRavelConnection::MetaSecurity(const std::string& table,
                                                          const std::string&) {
  std::string stored = SplitSqlName(DescribeTable(table).name).front();
  std::vector<TMetaSecurity> entries;
  for (const TRow& row :
       Query("SELECT TRIM(RDB$USER), TRIM(RDB$GRANTOR), TRIM(RDB$PRIVILEGE), "
             "COALESCE(RDB$GRANT_OPTION, 0) FROM RDB$USER_PRIVILEGES "
             "WHERE RDB$RELATION_NAME = CAST(? AS VARCHAR(63)) AND RDB$FIELD_NAME IS NULL "
             "ORDER BY 1, 2",
             {stored})) {
    // Rows are sorted by grantee and then grantor, so a pair's rows arrive together.
    if (entries.empty() || entries.back().grantee != Text(row[0]) ||
        entries.back().grantor != Text(row[1]))
      entries.push_back({Text(row[0]), Text(row[1]), 0, false});
    // Example: rows (U1, G1, S, 0) and (U1, G1, U, 1) merge into one entry with kRightRead |
    // kRightUpdate that is grantable.
    entries.back().rights |= RightOf(Text(row[2]));
    entries.back().grantable = entries.back().grantable || Int(row[3]) != 0;
  }
  return entries;
}

std::vector<TMetaFamilyMember> TRavelConnection::MetaFamily(const std::string& table,
                                                            const std::string&) {
  // Runs DescribeTable on the name and returns no members.
  DescribeTable(table);
  return {};
}

// The driver offers a single table type, with checks, security, references, primary keys and
// indexes.
std::vector<TMetaTableType> RavelTableTypes() {
  TMetaTableType t;
  t.name = "RAVELSQL";
  t.description = "Firebird table";
  t.checks = t.security = t.references = t.primary_keys = t.indexes = true;
  return {t};
}

// Each entry runs one SQL_ type code through ColumnOfSqlType, giving a length of 1 to the text
// types and 8 to the others. The entry takes its name and logical type from the resulting column;
// a column with no type name is called BLOB.
std::vector<TMetaFieldType> RavelFieldTypes() {
  // The physical codes are the SQL_ type codes that ColumnOfSqlType gives.
  struct TSpec {
    int sqltype;       // SQL_ type code
    const char* text;  // description
    int max_units1;    // largest size or precision, 0 when fixed
    int max_units2;    // largest scale
  };
  const TSpec specs[] = {
      {SQL_SHORT, "16-bit integer", 0, 0},       {SQL_LONG, "32-bit integer", 0, 0},
      {SQL_INT64, "64-bit integer", 0, 0},       {SQL_FLOAT, "Single precision", 0, 0},
      {SQL_DOUBLE, "Double precision", 0, 0},    {SQL_TYPE_DATE, "Date", 0, 0},
      {SQL_TYPE_TIME, "Time of day", 0, 0},      {SQL_TIMESTAMP, "Date and time", 0, 0},
      {SQL_TEXT, "Fixed-length text", 32767, 0}, {SQL_VARYING, "Text of limited length", 32765, 0},
      {SQL_BLOB, "Binary or text data", 0, 0},
  };
  std::vector<TMetaFieldType> types;
  for (const TSpec& s : specs) {
    TSqlType type;
    type.sqltype = s.sqltype;
    type.length = s.sqltype == SQL_TEXT || s.sqltype == SQL_VARYING ? 1 : 8;
    TColumn c = ColumnOfSqlType("", type);
    TMetaFieldType t;
    t.physical_type = s.sqltype;
    t.name = c.type_name.empty() ? "BLOB" : c.type_name;
    t.description = s.text;
    t.logical = c.type;
    // A type with no largest size is fixed. The others take sizes from 1 up to max_units1, for
    // example 1 to 32765 for SQL_VARYING.
    t.fixed_size = s.max_units1 == 0;
    t.min_units1 = t.fixed_size ? 0 : 1;
    t.max_units1 = s.max_units1;
    t.max_units2 = s.max_units2;
    types.push_back(std::move(t));
  }
  return types;
}

// The driver offers a single index type, with every capability flag set.
std::vector<TMetaIndexType> RavelIndexTypes() {
  TMetaIndexType t;
  t.name = "INDEX";
  t.description = "Firebird index";
  t.kind = TIndexKind::kSql;
  t.primary = t.unique = t.maintained = t.expression = t.subset = t.descending = true;
  return {t};
}

}  // namespace zde::ravel
