// The SQLITE driver's answers to the engine's metadata lists: tables and views from
// sqlite_master, columns' NOT NULL and defaults and the foreign keys from the table pragmas,
// and the check constraints read from the table's CREATE statement, since SQLite keeps no
// catalog of them.
#include <sqlite3.h>

#include <cctype>

#include "zde/DbiLists.h"
#include "zde/SqlNames.h"
#include "zde/drivers/sqlite/SqliteInternal.h"

namespace zde::sqlite {
namespace {

// The schema and plain name of a table as DescribeTable resolved it.
struct TTableName {
  std::string schema;  // "main" unless the name was qualified
  std::string table;   // the name as sqlite_master spells it
};

TTableName Resolve(TSqliteConnection& connection, const std::string& name) {
  std::vector<std::string> parts = SplitSqlName(connection.DescribeTable(name).name);
  if (parts.size() == 1) return {"main", parts[0]};
  return {parts[0], parts[1]};
}

// A token of a CREATE TABLE statement: a word, a quoted name, a string or one character.
struct TToken {
  std::string text;   // as written
  bool word = false;  // a bare word: a keyword or a plain name
  size_t begin = 0;   // offset in the statement
  size_t end = 0;     // offset after it
};

// The statement's tokens, without blanks and comments.
std::vector<TToken> Tokens(const std::string& sql) {
  std::vector<TToken> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (sql.compare(i, 2, "--") == 0) {
      size_t nl = sql.find('\n', i);
      i = nl == std::string::npos ? sql.size() : nl + 1;
    } else if (sql.compare(i, 2, "/*") == 0) {
      size_t close = sql.find("*/", i + 2);
      i = close == std::string::npos ? sql.size() : close + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : static_cast<char>(c);
      size_t j = i + 1;
      while (j < sql.size()) {
        if (sql[j] == close) {
          if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      size_t end = std::min(j + 1, sql.size());
      tokens.push_back({sql.substr(i, end - i), false, i, end});
      i = end;
    } else if (std::isalnum(c) || c == '_' || c >= 0x80) {
      size_t j = i;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_' ||
                                sql[j] == '$' || static_cast<unsigned char>(sql[j]) >= 0x80))
        ++j;
      tokens.push_back({sql.substr(i, j - i), true, i, j});
      i = j;
    } else {
      tokens.push_back({std::string(1, sql[i]), false, i, i + 1});
      ++i;
    }
  }
  return tokens;
}

bool IsKeyword(const TToken& t, const char* keyword) {
  return t.word && EqualsIgnoreCase(t.text, keyword);
}

// A name token without its quotes.
std::string Unquoted(const std::string& text) {
  if (text.size() >= 2 && (text[0] == '"' || text[0] == '`' || text[0] == '[')) {
    char close = text[0] == '[' ? ']' : text[0];
    std::string inner = text.substr(1, text.size() - 2);
    if (close == ']') return inner;
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) ++i;
    }
    return out;
  }
  return text;
}

// The CHECK constraints of a CREATE TABLE statement: each item of the column list that starts
// with a column name gives its checks to that column, table constraints to the table.
std::vector<TMetaCheck> ChecksOf(const std::string& sql) {
  std::vector<TToken> tokens = Tokens(sql);
  std::vector<TMetaCheck> checks;
  size_t open = 0;
  while (open < tokens.size() && tokens[open].text != "(") ++open;
  size_t i = open + 1;
  while (i < tokens.size()) {
    // One item of the list: up to a comma at depth 0 or the closing parenthesis.
    size_t item = i;
    std::string column;
    const TToken& first = tokens[item];
    if (!IsKeyword(first, "CONSTRAINT") && !IsKeyword(first, "PRIMARY") &&
        !IsKeyword(first, "UNIQUE") && !IsKeyword(first, "CHECK") && !IsKeyword(first, "FOREIGN"))
      column = Unquoted(first.text);
    int depth = 0;
    std::string name;
    for (; i < tokens.size(); ++i) {
      const TToken& t = tokens[i];
      if (t.text == "(") ++depth;
      if (t.text == ")") {
        if (depth == 0) break;
        --depth;
      }
      if (depth == 0 && t.text == ",") break;
      if (depth == 0 && IsKeyword(t, "CONSTRAINT") && i + 1 < tokens.size()) {
        name = Unquoted(tokens[i + 1].text);
        continue;
      }
      if (depth == 0 && IsKeyword(t, "CHECK") && i + 1 < tokens.size() &&
          tokens[i + 1].text == "(") {
        size_t j = i + 1;
        int inner = 0;
        for (; j < tokens.size(); ++j) {
          if (tokens[j].text == "(") ++inner;
          if (tokens[j].text == ")" && --inner == 0) break;
        }
        if (j >= tokens.size()) break;
        TMetaCheck check;
        check.name = name;
        check.column = column;
        check.check = sql.substr(tokens[i + 1].begin, tokens[j].end - tokens[i + 1].begin);
        checks.push_back(std::move(check));
        name.clear();
        i = j;
      }
    }
    if (i >= tokens.size() || tokens[i].text == ")") break;
    ++i;
  }
  return checks;
}

TRefAction ActionOf(const std::string& text) {
  std::string u = AsciiUpperCase(text);
  if (u == "CASCADE") return TRefAction::kCascade;
  if (u == "SET NULL") return TRefAction::kSetNull;
  if (u == "SET DEFAULT") return TRefAction::kSetDefault;
  if (u == "RESTRICT") return TRefAction::kRestrict;
  return TRefAction::kNoAction;
}

// The foreign keys that `table` of schema holds, read from its pragma.
std::vector<TMetaForeignKey> KeysOf(TSqliteConnection& connection, const std::string& schema,
                                    const std::string& table) {
  std::vector<TMetaForeignKey> keys;
  TLocalQuery q(connection.Handle(),
                "SELECT id, \"table\", \"from\", \"to\", on_update, on_delete "
                "FROM pragma_foreign_key_list(?1, ?2) ORDER BY id, seq");
  q.BindText(1, table);
  q.BindText(2, schema);
  int current = -1;
  while (q.Step()) {
    if (q.Int(0) != current) {
      current = q.Int(0);
      TMetaForeignKey key;
      key.name = table + "_fk" + std::to_string(current + 1);
      key.other_table = schema == "main" ? q.Text(1) : schema + "." + q.Text(1);
      key.on_update = ActionOf(q.Text(4));
      key.on_delete = ActionOf(q.Text(5));
      keys.push_back(std::move(key));
    }
    keys.back().fields.push_back(q.Text(2));
    keys.back().other_fields.push_back(q.IsNull(3) ? std::string() : q.Text(3));
  }
  // A key naming no columns of the other table references its primary key.
  for (TMetaForeignKey& key : keys) {
    if (key.other_fields.empty() || !key.other_fields.front().empty()) continue;
    TTableInfo other = connection.DescribeTable(key.other_table);
    for (const TIndexInfo& index : other.indexes)
      if (index.primary) key.other_fields = index.fields;
  }
  return keys;
}

}  // namespace

std::vector<TMetaTable> TSqliteConnection::MetaTables(bool system_tables) {
  std::vector<TMetaTable> tables;
  TLocalQuery q(db_,
                "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
                "UNION ALL SELECT 'sqlite_master', 'table' ORDER BY 1");
  while (q.Step()) {
    TMetaTable t;
    t.name = q.Text(0);
    t.system = AsciiUpperCase(t.name).rfind("SQLITE_", 0) == 0;
    if (t.system && !system_tables) continue;
    t.file_name = t.name;
    t.view = q.Text(1) == "view";
    t.type = t.system ? "SYSTEM TABLE" : t.view ? "VIEW" : "TABLE";
    tables.push_back(std::move(t));
  }
  return tables;
}

std::vector<TMetaProcParam> TSqliteConnection::MetaProcParams(const std::string& procedure, int) {
  RaiseEngine(DBIERR_OBJNOTFOUND, "Procedure does not exist: " + procedure);
}

std::vector<TMetaCheck> TSqliteConnection::MetaChecks(const std::string& table,
                                                      const std::string&) {
  TTableName name = Resolve(*this, table);
  std::vector<TMetaCheck> checks;
  {
    TLocalQuery q(db_,
                  "SELECT name, \"notnull\", dflt_value FROM pragma_table_info(?1, ?2) "
                  "ORDER BY cid");
    q.BindText(1, name.table);
    q.BindText(2, name.schema);
    while (q.Step()) {
      if (q.Int(1) == 0 && q.IsNull(2)) continue;
      TMetaCheck check;
      check.column = q.Text(0);
      check.required = q.Int(1) != 0;
      check.default_value = q.IsNull(2) ? std::string() : q.Text(2);
      checks.push_back(std::move(check));
    }
  }
  std::string sql = "SELECT sql FROM " + QuoteSqlName(SqlNamePart(name.schema)) +
                    ".sqlite_master WHERE type = 'table' AND name = ?1";
  TLocalQuery q(db_, sql.c_str());
  q.BindText(1, name.table);
  if (q.Step())
    for (TMetaCheck& check : ChecksOf(q.Text(0))) checks.push_back(std::move(check));
  return checks;
}

std::vector<TMetaForeignKey> TSqliteConnection::MetaForeignKeys(const std::string& table,
                                                                const std::string&) {
  TTableName name = Resolve(*this, table);
  std::vector<TMetaForeignKey> keys = KeysOf(*this, name.schema, name.table);
  // The keys of the schema's other tables that reference this one, seen from here.
  std::string sql = "SELECT name FROM " + QuoteSqlName(SqlNamePart(name.schema)) +
                    ".sqlite_master WHERE type = 'table' ORDER BY name";
  TLocalQuery q(db_, sql.c_str());
  while (q.Step()) {
    std::string other = q.Text(0);
    for (TMetaForeignKey& key : KeysOf(*this, name.schema, other)) {
      std::string target = key.other_table.substr(key.other_table.find('.') + 1);
      if (name.schema == "main") target = key.other_table;
      if (!EqualsIgnoreCase(target, name.table)) continue;
      TMetaForeignKey master;
      master.name = key.name;
      master.master = true;
      master.other_table = name.schema == "main" ? other : name.schema + "." + other;
      master.fields = key.other_fields;
      master.other_fields = key.fields;
      master.on_update = key.on_update;
      master.on_delete = key.on_delete;
      keys.push_back(std::move(master));
    }
  }
  return keys;
}

std::vector<TMetaSecurity> TSqliteConnection::MetaSecurity(const std::string& table,
                                                           const std::string&) {
  Resolve(*this, table);
  return {};
}

std::vector<TMetaFamilyMember> TSqliteConnection::MetaFamily(const std::string& table,
                                                             const std::string&) {
  Resolve(*this, table);
  return {};
}

std::vector<TMetaTableType> SqliteTableTypes() {
  TMetaTableType t;
  t.name = "SQLITE";
  t.description = "SQLite table";
  t.checks = t.references = t.primary_keys = t.indexes = true;
  t.max_fields = 2000;
  return {t};
}

std::vector<TMetaFieldType> SqliteFieldTypes() {
  // The physical codes are the column affinities that ColumnOfDeclType gives.
  auto type = [](int code, const char* name, const char* text, TFieldType logical, bool fixed) {
    TMetaFieldType t;
    t.physical_type = code;
    t.name = name;
    t.description = text;
    t.logical = logical;
    t.fixed_size = fixed;
    if (!fixed) t.max_units1 = 1000000000;
    return t;
  };
  return {type(1, "INTEGER", "Whole number", ftLargeint, true),
          type(2, "REAL", "Floating-point number", ftFloat, true),
          type(3, "TEXT", "Text", ftString, false), type(4, "BLOB", "Binary data", ftBlob, true),
          type(5, "NUMERIC", "Number, date or Boolean", ftFloat, true)};
}

std::vector<TMetaIndexType> SqliteIndexTypes() {
  TMetaIndexType t;
  t.name = "INDEX";
  t.description = "SQLite B-tree index";
  t.kind = TIndexKind::kSql;
  t.primary = t.unique = t.maintained = t.expression = t.subset = true;
  t.case_insensitive = t.field_descending = true;
  return {t};
}

}  // namespace zde::sqlite
