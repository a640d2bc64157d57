// The table calls: native cursors, table and index creation and removal, passwords.
#include "zde/DbiTables.h"

#include <algorithm>
#include <cstring>

#include "platform/Numbers.h"
#include "zde/EngineObjects.h"

namespace {

// Runs one engine call. Errors are cleared first, then the body's result is returned. An
// EDBEngineError becomes its own result through DbiFail, and any other std::exception becomes
// DBIERR_INTERNAL carrying its message. Every Dbi function below wraps its body in Guard, so a
// RaiseEngine inside the body ends the call with that code.
template <class F>
DBIResult Guard(F body) {
  try {
    DbiClearErrors();
    return body();
  } catch (const EDBEngineError& e) {
    return DbiFail(e);
  } catch (const std::exception& e) {
    return DbiFail(DBIERR_INTERNAL, e.what());
  }
}

// Live gives null for a handle that is not a live database; the raise then turns into
// DBIERR_INVALIDHNDL through Guard.
zde::TDbiDatabase& DatabaseOf(hDBIDb h) {
  auto* db = static_cast<zde::TDbiDatabase*>(TDbiObject::Live(h, TDbiKind::kDatabase));
  if (!db) RaiseEngine(DBIERR_INVALIDHNDL, "Invalid handle");
  return *db;
}

// Reads at most max bytes and stops at the first NUL, so a fixed record member that fills its
// array without a terminator still yields at most sizeof bytes. A null pointer gives an empty
// string.
std::string Text(const char* text, std::size_t max) {
  if (!text) return std::string();
  return std::string(text, strnlen(text, max));
}

// A table name is cut at 260 bytes. A null or empty name raises DBIERR_INVALIDPARAM.
std::string NameArg(const char* name) {
  std::string n = Text(name, 260);
  if (n.empty()) RaiseEngine(DBIERR_INVALIDPARAM, "No table name given");
  return n;
}

// A single process-wide password list, made on first use and shared by DbiAddPassword,
// DbiDropPassword and EnginePasswords.
std::vector<std::string>& Passwords() {
  static std::vector<std::string> passwords;
  return passwords;
}

// An index record as the connection takes it.
zde::TIndexInfo IndexOf(const DBIIndexDesc& d, const std::vector<zde::TColumn>& columns) {
  // The tag name, when given, replaces szName.
  zde::TIndexInfo index;
  index.name = Text(d.szName, sizeof d.szName);
  std::string tag = Text(d.szTagName, sizeof d.szTagName);
  if (!tag.empty()) index.name = tag;
  index.file_name = Text(d.szFileName, sizeof d.szFileName);
  index.primary = d.bPrimary != 0;
  // A primary index is always unique, whatever bUnique says.
  index.unique = d.bUnique != 0 || index.primary;
  index.case_insensitive = d.bCaseInsensitive != 0;
  index.expression = Text(d.szKeyExp, sizeof d.szKeyExp);
  // The count is checked before the loop reads aiKeyFld and abDescending.
  if (d.iFldsInKey > 16) RaiseEngine(DBIERR_INVALIDPARAM, "An index has at most 16 key fields");
  for (std::uint16_t k = 0; k < d.iFldsInKey; ++k) {
    std::uint16_t number = d.aiKeyFld[k];
    // Key field numbers count from 1. With three columns, numbers 0 and 4 both raise
    // DBIERR_FIELDNOTFOUND, while aiKeyFld {2, 1} gives the fields second then first.
    if (number < 1 || number > columns.size())
      RaiseEngine(DBIERR_FIELDNOTFOUND,
                  "No field " + std::to_string(number) + " for the index " + index.name);
    index.fields.push_back(columns[number - 1].name);
    // A key part is descending when the whole index is or when its own flag is set.
    index.descending.push_back(d.bDescending != 0 || d.abDescending[k] != 0);
  }
  // An index needs key fields, an expression, or both.
  if (index.fields.empty() && index.expression.empty())
    RaiseEngine(DBIERR_INVALIDPARAM, "The index " + index.name + " has no key");
  return index;
}

}  // namespace

namespace zde {

// Returns a copy, so later additions or drops do not change what a caller already holds.
std::vector<std::string> EnginePasswords() {
  return Passwords();
}

// Orders two key cells. Nulls come first and equal each other. Text and bytes sort after every
// non-text value and compare bytewise, or after ASCII upper-casing when case-insensitive. The
// sign, not the size, of a text result matters. Ints compare as ints. Any other numeric pair
// compares as doubles, for example Int 2 against Float 2.5 gives -1.
int CompareKeyCells(const TValue& a, const TValue& b, bool case_insensitive) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
  bool a_text = a.kind == TValueKind::kText || a.kind == TValueKind::kBytes;
  bool b_text = b.kind == TValueKind::kText || b.kind == TValueKind::kBytes;
  if (a_text || b_text) {
    if (!a_text || !b_text) return a_text ? 1 : -1;
    if (!case_insensitive) return a.s.compare(b.s);
    std::string x = AsciiUpperCase(a.s), y = AsciiUpperCase(b.s);
    return x.compare(y);
  }
  // Two ints are compared directly, without going through double.
  if (a.kind == TValueKind::kInt && b.kind == TValueKind::kInt)
    return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
  double x = a.kind == TValueKind::kInt ? static_cast<double>(a.i) : a.f;
  double y = b.kind == TValueKind::kInt ? static_cast<double>(b.i) : b.f;
  return x < y ? -1 : x > y ? 1 : 0;
}

// An empty name picks the first primary index and, when none exists, returns an empty key, which
// keeps record order. A non-empty name must match an index name ignoring case, or
// DBIERR_INDEXNOTFOUND is raised.
std::vector<TNativeCursor::TKeyPart> IndexKey(const TTableInfo& info, const std::string& name) {
  const TIndexInfo* chosen = nullptr;
  for (const TIndexInfo& index : info.indexes)
    if (name.empty() ? index.primary : EqualsIgnoreCase(index.name, name)) {
      chosen = &index;
      break;
    }
  if (!chosen) {
    if (name.empty()) return {};
    RaiseEngine(DBIERR_INDEXNOTFOUND, "Index does not exist: " + name);
  }
  // An index known only by its expression cannot give column positions, so it cannot order a
  // cursor.
  if (chosen->fields.empty())
    RaiseEngine(DBIERR_INDEXNOTFOUND, "The key of the index " + chosen->name +
                                          " cannot be evaluated: " + chosen->expression);
  std::vector<TNativeCursor::TKeyPart> key;
  for (std::size_t i = 0; i < chosen->fields.size(); ++i) {
    auto it = std::find_if(info.columns.begin(), info.columns.end(), [&](const TColumn& c) {
      return EqualsIgnoreCase(c.name, chosen->fields[i]);
    });
    if (it == info.columns.end())
      RaiseEngine(DBIERR_FIELDNOTFOUND, "Field '" + chosen->fields[i] + "' not found");
    // A key part with no descending entry is ascending.
    key.push_back({static_cast<int>(it - info.columns.begin()),
                   i < chosen->descending.size() && chosen->descending[i],
                   chosen->case_insensitive});
  }
  return key;
}

// Reads every record at construction, keeps those inside the bounds, then sorts them by the key.
// The stable sort leaves rows with equal keys in record order. Fetch then only walks rows_.
TNativeCursor::TNativeCursor(std::unique_ptr<TNativeTable> table, std::vector<TKeyPart> key,
                             const TBound& start, const TBound& end, bool with_recno)
    : table_(std::move(table)), with_recno_(with_recno) {
  // Compares a row's leading key cells with a bound's values: <0, 0 or >0 in index order.
  auto compare = [&](const TRow& row, const TBound& bound) {
    // Only as many key parts as the bound has values are compared, stopping at the first null
    // value. For a key (A, B) with bound values (5, null), only A is compared with 5.
    for (std::size_t i = 0; i < key.size() && i < bound.values.size(); ++i) {
      if (bound.values[i].IsNull()) break;
      int c = CompareKeyCells(row[static_cast<std::size_t>(key[i].column)], bound.values[i],
                              key[i].case_insensitive);
      if (c) return key[i].descending ? -c : c;
    }
    return 0;
  };
  // A bound with no values, or whose first value is null, does not restrict.
  auto has_values = [](const TBound& b) { return !b.values.empty() && !b.values[0].IsNull(); };
  int count = table_->RecordCount();
  std::size_t width = table_->Info().columns.size();
  for (int r = 0; r < count; ++r) {
    TRow row;
    // Records that Read refuses are skipped, but r still counts them, so record numbers keep their
    // positions.
    if (!table_->Read(r, row)) continue;
    // Padding to the table's width keeps every key column index inside the row.
    row.resize(width);
    if (has_values(start)) {
      int c = compare(row, start);
      // A row below the start, or equal to an exclusive start, is left out.
      if (c < 0 || (c == 0 && start.exclusive)) continue;
    }
    if (has_values(end)) {
      int c = compare(row, end);
      if (c > 0 || (c == 0 && end.exclusive)) continue;
    }
    // The record number counts from 0 and sits after all table columns, at index width, so key
    // positions are unaffected.
    if (with_recno_) row.push_back(TValue::Int(r));
    rows_.push_back(std::move(row));
  }
  if (!key.empty())
    std::stable_sort(rows_.begin(), rows_.end(), [&](const TRow& a, const TRow& b) {
      for (const TKeyPart& k : key) {
        int c = CompareKeyCells(a[static_cast<std::size_t>(k.column)],
                                b[static_cast<std::size_t>(k.column)], k.case_insensitive);
        if (c) return k.descending ? c > 0 : c < 0;
      }
      return false;
    });
}

// Hands out copies of the kept rows in order; false once all have been fetched.
bool TNativeCursor::Fetch(TRow& row) {
  if (next_ >= rows_.size()) return false;
  row = rows_[next_++];
  return true;
}

}  // namespace zde

// The tag takes precedence over the index name. With neither, rows follow the primary index, or
// record order when there is none. Bounds are empty, so every record is read. driver_type and
// share_mode are ignored, and the session's passwords go to the connection.
DBIResult DbiOpenTable(hDBIDb db, const char* table, const char* driver_type,
                       const char* index_name, const char* index_tag, std::uint16_t open_mode,
                       std::uint16_t share_mode, hDBICur* cursor) {
  return Guard([&]() -> DBIResult {
    zde::TDbiDatabase& d = DatabaseOf(db);
    if (!cursor) return DbiFail(DBIERR_INVALIDPARAM, "No cursor handle given");
    *cursor = nullptr;
    (void)driver_type;
    (void)share_mode;
    // *cursor was set to null above, so a failing open or key lookup leaves no handle behind.
    std::unique_ptr<zde::TNativeTable> native =
        d.Connection().OpenTable(NameArg(table), open_mode == dbiREADONLY, zde::EnginePasswords());
    std::string index = Text(index_tag, 32);
    if (index.empty()) index = Text(index_name, 260);
    std::vector<zde::TNativeCursor::TKeyPart> key = zde::IndexKey(native->Info(), index);
    std::string type = native->TableType();
    auto c = std::make_unique<zde::TNativeCursor>(std::move(native), std::move(key),
                                                  zde::TNativeCursor::TBound(),
                                                  zde::TNativeCursor::TBound(), false);
    auto* handle = new zde::TDbiCursor(d, std::move(c));
    handle->table_name = Text(table, 260);
    handle->table_type = type;
    // Any mode other than dbiREADONLY opens the table writable.
    handle->updatable = open_mode != dbiREADONLY;
    *cursor = handle;
    return DBIERR_NONE;
  });
}

DBIResult DbiCreateTable(hDBIDb db, bool overwrite, const CRTblDesc* desc) {
  return Guard([&]() -> DBIResult {
    zde::TDbiDatabase& d = DatabaseOf(db);
    if (!desc) return DbiFail(DBIERR_INVALIDPARAM, "No table description given");
    // Non-zero referential or security counts fail before anything is read or created.
    if (desc->iRintCount || desc->iSecCount)
      return DbiFail(DBIERR_NOTSUPPORTED,
                     "Referential integrity and security records are not supported");
    // A non-zero count whose record pointer is null is refused before any record is dereferenced.
    if ((desc->iFldCount && !desc->pFldDesc) || (desc->iIdxCount && !desc->pIdxDesc) ||
        (desc->iValChkCount && !desc->pVchkDesc))
      return DbiFail(DBIERR_INVALIDPARAM, "A count without its records");
    zde::TTableDef def;
    def.name = NameArg(desc->szTblName);
    def.type = Text(desc->szTblType, sizeof desc->szTblType);
    def.language_driver = Text(desc->szLangDriver, sizeof desc->szLangDriver);
    for (std::uint16_t i = 0; i < desc->iFldCount; ++i) {
      const DBIFieldDesc& f = desc->pFldDesc[i];
      zde::TColumn c;
      c.name = Text(f.szName, sizeof f.szName);
      c.type_name = Text(f.szTypeName, sizeof f.szTypeName);
      c.physical_type = f.iFldType;
      c.size = f.iUnits1;
      c.scale = f.iUnits2;
      c.required = f.bRequired != 0;
      def.columns.push_back(c);
    }
    // Indexes are built after every column exists, because IndexOf resolves key field numbers
    // against def.columns.
    for (std::uint16_t i = 0; i < desc->iIdxCount; ++i)
      def.indexes.push_back(IndexOf(desc->pIdxDesc[i], def.columns));
    for (std::uint16_t i = 0; i < desc->iValChkCount; ++i) {
      const DBIVchkDesc& v = desc->pVchkDesc[i];
      // Check field numbers count from 1, as index key fields do.
      if (v.iFldNum < 1 || v.iFldNum > def.columns.size())
        return DbiFail(DBIERR_FIELDNOTFOUND,
                       "No field " + std::to_string(v.iFldNum) + " for a validity check");
      zde::TValCheckInfo check;
      check.field = def.columns[v.iFldNum - 1].name;
      check.required = v.bRequired != 0;
      // A limit or default is taken only when its flag is set. A picture is taken when its first
      // byte is not NUL.
      if (v.bHasMinVal) check.min_value = Text(v.szMinVal, sizeof v.szMinVal);
      if (v.bHasMaxVal) check.max_value = Text(v.szMaxVal, sizeof v.szMaxVal);
      if (v.bHasDefVal) check.default_value = Text(v.szDefVal, sizeof v.szDefVal);
      if (v.szPict[0]) check.picture = Text(v.szPict, sizeof v.szPict);
      def.checks.push_back(check);
    }
    d.Connection().CreateTable(def, overwrite);
    // Flushed after creation so later descriptions of this name read the new table.
    d.FlushSchemaCache(def.name);
    return DBIERR_NONE;
  });
}

DBIResult DbiRenameTable(hDBIDb db, const char* old_name, const char* driver_type,
                         const char* new_name) {
  return Guard([&]() -> DBIResult {
    zde::TDbiDatabase& d = DatabaseOf(db);
    (void)driver_type;
    d.Connection().RenameTable(NameArg(old_name), NameArg(new_name));
    // The flush gets an empty name rather than either table name.
    d.FlushSchemaCache(std::string());
    return DBIERR_NONE;
  });
}

DBIResult DbiDeleteTable(hDBIDb db, const char* table, const char* driver_type) {
  return Guard([&]() -> DBIResult {
    zde::TDbiDatabase& d = DatabaseOf(db);
    (void)driver_type;
    d.Connection().DeleteTable(NameArg(table));
    d.FlushSchemaCache(std::string());
    return DBIERR_NONE;
  });
}

DBIResult DbiAddIndex(hDBIDb db, hDBICur cursor, const char* table, const char* driver_type,
                      const DBIIndexDesc* index, const char* key_violations) {
  return Guard([&]() -> DBIResult {
    zde::TDbiDatabase& d = DatabaseOf(db);
    (void)driver_type;
    (void)key_violations;
    // Only a table that no cursor holds is accepted; any non-null cursor is refused.
    if (cursor) return DbiFail(DBIERR_NOTSUPPORTED, "Indexes are added to tables no cursor holds");
    if (!index) return DbiFail(DBIERR_INVALIDPARAM, "No index description given");
    std::string name = NameArg(table);
    // The table's current columns are read so the description's key field numbers resolve against
    // them.
    zde::TTableInfo info = d.Connection().DescribeTable(name);
    d.Connection().AddIndex(name, IndexOf(*index, info.columns));
    d.FlushSchemaCache(std::string());
    return DBIERR_NONE;
  });
}

DBIResult DbiDeleteIndex(hDBIDb db, hDBICur cursor, const char* table, const char* driver_type,
                         const char* index_name, const char* index_tag, std::uint16_t index_id) {
  return Guard([&]() -> DBIResult {
    zde::TDbiDatabase& d = DatabaseOf(db);
    (void)driver_type;
    (void)index_id;
    if (cursor)
      return DbiFail(DBIERR_NOTSUPPORTED, "Indexes are dropped from tables no cursor holds");
    // Both name and tag reach the connection; index_id is ignored.
    d.Connection().DeleteIndex(NameArg(table), Text(index_name, 260), Text(index_tag, 32));
    d.FlushSchemaCache(std::string());
    return DBIERR_NONE;
  });
}

DBIResult DbiAddPassword(const char* password) {
  return Guard([&]() -> DBIResult {
    std::string p = Text(password, 256);
    // An equal password already present is not added again. A null password adds an empty string.
    if (std::find(Passwords().begin(), Passwords().end(), p) == Passwords().end())
      Passwords().push_back(p);
    return DBIERR_NONE;
  });
}

DBIResult DbiDropPassword(const char* password) {
  return Guard([&]() -> DBIResult {
    // A null password clears the whole list; otherwise every equal entry is removed.
    if (!password) {
      Passwords().clear();
      return DBIERR_NONE;
    }
    std::string p = Text(password, 256);
    Passwords().erase(std::remove(Passwords().begin(), Passwords().end(), p), Passwords().end());
    return DBIERR_NONE;
  });
}
