// DbiTables: the call interface for tables that are not reached through SQL (desktop tables):
// opening a table as a cursor in the order of an index, creating, renaming and deleting tables,
// adding and dropping indexes, and the passwords of protected tables. The calls go to the
// native-table section of the database's connection (Driver.h); a driver without it answers
// DBIERR_NOTSUPPORTED. TNativeCursor is the cursor these calls and TTable read such tables by.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zde/DbiErrors.h"
#include "zde/DbiTypes.h"
#include "zde/Driver.h"

// Open modes and share modes of DbiOpenTable.
constexpr std::uint16_t dbiREADWRITE = 0;
constexpr std::uint16_t dbiREADONLY = 1;
constexpr std::uint16_t dbiOPENSHARED = 0;
constexpr std::uint16_t dbiOPENEXCL = 1;

// Opens a table of db as a cursor. driver_type may be null (the extension decides). The rows come
// in the order of the index named index_name (or index_tag for a dBASE tag); both empty: the
// primary index, or the file's order when there is none. DBIERR_NOPASSWORD when the table is
// protected and no password given with DbiAddPassword opens it. Tables are always opened shared:
// share_mode is taken and not used.
DBIResult DbiOpenTable(hDBIDb db, const char* table, const char* driver_type,
                       const char* index_name, const char* index_tag, std::uint16_t open_mode,
                       std::uint16_t share_mode, hDBICur* cursor);
// Creates the table the record describes; an existing one is replaced only with overwrite.
DBIResult DbiCreateTable(hDBIDb db, bool overwrite, const CRTblDesc* desc);
// Renames a table with every file that belongs to it; driver_type may be null.
DBIResult DbiRenameTable(hDBIDb db, const char* old_name, const char* driver_type,
                         const char* new_name);
DBIResult DbiDeleteTable(hDBIDb db, const char* table, const char* driver_type);
// Adds an index to a table that no cursor has open (cursor null); key_violations is unused.
DBIResult DbiAddIndex(hDBIDb db, hDBICur cursor, const char* table, const char* driver_type,
                      const DBIIndexDesc* index, const char* key_violations);
DBIResult DbiDeleteIndex(hDBIDb db, hDBICur cursor, const char* table, const char* driver_type,
                         const char* index_name, const char* index_tag, std::uint16_t index_id);
// Passwords for protected tables, known to every database of the process. DbiDropPassword with
// null drops them all.
DBIResult DbiAddPassword(const char* password);
DBIResult DbiDropPassword(const char* password);

namespace zde {

// The passwords DbiAddPassword gave.
std::vector<std::string> EnginePasswords();

// A cursor over the rows of a native table that are not deleted, ordered by key fields and
// limited to a range of keys.
class TNativeCursor : public TCursor {
 public:
  // One key field.
  struct TKeyPart {
    int column = 0;                 // column index
    bool descending = false;        // larger values first
    bool case_insensitive = false;  // texts compare ignoring case
  };
  // One end of a range: values for the leading key parts (a null ends the values).
  struct TBound {
    TRow values;             // per key part
    bool exclusive = false;  // the end excludes its own value
  };

  // Reads the table's rows. With with_recno each row has one more cell: its record number.
  TNativeCursor(std::unique_ptr<TNativeTable> table, std::vector<TKeyPart> key, const TBound& start,
                const TBound& end, bool with_recno);

  const std::vector<TColumn>& Columns() const override { return table_->Info().columns; }
  bool Fetch(TRow& row) override;
  TNativeTable& Table() { return *table_; }

 private:
  std::unique_ptr<TNativeTable> table_;
  std::vector<TRow> rows_;  // in order, each with its record number last when asked for
  bool with_recno_;
  std::size_t next_ = 0;
};

// Orders two cells of a key: null first, texts by bytes or ignoring ASCII case, numbers by value.
int CompareKeyCells(const TValue& a, const TValue& b, bool case_insensitive);

// The key parts of an index of info (by name, or the primary one for an empty name); raises
// DBIERR_INDEXNOTFOUND for an unknown name and for an index whose key the engine cannot read.
std::vector<TNativeCursor::TKeyPart> IndexKey(const TTableInfo& info, const std::string& name);

}  // namespace zde
