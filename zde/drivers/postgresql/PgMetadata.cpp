// The POSTGRESQL driver's answers to the engine's metadata lists, read from the system catalog:
// relations, functions and procedures with their arguments, columns' NOT NULL and defaults,
// check and foreign-key constraints, and the rights of the table's access list.
#include <libpq-fe.h>

#include <cstdlib>
#include <map>

#include "zde/DbiLists.h"
#include "zde/SqlNames.h"
#include "zde/drivers/postgresql/PgInternal.h"

namespace zde::pg {
namespace {

// libpq gives a null value as an empty string, so nulls read here as "".
std::string Text(const TPgResult& r, int row, int col) {
  return PQgetvalue(r.get(), row, col);
}

// Booleans arrive in text format as "t" or "f"; any other text, including a null read as "",
// counts as false.
bool Bool(const TPgResult& r, int row, int col) {
  return Text(r, row, col) == "t";
}

int Rows(const TPgResult& r) {
  return PQntuples(r.get());
}

// strtoul parses the decimal text of an oid; an empty (null) value gives 0.
unsigned Oid(const TPgResult& r, int row, int col) {
  return static_cast<unsigned>(std::strtoul(PQgetvalue(r.get(), row, col), nullptr, 10));
}

// Pasted into the SQL as a literal IN list, both to flag a row as a system relation and to filter
// such rows out.
const char* kSystemSchemas = "('pg_catalog', 'information_schema')";

// The oid of a table as DescribeTable finds it.
std::string TableOid(TPgConnection& connection, const std::string& table) {
  // Resolving through DescribeTable makes the metadata lists find the same table an open would.
  // Quoting the found name again keeps to_regclass from folding its case, so the oid text is the
  // one of that exact table.
  std::string name = connection.DescribeTable(table).name;
  TPgResult r = connection.Query("SELECT to_regclass($1)::oid", {QuoteSqlName(name)});
  return Text(r, 0, 0);
}

// A relation's name as the table lists give it: plain when the search path reaches it.
std::string ListedName(const std::string& schema, const std::string& name, bool visible) {
  // A relation the search path reaches is given bare; any other gets its schema in front, so the
  // listed name opens that relation.
  return visible ? SqlNamePart(name) : SqlNamePart(schema) + "." + SqlNamePart(name);
}

// Maps pg_constraint's single-letter action codes; any code not listed, such as the one for NO
// ACTION, gives kNoAction.
TRefAction ActionOf(const std::string& code) {
  if (code == "r") return TRefAction::kRestrict;
  if (code == "c") return TRefAction::kCascade;
  if (code == "n") return TRefAction::kSetNull;
  if (code == "d") return TRefAction::kSetDefault;
  return TRefAction::kNoAction;
}

// TRUNCATE counts as a delete right; any privilege not named here is reported as kRightAlter.
int RightOf(const std::string& privilege) {
  if (privilege == "SELECT") return kRightRead;
  if (privilege == "INSERT") return kRightInsert;
  if (privilege == "UPDATE") return kRightUpdate;
  if (privilege == "DELETE" || privilege == "TRUNCATE") return kRightDelete;
  if (privilege == "REFERENCES") return kRightReferences;
  return kRightAlter;
}

// Maps proargmodes letters: "o" and the table-column mode "t" are outputs and "b" is in-out; "i",
// the variadic mode and anything else count as inputs.
TParamDirection DirectionOf(const std::string& mode) {
  if (mode == "o" || mode == "t") return TParamDirection::kOut;
  if (mode == "b") return TParamDirection::kInOut;
  return TParamDirection::kIn;
}

}  // namespace

// Lists ordinary, partitioned and foreign tables, views and materialized views, only those
// pg_table_is_visible reports reachable by the search path. The flag travels as the text "t" or
// "f" because Query takes text parameters.
std::vector<TMetaTable> TPgConnection::MetaTables(bool system_tables) {
  TPgResult r =
      Query(std::string("SELECT c.relname, n.nspname, c.relkind, "
                        "coalesce(obj_description(c.oid, 'pg_class'), ''), n.nspname IN ") +
                kSystemSchemas +
                " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                "WHERE c.relkind IN ('r', 'p', 'f', 'v', 'm') AND pg_table_is_visible(c.oid) "
                "AND ($1 = 't' OR n.nspname NOT IN " +
                kSystemSchemas + ") ORDER BY 1",
            {system_tables ? "t" : "f"});
  std::vector<TMetaTable> tables;
  for (int i = 0; i < Rows(r); ++i) {
    TMetaTable t;
    // Only visible relations are listed, so the bare name part is enough to open each one.
    t.name = t.file_name = SqlNamePart(Text(r, i, 0));
    // The owner field receives the schema name, not the owning role.
    t.owner = Text(r, i, 1);
    std::string kind = Text(r, i, 2);
    t.view = kind == "v" || kind == "m";
    t.system = Bool(r, i, 4);
    // The system flag wins over the view kind: a view in a system schema is reported as SYSTEM
    // TABLE.
    t.type = t.system ? "SYSTEM TABLE" : t.view ? "VIEW" : "TABLE";
    t.remarks = Text(r, i, 3);
    tables.push_back(std::move(t));
  }
  return tables;
}

// Rows are sorted by name and then by oid, so overload numbers stay in oid order.
std::vector<TMetaProcedure> TPgConnection::MetaProcedures(bool system_procedures) {
  TPgResult r =
      Query(std::string("SELECT p.proname, n.nspname, p.prokind, "
                        "p.prorettype <> 'pg_catalog.void'::regtype, "
                        "coalesce(obj_description(p.oid, 'pg_proc'), ''), n.nspname IN ") +
                kSystemSchemas +
                " FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                "WHERE p.prokind IN ('f', 'p') AND pg_function_is_visible(p.oid) "
                "AND ($1 = 't' OR n.nspname NOT IN " +
                kSystemSchemas + ") ORDER BY p.proname, p.oid",
            {system_procedures ? "t" : "f"});
  // Counts how many rows share each name, so that only names with several rows are numbered as
  // overloads.
  std::map<std::string, int> namesakes;
  for (int i = 0; i < Rows(r); ++i) ++namesakes[Text(r, i, 0)];
  std::map<std::string, int> seen;
  std::vector<TMetaProcedure> procedures;
  for (int i = 0; i < Rows(r); ++i) {
    TMetaProcedure p;
    std::string name = Text(r, i, 0);
    p.name = SqlNamePart(name);
    p.owner = Text(r, i, 1);
    // For example, two functions named "add" get overloads 1 and 2 in oid order, while a name with
    // a single row gets 0.
    p.overload = namesakes[name] > 1 ? ++seen[name] : 0;
    // Only a function (kind "f") with a non-void return counts as a function; procedures and void
    // functions do not.
    p.function = Text(r, i, 2) == "f" && Bool(r, i, 3);
    p.remarks = Text(r, i, 4);
    p.system = Bool(r, i, 5);
    procedures.push_back(std::move(p));
  }
  return procedures;
}

std::vector<TMetaProcParam> TPgConnection::MetaProcParams(const std::string& procedure,
                                                          int overload) {
  // Accepts "name" or "schema.name"; no parts or more than two raise DBIERR_OBJNOTFOUND.
  std::vector<std::string> parts = SplitSqlName(procedure);
  if (parts.empty() || parts.size() > 2)
    RaiseEngine(DBIERR_OBJNOTFOUND, "Procedure does not exist: " + procedure);
  bool qualified = parts.size() == 2;
  std::string schema = qualified ? parts[0] : std::string();
  // $3 chooses between an exact schema match and the functions the search path makes visible; $4
  // lower-cases the function name only, never the schema.
  auto find = [&](bool lower) {
    return Query(
        "SELECT p.oid, p.prokind, p.prorettype, p.prorettype = 'pg_catalog.void'::regtype, "
        "format_type(p.prorettype, NULL), "
        "coalesce(p.proargmodes::text[] && ARRAY['o', 'b', 't'], false) "
        "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE p.prokind IN ('f', 'p') "
        "AND p.proname = CASE WHEN $4 = 't' THEN lower($1) ELSE $1 END "
        "AND CASE WHEN $3 = 't' THEN n.nspname = $2 ELSE pg_function_is_visible(p.oid) END "
        "ORDER BY p.oid",
        {parts.back(), schema, qualified ? "t" : "f", lower ? "t" : "f"});
  };
  // The name as spelled, else in lower case, as for tables.
  TPgResult found = find(false);
  // Lower case is tried only when the name as spelled finds nothing.
  if (Rows(found) == 0) found = find(true);
  // Overload 0 and overload 1 both pick the first row. With two rows, overload 3 gives index 2,
  // which is not below 2, so it raises.
  int index = overload > 0 ? overload - 1 : 0;
  if (index >= Rows(found))
    RaiseEngine(
        DBIERR_OBJNOTFOUND,
        "Procedure does not exist: " + procedure +
            (overload > 0 ? " (overload " + std::to_string(overload) + ")" : std::string()));
  std::vector<TMetaProcParam> params;
  // A RESULT parameter is listed first only for a function with a non-void return and no OUT,
  // INOUT or TABLE arguments; with such arguments the returned values are those parameters.
  bool returns = Text(found, index, 1) == "f" && !Bool(found, index, 3) && !Bool(found, index, 5);
  if (returns) {
    TMetaProcParam result;
    // A typmod of -1 means no modifier; the type name is then replaced by format_type's spelling.
    result.column = ColumnOfType("RESULT", Oid(found, index, 2), -1);
    result.column.type_name = Text(found, index, 4);
    result.direction = TParamDirection::kResult;
    params.push_back(std::move(result));
  }
  // proallargtypes, when present, covers every argument including outputs; otherwise only the
  // input types in proargtypes are listed. Ordinality gives the 1-based position that indexes
  // proargnames and proargmodes; a missing name becomes "" and a missing mode becomes "i".
  TPgResult args = Query(
      "SELECT coalesce(p.proargnames[a.n], ''), a.t, coalesce(p.proargmodes[a.n]::text, 'i'), "
      "format_type(a.t, NULL) "
      "FROM pg_proc p, unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) "
      "WITH ORDINALITY AS a(t, n) WHERE p.oid = $1::oid ORDER BY a.n",
      {Text(found, index, 0)});
  for (int i = 0; i < Rows(args); ++i) {
    TMetaProcParam p;
    p.column = ColumnOfType(Text(args, i, 0), Oid(args, i, 1), -1);
    p.column.type_name = Text(args, i, 3);
    p.direction = DirectionOf(Text(args, i, 2));
    params.push_back(std::move(p));
  }
  return params;
}

// Builds two kinds of entries: first one per column that is NOT NULL or has a default, in column
// order, then one per check constraint sorted by name.
std::vector<TMetaCheck> TPgConnection::MetaChecks(const std::string& table, const std::string&) {
  std::string oid = TableOid(*this, table);
  std::vector<TMetaCheck> checks;
  TPgResult cols = Query(
      "SELECT a.attname, a.attnotnull, coalesce(pg_get_expr(d.adbin, d.adrelid), '') "
      "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND "
      "d.adnum = a.attnum WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped "
      "AND (a.attnotnull OR d.adbin IS NOT NULL) ORDER BY a.attnum",
      {oid});
  for (int i = 0; i < Rows(cols); ++i) {
    TMetaCheck c;
    c.column = Text(cols, i, 0);
    c.required = Bool(cols, i, 1);
    c.default_value = Text(cols, i, 2);
    checks.push_back(std::move(c));
  }
  TPgResult cons = Query(
      "SELECT c.conname, pg_get_expr(c.conbin, c.conrelid), "
      "CASE WHEN array_length(c.conkey, 1) = 1 THEN (SELECT a.attname::text FROM pg_attribute a "
      "WHERE a.attrelid = c.conrelid AND a.attnum = c.conkey[1]) ELSE '' END "
      "FROM pg_constraint c WHERE c.conrelid = $1::oid AND c.contype = 'c' ORDER BY c.conname",
      {oid});
  for (int i = 0; i < Rows(cons); ++i) {
    TMetaCheck c;
    c.name = Text(cons, i, 0);
    c.check = Text(cons, i, 1);
    c.column = Text(cons, i, 2);
    checks.push_back(std::move(c));
  }
  return checks;
}

// Reports keys in both directions: the ones this table holds, then the ones in other tables that
// reference it.
std::vector<TMetaForeignKey> TPgConnection::MetaForeignKeys(const std::string& table,
                                                            const std::string&) {
  std::string oid = TableOid(*this, table);
  // One row per key column; the keys this table holds come first.
  TPgResult r = Query(
      "SELECT c.oid, c.conname, c.conrelid = $1::oid, o.relname, n.nspname, "
      "pg_table_is_visible(o.oid), c.confupdtype, c.confdeltype, a1.attname, a2.attname "
      "FROM pg_constraint c "
      "CROSS JOIN LATERAL unnest(c.conkey, c.confkey) WITH ORDINALITY AS k(src, dst, pos) "
      "JOIN pg_attribute a1 ON a1.attrelid = c.conrelid AND a1.attnum = k.src "
      "JOIN pg_attribute a2 ON a2.attrelid = c.confrelid AND a2.attnum = k.dst "
      "JOIN pg_class o ON o.oid = CASE WHEN c.conrelid = $1::oid THEN c.confrelid "
      "ELSE c.conrelid END "
      "JOIN pg_namespace n ON n.oid = o.relnamespace "
      "WHERE c.contype = 'f' AND (c.conrelid = $1::oid OR c.confrelid = $1::oid) "
      "ORDER BY 3 DESC, 2, 1, k.pos",
      {oid});
  std::vector<TMetaForeignKey> keys;
  std::string current;
  for (int i = 0; i < Rows(r); ++i) {
    // True when this table holds the key. "t" sorts before "f", so ORDER BY 3 DESC puts those keys
    // first.
    bool dependent = Bool(r, i, 2);
    // Rows of one constraint arrive together in key-position order, so a new key starts whenever
    // the constraint oid changes; keys.empty() makes the first row start one.
    if (Text(r, i, 0) != current || keys.empty()) {
      current = Text(r, i, 0);
      TMetaForeignKey key;
      key.name = Text(r, i, 1);
      // Master means this table is the one referenced.
      key.master = !dependent;
      // The join picks the table at the other end, given as the lists give names.
      key.other_table = ListedName(Text(r, i, 4), Text(r, i, 3), Bool(r, i, 5));
      key.on_update = ActionOf(Text(r, i, 6));
      key.on_delete = ActionOf(Text(r, i, 7));
      keys.push_back(std::move(key));
    }
    // a1 belongs to the referencing table and a2 to the referenced one, so fields always come from
    // this table: a1 when it holds the key, a2 when it is referenced.
    keys.back().fields.push_back(Text(r, i, dependent ? 8 : 9));
    keys.back().other_fields.push_back(Text(r, i, dependent ? 9 : 8));
  }
  return keys;
}

// A null ACL means the default rights, which acldefault supplies from the owner; a grantee of 0
// stands for PUBLIC.
std::vector<TMetaSecurity> TPgConnection::MetaSecurity(const std::string& table,
                                                       const std::string&) {
  std::string oid = TableOid(*this, table);
  TPgResult r = Query(
      "SELECT CASE WHEN x.grantee = 0 THEN 'PUBLIC' ELSE pg_get_userbyid(x.grantee)::text END, "
      "pg_get_userbyid(x.grantor)::text, x.privilege_type, x.is_grantable FROM pg_class c, "
      "aclexplode(coalesce(c.relacl, acldefault('r', c.relowner))) x WHERE c.oid = $1::oid "
      "ORDER BY 1, 2",
      {oid});
  std::vector<TMetaSecurity> entries;
  for (int i = 0; i < Rows(r); ++i) {
    // Rows sorted by grantee and grantor merge into one entry per pair. Role r1 granted SELECT and
    // INSERT by role r2 gives one entry with kRightRead | kRightInsert, grantable if any of its
    // rows is.
    if (entries.empty() || entries.back().grantee != Text(r, i, 0) ||
        entries.back().grantor != Text(r, i, 1))
      entries.push_back({Text(r, i, 0), Text(r, i, 1), 0, false});
    entries.back().rights |= RightOf(Text(r, i, 2));
    entries.back().grantable = entries.back().grantable || Bool(r, i, 3);
  }
  return entries;
}

std::vector<TMetaFamilyMember> TPgConnection::MetaFamily(const std::string& table,
                                                         const std::string&) {
  // The table name is resolved as for the other lists; its result is not used and the family is
  // always empty.
  DescribeTable(table);
  return {};
}

// One table type; 1600 is PostgreSQL's limit on the columns of a table.
std::vector<TMetaTableType> PgTableTypes() {
  TMetaTableType t;
  t.name = "POSTGRESQL";
  t.description = "PostgreSQL table";
  t.checks = t.security = t.references = t.primary_keys = t.indexes = true;
  t.max_fields = 1600;
  return {t};
}

// Names and logical types come from ColumnOfType, so this table adds only descriptions and size
// ranges.
std::vector<TMetaFieldType> PgFieldTypes() {
  // The physical codes are the type oids, as ColumnOfType gives them.
  struct TSpec {
    unsigned oid;      // type oid
    const char* text;  // description
    int max_units1;    // largest size or precision, 0 when fixed
    int max_units2;    // largest scale
  };
  const TSpec specs[] = {
      {16, "Boolean", 0, 0},
      {17, "Binary data", 0, 0},
      {20, "64-bit integer", 0, 0},
      {21, "16-bit integer", 0, 0},
      {23, "32-bit integer", 0, 0},
      {25, "Text", 0, 0},
      {700, "Single precision", 0, 0},
      {701, "Double precision", 0, 0},
      {790, "Money", 0, 0},
      {1042, "Fixed-length text", 10485760, 0},
      {1043, "Text of limited length", 10485760, 0},
      {1082, "Date", 0, 0},
      {1083, "Time of day", 6, 0},
      {1114, "Date and time", 6, 0},
      {1184, "Date and time with zone", 6, 0},
      {1186, "Interval", 6, 0},
      {1266, "Time of day with zone", 6, 0},
      {1700, "Exact number", 1000, 1000},
      {2950, "UUID", 0, 0},
  };
  std::vector<TMetaFieldType> types;
  for (const TSpec& s : specs) {
    // A typmod of -1 asks for the type without a modifier.
    TColumn c = ColumnOfType("", s.oid, -1);
    TMetaFieldType t;
    t.physical_type = static_cast<int>(s.oid);
    t.name = c.type_name;
    t.description = s.text;
    t.logical = c.type;
    // A type with no largest size is fixed-size with a minimum of 0. The fixed-length text type
    // (1042), whose largest size is not 0, is variable-size with a minimum of 1.
    t.fixed_size = s.max_units1 == 0;
    t.min_units1 = t.fixed_size ? 0 : 1;
    t.max_units1 = s.max_units1;
    t.max_units2 = s.max_units2;
    types.push_back(std::move(t));
  }
  return types;
}

// One index type: B-tree, with primary, unique, expression, partial and descending-field indexes.
std::vector<TMetaIndexType> PgIndexTypes() {
  TMetaIndexType t;
  t.name = "BTREE";
  t.description = "PostgreSQL B-tree index";
  t.kind = TIndexKind::kSql;
  t.primary = t.unique = t.maintained = t.expression = t.subset = true;
  t.field_descending = true;
  return {t};
}

}  // namespace zde::pg
