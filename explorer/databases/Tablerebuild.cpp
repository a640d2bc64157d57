// SQLite's table rebuild (TDbSQL::OpRebuildTable) and what it may lose (TDbSQL::RebuildLoss).
// A table whose text changes is made anew from that text: its rows are copied aside, the table
// is dropped and created from the new text, the rows come back into the columns the new text
// keeps, and the table's indices, triggers and AUTOINCREMENT counter are made again. The columns
// a text makes are read from SQLite itself, which creates the table in an empty database in
// memory, so that names match as SQLite matches them (without regard to ASCII case) and the
// declared types give the affinities SQLite gives them.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>
#include <sstream>

#include "explorer/databases/Dbsql.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Strutil.h"
#include "platform/Numbers.h"
#include "zde/DbiErrors.h"
#include "zde/data/Database.h"
#include "zde/data/Fields.h"
#include "zde/data/Query.h"

namespace {

// How SQLite converts a value stored into a column (its type affinity). Integer and numeric
// affinity convert alike on storage, so they are one here.
enum class TAffinity { kNumeric, kText, kReal, kNone };

// A column of a table that holds values (generated columns hold none).
struct TStoredColumn {
  std::string name;    // as the table declares it
  TAffinity affinity;  // what storing a value into it converts
};

// What a rebuild needs to know of one table.
struct TTableShape {
  std::string name;                    // the table's name
  std::vector<TStoredColumn> columns;  // its stored columns in order
  bool autoincrement = false;          // keeps a counter in sqlite_sequence
};

// SQLite's rule for the affinity of a declared type; in a STRICT table the type ANY converts
// nothing.
TAffinity AffinityOf(const std::string& declared, bool strict) {
  std::string type = AsciiUpperCase(declared);
  auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
  if (strict && type == "ANY") return TAffinity::kNone;
  if (has("INT")) return TAffinity::kNumeric;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return TAffinity::kText;
  if (has("BLOB") || type.empty()) return TAffinity::kNone;
  if (has("REAL") || has("FLOA") || has("DOUB")) return TAffinity::kReal;
  return TAffinity::kNumeric;
}

// Runs queries on one connection, each with its text sent as it is (no parameters).
class TRunner {
 public:
  TRunner(TDb& database, std::string database_name)
      : database_(database), database_name_(std::move(database_name)) {}

  // Runs `sql`, a statement that returns no rows.
  void Run(const std::string& sql) {
    TQuery query;
    Open(query, sql);
  }

  // The values of the first column of `sql`'s rows.
  std::vector<std::string> Column(const std::string& sql) {
    TQuery query;
    Open(query, sql);
    std::vector<std::string> values;
    while (query.Active() && !query.Eof()) {
      values.push_back(query.Fields()[0]->AsString());
      query.Next();
    }
    return values;
  }

  // `value` as an SQL string literal.
  std::string Literal(const std::string& value) {
    return database_.ValueText(ftString, TVariant(value));
  }

  // The shape of table `name` of schema `schema`; no columns when there is no such table.
  TTableShape Shape(const std::string& name, const std::string& schema) {
    TTableShape shape;
    shape.name = name;
    std::string table = Literal(name);
    std::string where = " WHERE schema = " + Literal(schema);
    std::vector<std::string> strict =
        Column("SELECT strict FROM pragma_table_list(" + table + ")" + where);
    bool is_strict = !strict.empty() && strict[0] == "1";
    TQuery query;
    Open(query, "SELECT name, type FROM pragma_table_info(" + table + ", " + Literal(schema) +
                    ") ORDER BY cid");
    while (!query.Eof()) {
      shape.columns.push_back(TStoredColumn{query.Fields()[0]->AsString(),
                                            AffinityOf(query.Fields()[1]->AsString(), is_strict)});
      query.Next();
    }
    return shape;
  }

 private:
  void Open(TQuery& query, const std::string& sql) {
    query.SetParamCheck(false);
    query.SQL().SetText(sql);
    query.SetDatabaseName(database_name_);
    try {
      query.Open();
    } catch (const ENoResultSet&) {
    }
  }

  TDb& database_;              // writes the literals
  std::string database_name_;  // the connection the queries run on
};

// Whether `text` begins with the words CREATE [TEMP | TEMPORARY] TABLE.
bool IsCreateTable(const std::string& text) {
  std::istringstream words(text);
  std::string word;
  words >> word;
  if (!EqualsIgnoreCase(word, "CREATE")) return false;
  words >> word;
  if (EqualsIgnoreCase(word, "TEMP") || EqualsIgnoreCase(word, "TEMPORARY")) words >> word;
  if (word.size() < 5 || !EqualsIgnoreCase(word.substr(0, 5), "TABLE")) return false;
  return word.size() == 5 || !(std::isalnum(static_cast<unsigned char>(word[5])) ||
                               word[5] == '_' || static_cast<unsigned char>(word[5]) >= 128);
}

// The shape of the table that `text` creates, read from an empty SQLite database in memory;
// nothing when the text is not one CREATE TABLE statement, SQLite's error when it refuses the
// text. Only such a statement runs there, so that planning a save never runs other statements
// of outside input.
std::optional<TTableShape> ShapeOfText(TDb& database, const std::string& text) {
  if (!IsCreateTable(text)) return std::nullopt;
  static std::atomic<int> probes{0};
  TDatabase probe;
  probe.SetDatabaseName("mrq table probe " + std::to_string(++probes));
  probe.SetDriverName("SQLITE");
  probe.Params().Add("PATH=:memory:");
  probe.Params().Add("OPEN MODE=CREATE");
  probe.SetLoginPrompt(false);
  probe.Open();
  TRunner runner(database, probe.DatabaseName());
  runner.Run(text);
  std::vector<std::string> made = runner.Column(
      "SELECT schema || '.' || name FROM pragma_table_list WHERE type = 'table' AND name NOT "
      "LIKE 'sqlite\\_%' ESCAPE '\\'");
  if (made.size() != 1) return std::nullopt;
  TTableShape shape = runner.Shape(RightOfFirst(made[0], '.'), LeftOfFirst(made[0], '.'));
  shape.autoincrement =
      !runner.Column("SELECT name FROM pragma_table_list WHERE name = 'sqlite_sequence'").empty();
  return shape;
}

// The shape of the table that `text` creates; an error when there is none.
TTableShape RequireShapeOfText(TDb& database, const std::string& name, const std::string& text) {
  std::optional<TTableShape> shape = ShapeOfText(database, text);
  if (!shape) MrqError("The text of table " + name + " is not one CREATE TABLE statement");
  if (!EqualsIgnoreCase(shape->name, name)) {
    MrqError("The text of table " + name + " makes a table of another name: " + shape->name);
  }
  return *shape;
}

// The stored column of `shape` that SQLite takes for `name`, or nullptr.
const TStoredColumn* ColumnNamed(const TTableShape& shape, const std::string& name) {
  for (const TStoredColumn& column : shape.columns) {
    if (EqualsIgnoreCase(column.name, name)) return &column;
  }
  return nullptr;
}

// Whether copying the rows of `before` into `after` may lose a value: a column that goes, or a
// kept column whose affinity converts values into another form.
bool Loses(const TTableShape& before, const TTableShape& after) {
  for (const TStoredColumn& column : before.columns) {
    const TStoredColumn* kept = ColumnNamed(after, column.name);
    if (!kept) return true;
    if (kept->affinity != column.affinity && kept->affinity != TAffinity::kNone) return true;
  }
  return false;
}

}  // namespace

TEWarning TDbSQL::RebuildLoss(TEObject* object) {
  auto* table = dynamic_cast<TDbSQLObject*>(object);
  if (!table || !table->SQLDef()) return ewNone;
  // The rebuild reads the new text as here before it runs anything: a text it refuses loses
  // nothing.
  TTableShape after;
  try {
    after = RequireShapeOfText(*this, table->Name(), table->GetText(0));
  } catch (const Exception&) {
    return ewNone;
  }
  std::string name = table->OriginalName().empty() ? table->Name() : table->OriginalName();
  Open();
  TRunner runner(*this, Name());
  return Loses(runner.Shape(name, "main"), after) ? table->SQLDef()->Warning() : ewNone;
}

void TDbSQL::OpRebuildTable(TObject*, TEObjects* object) {
  auto* table = dynamic_cast<TDbSQLObject*>(object);
  if (!table) MrqErrorCxt(SErrorInternal, "DbSQL: a rebuild without a table");
  // A rename planned with the rebuild has run before it: the table has its new name.
  std::string name = table->Name();
  std::string text = table->GetText(0);
  TTableShape after = RequireShapeOfText(*this, name, text);
  Open();
  TRunner runner(*this, Name());
  // With foreign keys enforced, dropping a table that others refer to deletes their rows (or
  // fails): such a table is not rebuilt.
  std::vector<std::string> referring = runner.Column(
      "SELECT count(*) FROM sqlite_schema s, pragma_foreign_key_list(s.name) f "
      "WHERE s.type = 'table' AND s.name <> " +
      runner.Literal(name) + " AND f.\"table\" = " + runner.Literal(name) +
      " COLLATE NOCASE AND (SELECT foreign_keys FROM pragma_foreign_keys) = 1");
  if (!referring.empty() && referring[0] != "0") {
    MrqError("Table " + name +
             " cannot be rebuilt: foreign keys of other tables refer to it and would lose their "
             "rows");
  }
  TTableShape before = runner.Shape(name, "main");
  // The texts of the table's indices and triggers, made again once the table is; the indices
  // of its constraints (without text) come with the table's own text.
  std::vector<std::string> owned = runner.Column(
      "SELECT sql FROM main.sqlite_schema WHERE type IN ('index', 'trigger') AND sql IS NOT NULL "
      "AND tbl_name = " +
      runner.Literal(name) + " COLLATE NOCASE ORDER BY type, rowid");
  // The AUTOINCREMENT counter, kept in sqlite_sequence once a table of the kind was made.
  std::vector<std::string> counter;
  if (!runner.Column("SELECT name FROM main.sqlite_schema WHERE name = 'sqlite_sequence'")
           .empty()) {
    counter = runner.Column("SELECT seq FROM main.sqlite_sequence WHERE name = " +
                            runner.Literal(name) + " COLLATE NOCASE");
  }
  std::string quoted = QuoteName(name);
  std::string aside = QuoteName("mrq_rebuild_" + name);
  runner.Run("CREATE TEMP TABLE " + aside + " AS SELECT * FROM main." + quoted);
  runner.Run("DROP TABLE main." + quoted);
  runner.Run(text);
  std::string targets;
  std::string sources;
  for (const TStoredColumn& column : before.columns) {
    const TStoredColumn* kept = ColumnNamed(after, column.name);
    if (!kept) continue;
    if (!targets.empty()) {
      targets += ", ";
      sources += ", ";
    }
    targets += QuoteName(kept->name);
    sources += QuoteName(column.name);
  }
  if (!targets.empty()) {
    // OR ABORT overrides the conflict clauses of the new text: a row it cannot hold fails the
    // rebuild (which is rolled back) instead of being replaced or left out.
    runner.Run("INSERT OR ABORT INTO main." + quoted + " (" + targets + ") SELECT " + sources +
               " FROM temp." + aside);
  }
  runner.Run("DROP TABLE temp." + aside);
  if (after.autoincrement && !counter.empty()) {
    // The table's row of the counter goes by the name its new text gives it.
    std::string made = runner.Literal(after.name);
    std::vector<std::string> now =
        runner.Column("SELECT seq FROM main.sqlite_sequence WHERE name = " + made);
    std::string highest = now.empty() ? counter[0]
                                      : std::to_string(std::max(StrToInt64(counter[0]),
                                                                 StrToInt64(now[0])));
    runner.Run("DELETE FROM main.sqlite_sequence WHERE name = " + made);
    runner.Run("INSERT INTO main.sqlite_sequence (name, seq) VALUES (" + made + ", " + highest +
               ")");
  }
  for (const std::string& statement : owned) runner.Run(statement);
}
