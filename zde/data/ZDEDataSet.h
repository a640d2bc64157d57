// ZDEDataSet: TZDEDataSet, the dataset over an engine cursor (hDBICur): it opens the cursor
// that CreateHandle gives, makes the field definitions from the cursor's columns and fetches
// rows from it on demand. TDBDataSet adds the database the cursor runs on.
#pragma once

#include <set>
#include <string>

#include "zde/DbiTypes.h"
#include "zde/data/DataSet.h"

class TDatabase;

namespace zde {
class TDbiCursor;
}

class TZDEDataSet : public TDataSet {
  KVL_CLASS(TZDEDataSet, TDataSet)
 public:
  TZDEDataSet();
  ~TZDEDataSet() override;

  // The open cursor, null while closed.
  hDBICur Handle() const;
  TLocale Locale() const { return locale_; }
  void SetLocale(TLocale locale) { locale_ = locale; }

 protected:
  // Gives a new cursor, or null when the source returned no rows.
  virtual hDBICur CreateHandle() = 0;
  // Closes the cursor.
  virtual void DestroyHandle();
  // Opens the cursor through CreateHandle; null raises ENoResultSet.
  virtual void OpenCursor();
  virtual void CloseCursor();
  // Makes the field definitions from the open cursor's columns.
  virtual void InitFieldDefsFromCursor();

  void OpenSource() override;
  void CloseSource() override;
  bool FetchRow(zde::TRow& row) override;
  zde::TDbiCursor* Cursor() const { return cursor_; }

 private:
  zde::TDbiCursor* cursor_ = nullptr;
  TLocale locale_ = nullptr;
};

// Flags a TDBDataSet holds on its database; while any is set, the database is referenced.
using TDBFlag = int;
constexpr TDBFlag dbfOpened = 0;
constexpr TDBFlag dbfPrepared = 1;
constexpr TDBFlag dbfExecSQL = 2;
constexpr TDBFlag dbfTable = 3;
constexpr TDBFlag dbfFieldList = 4;
constexpr TDBFlag dbfIndexList = 5;
constexpr TDBFlag dbfDatabase = 9;

class TDBDataSet : public TZDEDataSet {
  KVL_CLASS(TDBDataSet, TZDEDataSet)
 public:
  TDBDataSet();
  ~TDBDataSet() override;

  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const std::string& name);
  // The database while the dataset holds it (any flag set), else null.
  TDatabase* Database() const { return database_; }
  hDBIDb DBHandle() const;
  std::string SessionName() const { return "Default"; }

  bool DBFlag(TDBFlag flag) const { return flags_.count(flag) != 0; }
  // Setting the first flag opens the database through the session; clearing the last one
  // hands it back.
  virtual void SetDBFlag(TDBFlag flag, bool value);

 protected:
  void OpenCursor() override;
  void CloseCursor() override;
  // Opens the database if needed and gives it.
  TDatabase& OpenedDatabase();

 private:
  friend class TDatabase;
  // The database is being destroyed: forget it.
  void DatabaseGone();

  std::string database_name_;
  TDatabase* database_ = nullptr;
  std::set<TDBFlag> flags_;
};
